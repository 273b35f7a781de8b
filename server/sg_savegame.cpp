// Writing a whole savegame: the engine's chunks in their fixed order, then the game module's,
// into a temporary file moved to its name when complete; whether saving is allowed; test saves.
// Leans on the chunk writer (sg_chunks.cpp), the level record and the collision model.
#include <ctime>
#include <string>

#include "client/client.h"
#include "core/cvar.h"
#include "core/files.h"
#include "server/sv_local.h"

namespace {

const unsigned kCarriedChunks[4] = {MAKE_CHID('C', 'V', 'S', 'V'), MAKE_CHID('A', 'M', 'M', 'O'),
                                    MAKE_CHID('I', 'V', 'T', 'Y'), MAKE_CHID('F', 'P', 'L', 'V')};
const char* const kCarriedVars[4] = {"playersave", "playerammo", "playerinv", "playerfplvl"};
constexpr int kCarriedSize = 1024;

// sv_testsave would turn every chunk write into nothing; a real save holds it at 0.
class TestSaveOff {
 public:
  TestSaveOff() {
    const cvar_t* v = Cvar_FindVar("sv_testsave");
    if (v && v->integer) {
      old_ = v->integer;
      Cvar_Set("sv_testsave", "0");
    }
  }
  ~TestSaveOff() {
    if (old_) Cvar_Set("sv_testsave", va("%i", old_));
  }

 private:
  int old_ = 0;
};

void AppendInt(const char* id, int value) {
  const int32_t v = value;
  SG_Append(MAKE_CHID(id[0], id[1], id[2], id[3]), &v, sizeof(v));
}

void AppendPadded(unsigned chid, const char* text, int size) {
  char* buffer = static_cast<char*>(Z_Malloc(size, TAG_TEMP_WORKSPACE, qtrue));
  Y_strncpyz(buffer, text ? text : "", size);
  SG_Append(chid, buffer, size);
  Z_Free(buffer);
}

void AppendString(const char* id, const char* text) {
  SG_Append(MAKE_CHID(id[0], id[1], id[2], id[3]), text, static_cast<int>(strlen(text)) + 1);
}

void WriteSaveVariables() {
  int count = 0;
  for (const cvar_t* v = cvar_vars; v; v = v->next)
    if (v->name && (v->flags & CVAR_SAVEGAME)) count++;
  AppendInt("CVCN", count);
  for (const cvar_t* v = cvar_vars; v; v = v->next) {
    if (!v->name || !(v->flags & CVAR_SAVEGAME)) continue;
    AppendString("CVAR", v->name);
    AppendString("VALU", v->string ? v->string : "");
  }
}

void WriteLevel() {
  AppendInt("TIME", sv.time);
  AppendInt("TIMR", sv.timeResidual);
  CM_WritePortalState();
  int count = 0;
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++)
    if (i != CS_SYSTEMINFO && sv.configstrings[i] && sv.configstrings[i][0]) count++;
  AppendInt("CSCN", count);
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    if (i == CS_SYSTEMINFO || !sv.configstrings[i] || !sv.configstrings[i][0]) continue;
    AppendInt("CSIN", i);
    AppendString("CSDA", sv.configstrings[i]);
  }
}

void PrintCreateFailed(const char* path) {
  Com_Printf("^1%s\n", SG_FillText("MENUS3_FAILED_TO_CREATE_SAVEGAME", path));
}

}  // namespace

const playerState_t* SV_SaveCheckedPlayerState() {
  const client_t* cl = svs.clients;
  if (!cl) return nullptr;
  // The frame the next snapshot fills still holds the one sent PACKET_BACKUP messages ago.
  const clientSnapshot_t& frame = cl->frames[cl->netchan.outgoingSequence & (PACKET_BACKUP - 1)];
  return frame.ofThisLevel ? &frame.ps : nullptr;
}

int SG_GameAllowedToSaveHere(int flag) {
  if (!flag) {
    const cvar_t* running = Cvar_FindVar("sv_running");
    if (!running || !running->integer) return 0;
    if (CL_IsRunningInGameCinematic()) return 0;
    if (sv.state != SERVER_GAME) return 0;
    if (SV_RunningMapName()[0] == '_') return 0;
    const playerState_t* ps = SV_SaveCheckedPlayerState();
    if (!ps || ps->stats[0] <= 0) return 0;
  }
  if (!ge || !ge->AllowSaveHere) return flag;
  return ge->AllowSaveHere(flag);
}

int SG_WriteSavegame(const char* name, int automatic) {
  if (!automatic && !SG_GameAllowedToSaveHere(0)) return 0;
  const char* target = SG_AddSavePath(name);
  if (!target) {
    if (name && strlen(name) > SG_MAX_NAME_LENGTH)
      Com_Printf("^1Savegame name too long: at most %d characters.\n", SG_MAX_NAME_LENGTH);
    else
      Com_Printf("^1Bad savegame name.\n");
    return 0;
  }
  // The path buffers rotate: the path is kept whole before anything else builds one.
  const std::string targetPath = target;
  // One savegame file is open at a time.
  if (fhSaveGame) return 0;
  TestSaveOff testSaveOff;

  char mapName[MAX_QPATH];
  Y_strncpyz(mapName, SV_RunningMapName(), sizeof(mapName));
  if (!Y_stricmp(name, "quick")) Com_sprintf(saveGameComment, sizeof(saveGameComment), "--> %s <--", mapName);

  // The save is written to a temporary file of this program's own and moves over an earlier
  // save of its name only once whole on the disk: two programs saving at once, a full disk or
  // an error on the way never leave a cut save or take the earlier one.
  gbSGWriteFailed = 0;
  fhSaveGame = FS_FOpenFileReplace(targetPath.c_str());
  if (!fhSaveGame) {
    PrintCreateFailed(targetPath.c_str());
    return 0;
  }

  AppendInt("_VER", SG_VERSION);
  char comment[SG_COMMENT_SIZE];
  if (!automatic && saveGameComment[0])
    Y_strncpyz(comment, saveGameComment, sizeof(comment));
  else
    Com_sprintf(comment, sizeof(comment), "---> %s", mapName);
  AppendPadded(MAKE_CHID('C', 'O', 'M', 'M'), comment, SG_COMMENT_SIZE);
  AppendInt("CMTM", static_cast<int>(time(nullptr)));
  Com_DPrintf("Saving: %s (%s)\n", name, comment);
  AppendPadded(MAKE_CHID('M', 'P', 'C', 'M'), mapName, SG_COMMENT_SIZE);

  WriteSaveVariables();
  AppendInt("GAME", automatic ? 1 : 0);
  if (automatic) {
    SV_Player_EndOfLevelSave();
    for (int i = 0; i < 4; i++) AppendPadded(kCarriedChunks[i], Cvar_VariableString(kCarriedVars[i]), kCarriedSize);
  } else {
    WriteLevel();
  }
  if (ge && ge->WriteLevelState) ge->WriteLevelState(automatic);
  // Buffered chunks meet a full disk only when the file is flushed and closed; a failed
  // chunk gives the file up, which keeps the earlier save.
  const fileHandle_t f = fhSaveGame;
  fhSaveGame = 0;
  SG_Close();
  bool placed = false;
  if (gbSGWriteFailed) {
    FS_FCloseFile(f);
  } else {
    placed = FS_FCloseFileReplace(f, targetPath.c_str());
  }
  if (!placed) {
    PrintCreateFailed(targetPath.c_str());
    return 0;
  }
  return 1;
}

void SG_TestSave() {
  const cvar_t* v = Cvar_FindVar("sv_testsave");
  if (!v || !v->integer || sv.state != SERVER_GAME) return;
  AppendInt("GAME", 0);
  if (ge && ge->WriteLevelState) ge->WriteLevelState(0);
}
