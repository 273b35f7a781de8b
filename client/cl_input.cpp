// User commands: the "+"/"-" button commands, keyboard turning and movement, the mouse and
// joystick, one command built per frame, and the packet of reliable and user commands.
#include <algorithm>
#include <cmath>

#include "client/cl_local.h"
#include "menus/menus.h"

// Gathers keys, mouse and joystick into one user command at a time and sends the recent ones to
// the server. Button commands change kbutton_t states, while mouse and joystick events wait in cl
// until CL_CreateCmd reads them. CL_SendCmd must set frame_msec first, because key fractions and
// mouse speed are divided by it; it then stores the command in the cl.cmds ring and calls
// CL_WritePacket when a packet is due. cl.viewAngles lasts from one command to the next: turning
// input changes it in place, and each command carries a converted copy.
kbutton_t in_buttons[NUM_IN_BUTTONS];
kbutton_t in_up, in_down, in_left, in_right, in_forward, in_back, in_lookup, in_lookdown, in_strafe,
    in_moveleft, in_moveright, in_speed;
int in_mlooking;
// A one-shot request: CL_CreateCmd replaces the view angles with cl_overriddenAngles and clears
// the flag.
int cl_overrideAngles;
vec3_t cl_overriddenAngles;
// Zero means no override. Otherwise it stands in for m_yaw with the mouse, and five times its
// value scales the turning speed of the keys.
float cl_mYawOverride;
float cl_mPitchOverride;
unsigned frame_msec;
cvar_t* cl_nodelta;
cvar_t* cl_debugMove;

namespace {

int old_com_frameTime;

constexpr float WALK_SPEED = 64;
constexpr float RUN_SPEED = 127;
// The same bit that in_buttons[4] sets in CL_CreateCmd, since 1 << 4 is 16.
constexpr int BUTTON_WALKING = 16;

// One "+"/"-" pair: the name without its sign and the button it drives.
struct ButtonCommand {
  const char* name;
  kbutton_t* button;
};

// Several names may drive one button, as "attack" and "button0" do. A new row is enough to add a
// pair, because registration and removal both walk this table.
const ButtonCommand buttonCommands[] = {
    {"moveup", &in_up}, {"movedown", &in_down}, {"left", &in_left}, {"right", &in_right},
    {"forward", &in_forward}, {"back", &in_back}, {"lookup", &in_lookup},
    {"lookdown", &in_lookdown}, {"strafe", &in_strafe}, {"moveleft", &in_moveleft},
    {"moveright", &in_moveright}, {"speed", &in_speed},
    {"attack", &in_buttons[0]}, {"force_lightning", &in_buttons[1]}, {"useforce", &in_buttons[2]},
    {"force_drain", &in_buttons[3]}, {"walk", &in_buttons[4]}, {"use", &in_buttons[5]},
    {"force_grip", &in_buttons[6]}, {"altattack", &in_buttons[7]}, {"forcefocus", &in_buttons[8]},
    {"block", &in_buttons[8]},
    {"button0", &in_buttons[0]}, {"button1", &in_buttons[1]}, {"button2", &in_buttons[2]},
    {"button3", &in_buttons[3]}, {"button4", &in_buttons[4]}, {"button5", &in_buttons[5]},
    {"button6", &in_buttons[6]}, {"button7", &in_buttons[7]}, {"button8", &in_buttons[8]},
    {"button9", &in_buttons[9]}, {"button10", &in_buttons[10]}, {"button11", &in_buttons[11]},
    {"button12", &in_buttons[12]}, {"button13", &in_buttons[13]}, {"button14", &in_buttons[14]},
    {"button15", &in_buttons[15]},
};
constexpr int NUM_BUTTON_COMMANDS = sizeof(buttonCommands) / sizeof(buttonCommands[0]);

// The command functions take no arguments, so each pair is instantiated for its table row.
template <int N>
void ButtonDown() {
  IN_KeyDown(buttonCommands[N].button);
}
template <int N>
void ButtonUp() {
  IN_KeyUp(buttonCommands[N].button);
}
template <int... N>
void RegisterButtons(std::integer_sequence<int, N...>) {
  (Cmd_AddCommand(va("+%s", buttonCommands[N].name), ButtonDown<N>), ...);
  (Cmd_AddCommand(va("-%s", buttonCommands[N].name), ButtonUp<N>), ...);
}

void IN_CenterView() {
  // Sets the pitch to the negative of the server's delta, so that the two add up to zero. A delta
  // of 8192 is 45 degrees and gives a pitch of -45.
  cl.viewAngles[PITCH] = -static_cast<float>(cl.frame.ps.delta_angles[PITCH]) * 360.0f / 65536.0f;
}
void IN_MLookDown() { in_mlooking = 1; }
void IN_MLookUp() {
  in_mlooking = 0;
  if (!cl_freelook->integer) IN_CenterView();
}

// "useGivenForce n": a one-shot command code for the next user command.
void IN_UseGivenForce() {
  static const int codes[16] = {1, 0, 2, 3, 4, 5, 6, 7, 0, 0, 0, 8, 9, 10, 11, 12};
  const int n = atoi(Cmd_Argv(1));
  // A zero in the table means that number has no code: 11 gives code 8, while 1, 8, 9 and 10 do
  // nothing.
  if (n < 0 || n > 15 || !codes[n]) return;
  cl.commandCode = static_cast<byte>(codes[n]);
  cl.commandCodePending = 1;
}

// The commands CL_InitInput adds by hand; one added there needs its name here too, or shutdown
// leaves it registered.
const char* const otherCommands[] = {"+mlook", "-mlook", "centerview", "useGivenForce"};

void CL_AdjustAngles() {
  float speed = 0.001f * cls.frameTime;
  if (in_speed.active) speed *= cl_anglespeedkey->value;

  // CL_KeyState uses up the time it reads. While strafing, left and right are not read here, so
  // that CL_KeyMove still finds their time and turns it into sideways movement.
  if (!in_strafe.active) {
    const float yaw = cl_mYawOverride ? 5 * cl_mYawOverride : 1;
    // Degrees per second times seconds times the held fraction: a 50 ms frame at a yaw speed of
    // 140 turns 7 degrees for a key held throughout.
    cl.viewAngles[YAW] -= yaw * speed * cl_yawspeed->value * CL_KeyState(&in_right);
    cl.viewAngles[YAW] += yaw * speed * cl_yawspeed->value * CL_KeyState(&in_left);
  }
  const float pitch = cl_mPitchOverride ? 5 * cl_mPitchOverride : 1;
  cl.viewAngles[PITCH] -= pitch * speed * cl_pitchspeed->value * CL_KeyState(&in_lookup);
  cl.viewAngles[PITCH] += pitch * speed * cl_pitchspeed->value * CL_KeyState(&in_lookdown);
}

void CL_KeyMove(usercmd_t* cmd) {
  float movespeed;
  // The speed key reverses cl_run: with cl_run 1 holding it walks, with cl_run 0 holding it runs.
  // The comparison needs cl_run to be exactly 0 or 1.
  if (in_speed.active == cl_run->integer) {
    movespeed = WALK_SPEED;
    cmd->buttons |= BUTTON_WALKING;
  } else {
    movespeed = RUN_SPEED;
    cmd->buttons &= ~BUTTON_WALKING;
  }

  int side = 0, up = 0, forward = 0;
  auto add = [movespeed](int& v, kbutton_t* b, int sign) {
    // Contributions add up, so opposite keys cancel. With strafe on, "right" and "moveright"
    // together reach 254 at a run, which is why the sums are clamped before they become signed
    // bytes.
    v = static_cast<int>(v + sign * movespeed * CL_KeyState(b));
  };
  if (in_strafe.active) {
    add(side, &in_right, 1);
    add(side, &in_left, -1);
  }
  add(side, &in_moveright, 1);
  add(side, &in_moveleft, -1);
  add(up, &in_up, 1);
  add(up, &in_down, -1);
  add(forward, &in_forward, 1);
  add(forward, &in_back, -1);

  cmd->forwardMove = static_cast<signed char>(ClampChar(forward));
  cmd->rightMove = static_cast<signed char>(ClampChar(side));
  cmd->upMove = static_cast<signed char>(ClampChar(up));
}

// A mouse move as a command's signed byte. It is held in float first: a fast mouse at a high
// sensitivity, or a scale the client game set, would overflow the int.
signed char MouseMoveByte(float v) {
  // std::clamp lets a NaN through, and converting one to int is undefined, so it is caught first.
  if (std::isnan(v)) return 0;
  return static_cast<signed char>(ClampChar(static_cast<int>(std::clamp(v, -128.0f, 127.0f))));
}

// An angle as a command carries it, 65536 to the turn. Whole turns go first, in double, so
// that an angle grown huge over a long game, or not a number, cannot overflow the int.
int AngleToCommand(float degrees) {
  if (!std::isfinite(degrees)) return 0;
  const double turn = std::fmod(static_cast<double>(degrees), 360.0);
  // The mask wraps negative angles into the same turn: -90 degrees is -16384, which becomes 49152.
  return static_cast<int>(turn * 65536 / 360) & 0xFFFF;
}

void CL_MouseMove(usercmd_t* cmd) {
  float mx, my;
  if (m_filter->integer) {
    // The filter averages the motion of this command with that of the one before, which the other
    // slot still holds.
    mx = (static_cast<float>(cl.mouseDx[0]) + static_cast<float>(cl.mouseDx[1])) * 0.5f;
    my = (static_cast<float>(cl.mouseDy[0]) + static_cast<float>(cl.mouseDy[1])) * 0.5f;
  } else {
    mx = static_cast<float>(cl.mouseDx[cl.mouseIndex]);
    my = static_cast<float>(cl.mouseDy[cl.mouseIndex]);
  }
  // From here on new motion collects in the other slot, which must be emptied first; the one just
  // read is kept for the next filtered move.
  cl.mouseIndex ^= 1;
  cl.mouseDx[cl.mouseIndex] = 0;
  cl.mouseDy[cl.mouseIndex] = 0;

  const float lengthSquared = mx * mx + my * my;
  // The reciprocal of Y_rsqrt is the length of the move, so rate is counts per millisecond: a move
  // of 3 by 4 within 10 ms gives about 0.5. No motion skips the reciprocal of zero.
  const float rate = lengthSquared > 0 ? (1.0f / Y_rsqrt(lengthSquared)) / static_cast<float>(frame_msec) : 0.0f;
  const float accel = (cl_mouseAccel->value * rate + cl_sensitivity->value) * cl.cgameSensitivity;
  if (rate && cl_showMouseRate->integer) Com_Printf("%f : %f\n", rate, accel);

  mx *= accel;
  my *= accel;
  if (!mx && !my) return;

  if (in_strafe.active) {
    cmd->rightMove = MouseMoveByte(cmd->rightMove + m_side->value * mx);
  } else {
    cl.viewAngles[YAW] -= mx * (cl_mYawOverride ? cl_mYawOverride : m_yaw->value);
  }

  if ((in_mlooking || cl_freelook->integer) && !in_strafe.active) {
    if (!cl_mPitchOverride) {
      cl.viewAngles[PITCH] += m_pitch->value * my;
    } else if (m_pitch->value > 0) {
      cl.viewAngles[PITCH] += cl_mPitchOverride * my;
    } else {
      cl.viewAngles[PITCH] -= cl_mPitchOverride * my;
    }
  } else {
    cmd->forwardMove = MouseMoveByte(cmd->forwardMove - m_forward->value * my);
  }
}

void CL_JoystickMove(usercmd_t* cmd) {
  const int mode = Cvar_VariableIntegerValue("in_joystick");
  if (mode == 0) return;
  const int* axis = cl.joystickAxis;
  if (mode == 2) {
    // Deflections of 29 or less are ignored, leaving the keyboard's value in place. Larger ones
    // replace it, and the low byte keeps the sign only for values within -128 to 127.
    if (abs(axis[1]) > 29) cmd->forwardMove = static_cast<signed char>(axis[1] & 0xFF);
    if (abs(axis[0]) > 29) cmd->rightMove = static_cast<signed char>(axis[0] & 0xFF);
    cl.viewAngles[YAW] -= (cl_yawspeed->value / 100.0f) * axis[4] / 1024.0f;
    cl.viewAngles[PITCH] += (cl_pitchspeed->value / 100.0f) * axis[5] / 1024.0f;
    return;
  }
  if (in_speed.active == cl_run->integer) cmd->buttons |= BUTTON_WALKING;
  float anglespeed = 0.001f * cls.frameTime;
  if (in_speed.active) anglespeed *= cl_anglespeedkey->value;
  if (in_strafe.active) {
    // Adds to what keys and mouse have already put in the command, so the sum is clamped again.
    cmd->rightMove = static_cast<signed char>(ClampChar(cmd->rightMove + axis[0]));
  } else {
    cl.viewAngles[YAW] += axis[0] * (cl_mYawOverride ? 5 * cl_mYawOverride : cl_yawspeed->value / 100.0f * anglespeed);
  }
  if (in_mlooking) {
    cl.viewAngles[PITCH] += axis[1] * (cl_mPitchOverride ? 5 * cl_mPitchOverride : cl_pitchspeed->value / 100.0f * anglespeed);
  } else {
    cmd->forwardMove = static_cast<signed char>(ClampChar(cmd->forwardMove + axis[1]));
  }
  cmd->upMove = static_cast<signed char>(ClampChar(cmd->upMove + axis[2]));
}

// The reliable commands not yet acknowledged that fit, oldest first; the rest wait for the
// next packet. Returns false when the first of them cannot fit even an empty packet.
bool CL_WriteReliableCommands(msg_t* buf) {
  // Matches what CL_WritePacket writes: the opcode, five longs, the count byte, and 40 bytes
  // allowed for each command.
  constexpr int MOVE_ROOM = 1 + 5 * 4 + 1 + MAX_PACKET_USERCMDS * 40;  // kept for the move
  for (int i = clc.reliableAcknowledge + 1; i <= clc.reliableSequence; i++) {
    const char* text = clc.reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)];
    if (!text) text = "";
    // Opcode, sequence number, text and terminator: a text of 6 characters needs 12 bytes.
    const int need = 1 + 4 + static_cast<int>(strlen(text)) + 1;
    if (buf->cursize + need + MOVE_ROOM > buf->maxsize) {
      return i != clc.reliableAcknowledge + 1;  // the first meets an empty packet
    }
    MSG_WriteByte(buf, clc_clientCommand);
    MSG_WriteLong(buf, i);
    MSG_WriteString(buf, text);
  }
  return true;
}

}  // namespace

void IN_KeyDown(kbutton_t* b) {
  const char* c = Cmd_Argv(1);
  const int k = c[0] ? atoi(c) : -1;
  if (k == b->down[0] || k == b->down[1]) return;  // repeating key
  // Zero marks a free slot, so two keys can hold one button. Typed without a key number, the
  // command stores -1, which stays until a bare "-" command releases it.
  if (!b->down[0]) {
    b->down[0] = k;
  } else if (!b->down[1]) {
    b->down[1] = k;
  } else {
    Com_Printf("Three keys down for a button!\n");
    return;
  }
  // A second key on a button already held must not restart its time.
  if (b->active) return;
  b->downtime = static_cast<unsigned>(atoi(Cmd_Argv(2)));
  b->active = 1;
  // Outlives the release, so a tap that starts and ends between two commands still sets its bit in
  // CL_CreateCmd.
  b->wasPressed = 1;
}

void IN_KeyUp(kbutton_t* b) {
  const char* c = Cmd_Argv(1);
  if (!c[0]) {  // typed at the console: release everything
    b->down[0] = b->down[1] = 0;
    b->active = 0;
    return;
  }
  const int k = atoi(c);
  if (b->down[0] == k) {
    b->down[0] = 0;
  } else if (b->down[1] == k) {
    b->down[1] = 0;
  } else {
    return;  // a release without its press
  }
  if (b->down[0] || b->down[1]) return;  // still held by the other key

  b->active = 0;
  const unsigned uptime = static_cast<unsigned>(atoi(Cmd_Argv(2)));
  if (uptime) {
    // Banks the held time for CL_KeyState: pressed at 1000 and released at 1030 adds 30 ms.
    // Without a release time, half a frame is assumed.
    b->msec += uptime - b->downtime;
  } else {
    b->msec += frame_msec / 2;
  }
}

// Returns the part of the frame the key was held, from 0 to 1, and uses it up: a second call in
// the same frame gets 0 for a key with a press time. Pressed 5 ms before com_frameTime in a 20 ms
// frame, a key gives 0.25.
float CL_KeyState(kbutton_t* key) {
  int msec = static_cast<int>(key->msec);
  key->msec = 0;
  if (key->active) {
    if (!key->downtime) {
      // With no press time the whole clock value is taken, which the clamp below normally brings
      // down to a full frame.
      msec = com_frameTime;
    } else {
      msec += com_frameTime - static_cast<int>(key->downtime);
    }
    // Time up to now is counted; the next call or the release measures from here.
    key->downtime = static_cast<unsigned>(com_frameTime);
  }
  float val = static_cast<float>(msec) / static_cast<float>(frame_msec);
  if (val < 0) val = 0;
  if (val > 1) val = 1;
  return val;
}

void CL_MouseEvent(int dx, int dy, int) {
  if (Key_GetCatcher() & CATCHER_MENUS) {
    _UI_MouseEvent(dx, dy);
    return;
  }
  // Motion piles up while no frame takes it (a frozen or a long frame): held at the int's ends.
  cl.mouseDx[cl.mouseIndex] = Com_ClampToInt(static_cast<int64_t>(cl.mouseDx[cl.mouseIndex]) + dx);
  cl.mouseDy[cl.mouseIndex] = Com_ClampToInt(static_cast<int64_t>(cl.mouseDy[cl.mouseIndex]) + dy);
}

void CL_JoystickEvent(int axis, int value, int) {
  if (axis < 0 || axis >= 6) Com_Error(ERR_DROP, "CL_JoystickEvent: bad axis %i", axis);
  // Holds the latest position, not a sum. Reading does not clear it, so a stick held still keeps
  // acting on each command.
  cl.joystickAxis[axis] = value;
}

usercmd_t CL_CreateCmd() {
  vec3_t oldAngles;
  VectorCopy(cl.viewAngles, oldAngles);

  CL_AdjustAngles();

  usercmd_t cmd;
  memset(&cmd, 0, sizeof(cmd));
  int buttons = 0;
  for (int i = 0; i < NUM_IN_BUTTONS; i++) {
    if (in_buttons[i].active || in_buttons[i].wasPressed) buttons |= 1 << i;
    in_buttons[i].wasPressed = 0;
  }
  if (buttons) cmd.buttons = buttons;

  // The order matters: CL_KeyMove assigns the three moves, and mouse and joystick then build on
  // them.
  CL_KeyMove(&cmd);
  CL_MouseMove(&cmd);
  CL_JoystickMove(&cmd);

  // One command may change the pitch by at most 90 degrees: from 10 to 150 is cut to 100.
  if (cl.viewAngles[PITCH] - oldAngles[PITCH] > 90) {
    cl.viewAngles[PITCH] = oldAngles[PITCH] + 90;
  } else if (oldAngles[PITCH] - cl.viewAngles[PITCH] > 90) {
    cl.viewAngles[PITCH] = oldAngles[PITCH] - 90;
  }

  // Comes after the pitch limit, so forced angles are taken in full, and before the conversion
  // below, so this very command carries them.
  if (cl_overrideAngles) {
    VectorCopy(cl_overriddenAngles, cl.viewAngles);
    cl_overrideAngles = 0;
  }

  cmd.weapon = static_cast<byte>(cl.cgameUserCmdValue);
  if (cl.commandCodePending) {
    cmd.commandCode = cl.commandCode;
    cl.commandCodePending = 0;
  }
  cmd.serverTime = cl.serverTime;
  for (int i = 0; i < 3; i++) cmd.angles[i] = AngleToCommand(cl.viewAngles[i]);

  if (cl_debugMove->integer == 1) SCR_DebugGraph(fabsf(cl.viewAngles[YAW] - oldAngles[YAW]), 0);
  if (cl_debugMove->integer == 2) SCR_DebugGraph(fabsf(cl.viewAngles[PITCH] - oldAngles[PITCH]), 0);
  return cmd;
}

void CL_SendCmd() {
  if (cls.state < CONN_CONNECTED) return;
  if (com_sv_running && com_sv_running->integer && sv_paused && sv_paused->integer && cl_paused &&
      cl_paused->integer) {
    return;
  }

  // A stall, or two commands in one engine frame, must not divide by zero below.
  frame_msec = static_cast<unsigned>(com_frameTime - old_com_frameTime);
  // After a long stall, key fractions are measured against at most 200 ms.
  if (frame_msec > 200) frame_msec = 200;
  if (frame_msec == 0) frame_msec = 1;
  old_com_frameTime = com_frameTime;

  cl.cmdNumber++;
  cl.cmds[cl.cmdNumber & CMD_MASK] = CL_CreateCmd();

  // Commands are still built during a cinematic, which uses up key and mouse input; only the
  // sending is skipped.
  if (cls.state == CONN_CINEMATIC || CL_IsRunningInGameCinematic()) return;
  // Outside the primed and active states, one packet a second is enough.
  if (cls.state != CONN_PRIMED && cls.state != CONN_ACTIVE &&
      cls.realTime - clc.lastPacketSentTime < 1000) {
    return;
  }
  CL_WritePacket();
}

void CL_WritePacket() {
  if (cls.state == CONN_CINEMATIC || CL_IsRunningInGameCinematic()) return;

  byte data[CL_PACKET_BUFFER];
  msg_t buf;
  MSG_Init(&buf, data, sizeof(data));

  if (!CL_WriteReliableCommands(&buf)) {
    Com_Error(ERR_DROP, "CL_WritePacket: client command %i does not fit in a packet",
              clc.reliableAcknowledge + 1);
  }

  if (cl_packetdup->integer < 0) {
    Cvar_Set("cl_packetdup", "0");
  } else if (cl_packetdup->integer > 5) {
    Cvar_Set("cl_packetdup", "5");
  }
  // Picks the packet whose commands count as delivered. With outgoing sequence 10 and cl_packetdup
  // 1 that is packet 8, so commands first sent in packet 9 go out again and survive the loss of
  // one packet.
  const int oldPacketNum = (clc.netchan.outgoingSequence - 1 - cl_packetdup->integer) & PACKET_MASK;
  int count = cl.cmdNumber - cl.packetCmdNumber[oldPacketNum];
  if (count > MAX_PACKET_USERCMDS) {
    // The loop below counts back from cmdNumber, so the cap drops the oldest commands and keeps
    // the newest.
    count = MAX_PACKET_USERCMDS;
    Com_Printf("MAX_PACKET_USERCMDS\n");
  }
  if (count >= 1) {
    MSG_WriteByte(&buf, clc_move);
    MSG_WriteLong(&buf, clc.serverCommandSequence);
    MSG_WriteLong(&buf, cl.serverId);
    MSG_WriteLong(&buf, cls.realTime);
    // -1 asks for a full snapshot; otherwise the server may send changes against this frame.
    MSG_WriteLong(&buf, (cl_nodelta->integer || !cl.frame.valid) ? -1 : cl.frame.messageNum);
    MSG_WriteLong(&buf, cl.cmdNumber);
    MSG_WriteByte(&buf, count);
    usercmd_t nullcmd;
    memset(&nullcmd, 0, sizeof(nullcmd));
    const usercmd_t* oldcmd = &nullcmd;
    for (int i = 0; i < count; i++) {
      // Oldest first: with cmdNumber 100 and count 3 this gives 98, 99 and 100. Each is coded
      // against the one before, the first against zeros, so the reader must decode them in the
      // same order.
      const usercmd_t* cmd = &cl.cmds[(cl.cmdNumber - count + i + 1) & CMD_MASK];
      MSG_WriteDeltaUsercmd(&buf, oldcmd, cmd);
      oldcmd = cmd;
    }
  }

  const int packetNum = clc.netchan.outgoingSequence & PACKET_MASK;
  cl.packetTime[packetNum] = cls.realTime;
  // Later packets look this up through oldPacketNum to find which commands to send again.
  cl.packetCmdNumber[packetNum] = cl.cmdNumber;
  clc.lastPacketSentTime = cls.realTime;
  Netchan_Transmit(&clc.netchan, buf.cursize, buf.data);
}

void CL_InitInput() {
  RegisterButtons(std::make_integer_sequence<int, NUM_BUTTON_COMMANDS>());
  Cmd_AddCommand("+mlook", IN_MLookDown);
  Cmd_AddCommand("-mlook", IN_MLookUp);
  Cmd_AddCommand("centerview", IN_CenterView);
  Cmd_AddCommand("useGivenForce", IN_UseGivenForce);
  cl_nodelta = Cvar_Get("cl_nodelta", "0", 0);
  cl_debugMove = Cvar_Get("cl_debugMove", "0", 0);
}

void CL_ShutdownInput() {
  for (const ButtonCommand& b : buttonCommands) {
    Cmd_RemoveCommand(va("+%s", b.name));
    Cmd_RemoveCommand(va("-%s", b.name));
  }
  for (const char* name : otherCommands) Cmd_RemoveCommand(name);
}

void CL_ResetInputState() {
  memset(in_buttons, 0, sizeof(in_buttons));
  for (kbutton_t* b : {&in_up, &in_down, &in_left, &in_right, &in_forward, &in_back, &in_lookup,
                       &in_lookdown, &in_strafe, &in_moveleft, &in_moveright, &in_speed}) {
    *b = kbutton_t{};
  }
  in_mlooking = 0;
  cl_overrideAngles = 0;
  VectorClear(cl_overriddenAngles);
  cl_mYawOverride = cl_mPitchOverride = 0;
  // Keeps CL_KeyState from dividing by zero before the next CL_SendCmd; the line below keeps time
  // before the reset out of the next frame length.
  frame_msec = 1;
  old_com_frameTime = com_frameTime;
}
