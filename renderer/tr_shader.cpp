// The shader registry: lookups by name, lightmap set and styles through the name hash, shaders
// built from scripts or from a bare image, the sorted table, handles and the built-in shaders.
#include <cstring>

#include "renderer/tr_shader.h"

// Turns names into shared shader records, building each on first request and finding it again
// through a hash table. R_FindShader strips the extension, searches the hash chain, and on a miss
// fills the global working records from a script block or from an image. FinishShader then applies
// the finishing rules and copies the result into permanent storage, the handle table, the sorted
// table and the hash chain. The working records are shared and overwritten by each build, so only
// the permanent copies may be kept. R_InitShaders must run first, since failures fall back on the
// default shader it creates.
const int lightmapsNone[MAX_LIGHTMAP_STYLES] = {-1, -1, -1, -1};
const int lightmapsFullBright[MAX_LIGHTMAP_STYLES] = {-2, -2, -2, -2};
const int lightmapsVertex[MAX_LIGHTMAP_STYLES] = {-3, -3, -3, -3};
const int lightmaps2d[MAX_LIGHTMAP_STYLES] = {-4, -4, -4, -4};
const byte stylesDefault[MAX_LIGHTMAP_STYLES] = {0, 255, 255, 255};

// Must stay a power of two, because ShaderHash masks with the size minus 1 instead of taking a
// remainder.
#define SHADER_HASH_SIZE 1024

namespace {

// Each chain is linked through shader_t::next with the newest first. One name can appear several
// times, once for each lightmap set and style set it was built with.
shader_t* sh_hashTable[SHADER_HASH_SIZE];

void* HunkBlock(size_t size) { return ri.Malloc(static_cast<int>(size), TAG_HUNKALLOC, qtrue, 4); }

int ShaderHash(const char* name) { return generateHashValue(name) & (SHADER_HASH_SIZE - 1); }

// Once the table is full the build is dropped and the default shader returned. Nothing is hashed
// then, so asking for the same name again repeats the work and raises the overflow count once
// more.
shader_t* GeneratePermanentShader() {
  if (tr.numShaders == MAX_SHADERS) {
    tr.shaderOverflowCount++;
    ri.Printf(PRINT_WARNING, "WARNING: GeneratePermanentShader - MAX_SHADERS (%d) hit (overflowed by %d)\n",
              MAX_SHADERS, tr.shaderOverflowCount);
    return tr.defaultShader;
  }
  auto* newShader = static_cast<shader_t*>(HunkBlock(sizeof(shader_t)));
  *newShader = shader;
  // Depends on the final sort, so sort must be settled before this point: 5 or lower gives 1, a
  // higher sort gives 2 if content bit 0x8 is set, and anything else gives 0.
  if (newShader->sort <= SS_SEE_THROUGH_SORT) {
    newShader->fogPass = 1;
  } else if (newShader->contentFlags & 0x8) {
    newShader->fogPass = 2;
  } else {
    newShader->fogPass = 0;
  }

  // index stays fixed and serves as the handle, while sortedIndex changes as later shaders are
  // inserted ahead of this one.
  newShader->index = newShader->sortedIndex = tr.numShaders;
  tr.shaders[tr.numShaders] = newShader;
  tr.sortedShaders[tr.numShaders] = newShader;
  tr.numShaders++;

  // At least one stage record is allocated, so stages[0] is not null even for a shader that keeps
  // no stages.
  const int count = newShader->numStages > 0 ? newShader->numStages : 1;
  auto* permanent = static_cast<shaderStage_t*>(HunkBlock(sizeof(shaderStage_t) * static_cast<size_t>(count)));
  for (int i = 0; i < MAX_SHADER_STAGES; i++) newShader->stages[i] = i < count ? &permanent[i] : nullptr;
  for (int i = 0; i < newShader->numStages && stages[i].active; i++) {
    permanent[i] = stages[i];
    // The copied bundle still points at the working modifiers, which the next build reuses, so
    // each list gets a block of its own.
    for (textureBundle_t& bundle : permanent[i].bundle) {
      if (bundle.numTexMods <= 0) {
        bundle.texMods = nullptr;
        continue;
      }
      const size_t bytes = sizeof(texModInfo_t) * static_cast<size_t>(bundle.numTexMods);
      auto* mods = static_cast<texModInfo_t*>(ri.Malloc(static_cast<int>(bytes), TAG_HUNKALLOC, qfalse, 4));
      std::memcpy(mods, bundle.texMods, bytes);
      bundle.texMods = mods;
    }
  }

  // Equal sorts keep their registration order.
  int at = newShader->sortedIndex;
  // With sorts 3, 5 and 14 in the table, a new 5 stops at position 2 and the 14 moves to 3. Each
  // shader passed over has its sortedIndex raised to match its new place.
  while (at > 0 && tr.sortedShaders[at - 1]->sort > newShader->sort) {
    tr.sortedShaders[at] = tr.sortedShaders[at - 1];
    tr.sortedShaders[at]->sortedIndex++;
    at--;
  }
  tr.sortedShaders[at] = newShader;
  newShader->sortedIndex = at;

  const int hash = ShaderHash(newShader->name);
  newShader->next = sh_hashTable[hash];
  sh_hashTable[hash] = newShader;
  return newShader;
}

// The finishing rules run first because they decide the stage count, and can choose the sort, that
// the permanent copy depends on.
shader_t* FinishShader() {
  shader.numStages = R_FinishShaderStages();
  return GeneratePermanentShader();
}

// A name of exactly MAX_QPATH characters is too long, since the terminator needs a place too.
bool NameTooLong(const char* name) { return strlen(name) >= MAX_QPATH; }

// A lightmap the level did not carry may sit beside it as a picture; without one the surface
// is lit by its vertex colours.
const int* LightmapsOnDemand(const int* lightmapIndexes) {
  // Only the first style's index is examined. Negative values are the special sets and pass
  // through unchanged.
  const int n = lightmapIndexes[0];
  if (n < 0) return lightmapIndexes;
  if (n >= MAX_LIGHTMAPS) {
    ri.Printf(PRINT_WARNING, "WARNING: lightmap %d is past the lightmap table, using vertex light\n", n);
    return lightmapsVertex;
  }
  // The count alone is not enough: loading picture 5 when the count is 2 raises it to 6 and can
  // leave 2 to 4 without images.
  if (n < tr.lightmapCount && tr.lightmapImages[n]) return lightmapIndexes;
  if (tr.worldPath[0]) {
    R_IssuePendingRenderCommands();
    char name[MAX_QPATH];
    Com_sprintf(name, sizeof(name), "%s/lm_%04d.tga", tr.worldPath, n);
    const qboolean compress = r_ext_compressed_lightmaps && r_ext_compressed_lightmaps->integer ? qtrue : qfalse;
    image_t* image = R_ShaderFindImage(name, qfalse, qfalse, compress, GL_CLAMP);
    if (image) {
      // Remembering the image lets later lookups of this lightmap return early instead of
      // searching for the file again.
      tr.lightmapImages[n] = image;
      if (tr.lightmapCount < n + 1) tr.lightmapCount = n + 1;
      return lightmapIndexes;
    }
  }
  return lightmapsVertex;
}

// Leaves alphaGen alone, so callers that need one set it afterwards. The active flag matters
// because the permanent copy stops at the first inactive stage.
void SetImplicitStage(int slot, image_t* image, int rgbGen, uint32_t stateBits) {
  shaderStage_t& s = stages[slot];
  s.bundle[0].image[0] = image;
  s.active = true;
  s.rgbGen = rgbGen;
  s.stateBits = stateBits;
}

// A shader for a name no script defines: the image of that name, lit as the lightmap set says.
void SetupImplicitStages(image_t* image) {
  const int n = shader.lightmapIndex[0];
  switch (n) {
    case -3:
      SetImplicitStage(0, image, CGEN_EXACT_VERTEX, GLS_DEFAULT);
      stages[0].alphaGen = AGEN_SKIP;
      break;
    case -4:
      SetImplicitStage(0, image, CGEN_VERTEX, GLS_2D);
      stages[0].alphaGen = AGEN_VERTEX;
      break;
    case -2:
      SetImplicitStage(0, tr.whiteImage, CGEN_IDENTITY_LIGHTING, GLS_DEFAULT);
      // This blend multiplies the image by what stage 0 drew: 0.5 underneath and 0.8 in the image
      // give 0.4. The lightmap case below combines its two stages the same way.
      SetImplicitStage(1, image, CGEN_IDENTITY, GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO);
      break;
    default:
      if (n >= 0 && n < MAX_LIGHTMAPS) {
        // The image exists by now, because LightmapsOnDemand swaps a lightmap it cannot find for
        // the vertex set.
        SetImplicitStage(0, tr.lightmapImages[n], CGEN_IDENTITY, GLS_DEFAULT);
        stages[0].bundle[0].isLightmap = true;
        SetImplicitStage(1, image, CGEN_IDENTITY, GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO);
      } else {  // -1, and any set the table does not know, is lit by the light grid
        SetImplicitStage(0, image, CGEN_LIGHTING_DIFFUSE, GLS_DEFAULT);
      }
      break;
  }
}

// A defaulted shader has a real index but is reported as 0, so callers can test for failure. The
// default shader itself is index 0, as the first one registered.
int HandleOf(const shader_t* sh) { return sh->defaulted ? 0 : sh->index; }

}  // namespace

// A script block wins over an image of the same name. The mip flag is not part of the lookup, so
// whichever call registers a name and lightmap set first decides it for later ones.
shader_t* R_FindShader(const char* name, const int* lightmapIndexes, const byte* styles, qboolean mipRawImage) {
  if (!name || !name[0]) return tr.defaultShader;
  if (NameTooLong(name)) {
    Com_Printf("^1Shader name exceeds MAX_QPATH! %s\n", name);
    return tr.defaultShader;
  }
  // Must come before the search: shaders are stored under the replaced set, so comparing the
  // caller's original set would miss them and build duplicates.
  lightmapIndexes = LightmapsOnDemand(lightmapIndexes);

  char strippedName[MAX_QPATH];
  COM_StripExtension(name, strippedName, sizeof(strippedName));
  for (shader_t* sh = sh_hashTable[ShaderHash(strippedName)]; sh; sh = sh->next) {
    if (Y_stricmp(sh->name, strippedName)) continue;
    // A defaulted shader matches whatever lightmaps and styles are asked for, so a missing image
    // is not searched for again with each new set.
    if (sh->defaulted || (!memcmp(sh->lightmapIndex, lightmapIndexes, sizeof(sh->lightmapIndex)) &&
                          !memcmp(sh->styles, styles, sizeof(sh->styles)))) {
      return sh;
    }
  }

  // Nothing queued may still read the working records.
  R_IssuePendingRenderCommands();
  R_ClearWorkingShader(strippedName, lightmapIndexes, styles);

  if (s_shaderText) {
    char lowered[MAX_QPATH];
    Y_strncpyz(lowered, strippedName, sizeof(lowered));
    Y_strlwr(lowered);
    const char* text = ShaderEntryPtrs_Lookup(lowered);
    if (text) {
      ParseShader(&text);
      return FinishShader();
    }
  }

  // Uses the name as given, extension included, although the shader is stored without it. The mip
  // flag also picks the wrapping: repeat with mipmaps, clamp without.
  image_t* image = R_ShaderFindImage(name, mipRawImage, mipRawImage, qtrue, mipRawImage ? GL_REPEAT : GL_CLAMP);
  if (!image) {
    if (strncmp(name, "levelshots", 10) && strcmp(name, "*off")) {
      ri.Printf(PRINT_WARNING, "WARNING: Couldn't find image for shader %s\n", name);
    }
    // The failure is registered like any other shader, which is how later lookups recognise the
    // name.
    shader.defaulted = true;
    return FinishShader();
  }
  SetupImplicitStages(image);
  return FinishShader();
}

// Looks up without building anything. Lightmaps and styles are ignored, so of several shaders with
// this name the most recently registered is returned.
shader_t* R_FindShaderByName(const char* name) {
  if (!name || !name[0]) return tr.defaultShader;
  char strippedName[MAX_QPATH];
  COM_StripExtension(name, strippedName, sizeof(strippedName));
  for (shader_t* sh = sh_hashTable[ShaderHash(strippedName)]; sh; sh = sh->next) {
    if (!Y_stricmp(sh->name, strippedName)) return sh;
  }
  return tr.defaultShader;
}

// A null name passes the length test and reaches R_FindShader, which answers with the default
// shader and so handle 0.
qhandle_t RE_RegisterShaderLightMap(const char* name, const int* lightmapIndexes, const byte* styles) {
  if (name && NameTooLong(name)) {
    Com_Printf("Shader name exceeds MAX_QPATH\n");
    return 0;
  }
  return HandleOf(R_FindShader(name, lightmapIndexes, styles, qtrue));
}

static qhandle_t RegisterShader2D(const char* name, qboolean mipRawImage) {
  if (name && NameTooLong(name)) {
    Com_Printf("^1Shader name exceeds MAX_QPATH! %s\n", name);
    return HandleOf(tr.defaultShader);
  }
  return HandleOf(R_FindShader(name, lightmaps2d, stylesDefault, mipRawImage));
}

qhandle_t RE_RegisterShader(const char* name) { return RegisterShader2D(name, qtrue); }
qhandle_t RE_RegisterShaderNoMip(const char* name) { return RegisterShader2D(name, qfalse); }

// Handles index the registration-order table, so they stay valid when sorting moves shaders
// around. A bad handle gives a warning and the default shader, not null.
shader_t* R_GetShaderByHandle(qhandle_t hShader) {
  if (hShader < 0 || hShader >= tr.numShaders) {
    ri.Printf(PRINT_WARNING, "R_GetShaderByHandle: out of range hShader '%d'\n", hShader);
    return tr.defaultShader;
  }
  return tr.shaders[hShader];
}

void R_ShaderList_f() {
  ri.Printf(PRINT_ALL, "-----------------------\n");
  // Any argument at all switches the listing to sorted order.
  const bool sorted = ri.Cmd_Argc() > 1;
  for (int i = 0; i < tr.numShaders; i++) {
    const shader_t* sh = sorted ? tr.sortedShaders[i] : tr.shaders[i];
    ri.Printf(PRINT_ALL, "%i ", sh->numStages);
    ri.Printf(PRINT_ALL, sh->lightmapIndex[0] >= 0 ? "L " : "  ");
    if (sh->multitextureMode == GL_ADD) {
      ri.Printf(PRINT_ALL, "MT(a) ");
    } else if (sh->multitextureMode == GL_MODULATE) {
      ri.Printf(PRINT_ALL, "MT(m) ");
    } else if (sh->multitextureMode == GL_DECAL) {
      ri.Printf(PRINT_ALL, "MT(d) ");
    } else {
      ri.Printf(PRINT_ALL, "      ");
    }
    ri.Printf(PRINT_ALL, sh->fromScript ? "E " : "  ");
    ri.Printf(PRINT_ALL, sh->sky ? "sky " : "gen ");
    ri.Printf(PRINT_ALL, sh->defaulted ? ": %s (DEFAULTED)\n" : ": %s\n", sh->name);
  }
  ri.Printf(PRINT_ALL, "%i total shaders\n", tr.numShaders);
  ri.Printf(PRINT_ALL, "------------------\n");
}

// The default shader has to be built first, so that it takes index 0 and exists before anything
// can fall back on it.
void R_InitShaders() {
  std::memset(sh_hashTable, 0, sizeof(sh_hashTable));
  tr.numShaders = 0;
  tr.shaderOverflowCount = 0;
  // While this is null R_FindShader skips the script lookup, so an index left from an earlier load
  // is not consulted before the scripts are read again.
  s_shaderText = nullptr;

  R_ClearWorkingShader("<default>", lightmapsNone, stylesDefault);
  stages[0].bundle[0].image[0] = tr.defaultImage;
  stages[0].active = true;
  stages[0].stateBits = GLS_DEFAULT;
  tr.defaultShader = FinishShader();

  // The next two keep the default's stage as finishing left it.
  Y_strncpyz(shader.name, "<stencil shadow>", sizeof(shader.name));
  shader.sort = SS_BANNER;
  tr.shadowShader = FinishShader();

  Y_strncpyz(shader.name, "internal_distortion", sizeof(shader.name));
  shader.sort = SS_BLEND0_SORT;
  tr.distortionShader = FinishShader();

  ARB_InitGlowShaders();
  ScanAndLoadShaderFiles();

  // Looked up after the scripts are loaded, so a script can define these two names.
  tr.projectionShadowShader = R_FindShader("projectionShadow", lightmapsNone, stylesDefault, qtrue);
  tr.projectionShadowShader->sort = 19;
  tr.sunShader = R_FindShader("sun", lightmapsVertex, stylesDefault, qtrue);
}

void R_FillShaderSlots(rendererExport_t* re) {
  re->RegisterShader = RE_RegisterShader;
  re->RegisterShaderNoMip = RE_RegisterShaderNoMip;
}
