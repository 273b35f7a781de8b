// Skins (surface name to shader tables from ".skin" files, one or three per skin) and the cache
// of animation-config texts.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"

namespace {

// Holds the latest CommaParse result. The next call overwrites it, so a caller that needs two
// tokens must copy the first.
char comToken[1024];

// Fills slot 0, which R_GetSkinByHandle returns for bad handles. This is why 0 can also serve as
// the failure result of registration.
void CreateDefaultSkin() {
  auto* skin = static_cast<skin_t*>(ri.Malloc(sizeof(skin_t), TAG_HUNKALLOC, qtrue, 4));
  tr.skins[0] = skin;
  tr.numSkins = 1;
  Y_strncpyz(skin->name, "<default skin>", sizeof(skin->name));
  skin->surfaceCount = 1;
  skin->skinSurfaces[0] = static_cast<skinSurface_t*>(ri.Malloc(sizeof(skinSurface_t), TAG_HUNKALLOC, qtrue, 4));
  skin->skinSurfaces[0]->shader = tr.defaultShader;
}

struct CaseInsensitiveLess {
  // Ignores case and compares at most MAX_QPATH characters, so differently cased spellings of a
  // path share one cached text.
  bool operator()(const std::string& a, const std::string& b) const {
    return Y_stricmpn(a.c_str(), b.c_str(), MAX_QPATH) < 0;
  }
};

// Texts are zone memory of TAG_ANIMATION_CFG; the map lives as long as the program.
std::map<std::string, char*, CaseInsensitiveLess>& AnimationCFGs() {
  static std::map<std::string, char*, CaseInsensitiveLess> cfgs;
  return cfgs;
}

}  // namespace

void R_InitSkins() { CreateDefaultSkin(); }

skin_t* R_GetSkinByHandle(qhandle_t handle) {
  // Handle 0, negative handles and those past the end all lead to the default skin, which must
  // exist by then.
  if (handle < 1 || handle >= tr.numSkins) return tr.skins[0];
  return tr.skins[handle];
}

// Returns the next token, ending at a comma or white space. A comma is left under the cursor for
// the caller to step over; at the end of the text the token is empty.
const char* CommaParse(const char** cursor) {
  comToken[0] = '\0';
  if (!cursor || !*cursor) return comToken;
  const char* data = *cursor;
  // Repeats because blanks and comments can follow each other in any order.
  for (;;) {
    while (*data > 0 && *data <= ' ') data++;  // bytes 1 to 32
    if (data[0] == '/' && data[1] == '/') {
      while (*data && *data != '\n') data++;
    } else if (data[0] == '/' && data[1] == '*') {
      data += 2;
      while (*data && !(data[0] == '*' && data[1] == '/')) data++;
      // Steps over the closing mark, but not when the text ended inside the comment, as that would
      // pass the terminator.
      if (*data) data += 2;
    } else {
      break;
    }
  }
  if (!*data) {
    *cursor = data;
    return comToken;
  }
  int length = 0;
  if (*data == '"') {
    data++;
    while (*data && *data != '"') {
      // Characters beyond 1023 are read but dropped, so the cursor still ends up after the whole
      // token.
      if (length < static_cast<int>(sizeof(comToken)) - 1) comToken[length++] = *data;
      data++;
    }
    if (*data == '"') data++;  // an unterminated quote ends with the text
  } else {
    // As signed values, the terminator, blanks, control characters and bytes from 128 up all end a
    // token here.
    while (*data != ',' && static_cast<signed char>(*data) > 32) {
      if (length < static_cast<int>(sizeof(comToken)) - 1) comToken[length++] = *data;
      data++;
    }
  }
  comToken[length] = '\0';
  *cursor = data;
  return comToken;
}

// Splits "dir/|head_a|torso_b|lower_c" into "dir/head_a.skin", "dir/torso_b.skin" and
// "dir/lower_c.skin". False means an ordinary name or one part that is too long; some outputs may
// then already be written, so use them just on true.
bool RE_SplitSkins(const char* name, char* head, char* torso, char* lower) {
  const char* first = std::strchr(name, '|');
  if (!first) return false;
  const char* second = std::strchr(first + 1, '|');
  if (!second) return false;
  const char* third = std::strchr(second + 1, '|');
  if (!third) return false;
  const std::string prefix(name, first);
  const std::string parts[3] = {std::string(first + 1, second), std::string(second + 1, third),
                                std::string(third + 1)};
  char* outputs[3] = {head, torso, lower};
  for (int i = 0; i < 3; i++) {
    const std::string composed = prefix + parts[i] + ".skin";
    if (composed.size() >= MAX_QPATH) return false;  // never past the callers' 64 bytes
    Y_strncpyz(outputs[i], composed.c_str(), MAX_QPATH);
  }
  return true;
}

// Turns "surface,shader" lines into pairs of owned strings and stops at room entries. It changes
// no renderer state.
std::vector<std::pair<std::string, std::string>> R_ParseSkin(const char* text, const char* fileName, int room) {
  std::vector<std::pair<std::string, std::string>> entries;
  const char* cursor = text;
  while (*cursor) {
    char surfName[MAX_QPATH];
    Y_strncpyz(surfName, CommaParse(&cursor), sizeof(surfName));
    // Besides the end of the text, this catches a character CommaParse cannot get past, such as a
    // stray comma, where the loop would otherwise stand still.
    if (!surfName[0]) break;
    if (*cursor == ',') cursor++;
    if (!std::strncmp(surfName, "tag_", 4)) continue;  // as written: "TAG_" names a surface
    // The cast is needed because tolower is undefined for negative char values.
    for (char* c = surfName; *c; c++) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));

    const std::string shaderName = CommaParse(&cursor);
    const size_t nameLength = std::strlen(surfName);
    // "head_off" with shader "*off" is dropped; with any other shader it is stored as "head".
    if (nameLength >= 4 && !std::strcmp(surfName + nameLength - 4, "_off")) {
      if (shaderName == "*off") continue;
      surfName[nameLength - 4] = '\0';
    }
    // Checked after the skips, so tags and dropped surfaces do not use up room.
    if (static_cast<int>(entries.size()) >= room) {
      ri.Printf(PRINT_WARNING, "WARNING: RE_RegisterSkin( '%s' ) more than %u surfaces!\n", fileName,
                static_cast<unsigned>(MAX_SKIN_SURFACES));
      break;
    }
    entries.emplace_back(surfName, shaderName);
  }
  return entries;
}

// Appends one file's surfaces to the skin already placed at the handle; a three-part skin calls
// this three times.
qhandle_t RE_RegisterIndividualSkin(const char* fileName, qhandle_t handle) {
  char* text = nullptr;
  ri.FS_ReadFile(fileName, reinterpret_cast<void**>(&text));
  if (!text) {
    ri.Printf(PRINT_WARNING, "WARNING: RE_RegisterSkin( '%s' ) failed to load!\n", fileName);
    return 0;
  }
  skin_t* skin = tr.skins[handle];
  const auto entries = R_ParseSkin(text, fileName, MAX_SKIN_SURFACES - skin->surfaceCount);
  // The text can go now, since the entries hold their own copies.
  ri.FS_FreeFile(text);
  for (const auto& [surfName, shaderName] : entries) {
    auto* surf = static_cast<skinSurface_t*>(ri.Malloc(sizeof(skinSurface_t), TAG_HUNKALLOC, qtrue, 4));
    Y_strncpyz(surf->name, surfName.c_str(), sizeof(surf->name));
    surf->shader = R_FindShader(shaderName.c_str(), lightmapsNone, stylesDefault, qtrue);
    skin->skinSurfaces[skin->surfaceCount++] = surf;
  }
  // The count covers the whole skin, so an empty file after a filled one still returns the handle.
  return skin->surfaceCount ? handle : 0;
}

qhandle_t RE_RegisterSkin(const char* name) {
  if (tr.numSkins == 0) CreateDefaultSkin();
  if (!name || !name[0]) {
    Com_Printf("Empty name passed to RE_RegisterSkin\n");
    return 0;
  }
  if (std::strlen(name) >= MAX_QPATH) {
    Com_Printf("Skin name exceeds MAX_QPATH\n");
    return 0;
  }
  for (qhandle_t i = 1; i < tr.numSkins; i++) {
    // A name registered earlier without surfaces returns 0 at once, without reading its file
    // again.
    if (!Y_stricmp(tr.skins[i]->name, name)) return tr.skins[i]->surfaceCount ? i : 0;
  }
  if (tr.numSkins == MAX_SKINS) {
    ri.Printf(PRINT_WARNING, "WARNING: RE_RegisterSkin( '%s' ) MAX_SKINS hit\n", name);
    return 0;
  }
  // The slot is taken before loading, so a failed name is remembered too.
  const qhandle_t handle = tr.numSkins++;
  auto* skin = static_cast<skin_t*>(ri.Malloc(sizeof(skin_t), TAG_HUNKALLOC, qtrue, 4));
  tr.skins[handle] = skin;
  Y_strncpyz(skin->name, name, sizeof(skin->name));

  char head[MAX_QPATH], torso[MAX_QPATH], lower[MAX_QPATH];
  if (RE_SplitSkins(name, head, torso, lower)) {
    if (!RE_RegisterIndividualSkin(head, handle)) return 0;
    if (!RE_RegisterIndividualSkin(torso, handle)) return 0;
    return RE_RegisterIndividualSkin(lower, handle);
  }
  return RE_RegisterIndividualSkin(name, handle);
}

void R_SkinList_f() {
  ri.Printf(PRINT_ALL, "------------------\n");
  for (int i = 0; i < tr.numSkins; i++) {
    const skin_t* skin = tr.skins[i];
    ri.Printf(PRINT_ALL, "%3i:%s\n", i, skin->name);
    for (int j = 0; j < skin->surfaceCount; j++) {
      const skinSurface_t* surf = skin->skinSurfaces[j];
      ri.Printf(PRINT_ALL, "       %s = %s\n", surf->name, surf->shader ? surf->shader->name : "");
    }
  }
  ri.Printf(PRINT_ALL, "------------------\n");
}

// Returns the full text length, or 0 on failure, and fills dest when given. A text of 500
// characters with a destSize of 100 still returns 500.
int RE_GetAnimationCFG(const char* fileName, char* dest, int destSize) {
  char key[MAX_QPATH];
  Y_strncpyz(key, fileName ? fileName : "", sizeof(key));
  auto& cfgs = AnimationCFGs();
  char* text = nullptr;
  if (const auto it = cfgs.find(key); it != cfgs.end()) {
    text = it->second;
  } else {
    fileHandle_t f = 0;
    const int length = ri.FS_FOpenFileRead(key, &f, qfalse);
    if (!f) return 0;
    if (length <= 0) {
      ri.FS_FCloseFile(f);
      return 0;
    }
    text = static_cast<char*>(ri.Malloc(length + 1, TAG_ANIMATION_CFG, qfalse, 4));
    const int read = ri.FS_Read(text, length, f);
    // A short or failed read ends the text where the data ends.
    text[read > 0 ? read : 0] = '\0';
    ri.FS_FCloseFile(f);
    // Just loaded texts are stored, so a missing file is looked for again next time.
    cfgs[key] = text;
  }
  if (dest) Y_strncpyz(dest, text, destSize);
  return static_cast<int>(std::strlen(text));
}

void RE_AnimationCFGs_DeleteAll() {
  auto& cfgs = AnimationCFGs();
  // The map holds bare pointers, so the texts must be freed before the entries go.
  for (auto& [name, text] : cfgs) ri.Free(text);
  cfgs.clear();
}
