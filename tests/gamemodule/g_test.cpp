// The test game-logic module "vdgameppc.so": the smallest module the server runs a level
// with, keeping an honest log of every call the engine makes. It reaches the engine only
// through its import table; compile-time switches build the error-path variants.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "g_brushes.h"
#include "g_character.h"
#include "g_move.h"
#include "g_props.h"
#include "g_ragdoll.h"
#include "g_weather.h"
#include "shared/g_public.h"

#define GAME_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxEntities = MAX_GENTITIES;
constexpr int kViewHeight = 26;  // the eyes above the player's origin
constexpr int kLogSize = 1 << 16;
// The module's own configuration string past the engine's two: the level's ambient sound set,
// which the client half plays around the player.
constexpr int kCsAmbientSet = 2;

// The module's own entity and client records begin with what the engine sees.
struct TestClient {
  playerState_t ps;
  int thinks;
};
struct TestEntity {
  gentity_t g;
  int moveDir;  // a field of the module's own that the engine never touches
};

gameimport_t gi;
gameexport_t exports;
vmSyscall_t syscallFn;
TestEntity entities[kMaxEntities];
TestClient client;
char logText[kLogSize];
int logLength;
int levelFrames;

void LogV(bool serverHalf, const char* fmt, va_list ap) {
  const int room = kLogSize - logLength;
  const int n = vsnprintf(logText + logLength, room, fmt, ap);
  if (n < 0 || n >= room - 1) return;  // a full log stops growing rather than wrapping
  // The server half's last call also goes into a variable, so that it can be read after the
  // engine has closed the module.
  if (serverHalf && gi.cvar_set) gi.cvar_set("g_testLastCall", logText + logLength);
  logLength += n;
  logText[logLength++] = '\n';
  logText[logLength] = 0;
}
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  LogV(true, fmt, ap);
  va_end(ap);
}
// The client half's lines go into the log only.
void CgLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void CgLog(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  LogV(false, fmt, ap);
  va_end(ap);
}

int CvarInt(const char* name) { return gi.Cvar_VariableIntegerValue(name); }

// Where the value of a key of the entity block around `inside` begins, or null.
const char* EntityKey(const char* text, const char* inside, const char* key) {
  const char* open = inside;
  while (open > text && *open != '{') open--;
  const char* close = strchr(inside, '}');
  char quoted[64];
  snprintf(quoted, sizeof(quoted), "\"%s\"", key);
  const char* found = strstr(open, quoted);
  return found && (!close || found < close) ? found + strlen(quoted) : nullptr;
}

// The player stands at the level's first info_player_start, facing its angle.
void PlaceAtPlayerStart(const char* entityText) {
  if (!entityText) return;
  const char* start = strstr(entityText, "\"info_player_start\"");
  if (!start) return;
  float x, y, z;
  const char* origin = EntityKey(entityText, start, "origin");
  if (!origin || sscanf(origin, " \"%f %f %f\"", &x, &y, &z) != 3) return;
  VectorSet(client.ps.origin, x, y, z);
  client.ps.viewheight = kViewHeight;
  vec3_t view = {0, 0, 0};
  const char* angle = EntityKey(entityText, start, "angle");
  if (angle) sscanf(angle, " \"%f\"", &view[YAW]);
  GMoveSetView(&client.ps, view);
}

void InitLevel(const char* mapname, const char* spawntarget, int checkSum, const char* entityText,
               int levelTime, int /*frameTime*/, int /*randomSeed*/, SavedGameJustLoaded_e sgjl,
               int loadTransition) {
  Log("InitLevel %s target=%s checksum=%d entities=%d time=%d sgjl=%d transition=%d", mapname,
      spawntarget, checkSum, entityText ? (int)strlen(entityText) : -1, levelTime, sgjl,
      loadTransition);
  int count = CvarInt("g_testEntities");
  if (count < 1) count = 1;
  if (count > kMaxEntities) count = kMaxEntities;
  memset(entities, 0, sizeof(entities));
  memset(&client, 0, sizeof(client));
  for (int i = 0; i < count; i++) entities[i].g.s.number = i;
  entities[0].g.client = &client.ps;
  client.ps.stats[0] = 100;
  const vec3_t level = {0, 0, 0};
  GMoveSetView(&client.ps, level);
  PlaceAtPlayerStart(entityText);
  // The level names its ambient sound set in its first entity, the world's.
  char soundSet[64] = "";
  if (const char* key = entityText ? EntityKey(entityText, entityText, "soundSet") : nullptr) {
    sscanf(key, " \"%63[^\"]\"", soundSet);
  }
  if (soundSet[0]) gi.SetConfigstring(kCsAmbientSet, soundSet);
  exports.numEntities = count;
  // Entities 1 and up are bodies on a 32-unit grid above the origin, linked at once.
  for (int i = 1; i < count; i++) {
    gentity_t* ent = &entities[i].g;
    ent->inuse = 1;
    ent->contents = CONTENTS_BOX_MODEL;
    VectorSet(ent->mins, -8, -8, -8);
    VectorSet(ent->maxs, 8, 8, 8);
    VectorSet(ent->currentOrigin, -256.0f + 32 * (i % 16), -256.0f + 32 * ((i / 16) % 16), 64);
    gi.linkentity(ent);
  }
  if (count < kMaxEntities) {
    entities[count].g.s.number = count;
    if (GRagdollStart(&gi, &entities[count].g, levelTime)) exports.numEntities = count + 1;
  }
  exports.numEntities = GBrushesSpawn(gi, entityText, &entities[0].g, sizeof(TestEntity), exports.numEntities,
                                      kMaxEntities);
  // A level allocation the engine must free before the next level starts.
  const int bytes = CvarInt("g_testAllocBytes");
  if (bytes > 0) gi.Malloc(bytes, TAG_G_ALLOC, qtrue);
  GCharacterStart(&gi);
}

void ShutdownLevel(int restart) {
  Log("ShutdownLevel %d", restart);
  GRagdollStop();
  GCharacterStop();
}
void WriteLevelState(int autosave) {
  Log("WriteLevelState %d", autosave);
  const int value = levelFrames;
  gi.AppendToSaveGame(('T' << 24) | ('E' << 16) | ('S' << 8) | 'T', &value, sizeof(value));
  GMoveWrite(gi, client.ps);
  GCharacterWrite();
}
void ReadLevelState(int autosave, int loadTransition) {
  int value = 0;
  gi.ReadFromSaveGame(('T' << 24) | ('E' << 16) | ('S' << 8) | 'T', &value, sizeof(value), nullptr);
  Log("ReadLevelState %d %d value=%d", autosave, loadTransition, value);
  GMoveRead(gi, &client.ps);
  GCharacterRead();
}
int AllowSaveHere(int) { return 1; }

const char* ConnectClient(int clientNum, int firstTime, SavedGameJustLoaded_e sgjl) {
  Log("ConnectClient %d first=%d sgjl=%d", clientNum, firstTime, sgjl);
  static char refusal[256];
  gi.Cvar_VariableStringBuffer("g_testRefuse", refusal, sizeof(refusal));
  return refusal[0] ? refusal : nullptr;
}

void BeginClient(int clientNum, usercmd_t* cmd, SavedGameJustLoaded_e sgjl) {
  Log("BeginClient %d serverTime=%d sgjl=%d", clientNum, cmd ? cmd->serverTime : -1, sgjl);
  gentity_t* ent = &entities[0].g;
  ent->inuse = 1;
  ent->contents = 1;
  VectorSet(ent->mins, -15, -15, -24);
  VectorSet(ent->maxs, 15, 15, 32);
  VectorCopy(client.ps.origin, ent->currentOrigin);
  gi.linkentity(ent);
}

void ClientUserinfoUpdated(int clientNum) { Log("ClientUserinfoUpdated %d", clientNum); }
void DisconnectClient(int clientNum) { Log("DisconnectClient %d", clientNum); }
// The module has no client commands of its own: a player who mistyped one is told so.
void RunClientCommand(int clientNum) {
  const char* word = gi.argc() > 0 ? gi.argv(0) : "";
  Log("RunClientCommand %d %s", clientNum, word);
  if (word[0]) gi.SendServerCommand(clientNum, "print \"Unknown command %s\n\"", word);
}

void RunClientThink(int clientNum, usercmd_t* cmd) {
  Log("RunClientThink %d serverTime=%d", clientNum, cmd->serverTime);
  client.thinks++;
  GMoveThink(gi, &client.ps, &entities[0].g, *cmd);
}

// With "g_testMove" set every entity but the player walks along x, turning at the walls
// of a box of that half size, and is linked again.
void RunLevelFrame(int levelTime) {
  Log("RunLevelFrame %d", levelTime);
  levelFrames++;
  GRagdollFrame(levelTime);
  const int half = CvarInt("g_testMove");
  if (half <= 0) return;
  for (int i = 1; i < exports.numEntities; i++) {
    TestEntity& e = entities[i];
    if (!e.g.inuse) continue;
    if (e.moveDir == 0) e.moveDir = 1;
    e.g.currentOrigin[0] += 8.0f * e.moveDir;
    if (e.g.currentOrigin[0] > half || e.g.currentOrigin[0] < -half) e.moveDir = -e.moveDir;
    gi.linkentity(&e.g);
  }
}

void LevelLoadedHook(const char* mapname, int checkSum) {
  Log("LevelLoadedHook %s %d", mapname, checkSum);
}

int RunConsoleCommand() {
  char weather[256];
  if (GWeatherCommand(gi, weather, sizeof(weather))) {
    Log("%s", weather);
    return 1;
  }
  if (gi.argc() >= 1 && strcmp(gi.argv(0), "g_testwhere") == 0) {
    const playerState_t& ps = client.ps;
    gi.Printf("player at %.2f %.2f %.2f view %.2f %.2f %.2f\n", ps.origin[0], ps.origin[1], ps.origin[2],
              ps.viewangles[0], ps.viewangles[1], ps.viewangles[2]);
    return 1;
  }
  // "g_testplace x y z [pitch yaw]": puts the player there, for tests that need a viewpoint.
  if (gi.argc() >= 4 && strcmp(gi.argv(0), "g_testplace") == 0) {
    playerState_t& ps = client.ps;
    for (int k = 0; k < 3; k++) ps.origin[k] = static_cast<float>(atof(gi.argv(1 + k)));
    VectorClear(ps.velocity);
    vec3_t view = {0, 0, 0};
    if (gi.argc() >= 6) {
      view[PITCH] = static_cast<float>(atof(gi.argv(4)));
      view[YAW] = static_cast<float>(atof(gi.argv(5)));
    }
    GMoveSetView(&ps, view);
    VectorCopy(ps.origin, entities[0].g.currentOrigin);
    gi.linkentity(&entities[0].g);
    return 1;
  }
  if (gi.argc() < 1 || strcmp(gi.argv(0), "g_testcmd") != 0) return 0;
  Log("RunConsoleCommand %s", gi.argc() > 1 ? gi.argv(1) : "");
  return 1;
}

[[maybe_unused]] gameexport_t* BuildExports(gameimport_t* import) {
  gi = *import;
  GSetSkeletalImports(&gi);
  Log("GetGameAPI");
#ifdef GAME_VARIANT_VERSION7
  exports.apiVersion = 7;
#else
  exports.apiVersion = GAME_API_VERSION;
#endif
  exports.InitLevel = InitLevel;
  exports.ShutdownLevel = ShutdownLevel;
  exports.WriteLevelState = WriteLevelState;
  exports.ReadLevelState = ReadLevelState;
  exports.AllowSaveHere = AllowSaveHere;
  exports.ConnectClient = ConnectClient;
  exports.BeginClient = BeginClient;
  exports.ClientUserinfoUpdated = ClientUserinfoUpdated;
  exports.DisconnectClient = DisconnectClient;
  exports.RunClientCommand = RunClientCommand;
  exports.RunClientThink = RunClientThink;
  exports.RunLevelFrame = RunLevelFrame;
  exports.LevelLoadedHook = LevelLoadedHook;
  exports.RunConsoleCommand = RunConsoleCommand;
  exports.reserved = nullptr;
  exports.entities = &entities[0].g;
  exports.entitySize = sizeof(TestEntity);
  exports.numEntities = 1;
  return &exports;
}

}  // namespace

#ifndef GAME_VARIANT_NOGETGAMEAPI
GAME_EXPORT gameexport_t* GetGameAPI(gameimport_t* import) { return BuildExports(import); }
#endif

GAME_EXPORT void dllEntry(vmSyscall_t syscall) {
  syscallFn = syscall;
  Log("dllEntry");
}

// ---- the client-game half ------------------------------------------------------------------

namespace {

intptr_t Trap(int trap, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
              intptr_t a5 = 0) {
  return syscallFn(trap, a1, a2, a3, a4, a5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
template <typename T>
intptr_t Word(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

gameState_t cgGameState;
glconfig_t cgGlconfig;
snapshot_t cgSnapshot;
bool cgHaveSnapshot;
int cgServerCommandSequence;  // the last server command executed
int cgFrames;

const char* CgConfigString(int index) {
  return cgGameState.stringData + cgGameState.stringOffsets[index];
}

// The value of key in an info string; the module calls no engine code but its traps.
[[maybe_unused]] const char* CgInfoValue(const char* info, const char* key) {
  static char value[MAX_INFO_STRING];
  const size_t keyLength = strlen(key);
  const char* p = info;
  while (*p == '\\') {
    const char* k = ++p;
    while (*p && *p != '\\') p++;
    const size_t kl = static_cast<size_t>(p - k);
    if (*p) p++;
    const char* v = p;
    while (*p && *p != '\\') p++;
    if (kl == keyLength && strncmp(k, key, kl) == 0) {
      const size_t vl = static_cast<size_t>(p - v) < sizeof(value) - 1 ? static_cast<size_t>(p - v) : sizeof(value) - 1;
      memcpy(value, v, vl);
      value[vl] = 0;
      return value;
    }
  }
  return "";
}

// Runs every server command up to the snapshot's, as a client game must, so that
// configuration-string changes and the server's disconnect take effect.
void CgRunServerCommands(int latest) {
  char word[MAX_STRING_CHARS];
  char arg[MAX_STRING_CHARS];
  while (cgServerCommandSequence < latest) {
    cgServerCommandSequence++;
    if (!Trap(CG_GETSERVERCOMMAND, cgServerCommandSequence)) continue;
    Trap(CG_ARGV, 0, Word(word), sizeof(word));
    Trap(CG_ARGS, Word(arg), sizeof(arg));
    CgLog("cg servercmd %d %s %s", cgServerCommandSequence, word, arg);
    if (strcmp(word, "cs") == 0) Trap(CG_GETGAMESTATE, Word(&cgGameState));
    if (strcmp(word, "print") == 0) {
      Trap(CG_ARGV, 1, Word(arg), sizeof(arg));
      Trap(CG_PRINT, Word(arg));
    }
  }
}

// Forward, left and up of pitch, yaw and roll in degrees.
void CgAnglesToAxis(const vec3_t angles, vec3_t axis[3]) {
  const float d = static_cast<float>(M_PI / 180);
  const float sp = sinf(angles[0] * d), cp = cosf(angles[0] * d);
  const float sy = sinf(angles[1] * d), cy = cosf(angles[1] * d);
  const float sr = sinf(angles[2] * d), cr = cosf(angles[2] * d);
  VectorSet(axis[0], cp * cy, cp * sy, -sp);
  VectorSet(axis[1], sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
  VectorSet(axis[2], cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// The level seen from the player's eyes over the whole screen, 90 degrees across.
void CgDrawView(int serverTime) {
  if (!cgHaveSnapshot || cgGlconfig.vidWidth <= 0 || cgGlconfig.vidHeight <= 0) return;
  const playerState_t& ps = cgSnapshot.ps;
  refdef_t fd{};
  fd.width = cgGlconfig.vidWidth;
  fd.height = cgGlconfig.vidHeight;
  fd.fovX = 90;
  fd.fovY = static_cast<float>(atan2(fd.height, fd.width / tan(fd.fovX * M_PI / 360)) * 360 / M_PI);
  VectorCopy(ps.origin, fd.viewOrigin);
  fd.viewOrigin[2] += static_cast<float>(ps.viewheight);
  CgAnglesToAxis(ps.viewangles, fd.viewAxis);
  fd.time = serverTime;
  memcpy(fd.areaMask, cgSnapshot.areamask, sizeof(fd.areaMask));
  Trap(CG_R_RENDERSCENE, Word(&fd));
}

[[maybe_unused]] void CgDrawFrame(int serverTime) {
  cgFrames++;
  // The engine scales the mouse by what the client game sets; left at 0 the mouse does nothing.
  Trap(CG_SETUSERCMDVALUE, 0, VM_FloatToWord(1.0f), VM_FloatToWord(0.0f), VM_FloatToWord(0.0f));
  int number = 0, time = 0;
  Trap(CG_GETCURRENTSNAPSHOTNUMBER, Word(&number), Word(&time));
  if (Trap(CG_GETSNAPSHOT, number, Word(&cgSnapshot))) {
    // One line per changed snapshot keeps the log short at 60 frames a second.
    static int lastLogged = -1;
    if (number != lastLogged) {
      lastLogged = number;
      CgLog("cg snapshot %d time=%d entities=%d draw=%d", number, cgSnapshot.serverTime,
          cgSnapshot.numEntities, serverTime);
    }
    CgRunServerCommands(cgSnapshot.serverCommandSequence);
    cgHaveSnapshot = true;
  }
  Trap(CG_R_CLEARSCENE);
  CgCharacterAdd(Trap);
  CgPropAdd(Trap, serverTime);
  CgRagdollAdd(Trap);
  if (cgHaveSnapshot) CgBrushesAdd(Trap, cgSnapshot);
  if (cgHaveSnapshot && CgConfigString(kCsAmbientSet)[0]) {
    vec3_t listener;
    VectorCopy(cgSnapshot.ps.origin, listener);
    Trap(CG_S_UPDATEAMBIENTSET, Word(CgConfigString(kCsAmbientSet)), Word(listener));
  }
  CgDrawView(serverTime);
}

}  // namespace

#ifndef GAME_VARIANT_NOVMMAIN
GAME_EXPORT intptr_t vmMain(intptr_t command, intptr_t a0, intptr_t, intptr_t, intptr_t, intptr_t,
                            intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  switch (command) {
    case CG_INIT:
      cgServerCommandSequence = static_cast<int>(a0);
      cgFrames = 0;
      cgHaveSnapshot = false;
      Trap(CG_GETGAMESTATE, Word(&cgGameState));
      Trap(CG_GETGLCONFIG, Word(&cgGlconfig));
      {
        char world[MAX_QPATH];
        snprintf(world, sizeof(world), "maps/%s.bsp", CgInfoValue(CgConfigString(CS_SERVERINFO), "mapname"));
        Trap(CG_R_LOADWORLDMAP, Word(world));
      }
      Trap(CG_ADDCOMMAND, Word("cg_testcmd"));
      Trap(CG_ADDCOMMAND, Word("cg_testweather"));
      CgCharacterStart(Trap);
      CgPropStart(&gi, Trap);
      if (CgConfigString(kCsAmbientSet)[0]) {
        Trap(CG_AS_ADDENTRY, Word(CgConfigString(kCsAmbientSet)));
        Trap(CG_AS_PARSESETS);
      }
      CgLog("cg init %d map=%s", cgServerCommandSequence,
          CgInfoValue(CgConfigString(CS_SERVERINFO), "mapname"));
      return 0;
    case CG_SHUTDOWN:
      CgLog("cg shutdown frames=%d", cgFrames);
      CgCharacterStop();
      return 0;
    case CG_CONSOLE_COMMAND: {
      if (CgWeatherCommand(Trap)) {
        CgLog("cg weather");
        return 1;
      }
      char word[MAX_STRING_CHARS];
      Trap(CG_ARGV, 0, Word(word), sizeof(word));
      if (strcmp(word, "cg_testcmd") != 0) return 0;
      CgLog("cg console %s", word);
      return 1;
    }
    case CG_DRAW_ACTIVE_FRAME:
      CgDrawFrame(static_cast<int>(a0));
      return 0;
    default:
      return 0;  // the camera queries included: the server falls back to the player state
  }
}
#endif

// For tests: one trap made the way the client game makes it, through the engine's function.
GAME_EXPORT intptr_t CgTest_Syscall(intptr_t trap, intptr_t a1, intptr_t a2, intptr_t a3,
                                    intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
                                    intptr_t a8, intptr_t a9, intptr_t a10) {
  return syscallFn(trap, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, 0, 0, 0, 0, 0);
}
// The configuration string the client game holds now.
GAME_EXPORT const char* CgTest_ConfigString(int index) {
  return index >= 0 && index < MAX_CONFIGSTRINGS ? CgConfigString(index) : "";
}

// The ragdoll or IK body's state, for tests.
GAME_EXPORT const GameTestRagdoll* GameTest_Ragdoll() { return GRagdollState(); }

// The game half's skeletal character, for tests; its handle is 0 when it has none.
GAME_EXPORT CTholk2Info_v* GameTest_Character() { return GCharacterInstance(); }
// The call log, for tests: every call the engine made into this instance of the module,
// one line each, oldest first.
GAME_EXPORT const char* GameTest_CallLog() { return logText; }
