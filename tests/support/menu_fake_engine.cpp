// The recording engine table: plain functions over the current FakeEngine.
#include "support/menu_fake_engine.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "support/menu_fake_dc.h"

// Fills a table of engine callbacks whose state lives in the FakeEngine that current points at, so
// a test sets that object up first and reads its log and fields afterwards. The callbacks capture
// nothing and reach the object through current, which starts null and must point at a live engine
// before they run. Registrations share one handle table, while file contents are handed out whole
// by FS_ReadFile or piece by piece through the handles kept in open. Cvar and argument calls go on
// to the cvar and command code instead of being recorded.
FakeEngine* FakeEngine::current = nullptr;

namespace {

// %g keeps six significant digits and drops trailing zeros, so 640.0f logs as "640" and 0.5f as
// "0.5"; expected log lines must be written that way.
std::string Num(float f) {
  char b[32];
  std::snprintf(b, sizeof(b), "%g", f);
  return b;
}
// The kind is part of the key, so one name registered as "shader" and as "nomip" gets two handles.
// A repeat returns the stored handle without logging: from nextHandle 10, two new names get 10 and
// 11, and the first asked for again gives 10.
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
  // Throwing the level as an int leaves the calling menu code at once, so the message has to be
  // stored before this. A test that expects an error catches an int.
  throw level;
}

// The names below a directory of the file table, in name order: the files with the
// extension, or the sub-directories for "/", NUL-separated into the buffer as far as they fit.
int ListFiles(const char* path, const char* extension, char* list, int size) {
  const FakeEngine& e = *FakeEngine::current;
  const std::string prefix = std::string(path) + "/";
  // A null extension becomes the empty one, which the suffix test below accepts for any file name.
  const std::string ext = extension ? extension : "";
  std::vector<std::string> names;
  if (std::string(path) == "$modlist") {
    for (const auto& [dir, descr] : e.mods) {
      names.push_back(dir);
      names.push_back(descr);
    }
  } else {
    for (const auto& [name, text] : e.files) {
      // The prefix ends in a slash, so listing "models" does not pick up "models2/x".
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string rest = name.substr(prefix.size());
      const size_t slash = rest.find('/');
      if (ext == "/") {
        if (slash == std::string::npos) continue;
        const std::string dir = rest.substr(0, slash);
        // The map is sorted, so files of one sub-directory lie side by side and comparing with the
        // last name is enough: b/x, b/y, c/z gives b, c.
        if (names.empty() || names.back() != dir) names.push_back(dir);
      } else if (slash == std::string::npos && rest.size() >= ext.size() &&
                 rest.compare(rest.size() - ext.size(), ext.size(), ext) == 0) {
        names.push_back(rest);
      }
    }
  }
  int count = 0, used = 0;
  for (const std::string& n : names) {
    // Stops at the first name that does not fit with its NUL, so the count matches what was
    // written. With size 8, "ab" and "cdef" take 3 + 5 bytes and a following "g" is left out.
    if (used + static_cast<int>(n.size()) + 1 > size) break;
    std::memcpy(list + used, n.c_str(), n.size() + 1);
    used += static_cast<int>(n.size()) + 1;
    count++;
  }
  // Each mod put in two strings, so the count is halved; if the buffer ran out after a directory
  // but before its description, 3 / 2 leaves that half pair uncounted.
  return std::string(path) == "$modlist" ? count / 2 : count;
}

}  // namespace

uiimport_t FakeEngine::Table() {
  // Entries not set below stay null, so menu code that starts calling another one needs it added
  // here.
  uiimport_t t{};
  t.Printf = FakePrintf;
  t.Error = FakeError;
  t.Cvar_Set = [](const char* name, const char* value) { Cvar_Set(name, value); };
  t.Cvar_VariableValue = Cvar_VariableValue;
  t.Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
  t.Cvar_Create = [](const char* name, const char* value, int flags) { Cvar_Register(nullptr, name, value, flags); };
  t.Argv = Cmd_ArgvBuffer;
  // The text is logged, not run, and the first argument is dropped.
  t.Cmd_ExecuteText = [](int, const char* text) { FakeEngine::current->calls.push_back(std::string("exec ") + text); };
  t.FS_ReadFile = [](const char* name, void** buffer) {
    FakeEngine& e = *FakeEngine::current;
    auto it = e.files.find(name);
    // A file in the table wins over anyFile, which answers for the other names when set.
    const std::string* text = it != e.files.end() ? &it->second : e.anyFile;
    if (!text) {
      if (buffer) *buffer = nullptr;
      return -1;
    }
    // A null buffer asks for the length alone.
    if (!buffer) return static_cast<int>(text->size());
    // The extra byte holds a NUL that the returned length leaves out: "abc" allocates 4 and
    // returns 3. The caller owns the copy and gives it back through FS_FreeFile, whose delete[]
    // matches this new[].
    char* copy = new char[text->size() + 1];
    std::memcpy(copy, text->c_str(), text->size() + 1);
    *buffer = copy;
    return static_cast<int>(text->size());
  };
  t.FS_FreeFile = [](void* buffer) { delete[] static_cast<char*>(buffer); };
  t.FS_GetFileList = ListFiles;
  t.Cvar_Reset = [](const char* name) { FakeEngine::current->calls.push_back(std::string("cvarReset ") + name); };
  t.FS_FOpenFile = [](const char* name, fileHandle_t* file, fsMode_t mode) {
    FakeEngine& e = *FakeEngine::current;
    // Logged before the checks, so failed opens show up too; they leave the handle at 0 and return
    // -1. anyFile is not consulted here.
    e.calls.push_back(std::string("open ") + name);
    *file = 0;
    if (mode != FS_READ) return -1;
    auto it = e.files.find(name);
    if (it == e.files.end()) return -1;
    *file = e.nextFile++;
    e.open[*file] = {name, 0};
    return static_cast<int>(it->second.size());
  };
  t.FS_Read = [](void* buffer, int length, fileHandle_t file) {
    FakeEngine& e = *FakeEngine::current;
    auto it = e.open.find(file);
    if (it == e.open.end() || length < 0) return 0;
    const std::string& text = e.files[it->second.first];
    // Limits the read to what is left: a 10-byte text read 4 at a time gives 4, 4, 2, then 0.
    // Negative lengths were turned away above because the cast would make them huge.
    const size_t n = std::min(static_cast<size_t>(length), text.size() - it->second.second);
    std::memcpy(buffer, text.data() + it->second.second, n);
    it->second.second += n;
    return static_cast<int>(n);
  };
  t.FS_FCloseFile = [](fileHandle_t file) { FakeEngine::current->open.erase(file); };
  t.SG_GetSaveGameComment = [](const char* name, char* comment, char* map) {
    FakeEngine& e = *FakeEngine::current;
    auto it = e.saves.find(name);
    // An unknown name returns 0 and leaves both buffers untouched, so a test's save needs a
    // nonzero stamp to be told apart from it.
    if (it == e.saves.end()) return 0;
    if (comment) Y_strncpyz(comment, it->second.comment.c_str(), 64);
    if (map) Y_strncpyz(map, it->second.map.c_str(), 64);
    return it->second.stamp;
  };
  t.SG_StoreSaveGameComment = [](const char* comment) { FakeEngine::current->storedComment = comment; };
  t.R_RegisterSkin = [](const char* name) { return Handle("skin", name); };
  t.R_AddLightToScene = [](const vec3_t o, float intensity, float r, float g, float b) {
    FakeEngine::current->calls.push_back("light " + Num(o[0]) + " " + Num(o[1]) + " " + Num(o[2]) + " " +
                                         Num(intensity) + " " + Num(r) + " " + Num(g) + " " + Num(b));
  };
  t.S_StartLocalSound = [](sfxHandle_t sound, int channel) {
    FakeEngine::current->calls.push_back("localSound " + std::to_string(sound) + " " + std::to_string(channel));
  };
  t.DrawDatapad = [](int part) { FakeEngine::current->calls.push_back("datapad " + std::to_string(part)); };
  t.R_RegisterShader = [](const char* name) { return Handle("shader", name); };
  t.R_RegisterShaderNoMip = [](const char* name) { return Handle("nomip", name); };
  // The name "missing" stands for a font that fails to load: handle 0 and no log line.
  t.R_RegisterFont = [](const char* name) { return std::string(name) == "missing" ? 0 : Handle("font", name); };
  t.R_Font_StrLenPixels = [](const char* text, const int, const float scale) {
    return SaturatedPixels(static_cast<double>(std::strlen(text)) * 8 * scale);
  };
  t.R_Font_HeightPixels = [](const int, const float scale) { return SaturatedPixels(16.0 * scale); };
  t.R_Font_DrawString = [](int x, int y, const char* text, const float*, const int font, int limit, const float scale) {
    // The font is logged as unsigned, so a handle with its top bit set prints as a large positive
    // number.
    FakeEngine::current->calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " [" + text + "] " +
                            std::to_string(static_cast<unsigned>(font)) + " " + std::to_string(limit) + " " + Num(scale));
  };
  // Logs the first component alone, so colours differing in the others look the same in the log.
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
  // The clock stands still, which keeps results independent of how fast a test runs.
  t.Milliseconds = [] { return 0; };
  return t;
}

