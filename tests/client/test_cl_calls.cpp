// The link-time wrappers of the menu and film calls the client makes; see test_cl_calls.h.
#include "test_cl_calls.h"

#include <algorithm>

#include "client/cl_local.h"

namespace ClCalls {

// The list is built on the first call, so a wrapper can log at any time, even during static
// initialisation. Callers get the one shared list, not a copy.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Also drops both forced answers, so a test that clears the log midway must set them again.
void Clear() {
  Log().clear();
  fullscreen = -1;
  inGameCinematic = -1;
}

// Matches whole lines only: "SCR_StopCinematic" does not find "SCR_StopCinematic 1".
bool Logged(const std::string& line) { return std::find(Log().begin(), Log().end(), line) != Log().end(); }

}  // namespace ClCalls

namespace {
// Building a std::string from a null pointer is undefined, so null gets a text of its own.
std::string Text(const char* s) { return s ? s : "(null)"; }
}  // namespace

// The names are the mangled ones the client's objects refer to.
extern "C" {
// The linker binds each __real_ name to the original function. The mangled part encodes the
// parameter types (12 is the length of "_UI_KeyEvent", "ii" two ints), so a changed signature
// needs new names here and in the link options.
void __real__Z12_UI_KeyEventii(int key, int down);
void __real__Z16UI_SetActiveMenuPKcS0_(const char* menu, const char* arg);
void __real__Z14UI_DrawConnectPKcS0_(const char* server, const char* info);
void __real__Z11_UI_Refreshi(int time);
int __real__Z16_UI_IsFullscreenv();
void __real__Z17SCR_StopCinematici(int allowRefusal);
int __real__Z27CL_IsRunningInGameCinematicv();
void __real__Z17CL_CGameRendering13stereoFrame_t(stereoFrame_t stereo);
void __real__Z17SCR_DrawCinematicv();

// Logging comes before the real call, so a nested wrapped call is listed after its caller.
void __wrap__Z12_UI_KeyEventii(int key, int down) {
  ClCalls::Log().push_back("_UI_KeyEvent " + std::to_string(key) + " " + std::to_string(down));
  __real__Z12_UI_KeyEventii(key, down);
}
// A null arg adds nothing, while an empty one leaves a trailing space.
void __wrap__Z16UI_SetActiveMenuPKcS0_(const char* menu, const char* arg) {
  ClCalls::Log().push_back("UI_SetActiveMenu " + Text(menu) + (arg ? " " + Text(arg) : ""));
  __real__Z16UI_SetActiveMenuPKcS0_(menu, arg);
}
void __wrap__Z14UI_DrawConnectPKcS0_(const char* server, const char* info) {
  ClCalls::Log().push_back("UI_DrawConnect " + Text(server));
  __real__Z14UI_DrawConnectPKcS0_(server, info);
}
void __wrap__Z11_UI_Refreshi(int time) {
  ClCalls::Log().push_back("_UI_Refresh " + std::to_string(time));
  __real__Z11_UI_Refreshi(time);
}
// Zero counts as a forced answer, and the real query is then not run. Queries leave no line in the
// log.
int __wrap__Z16_UI_IsFullscreenv() {
  return ClCalls::fullscreen >= 0 ? ClCalls::fullscreen : __real__Z16_UI_IsFullscreenv();
}
void __wrap__Z17SCR_StopCinematici(int allowRefusal) {
  ClCalls::Log().push_back("SCR_StopCinematic " + std::to_string(allowRefusal));
  __real__Z17SCR_StopCinematici(allowRefusal);
}
int __wrap__Z27CL_IsRunningInGameCinematicv() {
  return ClCalls::inGameCinematic >= 0 ? ClCalls::inGameCinematic : __real__Z27CL_IsRunningInGameCinematicv();
}
void __wrap__Z17CL_CGameRendering13stereoFrame_t(stereoFrame_t stereo) {
  ClCalls::Log().push_back("CL_CGameRendering " + std::to_string(stereo));
  __real__Z17CL_CGameRendering13stereoFrame_t(stereo);
}
void __wrap__Z17SCR_DrawCinematicv() {
  ClCalls::Log().push_back("SCR_DrawCinematic");
  __real__Z17SCR_DrawCinematicv();
}
}
