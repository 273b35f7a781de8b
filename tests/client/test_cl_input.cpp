// User commands: the button commands, key state into movement, the mouse, angles, and the
// packets they go out in, read back field by field from the loopback queue.
#include "test_cl_fixture.h"

namespace {

class InputTest : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    com_frameTime = 1000;
    CL_ResetInputState();
    frame_msec = 100;
  }
  static void Run(const std::string& line) { Cmd_ExecuteString(line.c_str()); }
  // Builds one command over a frame ending at the given time.
  static usercmd_t Build(int frameEnd, int msec = 100) {
    com_frameTime = frameEnd;
    frame_msec = static_cast<unsigned>(msec);
    cls.frameTime = msec;
    return CL_CreateCmd();
  }
};

TEST_F(InputTest, ButtonsFollowTheirKeys) {
  Run("+attack 30 1000");
  Run("+attack 30 1010");  // key repeat
  Run("+attack 31 1020");
  EXPECT_EQ(in_buttons[0].down[0], 30);
  EXPECT_EQ(in_buttons[0].down[1], 31);
  Run("+attack 32 1030");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Three keys down for a button!\n");
  Run("-attack 30 1040");
  EXPECT_TRUE(in_buttons[0].active) << "the other key still holds it";
  EXPECT_EQ(Build(1100).buttons & 1, 1);
  Run("-attack 31 1050");
  EXPECT_FALSE(in_buttons[0].active);
  EXPECT_EQ(Build(1200).buttons & 1, 0);

  // A tap between two commands still sets the bit once.
  Run("+use 40 1210");
  Run("-use 40 1220");
  EXPECT_EQ(Build(1300).buttons & (1 << 5), 1 << 5);
  EXPECT_EQ(Build(1400).buttons & (1 << 5), 0);

  // Typed at the console: an empty release lets go of every key.
  Run("+block");
  Run("+forcefocus 7 1400");
  Run("-forcefocus");
  EXPECT_FALSE(in_buttons[8].active);
  EXPECT_EQ(in_buttons[8].down[0], 0);
}

TEST_F(InputTest, KeyStateBecomesMovement) {
  // Pressed at 1000 and released at 1050 inside the 100 ms frame ending at 1100: half.
  Run("+forward 30 1000");
  Run("-forward 30 1050");
  usercmd_t cmd = Build(1100);
  EXPECT_EQ(cmd.forwardMove, 63);
  EXPECT_EQ(cmd.buttons & 16, 0);
  Run("+forward 30 1100");
  EXPECT_EQ(Build(1200).forwardMove, 127);
  Run("+speed 31 1200");  // with "cl_run" 1 the speed key walks
  cmd = Build(1300);
  EXPECT_EQ(cmd.forwardMove, 64);
  EXPECT_EQ(cmd.buttons & 16, 16);
  SetCvar("cl_run", "0");
  cmd = Build(1400);
  EXPECT_EQ(cmd.forwardMove, 127);
  EXPECT_EQ(cmd.buttons & 16, 0);
  Run("-forward 30 0");  // no time: half a frame, walking now (cl_run 0, no speed key)
  Run("-speed 31 0");
  EXPECT_EQ(Build(1500).forwardMove, 32);
  Run("+moveleft 5 1500");
  EXPECT_EQ(Build(1600).rightMove, -64);
}

TEST_F(InputTest, MouseAndAngles) {
  cl.cgameSensitivity = 1;
  SetCvar("sensitivity", "1");
  // 100 units down at m_pitch 1.2 would turn 120 degrees; one command turns at most 90.
  SetCvar("m_pitch", "1.2");
  CL_MouseEvent(0, 60, 0);
  CL_MouseEvent(0, 40, 0);
  Build(1100);
  EXPECT_FLOAT_EQ(cl.viewAngles[PITCH], 90);
  // Motion goes to the menus while they hold the keys.
  Key_SetCatcher(CATCHER_MENUS);
  CL_MouseEvent(50, 0, 0);
  Key_SetCatcher(0);
  const float yaw = cl.viewAngles[YAW];
  Build(1200);
  EXPECT_FLOAT_EQ(cl.viewAngles[YAW], yaw);

  struct Case {
    float degrees;
    int sent;
  } angles[] = {{359.99f, 65534}, {-90, 49152}, {90, 16384}, {0, 0}};
  for (const Case& c : angles) {
    cl_overrideAngles = 1;
    VectorSet(cl_overriddenAngles, 0, c.degrees, 0);
    EXPECT_EQ(Build(1300).angles[YAW], c.sent) << c.degrees;
  }
  EXPECT_EQ(DropText([] { CL_JoystickEvent(6, 1, 0); }), "CL_JoystickEvent: bad axis 6");

  // Motion that piles up past the int's range, averaged with the last frame's too, is held at
  // its end: one command still turns at most 90 degrees of pitch.
  SetCvar("m_filter", "1");
  cl_overrideAngles = 0;
  for (int i = 0; i < 70000; i++) CL_MouseEvent(-32768, -32768, 0);
  EXPECT_EQ(cl.mouseDx[cl.mouseIndex], INT32_MIN);
  cl.mouseDx[cl.mouseIndex ^ 1] = INT32_MIN;
  const float pitch = cl.viewAngles[PITCH];
  Build(1400);
  EXPECT_FLOAT_EQ(cl.viewAngles[PITCH], pitch - 90);
}

TEST_F(InputTest, OneShotCommandCodes) {
  Run("useGivenForce 11");
  EXPECT_EQ(Build(1100).commandCode, 8);
  EXPECT_EQ(Build(1200).commandCode, 0);
  Run("useGivenForce 1");
  EXPECT_EQ(Build(1300).commandCode, 0);
  Run("useGivenForce");
  EXPECT_EQ(Build(1400).commandCode, 1);
}

// Packets, read back from the server's side of the loopback queue.
class PacketTest : public InputTest {
 protected:
  struct Move {
    std::vector<int> reliable;  // command numbers carried
    int serverId = 0, ack = 0, cmdNumber = 0, count = 0;
    std::vector<usercmd_t> cmds;
  };
  void SetUp() override {
    InputTest::SetUp();
    LoopbackClient::DrainQueues();
    netadr_t server{};
    NET_StringToAdr("localhost", &server);
    Netchan_Setup(NS_CLIENT, &clc.netchan, server, 0x2345);
    cls.state = CONN_ACTIVE;
    cl.serverId = 42;
  }
  static Move TakeMove() {
    Move move;
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_Init(&msg, data, sizeof(data));
    netadr_t from;
    if (!NET_GetLoopPacket(NS_SERVER, &from, &msg)) return move;
    MSG_BeginReading(&msg);
    MSG_ReadLong(&msg);   // sequence
    MSG_ReadLong(&msg);   // acknowledge
    MSG_ReadShort(&msg);  // yport
    for (;;) {
      const int op = MSG_ReadByte(&msg);
      if (op == clc_clientCommand) {
        move.reliable.push_back(MSG_ReadLong(&msg));
        MSG_ReadString(&msg);
      } else if (op == clc_move) {
        MSG_ReadLong(&msg);
        move.serverId = MSG_ReadLong(&msg);
        MSG_ReadLong(&msg);
        move.ack = MSG_ReadLong(&msg);
        move.cmdNumber = MSG_ReadLong(&msg);
        move.count = MSG_ReadByte(&msg);
        usercmd_t from{};
        for (int i = 0; i < move.count; i++) {
          usercmd_t to;
          MSG_ReadDeltaUsercmd(&msg, &from, &to);
          move.cmds.push_back(to);
          from = to;
        }
      } else {
        return move;
      }
    }
  }
};

TEST_F(PacketTest, EachCommandTravelsInTwoPacketsAndTheFieldsReadBack) {
  for (int frame = 1; frame <= 3; frame++) {
    com_frameTime += 50;
    cl.serverTime = 1000 * frame;
    CL_SendCmd();
    const Move move = TakeMove();
    EXPECT_EQ(move.serverId, 42);
    EXPECT_EQ(move.ack, -1) << "no valid snapshot yet";
    EXPECT_EQ(move.cmdNumber, frame);
    ASSERT_EQ(move.count, frame == 1 ? 1 : 2);
    EXPECT_EQ(move.cmds.back().serverTime, 1000 * frame);
  }
  cl.frame.valid = 1;
  cl.frame.messageNum = 9;
  com_frameTime += 50;
  CL_SendCmd();
  EXPECT_EQ(TakeMove().ack, 9);
  SetCvar("cl_nodelta", "1");
  com_frameTime += 50;
  CL_SendCmd();
  EXPECT_EQ(TakeMove().ack, -1);

  // Forty commands pending: the newest 32 go.
  cl.cmdNumber += 40;
  com_frameTime += 50;
  CL_SendCmd();
  EXPECT_EQ(TakeMove().count, 32);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "MAX_PACKET_USERCMDS\n");
  // After a stall the frame counts 200 ms; two commands at one time count 1 ms, not 0.
  com_frameTime += 5000;
  CL_SendCmd();
  EXPECT_EQ(frame_msec, 200u);
  CL_SendCmd();
  EXPECT_EQ(frame_msec, 1u);
}

TEST_F(PacketTest, ReliableCommandsThatDoNotFitWaitForTheNextPacket) {
  const std::string long1000(1000, 'r');
  for (int i = 0; i < 30; i++) CL_AddReliableCommand(long1000.c_str());
  CL_WritePacket();
  const Move first = TakeMove();
  ASSERT_FALSE(first.reliable.empty());
  EXPECT_LT(first.reliable.size(), 30u);
  EXPECT_EQ(first.reliable.front(), 1);
  // Acknowledge what went; the next packet carries on where the first stopped.
  clc.reliableAcknowledge = first.reliable.back();
  CL_WritePacket();
  const Move second = TakeMove();
  ASSERT_FALSE(second.reliable.empty());
  EXPECT_EQ(second.reliable.front(), first.reliable.back() + 1);
  EXPECT_EQ(second.reliable.back(), 30);

  // One command longer than a packet can never be sent.
  clc.reliableAcknowledge = clc.reliableSequence;
  CL_AddReliableCommand(std::string(20000, 'x').c_str());
  EXPECT_EQ(DropText([] { CL_WritePacket(); }), "CL_WritePacket: client command 31 does not fit in a packet");
  clc.reliableAcknowledge = clc.reliableSequence;  // as the drop's disconnect would leave it
}

}  // namespace
