// Snapshots of what the player sees, read back by the test-side client: visibility rows
// and areas, flags, portals, the sight power, the view point, delta bases, the ring bound,
// the reliable commands carried until acknowledged, and the failure paths.
#include "support/errors.h"
#include "support/loopback_client.h"
#include "test_sv_fixture.h"

namespace {

struct Camera {
  bool answers = false;
  vec3_t origin{};
  vec3_t angles{};
};
Camera camera;

intptr_t CameraVmMain(intptr_t command, intptr_t a0, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                      intptr_t, intptr_t, intptr_t, intptr_t) {
  if (!camera.answers) return 0;
  float* out = reinterpret_cast<float*>(a0);
  if (command == CG_CAMERA_POS) VectorCopy(camera.origin, out);
  if (command == CG_CAMERA_ANG) VectorCopy(camera.angles, out);
  return command == CG_CAMERA_POS || command == CG_CAMERA_ANG;
}

// A strip of leafs along x, 100 units each: leaf k is cluster k, in the given area, and sees
// the clusters of its row.
LevelBuilder VisStrip(const std::vector<int>& areas, const std::vector<std::vector<int>>& sees) {
  std::vector<int> clusters;
  for (size_t k = 0; k < areas.size(); k++) clusters.push_back(static_cast<int>(k));
  LevelBuilder b = StripLevel(clusters, areas);
  const int n = static_cast<int>(clusters.size());
  const int rowBytes = (n + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(n * rowBytes), 0);
  for (int k = 0; k < n; k++)
    for (int c : sees[k]) rows[k * rowBytes + (c >> 3)] |= static_cast<uint8_t>(1 << (c & 7));
  b.SetVisibility(n, rowBytes, rows);
  return b;
}

class SnapshotTest : public SvTest {
 protected:
  void SetUp() override {
    SvTest::SetUp();
    Netchan_Init(0x2345);
    LoopbackClient::DrainQueues();
    camera = Camera{};
    cgvm = nullptr;
    svs = serverPersistent_t{};
    svs.snapshotEntities = static_cast<entityState_t*>(
        Z_Malloc(static_cast<int>(sizeof(entityState_t)) * NUM_SNAPSHOT_ENTITIES, TAG_CLIENTS, qtrue));
    svs.numSnapshotEntities = NUM_SNAPSHOT_ENTITIES;
    cl = client_t{};
    netadr_t loop{};
    loop.type = NA_LOOPBACK;
    Netchan_Setup(NS_SERVER, &cl.netchan, loop, client.yport);
    Netchan_Setup(NS_CLIENT, &client.chan, loop, client.yport);
    client.connected = true;
    cl.state = CLIENT_ACTIVE;
    cl.deltaMessage = -1;
    Y_strncpyz(cl.name, "Player", sizeof(cl.name));
    svs.clients = &cl;
    ps = playerState_t{};
  }
  void TearDown() override {
    SV_FreeClient(&cl);
    Z_Free(svs.snapshotEntities);
    svs = serverPersistent_t{};
    cgvm = nullptr;
    LoopbackClient::DrainQueues();
    SvTest::TearDown();
  }

  // The world, with the player (entity 0) at this point.
  void Start(const LevelBuilder& level, float x, int count = 64) {
    StartWorld("strip", level, count);
    sv.state = SERVER_GAME;
    ps.origin[0] = x;
    ps.origin[1] = 0;
    ps.origin[2] = 0;
    Ent(0)->client = &ps;
    Box(0, x, 0, 0, 8);
    cl.gentity = Ent(0);
  }

  // Sends one snapshot, acknowledging the last one received when delta is set.
  const LoopbackClient::Snapshot& Snap(bool delta = false) {
    cl.deltaMessage = delta ? client.lastSnapshotMessage : -1;
    SV_SendClientSnapshot(&cl);
    client.Receive();
    EXPECT_FALSE(client.snapshots.empty());
    static LoopbackClient::Snapshot none;
    return client.snapshots.empty() ? none : client.snapshots.back();
  }

  client_t cl{};
  playerState_t ps{};
  LoopbackClient client;
};

// Areas 0 0 0 1; cluster 0 sees 0, 2 and 3; cluster 3 sees itself.
LevelBuilder FourLeafs() { return VisStrip({0, 0, 0, 1}, {{0, 2, 3}, {1}, {0, 2}, {3}}); }

TEST_F(SnapshotTest, WhatThePlayerSeesIsCutByVisibilityAreasAndFlags) {
  Start(FourLeafs(), 50);
  Box(1, 150, 0, 0, 8);                                  // cluster 1: not in the row
  Box(2, 250, 0, 0, 8);                                  // cluster 2: seen
  Box(3, 350, 0, 0, 8);                                  // cluster 3: seen, area not connected
  Box(4, 50, 0, 0, 8)->svFlags = SVF_NOT_SENT;
  Box(5, 50, 0, 0, 8)->s.eFlags = EF_NOT_SENT;
  Box(6, 150, 0, 0, 8)->svFlags = SVF_ALWAYS_SENT;
  Box(7, 350, 0, 0, 8)->s.alwaysSent = 1;
  Ent(8)->inuse = 1;                                     // never linked
  Box(9, 250, 0, 0, 8)->inuse = 0;

  const LoopbackClient::Snapshot& s = Snap();
  EXPECT_EQ(s.Present(), (std::vector<int>{0, 2, 6, 7}));
  EXPECT_EQ(s.deltaNum, 0);
  ASSERT_EQ(s.areabits.size(), 1u);
  EXPECT_EQ(s.areabits[0] & 3, 2);  // area 1 is not connected
  EXPECT_EQ(s.serverTime, sv.time);
  for (const LoopbackClient::EntityRef& r : s.refs) EXPECT_EQ(r.state.number, r.number);

  // Opening the portal between the areas shows what stands beyond it.
  CM_AdjustAreaPortalState(0, 1, 1);
  const LoopbackClient::Snapshot& open = Snap();
  EXPECT_EQ(open.Present(), (std::vector<int>{0, 2, 3, 6, 7}));
  EXPECT_EQ(open.areabits[0] & 3, 0);
}

TEST_F(SnapshotTest, APortalEntityAddsWhatItsViewPointSees) {
  Start(FourLeafs(), 50);
  gentity_t* portal = Box(2, 250, 0, 0, 8);
  portal->svFlags = SVF_PORTAL;
  VectorSet(portal->s.origin2, 350, 0, 0);  // in area 1, cluster 3
  Box(3, 350, 0, 0, 8);
  Box(1, 150, 0, 0, 8);

  const LoopbackClient::Snapshot& s = Snap();
  EXPECT_EQ(s.Present(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(s.areabits[0] & 3, 0);  // the portal's area was added to what is connected
}

TEST_F(SnapshotTest, ABadEntityNumberIsMendedAndTheViewPointIsStored) {
  Start(FourLeafs(), 50);
  Box(2, 250, 0, 0, 8)->s.number = 77;
  ps.viewheight = 26;
  Snap();
  EXPECT_EQ(Ent(2)->s.number, 2);
  EXPECT_EQ(client.snapshots.back().Present(), (std::vector<int>{0, 2}));
  EXPECT_FLOAT_EQ(ps.serverViewOrg[0], 50);
  EXPECT_FLOAT_EQ(ps.serverViewOrg[2], 26);
  EXPECT_FLOAT_EQ(client.snapshots.back().ps.serverViewOrg[2], 26);

  // Leaning moves the eye along the right vector: looking along +x, right is -y.
  ps.leanofs = 10;
  Snap();
  EXPECT_NEAR(ps.serverViewOrg[1], -10, 0.05);
  // The client-game camera, when it answers, is the view point.
  camera.answers = true;
  VectorSet(camera.origin, 1, 2, 3);
  cgvm = CameraVmMain;
  Snap();
  EXPECT_FLOAT_EQ(ps.serverViewOrg[0], 1);
  EXPECT_FLOAT_EQ(ps.serverViewOrg[2], 3);
}

TEST_F(SnapshotTest, TheSightPowerSeesAheadWithinItsRange) {
  // Thirteen leafs, each cluster seeing only itself.
  std::vector<int> areas(13, 0);
  std::vector<std::vector<int>> sees;
  for (int k = 0; k < 13; k++) sees.push_back({k});
  Start(VisStrip(areas, sees), 150);
  Box(1, 1150, 0, 0, 8);  // 1,000 ahead
  Box(2, 1250, 0, 0, 8);  // 1,100 ahead
  Box(3, 60, 0, 0, 8);    // 90 behind
  Box(4, 450, 500, 0, 8);  // off to the side
  Box(5, 1250, 0, 0, 8)->s.eFlags = EF_NO_SIGHT_LIMIT;

  EXPECT_EQ(Snap().Present(), (std::vector<int>{0}));  // the power is off

  ps.forcePowersActive = 1 << 15;
  ps.forcePowerLevel[15] = 1;
  // Without the client-game camera the power has no eye to see with.
  EXPECT_EQ(Snap().Present(), (std::vector<int>{0}));

  camera.answers = true;
  VectorSet(camera.origin, 150, 0, 0);
  cgvm = CameraVmMain;
  EXPECT_EQ(Snap().Present(), (std::vector<int>{0, 1, 3}));

  // A level outside the table counts as the nearest level in it.
  ps.forcePowerLevel[15] = 9;
  EXPECT_EQ(Snap().Present(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(SnapshotTest, DeltaBasesFollowTheAcknowledgedFrame) {
  Start(FourLeafs(), 50);
  Box(2, 250, 0, 0, 8);
  EXPECT_EQ(Snap().deltaNum, 0);
  const LoopbackClient::Snapshot& d = Snap(true);
  EXPECT_EQ(d.deltaNum, 1);
  EXPECT_EQ(d.Present(), (std::vector<int>{0, 2}));

  // An entity that leaves the view is written once as removed.
  Ent(2)->currentOrigin[0] = 150;
  SV_LinkEntity(Ent(2));
  const LoopbackClient::Snapshot& gone = Snap(true);
  EXPECT_EQ(gone.Present(), std::vector<int>{0});
  EXPECT_EQ(gone.Removed(), std::vector<int>{2});
  EXPECT_TRUE(Snap(true).Removed().empty());

  // Twelve messages back is the oldest base; thirteen gives a full snapshot.
  const int base = client.lastSnapshotMessage;
  for (int i = 0; i < 11; i++) SV_SendClientEmptyMessage(&cl);
  cl.deltaMessage = base;
  SV_SendClientSnapshot(&cl);
  client.Receive();
  EXPECT_EQ(client.snapshots.back().deltaNum, 12);
  for (int i = 0; i < 12; i++) SV_SendClientEmptyMessage(&cl);
  cl.deltaMessage = base;
  Developer(true);
  Sys_TakeCapturedOutput();
  SV_SendClientSnapshot(&cl);
  EXPECT_NE(Sys_TakeCapturedOutput().find("Player: Delta request from out of date packet.\n"), std::string::npos);
  client.Receive();
  EXPECT_EQ(client.snapshots.back().deltaNum, 0);

  // A base acknowledged before it was sent is none.
  cl.deltaMessage = cl.netchan.outgoingSequence + 3;
  SV_SendClientSnapshot(&cl);
  client.Receive();
  EXPECT_EQ(client.snapshots.back().deltaNum, 0);
}

TEST_F(SnapshotTest, ABaseWhoseRingEntriesWereReusedGivesAFullSnapshot) {
  Start(FourLeafs(), 50, 200);
  for (int i = 1; i < 200; i++) Box(i, 250, 0, 0, 4)->svFlags = SVF_ALWAYS_SENT;
  Snap();
  const int first = client.lastSnapshotMessage;
  Snap(true);
  const LoopbackClient::Snapshot& second = Snap(true);  // its base's entries are still whole
  EXPECT_EQ(second.deltaNum, 1);
  EXPECT_EQ(second.Present().size(), 200u);

  cl.deltaMessage = first;  // 400 newer entries and 200 of this snapshot: reused
  Developer(true);
  Sys_TakeCapturedOutput();
  SV_SendClientSnapshot(&cl);
  EXPECT_NE(Sys_TakeCapturedOutput().find("Player: Delta request from out of date entities.\n"), std::string::npos);
  client.Receive();
  EXPECT_EQ(client.snapshots.back().deltaNum, 0);
  EXPECT_EQ(client.snapshots.back().Present().size(), 200u);
}

TEST_F(SnapshotTest, ASnapshotNeverListsMoreEntitiesThanTheRingHolds) {
  Start(FourLeafs(), 50, 700);
  for (int i = 1; i < 700; i++) Box(i, 250, 0, 0, 4)->svFlags = SVF_ALWAYS_SENT;
  for (int i = 0; i < 2; i++) {
    const bool odd = (sv.snapshotCounter + 1) & 1;
    const LoopbackClient::Snapshot& s = Snap(true);
    SCOPED_TRACE(odd ? "odd counter" : "even counter");
    const std::vector<int> present = s.Present();
    ASSERT_EQ(present.size(), odd ? 511u : 512u);
    for (size_t k = 0; k < present.size(); k++) ASSERT_EQ(present[k], static_cast<int>(k));
    for (const LoopbackClient::EntityRef& r : s.refs) {
      if (!r.removed) {
        ASSERT_EQ(r.state.number, r.number);
      }
    }
  }
}

TEST_F(SnapshotTest, CommandsTravelUntilAcknowledgedAndFlagsAreSentOnce) {
  Start(FourLeafs(), 50);
  cl.state = CLIENT_ACTIVE;
  SV_SendServerCommand(&cl, "print \"one\"");
  SV_SendServerCommand(&cl, "print \"two\"");
  cl.droppedCommands = 1;
  EXPECT_EQ(Snap().flags, 2);
  ASSERT_EQ(client.commands.size(), 2u);
  EXPECT_EQ(client.commands[0].sequence, 1);
  EXPECT_EQ(client.commands[1].text, "print \"two\"");
  EXPECT_EQ(Snap().flags, 0);

  // Not yet acknowledged: sent again; acknowledged: no more.
  byte data[MAX_MSGLEN];
  msg_t raw;
  SV_SendClientSnapshot(&cl);
  MSG_Init(&raw, data, sizeof(data));
  netadr_t from;
  ASSERT_TRUE(NET_GetLoopPacket(NS_CLIENT, &from, &raw));
  ASSERT_TRUE(Netchan_Process(&client.chan, &raw));
  EXPECT_EQ(MSG_ReadByte(&raw), svc_serverCommand);
  cl.reliableAcknowledge = 2;
  SV_SendClientSnapshot(&cl);
  MSG_Init(&raw, data, sizeof(data));
  ASSERT_TRUE(NET_GetLoopPacket(NS_CLIENT, &from, &raw));
  ASSERT_TRUE(Netchan_Process(&client.chan, &raw));
  EXPECT_EQ(MSG_ReadByte(&raw), svc_snapshot);
}

TEST_F(SnapshotTest, AnOverflowingSnapshotGoesOutEmptyAndNoMessagesMeansNone) {
  Start(FourLeafs(), 50);
  for (int i = 0; i < 30; i++) SV_SendServerCommand(&cl, "%s", std::string(1000, 'a' + i % 26).c_str());
  Sys_TakeCapturedOutput();
  SV_SendClientSnapshot(&cl);
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: msg overflowed for Player\n"), std::string::npos);
  client.Receive();
  EXPECT_EQ(client.emptyMessages, 1);
  EXPECT_TRUE(client.snapshots.empty());

  Ent(0)->svFlags = SVF_NO_MESSAGES;
  const int counter = sv.snapshotCounter;
  SV_SendClientSnapshot(&cl);
  EXPECT_EQ(sv.snapshotCounter, counter + 1);
  int readPos, writePos, used;
  NET_LoopbackState(NS_CLIENT, &readPos, &writePos, &used);
  EXPECT_EQ(used, 0);
}

TEST_F(SnapshotTest, ASnapshotNearTheChannelsLimitIsSentOrEmptiedButNeverRefused) {
  // The channel carries a few bytes less than a packet buffer: every size across that edge
  // must end as a whole snapshot or as the overflow's empty message.
  Start(FourLeafs(), 50);
  int whole = 0, emptied = 0;
  for (int extra = 0; extra < 400; extra++) {
    SV_FreeClient(&cl);
    cl.reliableSequence = cl.reliableAcknowledge = 0;
    for (int i = 0; i < 17; i++) SV_SendServerCommand(&cl, "%s", std::string(1000, 'a').c_str());
    SV_SendServerCommand(&cl, "%s", std::string(extra, 'b').c_str());
    ASSERT_EQ(CatchComError([&] { SV_SendClientSnapshot(&cl); }), -1) << "extra " << extra;
    client.snapshots.clear();
    client.emptyMessages = 0;
    client.commands.clear();
    client.serverCommandSequence = 0;
    client.Receive();
    whole += static_cast<int>(client.snapshots.size());
    emptied += client.emptyMessages;
  }
  EXPECT_EQ(whole + emptied, 400);
  EXPECT_GT(whole, 0);
  EXPECT_GT(emptied, 0);
}

TEST_F(SnapshotTest, ClientMessagesFollowTheClientState) {
  Start(FourLeafs(), 50);
  struct Case {
    clientState_t state;
    int snapshots;
    int empty;
  };
  for (const Case c : {Case{CLIENT_FREE, 0, 0}, Case{CLIENT_ZOMBIE, 0, 0}, Case{CLIENT_CONNECTED, 0, 1},
                       Case{CLIENT_PRIMED, 0, 1}, Case{CLIENT_ACTIVE, 1, 0}}) {
    SCOPED_TRACE(c.state);
    client.snapshots.clear();
    client.emptyMessages = 0;
    cl.state = c.state;
    SV_SendClientMessages();
    client.Receive();
    EXPECT_EQ(static_cast<int>(client.snapshots.size()), c.snapshots);
    EXPECT_EQ(client.emptyMessages, c.empty);
  }
}

TEST_F(SnapshotTest, EntityNumbersAreSortedAndDuplicatesAreADropError) {
  int nums[] = {9, 2, 5};
  SV_SortEntityNumbers(nums, 3);
  EXPECT_EQ(std::vector<int>(nums, nums + 3), (std::vector<int>{2, 5, 9}));
  int dup[] = {3, 1, 3};
  EXPECT_EQ(DropText([&] { SV_SortEntityNumbers(dup, 3); }), "SV_QsortEntityStates: duplicated entity");
}

}  // namespace
