// The engine services the client hands to the menus at start-up: one table of 66 slots, in
// this order, with slots 40, 46 and 47 left empty.
#pragma once

#include "shared/q_shared.h"
#include "shared/tr_public.h"

// Fixes the binary contract between the engine and the menus: a table of plain function pointers,
// a version number and the entry point that receives both. Each menu request for files, drawing,
// sound or key state goes through a pointer found by its offset, so both sides must be built with
// the same order and signatures. UI_Init comes first, since it delivers the table that the other
// calls go through. The assertions below guard the layout when compiling, while a changed
// signature in an unchanged slot passes them and needs a new version number.
#define UI_API_VERSION 3

// A slot's byte offset is its number times the pointer size: with 8-byte pointers, Cmd_ExecuteText
// in slot 23 sits at byte 184. A member inserted in the middle therefore redirects the calls of
// every slot after it.
typedef struct {
  // The numbers give the places of the format string and of the first variable argument, so the
  // compiler can check the calls. Text that may hold a percent sign has to be passed through "%s".
  void (*Printf)(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);                 // 0
  // Here the level comes first, which moves both places up by one.
  void (*Error)(int level, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);  // 1
  void (*Cvar_Set)(const char* name, const char* value);                    // 2
  float (*Cvar_VariableValue)(const char* name);                            // 3
  // The text is written to the caller's buffer, with its size alongside, so the menus hold no
  // pointer into the engine's variable storage.
  void (*Cvar_VariableStringBuffer)(const char* name, char* buffer, int size);  // 4
  void (*Cvar_SetValue)(const char* name, float value);                     // 5
  void (*Cvar_Reset)(const char* name);                                     // 6
  void (*Cvar_Create)(const char* name, const char* defaultValue, int flags);  // 7
  void (*Cvar_InfoStringBuffer)(int bit, char* buffer, int size);           // 8
  int (*Argc)();                                                            // 9
  void (*Argv)(int n, char* buffer, int size);                              // 10
  void (*Cmd_ExecuteText)(int when, const char* text);                      // 11
  void (*Cmd_TokenizeString)(const char* text);                             // 12
  // The handle comes back through the pointer, apart from the integer result. The read, write and
  // close slots take it as their last argument.
  int (*FS_FOpenFile)(const char* name, fileHandle_t* file, fsMode_t mode);  // 13
  int (*FS_Read)(void* buffer, int length, fileHandle_t file);              // 14
  int (*FS_Write)(const void* buffer, int length, fileHandle_t file);       // 15
  void (*FS_FCloseFile)(fileHandle_t file);                                 // 16
  int (*FS_GetFileList)(const char* path, const char* extension, char* list, int size);  // 17
  // The buffer comes back through the second argument and is released with FS_FreeFile, which
  // takes the buffer itself and not the address of the pointer.
  int (*FS_ReadFile)(const char* name, void** buffer);                      // 18
  void (*FS_FreeFile)(void* buffer);                                        // 19
  qhandle_t (*R_RegisterModel)(const char* name);                           // 20
  qhandle_t (*R_RegisterSkin)(const char* name);                            // 21
  qhandle_t (*R_RegisterShader)(const char* name);                          // 22
  qhandle_t (*R_RegisterShaderNoMip)(const char* name);                     // 23
  int (*R_RegisterFont)(const char* name);                                  // 24
  // Measures for one font and scale. Drawing must use the same pair, or the measured width won't
  // match the text on screen.
  int (*R_Font_StrLenPixels)(const char* text, const int font, const float scale);  // 25
  int (*R_Font_HeightPixels)(const int font, const float scale);            // 26
  // The position is in whole units, so a fractional coordinate, as centring can give, loses its
  // fraction in the call: 10.5 becomes 10.
  void (*R_Font_DrawString)(int x, int y, const char* text, const float* rgba, const int font, int limit,
                            const float scale);                             // 27
  int (*R_Font_StrLenChars)(const char* text);                              // 28
  qboolean (*Language_IsAsian)();                                           // 29
  qboolean (*Language_UsesSpaces)();                                        // 30
  unsigned int (*AnyLanguage_ReadCharFromString)(const char* text, int* advance, qboolean* trailingPunctuation);  // 31
  // Starts a scene: clear, add entities, polygons and lights in between, then render them with a
  // view.
  void (*R_ClearScene)();                                                   // 32
  void (*R_AddRefEntityToScene)(const refEntity_t* entity);                 // 33
  void (*R_AddPolyToScene)(qhandle_t shader, int numVerts, const polyVert_t* verts);  // 34
  void (*R_AddLightToScene)(const vec3_t origin, float intensity, float r, float g, float b);  // 35
  void (*R_RenderScene)(const refdef_t* view);                              // 36
  void (*R_ModelBounds)(qhandle_t model, vec3_t mins, vec3_t maxs);         // 37
  // R_DrawStretchPic has no colour argument, so its tint comes from the colour set here
  // beforehand.
  void (*R_SetColor)(const float* rgba);                                    // 38
  void (*R_DrawStretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                           qhandle_t shader);                               // 39
  // Holds the place of slot 40. Without it UpdateScreen and all later members would move down by
  // one.
  void (*unused40)();                                                       // 40
  void (*UpdateScreen)();                                                   // 41
  int (*R_LerpTag)(orientation_t* tag, qhandle_t model, int startFrame, int endFrame, float frac,
                   const char* tagName);                                    // 42
  void (*S_StartLocalSound)(sfxHandle_t sound, int channel);                // 43
  sfxHandle_t (*S_RegisterSound)(const char* name);                         // 44
  void (*S_StartLocalLoopingSound)(sfxHandle_t sound);                      // 45
  void (*unused46)();                                                       // 46
  void (*unused47)();                                                       // 47
  // Both texts are written to buffers passed without a size, so the caller must provide enough
  // room for each.
  int (*SG_GetSaveGameComment)(const char* name, char* comment, char* mapName);  // 48
  int (*SG_GameAllowedToSaveHere)(int flag);                                // 49
  void (*SG_StoreSaveGameComment)(const char* comment);                     // 50
  void (*Key_KeynumToStringBuf)(int key, char* buffer, int size);           // 51
  void (*Key_GetBindingBuf)(int key, char* buffer, int size);               // 52
  void (*Key_SetBinding)(int key, const char* command);                     // 53
  int (*Key_IsDown)(int key);                                               // 54
  int (*Key_GetOverstrikeMode)();                                           // 55
  void (*Key_SetOverstrikeMode)(int on);                                    // 56
  void (*Key_ClearStates)();                                                // 57
  int (*Key_GetCatcher)();                                                  // 58
  void (*Key_SetCatcher)(int bits);                                         // 59
  void (*GetClipboardData)(char* buffer, int size);                         // 60
  void (*GetGlconfig)(glconfig_t* config);                                  // 61
  int (*GetClientState)();                                                  // 62: connectionState_t
  int (*GetConfigString)(int index, char* buffer, int size);                // 63
  int (*Milliseconds)();                                                    // 64
  void (*DrawDatapad)(int part);                                            // 65
} uiimport_t;
// Catches a member added or removed, since the total must be 66 pointers: 528 bytes where a
// pointer takes 8.
static_assert(sizeof(uiimport_t) == 66 * sizeof(void (*)()));
// Catches an insertion before slot 38 that a removal further on would hide from the size check.
// Two members swapped without moving this one still pass.
static_assert(offsetof(uiimport_t, R_SetColor) == 38 * sizeof(void (*)()));
// Together with the size check this pins DrawDatapad as the last member.
static_assert(offsetof(uiimport_t, DrawDatapad) == 65 * sizeof(void (*)()));

// The menus' start: copies the table, checks the version and loads the menus.
void UI_Init(int apiVersion, const uiimport_t* imports, qboolean inGameLoad);
