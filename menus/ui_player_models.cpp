// The player models of the character menus (folders of "models/players" with a choice file and
// head, torso and leg skins with icons), the animation sets of their skeletons, the animation
// call of model items, and the choices applied to the preview items and copied between the
// "ui_" and "g_" variables.
#include <cmath>
#include <cstring>

#include "core/files.h"
#include "menus/ui_local.h"

// Collects the selectable player models, loads skeleton animation tables, and carries the player's
// choices between cvars and the preview items of the focused menu. UI_BuildPlayerModel_List fills
// uiInfo.playerModels from the model folders, and DC->playerModelCount and DC->playerModelIndex
// say how many there are and which is current. UI_T2SetAnim finds a model's animation set by its
// skeleton's folder, loading it on first use into the table below, and starts the bone animation
// from it. For the previews, the Get functions copy "g_" cvars to "ui_" ones, the Update functions
// apply the "ui_" values to items, and the Put functions write them back.
animFileSet_t ui_knownAnimFileSets[MAX_ANIM_FILES];
// Sets below this count are loaded and stay in place. It goes up after a successful load, so a
// failed one leaves its slot free.
int ui_numKnownAnimFileSets = 0;

namespace {

constexpr int kAnimBufferSize = 80000;

// Paired by position with kCharG: entry i of one list is copied to entry i of the other. Both need
// the same order, and the 7 passed by the callers must match their length.
const char* const kCharUi[] = {"ui_char_skin_head", "ui_char_skin_torso", "ui_char_skin_legs", "ui_char_color_red",
                               "ui_char_color_green", "ui_char_color_blue", "ui_char_model"};
const char* const kCharG[] = {"g_char_skin_head", "g_char_skin_torso", "g_char_skin_legs", "g_char_color_red",
                              "g_char_color_green", "g_char_color_blue", "g_char_model"};
// Paired with kSaberG in the same way, with 5 entries.
const char* const kSaberUi[] = {"ui_saber_type", "ui_saber", "ui_saber2", "ui_saber_color", "ui_saber2_color"};
const char* const kSaberG[] = {"g_saber_type", "g_saber", "g_saber2", "g_saber_color", "g_saber2_color"};

void CopyCvars(const char* const* from, const char* const* to, int count) {
  for (int i = 0; i < count; i++) {
    char value[MAX_STRING_CHARS];
    DC->getCvarString(from[i], value, sizeof(value));
    DC->setCvar(to[i], value);
  }
}

// Returns a copy of its own, so several results can be used in one expression. The value is read
// through a buffer of MAX_QPATH characters.
std::string Cvar(const char* name) {
  char value[MAX_QPATH];
  DC->getCvarString(name, value, sizeof(value));
  return value;
}

// Names from data that do not fit their record are left out rather than cut.
bool CopyName(char* dest, int size, const char* src, const char* what) {
  // size includes the terminating zero: a record of 16 takes names of up to 15 characters.
  if (static_cast<int>(std::strlen(src)) >= size) {
    Com_Printf("^3WARNING: %s name \"%.64s...\" is longer than %d characters, ignored\n", what, src, size - 1);
    return false;
  }
  Y_strncpyz(dest, src, size);
  return true;
}

// The handle decides, not the length, so an empty file that opens counts as present.
bool FileOpens(const char* path) {
  fileHandle_t f = 0;
  ui.FS_FOpenFile(path, &f, FS_READ);
  if (!f) return false;
  ui.FS_FCloseFile(f);
  return true;
}

// Reads a small text file whole (at most size - 1 bytes); false when it does not open.
bool ReadSmallFile(const char* path, char* text, int size) {
  fileHandle_t f = 0;
  const int length = ui.FS_FOpenFile(path, &f, FS_READ);
  if (!f) return false;
  // A file larger than the buffer is read up to size - 1 bytes, which leaves room for the
  // terminating zero.
  const int n = ui.FS_Read(text, length < size - 1 ? length : size - 1, f);
  ui.FS_FCloseFile(f);
  // A failed or empty read gives an empty text but still returns true, since the file did open.
  text[n > 0 ? n : 0] = 0;
  return true;
}

// Sorts a model's skins into head, torso and leg lists by the prefix of their names. skinFiles
// receives the number of skin files found, including those left out afterwards.
void AddSkins(playerModelInfo_t& model, bool buildScript, int* skinFiles) {
  char list[2048];
  const char* dir = model.modelName;
  const int count = ui.FS_GetFileList(va("models/players/%s", dir), ".skin", list, sizeof(list));
  *skinFiles = count;
  // The list holds the names one after another, each ended by a zero, so the step is the name's
  // length plus one.
  const char* file = list;
  for (int i = 0; i < count; i++, file += std::strlen(file) + 1) {
    if (buildScript) {
      for (const char* name : {va("models/players/%s/%s", dir, file), va("models/players/%s/sounds.cfg", dir),
                               va("models/players/%s/animevents.cfg", dir)}) {
        // The result is not used: with com_buildscript set, the files are merely opened once.
        FileOpens(name);
      }
    }
    char base[MAX_QPATH];
    COM_StripExtension(file, base, sizeof(base));
    char skin[16];
    if (!CopyName(skin, sizeof(skin), base, "skin")) continue;
    const char* icon = nullptr;
    // The first icon that opens wins, in this order. For the skin torso_a the names tried are
    // icon_torso_a.jpg, then .png, then .tga.
    for (const char* ext : {"jpg", "png", "tga"}) {
      const char* path = va("models/players/%s/icon_%s.%s", dir, skin, ext);
      if (FileOpens(path)) {
        icon = path;
        break;
      }
    }
    // A skin without an icon is not offered.
    if (!icon) continue;
    if (buildScript) DC->registerShaderNoMip(icon);
    // A skin with another prefix, or one whose list is already full, is dropped without a message.
    if (Y_stricmpn(skin, "head_", 5) == 0 && model.headCount < MAX_PLAYERSKINS) {
      Y_strncpyz(model.headSkins[model.headCount++], skin, 16);
    } else if (Y_stricmpn(skin, "torso_", 6) == 0 && model.torsoCount < MAX_PLAYERSKINS) {
      Y_strncpyz(model.torsoSkins[model.torsoCount++], skin, 16);
    } else if (Y_stricmpn(skin, "lower_", 6) == 0 && model.legsCount < MAX_PLAYERSKINS) {
      Y_strncpyz(model.legsSkins[model.legsCount++], skin, 16);
    }
  }
}

// Loads and drops the model once so its files are cached; the instance goes on every path.
void PrecacheModel(const char* dir) {
  // The destructor frees the instance when PrecacheModel returns, whether or not the model loaded.
  struct Instance {
    int handle = 0;
    ~Instance() { DC->t2FreeInstance(handle); }
  } instance;
  const int index = DC->t2InitModel(instance.handle, va("models/players/%s/model.glm", dir), 0, 0, 0, 0, 0);
  // A negative index means that no model was added, so there is nothing to remove.
  if (index >= 0) DC->t2RemoveModel(instance.handle, index);
}

// With no focused menu the result is null and the callers quietly do nothing. A focused menu that
// lacks the item raises a drop error.
itemDef_t* FocusedItem(const char* name, const char* function) {
  menuDef_t* menu = Menu_GetFocused();
  if (!menu) return nullptr;
  itemDef_t* item = Menu_FindItemByName(menu, name);
  // Menu data decides whether the item exists: the game goes on without it.
  if (!item) ui.Error(ERR_DROP, "%s: Could not find item (%s) in menu (%s)", function, name,
                      menu->window.name ? menu->window.name : "");
  return item;
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// number.
int16_t ClampShort(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

// Reads pairs of a colour shader name and a braced script, and appends them to the model's
// colours. Colours read before an error stay in the model although the result is false. A text
// that yields no colour also fails.
qboolean UI_ParsePlayerChoice(const char* text, playerModelInfo_t* model) {
  const char* p = text;
  bool error = false;
  MenuParseSession session("UI_ParsePlayerChoice", "PlayerChoice.txt");
  if (!session) return qfalse;
  // Reading stops once the colour list is full, and the rest of the text is not looked at.
  while (model->colorCount < MAX_PLAYERCOLORS) {
    const char* token = COM_ParseExt(&p, qtrue);
    if (!token[0]) break;
    char shader[64];
    // Copied before the next read can overwrite the token. A name that is too long does not end
    // the loop here, because its script block must still be read to stay in step.
    const bool named = CopyName(shader, sizeof(shader), token, "colour shader");
    token = COM_ParseExt(&p, qtrue);
    if (Y_stricmp(token, "{") != 0) {
      error = true;
      break;
    }
    char script[128] = "";
    bool closed = false;
    for (;;) {
      token = COM_ParseExt(&p, qtrue);
      if (!token[0]) break;
      if (Y_stricmp(token, "}") == 0) {
        closed = true;
        break;
      }
      const size_t used = std::strlen(script), length = std::strlen(token);
      // Room is needed for the token, a space and the terminating zero. With 120 characters used,
      // a token of 6 fits (127 < 128) and one of 7 does not.
      if (used + length + 1 < sizeof(script)) {
        std::memcpy(script + used, token, length);
        script[used + length] = ' ';
        script[used + length + 1] = 0;
      }
    }
    // The text ended before the closing brace, so the script is incomplete and the colour is not
    // stored.
    if (!closed) {
      error = true;
      break;
    }
    if (!named) continue;
    Y_strncpyz(model->colorShaders[model->colorCount], shader, 64);
    Y_strncpyz(model->colorScripts[model->colorCount], script, 128);
    model->colorCount++;
  }
  return !error && model->colorCount > 0 ? qtrue : qfalse;
}

// Rebuilds the list from scratch and sets the current model back to the first. A folder is taken
// if it has a PlayerChoice.txt, a name that fits, and at least one usable head, torso and leg
// skin.
void UI_BuildPlayerModel_List(qboolean inGameLoad) {
  const bool buildScript = DC->getCvarValue("com_buildscript") != 0;
  for (playerModelInfo_t& model : uiInfo.playerModels) model = playerModelInfo_t{};
  DC->playerModels = uiInfo.playerModels;
  DC->playerModelCount = 0;
  DC->playerModelIndex = 0;

  char dirs[2048];
  const int count = ui.FS_GetFileList("models/players", "/", dirs, sizeof(dirs));
  char* dir = dirs;
  for (int i = 0; i < count && DC->playerModelCount < MAX_PLAYERMODELS; i++) {
    // Has to be found before the trailing slash is cut. For "abc/" the next name starts at dir +
    // 5; measured after the cut it would be dir + 4, which is the old terminating zero and reads
    // as an empty name.
    char* next = dir + std::strlen(dir) + 1;
    const size_t length = std::strlen(dir);
    if (length && dir[length - 1] == '/') dir[length - 1] = 0;
    // The first free slot. It is filled in place and becomes part of the list when the count goes
    // up below.
    playerModelInfo_t& model = uiInfo.playerModels[DC->playerModelCount];
    char choice[2048];
    const char* path = va("models/players/%s/PlayerChoice.txt", dir);
    // The tests run left to right, so the file is not opened for "." and "..", and the name is
    // stored once the file was read.
    if (std::strcmp(dir, ".") != 0 && std::strcmp(dir, "..") != 0 && ReadSmallFile(path, choice, sizeof(choice)) &&
        CopyName(model.modelName, sizeof(model.modelName), dir, "player model")) {
      // Errors are reported but do not exclude the model: its skins decide that below.
      if (!UI_ParsePlayerChoice(choice, &model)) {
        Com_Printf("UI_BuildPlayerModel_List: Errors parsing '%s'\n", va("models/players/%s/PlayerChoice.txt", dir));
      }
      int skinFiles = 0;
      AddSkins(model, buildScript, &skinFiles);
      if (skinFiles > 0 && model.headCount && model.torsoCount && model.legsCount) {
        DC->playerModelCount++;
        if (!inGameLoad && DC->getCvarValue("ui_PrecacheModels") != 0) PrecacheModel(model.modelName);
      } else {
        // The next folder uses the same slot, and AddSkins and UI_ParsePlayerChoice append to the
        // counts they find, so leftovers would mix into that model.
        model = playerModelInfo_t{};
      }
    }
    dir = next;
  }
}

void UI_ParseAnimationText(const char* text, animation_t* animations) {
  // The defaults go in first, so animations the text does not name keep nothing from an earlier
  // load into this array, even if no session can be opened.
  for (int i = 0; i < MAX_ANIMATIONS; i++) animations[i] = animation_t{0, 0, 100, -1};
  const char* p = text;
  MenuParseSession session("UI_ParseAnimationText", "animation.cfg");
  if (!session) return;
  for (;;) {
    const char* token = COM_Parse(&p);
    if (!token[0]) break;
    const int anim = GetIDForString(animTable, token);
    if (anim < 0 || anim >= MAX_ANIMATIONS) {
      // Dropping the rest of the line keeps the numbers of an unknown animation from being read as
      // names.
      SkipRestOfLine(&p);
      continue;
    }
    int first, frames, loop;
    float fps;
    // The columns are first frame, frame count, loop and frames per second. These readers return
    // true on failure; the loop then ends and the animations stored so far remain.
    if (COM_ParseInt(&p, &first) || COM_ParseInt(&p, &frames) || COM_ParseInt(&p, &loop) ||
        COM_ParseFloat(&p, &fps)) {
      break;
    }
    animation_t& a = animations[anim];
    a.firstFrame = ClampShort(first);
    a.numFrames = ClampShort(frames);
    a.loopFrames = static_cast<int8_t>(loop < -128 ? -128 : loop > 127 ? 127 : loop);
    // A tiny or huge rate would make the frame time 0 or overflow; the time is kept in range.
    if (!std::isfinite(fps)) fps = 0;  // a rate that is no number plays at the default
    // Turns a rate into milliseconds per frame, rounded away from zero with its sign kept: 20
    // gives 50, 30 gives 34, -30 gives -34. A rate of 0 gives 1000.
    double lerp = fps == 0 ? 1000.0 : fps > 0 ? std::ceil(1000.0 / fps) : std::floor(1000.0 / fps);
    if (std::fabs(lerp) < 1) lerp = lerp < 0 ? -1 : 1;
    // For example, a rate of 0.01 would give 100000 ms, which does not fit the 16-bit field and is
    // held at 32767.
    if (lerp > 32767) lerp = 32767;
    if (lerp < -32767) lerp = -32767;
    a.frameLerp = static_cast<int16_t>(lerp);
  }
}

// Returns 1 when the set was filled, and 0 when the renderer offers no reader, the set index is
// out of range or the file gives no text.
int UI_ParseAnimationFile(const char* fileName, int set) {
  if (!re.GetAnimationCFG || set < 0 || set >= MAX_ANIM_FILES) return 0;
  // Shared by all calls, which works because the text is parsed completely before the function
  // returns.
  static char text[kAnimBufferSize];
  const int length = re.GetAnimationCFG(fileName, text, sizeof(text));
  if (length <= 0) return 0;
  // Keeps the zero written at text[length] inside the buffer.
  if (length > kAnimBufferSize - 2) {
    ui.Error(ERR_FATAL, "UI_ParseAnimationFile: File %s too long\n (%d > %d)", fileName, length, kAnimBufferSize - 1);
  }
  text[length] = 0;
  UI_ParseAnimationText(text, ui_knownAnimFileSets[set].animations);
  return 1;
}

// Finds the animation set for a skeleton or loads it. Sets are kept by folder, so skeletons in one
// folder share a set. Returns 1 with *index set, or 0 with *index at -1.
int UI_ParseAnimFileSet(const char* skeletonName, int* index) {
  *index = -1;
  char dir[MAX_QPATH];
  if (!skeletonName || !CopyName(dir, sizeof(dir), skeletonName, "skeleton")) return 0;
  // The file name goes and the folder stays: "models/players/a/a" becomes "models/players/a".
  if (char* slash = std::strrchr(dir, '/')) *slash = 0;
  for (int i = 0; i < ui_numKnownAnimFileSets; i++) {
    if (Y_stricmp(ui_knownAnimFileSets[i].animFileName, dir) == 0) {
      *index = i;
      return 1;
    }
  }
  if (ui_numKnownAnimFileSets == MAX_ANIM_FILES) {
    for (int i = 0; i < MAX_ANIM_FILES; i++) Com_Printf("animfile[%d]: %s\n", i, ui_knownAnimFileSets[i].animFileName);
    ui.Error(ERR_FATAL, "UI_ParseAnimFileSet: %d == MAX_ANIM_FILES == %d", MAX_ANIM_FILES, MAX_ANIM_FILES);
  }
  const int set = ui_numKnownAnimFileSets;
  Y_strncpyz(ui_knownAnimFileSets[set].animFileName, dir, MAX_QPATH);
  // On failure the count has not moved, so the slot is used again and a later call tries the file
  // anew.
  if (!UI_ParseAnimationFile(va("%s/animation.cfg", dir), set)) return 0;
  ui_numKnownAnimFileSets++;
  *index = set;
  return 1;
}

// Starts an animation on one bone and returns its length in milliseconds, or 0 when nothing was
// started.
int UI_T2SetAnim(CTholk2Info* model, const char* boneName, int animation, qboolean freeze) {
  if (!model || !re.GetGLAName || animation < 0 || animation >= MAX_ANIMATIONS) return 0;
  const char* skeleton = re.GetGLAName(model);
  if (!skeleton || !skeleton[0]) return 0;
  int set;
  if (!UI_ParseAnimFileSet(skeleton, &set)) return 0;
  const animation_t& a = ui_knownAnimFileSets[set].animations[animation];
  // An entry without frames has nothing to play.
  if (a.numFrames == 0) return 0;
  // A loopFrames of -1 marks an animation that does not loop. freeze matters for those alone; a
  // looping one ignores it.
  const int flags = a.loopFrames != -1 ? 0x90 : freeze ? 0xC8 : 0x88;
  // The speed is relative to 50 ms per frame: a frameLerp of 50 gives 1.0 and 100 gives 0.5, and a
  // negative one gives a negative speed. The parser stores at least 1 in size, so the division
  // holds.
  DC->t2SetBoneAnim(model, boneName, a.firstFrame, a.firstFrame + a.numFrames, flags, 50.0f / a.frameLerp,
                    DC->realTime, -1, 150);
  // With 20 frames at 50 ms the result is 18 * 50 = 900.
  return (a.numFrames - 2) * a.frameLerp;
}

void UI_UpdateCharacterSkin() {
  itemDef_t* item = FocusedItem("character", "UI_UpdateCharacterSkin");
  if (!item) return;
  char skin[MAX_QPATH];
  // Builds the folder followed by the head, torso and leg skins, separated by bars:
  // "models/players/m/|head_a|torso_a|lower_a".
  Com_sprintf(skin, sizeof(skin), "models/players/%s/|%s|%s|%s", Cvar("ui_char_model").c_str(),
              Cvar("ui_char_skin_head").c_str(), Cvar("ui_char_skin_torso").c_str(), Cvar("ui_char_skin_legs").c_str());
  ItemParse_model_t2skin_go(item, skin);
}

// Applies animation, model and skins to the preview. Pass changed when another model was picked:
// the skin cvars still name skins of the previous one and are replaced by the first of each list.
void UI_UpdateCharacter(qboolean changed) {
  itemDef_t* item = FocusedItem("character", "UI_UpdateCharacter");
  if (!item) return;
  ItemParse_model_t2anim_go(item, Cvar("ui_char_anim").c_str());
  ItemParse_asset_model_go(item, va("models/players/%s/model.glm", Cvar("ui_char_model").c_str()));
  const int i = DC->playerModelIndex;
  // The index is checked because the list can be empty or shorter than it was when the index was
  // set.
  if (changed && i >= 0 && i < DC->playerModelCount && i < MAX_PLAYERMODELS) {
    const playerModelInfo_t& model = uiInfo.playerModels[i];
    if (model.headCount) DC->setCvar("ui_char_skin_head", model.headSkins[0]);
    if (model.torsoCount) DC->setCvar("ui_char_skin_torso", model.torsoSkins[0]);
    if (model.legsCount) DC->setCvar("ui_char_skin_legs", model.legsSkins[0]);
    if (model.colorCount) Item_RunScript(item, model.colorScripts[0]);
  }
  // Comes last, since it reads the skin cvars that may just have been set above.
  UI_UpdateCharacterSkin();
}

void UI_UpdateSaberHilt(qboolean second) {
  itemDef_t* item = FocusedItem(second ? "saber2" : "saber", "UI_UpdateSaberHilt");
  if (!item) return;
  const std::string saber = Cvar(second ? "ui_saber2" : "ui_saber");
  char model[MAX_QPATH];
  // Without a model for this saber the preview keeps the hilt it shows.
  if (!UI_SaberModelForSaber(saber.c_str(), model, sizeof(model))) return;
  ItemParse_asset_model_go(item, model);
  // Starts as an empty string because the result of the lookup below is not checked.
  char skin[MAX_QPATH] = "";
  UI_SaberSkinForSaber(saber.c_str(), skin, sizeof(skin));
  ItemParse_model_t2skin_go(item, skin);
}

void UI_GetCharacterCvars() {
  CopyCvars(kCharG, kCharUi, 7);
  const std::string model = Cvar("g_char_model");
  // When no listed model has this name, playerModelIndex keeps its value.
  for (int i = 0; i < DC->playerModelCount && i < MAX_PLAYERMODELS; i++) {
    if (Y_stricmp(uiInfo.playerModels[i].modelName, model.c_str()) == 0) DC->playerModelIndex = i;
  }
}

// Besides the copy, ui_newfightingstyle goes back to "0" each time the saber choices are fetched.
void UI_GetSaberCvars() {
  CopyCvars(kSaberG, kSaberUi, 5);
  DC->setCvar("ui_newfightingstyle", "0");
}

void UI_PutCharacterCvars() { CopyCvars(kCharUi, kCharG, 7); }
void UI_PutSaberCvars() { CopyCvars(kSaberUi, kSaberG, 5); }
