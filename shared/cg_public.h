// The client-game half of the game-logic module's boundary, compiled by the engine and the
// module alike: the entry points, the command and trap numbers, the snapshot and gamestate
// records handed out, and the float-in-a-word helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "shared/q_protocol.h"
#include "shared/q_shared.h"

#define GAME_ENTRY_DLLENTRY "dllEntry"
#define GAME_ENTRY_VMMAIN "vmMain"

#define MAX_ENTITIES_IN_SNAPSHOT 512

// The client game's copy of one snapshot.
typedef struct snapshot_s {
  int snapFlags;
  int serverTime;
  byte areamask[MAX_MAP_AREA_BYTES];
  int cmdNum;  // newest command number the server had executed
  playerState_t ps;
  int numEntities;  // valid entries of entities
  entityState_t entities[MAX_ENTITIES_IN_SNAPSHOT];
  int unused[3];  // never written by the engine
  int serverCommandSequence;  // newest server command number when the snapshot was parsed
} snapshot_t;

// The level's configuration strings as offsets into one block of text. Offset 0 is the
// empty string: stringData[0] is always 0.
typedef struct {
  int stringOffsets[MAX_CONFIGSTRINGS];
  char stringData[MAX_GAMESTATE_CHARS];
  int dataCount;  // bytes of stringData in use; 1 when empty
} gameState_t;

// Every argument and result across the client-game boundary is a pointer-sized word. A float
// travels as its 32-bit pattern in the low half of a word, never through varargs as a float.
typedef intptr_t (*vmSyscall_t)(intptr_t trap, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                                intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9,
                                intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13,
                                intptr_t a14, intptr_t a15);
typedef intptr_t (*vmMain_t)(intptr_t command, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
                             intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8,
                             intptr_t a9);
typedef void (*dllEntry_t)(vmSyscall_t syscall);

inline intptr_t VM_FloatToWord(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return static_cast<intptr_t>(bits);
}
inline float VM_WordToFloat(intptr_t word) {
  const uint32_t bits = static_cast<uint32_t>(word);
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// Commands the engine sends to vmMain.
typedef enum {
  CG_INIT = 0,            // clc.serverCommandSequence
  CG_SHUTDOWN = 1,
  CG_CONSOLE_COMMAND = 2, // non-zero when handled
  CG_DRAW_ACTIVE_FRAME = 3,  // server time, stereo frame, 0
  CG_CAMERA_POS = 5,      // pointer to three floats to fill
  CG_CAMERA_ANG = 6,      // pointer to three floats to fill
  CG_DRAW_DATAPAD_HUD = 12,  // 12 + part, parts 0 to 4
  CG_DRAW_DATAPAD_LAST = 16,
} cgameExport_t;

// Trap numbers of the engine's system-call function.
typedef enum {
  CG_PRINT = 0, CG_ERROR, CG_MILLISECONDS, CG_CVAR_REGISTER, CG_CVAR_UPDATE, CG_CVAR_SET,
  CG_ARGC, CG_ARGV, CG_ARGS, CG_FS_FOPENFILE, CG_FS_READ, CG_FS_WRITE, CG_FS_FCLOSEFILE,
  CG_SENDCONSOLECOMMAND, CG_ADDCOMMAND, CG_SENDCLIENTCOMMAND, CG_UPDATESCREEN,
  CG_UNUSED17, CG_UNUSED18, CG_UNUSED19,
  CG_CM_LOADMAP = 20, CG_CM_NUMINLINEMODELS, CG_CM_INLINEMODEL, CG_CM_TEMPBOXMODEL,
  CG_CM_POINTCONTENTS, CG_CM_TRANSFORMEDPOINTCONTENTS, CG_CM_BOXTRACE,
  CG_CM_TRANSFORMEDBOXTRACE, CG_CM_MARKFRAGMENTS, CG_CM_SNAPPVS,
  CG_S_STARTSOUND = 30, CG_S_STARTLOCALSOUND, CG_S_CLEARLOOPINGSOUNDS, CG_S_ADDLOOPINGSOUND,
  CG_S_STOPSOUNDS, CG_S_UPDATEENTITYPOSITION, CG_S_RESPATIALIZE, CG_S_REGISTERSOUND,
  CG_S_STARTBACKGROUNDTRACK,
  CG_R_LOADWORLDMAP = 39, CG_R_REGISTERMODEL, CG_R_REGISTERSKIN, CG_R_REGISTERSHADER,
  CG_R_REGISTERSHADERNOMIP, CG_R_REGISTERFONT, CG_R_FONTSTRLENPIXELS, CG_R_FONTSTRLENCHARS,
  CG_R_FONTHEIGHTPIXELS, CG_R_FONTDRAWSTRING, CG_LANGUAGE_ISASIAN, CG_LANGUAGE_USESSPACES,
  CG_ANYLANGUAGE_READFROMSTRING, CG_R_SETREFRACTIONPROP, CG_R_CLEARSCENE,
  CG_R_ADDREFENTITYTOSCENE, CG_R_INPVS, CG_R_GETLIGHTING, CG_R_ADDPOLYTOSCENE,
  CG_R_ADDLIGHTTOSCENE, CG_R_RENDERSCENE, CG_R_SETCOLOR, CG_R_DRAWSTRETCHPIC,
  CG_R_MODELBOUNDS, CG_R_LERPTAG, CG_R_DRAWROTATEPIC, CG_R_DRAWROTATEPIC2, CG_R_SETRANGEFOG,
  CG_R_LA_GOGGLES, CG_R_SCISSOR,
  CG_GETGLCONFIG = 69, CG_GETGAMESTATE, CG_GETCURRENTSNAPSHOTNUMBER, CG_GETSNAPSHOT,
  CG_GETDEFAULTSTATE, CG_GETSERVERCOMMAND, CG_GETCURRENTCMDNUMBER, CG_GETUSERCMD,
  CG_SETUSERCMDVALUE, CG_SETUSERCMDANGLES,
  CG_S_UPDATEAMBIENTSET = 79, CG_S_ADDLOCALSET, CG_AS_PARSESETS, CG_AS_ADDENTRY,
  CG_AS_GETBMODELSOUND, CG_S_GETSAMPLELENGTH, CG_COM_SETORGANGLES,
  CG_T2_LISTBONES = 86, CG_T2_LISTSURFACES, CG_T2_HAVEWETHOLK2MODELS, CG_T2_SETMODELS,
  CG_R_GET_LIGHT_STYLE = 90, CG_R_SET_LIGHT_STYLE, CG_R_GET_BMODEL_VERTS, CG_R_WORLD_EFFECT,
  CG_CIN_PLAYCINEMATIC = 94, CG_CIN_STOPCINEMATIC, CG_CIN_RUNCINEMATIC, CG_CIN_DRAWCINEMATIC,
  CG_CIN_SETEXTENTS,
  CG_Z_MALLOC = 99, CG_Z_FREE,
  CG_UI_MENU_RESET = 101, CG_UI_MENU_NEW, CG_UI_SETACTIVE_MENU, CG_UI_MENU_OPENBYNAME,
  CG_UI_PARSE_INT, CG_UI_PARSE_STRING, CG_UI_PARSE_FLOAT, CG_UI_STARTPARSESESSION,
  CG_UI_ENDPARSESESSION, CG_UI_PARSEEXT, CG_UI_MENUPAINT_ALL, CG_UI_MENUCLOSE_ALL,
  CG_UI_STRING_INIT, CG_UI_GETMENUINFO, CG_SP_GETSTRINGTEXTSTRING, CG_UI_GETITEMTEXT,
  CG_UI_GETITEMINFO, CG_R_DRAWSCREENSHOT,
  CG_BAD_TRAP119 = 119, CG_BAD_TRAP120,
  CG_R_EXPORT53 = 121, CG_UI_MENU_PAINT, CG_UI_MENUS_FINDBYNAME,
  CG_NUM_TRAPS,
} cgameImport_t;
static_assert(CG_R_SCISSOR == 68 && CG_SETUSERCMDANGLES == 78 && CG_R_DRAWSCREENSHOT == 118 &&
              CG_NUM_TRAPS == 124);
