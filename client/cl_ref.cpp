// The renderer's side of the client: the engine services handed to GetRefAPI, the one-line
// accessors that exist only to fill that table, and re, the client's copy of the renderer's
// export table that the client, the server and the core call through.
#include "client/cl_local.h"
#include "platform/platform.h"
#include "renderer/renderer.h"
#include "server/server.h"
#include "server/sv_local.h"  // T2VertSpaceServer
#include "sound/sound.h"

// Connects the engine and the renderer through two tables of function pointers. CL_InitRef fills
// one with engine services, passes it to GetRefAPI and copies the table it gets back into re.
// Until then, and again once CL_Shutdown has assigned an empty table, the pointers in re are null,
// so callers that may run at such times test a pointer before calling it. CL_FlushMemory shuts the
// renderer down but leaves re filled, so the next frame can start it again without CL_InitRef.
rendererExport_t re;

namespace {

const char* String_GetStringValue(const char* reference) { return SE_GetString(reference); }
// Like its neighbours, this reads the global on each call, so the renderer sees the current
// pointer and not the one from when the table was filled.
CMiniHeap* GetT2VertSpaceServer() { return T2VertSpaceServer; }
void* get_gpvCachedMapDiskImage() { return gpvCachedMapDiskImage; }
char* get_gsCachedMapDiskImage() { return gsCachedMapDiskImage; }
// Hands out the flag's address, so the renderer can change it as well as read it.
int* get_gbUsingCachedMapDataRightNow() { return &gbUsingCachedMapDataRightNow; }
// Without an image the length is 0, whatever the length variable still holds.
int get_giCachedMapDiskImageLength() { return gpvCachedMapDiskImage ? giCachedMapDiskImageLength : 0; }
int* get_gbAlreadyDoingLoad() { return &gbAlreadyDoingLoad; }
int get_com_frameTime() { return com_frameTime; }

}  // namespace

void CL_RefPrintf(int printLevel, const char* fmt, ...) {
  char msg[4096];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 4095 characters is cut off, and the result is still terminated.
  vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);
  if (printLevel == PRINT_ALL) {
    // The finished text goes through "%s" so that a percent sign in it is not taken as a format
    // again. A print level that matches no branch prints nothing.
    Com_Printf("%s", msg);
  } else if (printLevel == PRINT_DEVELOPER) {
    Com_DPrintf("^1%s", msg);
  } else if (printLevel == PRINT_WARNING) {
    Com_Printf("^3%s", msg);
  }
}

// CL_InitRef passes in a table it has not cleared, so a member added to rendererImport_t needs its
// assignment here too.
void CL_FillRendererImports(rendererImport_t* ri) {
  ri->Printf = CL_RefPrintf;
  ri->Error = Com_Error;
  ri->Milliseconds = Sys_Milliseconds;
  ri->Hunk_ClearToMark = Hunk_ClearToMark;
  ri->Malloc = Z_Malloc;
  ri->Free = Z_Free;
  ri->Z_MemSize = Z_MemSize;
  ri->Z_MorphMallocTag = Z_MorphMallocTag;
  ri->Cmd_ExecuteString = Cmd_ExecuteString;
  ri->Cmd_Argc = Cmd_Argc;
  ri->Cmd_Argv = Cmd_Argv;
  ri->Cmd_ArgsBuffer = Cmd_ArgsBuffer;
  ri->Cmd_AddCommand = Cmd_AddCommand;
  ri->Cmd_RemoveCommand = Cmd_RemoveCommand;
  ri->Cvar_Set = Cvar_Set;
  ri->Cvar_Get = Cvar_Get;
  ri->Cvar_SetValue = Cvar_SetValue;
  ri->Cvar_CheckRange = Cvar_CheckRange;
  ri->Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
  ri->Cvar_VariableString = Cvar_VariableString;
  ri->Cvar_VariableValue = Cvar_VariableValue;
  ri->Cvar_VariableIntegerValue = Cvar_VariableIntegerValue;
  ri->LowPhysicalMemory = Sys_LowPhysicalMemory;
  ri->SE_GetString = String_GetStringValue;
  ri->FS_FreeFile = FS_FreeFile;
  ri->FS_FreeFileList = FS_FreeFileList;
  ri->FS_Read = FS_Read;
  ri->FS_ReadFile = FS_ReadFile;
  ri->FS_FCloseFile = [](fileHandle_t f) { FS_FCloseFile(f); };  // the table keeps its result-less close
  ri->FS_FOpenFileRead = FS_FOpenFileRead;
  ri->FS_FOpenFileWrite = FS_FOpenFileWrite;
  ri->FS_FOpenFileByMode = FS_FOpenFileByMode;
  ri->FS_FileExists = S_FileExists;
  ri->FS_FileIsInPAK = FS_FileIsInPAK;
  ri->FS_ListFiles = FS_ListFiles;
  ri->FS_Write = FS_Write;
  ri->FS_WriteFile = FS_WriteFile;
  ri->CM_DrawDebugSurface = CM_DrawDebugSurface;
  ri->CM_CullWorldBox = CM_CullWorldBox;
  ri->CM_ClusterPVS = CM_ClusterPVS;
  ri->CM_PointContents = CM_PointContents;
  ri->S_RestartMusic = S_RestartMusic;
  ri->SND_RegisterAudio_LevelLoadEnd = SND_RegisterAudio_LevelLoadEnd;
  ri->CIN_RunCinematic = CIN_RunCinematic;
  ri->CIN_PlayCinematic = CIN_PlayCinematic;
  ri->CIN_UploadCinematic = CIN_UploadCinematic;
  ri->IN_Init = IN_Init;
  ri->IN_Shutdown = IN_Shutdown;
  ri->IN_Restart = IN_Restart;
  ri->GetT2VertSpaceServer = GetT2VertSpaceServer;
  ri->PD_Store = PD_Store;
  ri->PD_Load = PD_Load;
  ri->SV_Trace = SV_Trace;
  ri->SG_Append = SG_Append;
  ri->SV_PointContents = SV_PointContents;
  ri->CM_DeleteCachedMap = CM_DeleteCachedMap;
  ri->CL_IsRunningInGameCinematic = CL_IsRunningInGameCinematic;
  ri->get_gpvCachedMapDiskImage = get_gpvCachedMapDiskImage;
  ri->get_gsCachedMapDiskImage = get_gsCachedMapDiskImage;
  ri->get_gbUsingCachedMapDataRightNow = get_gbUsingCachedMapDataRightNow;
  ri->get_giCachedMapDiskImageLength = get_giCachedMapDiskImageLength;
  ri->get_gbAlreadyDoingLoad = get_gbAlreadyDoingLoad;
  ri->get_com_frameTime = get_com_frameTime;
}

// Only exchanges the tables; the renderer's registration starts later, from CL_StartHunkUsers. The
// import table is a local, so GetRefAPI must copy whatever it keeps.
void CL_InitRef() {
  Com_Printf("----- Initializing Renderer ----\n");
  rendererImport_t ri;
  CL_FillRendererImports(&ri);
  const rendererExport_t* ret = GetRefAPI(REF_API_VERSION, &ri);
  if (!ret) Com_Error(ERR_FATAL, "Couldn't initialize refresh");
  // Copied by value, so assigning an empty table to re later leaves the renderer's own table
  // untouched.
  re = *ret;
  Com_Printf("-------------------------------\n");
  Cvar_Set("cl_paused", "0");
}

// A reference cannot report "none", so a missing renderer ends in a fatal error here instead of a
// call through a null pointer.
ITholk2InfoArray& _TheTholk2InfoArray() {
  if (!re.TheTholk2InfoArray) Com_Error(ERR_FATAL, "_TheTholk2InfoArray: no renderer is loaded");
  return *re.TheTholk2InfoArray();
}
