// The client game's system calls: one trap number and fifteen pointer-sized words in, one word
// out, dispatched to the engine, the collision model, sound, the renderer table and the menus.
#include <type_traits>

#include "client/cl_local.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "server/collision/cm_public.h"
#include "sound/sound.h"

namespace {

// Argument words as what they carry.
template <typename T>
T* Ptr(const intptr_t* args, int n) {
  // The word becomes the pointer as it stands, and a zero word gives null. The optional outputs of
  // traps 115 and 117 test for that before they write.
  return reinterpret_cast<T*>(args[n]);
}
const char* Str(const intptr_t* args, int n) { return reinterpret_cast<const char*>(args[n]); }
// A plain cast would convert the word's integer value instead of reading its bits. For a word
// holding the bits of 1.0f, 0x3F800000, it would give 1065353216.0, so float arguments go through
// VM_WordToFloat.
float Flt(const intptr_t* args, int n) { return VM_WordToFloat(args[n]); }
// Keeps the low 32 bits, so where a word is 64 bits wide its upper half does not matter:
// 0xFFFFFFFF gives -1 whether or not the word was sign-extended.
int Int(const intptr_t* args, int n) { return static_cast<int>(args[n]); }

// A renderer slot, called when the table has it: the null renderer has none. Void slots and
// slots whose result the trap drops answer 0.
template <typename R, typename... P, typename... A>
intptr_t Slot(R (*fn)(P...), A... a) {
  // The arguments are already evaluated here, so an absent slot skips only the call. The caller
  // cannot tell this 0 from a slot that answered 0.
  if (!fn) return 0;
  // Has to be decided at compile time: with an ordinary if, the cast in the other branch would be
  // compiled for void slots too, and a void result cannot be cast.
  if constexpr (std::is_void_v<R>) {
    fn(a...);
    return 0;
  } else {
    // An int result is widened with its sign, so -1 stays -1 as a word. A slot that returns a
    // pointer would not compile through this cast.
    return static_cast<intptr_t>(fn(a...));
  }
}
// P and A are separate packs so that an argument may differ from the slot's parameter and convert
// at the call, as a float* does for a const float* parameter. A single pack would need both to
// agree exactly.
template <typename R, typename... P, typename... A>
intptr_t SlotNoResult(R (*fn)(P...), A... a) {
  // Still goes through Slot for the null test; only the result is thrown away.
  Slot(fn, a...);
  return 0;
}

// Trap 52: the renderer's four distortion settings, each stored through the slot's address.
intptr_t SetRefractionProperties(const intptr_t* args) {
  // Two things may be missing, the getter and the address it returns, and either one skips the
  // store. The four settings are independent, so one that is missing does not stop the others.
  // Words 1 and 2 are floats, 3 and 4 plain integers.
  if (float* alpha = re.get_tr_distortionAlpha ? re.get_tr_distortionAlpha() : nullptr) *alpha = Flt(args, 1);
  if (float* stretch = re.get_tr_distortionStretch ? re.get_tr_distortionStretch() : nullptr) *stretch = Flt(args, 2);
  if (qboolean* prePost = re.get_tr_distortionPrePost ? re.get_tr_distortionPrePost() : nullptr) {
    *prePost = static_cast<qboolean>(args[3]);
  }
  if (qboolean* negate = re.get_tr_distortionNegate ? re.get_tr_distortionNegate() : nullptr) {
    *negate = static_cast<qboolean>(args[4]);
  }
  return 0;
}

// Trap 118: the cached 3-byte picture goes to the renderer as the RGBA it reads.
intptr_t DrawScreenshot(const intptr_t* args) {
  // Has to equal SCREENSHOT_SIDE in client/cl_scrn.cpp. At 512 the loop below reads 512 * 512 * 3
  // = 786,432 bytes of that 1,048,576-byte buffer.
  constexpr int SIDE = 512;
  // Exactly 1 MiB, so it is static rather than on the stack. The loop fills it completely on every
  // call, and nothing carries over from the call before.
  static byte rgba[SIDE * SIDE * 4];
  // This may take the picture now, if none is cached, the game is active and no key catcher is
  // set. Passing null skips the validity answer: with no valid picture the buffer still comes
  // back, black at first or holding an older picture, and is drawn as it is.
  const byte* rgb = SCR_GetScreenshot(nullptr);
  // Pixel i moves from byte 3i to byte 4i: pixel 2 is read from bytes 6 to 8 and written to bytes
  // 8 to 11, the last of them an opaque alpha.
  for (int i = 0; i < SIDE * SIDE; i++) {
    rgba[i * 4 + 0] = rgb[i * 3 + 0];
    rgba[i * 4 + 1] = rgb[i * 3 + 1];
    rgba[i * 4 + 2] = rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  // Position and size arrive as floats and lose their fraction towards zero, so 10.9 becomes 10.
  // The picture's own size stays SIDE by SIDE whatever the size on screen.
  return Slot(re.DrawStretchRaw, static_cast<int>(Flt(args, 1)), static_cast<int>(Flt(args, 2)),
              static_cast<int>(Flt(args, 3)), static_cast<int>(Flt(args, 4)), SIDE, SIDE,
              static_cast<const byte*>(rgba), 0, qtrue);
}

// Traps 114, 116 and 117: a loaded menu's rectangle, an item's text and its details.
intptr_t GetMenuInfo(const intptr_t* args) {
  // When the name matches no menu the answer is 0 and the four outputs keep what they held.
  const menuDef_t* menu = Menus_FindByName(Str(args, 1));
  if (!menu) return 0;
  float rect[4];
  Menu_WindowRect(menu, rect);
  // Words 2 to 5 are four separate addresses, one int each, not one array. The fraction is cut
  // towards zero: 63.9 is stored as 63 and -0.5 as 0.
  for (int i = 0; i < 4; i++) *Ptr<int>(args, 2 + i) = static_cast<int>(rect[i]);
  return 1;
}

// Shared by traps 116 and 117, which both carry the menu's name in word 1 and the item's in word
// 2. A missing menu and a missing item both give null, so the callers need one test.
const itemDef_t* FindItem(const intptr_t* args) {
  menuDef_t* menu = Menus_FindByName(Str(args, 1));
  return menu ? Menu_FindItemByName(menu, Str(args, 2)) : nullptr;
}

intptr_t GetItemText(const intptr_t* args) {
  const itemDef_t* item = FindItem(args);
  if (!item) return 0;
  // The trap carries no buffer size, so word 3 must point to at least 256 bytes. Longer text is
  // cut to fit.
  Y_strncpyz(Ptr<char>(args, 3), Item_Text(item), 256);
  return 1;
}

// The outputs are filled in order: the rectangle through words 3 to 6, the colour through word 7,
// the background through word 8. An answer of 0 therefore does not mean that nothing was written.
intptr_t GetItemInfo(const intptr_t* args) {
  const itemDef_t* item = FindItem(args);
  if (!item) return 0;
  float rect[4];
  Item_WindowRect(item, rect);
  for (int i = 0; i < 4; i++) *Ptr<int>(args, 3 + i) = static_cast<int>(rect[i]);
  float* color = Ptr<float>(args, 7);
  // The rectangle is already stored by now; a null colour address ends the trap with 0 and leaves
  // the background unasked.
  if (!color) return 0;
  // An item without a foreground colour leaves the caller's four floats unchanged and the trap
  // goes on, so the caller should set them beforehand.
  if (const float* fore = Item_ForeColor(item)) memcpy(color, fore, 4 * sizeof(float));
  qhandle_t* background = Ptr<qhandle_t>(args, 8);
  // With a null address here the answer is 0 although rectangle and colour have been delivered.
  if (!background) return 0;
  *background = Item_Background(item);
  return 1;
}

// Trap 115: a localised text by key, or "??" and the key when it has none.
intptr_t GetStringText(const intptr_t* args) {
  const char* key = Str(args, 1);
  const char* text = SE_GetString(key);
  char* buffer = Ptr<char>(args, 2);
  const int size = Int(args, 3);
  // A null buffer or a size of 0 or less stores nothing, and the call then only asks for the
  // length.
  if (buffer && size > 0) {
    // An empty text counts as a missing one.
    if (text[0]) {
      Y_strncpyz(buffer, text, size);
    } else {
      snprintf(buffer, static_cast<size_t>(size), "??%s", key);
    }
  }
  return static_cast<intptr_t>(strlen(text));
}

}  // namespace

// Word 0 picks the case and the words from 1 on are its arguments in order. Each case alone
// decides how a word is read, as pointer, float or int, so a change to a case's order or types
// must be matched by the client game's call. Traps with nothing to report answer 0.
intptr_t CL_CgameSystemCalls(intptr_t* args) {
  const intptr_t trap = args[0];
  // The unsigned cast turns a negative number into a huge one, so one comparison refuses both
  // ends: -1 fails just as CG_NUM_TRAPS does.
  if (static_cast<uintptr_t>(trap) >= CG_NUM_TRAPS || trap == CG_BAD_TRAP119 || trap == CG_BAD_TRAP120) {
    Com_Error(ERR_DROP, "Bad cgame system trap: %ld", static_cast<long>(trap));
  }
  // Gates only the calls that start a sound, add a looping one or update the ambient set.
  // Clearing, stopping, registering and positioning sounds work before the client game has
  // started.
  const bool started = cls.cgameStarted != 0;

  // There is no default case, so a compiler that checks switches over enums can report a trap
  // added without a case.
  switch (static_cast<cgameImport_t>(trap)) {
    case CG_PRINT:
      // The text is passed as an argument, never as the format, so a percent sign in it is printed
      // as it stands.
      Com_Printf("%s", Str(args, 1));
      return 0;
    case CG_ERROR:
      // No return follows: the case depends on Com_Error not coming back, or control would run on
      // into CG_MILLISECONDS.
      Com_Error(ERR_DROP, "^1%s", Str(args, 1));
    case CG_MILLISECONDS:
      return Sys_Milliseconds();
    case CG_CVAR_REGISTER:
      Cvar_Register(Ptr<vmCvar_t>(args, 1), Str(args, 2), Str(args, 3), Int(args, 4));
      return 0;
    case CG_CVAR_UPDATE:
      Cvar_Update(Ptr<vmCvar_t>(args, 1));
      return 0;
    case CG_CVAR_SET:
      Cvar_Set(Str(args, 1), Str(args, 2));
      return 0;
    case CG_ARGC:
      return Cmd_Argc();
    case CG_ARGV:
      Cmd_ArgvBuffer(Int(args, 1), Ptr<char>(args, 2), Int(args, 3));
      return 0;
    case CG_ARGS:
      Cmd_ArgsBuffer(Ptr<char>(args, 1), Int(args, 2));
      return 0;
    case CG_FS_FOPENFILE:
      return FS_FOpenFileByMode(Str(args, 1), Ptr<fileHandle_t>(args, 2), static_cast<fsMode_t>(args[3]));
    case CG_FS_READ:
      // The count FS_Read returns is dropped, so the client game does not learn of a short read
      // from this trap.
      FS_Read(Ptr<void>(args, 1), Int(args, 2), Int(args, 3));
      return 0;
    case CG_FS_WRITE:
      FS_Write(Ptr<const void>(args, 1), Int(args, 2), Int(args, 3));
      return 0;
    case CG_FS_FCLOSEFILE:
      FS_FCloseFile(Int(args, 1));
      return 0;
    case CG_SENDCONSOLECOMMAND:
      Cbuf_AddText(Str(args, 1));
      return 0;
    case CG_ADDCOMMAND:
      // A command without a function: the executor offers it to the client game.
      Cmd_AddCommand(Str(args, 1), nullptr);
      return 0;
    case CG_SENDCLIENTCOMMAND:
      CL_AddReliableCommand(Str(args, 1));
      return 0;
    case CG_UPDATESCREEN:
      Com_EventLoop();
      // While a level loads, this redraw reaches CL_CGameRendering with the client game still
      // inside this trap, so its drawing must cope with being entered during its own loading.
      SCR_UpdateScreen();
      return 0;
    // These numbers are accepted and do nothing, unlike the two bad traps, which raise an error.
    case CG_UNUSED17:
    case CG_UNUSED18:
    case CG_UNUSED19:
      return 0;

    case CG_CM_LOADMAP: {
      // Only there because CM_LoadMap takes an address for it; the value goes no further.
      int checksum;
      CM_LoadMap(Str(args, 1), 1, &checksum, Int(args, 2));
      return 0;
    }
    case CG_CM_NUMINLINEMODELS:
      return CM_NumInlineModels();
    case CG_CM_INLINEMODEL:
      return CM_InlineModel(Int(args, 1));
    case CG_CM_TEMPBOXMODEL:
      return CM_TempBoxModel(Ptr<const float>(args, 1), Ptr<const float>(args, 2));
    case CG_CM_POINTCONTENTS:
      return CM_PointContents(Ptr<const float>(args, 1), Int(args, 2));
    case CG_CM_TRANSFORMEDPOINTCONTENTS:
      return CM_TransformedPointContents(Ptr<const float>(args, 1), Int(args, 2), Ptr<const float>(args, 3),
                                         Ptr<const float>(args, 4));
    case CG_CM_BOXTRACE:
      CM_BoxTrace(Ptr<trace_t>(args, 1), Ptr<const float>(args, 2), Ptr<const float>(args, 3),
                  Ptr<const float>(args, 4), Ptr<const float>(args, 5), Int(args, 6), Int(args, 7));
      return 0;
    case CG_CM_TRANSFORMEDBOXTRACE:
      CM_TransformedBoxTrace(Ptr<trace_t>(args, 1), Ptr<const float>(args, 2), Ptr<const float>(args, 3),
                             Ptr<const float>(args, 4), Ptr<const float>(args, 5), Int(args, 6),
                             Int(args, 7), Ptr<const float>(args, 8), Ptr<const float>(args, 9));
      return 0;
    case CG_CM_MARKFRAGMENTS:
      return Slot(re.MarkFragments, Int(args, 1), Ptr<const vec3_t>(args, 2), Ptr<const float>(args, 3),
                  Int(args, 4), Ptr<float>(args, 5), Int(args, 6), Ptr<markFragment_t>(args, 7));
    case CG_CM_SNAPPVS:
      CM_SnapPVS(Ptr<const float>(args, 1), Ptr<byte>(args, 2));
      return 0;

    case CG_S_STARTSOUND:
      if (started) S_StartSound(Ptr<const float>(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
      return 0;
    case CG_S_STARTLOCALSOUND:
      if (started) S_StartLocalSound(Int(args, 1), Int(args, 2));
      return 0;
    case CG_S_CLEARLOOPINGSOUNDS:
      S_ClearLoopingSounds();
      return 0;
    case CG_S_ADDLOOPINGSOUND:
      if (started) {
        S_AddLoopingSound(Int(args, 1), Ptr<const float>(args, 2), Ptr<const float>(args, 3), Int(args, 4),
                          Int(args, 5));
      }
      return 0;
    case CG_S_STOPSOUNDS:
      S_StopSounds();
      return 0;
    case CG_S_UPDATEENTITYPOSITION:
      S_UpdateEntityPosition(Int(args, 1), Ptr<const float>(args, 2));
      return 0;
    case CG_S_RESPATIALIZE:
      S_Respatialize(Int(args, 1), Ptr<const float>(args, 2), Ptr<vec3_t>(args, 3), Int(args, 4));
      return 0;
    case CG_S_REGISTERSOUND:
      return S_RegisterSound(Str(args, 1));
    case CG_S_STARTBACKGROUNDTRACK:
      S_StartBackgroundTrack(Str(args, 1), Str(args, 2), Int(args, 3));
      return 0;

    case CG_R_LOADWORLDMAP:
      return SlotNoResult(re.LoadWorld, Str(args, 1));
    case CG_R_REGISTERMODEL:
      return Slot(re.RegisterModel, Str(args, 1));
    case CG_R_REGISTERSKIN:
      return Slot(re.RegisterSkin, Str(args, 1));
    case CG_R_REGISTERSHADER:
      return Slot(re.RegisterShader, Str(args, 1));
    case CG_R_REGISTERSHADERNOMIP:
      return Slot(re.RegisterShaderNoMip, Str(args, 1));
    case CG_R_REGISTERFONT:
      return Slot(re.RegisterFont, Str(args, 1));
    case CG_R_FONTSTRLENPIXELS:
      return Slot(re.Font_StrLenPixels, Str(args, 1), Int(args, 2), Flt(args, 3));
    case CG_R_FONTSTRLENCHARS:
      return Slot(re.Font_StrLenChars, Str(args, 1));
    case CG_R_FONTHEIGHTPIXELS:
      return Slot(re.Font_HeightPixels, Int(args, 1), Flt(args, 2));
    case CG_R_FONTDRAWSTRING:
      return Slot(re.Font_DrawString, Int(args, 1), Int(args, 2), Str(args, 3), Ptr<const float>(args, 4),
                  Int(args, 5), Int(args, 6), Flt(args, 7));
    case CG_LANGUAGE_ISASIAN:
      return Slot(re.Language_IsAsian);
    case CG_LANGUAGE_USESSPACES:
      return Slot(re.Language_UsesSpaces);
    case CG_ANYLANGUAGE_READFROMSTRING:
      return Slot(re.AnyLanguage_ReadCharFromString, Str(args, 1), Ptr<int>(args, 2), Ptr<qboolean>(args, 3));
    case CG_R_SETREFRACTIONPROP:
      return SetRefractionProperties(args);
    case CG_R_CLEARSCENE:
      return Slot(re.ClearScene);
    case CG_R_ADDREFENTITYTOSCENE:
      return Slot(re.AddRefEntityToScene, Ptr<const refEntity_t>(args, 1));
    case CG_R_INPVS:
      return Slot(re.inPVS, Ptr<const float>(args, 1), Ptr<const float>(args, 2));
    case CG_R_GETLIGHTING:
      return Slot(re.GetLighting, Ptr<const float>(args, 1), Ptr<float>(args, 2), Ptr<float>(args, 3),
                  Ptr<float>(args, 4));
    case CG_R_ADDPOLYTOSCENE:
      return Slot(re.AddPolyToScene, Int(args, 1), Int(args, 2), Ptr<const polyVert_t>(args, 3));
    case CG_R_ADDLIGHTTOSCENE:
      return Slot(re.AddLightToScene, Ptr<const float>(args, 1), Flt(args, 2), Flt(args, 3), Flt(args, 4),
                  Flt(args, 5));
    case CG_R_RENDERSCENE:
      return Slot(re.RenderScene, Ptr<const refdef_t>(args, 1));
    case CG_R_SETCOLOR:
      return Slot(re.SetColor, Ptr<const float>(args, 1));
    case CG_R_DRAWSTRETCHPIC:
      return Slot(re.DrawStretchPic, Flt(args, 1), Flt(args, 2), Flt(args, 3), Flt(args, 4), Flt(args, 5),
                  Flt(args, 6), Flt(args, 7), Flt(args, 8), Int(args, 9));
    case CG_R_MODELBOUNDS:
      return Slot(re.ModelBounds, Int(args, 1), Ptr<float>(args, 2), Ptr<float>(args, 3));
    case CG_R_LERPTAG:
      // The tag's orientation has its own output in word 1, and the slot's return value is
      // dropped.
      return SlotNoResult(re.LerpTag, Ptr<orientation_t>(args, 1), Int(args, 2), Int(args, 3), Int(args, 4),
                          Flt(args, 5), Str(args, 6));
    case CG_R_DRAWROTATEPIC:
      return Slot(re.DrawRotatePic, Flt(args, 1), Flt(args, 2), Flt(args, 3), Flt(args, 4), Flt(args, 5),
                  Flt(args, 6), Flt(args, 7), Flt(args, 8), Flt(args, 9), Int(args, 10));
    case CG_R_DRAWROTATEPIC2:
      return Slot(re.DrawRotatePic2, Flt(args, 1), Flt(args, 2), Flt(args, 3), Flt(args, 4), Flt(args, 5),
                  Flt(args, 6), Flt(args, 7), Flt(args, 8), Flt(args, 9), Int(args, 10));
    case CG_R_SETRANGEFOG:
      return Slot(re.SetRangedFog, Flt(args, 1));
    case CG_R_LA_GOGGLES:
      return Slot(re.LAGoggles);
    case CG_R_SCISSOR:
      return Slot(re.Scissor, Flt(args, 1), Flt(args, 2), Flt(args, 3), Flt(args, 4));

    case CG_GETGLCONFIG:
      CL_GetGlconfig(Ptr<glconfig_t>(args, 1));
      return 0;
    // The whole structure is copied into the caller's memory, so later changes to cl.gameState are
    // seen only by asking again.
    case CG_GETGAMESTATE:
      *Ptr<gameState_t>(args, 1) = cl.gameState;
      return 0;
    // Both numbers come from the same cl.frame, so they describe one snapshot.
    case CG_GETCURRENTSNAPSHOTNUMBER:
      *Ptr<int>(args, 1) = cl.frame.messageNum;
      *Ptr<int>(args, 2) = cl.frame.serverTime;
      return 0;
    case CG_GETSNAPSHOT:
      return CL_GetSnapshot(Int(args, 1), Ptr<snapshot_t>(args, 2));
    case CG_GETDEFAULTSTATE:
      return CL_GetDefaultState(Int(args, 1), Ptr<entityState_t>(args, 2));
    case CG_GETSERVERCOMMAND:
      return CL_GetServerCommand(Int(args, 1));
    case CG_GETCURRENTCMDNUMBER:
      return cl.cmdNumber;
    case CG_GETUSERCMD:
      return CL_GetUserCmd(Int(args, 1), Ptr<usercmd_t>(args, 2));
    case CG_SETUSERCMDVALUE:
      // The first two values live in cl, the two overrides in variables outside it, so resetting
      // cl alone would not reset the overrides.
      cl.cgameUserCmdValue = Int(args, 1);
      cl.cgameSensitivity = Flt(args, 2);
      cl_mPitchOverride = Flt(args, 3);
      cl_mYawOverride = Flt(args, 4);
      return 0;
    case CG_SETUSERCMDANGLES:
      cl_overriddenAngles[PITCH] = Flt(args, 1);
      cl_overriddenAngles[YAW] = Flt(args, 2);
      cl_overriddenAngles[ROLL] = Flt(args, 3);
      // Marks the three angles above as set. Nothing in this dispatcher takes the mark back.
      cl_overrideAngles = 1;
      return 0;

    case CG_S_UPDATEAMBIENTSET:
      if (started) S_UpdateAmbientSet(Str(args, 1), Ptr<float>(args, 2));
      return 0;
    case CG_S_ADDLOCALSET:
      return S_AddLocalSet(Str(args, 1), Ptr<float>(args, 2), Ptr<float>(args, 3), Int(args, 4), Int(args, 5));
    case CG_AS_PARSESETS:
      AS_ParseSets();
      return 0;
    case CG_AS_ADDENTRY:
      AS_AddPrecacheEntry(Str(args, 1));
      return 0;
    case CG_AS_GETBMODELSOUND:
      return AS_GetBModelSound(Str(args, 1), Int(args, 2));
    case CG_S_GETSAMPLELENGTH:
      return static_cast<intptr_t>(S_GetSampleLengthInMilliSeconds(Int(args, 1)));
    case CG_COM_SETORGANGLES:
      Com_SetOrgAngles(Ptr<const float>(args, 1), Ptr<const float>(args, 2));
      return 0;

    case CG_T2_LISTBONES:
      return Slot(re.ListBones, Ptr<CTholk2Info>(args, 1), Int(args, 2));
    case CG_T2_LISTSURFACES:
      return Slot(re.ListSurfaces, Ptr<CTholk2Info>(args, 1));
    case CG_T2_HAVEWETHOLK2MODELS:
      // Called directly rather than through Slot, which takes its arguments by value and would
      // copy the object behind word 1. The address is followed only once the slot is known to
      // exist.
      if (!re.HaveWeTholk2Models) return 0;
      return re.HaveWeTholk2Models(*Ptr<CTholk2Info_v>(args, 1));
    case CG_T2_SETMODELS:
      if (re.SetTholk2ModelIndexes) {
        re.SetTholk2ModelIndexes(*Ptr<CTholk2Info_v>(args, 1), Ptr<qhandle_t>(args, 2), Ptr<qhandle_t>(args, 3));
      }
      return 0;
    case CG_R_GET_LIGHT_STYLE:
      return Slot(re.GetLightStyle, Int(args, 1), Ptr<byte>(args, 2));
    case CG_R_SET_LIGHT_STYLE:
      return Slot(re.SetLightStyle, Int(args, 1), Int(args, 2));
    case CG_R_GET_BMODEL_VERTS:
      return Slot(re.GetBModelVerts, Int(args, 1), Ptr<vec3_t>(args, 2), Ptr<float>(args, 3));
    case CG_R_WORLD_EFFECT:
      return Slot(re.WorldEffectCommand, Str(args, 1));

    case CG_CIN_PLAYCINEMATIC:
      return CIN_PlayCinematic(Str(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5),
                               Int(args, 6), Str(args, 7));
    case CG_CIN_STOPCINEMATIC:
      return CIN_StopCinematic(Int(args, 1));
    case CG_CIN_RUNCINEMATIC:
      return CIN_RunCinematic(Int(args, 1));
    case CG_CIN_DRAWCINEMATIC:
      CIN_DrawCinematic(Int(args, 1));
      return 0;
    case CG_CIN_SETEXTENTS:
      CIN_SetExtents(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5));
      return 0;

    case CG_Z_MALLOC:
      // The block's address travels back as a word, and the client game hands the same word to
      // CG_Z_FREE.
      return reinterpret_cast<intptr_t>(Z_Malloc(Int(args, 1), static_cast<memtag_t>(args[2]), qfalse, 4));
    case CG_Z_FREE:
      Z_Free(Ptr<void>(args, 1));
      return 0;

    case CG_UI_MENU_RESET:
      Menu_Reset();
      return 0;
    case CG_UI_MENU_NEW:
      Menu_New(Ptr<char>(args, 1));
      return 0;
    case CG_UI_SETACTIVE_MENU:
      UI_SetActiveMenu(Str(args, 1), nullptr);
      return 0;
    case CG_UI_MENU_OPENBYNAME:
      Menus_OpenByName(Str(args, 1));
      return 0;
    case CG_UI_PARSE_INT:
      PC_ParseInt(Ptr<int>(args, 1));
      return 0;
    case CG_UI_PARSE_STRING:
      // Word 1 is the address of the caller's pointer, not of a text buffer.
      PC_ParseString(Ptr<const char*>(args, 1));
      return 0;
    case CG_UI_PARSE_FLOAT:
      PC_ParseFloat(Ptr<float>(args, 1));
      return 0;
    case CG_UI_STARTPARSESESSION:
      // Word 2 is the address of a pointer for the session's text, whereas CG_UI_ENDPARSESESSION
      // takes the pointer itself.
      return PC_StartParseSession(Str(args, 1), Ptr<char*>(args, 2));
    case CG_UI_ENDPARSESESSION:
      PC_EndParseSession(Ptr<char>(args, 1));
      return 0;
    case CG_UI_PARSEEXT: {
      char** holdPtr = Ptr<char*>(args, 1);
      // Checked before the parse, so no token is consumed when there is nowhere to put it.
      if (!holdPtr) Com_Error(ERR_FATAL, "CG_UI_PARSEEXT: NULL holdPtr");
      *holdPtr = PC_ParseExt();
      return 0;
    }
    case CG_UI_MENUPAINT_ALL:
      Menu_PaintAll();
      return 0;
    case CG_UI_MENUCLOSE_ALL:
      Menus_CloseAll();
      return 0;
    case CG_UI_STRING_INIT:
      String_Init();
      return 0;
    case CG_UI_GETMENUINFO:
      return GetMenuInfo(args);
    case CG_SP_GETSTRINGTEXTSTRING:
      return GetStringText(args);
    case CG_UI_GETITEMTEXT:
      return GetItemText(args);
    case CG_UI_GETITEMINFO:
      return GetItemInfo(args);
    case CG_R_DRAWSCREENSHOT:
      return DrawScreenshot(args);
    case CG_R_EXPORT53:
      return 0;  // the renderer never fills that slot
    case CG_UI_MENU_PAINT:
      // Word 1 is a menu's address, in the form CG_UI_MENUS_FINDBYNAME returns it, not a name.
      Menu_Paint(Ptr<menuDef_t>(args, 1), static_cast<qboolean>(args[2]));
      return 0;
    case CG_UI_MENUS_FINDBYNAME:
      // The address itself is the answer, 0 when no menu has the name.
      return reinterpret_cast<intptr_t>(Menus_FindByName(Str(args, 1)));
    // The test at the top has already refused these three. They are listed to complete the enum,
    // and would only lead to the same error below.
    case CG_BAD_TRAP119:
    case CG_BAD_TRAP120:
    case CG_NUM_TRAPS:
      break;
  }
  // Ends a function that must return a word, so this too relies on Com_Error not returning.
  Com_Error(ERR_DROP, "Bad cgame system trap: %ld", static_cast<long>(trap));
}
