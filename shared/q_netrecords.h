// The records that cross the network layer: one frame of player input, the player's
// simulated state and an entity's networked state. The game-logic module sees them too.
#pragma once

#include "shared/q_shared.h"

#define GENTITYNUM_BITS 10
#define MAX_GENTITIES (1 << GENTITYNUM_BITS)
#define ENTITYNUM_NONE (MAX_GENTITIES - 1)   // no entity; also ends a snapshot's entity list
#define ENTITYNUM_WORLD (MAX_GENTITIES - 2)  // a trace that hit the world

#define MAX_STATS 16
// The stats the engine and the menus read: the player's health and the bits of the weapons held.
#define STAT_HEALTH 0
#define STAT_WEAPONS 2
#define MAX_PERSISTANT 16
#define MAX_POWERUPS 16
#define MAX_AMMO 10
#define MAX_INVENTORY 15
#define NUM_FORCE_POWERS 16

// One frame of player input. Only the low 16 bits of buttons travel in messages.
typedef struct usercmd_s {
  int serverTime;
  int buttons;
  byte weapon;
  int angles[3];  // 16-bit angle values (0-65535)
  byte commandCode;  // one-shot command, 0 = none
  signed char forwardMove, rightMove, upMove;
} usercmd_t;

// The player's simulated state, owned by the game-logic module. The engine touches only
// the fields of playerStateFields and the five arrays; the rest belongs to the module.
typedef struct playerState_s {
  int commandTime;
  int pm_type;
  int bobCycle;
  int pm_flags;
  int pm_time;
  vec3_t origin;
  vec3_t velocity;
  int weaponTime;
  int weaponChargeTime;
  int gravity;
  int leanofs;
  int friction;
  int speed;
  int delta_angles[3];
  int groundEntityNum;
  int legsAnim;
  int legsAnimTimer;
  int torsoAnim;
  int torsoAnimTimer;
  int movementDir;
  int eFlags;
  int eventSequence;
  int events[2];
  int eventParms[2];
  int externalEvent;
  int externalEventParm;
  int clientNum;
  int weapon;
  int weaponstate;
  int batteryCharge;
  vec3_t viewangles;
  float legsYaw;  // yaw of the skeletal model for traces against the player
  int viewheight;
  int damageEvent;
  int damageYaw;
  int damagePitch;
  int damageCount;
  int stats[MAX_STATS];  // stats[0] is health
  int persistant[MAX_PERSISTANT];
  int powerups[MAX_POWERUPS];
  int ammo[MAX_AMMO];
  int inventory[MAX_INVENTORY];
  vec3_t serverViewOrg;
  int saberInFlight;
  int viewEntity;
  int forcePowersActive;  // bit 15: the sight power
  int forcePowersKnown;
  int forcePowerLevel[NUM_FORCE_POWERS];
  int saberStylesKnown;
  int saberStyle;
  int forceRageRecoveryTime;

  // What the game module carries across a level transition beyond the fields above; the
  // engine formats it into "playersave" in this order and never interprets it.
  int carriedInts[5];
  struct carriedGroup_s {
    const char* name;  // may be null
    struct {
      int first;
      int second;
    } records[8];
  } carriedGroups[2];
  int carriedTail[4];
} playerState_t;

// The networked state of one entity, owned by the module's entity records. The engine
// copies it whole; number is always its first word.
typedef struct entityState_s {
  int number;  // ENTITYNUM_NONE means no entity
  int eType;
  int eFlags;  // EF_NOT_SENT 0x80000, EF_NO_SIGHT_LIMIT 0x800000
  vec3_t origin;
  vec3_t angles;
  vec3_t origin2;  // a portal's view point
  vec3_t modelScale;
  int modelindex;
  int modelindex2;
  int clientNum;
  int frame;
  int solid;  // packed box size
  int event;
  int eventParm;
  int legsAnim;
  int torsoAnim;
  int weapon;
  int time;
  int time2;
  int alwaysSent;  // non-zero puts the entity into every snapshot
} entityState_t;
