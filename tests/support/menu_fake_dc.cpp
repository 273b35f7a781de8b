// The recording display context: plain functions over the current FakeDC.
#include "support/menu_fake_dc.h"

#include <cstdarg>
#include <cstdio>

// Stands in for the engine behind the menu code and records what the menus ask of it. The
// constructor fills the display context with functions that capture nothing, so they reach the
// test's data through this pointer; most of them add a line to calls, and many answer from maps
// the test fills, such as cvars, files or instances. Tests then load menus with ParseMenuFile and
// examine the record with Calls and Called. One FakeDC may live at a time, because the pointer,
// the fake model table and the menu code's own globals are shared.
FakeDC* FakeDC::current = nullptr;

namespace {

// Needs a living FakeDC, as the pointer is not tested here.
FakeDC& F() { return *FakeDC::current; }
void Log(const std::string& s) { F().calls.push_back(s); }
// %g drops trailing zeros and keeps six significant digits: 16 gives "16", 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06". Expected strings in tests have to be written the same way.
std::string Num(float f) {
  char b[32];
  std::snprintf(b, sizeof(b), "%g", f);
  return b;
}
// A null colour is a valid argument and is recorded as the word "null".
std::string Color(const float* c) {
  if (!c) return "null";
  return Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + " " + Num(c[3]);
}
std::string Rect(float x, float y, float w, float h) { return Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h); }

// Fake skeletal models are addressed through a pointer that encodes (instance, entry).
struct FakeModel {
  int instance;
  int index;
};
// A fixed array, so that the addresses handed out as model pointers do not move when more are
// added.
FakeModel fakeModels[64];
int fakeModelCount = 0;

// The same pair gives the same pointer again, so pointers can be compared. After 64 different
// pairs a new one gets null. The result only identifies a model and must not be read as a real
// CTholk2Info.
CTholk2Info* ModelPointer(int instance, int index) {
  for (int i = 0; i < fakeModelCount; i++) {
    if (fakeModels[i].instance == instance && fakeModels[i].index == index) return reinterpret_cast<CTholk2Info*>(&fakeModels[i]);
  }
  if (fakeModelCount == 64) return nullptr;
  fakeModels[fakeModelCount] = FakeModel{instance, index};
  return reinterpret_cast<CTholk2Info*>(&fakeModels[fakeModelCount++]);
}
// Turns the pointer back into its pair, so entry 0 of instance 1 reads "1:0". The pointer must be
// one that ModelPointer returned, and not null.
std::string ModelName(CTholk2Info* model) {
  const FakeModel* m = reinterpret_cast<const FakeModel*>(model);
  return std::to_string(m->instance) + ":" + std::to_string(m->index);
}

// Shaders, models, skins, fonts and sounds draw on one counter, so a handle is not repeated
// between kinds. Registering a name twice gives two different handles.
qhandle_t Handle(const char* what, const char* name) {
  Log(std::string(what) + " " + name);
  return F().nextHandle++;
}

// Printed text is collected apart from calls. Longer messages are cut to 8191 characters.
void Print(const char* fmt, ...) {
  char text[8192];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  F().printed += text;
}

// No capture, binding wait or edit outlives a test.
void ResetInputState() {
  UI_ClearInputState();
  menuDebug = 0;
}

}  // namespace

// Converts to int with the fraction dropped, so 11.2 gives 11 and -3.7 gives -3. Values outside
// the range of int are held at its ends, since a plain cast of them is undefined.
int SaturatedPixels(double pixels) {
  // Not-a-number is the one value that differs from itself, and the comparisons below would let it
  // through to the cast.
  if (!(pixels == pixels)) return 0;
  if (pixels >= 2147483647.0) return 2147483647;
  if (pixels <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(pixels);
}

// The pointer is set first because the functions installed below work through it, and Init_Display
// comes after the table is filled. Resetting the model count gives up the pointers of an earlier
// FakeDC.
FakeDC::FakeDC() {
  current = this;
  fakeModelCount = 0;
  dc.print = Print;
  // An unset cvar reads as an empty string here and as 0 in getCvarValue.
  dc.getCvarString = [](const char* name, char* buffer, int size) {
    auto it = F().cvars.find(name);
    Y_strncpyz(buffer, it == F().cvars.end() ? "" : it->second.c_str(), size);
  };
  dc.getCvarValue = [](const char* name) {
    auto it = F().cvars.find(name);
    return it == F().cvars.end() ? 0.0f : static_cast<float>(std::atof(it->second.c_str()));
  };
  // Stores the value as well as recording it, so that later reads by the menus see the change.
  dc.setCvar = [](const char* name, const char* value) {
    Log(std::string("setCvar ") + name + " " + value);
    F().cvars[name] = value;
  };
  dc.executeText = [](int when, const char* text) { Log("executeText " + std::to_string(when) + " " + text); };
  dc.registerShaderNoMip = [](const char* name) { return Handle("registerShaderNoMip", name); };
  dc.registerModel = [](const char* name) { return Handle("registerModel", name); };
  dc.registerSkin = [](const char* name) { return Handle("registerSkin", name); };
  dc.registerFont = [](const char* name) { return static_cast<int>(Handle("registerFont", name)); };
  dc.registerSound = [](const char* name, qboolean) { return Handle("registerSound", name); };
  dc.startLocalSound = [](qhandle_t sound, int channel) {
    Log("startLocalSound " + std::to_string(sound) + " " + std::to_string(channel));
  };
  dc.setColor = [](const float* c) { Log("setColor " + Color(c)); };
  dc.drawHandlePic = [](float x, float y, float w, float h, qhandle_t shader) {
    Log("drawHandlePic " + Rect(x, y, w, h) + " " + std::to_string(shader));
  };
  dc.fillRect = [](float x, float y, float w, float h, const float* c) { Log("fillRect " + Rect(x, y, w, h) + " " + Color(c)); };
  dc.drawRect = [](float x, float y, float w, float h, float size, const float* c) {
    Log("drawRect " + Rect(x, y, w, h) + " " + Num(size) + " " + Color(c));
  };
  dc.drawSides = [](float x, float y, float w, float h, float size) { Log("drawSides " + Rect(x, y, w, h) + " " + Num(size)); };
  dc.drawTopBottom = [](float x, float y, float w, float h, float size) {
    Log("drawTopBottom " + Rect(x, y, w, h) + " " + Num(size));
  };
  // The brackets show where the text begins and ends, so empty text and outer spaces stay visible
  // in the record.
  dc.drawText = [](float x, float y, float scale, const float* c, const char* text, int limit, int style, int font) {
    Log("drawText " + Num(x) + " " + Num(y) + " " + Num(scale) + " " + Color(c) + " [" + text + "] " +
        std::to_string(limit) + " " + std::to_string(style) + " " + std::to_string(font));
  };
  dc.drawTextWithCursor = [](float x, float y, float scale, const float* c, const char* text, int cursorPos, char cursor,
                             int limit, int style, int font) {
    Log("drawTextWithCursor " + Num(x) + " " + Num(y) + " " + Num(scale) + " " + Color(c) + " [" + text + "] " +
        std::to_string(cursorPos) + " " + std::string(1, cursor) + " " + std::to_string(limit) + " " +
        std::to_string(style) + " " + std::to_string(font));
  };
  dc.getOverstrikeMode = [] { return F().overstrike ? qtrue : qfalse; };
  dc.setOverstrikeMode = [](qboolean on) { F().overstrike = on != 0; };
  // An empty command removes the binding, so bindings holds just the keys that do something.
  dc.setBinding = [](int key, const char* command) {
    Log("setBinding " + std::to_string(key) + " " + command);
    if (command[0]) F().bindings[key] = command;
    else F().bindings.erase(key);
  };
  // Capital letters and digits are named by themselves, other keys by number: 65 gives "A" and 13
  // gives "K13".
  dc.keynumToStringBuf = [](int key, char* buffer, int size) {
    const bool plain = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    Y_strncpyz(buffer, plain ? std::string(1, static_cast<char>(key)).c_str() : ("K" + std::to_string(key)).c_str(), size);
  };
  // Row 3 gives "r3" in column 0 and "r3c2" in column 2. The text lives in one static string, so
  // the pointer holds until the next call. The -1 tells the caller that no picture goes with the
  // cell.
  dc.feederItemText = [](float, int index, int column, qhandle_t* shader) -> const char* {
    static std::string text;
    text = "r" + std::to_string(index) + (column > 0 ? "c" + std::to_string(column) : "");
    if (shader) *shader = -1;
    return text.c_str();
  };
  dc.feederItemImage = [](float, int index) { return static_cast<qhandle_t>(1000 + index); };
  dc.stopCinematic = [](int handle) { Log("stopCinematic " + std::to_string(handle)); };
  // A character has the same width whatever it is: with pixelsPerChar at 8, "Start" at scale 0.5
  // measures 5 * 8 * 0.5 = 20. The product is taken as a double and saturated, so a huge scale
  // cannot overflow.
  dc.textWidth = [](const char* text, float scale, int) {
    return SaturatedPixels(static_cast<double>(std::strlen(text)) * F().pixelsPerChar * scale);
  };
  dc.textHeight = [](const char*, float scale, int) { return SaturatedPixels(16.0 * scale); };
  dc.getBindingBuf = [](int key, char* buffer, int size) {
    auto it = F().bindings.find(key);
    Y_strncpyz(buffer, it == F().bindings.end() ? "" : it->second.c_str(), size);
  };
  // The feeder arrives as a float and is cut to an int for the lookup; a feeder with no entry has
  // no rows.
  dc.feederCount = [](float feeder) {
    auto it = F().feederRows.find(static_cast<int>(feeder));
    return it == F().feederRows.end() ? 0 : it->second;
  };
  dc.feederSelection = [](float feeder, int index, itemDef_t*) {
    Log("feederSelection " + Num(feeder) + " " + std::to_string(index));
  };
  // Takes one word off the script. A test can set the answer for a word in scriptAnswers; other
  // words count as handled.
  dc.runScript = [](const char** cursor) {
    const char* word = COM_ParseExt(cursor, 0);
    Log(std::string("runScript ") + word);
    auto it = F().scriptAnswers.find(word);
    return it == F().scriptAnswers.end() ? qtrue : static_cast<qboolean>(it->second);
  };
  dc.deferScript = [](const char** cursor) {
    // Kept so that the cursor can go back when the word is not VideoSetup: a script that is not
    // deferred must be left unread for the normal path.
    const char* save = *cursor;
    const char* word = COM_ParseExt(cursor, 0);
    if (Y_stricmp(word, "VideoSetup") == 0) return qtrue;
    *cursor = save;
    return qfalse;
  };
  // A file the test did not provide gives -1 and a null buffer. Otherwise the size returned leaves
  // out the zero that follows the text.
  dc.readFile = [](const char* name, void** buffer) {
    auto it = F().files.find(name);
    if (it == F().files.end()) {
      *buffer = nullptr;
      return -1;
    }
    // The extra byte is for the closing zero. The caller owns the copy and gives it back through
    // freeFile, whose delete[] matches this new[].
    char* copy = new char[it->second.size() + 1];
    std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    *buffer = copy;
    return static_cast<int>(it->second.size());
  };
  dc.freeFile = [](void* buffer) { delete[] static_cast<char*>(buffer); };
  dc.t2IsValid = [](int h) {
    return h && F().instances.count(h) ? qtrue : qfalse;
  };
  dc.t2ModelCount = [](int h) {
    auto it = F().instances.find(h);
    return it == F().instances.end() ? 0 : static_cast<int>(it->second.size());
  };
  // A removed model keeps its slot with an empty name, so such a slot answers null just like an
  // index out of range.
  dc.t2GetModel = [](int h, int n) -> CTholk2Info* {
    auto it = F().instances.find(h);
    if (it == F().instances.end() || n < 0 || n >= static_cast<int>(it->second.size()) || it->second[n].empty())
      return nullptr;
    return ModelPointer(h, n);
  };
  // A file name containing "missing" fails before an instance is made, which lets a test ask for a
  // failed load. A zero handle gets a new instance, and the result is the model's index: 0 for the
  // first, 1 for the second.
  dc.t2InitModel = [](int& h, const char* file, int, qhandle_t, qhandle_t, int, int) {
    Log(std::string("t2InitModel ") + file);
    if (std::strstr(file, "missing")) return -1;
    if (!h) h = F().nextInstance++;
    F().instances[h].push_back(file);
    return static_cast<int>(F().instances[h].size()) - 1;
  };
  dc.t2RemoveModel = [](int& h, int n) {
    Log("t2RemoveModel " + std::to_string(h) + ":" + std::to_string(n));
    auto it = F().instances.find(h);
    if (it == F().instances.end() || n >= static_cast<int>(it->second.size())) return qfalse;
    // The name is emptied and the slot stays, because erasing it would shift the indices of the
    // models after it.
    it->second[n].clear();
    return qtrue;
  };
  dc.t2FreeInstance = [](int& h) {
    Log("t2FreeInstance " + std::to_string(h));
    F().instances.erase(h);
    // The caller's handle is passed by reference and zeroed, so it reads as no instance from here
    // on.
    h = 0;
  };
  dc.t2SetSkin = [](CTholk2Info* model, qhandle_t skin, qhandle_t) {
    Log("t2SetSkin " + ModelName(model) + " " + std::to_string(skin));
    return qtrue;
  };
  dc.t2SetAnim = [](CTholk2Info* model, const char* bone, int anim, qboolean freeze) {
    Log("t2SetAnim " + ModelName(model) + " " + bone + " " + std::to_string(anim) + (freeze ? " hold" : ""));
    // The length comes from the test's table and is 0 for an animation not listed there.
    auto it = F().animLengths.find(anim);
    return it == F().animLengths.end() ? 0 : it->second;
  };
  dc.loadSabers = [] { Log("loadSabers"); };
  dc.t2AddBolt = [](CTholk2Info* model, const char* name) {
    const FakeModel* m = reinterpret_cast<const FakeModel*>(model);
    auto inst = F().instances.find(m->instance);
    if (inst == F().instances.end() || m->index >= static_cast<int>(inst->second.size())) return -1;
    // Bolts are listed by the model's file name, and a bolt's number is its place in that list.
    // Names match in any letter case; a bolt that is not found gives -1 and leaves no record.
    const std::vector<std::string>& bolts = F().boltNames[inst->second[m->index]];
    for (size_t i = 0; i < bolts.size(); i++) {
      if (Y_stricmp(bolts[i].c_str(), name) == 0) {
        Log("t2AddBolt " + ModelName(model) + " " + name);
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  dc.t2AttachModel = [](CTholk2Info* model, CTholk2Info* parent, int bolt, int parentModel) {
    Log("t2AttachModel " + ModelName(model) + " " + ModelName(parent) + " " + std::to_string(bolt) + " " +
        std::to_string(parentModel));
    return qtrue;
  };
  dc.t2GetBoltMatrix = [](int& h, int model, int bolt, mdxaBone_t* matrix, const vec3_t angles, const vec3_t pos, int,
                          qhandle_t*, const vec3_t) {
    Log("t2GetBoltMatrix " + std::to_string(h) + ":" + std::to_string(model) + " " + std::to_string(bolt) + " " +
        Num(angles[0]) + " " + Num(angles[1]) + " " + Num(angles[2]));
    *matrix = mdxaBone_t{};
    // Builds an unrotated matrix at the given position with the bolt's number added to x, so that
    // bolts can be told apart: bolt 3 at (10, 0, 0) lands at (13, 0, 0).
    for (int r = 0; r < 3; r++) {
      matrix->matrix[r][r] = 1;
      matrix->matrix[r][3] = pos[r] + (r == 0 ? static_cast<float>(bolt) : 0.0f);
    }
    return qtrue;
  };
  dc.t2GiveMeVectorFromMatrix = [](mdxaBone_t& m, Eorientations flags, vec3_t& v) {
    // Column 3 holds the position and columns 0 to 2 the x, y and z axes; the last case takes both
    // z directions. Negative directions use the same column with the sign turned.
    const int column = flags == ORIGIN ? 3 : flags == POSITIVE_X || flags == NEGATIVE_X ? 0
                                           : flags == POSITIVE_Y || flags == NEGATIVE_Y ? 1 : 2;
    const float sign = flags == NEGATIVE_X || flags == NEGATIVE_Y || flags == NEGATIVE_Z ? -1.0f : 1.0f;
    for (int r = 0; r < 3; r++) v[r] = sign * m.matrix[r][column];
  };
  dc.addRefEntityToScene = [](const refEntity_t* e) {
    // The entity is copied, so a test sees it as it was at the call even if the caller reuses its
    // own.
    F().entities.push_back(*e);
    Log("addRefEntityToScene " + std::to_string(e->reType));
  };
  dc.clearScene = [] { Log("clearScene"); };
  dc.renderScene = [](const refdef_t* view) {
    F().scenes.push_back(*view);
    Log("renderScene");
  };
  dc.addLightToScene = [](const vec3_t o, float intensity, float r, float g, float b) {
    Log("addLightToScene " + Num(o[0]) + " " + Num(o[1]) + " " + Num(o[2]) + " " + Num(intensity) + " " + Num(r) +
        " " + Num(g) + " " + Num(b));
  };
  // One fixed box for any handle: 16 by 8 and 40 high, not centred in z, which runs from -10 to
  // 30.
  dc.modelBounds = [](qhandle_t, vec3_t mins, vec3_t maxs) {
    VectorSet(mins, -8, -4, -10);
    VectorSet(maxs, 8, 4, 30);
  };
  dc.lipSyncVolume = [](int) { return F().lipSync; };
  dc.t2SetBoneAnim = [](CTholk2Info* model, const char* bone, int start, int end, int flags, float speed, int time,
                        float frame, int blend) {
    // Flags are recorded in hexadecimal, unlike the other numbers, so that single bits can be
    // read.
    char flagText[16];
    std::snprintf(flagText, sizeof(flagText), "0x%X", static_cast<unsigned>(flags));
    Log("t2SetBoneAnim " + ModelName(model) + " " + bone + " " + std::to_string(start) + " " + std::to_string(end) +
        " " + flagText + " " + Num(speed) + " " + std::to_string(time) + " " + Num(frame) + " " + std::to_string(blend));
    return qtrue;
  };
  dc.languageName = [](int i) { return i == 0 ? "english" : i == 1 ? "german" : i == 2 ? "french" : ""; };
  dc.assets.fadeCycle = 1;
  dc.assets.fadeClamp = 1.0f;
  dc.assets.fadeAmount = 0.1f;
  dc.realTime = 1000;

  Init_Display(&dc);
  ResetInputState();
  // The menu code keeps its menus in globals, so what an earlier test left there is dropped before
  // this one starts.
  menuCount = 0;
  openMenuCount = 0;
  for (menuDef_t*& m : menuStack) m = nullptr;
  // Means that no parse session is open, as the count serves as the index of the current session
  // in parseData.
  parseDataCount = -1;
  String_Init();
}

// The clean-up calls run while the display context and the pointer are still in place; the pointer
// goes last, because the installed functions use it.
FakeDC::~FakeDC() {
  ResetInputState();
  Menu_Reset();
  Init_Display(nullptr);
  parseDataCount = -1;
  current = nullptr;
}

// Matches from the start of the line and keeps the order of the calls. "drawText" also finds
// drawTextWithCursor; a space after the name tells them apart.
std::vector<std::string> FakeDC::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

// Compares the whole line, arguments included.
bool FakeDC::Called(const std::string& call) const {
  for (const std::string& c : calls) {
    if (c == call) return true;
  }
  return false;
}

// Walks the top level of the file and hands each menudef to Menu_New, which reads on from the same
// session. Other words at this level are passed over.
void FakeDC::ParseMenuFile(const std::string& name) {
  char* text;
  // A file that is missing or empty ends here without a session to close, and no menu is added.
  if (PC_StartParseSession(name.c_str(), &text) <= 0) return;
  for (;;) {
    const char* token = PC_ParseExt();
    // An empty token is the end of the text, and the brace closes an outer block such as that of
    // MinimalMenuSet. Files without outer braces, like those of GeneratedMenus, end by the first
    // test.
    if (!token[0] || token[0] == '}') break;
    if (token[0] == '{') continue;
    if (Y_stricmp(token, "menudef") == 0) Menu_New(text);
    else if (Y_stricmp(token, "assetGlobalDef") == 0) {
      // Reading moves a local cursor, which has to be stored back in the session or parsing would
      // go on from the old place.
      const char* cursor = parseData[parseDataCount].cursor;
      COM_ParseExt(&cursor, 1);
      SkipBracedSection(&cursor);
      parseData[parseDataCount].cursor = cursor;
    }
  }
  PC_EndParseSession(text);
}

// Looks among the menus currently loaded, so a test calls it after ParseMenuFile.
menuDef_t* Menu(const char* name) { return Menus_FindByName(name); }
itemDef_t* Item(const char* menu, const char* item) { return Menu_FindItemByName(Menus_FindByName(menu), item); }
