// Delta coding of user commands and player states on the bit primitives of msg.cpp, with
// the field table playerStateFields and the "cl_shownet" trace of the player-state reader.
#include <cstddef>

#include "core/cvar.h"
#include "core/msg.h"

// Codes a user command or player state as its differences from an older record that both ends
// hold. A flag bit per field says whether it changed, and changed values follow at fixed widths;
// nothing on the wire names a field, so writer and reader must walk the same fields in the same
// order with matching widths. Player states go through playerStateFields first and psArrays
// second, their members handled as raw 32-bit words. The readers start from a copy of the old
// record and overwrite only what is flagged.
#define PSF(name, field, bits) {name, (int)offsetof(playerState_t, field), bits}

// Row order is wire order, so moving a row or changing a width changes the format for writer and
// reader alike. Each row must name a 4-byte member, since GetWord and SetWord move whole words.
const netField_t playerStateFields[NUM_PLAYERSTATE_FIELDS] = {
    PSF("commandTime", commandTime, 32),
    PSF("pm_type", pm_type, 8),
    PSF("bobCycle", bobCycle, 8),
    PSF("pm_flags", pm_flags, 32),
    PSF("pm_time", pm_time, -16),
    PSF("origin[0]", origin[0], 0),
    PSF("origin[1]", origin[1], 0),
    PSF("origin[2]", origin[2], 0),
    PSF("velocity[0]", velocity[0], 0),
    PSF("velocity[1]", velocity[1], 0),
    PSF("velocity[2]", velocity[2], 0),
    PSF("weaponTime", weaponTime, -16),
    PSF("weaponChargeTime", weaponChargeTime, 32),
    PSF("gravity", gravity, 16),
    PSF("leanofs", leanofs, -8),
    PSF("friction", friction, 16),
    PSF("speed", speed, 16),
    PSF("delta_angles[0]", delta_angles[0], 16),
    PSF("delta_angles[1]", delta_angles[1], 16),
    PSF("delta_angles[2]", delta_angles[2], 16),
    PSF("groundEntityNum", groundEntityNum, 10),
    PSF("legsAnim", legsAnim, 16),
    PSF("torsoAnim", torsoAnim, 16),
    PSF("movementDir", movementDir, 4),
    PSF("eFlags", eFlags, 32),
    PSF("eventSequence", eventSequence, 16),
    PSF("events[0]", events[0], 8),
    PSF("events[1]", events[1], 8),
    PSF("eventParms[0]", eventParms[0], -9),
    PSF("eventParms[1]", eventParms[1], -9),
    PSF("externalEvent", externalEvent, 8),
    PSF("externalEventParm", externalEventParm, 8),
    PSF("clientNum", clientNum, 32),
    PSF("weapon", weapon, 5),
    PSF("weaponstate", weaponstate, 4),
    PSF("batteryCharge", batteryCharge, 16),
    PSF("viewangles[0]", viewangles[0], 0),
    PSF("viewangles[1]", viewangles[1], 0),
    PSF("viewangles[2]", viewangles[2], 0),
    PSF("viewheight", viewheight, -8),
    PSF("damageEvent", damageEvent, 8),
    PSF("damageYaw", damageYaw, 8),
    PSF("damagePitch", damagePitch, -8),
    PSF("damageCount", damageCount, 8),
    PSF("forcePowersActive", forcePowersActive, 32),
    PSF("saberInFlight", saberInFlight, 8),
    PSF("viewEntity", viewEntity, 32),
    PSF("serverViewOrg[0]", serverViewOrg[0], 0),
    PSF("serverViewOrg[1]", serverViewOrg[1], 0),
    PSF("serverViewOrg[2]", serverViewOrg[2], 0),
    PSF("forceRageRecoveryTime", forceRageRecoveryTime, 32),
};

namespace {

// ---- user commands ----

void WriteDeltaField(msg_t* msg, int from, int to, int bits) {
  // An unchanged field costs one bit, a changed one 1 + bits, so 17 for a 16-bit angle.
  if (from == to) {
    MSG_WriteBits(msg, 0, 1);
    return;
  }
  MSG_WriteBits(msg, 1, 1);
  MSG_WriteBits(msg, to, bits);
}

int ReadDeltaField(msg_t* msg, int from, int bits) {
  // Past the end of the data the flag reads as 0, so a command cut short keeps the old values for
  // its remaining fields.
  return MSG_ReadBits(msg, 1) ? MSG_ReadBits(msg, bits) : from;
}

// ---- player states ----

// Floats that are whole numbers in this range go in 13 bits.
constexpr int FLOAT_INT_BITS = 13;
// 4096. Adding it moves -4096..4095 to 0..8191, which fills 13 bits without a sign: 100.0 travels
// as 4196.
constexpr int FLOAT_INT_BIAS = 1 << (FLOAT_INT_BITS - 1);

// AR_BITS32 and AR_LONG both take 32 bits but differ when the data runs short: MSG_ReadBits fills
// up with zeros, MSG_ReadLong gives -1 without reading. AR_SHORT_SIGNED adds a cast to short, so
// bit 15 becomes the sign.
enum arrayRead_t { AR_BITS32, AR_SHORT_SIGNED, AR_LONG, AR_SHORT };

struct psArray_t {
  const char* traceName;
  int offset;
  int count;
  int bits;  // written width
  // Must consume as many bits as the writer sends, 32 or 16, or everything after the array is
  // misread.
  arrayRead_t read;
};

// Wire order, which is not record order.
const psArray_t psArrays[] = {
    {"PS_STATS", (int)offsetof(playerState_t, stats), MAX_STATS, 32, AR_BITS32},
    {"PS_PERSISTANT", (int)offsetof(playerState_t, persistant), MAX_PERSISTANT, 16, AR_SHORT_SIGNED},
    {"PS_AMMO", (int)offsetof(playerState_t, ammo), MAX_AMMO, 16, AR_SHORT_SIGNED},
    {"PS_POWERUPS", (int)offsetof(playerState_t, powerups), MAX_POWERUPS, 32, AR_LONG},
    {"PS_INVENTORY", (int)offsetof(playerState_t, inventory), MAX_INVENTORY, 16, AR_SHORT},
};
static_assert(MAX_STATS <= 16 && MAX_PERSISTANT <= 16 && MAX_AMMO <= 16 && MAX_POWERUPS <= 16 &&
                  MAX_INVENTORY <= 16,
              "array masks are 16 bits");

// Copies the bits whatever the member's type, so floats are compared by pattern: -0.0 differs from
// +0.0, and a NaN with the same bits counts as unchanged.
int GetWord(const playerState_t* ps, int offset) {
  int v;
  memcpy(&v, (const byte*)ps + offset, sizeof(v));
  return v;
}

void SetWord(playerState_t* ps, int offset, int v) { memcpy((byte*)ps + offset, &v, sizeof(v)); }

long long BitPosition(const msg_t* msg) {
  // A partly used byte is already counted in readcount, so it is taken off again: readcount 3 with
  // bit 5 is position 21, with bit 0 it is 24.
  return msg->bit ? (long long)(msg->readcount - 1) * 8 + msg->bit : (long long)msg->readcount * 8;
}

}  // namespace

void MSG_WriteDeltaUsercmd(msg_t* msg, const usercmd_t* from, const usercmd_t* to) {
  WriteDeltaField(msg, from->serverTime, to->serverTime, 32);
  WriteDeltaField(msg, from->angles[0], to->angles[0], 16);
  WriteDeltaField(msg, from->angles[1], to->angles[1], 16);
  WriteDeltaField(msg, from->angles[2], to->angles[2], 16);
  WriteDeltaField(msg, from->forwardMove, to->forwardMove, 8);
  WriteDeltaField(msg, from->rightMove, to->rightMove, 8);
  WriteDeltaField(msg, from->upMove, to->upMove, 8);
  WriteDeltaField(msg, from->buttons, to->buttons, 16);
  WriteDeltaField(msg, from->weapon, to->weapon, 8);
  WriteDeltaField(msg, from->commandCode, to->commandCode, 8);
}

void MSG_ReadDeltaUsercmd(msg_t* msg, const usercmd_t* from, usercmd_t* to) {
  const usercmd_t base = *from;  // from and to may be the same record
  *to = base;
  to->serverTime = ReadDeltaField(msg, base.serverTime, 32);
  to->angles[0] = ReadDeltaField(msg, base.angles[0], 16);
  to->angles[1] = ReadDeltaField(msg, base.angles[1], 16);
  to->angles[2] = ReadDeltaField(msg, base.angles[2], 16);
  // The moves are written as 8 plain bits; the negative width brings the sign back, so -127 goes
  // out as 0x81 and returns as -127.
  to->forwardMove = (signed char)ReadDeltaField(msg, base.forwardMove, -8);
  to->rightMove = (signed char)ReadDeltaField(msg, base.rightMove, -8);
  to->upMove = (signed char)ReadDeltaField(msg, base.upMove, -8);
  to->buttons = ReadDeltaField(msg, base.buttons, 16);
  to->weapon = (byte)ReadDeltaField(msg, base.weapon, 8);
  to->commandCode = (byte)ReadDeltaField(msg, base.commandCode, 8);
}

void MSG_WriteDeltaPlayerstate(msg_t* msg, const playerState_t* from, const playerState_t* to) {
  static const playerState_t zero{};
  if (!from) from = &zero;

  // Two identical states still cost a flag for each of the 51 fields and 5 arrays, 56 bits.
  for (const netField_t& field : playerStateFields) {
    int fromWord = GetWord(from, field.offset);
    int toWord = GetWord(to, field.offset);
    if (fromWord == toWord) {
      MSG_WriteBits(msg, 0, 1);
      continue;
    }
    MSG_WriteBits(msg, 1, 1);

    if (field.bits) {
      // A change to zero takes two bits in all. Other values take 2 plus the field's width, 18 for
      // pm_time, and must fit that width to arrive intact.
      if (toWord == 0) {
        MSG_WriteBits(msg, 0, 1);
      } else {
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, toWord, field.bits);
      }
      continue;
    }

    float f;
    memcpy(&f, &toWord, sizeof(f));
    // -0.0 passes this test too, although its word differs from that of +0.0.
    if (f == 0.0f) {
      MSG_WriteBits(msg, 0, 1);
      continue;
    }
    MSG_WriteBits(msg, 1, 1);
    // The range test comes first so that NaN and huge values never reach the int cast.
    if (f >= -FLOAT_INT_BIAS && f <= FLOAT_INT_BIAS - 1 && (float)(int)f == f) {
      // Counting the three flags, a whole number takes 16 bits; the other branch takes 35, as the
      // float's entire bit pattern goes out.
      MSG_WriteBits(msg, 0, 1);
      MSG_WriteBits(msg, (int)f + FLOAT_INT_BIAS, FLOAT_INT_BITS);
    } else {
      MSG_WriteBits(msg, 1, 1);
      MSG_WriteBits(msg, toWord, 32);
    }
  }

  for (const psArray_t& array : psArrays) {
    const int* fromArr = (const int*)((const byte*)from + array.offset);
    const int* toArr = (const int*)((const byte*)to + array.offset);
    // Bit i stands for element i. If elements 0 and 2 changed, the mask is 5 and two values
    // follow, lowest index first.
    int mask = 0;
    for (int i = 0; i < array.count; i++) {
      if (fromArr[i] != toArr[i]) mask |= 1 << i;
    }
    if (!mask) {
      MSG_WriteBits(msg, 0, 1);
      continue;
    }
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, mask, 16);
    for (int i = 0; i < array.count; i++) {
      if (mask & (1 << i)) MSG_WriteBits(msg, toArr[i], array.bits);
    }
  }
}

void MSG_ReadDeltaPlayerstate(msg_t* msg, const playerState_t* from, playerState_t* to) {
  static const playerState_t zero{};
  const playerState_t base = from ? *from : zero;  // from and to may be the same record
  *to = base;

  // The variable belongs to the client and may not exist.
  int shownet = Cvar_VariableIntegerValue("cl_shownet");
  // Values of 2 and up, or -2, trace the fields. A field that changed to zero is not printed.
  bool trace = shownet > 1 || shownet == -2;
  long long startBit = BitPosition(msg);
  if (trace) Com_Printf("%3i: playerstate ", msg->readcount);

  for (const netField_t& field : playerStateFields) {
    if (!MSG_ReadBits(msg, 1)) continue;  // unchanged: already copied from base

    if (field.bits) {
      // Reads the second flag, which tells zero from a value that follows; a zero has no value
      // bits to consume.
      int value = MSG_ReadBits(msg, 1) ? MSG_ReadBits(msg, field.bits) : 0;
      SetWord(to, field.offset, value);
      if (trace && value) Com_Printf("%s:%i ", field.name, value);
      continue;
    }

    if (!MSG_ReadBits(msg, 1)) {
      SetWord(to, field.offset, 0);  // +0.0, whichever zero was sent
      continue;
    }
    if (!MSG_ReadBits(msg, 1)) {
      int whole = MSG_ReadBits(msg, FLOAT_INT_BITS) - FLOAT_INT_BIAS;
      float f = (float)whole;
      memcpy((byte*)to + field.offset, &f, sizeof(f));
      if (trace && whole) Com_Printf("%s:%i ", field.name, whole);
    } else {
      int word = MSG_ReadBits(msg, 32);
      SetWord(to, field.offset, word);
      float f;
      memcpy(&f, &word, sizeof(f));
      if (trace && word) Com_Printf("%s:%f ", field.name, f);
    }
  }

  for (const psArray_t& array : psArrays) {
    if (!MSG_ReadBits(msg, 1)) continue;
    // Array names appear at exactly 4, a level that also turns on the field trace.
    if (shownet == 4) Com_Printf("%s ", array.traceName);
    int* toArr = (int*)((byte*)to + array.offset);
    // A mask of -1 from exhausted data marks every element; bits past the array's end
    // would index outside the record and are ignored.
    int mask = MSG_ReadShort(msg) & ((1 << array.count) - 1);
    for (int i = 0; i < array.count; i++) {
      if (!(mask & (1 << i))) continue;
      switch (array.read) {
        case AR_BITS32: toArr[i] = MSG_ReadBits(msg, 32); break;
        case AR_SHORT_SIGNED: toArr[i] = (short)MSG_ReadShort(msg); break;
        case AR_LONG: toArr[i] = MSG_ReadLong(msg); break;
        case AR_SHORT: toArr[i] = MSG_ReadShort(msg); break;
      }
    }
  }

  // Measured in bits because a state need not start or end on a byte boundary.
  if (trace) Com_Printf(" (%i bits)\n", (int)(BitPosition(msg) - startBit));
}
