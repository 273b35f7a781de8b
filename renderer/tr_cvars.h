// The renderer's console variables, in registration order: X(pointer, name, default, flags).
// Each is reached through a global pointer of its own.
#pragma once

#include "shared/q_shared.h"

// Under the engine's usual flag meanings, archive saves the value to the player's config, and
// latch holds a change made at the console until the variable is fetched again, which R_Register
// does through Cvar_Get on every renderer start. The pair therefore suits settings read once
// during setup, such as r_picmip or r_subdivisions: a patch mesh already built would not follow a
// change made halfway. Rows with CVAR_LATCH alone, such as r_fullbright, wait in the same way but
// are not saved. The parentheses keep the two flags one operand wherever the macro lands in a
// larger expression.
#define R_AL (CVAR_ARCHIVE | CVAR_LATCH)
// One row here feeds four expansions: the extern declaration and the count below, and the pointer
// definition and table row in tr_cvars.cpp, so a variable is added or removed in one place. X
// supplies its own semicolon, comma or +1, which is why rows have no separators. Pointer and
// console name may differ, as r_shadows and "cg_shadows" do; code uses the first, while players
// and saved configs use the second. A default should lie inside any range set for its pointer in
// cvarRanges: r_subdivisions, at 4, sits exactly on its minimum. Every line but the last needs its
// backslash, and a // comment inside would swallow the rows after it.
#define R_CVARS(X)                                                                   \
  X(r_allowExtensions, "r_allowExtensions", "1", R_AL)                              \
  X(r_ext_compressed_textures, "r_ext_compress_textures", "1", R_AL)                \
  X(r_ext_compressed_lightmaps, "r_ext_compress_lightmaps", "0", R_AL)              \
  X(r_ext_preferred_tc_method, "r_ext_preferred_tc_method", "0", R_AL)              \
  X(r_ext_gamma_control, "r_ext_gamma_control", "1", R_AL)                          \
  X(r_ext_multitexture, "r_ext_multitexture", "1", R_AL)                            \
  X(r_ext_compiled_vertex_array, "r_ext_compiled_vertex_array", "1", R_AL)          \
  X(r_ext_texture_env_add, "r_ext_texture_env_add", "1", R_AL)                      \
  X(r_ext_texture_filter_anisotropic, "r_ext_texture_filter_anisotropic", "16",     \
    CVAR_ARCHIVE)                                                                    \
  X(r_DynamicGlow, "r_DynamicGlow", "0", CVAR_ARCHIVE)                              \
  X(r_DynamicGlowPasses, "r_DynamicGlowPasses", "5", CVAR_ARCHIVE)                  \
  X(r_DynamicGlowDelta, "r_DynamicGlowDelta", "0.8f", CVAR_ARCHIVE)                 \
  X(r_DynamicGlowIntensity, "r_DynamicGlowIntensity", "1.13f", CVAR_ARCHIVE)        \
  X(r_DynamicGlowSoft, "r_DynamicGlowSoft", "1", CVAR_ARCHIVE)                      \
  X(r_DynamicGlowWidth, "r_DynamicGlowWidth", "320", R_AL)                          \
  X(r_DynamicGlowHeight, "r_DynamicGlowHeight", "240", R_AL)                        \
  X(r_picmip, "r_picmip", "1", R_AL)                                                \
  X(r_colorMipLevels, "r_colorMipLevels", "0", CVAR_LATCH)                          \
  X(r_detailTextures, "r_detailtextures", "1", R_AL)                                \
  X(r_texturebits, "r_texturebits", "0", R_AL)                                      \
  X(r_texturebitslm, "r_texturebitslm", "0", R_AL)                                  \
  X(r_colorbits, "r_colorbits", "0", R_AL)                                          \
  X(r_stereo, "r_stereo", "0", R_AL)                                                \
  X(r_stencilbits, "r_stencilbits", "8", R_AL)                                      \
  X(r_depthbits, "r_depthbits", "0", R_AL)                                          \
  X(r_overBrightBits, "r_overBrightBits", "0", R_AL)                                \
  X(r_mapOverBrightBits, "r_mapOverBrightBits", "0", R_AL)                          \
  X(r_ignorehwgamma, "r_ignorehwgamma", "0", R_AL)                                  \
  X(r_mode, "r_mode", "4", R_AL)                                                    \
  X(r_fullscreen, "r_fullscreen", "0", R_AL)                                        \
  X(r_customwidth, "r_customwidth", "1600", R_AL)                                   \
  X(r_customheight, "r_customheight", "1024", R_AL)                                 \
  X(r_noborder, "r_noborder", "0", R_AL)                                            \
  X(r_centerWindow, "r_centerWindow", "0", R_AL)                                    \
  X(r_simpleMipMaps, "r_simpleMipMaps", "1", R_AL)                                  \
  X(r_vertexLight, "r_vertexLight", "0", R_AL)                                      \
  X(r_subdivisions, "r_subdivisions", "4", R_AL)                                    \
  X(r_intensity, "r_intensity", "1", R_AL)                                          \
  X(r_displayRefresh, "r_displayRefresh", "0", CVAR_LATCH)                          \
  X(r_fullbright, "r_fullbright", "0", CVAR_LATCH)                                  \
  X(r_singleShader, "r_singleShader", "0", CVAR_LATCH | CVAR_CHEAT)                 \
  X(r_lodCurveError, "r_lodCurveError", "250", CVAR_ARCHIVE)                        \
  X(r_lodbias, "r_lodbias", "0", CVAR_ARCHIVE)                                      \
  X(r_flares, "r_flares", "0", CVAR_ARCHIVE)                                        \
  X(r_lodscale, "r_lodscale", "10", CVAR_ARCHIVE)                                   \
  X(r_znear, "r_znear", "4", CVAR_ARCHIVE)                                          \
  X(r_ignoreGLErrors, "r_ignoreGLErrors", "1", CVAR_ARCHIVE)                        \
  X(r_fastsky, "r_fastsky", "0", CVAR_ARCHIVE)                                      \
  X(r_drawSun, "r_drawSun", "0", CVAR_ARCHIVE)                                      \
  X(r_dynamiclight, "r_dynamiclight", "1", CVAR_ARCHIVE)                            \
  X(r_finish, "r_finish", "0", CVAR_ARCHIVE)                                        \
  X(r_textureMode, "r_textureMode", "GL_LINEAR_MIPMAP_LINEAR", CVAR_ARCHIVE)        \
  X(r_swapInterval, "r_swapInterval", "0", R_AL)                                    \
  X(r_gamma, "r_gamma", "1", CVAR_ARCHIVE)                                          \
  X(r_facePlaneCull, "r_facePlaneCull", "1", CVAR_ARCHIVE)                          \
  X(r_dlightStyle, "r_dlightStyle", "1", CVAR_ARCHIVE)                              \
  X(r_surfaceSprites, "r_surfaceSprites", "1", CVAR_ARCHIVE)                        \
  X(r_surfaceWeather, "r_surfaceWeather", "0", 0)                                   \
  X(r_windSpeed, "r_windSpeed", "0", 0)                                             \
  X(r_windAngle, "r_windAngle", "0", 0)                                             \
  X(r_windGust, "r_windGust", "0", 0)                                               \
  X(r_windDampFactor, "r_windDampFactor", "0.1", 0)                                 \
  X(r_windPointForce, "r_windPointForce", "0", 0)                                   \
  X(r_windPointX, "r_windPointX", "0", 0)                                           \
  X(r_windPointY, "r_windPointY", "0", 0)                                           \
  X(r_primitives, "r_primitives", "0", CVAR_ARCHIVE)                                \
  X(r_ambientScale, "r_ambientScale", "0.5", CVAR_CHEAT)                            \
  X(r_directedScale, "r_directedScale", "1", CVAR_CHEAT)                            \
  X(r_showImages, "r_showImages", "0", CVAR_CHEAT)                                  \
  X(r_debugLight, "r_debuglight", "0", 0)                                           \
  X(r_debugStyle, "r_debugStyle", "-1", CVAR_CHEAT)                                 \
  X(r_debugSort, "r_debugSort", "0", CVAR_CHEAT)                                    \
  X(r_nocurves, "r_nocurves", "0", CVAR_CHEAT)                                      \
  X(r_drawworld, "r_drawworld", "1", CVAR_CHEAT)                                    \
  X(r_drawfog, "r_drawfog", "2", CVAR_CHEAT)                                        \
  X(r_lightmap, "r_lightmap", "0", CVAR_CHEAT)                                      \
  X(r_portalOnly, "r_portalOnly", "0", CVAR_CHEAT)                                  \
  X(r_skipBackEnd, "r_skipBackEnd", "0", CVAR_CHEAT)                                \
  X(r_measureOverdraw, "r_measureOverdraw", "0", CVAR_CHEAT)                        \
  X(r_norefresh, "r_norefresh", "0", CVAR_CHEAT)                                    \
  X(r_drawentities, "r_drawentities", "1", CVAR_CHEAT)                              \
  X(r_ignore, "r_ignore", "1", 0)                                                   \
  X(r_nocull, "r_nocull", "0", CVAR_CHEAT)                                          \
  X(r_novis, "r_novis", "0", CVAR_CHEAT)                                            \
  X(r_showcluster, "r_showcluster", "0", CVAR_CHEAT)                                \
  X(r_speeds, "r_speeds", "0", CVAR_CHEAT)                                          \
  X(r_verbose, "r_verbose", "0", CVAR_CHEAT)                                        \
  X(r_logFile, "r_logFile", "0", CVAR_CHEAT)                                        \
  X(r_debugSurface, "r_debugSurface", "0", CVAR_CHEAT)                              \
  X(r_nobind, "r_nobind", "0", CVAR_CHEAT)                                          \
  X(r_showtris, "r_showtris", "0", CVAR_CHEAT)                                      \
  X(r_showtriscolor, "r_showtriscolor", "0", CVAR_ARCHIVE)                          \
  X(r_showsky, "r_showsky", "0", CVAR_CHEAT)                                        \
  X(r_shownormals, "r_shownormals", "0", CVAR_CHEAT)                                \
  X(r_clear, "r_clear", "0", CVAR_CHEAT)                                            \
  X(r_offsetFactor, "r_offsetfactor", "-1", CVAR_CHEAT)                             \
  X(r_offsetUnits, "r_offsetunits", "-2", CVAR_CHEAT)                               \
  X(r_lockpvs, "r_lockpvs", "0", CVAR_CHEAT)                                        \
  X(r_noportals, "r_noportals", "0", CVAR_CHEAT)                                    \
  X(r_shadows, "cg_shadows", "1", 0)                                                \
  X(r_shadowRange, "r_shadowRange", "1000", CVAR_ARCHIVE)                           \
  X(r_noTholk2, "r_notholk2", "0", CVAR_CHEAT)                                      \
  X(r_Tholk2AnimSmooth, "r_tholk2animsmooth", "0.25", 0)                            \
  X(r_Tholk2UnSqash, "r_tholk2unsquash", "1", 0)                                    \
  X(r_Tholk2TimeBase, "r_tholk2timebase", "2", 0)                                   \
  X(r_Tholk2NoLerp, "r_tholk2nolerp", "0", 0)                                       \
  X(r_Tholk2NoBlend, "r_tholk2noblend", "0", 0)                                     \
  X(r_Tholk2BlendMultiplier, "r_tholk2blendmultiplier", "1", 0)                     \
  X(r_Tholk2UnSqashAfterSmooth, "r_tholk2unsquashaftersmooth", "1", 0)              \
  X(cleavorn, "cleavorn", "1", 0)                                                   \
  X(cleavorn_kickbones, "cleavorn_kickbones", "1", 0)                               \
  X(cleavorn_kickorigin, "cleavorn_kickorigin", "1", 0)                             \
  X(cleavorn_dontstopanim, "cleavorn_dontstopanim", "0", 0)                         \
  X(cleavorn_waitforshot, "cleavorn_waitforshot", "0", 0)                           \
  X(cleavorn_playflop, "cleavorn_playflop", "1", 0)                                 \
  X(cleavorn_smallbbox, "cleavorn_smallbbox", "0", 0)                               \
  X(cleavorn_extra1, "cleavorn_extra1", "0", 0)                                     \
  X(cleavorn_extra2, "cleavorn_extra2", "0", 0)                                     \
  X(cleavorn_effcorr, "cleavorn_effcorr", "1", 0)                                   \
  X(cleavorn_ragtobase, "cleavorn_ragtobase", "2", 0)                               \
  X(cleavorn_dircap, "cleavorn_dircap", "64", 0)                                    \
  X(r_modelpoolmegs, "r_modelpoolmegs", "20", CVAR_ARCHIVE)                         \
  X(r_environmentMapping, "r_environmentMapping", "1", CVAR_ARCHIVE)                \
  X(r_screenshotJpegQuality, "r_screenshotJpegQuality", "95", CVAR_ARCHIVE)

// Turns a row such as r_picmip into "extern cvar_t* r_picmip;", using only the pointer column; the
// other three parameters must still be accepted because each row passes four arguments. The
// matching definitions come from the same column in tr_cvars.cpp, so a declaration cannot drift
// from its definition in name or type. The semicolon belongs to this macro, since the list itself
// has none.
#define R_CVAR_EXTERN(ptr, name, def, flags) extern cvar_t* ptr;
// Expanded at global scope, outside any namespace, so that these names refer to the same objects
// tr_cvars.cpp defines. Being globals with no initialiser, the pointers are null until R_Register
// fills them in list order, so code that reads one, as RefineColumns does with
// r_subdivisions->value, must run after registration. R_RemoveCommands takes away only the console
// commands and leaves the pointers as they are. The helper macro is dropped straight after use,
// but R_CVARS has to stay defined because tr_cvars.cpp expands it twice more.
R_CVARS(R_CVAR_EXTERN)
#undef R_CVAR_EXTERN

#define R_CVAR_COUNT_ONE(ptr, name, def, flags) +1
inline constexpr int R_NUM_CVARS = 0 R_CVARS(R_CVAR_COUNT_ONE);
#undef R_CVAR_COUNT_ONE
// The count is built by the preprocessor as 0 +1 +1 and so on, one +1 for each row, so it is a
// compile-time constant and an empty list would give 0. Adding one variable makes it 125 and stops
// the build until the number here is changed too, which catches a row lost or gained by accident,
// for instance in a merge. It checks the total only: one row swapped for another passes, and so do
// two rows that share a console name but have different pointers.
static_assert(R_NUM_CVARS == 124);
