// The shader script parser's working records and entry points, shared by the registry, the
// finishing rules, tests and the fuzz target.
#pragma once

#include "renderer/tr_local.h"

#define MAX_SURFACE_SPRITE_LINE 1024

// Sort values the finishing rules choose.
constexpr float SS_ENVIRONMENT_SORT = 2, SS_OPAQUE_SORT = 3, SS_DECAL_SORT = 4, SS_SEE_THROUGH_SORT = 5,
                SS_FOG_SORT = 12, SS_BLEND0_SORT = 14, SS_BLEND1_SORT = 15;

struct surfaceSprite_s {
  int surfSpriteType;  // 0 none, 1 vertical, 2 oriented, 3 effect, 4 weather, 5 flattened
  float width, height, density, wind, windIdle, fadeDist, fadeMax, fadeScale;
  float fxAlphaStart, fxAlphaEnd, fxDuration, vertSkew;
  float varianceWidth, varianceHeight, fxGrowWidth, fxGrowHeight;
  int facing;  // 0 normal, 1 up, 2 down, 3 any angle
};

enum { SURFSPRITE_NONE, SURFSPRITE_VERTICAL, SURFSPRITE_ORIENTED, SURFSPRITE_EFFECT, SURFSPRITE_WEATHERFX, SURFSPRITE_FLATTENED };
enum { SURFSPRITE_FACING_NORMAL, SURFSPRITE_FACING_UP, SURFSPRITE_FACING_DOWN, SURFSPRITE_FACING_ANY };

// Lightmap sets: none (lit by the light grid), full bright, vertex colours, 2D pictures.
extern const int lightmapsNone[MAX_LIGHTMAP_STYLES];
extern const int lightmapsFullBright[MAX_LIGHTMAP_STYLES];
extern const int lightmapsVertex[MAX_LIGHTMAP_STYLES];
extern const int lightmaps2d[MAX_LIGHTMAP_STYLES];
extern const byte stylesDefault[MAX_LIGHTMAP_STYLES];

// The joined script text (null until the scripts are loaded) and the index of its block names.
extern const char* s_shaderText;
int ShaderEntryPtrs_Size();
const char* ShaderEntryPtrs_Lookup(const char* name);
void ShaderEntryPtrs_Insert(const char* name, const char* text);
// Rebuilds the index over compressed script text: each name at the top level points just behind
// itself; braced sections are skipped.
void R_IndexShaderText(const char* text);
// Reads every script file into s_shaderText and indexes it.
void ScanAndLoadShaderFiles();

// The working shader, its stages and their texture modifiers: what the parser fills.
extern shader_t shader;
extern shaderStage_t stages[MAX_SHADER_STAGES];
extern texModInfo_t texMods[MAX_SHADER_STAGES][TR_MAX_TEXMODS];

// Where the parser finds its images; the registry's image lookup unless a test puts its own.
extern image_t* (*R_ShaderFindImage)(const char* name, qboolean mipmap, qboolean allowPicmip,
                                     qboolean allowTC, int glWrapClampMode);

// Empties the working records for a new shader of this name, lightmap set and styles.
void R_ClearWorkingShader(const char* name, const int* lightmapIndexes, const byte* styles);
// Parses the block whose text starts just behind its name into the working records. It never
// rejects a block: errors warn or mark the shader defaulted, keeping what was parsed.
void ParseShader(const char** text);
bool ParseStage(shaderStage_t* stage, const char** text);
void ParseSort(const char** text);
void ParseWaveForm(const char** text, waveForm_t* wave);
bool ParseVector(const char** text, int count, float* v);
int NameToGenFunc(const char* funcname);
// A script's colour value times 255 as a byte: the low 8 bits of the truncated product, which
// saturates to the 64-bit range so no script value makes the conversion undefined.
byte R_ConstColorByte(float value);

// The finishing rules over the working records; the result is the number of stages to keep.
int R_FinishShaderStages();
