// The screen: one frame drawn by connection state with the menus, the console and the debug
// graph over it, the small characters and strings of the console and edit lines, and the
// cached picture of the game for the menus' backdrop. Everything is drawn through re.
#include <cmath>

#include "client/cl_local.h"
#include "menus/menus.h"
#include "sound/sound.h"

namespace {

constexpr int SCREENSHOT_SIDE = 512;
constexpr int DEBUGGRAPH_SIZE = 1024;  // a power of two

struct graphSample_t {
  float value;
  int color;  // kept, not drawn
};

bool scr_initialized;
byte bScreenData[1024 * 1024];
bool screenDataValid;
graphSample_t debugGraph[DEBUGGRAPH_SIZE];
int debugGraphCount;

cvar_t* cl_timegraph;
cvar_t* cl_debuggraph;
cvar_t* cl_graphheight;
cvar_t* cl_graphscale;
cvar_t* cl_graphshift;

}  // namespace

void SCR_SetColor(const float* rgba) {
  if (re.SetColor) re.SetColor(rgba);
}

void SCR_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                    qhandle_t shader) {
  if (re.DrawStretchPic) re.DrawStretchPic(x, y, w, h, s1, t1, s2, t2, shader);
}

void SCR_DrawPic(float x, float y, float width, float height, qhandle_t shader) {
  SCR_StretchPic(x, y, width, height, 0, 0, 1, 1, shader);
}

void SCR_DrawSmallChar(int x, int y, int ch) {
  ch &= 255;
  if (ch == ' ' || y < -16) return;
  const float s = (ch & 15) * 0.0625f;
  const float t = (ch >> 4) * 0.0625f;
  SCR_StretchPic(x * con.scaleX, y * con.scaleY, 8 * con.scaleX, 16 * con.scaleY, s, t, s + 0.03125f,
                 t + 0.0625f, cls.charSetShader);
}

void SCR_DrawSmallStringExt(int x, int y, const char* string, const float* setColor,
                            qboolean forceColor, qboolean noColorEscape) {
  SCR_SetColor(setColor);
  int xx = x;
  for (const char* s = string; *s;) {
    if (Y_IsColorString(s)) {
      if (!forceColor) {
        vec4_t color;
        memcpy(color, g_color_table[s[1] - '0'], sizeof(color));
        color[3] = setColor ? setColor[3] : 1.0f;
        SCR_SetColor(color);
      }
      if (!noColorEscape) {
        s += 2;
        continue;
      }
    }
    SCR_DrawSmallChar(xx, y, static_cast<unsigned char>(*s));
    xx += 8;
    s++;
  }
  SCR_SetColor(nullptr);
}

void SCR_DebugGraph(float value, int color) {
  debugGraph[debugGraphCount & (DEBUGGRAPH_SIZE - 1)] = {value, color};
  debugGraphCount++;
}

void SCR_DrawDebugGraph() {
  const int w = cls.glConfig.vidWidth;
  const int h = cls.glConfig.vidHeight;
  const int g = cl_graphheight->integer;
  // A strip less than a pixel high has nothing to show, and every sample is taken modulo it.
  if (g < 1) return;
  SCR_SetColor(g_color_table[0]);
  SCR_StretchPic(0, static_cast<float>(h - g), static_cast<float>(w), static_cast<float>(g), 0, 0, 0, 0, 0);
  SCR_SetColor(nullptr);
  for (int a = 0; a < w; a++) {
    const int i = (debugGraphCount - 1 - a) & (DEBUGGRAPH_SIZE - 1);
    // A negative sample wraps into the strip. In double and through fmod, so that a huge
    // sample cannot overflow the int it ends in.
    const double v = static_cast<double>(debugGraph[i].value) * cl_graphscale->integer + cl_graphshift->integer;
    double wrapped = std::isfinite(v) ? std::fmod(v, g) : 0;
    if (wrapped < 0) wrapped += g;
    const int bar = static_cast<int>(wrapped);
    SCR_StretchPic(static_cast<float>(w - 1 - a), static_cast<float>(h - bar), 1, static_cast<float>(bar), 0, 0,
                   0, 0, 0);
  }
}

void SCR_Init() {
  cl_timegraph = Cvar_Get("timegraph", "0", CVAR_CHEAT);
  cl_debuggraph = Cvar_Get("debuggraph", "0", CVAR_CHEAT);
  cl_graphheight = Cvar_Get("graphheight", "32", CVAR_CHEAT);
  cl_graphscale = Cvar_Get("graphscale", "1", CVAR_CHEAT);
  cl_graphshift = Cvar_Get("graphshift", "0", CVAR_CHEAT);
  scr_initialized = true;
}

void SCR_DrawScreenField(stereoFrame_t stereo) {
  if (re.BeginFrame) re.BeginFrame(stereo);
  // Menus whose start failed are not called: the console stands in for them.
  const bool menus = cls.uiStarted;
  if (!menus || !_UI_IsFullscreen()) {
    switch (cls.state) {
      case CONN_DISCONNECTED:
        if (menus) UI_SetActiveMenu("mainMenu", nullptr);
        break;
      case CONN_CONNECTING:
      case CONN_CHALLENGING:
      case CONN_CONNECTED:
        if (menus) UI_DrawConnect(cls.serverName, cls.updateInfoString);
        break;
      case CONN_LOADING:
      case CONN_PRIMED:
        CL_CGameRendering(stereo);
        break;
      case CONN_ACTIVE:
        if (CL_IsRunningInGameCinematic() || CL_InGameCinematicOnStandBy()) {
          SCR_DrawCinematic();
        } else {
          CL_CGameRendering(stereo);
        }
        break;
      case CONN_CINEMATIC:
        SCR_DrawCinematic();
        break;
      default:
        Com_Error(ERR_FATAL, "SCR_DrawScreenField: bad cls.state");
    }
  }
  if (re.ProcessDissolve) re.ProcessDissolve();
  if (menus) _UI_Refresh(cls.realTime);
  Con_DrawConsole();
  if (cl_debuggraph->integer || cl_timegraph->integer) SCR_DrawDebugGraph();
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

void SCR_ResetState() {
  screenDataValid = false;
  debugGraphCount = 0;
  memset(debugGraph, 0, sizeof(debugGraph));
}

byte* SCR_GetScreenshot(qboolean* qValid) {
  if (!screenDataValid && cls.state == CONN_ACTIVE && !Key_GetCatcher() && re.GetScreenShot) {
    S_ClearSoundBuffer();
    re.GetScreenShot(bScreenData, SCREENSHOT_SIDE, SCREENSHOT_SIDE);
    screenDataValid = true;
  }
  if (qValid) *qValid = screenDataValid ? qtrue : qfalse;
  return bScreenData;
}
