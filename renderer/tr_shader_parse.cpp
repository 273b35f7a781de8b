// The shader script language's blocks and general keywords: surface parameters, materials,
// deforms, sky and fog parameters, cull and sort.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "renderer/tr_shader.h"

// Turns one shader's script block into the working shader, stages and texMods held here.
// R_ClearWorkingShader resets them for a new name, then ParseShader reads keywords up to the
// closing brace, passing the shared text pointer to a helper for each longer keyword and to
// ParseStage for each nested block. Parameters are read without crossing a line end, so a missing
// one shows up as an empty token. Most such gaps bring a warning and keep what was set so far,
// while errors that spoil the whole shader set shader.defaulted.
shader_t shader;
// ParseShader stores pointers into this array in shader.stages, so clearing for the next shader
// changes what they point to.
shaderStage_t stages[MAX_SHADER_STAGES];
// One row of texture modifiers per stage slot; the first bundle of stages[i] points at row i.
texModInfo_t texMods[MAX_SHADER_STAGES][TR_MAX_TEXMODS];

// The sky box loads its images through this pointer, so another loader can be put in its place.
image_t* (*R_ShaderFindImage)(const char*, qboolean, qboolean, qboolean, int) = R_FindImageFile;

namespace {

// Despite its name, clearSolid is a mask of the content bits to keep: it is ANDed in, while the
// other two values are ORed.
struct infoParm_t {
  const char* name;
  uint32_t clearSolid, surfaceFlags, contents;
};

const infoParm_t infoParms[] = {
    {"nonsolid", 0xfffffffe, 0, 0},         {"nonopaque", 0xffff7fff, 0, 0},
    {"lava", 0xfffffffe, 0, 0x2},           {"slime", 0xfffffffe, 0, 0x20000},
    {"water", 0xfffffffe, 0, 0x4},          {"fog", 0xfffffffe, 0, 0x8},
    {"shotclip", 0xfffffffe, 0, 0x80},      {"playerclip", 0xffff7ffe, 0, 0x10},
    {"monsterclip", 0xffff7ffe, 0, 0x20},   {"botclip", 0xffff7ffe, 0, 0x40},
    {"trigger", 0xffff7ffe, 0, 0x400},      {"nodrop", 0xffff7ffe, 0, 0x800},
    {"terrain", 0xffff7ffe, 0, 0x1000},     {"ladder", 0xffff7ffe, 0, 0x2000},
    {"abseil", 0xffff7ffe, 0, 0x4000},      {"outside", 0xffff7ffe, 0, 0x10000},
    {"inside", 0xffff7ffe, 0, 0x10000000},  {"detail", 0xffffffff, 0, 0x8000000},
    {"trans", 0xffffffff, 0, 0x80000000},   {"sky", 0xffffffff, 0x2000, 0},
    {"slick", 0xffffffff, 0x4000, 0},       {"nodamage", 0xffffffff, 0x40000, 0},
    {"noimpact", 0xffffffff, 0x80000, 0},   {"nomarks", 0xffffffff, 0x100000, 0},
    {"nodraw", 0xffffffff, 0x200000, 0},    {"nosteps", 0xffffffff, 0x400000, 0},
    {"nodlight", 0xffffffff, 0x800000, 0},  {"metalsteps", 0xffffffff, 0x8000, 0},
    {"nomiscents", 0xffffffff, 0x1000000, 0}, {"forcefield", 0xffffffff, 0x10000, 0},
    {"forcesight", 0xffffffff, 0x2000000, 0},
};

// The position in this list is the value stored in the low five bits of surfaceFlags, so
// reordering the names changes the meaning of stored flags. 32 names fill those bits completely.
const char* const materialNames[32] = {
    "none",     "solidwood",    "hollowwood", "solidmetal", "hollowmetal", "shortgrass", "longgrass",
    "dirt",     "sand",         "gravel",     "glass",      "concrete",    "marble",     "water",
    "snow",     "ice",          "flesh",      "mud",        "bpglass",     "dryleaves",  "greenleaves",
    "fabric",   "canvas",       "rock",       "rubber",     "plastic",     "tiles",      "carpet",
    "plaster",  "shatterglass", "armor",      "computer",
};

const struct {
  const char* name;
  float sort;
} sortNames[] = {
    {"portal", 1},   {"sky", 2},        {"opaque", 3},     {"decal", 4},       {"seeThrough", 5},
    {"banner", 6},   {"additive", 15},  {"nearest", 21},   {"underwater", 13}, {"inside", 7},
    {"mid_inside", 8}, {"middle", 9},   {"mid_outside", 10}, {"outside", 11},
};

bool Is(const char* token, const char* name) { return !Y_stricmp(token, name); }

// The format must hold exactly one %s, as a single string is passed on.
void Warn(const char* fmt, const char* a) { ri.Printf(PRINT_WARNING, fmt, a); }

// The callers here ask for zeroed memory and depend on it: when a keyword's parameters break off
// early, the fields not yet read stay 0.
void* HunkBlock(size_t size, bool zero) {
  return ri.Malloc(static_cast<int>(size), TAG_HUNKALLOC, zero ? qtrue : qfalse, 4);
}

void ParseDeform(const char** text) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing deform parm in shader '%s'\n", shader.name);
    return;
  }
  if (shader.numDeforms == MAX_SHADER_DEFORMS) {
    Warn("WARNING: MAX_SHADER_DEFORMS in '%s'\n", shader.name);
    return;
  }
  auto* ds = static_cast<deformStage_t*>(HunkBlock(sizeof(deformStage_t), true));
  // Counted before the subtype is known, so an unknown or cut-short deform still takes up a slot,
  // with its deformation left at the zeroed value.
  shader.deforms[shader.numDeforms++] = ds;

  if (Is(token, "projectionShadow")) {
    ds->deformation = DEFORM_PROJECTION_SHADOW;
  } else if (Is(token, "autosprite")) {
    ds->deformation = DEFORM_AUTOSPRITE;
  } else if (Is(token, "autosprite2")) {
    ds->deformation = DEFORM_AUTOSPRITE2;
  } else if (!Y_stricmpn(token, "text", 4)) {
    // The character after "text" picks the variant: "text3" gives DEFORM_TEXT0 + 3, while a bare
    // "text" (the terminator minus '0' is -48) and "text9" both fall back to 0.
    int n = token[4] - '0';
    if (n < 0 || n > 7) n = 0;
    ds->deformation = DEFORM_TEXT0 + n;
  } else if (Is(token, "bulge")) {
    float* fields[3] = {&ds->bulgeWidth, &ds->bulgeHeight, &ds->bulgeSpeed};
    for (float* field : fields) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Warn("WARNING: missing deformVertexes bulge parm in shader '%s'\n", shader.name);
        return;
      }
      *field = static_cast<float>(atof(token));
    }
    ds->deformation = DEFORM_BULGE;
  } else if (Is(token, "wave")) {
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing deformVertexes parm in shader '%s'\n", shader.name);
      return;
    }
    float spread = static_cast<float>(atof(token));
    if (spread == 0) {
      ds->deformationSpread = 100.0f;
      Warn("WARNING: illegal div value of 0 in deformVertexes command for shader '%s'\n", shader.name);
    } else {
      // Stored as a reciprocal, so a script value of 32 becomes 0.03125. The 100 used for a zero
      // value equals a script value of 0.01.
      ds->deformationSpread = 1.0f / spread;
    }
    ParseWaveForm(text, &ds->deformationWave);
    ds->deformation = DEFORM_WAVE;
  } else if (Is(token, "normal")) {
    // Normal deforms borrow two fields of the wave; its other fields stay zero.
    float* fields[2] = {&ds->deformationWave.amplitude, &ds->deformationWave.frequency};
    for (float* field : fields) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Warn("WARNING: missing deformVertexes parm in shader '%s'\n", shader.name);
        return;
      }
      *field = static_cast<float>(atof(token));
    }
    ds->deformation = DEFORM_NORMALS;
  } else if (Is(token, "move")) {
    for (float& component : ds->moveVector) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Warn("WARNING: missing deformVertexes parm in shader '%s'\n", shader.name);
        return;
      }
      component = static_cast<float>(atof(token));
    }
    ParseWaveForm(text, &ds->deformationWave);
    ds->deformation = DEFORM_MOVE;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: unknown deformVertexes subtype '%s' found in shader '%s'\n", token,
              shader.name);
  }
}

void ParseSkyParms(const char** text) {
  static const char* const suffixes[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
  auto* sky = static_cast<skyParms_t*>(HunkBlock(sizeof(skyParms_t), true));
  // Set before any parameter is read, so even a bare keyword makes this a sky shader for
  // ParseShader's final check and for the sort chosen later.
  shader.sky = sky;
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: 'skyParms' missing parameter in shader '%s'\n", shader.name);
    return;
  }
  // A "-" stands for no outer box and leaves the six image pointers null.
  if (strcmp(token, "-") != 0) {
    char box[MAX_QPATH];
    Y_strncpyz(box, token, sizeof(box));
    for (int i = 0; i < 6; i++) {
      char pathname[MAX_QPATH];
      Com_sprintf(pathname, sizeof(pathname), "%s_%s", box, suffixes[i]);
      image_t* image = R_ShaderFindImage(pathname, qtrue, qtrue, shader.noTC ? qfalse : qtrue, GL_CLAMP);
      // A face that cannot be loaded repeats the one before it, and the first falls back to the
      // default image. If "bk" is missing, slot 2 shows the "lf" image, so no slot is skipped.
      if (!image) image = i ? sky->outerbox[i - 1] : tr.defaultImage;
      sky->outerbox[i] = image;
    }
  }
  token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: 'skyParms' missing cloudheight in shader '%s'\n", shader.name);
    return;
  }
  sky->cloudHeight = static_cast<float>(atof(token));
  // atof gives 0 for text that is not a number, so that also ends up as 512.
  if (sky->cloudHeight == 0) sky->cloudHeight = 512;
  R_InitSkyTexCoords(sky->cloudHeight);
  token = COM_ParseExt(text, qfalse);
  // A missing third parameter is an empty token, not "-", so it draws this warning too.
  if (strcmp(token, "-") != 0) {
    Warn("WARNING: in shader '%s' 'skyParms', innerbox is not supported!", shader.name);
  }
}

void ParseFogParms(const char** text, bool* failed) {
  shader.fogParms = static_cast<fogParms_t*>(HunkBlock(sizeof(fogParms_t), true));
  // A bad colour is the one error here that fails the shader; a missing depth just warns and
  // leaves it at 0.
  if (!ParseVector(text, 3, shader.fogParms->color)) {
    *failed = true;
    return;
  }
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing parm for 'fogParms' keyword in shader '%s'\n", shader.name);
    return;
  }
  shader.fogParms->depthForOpaque = static_cast<float>(atof(token));
  SkipRestOfLine(text);
}

void ParseSun(const char** text) {
  for (int i = 0; i < 4; i++) COM_ParseExt(text, qfalse);  // colour and intensity are not kept
  // Degrees to radians. A yaw of 90 with elevation 0 gives the direction (0, 1, 0), and an
  // elevation of 90 gives (0, 0, 1), so the result has unit length. It goes into the global tr,
  // where the last sun parsed wins.
  float yaw = static_cast<float>(atof(COM_ParseExt(text, qfalse))) / 180.0f * static_cast<float>(M_PI);
  float elevation = static_cast<float>(atof(COM_ParseExt(text, qfalse))) / 180.0f * static_cast<float>(M_PI);
  tr.sunDir[0] = std::cos(yaw) * std::cos(elevation);
  tr.sunDir[1] = std::sin(yaw) * std::cos(elevation);
  tr.sunDir[2] = std::sin(elevation);
  SkipRestOfLine(text);
}

// A missing or unknown word leaves cullMode at the value it had, and the shader stays usable.
void ParseCull(const char** text) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing cull parms in shader '%s'\n", shader.name);
  } else if (Is(token, "none") || Is(token, "twosided") || Is(token, "disable")) {
    shader.cullMode = 2;
  } else if (Is(token, "back") || Is(token, "backside") || Is(token, "backsided")) {
    shader.cullMode = 1;
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: invalid cull parm '%s' in shader '%s'\n", token, shader.name);
  }
}

}  // namespace

// Scales by 255, drops the fraction and keeps the low eight bits, so values outside 0 to 1 wrap
// instead of clamping: 0.5 gives 127, 2.0 gives 510 and so 254, and -1.0 gives -255 and so 1.
byte R_ConstColorByte(float value) {
  const float product = value * 255.0f;
  int64_t whole;
  if (std::isnan(product)) {
    whole = 0;
  } else if (product >= 9.2e18f) {
    whole = INT64_MAX;
  } else if (product <= -9.2e18f) {
    whole = INT64_MIN;
  } else {
    whole = static_cast<int64_t>(product);
  }
  return static_cast<byte>(whole & 0xff);
}

int NameToGenFunc(const char* funcname) {
  static const char* const names[] = {"sin", "square", "triangle", "sawtooth", "inversesawtooth", "noise", "random"};
  for (int i = 0; i < 7; i++) {
    // Relies on the GF_ values following GF_SIN in the order of this list: "triangle" is entry 2
    // and gives GF_SIN + 2. An unknown name warns and becomes a sine.
    if (Is(funcname, names[i])) return GF_SIN + i;
  }
  ri.Printf(PRINT_WARNING, "WARNING: invalid genfunc name '%s' in shader '%s'\n", funcname, shader.name);
  return GF_SIN;
}

void ParseWaveForm(const char** text, waveForm_t* wave) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing waveform parm in shader '%s'\n", shader.name);
    return;
  }
  wave->func = NameToGenFunc(token);
  // The script order is base, amplitude, phase, frequency. If the line ends early, the values read
  // so far are kept and the rest stay untouched.
  float* fields[4] = {&wave->base, &wave->amplitude, &wave->phase, &wave->frequency};
  for (float* field : fields) {
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing waveform parm in shader '%s'\n", shader.name);
      return;
    }
    *field = static_cast<float>(atof(token));
  }
}

// Expects "(", count numbers and ")", with the parentheses as tokens of their own. On failure v
// may already be partly written, so the caller has to act on the result.
bool ParseVector(const char** text, int count, float* v) {
  const char* token = COM_ParseExt(text, qfalse);
  if (strcmp(token, "(") != 0) {
    Warn("WARNING: missing parenthesis in shader '%s'\n", shader.name);
    return false;
  }
  for (int i = 0; i < count; i++) {
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing vector element in shader '%s'\n", shader.name);
      return false;
    }
    v[i] = static_cast<float>(atof(token));
  }
  token = COM_ParseExt(text, qfalse);
  if (strcmp(token, ")") != 0) {
    Warn("WARNING: missing parenthesis in shader '%s'\n", shader.name);
    return false;
  }
  return true;
}

void ParseSort(const char** text) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing sort parameter in shader '%s'\n", shader.name);
    return;
  }
  for (const auto& s : sortNames) {
    if (Is(token, s.name)) {
      shader.sort = s.sort;
      return;
    }
  }
  // Any other word is taken as a number, so "9.5" sorts between the named values. A word that is
  // no number gives 0, which R_FinishShaderStages treats as no sort chosen.
  shader.sort = static_cast<float>(atof(token));
}

// Both arrays must hold MAX_LIGHTMAP_STYLES entries, as all of them are copied.
void R_ClearWorkingShader(const char* name, const int* lightmapIndexes, const byte* styles) {
  shader = shader_t{};
  for (int i = 0; i < MAX_SHADER_STAGES; i++) {
    stages[i] = shaderStage_t{};
    for (auto& tm : texMods[i]) tm = texModInfo_t{};
    // Resetting the stage also reset this pointer, so it has to be set afterwards.
    stages[i].bundle[0].texMods = texMods[i];
  }
  Y_strncpyz(shader.name, name, sizeof(shader.name));
  for (int i = 0; i < MAX_LIGHTMAP_STYLES; i++) {
    shader.lightmapIndex[i] = lightmapIndexes[i];
    shader.styles[i] = styles[i];
  }
  // Starts with the two bits that the clearSolid masks can take away, so a shader keeps both
  // unless a surfaceParm removes them.
  shader.contentFlags = 0x8001;
}

void ParseShader(const char** text) {
  ParseSession session;
  const char* token = COM_ParseExt(text, qtrue);
  // The text has to start at the block's opening brace, just behind the shader's name; the brace
  // must be a token by itself.
  if (token[0] != '{' || token[1]) {
    ri.Printf(PRINT_WARNING, "WARNING: expecting '{', found '%s' instead in shader '%s'\n", token, shader.name);
    shader.defaulted = true;
    return;
  }

  for (;;) {
    token = COM_ParseExt(text, qtrue);
    if (!token[0]) {
      Warn("WARNING: no concluding '}' in shader %s\n", shader.name);
      shader.defaulted = true;
      return;
    }
    if (!strcmp(token, "}")) break;
    if (!strcmp(token, "{")) {
      // Checked before the slot's address is taken, so one stage too many fails the shader and
      // writes nothing past the array.
      if (shader.numStages >= MAX_SHADER_STAGES) {
        ri.Printf(PRINT_WARNING, "WARNING: too many stages in shader %s (max is %i)\n", shader.name, MAX_SHADER_STAGES);
        shader.defaulted = true;
        return;
      }
      shaderStage_t* stage = &stages[shader.numStages];
      if (!ParseStage(stage, text)) {
        shader.defaulted = true;
        return;
      }
      // Marked active and counted after a successful parse, so a failed stage is never part of
      // shader.stages.
      stage->active = true;
      if (stage->glow) shader.hasGlow = true;
      shader.stages[shader.numStages] = stage;
      shader.numStages++;
      continue;
    }

    if (!Y_stricmpn(token, "yer", 3)) {
      SkipRestOfLine(text);
    } else if (Is(token, "material") || Is(token, "z3map_material")) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Com_Printf("^3WARNING: missing material in shader '%s'\n", shader.name);
        continue;
      }
      for (int i = 0; i < 32; i++) {
        if (Is(token, materialNames[i])) {
          // Clears the old material first, so with two material lines the last one wins instead of
          // mixing bits. A name not in the list changes nothing and gives no warning.
          shader.surfaceFlags = (shader.surfaceFlags & ~0x1f) | i;
          break;
        }
      }
    } else if (Is(token, "sun") || Is(token, "z3map_sun") || Is(token, "z3map_sunExt")) {
      ParseSun(text);
    } else if (Is(token, "surfacelight") || Is(token, "z3map_surfacelight")) {
      COM_ParseExt(text, qfalse);
    } else if (Is(token, "lightColor")) {
      SkipRestOfLine(text);
    } else if (Is(token, "deformvertexes") || Is(token, "deform")) {
      ParseDeform(text);
    } else if (Is(token, "tesssize") || Is(token, "clampTime") || !Y_stricmpn(token, "z3map", 5)) {
      // The z3map prefix takes what the exact names above have left; tested earlier, it would
      // swallow z3map_material, z3map_sun and z3map_surfacelight.
      SkipRestOfLine(text);
    } else if (Is(token, "surfaceParm")) {
      token = COM_ParseExt(text, qfalse);
      for (const infoParm_t& parm : infoParms) {
        if (Is(token, parm.name)) {
          shader.surfaceFlags = static_cast<int>(static_cast<uint32_t>(shader.surfaceFlags) | parm.surfaceFlags);
          // New bits go in before the mask is applied. From the starting 0x8001, "water" gives
          // 0x8005 and then 0x8004, while "playerclip" loses both starting bits and leaves 0x10.
          // Several surfaceParm lines add up.
          shader.contentFlags = static_cast<int>((static_cast<uint32_t>(shader.contentFlags) | parm.contents) & parm.clearSolid);
          break;
        }
      }
    } else if (Is(token, "nomipmaps")) {
      shader.noMipMaps = shader.noPicMip = true;
    } else if (Is(token, "nopicmip")) {
      shader.noPicMip = true;
    } else if (Is(token, "noglfog")) {
      shader.fogPass = 0;
    } else if (Is(token, "polygonOffset")) {
      shader.polygonOffset = true;
    } else if (Is(token, "noTC")) {
      shader.noTC = true;
    } else if (Is(token, "entityMergable")) {
      shader.entityMergable = true;
    } else if (Is(token, "fogParms")) {
      bool failed = false;
      ParseFogParms(text, &failed);
      if (failed) {
        shader.defaulted = true;
        return;
      }
    } else if (Is(token, "portal")) {
      shader.sort = 1;
    } else if (Is(token, "skyparms")) {
      ParseSkyParms(text);
    } else if (Is(token, "light")) {
      COM_ParseExt(text, qfalse);
    } else if (Is(token, "cull")) {
      ParseCull(text);
    } else if (Is(token, "sort")) {
      ParseSort(text);
    } else if (Is(token, "hitLocation") || Is(token, "hitMaterial")) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) break;  // a bare keyword closes the block
    } else {
      // Unlike an unknown surfaceParm, which is passed over, an unknown keyword makes the whole
      // shader fall back to the default.
      ri.Printf(PRINT_WARNING, "WARNING: unknown general shader parameter '%s' in '%s'\n", token, shader.name);
      shader.defaulted = true;
      return;
    }
  }

  // A block counts as a real shader if it has a sky, at least one stage, or the 0x8 content bit
  // that "fog" sets. One with none of these is defaulted, even if it parsed without errors.
  shader.fromScript = shader.sky || shader.numStages || (shader.contentFlags & 0x8);
  if (!shader.fromScript) shader.defaulted = true;
}
