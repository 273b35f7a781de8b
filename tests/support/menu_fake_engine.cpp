// The recording engine table: plain functions over the current FakeEngine.
#include "support/menu_fake_engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"

FakeEngine* FakeEngine::current = nullptr;

namespace {

std::string Num(float f) {
  char b[32];
  std::snprintf(b, sizeof(b), "%g", f);
  return b;
}
int Handle(const std::string& kind, const char* name) {
  const std::string key = kind + " " + name;
  auto it = FakeEngine::current->handles.find(key);
  if (it != FakeEngine::current->handles.end()) return it->second;
  FakeEngine::current->calls.push_back(key);
  return FakeEngine::current->handles[key] = FakeEngine::current->nextHandle++;
}

void FakePrintf(const char* fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  FakeEngine::current->printed += text;
}
void FakeError(int level, const char* fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  FakeEngine::current->error = text;
  throw level;
}

}  // namespace

uiimport_t FakeEngine::Table() {
  uiimport_t t{};
  t.Printf = FakePrintf;
  t.Error = FakeError;
  t.Cvar_Set = [](const char* name, const char* value) { Cvar_Set(name, value); };
  t.Cvar_VariableValue = Cvar_VariableValue;
  t.Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
  t.Cvar_Create = [](const char* name, const char* value, int flags) { Cvar_Register(nullptr, name, value, flags); };
  t.Argv = Cmd_ArgvBuffer;
  t.Cmd_ExecuteText = [](int, const char* text) { FakeEngine::current->calls.push_back(std::string("exec ") + text); };
  t.FS_ReadFile = [](const char* name, void** buffer) {
    FakeEngine& e = *FakeEngine::current;
    auto it = e.files.find(name);
    const std::string* text = it != e.files.end() ? &it->second : e.anyFile;
    if (!text) {
      if (buffer) *buffer = nullptr;
      return -1;
    }
    if (!buffer) return static_cast<int>(text->size());
    char* copy = new char[text->size() + 1];
    std::memcpy(copy, text->c_str(), text->size() + 1);
    *buffer = copy;
    return static_cast<int>(text->size());
  };
  t.FS_FreeFile = [](void* buffer) { delete[] static_cast<char*>(buffer); };
  t.R_RegisterShader = [](const char* name) { return Handle("shader", name); };
  t.R_RegisterShaderNoMip = [](const char* name) { return Handle("nomip", name); };
  t.R_RegisterFont = [](const char* name) { return std::string(name) == "missing" ? 0 : Handle("font", name); };
  t.R_Font_StrLenPixels = [](const char* text, const int, const float scale) {
    return static_cast<int>(std::strlen(text) * 8 * scale);
  };
  t.R_Font_HeightPixels = [](const int, const float scale) { return static_cast<int>(16 * scale); };
  t.R_Font_DrawString = [](int x, int y, const char* text, const float*, const int font, int limit, const float scale) {
    FakeEngine::current->calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " [" + text + "] " +
                            std::to_string(static_cast<unsigned>(font)) + " " + std::to_string(limit) + " " + Num(scale));
  };
  t.R_SetColor = [](const float* c) { FakeEngine::current->calls.push_back(c ? "color " + Num(c[0]) : "color null"); };
  t.R_DrawStretchPic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2, qhandle_t shader) {
    FakeEngine::current->calls.push_back("pic " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " " + Num(s1) + " " +
                            Num(t1) + " " + Num(s2) + " " + Num(t2) + " " + std::to_string(shader));
  };
  t.UpdateScreen = [] { FakeEngine::current->screenUpdates++; };
  t.S_RegisterSound = [](const char* name) { return Handle("sound", name); };
  t.SG_GameAllowedToSaveHere = [](int) { return FakeEngine::current->saveAllowed; };
  t.Key_ClearStates = [] { FakeEngine::current->calls.push_back("clearStates"); };
  t.Key_GetCatcher = [] { return FakeEngine::current->catcher; };
  t.Key_SetCatcher = [](int bits) { FakeEngine::current->catcher = bits; };
  t.GetGlconfig = [](glconfig_t* config) {
    *config = glconfig_t{};
    config->vidWidth = FakeEngine::current->width;
    config->vidHeight = FakeEngine::current->height;
  };
  t.GetClientState = [] { return FakeEngine::current->clientState; };
  t.Milliseconds = [] { return 0; };
  return t;
}

