// The game-module interface: starting and stopping the real test module and its error
// variants, the forwarders into the renderer table, and the services the module calls
// (entity records, user info, brush models and sub-maps, visibility, portals, contact).
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "server/sv_forwarders.h"
#include "support/expect_fatal.h"
#include "test_sv_fixture.h"
#include "test_sv_level.h"

namespace {

class GameTest : public SvTest {
 protected:
  void SetUp() override {
    SvTest::SetUp();
    UseModule("full");
    Cvar_Get("mapname", "nomap", 0);
    Cvar_Get("spawntarget", "", 0);
    Cvar_Get("sv_mapChecksum", "", 0);
  }
  void TearDown() override {
    if (ge && ge != &fakeExport) SV_ShutdownGameProgs(0);
    Sys_UnloadGame();
    svs = serverPersistent_t{};
    SvTest::TearDown();
  }
  // The module search finds the variant through the CD root.
  void UseModule(const char* variant) {
    SetCvar("fs_cdpath", GameModuleRoot().c_str());
    SetCvar("fs_game", variant);
  }
  static std::string LastCall() { return Cvar_VariableString("g_testLastCall"); }
};

TEST_F(GameTest, InitStartsTheLevelAndShutdownStopsIt) {
  LoadWorld("room", RoomLevel());
  SetCvar("mapname", "room");
  SetCvar("spawntarget", "door2");
  SetCvar("sv_mapChecksum", "-1234");
  sv.time = 1000;
  client_t client{};
  client.gentity = reinterpret_cast<gentity_t*>(&client);
  svs.clients = &client;

  SV_InitGameProgs();
  ASSERT_NE(ge, nullptr);
  EXPECT_NE(cgvm, nullptr);
  EXPECT_EQ(ge->apiVersion, GAME_API_VERSION);
  EXPECT_EQ(client.gentity, nullptr);
  const int entityTextLength = static_cast<int>(strlen(CM_EntityString()));
  EXPECT_EQ(GameModuleCallLog(GameModulePath("full")),
            "GetGameAPI\ndllEntry\nInitLevel room target=door2 checksum=-1234 entities=" +
                std::to_string(entityTextLength) + " time=1000 sgjl=0 transition=0\n");

  Sys_TakeCapturedOutput();
  SV_ShutdownGameProgs(1);
  EXPECT_EQ(ge, nullptr);
  EXPECT_EQ(cgvm, nullptr);
  EXPECT_EQ(LastCall(), "ShutdownLevel 1");
  EXPECT_NE(Sys_TakeCapturedOutput().find("------ Unloading Game ------\n"), std::string::npos);
  EXPECT_FALSE(GameModuleLoaded(GameModulePath("full")));
  SV_ShutdownGameProgs(0);  // nothing loaded: nothing to do
  EXPECT_EQ(LastCall(), "ShutdownLevel 1");
}

TEST_F(GameTest, AStartFreesThePreviousLevelsModuleMemory) {
  LoadWorld("room", RoomLevel());
  SetCvar("g_testAllocBytes", "3000");
  SV_InitGameProgs();
  const int afterFirst = Z_MemSize(TAG_G_ALLOC);
  EXPECT_GE(afterFirst, 3000);
  SV_InitGameProgs();  // shuts the first module down and loads it afresh
  EXPECT_EQ(LastCall().rfind("InitLevel", 0), 0u);
  EXPECT_EQ(Z_MemSize(TAG_G_ALLOC), afterFirst);
  EXPECT_EQ(GameModuleCallLog(GameModulePath("full")).rfind("GetGameAPI\ndllEntry\nInitLevel", 0), 0u);
}

TEST_F(GameTest, ModuleErrorVariantsAreDropErrorsThatLeaveNothingLoaded) {
  LoadWorld("room", RoomLevel());
  struct Case {
    const char* variant;
    const char* error;
    const char* lastCall;  // what the module saw last
  };
  const Case cases[] = {
      {"version7", "game is version 7, not 8", "dllEntry"},  // both halves were attached
      {"nogetgameapi", "failed to load game DLL", ""},
      {"novmmain", "failed to attach to the client DLL", "GetGameAPI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    SetCvar("g_testLastCall", "");
    UseModule(c.variant);
    EXPECT_EQ(DropText([] { SV_InitGameProgs(); }), c.error);
    EXPECT_EQ(LastCall(), c.lastCall);
    EXPECT_EQ(ge, nullptr);
    EXPECT_EQ(cgvm, nullptr);
    EXPECT_FALSE(GameModuleLoaded(GameModulePath(c.variant)));
    SV_ShutdownGameProgs(0);  // the drop path's shutdown calls into nothing
  }
  UseModule("full");
  SV_InitGameProgs();  // nothing was left open
  EXPECT_NE(ge, nullptr);
}

using GameDeathTest = GameTest;

TEST_F(GameDeathTest, AModuleFoundNowhereIsFatal) {
  UseModule("nosuchvariant");
  SetCvar("fs_cdpath", "");
  EXPECT_FATAL(
      {
        Sys_CaptureOutput(false);
        SV_InitGameProgs();
      },
      "Couldn't load game");
}

TEST_F(GameTest, ConsoleCommandsReachTheModuleOnlyWhileTheGameRuns) {
  LoadWorld("room", RoomLevel());
  EXPECT_EQ(SV_GameCommand(), 0);  // no module
  SV_InitGameProgs();
  Cmd_TokenizeString("g_testcmd hello");
  sv.state = SERVER_LOADING;
  EXPECT_EQ(SV_GameCommand(), 0);
  sv.state = SERVER_GAME;
  EXPECT_EQ(SV_GameCommand(), 1);
  EXPECT_EQ(LastCall(), "RunConsoleCommand hello");
  Cmd_TokenizeString("somethingelse");
  EXPECT_EQ(SV_GameCommand(), 0);
}

// A level started by hand on the real module: it links its entities through the import
// table, moves them in its frames, and the engine's traces and queries see them there.
TEST_F(GameTest, TheModuleLinksEntitiesThatTracesThenMeet) {
  LoadWorld("room", RoomLevel());
  SV_ClearWorld();
  sv.state = SERVER_LOADING;
  SetCvar("g_testEntities", "201");
  SetCvar("g_testMove", "400");
  SV_InitGameProgs();
  ASSERT_NE(ge, nullptr);
  ASSERT_EQ(ge->numEntities, 201);

  static gentity_t* list[MAX_GENTITIES];
  const vec3_t all0 = {-1000, -1000, -1000}, all1 = {1000, 1000, 1000};
  EXPECT_EQ(SV_AreaEntities(all0, all1, list, MAX_GENTITIES), 200);

  // Entity 1 sits at (-224, -256, 64) with a half size of 8, entity 2 32 units further.
  const vec3_t start = {-300, -256, 64}, end = {300, -256, 64};
  trace_t tr;
  SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, CONTENTS_BOX_MODEL);
  EXPECT_EQ(tr.entityNum, 1);
  EXPECT_NEAR(tr.endpos[0], -232.125f, 1e-2f);
  SV_Trace(&tr, start, nullptr, nullptr, end, 1, CONTENTS_BOX_MODEL);
  EXPECT_EQ(tr.entityNum, 2);

  for (int frame = 0; frame < 10; frame++) ge->RunLevelFrame(1000 + 100 * frame);
  SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, CONTENTS_BOX_MODEL);
  EXPECT_EQ(tr.entityNum, 1);
  EXPECT_NEAR(tr.endpos[0], -152.125f, 1e-2f);  // moved 8 units a frame
  EXPECT_EQ(SV_AreaEntities(all0, all1, list, MAX_GENTITIES), 200);

  usercmd_t cmd{};
  cmd.serverTime = 1900;
  ge->BeginClient(0, &cmd, SGJL_NOTHING);
  const gentity_t* player = SV_GentityNum(0);
  EXPECT_EQ(player->linked, 1);
  EXPECT_EQ(player->s.solid, (64 << 16) | (24 << 8) | 15);
  EXPECT_EQ(LastCall(), "BeginClient 0 serverTime=1900 sgjl=0");

  SV_ShutdownGameProgs(0);
  EXPECT_EQ(SV_AreaEntities(all0, all1, list, MAX_GENTITIES), 0);  // no module, no records
}

// ---- forwarders -------------------------------------------------------------------------------

// import slot -> renderer export slot, as the interface lists them
const std::pair<int, int> kForwarderTable[] = {
    {45, 112}, {46, 104}, {47, 138}, {48, 124}, {49, 126}, {50, 127}, {51, 128}, {52, 80},
    {53, 125}, {54, 133}, {55, 137}, {56, 120}, {57, 139}, {58, 136}, {59, 121}, {60, 74},
    {61, 89},  {62, 90},  {63, 87},  {64, 88},  {65, 110}, {66, 111}, {67, 105}, {68, 141},
    {69, 143}, {70, 119}, {71, 118}, {72, 72},  {73, 73},  {74, 77},  {75, 82},  {76, 76},
    {77, 81},  {78, 92},  {79, 107}, {80, 106}, {81, 102}, {82, 131}, {83, 93},  {84, 83},
    {85, 78},  {86, 101}, {87, 79},  {88, 71},  {89, 95},  {90, 97},  {91, 98},  {92, 94},
    {93, 134}, {94, 91},  {95, 144}, {96, 142}, {97, 129}, {98, 123}, {99, 86},  {100, 122},
    {101, 108}, {102, 109}, {103, 84}, {104, 85}, {105, 99}, {106, 135}, {107, 75}, {108, 116},
    {109, 117}, {110, 113}, {111, 96}, {112, 114}, {113, 115}, {114, 130}, {115, 103},
    {116, 145}, {117, 146}, {121, 3}, {122, 4}, {123, 62}, {124, 63}, {125, 64}, {126, 65},
    {127, 66}, {128, 67}, {129, 68}, {130, 69},
};
static_assert(std::size(kForwarderTable) == 83);

// Made arguments point into this block (never dereferenced) so that each has its own address.
alignas(64) char argArena[64 * 128];

// An argument as the test compares it: a number, or the address a pointer or reference names.
template <typename T>
std::string Describe(std::add_lvalue_reference_t<T> v) {
  using V = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_reference_v<T>)
    return "ref " + std::to_string(reinterpret_cast<uintptr_t>(&v));
  else if constexpr (std::is_pointer_v<V>)
    return "ptr " + std::to_string(reinterpret_cast<uintptr_t>(v));
  else if constexpr (std::is_floating_point_v<V>)
    return "float " + std::to_string(v);
  else
    return "int " + std::to_string(static_cast<long long>(v));
}

// A distinct argument of type T for each seed.
template <typename T>
T MakeArg(int seed) {
  using V = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_reference_v<T>)
    return *reinterpret_cast<V*>(argArena + 64 * (seed % 128));
  else if constexpr (std::is_pointer_v<V>)
    return reinterpret_cast<V>(argArena + 64 * (seed % 128));
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(seed) + 0.25f;
  else if constexpr (std::is_enum_v<V>)
    return static_cast<V>(seed % 2);
  else
    return static_cast<V>(seed);
}

// What a fake renderer slot answers: a value of its own, so a lost or crossed result shows.
template <typename R>
R SlotResult(int slot) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<R>(argArena + slot);
  else if constexpr (std::is_floating_point_v<R>)
    return static_cast<R>(slot) + 0.5f;
  else if constexpr (std::is_same_v<R, bool>)
    return true;
  else if constexpr (std::is_enum_v<R>)
    return static_cast<R>(1);
  else
    return static_cast<R>(1000 + slot);
}

struct SlotCall {
  int slot = -1;
  std::vector<std::string> args;
};
SlotCall seen;

// A fake renderer slot of exactly the slot's type: records where it sits in re and what it got.
template <auto Slot>
struct Recorder;
template <typename R, typename... A, R (*rendererExport_t::*Slot)(A...)>
struct Recorder<Slot> {
  static R Record(A... args) {
    seen.slot = static_cast<int>((reinterpret_cast<char*>(&(re.*Slot)) - reinterpret_cast<char*>(&re)) /
                                 sizeof(void*));
    seen.args = {Describe<A>(args)...};
    return SlotResult<R>(seen.slot);
  }
};

struct Outcome {
  std::vector<std::string> passed;
  bool resultAsExpected = false;
};

// Calls an import slot with made arguments; the result must be the answer of answeringSlot,
// or the zero value when answeringSlot is -1.
template <typename R, typename... A, size_t... I>
Outcome CallWithMadeArgs(R (*fn)(A...), int seed, int answeringSlot, std::index_sequence<I...>) {
  std::tuple<A...> args{MakeArg<A>(seed + static_cast<int>(I))...};
  Outcome out{{Describe<A>(std::get<I>(args))...}};
  if constexpr (std::is_void_v<R>) {
    fn(std::get<I>(args)...);
    out.resultAsExpected = true;
  } else {
    const R expected = answeringSlot < 0 ? R() : SlotResult<R>(answeringSlot);
    out.resultAsExpected = fn(std::get<I>(args)...) == expected;
  }
  return out;
}
template <typename R, typename... A>
Outcome CallWithMadeArgs(R (*fn)(A...), int seed, int answeringSlot) {
  return CallWithMadeArgs(fn, seed, answeringSlot, std::index_sequence_for<A...>{});
}

TEST_F(GameTest, EveryForwarderPassesArgumentsAndResultThroughItsRendererSlot) {
  std::map<int, int> exportSlotOf(std::begin(kForwarderTable), std::end(kForwarderTable));
  gameimport_t imports{};
  SV_FillGameImports(&imports);
  auto words = reinterpret_cast<void* const*>(&imports);
  EXPECT_EQ(words[118], nullptr);
  EXPECT_EQ(words[119], nullptr);

  // The recorders go in after the fill: forwarders read re when called, not when filled.
#define SV_TEST_INSTALL(importSlot, field, exportField, exportSlot) \
  re.exportField = &Recorder<&rendererExport_t::exportField>::Record;
  SV_FORWARDERS(SV_TEST_INSTALL)
#undef SV_TEST_INSTALL

  // Seeds give every call its own arguments; the long lists put some on the stack.
  std::set<int> called;
#define SV_TEST_CALL(importSlotColumn, field, exportField, exportSlotColumn)                \
  {                                                                                       \
    const int importSlot = static_cast<int>(offsetof(gameimport_t, field) / sizeof(void*)); \
    SCOPED_TRACE(#field);                                                                 \
    ASSERT_EQ(exportSlotOf.count(importSlot), 1u) << importSlot;                          \
    called.insert(importSlot);                                                            \
    seen = SlotCall{};                                                                    \
    const Outcome out = CallWithMadeArgs(imports.field, importSlot * 16, exportSlotOf[importSlot]); \
    EXPECT_EQ(seen.slot, exportSlotOf[importSlot]);                                       \
    EXPECT_EQ(seen.args, out.passed);                                                     \
    EXPECT_TRUE(out.resultAsExpected);                                                    \
  }
  SV_FORWARDERS(SV_TEST_CALL)
#undef SV_TEST_CALL
  EXPECT_EQ(called.size(), exportSlotOf.size());

  // A slot the renderer left empty answers the zero value instead of calling address 0.
  re = rendererExport_t{};
#define SV_TEST_EMPTY(importSlot, field, exportField, exportSlot) \
  EXPECT_TRUE(CallWithMadeArgs(imports.field, 7, -1).resultAsExpected) << #field;
  SV_FORWARDERS(SV_TEST_EMPTY)
#undef SV_TEST_EMPTY
}

// ---- services -----------------------------------------------------------------------------------

TEST_F(GameTest, EntityRecordsAreFoundByStrideAndRangeChecked) {
  StartWorld("room", RoomLevel(), 10);
  EXPECT_EQ(SV_GentityNum(0), Ent(0));
  EXPECT_EQ(SV_GentityNum(9), Ent(9));
  for (int bad : {10, -1, 1023, 5000}) EXPECT_EQ(SV_GentityNum(bad), nullptr) << bad;
  EXPECT_EQ(SV_GEntityForSvEntity(&sv.svEntities[3]), Ent(3));
  EXPECT_EQ(SV_SvEntityForGentity(Ent(3)), &sv.svEntities[3]);
}

TEST_F(GameTest, UserAndServerInfoAccessors) {
  client_t client{};
  svs.clients = &client;
  char buf[16];
  EXPECT_EQ(DropText([&] { SV_GetUserinfo(0, buf, 0); }), "SV_GetUserinfo: bufferSize == 0");
  EXPECT_EQ(DropText([&] { SV_GetUserinfo(1, buf, sizeof(buf)); }), "SV_GetUserinfo: bad index 1\n");
  EXPECT_EQ(DropText([&] { SV_SetUserinfo(2, "x"); }), "SV_SetUserinfo: bad index 2\n");
  EXPECT_EQ(DropText([&] { SV_GetServerinfo(buf, -3); }), "SV_GetServerinfo: bufferSize == -3");

  SV_SetUserinfo(0, "\\name\\Kell\\rate\\25000");
  SV_GetUserinfo(0, buf, sizeof(buf));
  EXPECT_STREQ(buf, "\\name\\Kell\\rate");  // truncated to the buffer
  SV_SetUserinfo(0, std::string(2000, 'u').c_str());
  EXPECT_EQ(strlen(client.userinfo), 1023u);
  SV_SetUserinfo(0, nullptr);
  EXPECT_STREQ(client.userinfo, "");

  Cvar_Get("sv_testinfo", "abc", CVAR_SERVERINFO);
  char info[MAX_INFO_STRING];
  SV_GetServerinfo(info, sizeof(info));
  EXPECT_NE(strstr(info, "\\sv_testinfo\\abc"), nullptr) << info;
}

TEST_F(GameTest, BrushModelsOfTheWorldAndOfSubMaps) {
  LevelBuilder sub = MinimalLevel(4);
  sub.SetEntities("{ \"classname\" \"sub\" }");
  Install("sub", sub.Bytes());
  StartWorld("world40", MinimalLevel(40));
  gentity_t* e = Ent(5);
  vec3_t mins, maxs;

  SV_SetBrushModel(e, "*3");
  EXPECT_EQ(e->s.modelindex, 3);
  EXPECT_EQ(e->bmodel, 1);
  EXPECT_EQ(e->contents, 1);
  EXPECT_EQ(e->linked, 0);
  CM_ModelBounds(nullptr, 3, mins, maxs);
  EXPECT_TRUE(VectorCompare(e->mins, mins) && VectorCompare(e->maxs, maxs));

  SV_SetBrushModel(e, "#sub");  // the whole sub-map: its first handle follows the world's
  EXPECT_EQ(e->s.modelindex, 40);
  CM_ModelBounds(nullptr, 40, mins, maxs);
  EXPECT_TRUE(VectorCompare(e->mins, mins) && VectorCompare(e->maxs, maxs));

  const char* text = SV_SetActiveSubBSP(40);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(strstr(text, "\"sub\""), nullptr);
  EXPECT_EQ(sv.subBSPIndex, 0);
  SV_SetBrushModel(e, "*3");
  EXPECT_EQ(e->s.modelindex, 43);
  CM_ModelBounds(nullptr, 43, mins, maxs);
  EXPECT_TRUE(VectorCompare(e->mins, mins) && VectorCompare(e->maxs, maxs));

  // A number naming no sub-map, like a negative one, returns to the world map.
  for (int none : {5, -1}) {
    SCOPED_TRACE(none);
    SV_SetActiveSubBSP(40);
    EXPECT_EQ(SV_SetActiveSubBSP(none), nullptr);
    EXPECT_EQ(sv.subBSPIndex, -1);
    SV_SetBrushModel(e, "*3");
    EXPECT_EQ(e->s.modelindex, 3);
  }

  EXPECT_EQ(DropText([&] { SV_SetBrushModel(e, nullptr); }),
            "SV_SetBrushModel: NULL model for ent number 5");
  EXPECT_EQ(DropText([&] { SV_SetBrushModel(e, "models/foo.md3"); }),
            "SV_SetBrushModel: models/foo.md3 isn't a brush model (ent 5)");
}

TEST_F(GameTest, VisibilityAndAreaPortals) {
  StartWorld("room", RoomLevel());
  // Leaf 0 (x >= 0) is cluster 0 and area 0 and sees only itself; leaf 1 (x < 0) is
  // cluster 1 and area 1 and sees both. No portal is open between the areas.
  const vec3_t east = {100, 300, 100}, west = {-100, 300, 100};
  EXPECT_EQ(SV_inPVS(west, east), 0);
  EXPECT_EQ(SV_inPVSIgnorePortals(west, east), 1);
  EXPECT_EQ(SV_inPVS(east, west), 0);
  EXPECT_EQ(SV_inPVSIgnorePortals(east, west), 0);
  EXPECT_EQ(SV_inPVS(west, west), 1);

  gentity_t* portal = Box(1, 0, 300, 100, 8, CONTENTS_AREAPORTAL);
  gentity_t* notPortal = Box(2, 0, 200, 100, 8, 1);
  gentity_t* oneArea = Box(3, -100, 200, 100, 8, CONTENTS_AREAPORTAL);
  SV_AdjustAreaPortalState(notPortal, 1);
  SV_AdjustAreaPortalState(oneArea, 1);
  EXPECT_EQ(SV_inPVS(west, east), 0);
  SV_AdjustAreaPortalState(portal, 1);
  EXPECT_EQ(SV_inPVS(west, east), 1);
  SV_AdjustAreaPortalState(portal, 0);
  EXPECT_EQ(SV_inPVS(west, east), 0);
}

TEST_F(GameTest, EntityContactFollowsTheTurnedModel) {
  StartWorld("room", RoomLevel());
  gentity_t* door = Ent(4);
  door->inuse = 1;
  SV_SetBrushModel(door, "*1");  // x -64..64, y -300..-200, z 0..128
  struct Case {
    float yaw;
    vec3_t at;  // the contact box is 8 units around this point
    int contact;
  };
  const Case cases[] = {
      {0, {0, -250, 64}, 1},
      {0, {250, 0, 64}, 0},
      {90, {250, 0, 64}, 1},  // turned a quarter round the origin
      {90, {0, -250, 64}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    VectorSet(door->currentAngles, 0, c.yaw, 0);
    const vec3_t mins = {c.at[0] - 4, c.at[1] - 4, c.at[2] - 4};
    const vec3_t maxs = {c.at[0] + 4, c.at[1] + 4, c.at[2] + 4};
    EXPECT_EQ(SV_EntityContact(mins, maxs, door), c.contact);
  }
}

// The module names its one client 0; every other number reaches nobody, and -1 is everyone.
TEST_F(SvLevelTest, TheModulesClientNumbersReachOnlyClientZero) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  ASSERT_EQ(cl->state, CLIENT_ACTIVE);
  auto lastCommand = [&] { return std::string(cl->reliableCommands[cl->reliableSequence & 63] + 1); };

  struct Case {
    int clientNum;
    bool sent;
  };
  for (const Case c : {Case{5, false}, Case{1, false}, Case{-2, false}, Case{0, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.clientNum);
    const int before = cl->reliableSequence;
    SV_GameSendServerCommand(c.clientNum, "print \"%s %i\"", "to", c.clientNum);
    EXPECT_EQ(cl->reliableSequence, before + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(lastCommand(), "print \"to " + std::to_string(c.clientNum) + "\"");
    }
  }

  for (int other : {1, 5, -1}) {
    SV_GameDropClient(other, "not you");
    EXPECT_EQ(cl->state, CLIENT_ACTIVE) << other;
  }
  EXPECT_EQ(CountCalls("DisconnectClient"), 0);
  SV_GameDropClient(0, "you");
  EXPECT_EQ(cl->state, CLIENT_ZOMBIE);
  EXPECT_EQ(CountCalls("DisconnectClient 0"), 1);
  EXPECT_EQ(lastCommand(), "disconnect");
}

}  // namespace
