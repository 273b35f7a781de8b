// The screen as far as the client's paths need it: its variables, one frame drawn by
// connection state through the renderer table, the debug-graph samples and the cached picture
// of the game for the menus' backdrop. Small-character drawing and the graph's drawing are
// not built yet.
#include "client/cl_local.h"
#include "menus/menus.h"
#include "sound/sound.h"

namespace {

constexpr int SCREENSHOT_SIDE = 512;
constexpr int DEBUGGRAPH_SIZE = 1024;  // a power of two

bool scr_initialized;
byte screenshotCache[SCREENSHOT_SIDE * SCREENSHOT_SIDE * 3];
bool screenshotValid;
float debugGraph[DEBUGGRAPH_SIZE];
int debugGraphCount;

void SCR_DrawScreenField(stereoFrame_t stereo) {
  if (re.BeginFrame) re.BeginFrame(stereo);
  if (!_UI_IsFullscreen()) {
    switch (cls.state) {
      case CONN_DISCONNECTED:
        UI_SetActiveMenu("mainMenu", nullptr);
        break;
      case CONN_CONNECTING:
      case CONN_CHALLENGING:
      case CONN_CONNECTED:
        UI_DrawConnect(cls.serverName, cls.updateInfoString);
        break;
      case CONN_LOADING:
      case CONN_PRIMED:
      case CONN_ACTIVE:
        CL_CGameRendering(stereo);
        break;
      case CONN_CINEMATIC:
        break;  // no film plays in this build
      default:
        Com_Error(ERR_FATAL, "SCR_DrawScreenField: bad cls.state");
    }
  }
  if (re.ProcessDissolve) re.ProcessDissolve();
  _UI_Refresh(cls.realTime);
}

}  // namespace

void SCR_Init() {
  Cvar_Get("timegraph", "0", CVAR_CHEAT);
  Cvar_Get("debuggraph", "0", CVAR_CHEAT);
  Cvar_Get("graphheight", "32", CVAR_CHEAT);
  Cvar_Get("graphscale", "1", CVAR_CHEAT);
  Cvar_Get("graphshift", "0", CVAR_CHEAT);
  scr_initialized = true;
}

void SCR_UpdateScreen() {
  if (!scr_initialized) return;
  CL_StartHunkUsers();
  if (cls.glConfig.stereoEnabled) {
    SCR_DrawScreenField(STEREO_LEFT);
    SCR_DrawScreenField(STEREO_RIGHT);
  } else {
    SCR_DrawScreenField(STEREO_CENTER);
  }
  if (re.EndFrame) {
    if (com_speeds && com_speeds->integer) {
      re.EndFrame(&time_frontend, &time_backend);
    } else {
      re.EndFrame(nullptr, nullptr);
    }
  }
}

void SCR_DebugGraph(float value, int) {
  debugGraph[debugGraphCount & (DEBUGGRAPH_SIZE - 1)] = value;
  debugGraphCount++;
}

byte* SCR_GetScreenshot(qboolean* qValid) {
  if (!screenshotValid && cls.state == CONN_ACTIVE && !Key_GetCatcher() && re.GetScreenShot) {
    S_ClearSoundBuffer();
    re.GetScreenShot(screenshotCache, SCREENSHOT_SIDE, SCREENSHOT_SIDE);
    screenshotValid = true;
  }
  if (qValid) *qValid = screenshotValid ? qtrue : qfalse;
  return screenshotCache;
}
