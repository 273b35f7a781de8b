// The recording renderer table: each slot appends one ReCall and answers from the settings.
#include "support/recording_re.h"

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Stands in for a renderer by filling an export table with small functions that log their
// arguments and return fixed or configured answers. The log, the handle map and the settings are
// shared by the whole program, so two installed tables write to the same log. A test installs the
// table, runs the client code, then reads the log directly or through the lookup helpers. Clearing
// between steps also forgets the registered names.
std::vector<ReCall> calls;
std::map<std::string, int> shaders;
// A copy taken by Install, because the slot functions capture nothing and read their answers from
// here at the time of the call.
RecordingRe::Settings settings;

// Null text is stored as an empty string; a caller that must tell the two apart passes the null
// flag.
void Log(const char* name, std::vector<float> args = {}, const char* text = nullptr, bool null = false) {
  calls.push_back(ReCall{name, std::move(args), text ? text : "", null});
}

// Models, skins and shaders share one map, so a name registered through two different slots gets
// the same handle. The first new name gets 100 and the second 101, while a repeated name is logged
// again but keeps its handle. The name must not be null, since the lookup builds a string from it.
qhandle_t Register(const char* slot, const char* name) {
  Log(slot, {}, name);
  auto it = shaders.find(name);
  if (it != shaders.end()) return it->second;
  const int handle = 100 + static_cast<int>(shaders.size());
  shaders[name] = handle;
  return handle;
}

std::vector<float> Color(const float* rgba) {
  return rgba ? std::vector<float>{rgba[0], rgba[1], rgba[2], rgba[3]} : std::vector<float>{};
}

}  // namespace

namespace RecordingRe {

// A second Install also changes the answers of a table installed earlier, and drops its log and
// handles.
void Install(rendererExport_t& t, const Settings& s) {
  settings = s;
  Clear();
  t.Shutdown = [](qboolean destroyWindow, qboolean restarting) {
    Log("Shutdown", {float(destroyWindow), float(restarting)});
  };
  t.BeginRegistration = [](glconfig_t* config) {
    Log("BeginRegistration");
    *config = glconfig_t{};
    // Fields not set here stay zero from the reset above.
    config->vidWidth = settings.vidWidth;
    config->vidHeight = settings.vidHeight;
    config->stereoEnabled = settings.stereo;
    config->maxTextureSize = 2048;
  };
  t.RegisterModel = [](const char* name) { return Register("RegisterModel", name); };
  t.RegisterSkin = [](const char* name) { return Register("RegisterSkin", name); };
  t.RegisterShader = [](const char* name) { return Register("RegisterShader", name); };
  t.RegisterShaderNoMip = [](const char* name) { return Register("RegisterShaderNoMip", name); };
  t.LoadWorld = [](const char* name) { Log("LoadWorld", {}, name); };
  t.RegisterMedia_LevelLoadBegin = [](const char* map, ForceReload_e reload, qboolean dissolve) {
    Log("RegisterMedia_LevelLoadBegin", {float(reload), float(dissolve)}, map);
  };
  t.RegisterMedia_LevelLoadEnd = [] { Log("RegisterMedia_LevelLoadEnd"); };
  t.EndRegistration = [] { Log("EndRegistration"); };
  t.ClearScene = [] { Log("ClearScene"); };
  t.RenderScene = [](const refdef_t*) { Log("RenderScene"); };
  t.AddPolyToScene = [](qhandle_t shader, int numVerts, const polyVert_t* verts) {
    // The shader, the count and the first corner's colour.
    std::vector<float> args = {float(shader), float(numVerts)};
    // Without vertices the log entry holds just the handle and the count, so check the argument
    // count before reading a colour.
    if (numVerts > 0 && verts) {
      for (byte b : verts[0].modulate) args.push_back(float(b));
    }
    Log("AddPolyToScene", args);
  };
  t.SetColor = [](const float* rgba) { Log("SetColor", Color(rgba), nullptr, rgba == nullptr); };
  t.DrawStretchPic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                        qhandle_t shader) {
    Log("DrawStretchPic", {x, y, w, h, s1, t1, s2, t2, float(shader)});
  };
  t.DrawRotatePic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2, float a,
                       qhandle_t shader) {
    Log("DrawRotatePic", {x, y, w, h, s1, t1, s2, t2, a, float(shader)});
  };
  t.DrawRotatePic2 = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2, float a,
                        qhandle_t shader) {
    Log("DrawRotatePic2", {x, y, w, h, s1, t1, s2, t2, a, float(shader)});
  };
  t.Scissor = [](float x, float y, float w, float h) { Log("Scissor", {x, y, w, h}); };
  t.DrawStretchRaw = [](int x, int y, int w, int h, int cols, int rows, const byte*, int client,
                        qboolean dirty) {
    Log("DrawStretchRaw", {float(x), float(y), float(w), float(h), float(cols), float(rows), float(client),
                           float(dirty)});
  };
  t.UploadCinematic = [](int cols, int rows, const byte*, int client, qboolean dirty) {
    Log("UploadCinematic", {float(cols), float(rows), float(client), float(dirty)});
  };
  t.BeginFrame = [](stereoFrame_t frame) { Log("BeginFrame", {float(frame)}); };
  t.EndFrame = [](int* front, int* back) {
    // The flag is set only when both pointers are null; one null pointer alone is not recorded.
    Log("EndFrame", {}, nullptr, front == nullptr && back == nullptr);
    if (front) *front = 0;
    if (back) *back = 0;
  };
  t.ProcessDissolve = [] {
    Log("ProcessDissolve");
    return qfalse;
  };
  t.InitDissolve = [](qboolean circular) {
    Log("InitDissolve", {float(circular)});
    return qtrue;
  };
  t.GetScreenShot = [](byte* data, int w, int h) {
    Log("GetScreenShot", {float(w), float(h)});
    // Three bytes a pixel without row padding: a 4 x 2 shot writes 24 bytes, which the caller's
    // buffer must hold.
    memset(data, settings.screenshotByte, static_cast<size_t>(w) * h * 3);
  };
  t.RegisterFont = [](const char* name) {
    Log("RegisterFont", {}, name);
    return 1;
  };
  t.Font_HeightPixels = [](const int font, const float scale) {
    Log("Font_HeightPixels", {float(font), scale});
    return settings.fontHeight;
  };
  t.Font_StrLenPixels = [](const char* text, const int font, const float scale) {
    Log("Font_StrLenPixels", {float(font), scale}, text);
    // Eight pixels a byte whatever the font or scale, so "abc" measures 24.
    return static_cast<int>(strlen(text)) * 8;
  };
  t.Font_DrawString = [](int x, int y, const char* text, const float* rgba, const int font, int limit,
                         const float scale) {
    std::vector<float> args = {float(x), float(y)};
    // A null colour adds nothing, which moves the font from index 6 to index 2 of the arguments.
    for (float c : Color(rgba)) args.push_back(c);
    args.insert(args.end(), {float(font), float(limit), scale});
    Log("Font_DrawString", args, text);
  };
  t.Font_StrLenChars = [](const char* text) {
    Log("Font_StrLenChars", {}, text);
    return static_cast<int>(strlen(text));
  };
  t.Language_IsAsian = [] {
    Log("Language_IsAsian");
    return settings.asian ? qtrue : qfalse;
  };
  t.Language_UsesSpaces = [] {
    Log("Language_UsesSpaces");
    return settings.asian ? qfalse : qtrue;
  };
  t.SVModelInit = [] { Log("SVModelInit"); };
}

// This is the live log, not a copy: a further logged call may move its elements, so don't hold
// references to them across client code.
std::vector<ReCall>& Calls() { return calls; }

// Numbering starts at 100 again afterwards, so handles the client still holds may then belong to
// other names.
void Clear() {
  calls.clear();
  shaders.clear();
}

std::vector<ReCall> Named(const std::string& name) {
  std::vector<ReCall> out;
  for (const ReCall& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

// Zero cannot be mistaken for a real handle, as those start at 100.
int ShaderHandle(const std::string& name) {
  auto it = shaders.find(name);
  return it == shaders.end() ? 0 : it->second;
}

int GridChar(const ReCall& call) {
  if (call.name != "DrawStretchPic" || call.args.size() != 9) return -1;
  const float s1 = call.args[4], t1 = call.args[5], s2 = call.args[6], t2 = call.args[7];
  // A grid cell is 1/16 high, but the part drawn is just 1/32 wide, half of the column step; other
  // sizes are taken for ordinary pictures.
  if (std::fabs(s2 - s1 - 0.03125f) > 1e-6f || std::fabs(t2 - t1 - 0.0625f) > 1e-6f) return -1;
  const int col = static_cast<int>(std::lround(s1 * 16));
  const int row = static_cast<int>(std::lround(t1 * 16));
  // For example, s1 = 0.0625 and t1 = 0.25 give column 1 and row 4, so 4 * 16 + 1 = 65, the letter
  // A.
  return row * 16 + col;
}

}  // namespace RecordingRe
