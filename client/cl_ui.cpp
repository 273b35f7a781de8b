// The client's glue to the menus: the engine table it starts them with, the services only the
// client can answer (state, configuration strings, key names and bindings, the clipboard) and
// the menu console commands.
#include "client/cl_local.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "server/server.h"
#include "shared/ui_public.h"
#include "sound/sound.h"

namespace {

// Fills one table of function pointers from the engine, the renderer's export table and small
// adapters, and hands it to the menus in a single UI_Init call. After that, control runs both
// ways: the menus call back through the table, while the console command handlers call into the
// menus. Those handlers test flags in cls first, so a command typed before the menus have started
// does nothing. The text services copy into a buffer the caller owns and bound the copy by the
// size it passes.
void SetCvar(const char* name, const char* value) { Cvar_Set(name, value); }
void SetCvarValue(const char* name, float value) { Cvar_SetValue(name, value); }
void CloseFile(fileHandle_t f) { FS_FCloseFile(f); }
int ClientState() { return cls.state; }
void UpdateScreen() { SCR_UpdateScreen(); }

}  // namespace

void UI_Cvar_Create(const char* name, const char* defaultValue, int flags) {
  Cvar_Register(nullptr, name, defaultValue, flags);
}

// The caller gets a copy of the whole structure, so later changes to cls.glConfig do not reach it.
void UI_GetGlconfig(glconfig_t* config) { *config = cls.glConfig; }

void GetClipboardData(char* buffer, int size) {
  if (size <= 0) return;
  // Emptied before the clipboard is asked, so the caller has a valid empty string even when there
  // is no text.
  buffer[0] = 0;
  char* text = Sys_GetClipboardData();
  if (!text) return;
  Y_strncpyz(buffer, text, size);
  // The clipboard text belongs to this function once returned, so it is released here after the
  // copy.
  Z_Free(text);
}

int GetConfigString(int index, char* buffer, int size) {
  if (index < 0 || index >= MAX_CONFIGSTRINGS) return 0;
  const int offset = cl.gameState.stringOffsets[index];
  // Offset 0 marks a string that was never set. On each return of 0 the buffer is left untouched,
  // so callers must test the result before reading it.
  if (!offset || offset >= MAX_GAMESTATE_CHARS) return 0;
  Y_strncpyz(buffer, cl.gameState.stringData + offset, size);
  return 1;
}

void Key_KeynumToStringBuf(int key, char* buffer, int size) {
  const char* name = Key_KeynumToString(key);
  const char* translated = SE_GetString(va("KEYNAMES_KEYNAME_%s", name));
  // A key without a translated name falls back to the engine's own name for it.
  Y_strncpyz(buffer, translated[0] ? translated : name, size);
}

void Key_GetBindingBuf(int key, char* buffer, int size) {
  const char* binding = Key_GetBinding(key);
  Y_strncpyz(buffer, binding ? binding : "", size);
}

void CL_InitUI() {
  // The braces zero the table, so an entry not assigned below is null rather than garbage.
  uiimport_t table{};
  table.Printf = Com_Printf;
  table.Error = Com_Error;
  table.Cvar_Set = SetCvar;
  table.Cvar_VariableValue = Cvar_VariableValue;
  table.Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
  table.Cvar_SetValue = SetCvarValue;
  table.Cvar_Reset = Cvar_Reset;
  table.Cvar_Create = UI_Cvar_Create;
  table.Cvar_InfoStringBuffer = Cvar_InfoStringBuffer;
  table.Argc = Cmd_Argc;
  table.Argv = Cmd_ArgvBuffer;
  table.Cmd_ExecuteText = Cbuf_ExecuteText;
  table.Cmd_TokenizeString = Cmd_TokenizeString;
  table.FS_FOpenFile = FS_FOpenFileByMode;
  table.FS_Read = FS_Read;
  table.FS_Write = FS_Write;
  table.FS_FCloseFile = CloseFile;
  table.FS_GetFileList = FS_GetFileList;
  table.FS_ReadFile = FS_ReadFile;
  table.FS_FreeFile = FS_FreeFile;
  // The re entries are copied by value here. The renderer must be loaded first, since re holds
  // nulls until then, and a later change to re does not update the table.
  table.R_RegisterModel = re.RegisterModel;
  table.R_RegisterSkin = re.RegisterSkin;
  table.R_RegisterShader = re.RegisterShader;
  table.R_RegisterShaderNoMip = re.RegisterShaderNoMip;
  table.R_RegisterFont = re.RegisterFont;
  table.R_Font_StrLenPixels = re.Font_StrLenPixels;
  table.R_Font_HeightPixels = re.Font_HeightPixels;
  table.R_Font_DrawString = re.Font_DrawString;
  table.R_Font_StrLenChars = re.Font_StrLenChars;
  table.Language_IsAsian = re.Language_IsAsian;
  table.Language_UsesSpaces = re.Language_UsesSpaces;
  table.AnyLanguage_ReadCharFromString = re.AnyLanguage_ReadCharFromString;
  table.R_ClearScene = re.ClearScene;
  table.R_AddRefEntityToScene = re.AddRefEntityToScene;
  table.R_AddPolyToScene = re.AddPolyToScene;
  table.R_AddLightToScene = re.AddLightToScene;
  table.R_RenderScene = re.RenderScene;
  table.R_ModelBounds = re.ModelBounds;
  table.R_SetColor = re.SetColor;
  table.R_DrawStretchPic = re.DrawStretchPic;
  table.UpdateScreen = UpdateScreen;
  table.R_LerpTag = re.LerpTag;
  table.S_StartLocalSound = S_StartLocalSound;
  table.S_RegisterSound = S_RegisterSound;
  table.SG_GetSaveGameComment = SG_GetSaveGameComment;
  table.SG_GameAllowedToSaveHere = SG_GameAllowedToSaveHere;
  table.SG_StoreSaveGameComment = SG_StoreSaveGameComment;
  table.Key_KeynumToStringBuf = Key_KeynumToStringBuf;
  table.Key_GetBindingBuf = Key_GetBindingBuf;
  table.Key_SetBinding = Key_SetBinding;
  table.Key_IsDown = Key_IsDown;
  table.Key_GetOverstrikeMode = Key_GetOverstrikeMode;
  table.Key_SetOverstrikeMode = Key_SetOverstrikeMode;
  table.Key_ClearStates = Key_ClearStates;
  table.Key_GetCatcher = Key_GetCatcher;
  table.Key_SetCatcher = Key_SetCatcher;
  table.GetClipboardData = GetClipboardData;
  table.GetGlconfig = UI_GetGlconfig;
  table.GetClientState = ClientState;
  table.GetConfigString = GetConfigString;
  table.Milliseconds = Sys_Milliseconds;
  table.DrawDatapad = CL_DrawDatapad;
  // Relies on the order of connectionState_t: CONN_LOADING (5) lies between 2 and 7 and counts as
  // in game, while CONN_DISCONNECTED (1) and CONN_CINEMATIC (8) do not.
  const qboolean inGame = cls.state >= CONN_CONNECTING && cls.state <= CONN_ACTIVE ? qtrue : qfalse;
  UI_Init(UI_API_VERSION, &table, inGame);
}

int UI_GameCommand() { return cls.uiStarted ? UI_ConsoleCommand() : 0; }

void CL_GenericMenu_f() {
  if (cls.uiStarted) UI_SetActiveMenu("ingame", Cmd_Argv(1));
}

void CL_DataPad_f() {
  // CONN_PRIMED is refused too, because the first valid snapshot has not yet arrived.
  if (cls.uiStarted && cls.cgameStarted && cls.state == CONN_ACTIVE) UI_SetActiveMenu("datapad", nullptr);
}

void CL_EndScreenDissolve_f() {
  // The pointer is null while no renderer is loaded.
  if (re.InitDissolve) re.InitDissolve(qtrue);
}

void CL_DrawDatapad(int part) {
  // Needs five consecutive command numbers from CG_DRAW_DATAPAD_HUD: part 2 sends that value plus
  // 2. The range check keeps other parts from reaching unrelated commands.
  if (part >= 0 && part <= 4) VM_Call(CG_DRAW_DATAPAD_HUD + part);
}
