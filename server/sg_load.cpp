// Loading a savegame: the engine's chunks are all read and checked before anything is
// applied, then the level is spawned, its saved state put back and the module reads its own.
// Leans on the chunk reader (sg_chunks.cpp), the spawn and the collision model's portals.
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/files.h"
#include "core/stringed.h"
#include "server/collision/cm_local.h"
#include "server/sv_local.h"

namespace {

constexpr int kCarriedSize = 1024;
// More saved variables than any game registers; the bound keeps a hostile file from filling
// the variable table, which would be fatal.
constexpr int kMaxSavedVariables = 1024;

struct SavedEngineState {
  char comment[SG_COMMENT_SIZE] = {};
  int stamp = 0;
  char map[SG_COMMENT_SIZE] = {};
  std::vector<std::pair<std::string, std::string>> variables;
  int game = 0;
  char carried[4][kCarriedSize] = {};
  // An ordinary save only:
  int time = 0;
  int timeResidual = 0;
  std::string portals;
  std::vector<std::pair<int, std::string>> configstrings;
};

unsigned Chid(const char* id) { return MAKE_CHID(id[0], id[1], id[2], id[3]); }

// A savegame refused before any of it was applied: the running game goes on.
struct SaveRefused {
  std::string why;
};

// The chunk reads below run in test-only mode, where a bad chunk reads as nothing.
[[noreturn]] void Refuse() { throw SaveRefused{SG_LastReadError()}; }
[[noreturn]] void BadChunk(const char* id) {
  throw SaveRefused{std::string("Error during loading chunk ") + id};
}

int ReadInt(const char* id) {
  int32_t v = 0;
  if (SG_Read(Chid(id), &v, sizeof(v)) != sizeof(v)) Refuse();
  return v;
}

// The chunk's bytes; the reader ends every block with a zero.
std::string ReadBytes(const char* id) {
  void* block = nullptr;
  const int n = SG_Read(Chid(id), nullptr, 0, &block);
  if (!block) Refuse();
  std::string s(static_cast<const char*>(block), n);
  Z_Free(block);
  return s;
}

// A zero inside a string chunk ends the string there.
std::string ReadString(const char* id) {
  std::string s = ReadBytes(id);
  s.resize(strnlen(s.c_str(), s.size()));
  return s;
}

void ReadFixed(const char* id, char* buffer, int size) {
  if (SG_Read(Chid(id), buffer, size) != size) Refuse();
  buffer[size - 1] = 0;
}

void ReadEngineChunks(SavedEngineState* st) {
  ReadFixed("COMM", st->comment, sizeof(st->comment));
  Com_DPrintf("Reading: %s\n", st->comment);
  st->stamp = ReadInt("CMTM");
  ReadFixed("MPCM", st->map, sizeof(st->map));
  // The map name becomes a path.
  if (!st->map[0] || strstr(st->map, "..") || strstr(st->map, "::") || strchr(st->map, '\\') ||
      st->map[0] == '/')
    BadChunk("MPCM");

  const int count = ReadInt("CVCN");
  if (count < 0 || count > kMaxSavedVariables) BadChunk("CVCN");
  for (int i = 0; i < count; i++) {
    std::string name = ReadString("CVAR");
    std::string value = ReadString("VALU");
    st->variables.emplace_back(std::move(name), std::move(value));
  }

  st->game = ReadInt("GAME");
  if (st->game == 1) {
    ReadFixed("CVSV", st->carried[0], kCarriedSize);
    ReadFixed("AMMO", st->carried[1], kCarriedSize);
    ReadFixed("IVTY", st->carried[2], kCarriedSize);
    ReadFixed("FPLV", st->carried[3], kCarriedSize);
    return;
  }
  // Times no running level can have (its residual stays below one game frame, a second at
  // most): the client and the module would take them in sums and differences, and a huge
  // residual would run the game for hours of frames in one.
  st->time = ReadInt("TIME");
  if (st->time < 0 || st->time > SV_MAX_LEVEL_TIME) BadChunk("TIME");
  st->timeResidual = ReadInt("TIMR");
  if (st->timeResidual < 0 || st->timeResidual >= 1000) BadChunk("TIMR");
  st->portals = ReadBytes("PRTS");
  const int strings = ReadInt("CSCN");
  if (strings < 0 || strings > MAX_CONFIGSTRINGS) BadChunk("CSCN");
  Com_DPrintf("Reading %d configstrings...\n", strings);
  for (int i = 0; i < strings; i++) {
    const int index = ReadInt("CSIN");
    if (index < 0 || index >= MAX_CONFIGSTRINGS || index == CS_SYSTEMINFO) BadChunk("CSIN");
    st->configstrings.emplace_back(index, ReadString("CSDA"));
  }
}

// Opens the savegame and reads the engine's part of it, checking the whole file first.
void ReadCheckedSavegame(const char* name, SavedEngineState* saved) {
  struct TestOnly {
    TestOnly() { ybSGReadIsTestOnly = 1; }
    ~TestOnly() { ybSGReadIsTestOnly = 0; }
  } testOnly;
  if (!SG_Open(name)) throw SaveRefused{SG_LastReadError()};
  if (!SG_VerifyChunks()) Refuse();
  ReadEngineChunks(saved);
  const char* mapPath = va("maps/%s.bsp", saved->map);
  if (FS_ReadFile(mapPath, nullptr) <= 0) throw SaveRefused{std::string("Can't find map ") + mapPath};
}

const char* const kCarriedVars[4] = {"playersave", "playerammo", "playerinv", "playerfplvl"};

// A savegame carries the game's own variables. It never chooses where files and code come
// from, nor command text the engine runs later; a variable that exists already must be
// one that saves carry.
bool SavedVariableAllowed(const char* name) {
  if (!name[0] || strpbrk(name, "\\\"; \t\r\n")) return false;
  if (!Y_stricmpn(name, "fs_", 3)) return false;
  for (const char* refused : {"com_homepath", "nextmap", "activeAction"})
    if (!Y_stricmp(name, refused)) return false;
  const cvar_t* v = Cvar_FindVar(name);
  return !v || (v->flags & CVAR_SAVEGAME);
}

// Set as the console sets them: read-only, write-protected and cheat variables keep their
// values.
void ApplySavedVariables(const SavedEngineState& saved) {
  for (const auto& [var, value] : saved.variables) {
    if (!SavedVariableAllowed(var.c_str())) {
      Com_Printf("^3WARNING: savegame may not set \"%s\", ignored\n", var.c_str());
      continue;
    }
    Cvar_Set2(var.c_str(), value.c_str(), qfalse);
  }
}

}  // namespace

int SG_ReadSavegame(const char* name) {
  if (fhSaveGame) return 0;  // one savegame file at a time
  const cvar_t* testSave = Cvar_FindVar("sv_testsave");
  const int heldTestSave = testSave ? testSave->integer : 0;
  if (heldTestSave) Cvar_Set("sv_testsave", "0");
  struct Restore {
    int value;
    ~Restore() {
      if (value) Cvar_Set("sv_testsave", va("%i", value));
    }
  } restore{heldTestSave};

  // Nothing of a damaged or incomplete file is applied, and it ends nothing: the running
  // game goes on as it was.
  SavedEngineState saved;
  try {
    ReadCheckedSavegame(name, &saved);
  } catch (const SaveRefused& refused) {
    SG_Close();
    if (!refused.why.empty()) Com_Printf("^1%s\n", refused.why.c_str());
    Com_Printf("^1%s\n", SG_FillText("MENUS_FAILED_TO_OPEN_SAVEGAME", name ? name : ""));
    return 0;
  }

  Y_strncpyz(sLastSaveFileLoaded, name, sizeof(sLastSaveFileLoaded));
  ApplySavedVariables(saved);

  if (saved.game == 1) {
    for (int i = 0; i < 4; i++) Cvar_Set(kCarriedVars[i], saved.carried[i]);
    eSavedGameJustLoaded = SGJL_AUTO;
    SV_SpawnServer(saved.map, RELOAD_NONE, qtrue);
  } else {
    eSavedGameJustLoaded = SGJL_FULL;
    SV_SpawnServer(saved.map, RELOAD_NONE, qfalse);
    sv.time = saved.time;
    sv.timeResidual = saved.timeResidual;
    // The map in the file may since have changed its areas.
    if (static_cast<int>(saved.portals.size()) != CM_PortalStateSize()) {
      SG_Close();
      Com_Error(ERR_DROP, "Loaded chunk (PRTS) has different length than requested");
    }
    if (!saved.portals.empty()) CM_SetPortalState(saved.portals.data());
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++)
      if (i != CS_SYSTEMINFO) SV_SetConfigstring(i, "");
    for (const auto& [index, text] : saved.configstrings) {
      Com_DPrintf("Cfg str %d = %s\n", index, text.c_str());
      SV_SetConfigstring(index, text.c_str());
    }
  }
  if (ge && ge->ReadLevelState) ge->ReadLevelState(saved.game, ybLoadTransition);
  SG_Close();
  return 1;
}

int SV_TryLoadTransition(const char* mapName) {
  // Whole, so that a name too long for a savegame is refused rather than cut to another's.
  const std::string name = std::string("hub/") + (mapName ? mapName : "");
  Com_Printf("^5Restoring game \"%s\"...\n", name.c_str());
  // A damaged hub savegame is refused before anything of it is applied: the transition
  // then starts the map afresh.
  if (!SG_ReadSavegame(name.c_str())) return 0;
  Com_Printf("^5%s.\n", SE_GetString("MENUS_DONE"));
  return 1;
}
