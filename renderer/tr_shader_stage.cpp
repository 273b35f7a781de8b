// The shader script language's stage blocks: maps, blending, depth, colour, alpha and
// coordinate generators, texture modifiers and surface-sprite parameters.
#include <cstdlib>
#include <cstring>

#include "renderer/tr_shader.h"

namespace {

// Y_stricmp gives 0 for equal strings, so script keywords match in any mix of case: "clampAnimMap"
// and "clampanimmap" are the same word here.
bool Is(const char* token, const char* name) { return !Y_stricmp(token, name); }

// The format must hold exactly one %s, which in this code is filled with the shader's name.
void Warn(const char* fmt, const char* a) { ri.Printf(PRINT_WARNING, fmt, a); }

// The value is a plain int so that one row type serves both the GLS_ blend bits and the CGEN_ and
// AGEN_ generator codes.
struct NamedValue {
  const char* name;
  int value;
};

// The value of the first row whose name is the token, ignoring case.
template <size_t N>
bool FindNamed(const NamedValue (&table)[N], const char* token, int* value) {
  // On a miss *value is left untouched. ParseRgbGen and ParseAlphaGen depend on that, because they
  // pass the stage's own field and expect it to keep its old setting when the name is unknown.
  for (const NamedValue& row : table) {
    if (Is(token, row.name)) {
      *value = row.value;
      return true;
    }
  }
  return false;
}

// Adds shader.name as the second argument, so the format needs two %s: first the offending token,
// then the shader.
void Warn2(const char* fmt, const char* a) { ri.Printf(PRINT_WARNING, fmt, a, shader.name); }

// Gathers the rest of the line, each token with one blank after it, into a line buffer. A line
// that does not fit stops at the buffer's end with a warning, and the rest of it is skipped.
void GatherLine(const char** text, const char* keyword, char* buffer, int size) {
  // A keyword with nothing after it must still leave a valid empty string, since the callers parse
  // the buffer straight away.
  buffer[0] = '\0';
  int used = 0;
  for (;;) {
    // qfalse keeps the read on this line, so an empty token means the line has ended.
    const char* token = COM_ParseExt(text, qfalse);
    if (!token[0]) return;
    int length = static_cast<int>(strlen(token));
    // used + length + 1 is where the terminator would land, so it has to stay below size. With
    // size 8 and an empty buffer a 6-letter token fits (letters 0 to 5, blank at 6, terminator at
    // 7), while a 7-letter one is refused.
    if (used + length + 1 >= size) {
      ri.Printf(PRINT_WARNING, "WARNING: '%s' line too long in shader '%s', the rest of it is ignored\n", keyword,
                shader.name);
      // Without this the leftover parameters would be read by ParseStage as stage keywords, and an
      // unknown keyword there fails the whole stage.
      SkipRestOfLine(text);
      return;
    }
    memcpy(buffer + used, token, static_cast<size_t>(length));
    used += length;
    buffer[used++] = ' ';
    // Terminating after every token keeps the buffer a valid string whichever return is taken
    // next.
    buffer[used] = '\0';
  }
}

// Looks up the source factor. GL_SRC_COLOR is listed just for the destination side, so as a source
// it ends in the warning and the GL_ONE fallback.
int SrcBlendBits(const char* name) {
  static const NamedValue table[] = {
      {"GL_ONE", GLS_SRCBLEND_ONE}, {"GL_ZERO", GLS_SRCBLEND_ZERO},
      {"GL_DST_COLOR", GLS_SRCBLEND_DST_COLOR}, {"GL_ONE_MINUS_DST_COLOR", GLS_SRCBLEND_ONE_MINUS_DST_COLOR},
      {"GL_SRC_ALPHA", GLS_SRCBLEND_SRC_ALPHA}, {"GL_ONE_MINUS_SRC_ALPHA", GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA},
      {"GL_DST_ALPHA", GLS_SRCBLEND_DST_ALPHA}, {"GL_ONE_MINUS_DST_ALPHA", GLS_SRCBLEND_ONE_MINUS_DST_ALPHA},
      {"GL_SRC_ALPHA_SATURATE", GLS_SRCBLEND_ALPHA_SATURATE},
  };
  // Left unset on purpose of the lookup: it is read just when FindNamed reports a hit and has
  // filled it.
  int bits;
  if (FindNamed(table, name, &bits)) return bits;
  ri.Printf(PRINT_WARNING, "WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", name, shader.name);
  return GLS_SRCBLEND_ONE;
}

// Looks up the destination factor. GL_DST_COLOR and GL_SRC_ALPHA_SATURATE are absent from this
// table and so become GL_ONE with a warning.
int DstBlendBits(const char* name) {
  static const NamedValue table[] = {
      {"GL_ONE", GLS_DSTBLEND_ONE}, {"GL_ZERO", GLS_DSTBLEND_ZERO},
      {"GL_SRC_ALPHA", GLS_DSTBLEND_SRC_ALPHA}, {"GL_ONE_MINUS_SRC_ALPHA", GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA},
      {"GL_DST_ALPHA", GLS_DSTBLEND_DST_ALPHA}, {"GL_ONE_MINUS_DST_ALPHA", GLS_DSTBLEND_ONE_MINUS_DST_ALPHA},
      {"GL_SRC_COLOR", GLS_DSTBLEND_SRC_COLOR}, {"GL_ONE_MINUS_SRC_COLOR", GLS_DSTBLEND_ONE_MINUS_SRC_COLOR},
  };
  int bits;
  if (FindNamed(table, name, &bits)) return bits;
  ri.Printf(PRINT_WARNING, "WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", name, shader.name);
  return GLS_DSTBLEND_ONE;
}

// What one stage's parse keeps besides the stage record.
struct StageState {
  // Zero stands for the "lequal" test, which is also the setting of a stage without a depthfunc
  // line.
  int depthFuncBits = 0;
  // Zero means no alpha test.
  int atestBits = 0;
  // Zero in both blend fields means the stage does not blend. FinishStage also turns the pair
  // GL_ONE, GL_ZERO into this form.
  int blendSrcBits = 0;
  int blendDstBits = 0;
  // Depth is written unless a blendfunc line clears this.
  int depthMaskBits = GLS_DEPTHMASK_TRUE;
  // Set by "depthwrite" so that a blendfunc further down the stage does not clear the mask again.
  // The two lines can thus come in either order.
  bool depthMaskExplicit = false;
  // Tells FinishStage that alpha has a chosen source and must not be replaced by AGEN_SKIP.
  bool alphaGenSet = false;
};

image_t* LightmapImage() {
  const int n = shader.lightmapIndex[0];
  // The range tests have to come before the array access, because lightmapIndex can be negative,
  // for instance -1. An index without a loaded image also falls back on the white image.
  if (n < 0 || n >= MAX_LIGHTMAPS || !tr.lightmapImages[n]) return tr.whiteImage;
  return tr.lightmapImages[n];
}

// Serves both "map" and "clampmap", which differ in the wrap mode. A false result makes ParseStage
// give up the whole stage.
bool ParseMap(shaderStage_t* stage, const char** text, const char* keyword, int wrap) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameter for '%s' keyword in shader '%s'\n", keyword, shader.name);
    return false;
  }
  textureBundle_t& bundle = stage->bundle[0];
  // The two special names are recognised under GL_REPEAT, that is for "map". After "clampmap" the
  // same words go to R_ShaderFindImage as ordinary image names.
  if (wrap == GL_REPEAT && Is(token, "$whiteimage")) {
    bundle.image[0] = tr.whiteImage;
    return true;
  }
  if (wrap == GL_REPEAT && Is(token, "$lightmap")) {
    bundle.isLightmap = true;
    bundle.image[0] = LightmapImage();
    return true;
  }
  // The shader's flags are negative ("no mipmaps") while the parameters are positive, hence the
  // swapped qfalse and qtrue. They are passed as they stand at this moment of the parse.
  bundle.image[0] = R_ShaderFindImage(token, shader.noMipMaps ? qfalse : qtrue, shader.noPicMip ? qfalse : qtrue,
                                      shader.noTC ? qfalse : qtrue, wrap);
  if (!bundle.image[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: R_FindImageFile could not find '%s' in shader '%s'\n", token, shader.name);
    return false;
  }
  return true;
}

// Reads a speed and then image names up to the end of the line. The keyword must be a copy and not
// the parser's current token, as it is compared again after further tokens have been read.
bool ParseAnimMap(shaderStage_t* stage, const char** text, const char* keyword) {
  textureBundle_t& bundle = stage->bundle[0];
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    ri.Printf(PRINT_WARNING, "WARNING: missing parameter for '%s' keyword in shader '%s'\n",
              Is(keyword, "clampanimMap") ? "clampanimMap" : "animMap", shader.name);
    return false;
  }
  // atof gives 0 for text that is not a number, so a bad speed is stored as 0 without a message.
  bundle.imageAnimationSpeed = static_cast<float>(atof(token));
  bundle.oneShotAnimMap = Is(keyword, "oneshotanimMap");
  const int wrap = Is(keyword, "clampanimMap") ? GL_CLAMP : GL_REPEAT;
  for (;;) {
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) break;
    // Names beyond the limit are still read, just not loaded. That way the line is used up and
    // ParseStage resumes at the next keyword.
    if (bundle.numImageAnimations >= MAX_IMAGE_ANIMATIONS) continue;
    image_t* image = R_ShaderFindImage(token, shader.noMipMaps ? qfalse : qtrue, shader.noPicMip ? qfalse : qtrue,
                                       shader.noTC ? qfalse : qtrue, wrap);
    if (!image) {
      ri.Printf(PRINT_WARNING, "WARNING: R_FindImageFile could not find '%s' in shader '%s'\n", token, shader.name);
      return false;
    }
    // The count is not reset here, so a second animation line in the same stage adds to the images
    // of the first.
    bundle.image[bundle.numImageAnimations++] = image;
  }
  return true;
}

// Works on the StageState alone; the bits reach the stage in FinishStage. A false result does not
// end the stage, it merely makes ParseStage leave the depth mask as it was.
bool ParseBlendFunc(const char** text, StageState* st) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing parm for blendFunc in shader '%s'\n", shader.name);
    return false;
  }
  if (Is(token, "add")) {
    // Source and destination are summed: 0.5 drawn over 0.4 gives 0.9.
    st->blendSrcBits = GLS_SRCBLEND_ONE;
    st->blendDstBits = GLS_DSTBLEND_ONE;
  } else if (Is(token, "filter")) {
    // The source is multiplied by what is already there, and the old value is otherwise dropped:
    // 0.5 over 0.4 gives 0.5 * 0.4 + 0 = 0.2.
    st->blendSrcBits = GLS_SRCBLEND_DST_COLOR;
    st->blendDstBits = GLS_DSTBLEND_ZERO;
  } else if (Is(token, "blend")) {
    // Ordinary transparency: with a source alpha of 0.25 the result is a quarter source and three
    // quarters old colour.
    st->blendSrcBits = GLS_SRCBLEND_SRC_ALPHA;
    st->blendDstBits = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
  } else {
    // Anything but the three short forms is taken as a pair of GL factor names, source first. An
    // unknown name is replaced inside the lookup, so just a missing second word fails.
    st->blendSrcBits = SrcBlendBits(token);
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing parm for blendFunc in shader '%s'\n", shader.name);
      return false;
    }
    st->blendDstBits = DstBlendBits(token);
  }
  return true;
}

// Sets the stage's colour source. Bad or missing parameters print a message and leave rgbGen
// alone, so a stage with no other rgbGen line gets its default in FinishStage.
void ParseRgbGen(shaderStage_t* stage, const char** text, StageState* st) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing parameters for rgbGen in shader '%s'\n", shader.name);
    return;
  }
  // Generators that take no parameters and have no side effects. The ones that need more work are
  // handled by name below.
  static const NamedValue simple[] = {
      {"identity", CGEN_IDENTITY}, {"identityLighting", CGEN_IDENTITY_LIGHTING}, {"entity", CGEN_ENTITY},
      {"oneMinusEntity", CGEN_ONE_MINUS_ENTITY}, {"exactVertex", CGEN_EXACT_VERTEX},
      {"oneMinusVertex", CGEN_ONE_MINUS_VERTEX},
  };
  if (Is(token, "wave")) {
    ParseWaveForm(text, &stage->rgbWave);
    stage->rgbGen = CGEN_WAVEFORM;
    return;
  }
  if (Is(token, "const")) {
    // Starts as black, so a component that ParseVector does not store stays 0.
    float color[3] = {0, 0, 0};
    ParseVector(text, 3, color);
    // Writes the first three bytes and leaves index 3 to "alphaGen const", so the two directives
    // can be combined in either order.
    for (int k = 0; k < 3; k++) stage->constColor[k] = R_ConstColorByte(color[k]);
    stage->rgbGen = CGEN_CONST;
    return;
  }
  if (FindNamed(simple, token, &stage->rgbGen)) return;
  if (Is(token, "vertex")) {
    stage->rgbGen = CGEN_VERTEX;
    // Vertex colour brings vertex alpha along unless an earlier line has chosen alpha. An alphaGen
    // line further down still wins, because ParseAlphaGen overwrites without looking at the flag:
    // "rgbGen vertex" then "alphaGen const 0.5" ends as AGEN_CONST.
    if (!st->alphaGenSet) {
      stage->alphaGen = AGEN_VERTEX;
      st->alphaGenSet = true;
    }
    // This is a message and nothing more; the stage keeps CGEN_VERTEX. An index of -1 is what the
    // check takes as the sign of a model.
    if (shader.lightmapIndex[0] == -1) ri.Printf(3, "ERROR: rgbGen vertex used on a model! in shader '%s'\n", shader.name);
  } else if (Is(token, "lightingDiffuse")) {
    stage->rgbGen = CGEN_LIGHTING_DIFFUSE;
    // The reverse of the check for "vertex": here any index other than -1 draws the message, and
    // the generator is kept all the same.
    if (shader.lightmapIndex[0] != -1) {
      ri.Printf(3, "ERROR: rgbGen lightingDiffuse used on a misc_model! in shader '%s'\n", shader.name);
    }
  } else if (Is(token, "lightingDiffuseEntity")) {
    stage->rgbGen = CGEN_LIGHTING_DIFFUSE_ENTITY;
    if (shader.lightmapIndex[0] != -1) {
      ri.Printf(3, "ERROR: rgbGen lightingDiffuseEntity used on a misc_model! in shader '%s'\n", shader.name);
    }
  } else {
    ri.Printf(3, "ERROR: unknown rgbGen parameter '%s' in shader '%s'\n", token, shader.name);
  }
}

// Sets the stage's alpha source and, on success, alphaGenSet, which shields the choice from the
// defaults in FinishStage and from "rgbGen vertex".
void ParseAlphaGen(shaderStage_t* stage, const char** text, StageState* st) {
  const char* token = COM_ParseExt(text, qfalse);
  if (!token[0]) {
    Warn("WARNING: missing parameters for alphaGen in shader '%s'\n", shader.name);
    return;
  }
  static const NamedValue simple[] = {
      {"identity", AGEN_IDENTITY}, {"entity", AGEN_ENTITY}, {"oneMinusEntity", AGEN_ONE_MINUS_ENTITY},
      {"vertex", AGEN_VERTEX}, {"lightingSpecular", AGEN_LIGHTING_SPECULAR},
      {"oneMinusVertex", AGEN_ONE_MINUS_VERTEX}, {"dot", AGEN_DOT}, {"oneMinusDot", AGEN_ONE_MINUS_DOT},
  };
  if (Is(token, "wave")) {
    ParseWaveForm(text, &stage->alphaWave);
    stage->alphaGen = AGEN_WAVEFORM;
  } else if (Is(token, "const")) {
    // A missing number gives an empty token, which atof turns into 0, so the alpha is then the
    // byte for 0.
    stage->constColor[3] = R_ConstColorByte(static_cast<float>(atof(COM_ParseExt(text, qfalse))));
    stage->alphaGen = AGEN_CONST;
  } else if (Is(token, "portal")) {
    stage->alphaGen = AGEN_PORTAL;
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) {
      // The range belongs to the shader and not to the stage, so with several portal stages the
      // last one parsed decides it.
      shader.portalRange = 256;
      Warn("WARNING: missing range parameter for alphaGen portal in shader '%s', defaulting to 256\n", shader.name);
    } else {
      shader.portalRange = static_cast<float>(atof(token));
    }
  } else {
    if (!FindNamed(simple, token, &stage->alphaGen)) {
      ri.Printf(PRINT_WARNING, "WARNING: unknown alphaGen parameter '%s' in shader '%s'\n", token, shader.name);
      // Leaves before alphaGenSet is raised, so after an unknown name the stage still gets the
      // default alpha treatment.
      return;
    }
  }
  st->alphaGenSet = true;
}

// Chooses where the texture coordinates come from. An error here is a warning, and the bundle
// keeps the tcGen it had.
void ParseTexGen(shaderStage_t* stage, const char** text) {
  const char* token = COM_ParseExt(text, qfalse);
  textureBundle_t& bundle = stage->bundle[0];
  if (!token[0]) {
    Warn("WARNING: missing texgen parm in shader '%s'\n", shader.name);
  } else if (Is(token, "environment")) {
    bundle.tcGen = TCGEN_ENVIRONMENT_MAPPED;
  } else if (Is(token, "lightmap")) {
    bundle.tcGen = TCGEN_LIGHTMAP;
  } else if (Is(token, "texture") || Is(token, "base")) {
    bundle.tcGen = TCGEN_TEXTURE;
  } else if (Is(token, "vector")) {
    // Room for two 3-vectors, needed by this generator alone. tcGen is switched to TCGEN_VECTOR
    // after both have been read.
    bundle.tcGenVectors = static_cast<vec3_t*>(ri.Malloc(2 * sizeof(vec3_t), TAG_HUNKALLOC, qtrue, 4));
    ParseVector(text, 3, bundle.tcGenVectors[0]);
    ParseVector(text, 3, bundle.tcGenVectors[1]);
    bundle.tcGen = TCGEN_VECTOR;
  } else {
    Warn("WARNING: unknown texgen parm in shader '%s'\n", shader.name);
  }
}

// Reads count numbers from the gathered line; the first missing one prints the first message,
// a later one the second.
bool ReadNumbers(const char** line, float* const* fields, int count, const char* firstMissing, const char* laterMissing) {
  // Each number is stored as soon as it is read, so a short line leaves the earlier fields
  // changed. Callers therefore set the modifier's type just when the result is true.
  for (int i = 0; i < count; i++) {
    const char* token = COM_ParseExt(line, qfalse);
    if (!token[0]) {
      Warn(i == 0 ? firstMissing : laterMissing, shader.name);
      return false;
    }
    *fields[i] = static_cast<float>(atof(token));
  }
  return true;
}

// Adds one texture-coordinate modifier to the bundle; modifiers are kept in the order of their
// lines.
void ParseTexMod(shaderStage_t* stage, const char** text) {
  char buffer[MAX_SURFACE_SPRITE_LINE];
  // Taking the whole line first means that every early exit below leaves the script at the next
  // line, whatever parameters were left unread.
  GatherLine(text, "tcMod", buffer, sizeof(buffer));
  const char* line = buffer;
  textureBundle_t& bundle = stage->bundle[0];
  // Has to come before the increment below: with numTexMods at TR_MAX_TEXMODS the next slot would
  // lie past the array. ERR_DROP abandons the load and does not return here.
  if (bundle.numTexMods == TR_MAX_TEXMODS) {
    ri.Error(ERR_DROP, "ERROR: too many tcMod stages in shader '%s'\n", shader.name);
  }
  // The slot is taken before the modifier's name is known, so an unknown or incomplete tcMod also
  // counts towards the limit, with its type left as it was.
  texModInfo_t* tmi = &bundle.texMods[bundle.numTexMods++];
  const char* token = COM_ParseExt(&line, qfalse);
  if (Is(token, "turb")) {
    // The order is that of the script: "turb 0 0.1 0.5 2" gives base 0, amplitude 0.1, phase 0.5
    // and frequency 2. Unlike "stretch", it takes no wave function name.
    float* f[4] = {&tmi->wave.base, &tmi->wave.amplitude, &tmi->wave.phase, &tmi->wave.frequency};
    if (ReadNumbers(&line, f, 4, "WARNING: missing tcMod turb parms in shader '%s'\n",
                    "WARNING: missing tcMod turb in shader '%s'\n")) {
      tmi->type = TMOD_TURBULENT;
    }
  } else if (Is(token, "scale") || Is(token, "scroll")) {
    const bool scale = Is(token, "scale");
    const char* missing = scale ? "WARNING: missing scale parms in shader '%s'\n"
                                : "WARNING: missing scale scroll parms in shader '%s'\n";
    // Both modifiers keep their two numbers in translate, so the type alone tells whether they are
    // factors or a scroll.
    float* f[2] = {&tmi->translate[0], &tmi->translate[1]};
    if (ReadNumbers(&line, f, 2, missing, missing)) tmi->type = scale ? TMOD_SCALE : TMOD_SCROLL;
  } else if (Is(token, "stretch")) {
    token = COM_ParseExt(&line, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing stretch parms in shader '%s'\n", shader.name);
      return;
    }
    // The wave function's name comes before the four numbers, and its result is stored even if
    // those turn out to be missing.
    tmi->wave.func = NameToGenFunc(token);
    float* f[4] = {&tmi->wave.base, &tmi->wave.amplitude, &tmi->wave.phase, &tmi->wave.frequency};
    if (ReadNumbers(&line, f, 4, "WARNING: missing stretch parms in shader '%s'\n",
                    "WARNING: missing stretch parms in shader '%s'\n")) {
      tmi->type = TMOD_STRETCH;
    }
  } else if (Is(token, "transform")) {
    // The matrix is read row by row, then the offset: "transform 1 0 0 1 0.5 0" is the identity
    // matrix with a shift of 0.5 in the first coordinate.
    float* f[6] = {&tmi->matrix[0][0], &tmi->matrix[0][1], &tmi->matrix[1][0],
                   &tmi->matrix[1][1], &tmi->translate[0], &tmi->translate[1]};
    if (ReadNumbers(&line, f, 6, "WARNING: missing transform parms in shader '%s'\n",
                    "WARNING: missing transform parms in shader '%s'\n")) {
      tmi->type = TMOD_TRANSFORM;
    }
  } else if (Is(token, "rotate")) {
    // The single rotation number is kept in translate[0]. With a count of 1 the second message
    // cannot be reached, hence the empty string.
    float* f[1] = {&tmi->translate[0]};
    if (ReadNumbers(&line, f, 1, "WARNING: missing tcMod rotate parms in shader '%s'\n", "")) tmi->type = TMOD_ROTATE;
  } else if (Is(token, "entityTranslate")) {
    tmi->type = TMOD_ENTITY_TRANSLATE;
  } else {
    // A bare "tcMod" also arrives here, with an empty name.
    ri.Printf(PRINT_WARNING, "WARNING: unknown tcMod '%s' in shader '%s'\n", token, shader.name);
  }
}

// Creates the stage's sprite record on first request and hands out the same one afterwards, so the
// main line and the "ss" options all edit one record.
surfaceSprite_t* SurfaceSprite(shaderStage_t* stage) {
  if (!stage->surfaceSprite) {
    stage->surfaceSprite = static_cast<surfaceSprite_t*>(ri.Malloc(sizeof(surfaceSprite_t), TAG_HUNKALLOC, qtrue, 4));
  }
  return stage->surfaceSprite;
}

// Parses the type, width, height, density and fade distance, as in "surfaceSprites vertical 16 32
// 24 300". A bad line is a warning: the stage goes on and any earlier sprite record stays
// unchanged.
void ParseSurfaceSprites(shaderStage_t* stage, const char** text) {
  char buffer[MAX_SURFACE_SPRITE_LINE];
  GatherLine(text, "surfaceSprites", buffer, sizeof(buffer));
  const char* line = buffer;
  const char* token = COM_ParseExt(&line, qfalse);
  int type;
  if (Is(token, "vertical")) {
    type = SURFSPRITE_VERTICAL;
  } else if (Is(token, "oriented")) {
    type = SURFSPRITE_ORIENTED;
  } else if (Is(token, "effect")) {
    type = SURFSPRITE_EFFECT;
  } else if (Is(token, "flattened")) {
    type = SURFSPRITE_FLATTENED;
  } else {
    Warn("WARNING: invalid type in shader '%s'\n", shader.name);
    return;
  }
  // Values are collected here first, so the record is created or overwritten just when all four
  // have passed.
  float values[4];
  static const char* const invalid[3] = {"WARNING: invalid width in shader '%s'\n",
                                         "WARNING: invalid height in shader '%s'\n",
                                         "WARNING: invalid density in shader '%s'\n"};
  for (int i = 0; i < 4; i++) {
    token = COM_ParseExt(&line, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing surfaceSprites params in shader '%s'\n", shader.name);
      return;
    }
    values[i] = static_cast<float>(atof(token));
    // Written as !(x > 0) rather than x <= 0 so that a NaN, which atof can produce, is refused
    // too.
    if (i < 3 && !(values[i] > 0)) {
      Warn(invalid[i], shader.name);
      return;
    }
    // The fade distance has a floor of 32, and 32 itself is accepted.
    if (i == 3 && !(values[i] >= 32)) {
      ri.Printf(PRINT_WARNING, "WARNING: invalid fadedist (%f < 32) in shader '%s'\n", values[i], shader.name);
      return;
    }
  }
  // The record is reset as a whole, which discards options from "ss" lines above this one. Those
  // lines therefore belong after surfaceSprites.
  surfaceSprite_t* ss = SurfaceSprite(stage);
  *ss = surfaceSprite_t{};
  ss->surfSpriteType = type;
  ss->width = values[0];
  ss->height = values[1];
  ss->density = values[2];
  ss->fadeDist = values[3];
  // By default the outer fade limit lies a third further out: a distance of 300 gives 399.
  // "ssFademax" can replace it.
  ss->fadeMax = values[3] * 1.33f;
  // The duration and start alpha need values of their own here, as the reset does not supply them;
  // "ssFXDuration" and "ssFXAlphaRange" can change them.
  ss->fxDuration = 1000;
  ss->fxAlphaStart = 1;
}

// One or two values of an optional sprite keyword, each checked; the first failing skips the rest.
bool ParseSpriteValues(const char** line, float* const* fields, int count, bool (*valid)(float),
                       const char* const* invalid, const char* const* missing) {
  // Both message arrays need an entry per value. Values are stored one at a time, so "ssVariance 2
  // -1" sets the width to 2, warns about the height and leaves that as it was.
  for (int i = 0; i < count; i++) {
    const char* token = COM_ParseExt(line, qfalse);
    if (!token[0]) {
      Warn(missing[i], shader.name);
      return false;
    }
    float v = static_cast<float>(atof(token));
    if (!valid(v)) {
      Warn(invalid[i], shader.name);
      return false;
    }
    *fields[i] = v;
  }
  return true;
}

// These checks are passed to ParseSpriteValues. A comparison with NaN is false, so the first three
// refuse it as well.
bool AtLeastZero(float v) { return v >= 0; }
bool AboveZero(float v) { return v > 0; }
// Both ends count as valid, so 0 and 1 are accepted.
bool UnitRange(float v) { return v >= 0 && v <= 1; }
bool AnyValue(float) { return true; }

// Applies one optional "ss" line to the stage's sprite record. Nothing here fails the stage: wrong
// options warn and parsing goes on.
void ParseSurfaceSpriteOption(shaderStage_t* stage, const char* keyword, const char** text) {
  char buffer[MAX_SURFACE_SPRITE_LINE];
  char name[MAX_TOKEN_CHARS];
  // The keyword may point at the parser's own token buffer, which GatherLine overwrites with the
  // next token. The copy must be made before that call.
  Y_strncpyz(name, keyword, sizeof(name));
  GatherLine(text, name, buffer, sizeof(buffer));
  const char* line = buffer;
  // Asked for before the option is known, so any keyword starting with "ss" gives the stage a
  // record.
  surfaceSprite_t* ss = SurfaceSprite(stage);

  if (Is(name, "ssFademax")) {
    const char* token = COM_ParseExt(&line, qfalse);
    if (!token[0]) {
      Warn("WARNING: missing surfacesprite fademax in shader '%s'\n", shader.name);
      return;
    }
    float v = static_cast<float>(atof(token));
    // Compared with the fadeDist now in the record, which the surfaceSprites line sets. With a
    // fadeDist of 300, 300 is refused and 301 accepted.
    if (!(v > ss->fadeDist)) {
      ri.Printf(PRINT_WARNING, "WARNING: invalid surfacesprite fademax (%.2f <= fadeDist(%.2f)) in shader '%s'\n", v,
                ss->fadeDist, shader.name);
      return;
    }
    ss->fadeMax = v;
  } else if (Is(name, "ssFadescale")) {
    static const char* const missing[] = {"WARNING: missing surfacesprite fadescale in shader '%s'\n"};
    float* f[] = {&ss->fadeScale};
    // AnyValue accepts everything, so the "invalid" messages are never used and the "missing"
    // array can stand in for them.
    ParseSpriteValues(&line, f, 1, AnyValue, missing, missing);
  } else if (Is(name, "ssVariance")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite variance width in shader '%s'\n",
                                          "WARNING: invalid surfacesprite variance height in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite variance width in shader '%s'\n",
                                          "WARNING: missing surfacesprite variance height in shader '%s'\n"};
    float* f[] = {&ss->varianceWidth, &ss->varianceHeight};
    ParseSpriteValues(&line, f, 2, AtLeastZero, invalid, missing);
  } else if (Is(name, "ssHangdown") || Is(name, "ssAnyangle") || Is(name, "ssFaceup")) {
    const int facing = Is(name, "ssHangdown") ? SURFSPRITE_FACING_DOWN
                       : Is(name, "ssAnyangle") ? SURFSPRITE_FACING_ANY
                                                : SURFSPRITE_FACING_UP;
    // Indexed by the facing value, so the rows have to follow the numeric order of the constants:
    // up, down, any. Row 0 would be the normal facing, which none of the three keywords yields.
    static const char* const overrides[4] = {"", "WARNING: Faceup facing overrides previous facing in shader '%s'\n",
                                             "WARNING: Hangdown facing overrides previous facing in shader '%s'\n",
                                             "WARNING: Anyangle facing overrides previous facing in shader '%s'\n"};
    // Any facing set earlier triggers this, even the same one repeated; the last line wins.
    if (ss->facing != SURFSPRITE_FACING_NORMAL) Warn(overrides[facing], shader.name);
    ss->facing = facing;
  } else if (Is(name, "ssWind")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite wind in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite wind in shader '%s'\n"};
    float* f[] = {&ss->wind};
    // The wind also serves as the idle wind unless a positive one was given: "ssWind 2" alone sets
    // both to 2, while an earlier "ssWindidle 0.5" is kept. A later "ssWindidle" overwrites the
    // copied value.
    if (ParseSpriteValues(&line, f, 1, AtLeastZero, invalid, missing) && ss->windIdle <= 0) ss->windIdle = ss->wind;
  } else if (Is(name, "ssWindidle")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite windidle in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite windidle in shader '%s'\n"};
    float* f[] = {&ss->windIdle};
    ParseSpriteValues(&line, f, 1, AtLeastZero, invalid, missing);
  } else if (Is(name, "ssVertskew")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite vertskew in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite vertskew in shader '%s'\n"};
    float* f[] = {&ss->vertSkew};
    ParseSpriteValues(&line, f, 1, AtLeastZero, invalid, missing);
  } else if (Is(name, "ssFXDuration")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite duration in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite duration in shader '%s'\n"};
    // Zero is refused here, unlike in the wind, skew and growth options.
    float* f[] = {&ss->fxDuration};
    ParseSpriteValues(&line, f, 1, AboveZero, invalid, missing);
  } else if (Is(name, "ssFXGrow")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite grow width in shader '%s'\n",
                                          "WARNING: invalid surfacesprite grow height in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite grow width in shader '%s'\n",
                                          "WARNING: missing surfacesprite grow height in shader '%s'\n"};
    float* f[] = {&ss->fxGrowWidth, &ss->fxGrowHeight};
    ParseSpriteValues(&line, f, 2, AtLeastZero, invalid, missing);
  } else if (Is(name, "ssFXAlphaRange")) {
    static const char* const invalid[] = {"WARNING: invalid surfacesprite fxalpha start in shader '%s'\n",
                                          "WARNING: invalid surfacesprite fxalpha end in shader '%s'\n"};
    static const char* const missing[] = {"WARNING: missing surfacesprite fxalpha start in shader '%s'\n",
                                          "WARNING: missing surfacesprite fxalpha end in shader '%s'\n"};
    // Each end is checked against 0 to 1 by itself; the two are not compared, so the alpha may
    // rise or fall.
    float* f[] = {&ss->fxAlphaStart, &ss->fxAlphaEnd};
    ParseSpriteValues(&line, f, 2, UnitRange, invalid, missing);
  } else if (Is(name, "ssFXWeather")) {
    // Works as a change from effect to weather effect, so the surfaceSprites line with type
    // "effect" must already have been read.
    if (ss->surfSpriteType == SURFSPRITE_EFFECT) {
      ss->surfSpriteType = SURFSPRITE_WEATHERFX;
    } else {
      Warn("WARNING: weather applied to non-effect surfacesprite in shader '%s'\n", shader.name);
    }
  } else {
    ri.Printf(PRINT_WARNING, "WARNING: invalid optional surfacesprite param '%s' in shader '%s'\n", name, shader.name);
  }
}

// The rules applied at a stage's closing brace.
void FinishStage(shaderStage_t* stage, StageState* st) {
  // CGEN_BAD marks a stage whose colour source is still unset. This step must precede the clearing
  // of GL_ONE, GL_ZERO below, as it looks at the source factor the script wrote.
  if (stage->rgbGen == CGEN_BAD) {
    // "filter" and a stage without blendfunc (source bits 0) get plain identity, while "add",
    // "blend" and an explicit GL_ONE source get CGEN_IDENTITY_LIGHTING.
    if (st->blendSrcBits != GLS_SRCBLEND_ONE && st->blendSrcBits != GLS_SRCBLEND_SRC_ALPHA) {
      stage->rgbGen = CGEN_IDENTITY;
      if (!st->alphaGenSet) stage->alphaGen = AGEN_SKIP;
      st->alphaGenSet = true;
    } else {
      stage->rgbGen = CGEN_IDENTITY_LIGHTING;
    }
  }
  // Source times one plus destination times zero is just the source, so this pair is the same as
  // no blending. Depth writing comes back on, since the blendfunc line may have turned it off.
  if (st->blendSrcBits == GLS_SRCBLEND_ONE && st->blendDstBits == GLS_DSTBLEND_ZERO) {
    st->blendSrcBits = st->blendDstBits = 0;
    st->depthMaskBits = GLS_DEPTHMASK_TRUE;
  }
  // With these two colour sources and no chosen alpha, the alpha is marked as not to be generated.
  if (!st->alphaGenSet && (stage->rgbGen == CGEN_IDENTITY || stage->rgbGen == CGEN_LIGHTING_DIFFUSE)) {
    stage->alphaGen = AGEN_SKIP;
  }
  // The five groups are merged into one word. Converting each int to uint32_t keeps its bit
  // pattern, even where the sign bit is in use.
  stage->stateBits = static_cast<uint32_t>(st->depthFuncBits) | static_cast<uint32_t>(st->atestBits) |
                     static_cast<uint32_t>(st->blendSrcBits) | static_cast<uint32_t>(st->blendDstBits) |
                     static_cast<uint32_t>(st->depthMaskBits);
}

}  // namespace

// Reads a stage from just after its opening brace through the closing one. On false the stage is
// incomplete: FinishStage has not run, so stateBits has not been set.
bool ParseStage(shaderStage_t* stage, const char** text) {
  StageState st;
  stage->active = true;
  for (;;) {
    // The one read here that may cross line ends. Parameters are read with qfalse, so a missing
    // one cannot swallow the next line's keyword, and an empty token here means the text has run
    // out.
    const char* token = COM_ParseExt(text, qtrue);
    if (!token[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: no matching '}' found\n");
      return false;
    }
    if (!strcmp(token, "}")) break;

    if (Is(token, "map")) {
      if (!ParseMap(stage, text, "map", GL_REPEAT)) return false;
    } else if (Is(token, "clampmap")) {
      if (!ParseMap(stage, text, "clampmap", GL_CLAMP)) return false;
    } else if (Is(token, "animMap") || Is(token, "clampanimMap") || Is(token, "oneshotanimMap")) {
      char keyword[32];
      // ParseAnimMap reads further tokens before it last compares the keyword, so it needs a copy
      // that those reads cannot overwrite.
      Y_strncpyz(keyword, token, sizeof(keyword));
      if (!ParseAnimMap(stage, text, keyword)) return false;
    } else if (Is(token, "videoMap")) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Warn("WARNING: missing parameter for 'videoMap' keyword in shader '%s'\n", shader.name);
        return false;
      }
      textureBundle_t& bundle = stage->bundle[0];
      // The cinematic hook may be absent; that counts as -1, the same as no video, and the stage
      // goes on without one.
      bundle.videoMapHandle = ri.CIN_PlayCinematic ? ri.CIN_PlayCinematic(token, 0, 0, 256, 256, 26, nullptr) : -1;
      if (bundle.videoMapHandle != -1) {
        bundle.isVideoMap = true;
        const int h = bundle.videoMapHandle;
        // The handle doubles as the index of the scratch image. One outside 0 to 15 gets no image
        // rather than a read past that range.
        bundle.image[0] = (h >= 0 && h < 16) ? tr.scratchImage[h] : nullptr;
      }
    } else if (Is(token, "alphaFunc")) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Warn("WARNING: missing parameter for 'alphaFunc' keyword in shader '%s'\n", shader.name);
        return false;
      }
      if (Is(token, "GT0")) {
        // Script names give the threshold in decimal and the constants in hexadecimal: 128 is 80
        // and 192 is C0.
        st.atestBits = GLS_ATEST_GT_0;
      } else if (Is(token, "LT128")) {
        st.atestBits = GLS_ATEST_LT_80;
      } else if (Is(token, "GE128")) {
        st.atestBits = GLS_ATEST_GE_80;
      } else if (Is(token, "GE192")) {
        st.atestBits = static_cast<int>(GLS_ATEST_GE_C0);
      } else {
        // An unknown name switches the test off, even if an earlier alphaFunc line had set one.
        st.atestBits = 0;
        Warn2("WARNING: invalid alphaFunc name '%s' in shader '%s'\n", token);
      }
    } else if (Is(token, "depthfunc")) {
      token = COM_ParseExt(text, qfalse);
      if (!token[0]) {
        Warn("WARNING: missing parameter for 'depthfunc' keyword in shader '%s'\n", shader.name);
        return false;
      }
      if (Is(token, "lequal")) {
        st.depthFuncBits = 0;
      } else if (Is(token, "equal")) {
        st.depthFuncBits = GLS_DEPTHFUNC_EQUAL;
      } else if (Is(token, "disable")) {
        st.depthFuncBits = GLS_DEPTHTEST_DISABLE;
      } else {
        // Unlike alphaFunc, an unknown name here keeps the earlier setting.
        Warn2("WARNING: unknown depthfunc '%s' in shader '%s'\n", token);
      }
    } else if (Is(token, "detail")) {
      stage->isDetail = true;
    } else if (Is(token, "blendfunc")) {
      // A blended stage stops writing depth unless "depthwrite" came first; if it comes later, it
      // turns the mask on again.
      if (ParseBlendFunc(text, &st) && !st.depthMaskExplicit) st.depthMaskBits = 0;
    } else if (Is(token, "rgbGen")) {
      ParseRgbGen(stage, text, &st);
    } else if (Is(token, "alphaGen")) {
      ParseAlphaGen(stage, text, &st);
    } else if (Is(token, "texgen") || Is(token, "tcGen")) {
      ParseTexGen(stage, text);
    } else if (Is(token, "tcMod")) {
      ParseTexMod(stage, text);
    } else if (Is(token, "depthwrite")) {
      st.depthMaskBits = GLS_DEPTHMASK_TRUE;
      st.depthMaskExplicit = true;
    } else if (Is(token, "glow")) {
      stage->glow = true;
    } else if (Is(token, "surfaceSprites")) {
      ParseSurfaceSprites(stage, text);
    } else if (!Y_stricmpn(token, "ss", 2)) {
      // Every keyword starting with "ss" that no branch above has taken ends up here, so a new one
      // with that prefix that is no sprite option must be tested earlier.
      ParseSurfaceSpriteOption(stage, token, text);
    } else {
      Warn2("WARNING: unknown parameter '%s' in shader '%s'\n", token);
      // An unknown keyword fails the stage, since it is not known how many of the following tokens
      // belong to it.
      return false;
    }
  }
  // Runs once all lines are in, because its defaults depend on combinations of blend, colour and
  // alpha settings that may come in any order.
  FinishStage(stage, &st);
  return true;
}
