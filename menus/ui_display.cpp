// The game's side of the display context: its start-up (_UI_Init), the 2D and text callbacks,
// and every slot filled from the engine table, the renderer's skeletal entries and the sound
// and key services.
#include <cstring>

#include "client/client.h"
#include "menus/ui_local.h"
#include "sound/sound.h"

// The state the menus share: the asset parser in ui_assets.cpp fills its assets block. It outlives
// a single start of the menus, so _UI_Init sets again what must not carry over.
uiInfo_t uiInfo;

namespace {

// The renderer entries of the skeletal slots, as they were when the menus started.
rendererExport_t t2re;

// One cvar of the menus: _UI_Init registers it by name and default, and UI_UpdateCvars then
// refreshes the mirror.
struct CvarRow {
  vmCvar_t* mirror;
  const char* name;
  const char* defaultValue;
  int flags;
};

vmCvar_t ui_menuFiles, ui_hudFiles, ui_char_anim, ui_char_model, ui_char_skin_head, ui_char_skin_torso,
    ui_char_skin_legs, ui_saber_type, ui_saber, ui_saber2, ui_saber_color, ui_saber2_color, ui_char_color_red,
    ui_char_color_green, ui_char_color_blue, ui_PrecacheModels;

const CvarRow cvarTable[] = {
    {&ui_menuFiles, "ui_menuFiles", "ui/menus.txt", CVAR_ARCHIVE},
    {&ui_hudFiles, "cg_hudFiles", "ui/vdhud.txt", CVAR_ARCHIVE},
    {&ui_char_anim, "ui_char_anim", "BOTH_WALK1", 0},
    {&ui_char_model, "ui_char_model", "", 0},
    {&ui_char_skin_head, "ui_char_skin_head", "", 0},
    {&ui_char_skin_torso, "ui_char_skin_torso", "", 0},
    {&ui_char_skin_legs, "ui_char_skin_legs", "", 0},
    {&ui_saber_type, "ui_saber_type", "", 0},
    {&ui_saber, "ui_saber", "", 0},
    {&ui_saber2, "ui_saber2", "", 0},
    {&ui_saber_color, "ui_saber_color", "", 0},
    {&ui_saber2_color, "ui_saber2_color", "", 0},
    {&ui_char_color_red, "ui_char_color_red", "", 0},
    {&ui_char_color_green, "ui_char_color_green", "", 0},
    {&ui_char_color_blue, "ui_char_color_blue", "", 0},
    {&ui_PrecacheModels, "ui_PrecacheModels", "1", CVAR_ARCHIVE},
};
// A new cvar needs its mirror, its row and this number changed together.
static_assert(sizeof(cvarTable) / sizeof(cvarTable[0]) == 16);

// Text styles 2 to 6 travel to the renderer as flags on the font handle.
int StyledFont(int font, int style) {
  // Font 0 becomes the default font before any flag goes on, since a flagged 0 would no longer
  // test as 0.
  if (font == 0) font = uiInfo.uiDC.assets.font;
  if (style == 2) return font | 0x40000000;
  // The top bit is outside an int's positive range, so the bits are joined as unsigned: font 5
  // with style 3 becomes 0x80000005, a negative int. Styles outside 2 to 6 leave the handle plain.
  if (style >= 3 && style <= 6) return static_cast<int>(static_cast<unsigned int>(font) | 0x80000000u);
  return font;
}

int EffectsColor(int v) {
  // Maps the "color" cvar's 1 to 7 to the number kept in effectsColor: 1 gives 4, 4 gives 0 and 7
  // gives 6. A value outside that range gives 4, the same as 1.
  static const int colors[7] = {4, 2, 3, 0, 5, 1, 6};
  return v >= 1 && v <= 7 ? colors[v - 1] : 4;
}

float GetValue(int) { return 0; }
qboolean OwnerDrawVisible(int) { return qtrue; }
qboolean GetOverstrikeMode() { return Key_GetOverstrikeMode() ? qtrue : qfalse; }
void SetOverstrikeMode(qboolean on) { Key_SetOverstrikeMode(on); }
qhandle_t RegisterSound(const char* name, qboolean) { return S_RegisterSound(name); }
void StopCinematic(int handle) {
  if (handle >= 0) CIN_StopCinematic(handle);
}
int RegisterFont(const char* name) { return UI_RegisterFont(name); }
qhandle_t RegisterShaderNoMip(const char* name) { return ui.R_RegisterShaderNoMip ? ui.R_RegisterShaderNoMip(name) : 0; }
qboolean LanguageUsesSpaces() { return ui.Language_UsesSpaces ? ui.Language_UsesSpaces() : qtrue; }
unsigned int ReadCharFromString(const char* text, int* advance, qboolean* punctuation) {
  if (ui.AnyLanguage_ReadCharFromString) return ui.AnyLanguage_ReadCharFromString(text, advance, punctuation);
  *advance = 1;
  if (punctuation) *punctuation = qfalse;
  // Goes through unsigned char so that a byte above 127 stays small: 0xE9 gives 233, not the huge
  // value a sign-extended char would.
  return static_cast<unsigned char>(text[0]);
}
void LoadSabers() {
  UI_CacheSaberGlowGraphics();
  if (!ui_saber_parms_parsed) UI_SaberLoadParms();
}
void LoadMenuList(const char* listFile) { UI_LoadMenus(listFile, qfalse); }
qboolean T2AttachModel(CTholk2Info* model, CTholk2Info* parent, int bolt, int parentModel) {
  return t2re.AttachT2Model ? t2re.AttachT2Model(model, parent, bolt, parentModel) : qfalse;
}
int LipSyncVolume(int entity) { return entity >= 0 && entity < 1024 ? s_entityWavVol[entity] : 0; }

// The skeletal slots: the library keeps instances as their handles.
ITholk2InfoArray* Registry() { return t2re.TheTholk2InfoArray ? t2re.TheTholk2InfoArray() : nullptr; }
// The slots below pass a handle through this test before they use Get or Delete. 0 is never valid,
// nor is any handle while the renderer offers no registry.
qboolean T2IsValid(int handle) {
  ITholk2InfoArray* registry = Registry();
  return handle && registry && registry->IsValid(handle) ? qtrue : qfalse;
}
int T2ModelCount(int handle) { return T2IsValid(handle) ? static_cast<int>(Registry()->Get(handle).size()) : 0; }
CTholk2Info* T2GetModel(int handle, int model) {
  // An invalid handle counts 0 models, so this one test refuses it together with an index out of
  // range.
  if (model < 0 || model >= T2ModelCount(handle)) return nullptr;
  CTholk2Info& info = Registry()->Get(handle)[model];
  // An entry with modelIndex -1 is reported as missing, though T2ModelCount still counts it.
  return info.modelIndex == -1 ? nullptr : &info;
}
void T2FreeInstance(int& handle) {
  if (T2IsValid(handle)) Registry()->Delete(handle);
  // Cleared even when the handle was not valid, so the caller is not left with a stale one and a
  // second call does nothing.
  handle = 0;
}
qboolean T2SetSkin(CTholk2Info* model, qhandle_t customSkin, qhandle_t renderSkin) {
  return t2re.SetSkin ? t2re.SetSkin(model, customSkin, renderSkin) : qfalse;
}
qboolean T2SetBoneAnim(CTholk2Info* model, const char* bone, int start, int end, int flags, float speed, int time,
                       float frame, int blend) {
  return t2re.SetBoneAnim ? t2re.SetBoneAnim(model, bone, start, end, flags, speed, time, frame, blend) : qfalse;
}
qboolean T2RemoveModel(int& handle, int model) {
  if (!t2re.RemoveTholk2Model) return qfalse;
  CTholk2Info_v v(handle);
  const qboolean removed = t2re.RemoveTholk2Model(v, model);
  // The renderer works on the wrapper v, not on the caller's int, so the handle v ends up with is
  // copied back; T2InitModel and T2CleanModels do the same.
  handle = v.Handle();
  return removed;
}
int T2InitModel(int& handle, const char* file, int model, qhandle_t skin, qhandle_t shader, int flags, int lodBias) {
  if (!t2re.InitTholk2Model) return -1;
  CTholk2Info_v v(handle);
  const int index = t2re.InitTholk2Model(v, file, model, skin, shader, flags, lodBias);
  handle = v.Handle();
  return index;
}
void T2CleanModels(int& handle) {
  if (!t2re.CleanTholk2Models) return;
  CTholk2Info_v v(handle);
  t2re.CleanTholk2Models(v);
  handle = v.Handle();
}
int T2AddBolt(CTholk2Info* model, const char* name) { return t2re.AddBolt ? t2re.AddBolt(model, name) : -1; }
qboolean T2GetBoltMatrix(int& handle, int model, int bolt, mdxaBone_t* matrix, const vec3_t angles,
                         const vec3_t position, int frame, qhandle_t* models, const vec3_t scale) {
  if (!t2re.GetBoltMatrix) return qfalse;
  CTholk2Info_v v(handle);
  return t2re.GetBoltMatrix(v, model, bolt, matrix, angles, position, frame, models, scale);
}
void T2GiveMeVectorFromMatrix(mdxaBone_t& matrix, Eorientations flags, vec3_t& vec) {
  if (t2re.GiveMeVectorFromMatrix) t2re.GiveMeVectorFromMatrix(matrix, flags, vec);
}

// Needs the engine table ui and t2re in place first. The slots taken from ui are plain copies of
// its pointers, so a later change to ui is not seen, while the T2 wrappers look in t2re at each
// call.
void FillDisplayContext(displayContextDef_t& dc) {
  dc.addRefEntityToScene = ui.R_AddRefEntityToScene;
  dc.clearScene = ui.R_ClearScene;
  dc.drawHandlePic = UI_DrawHandlePic;
  dc.drawRect = _UI_DrawRect;
  dc.drawSides = _UI_DrawSides;
  dc.drawText = Text_Paint;
  dc.drawTextWithCursor = Text_PaintWithCursor;
  dc.drawTopBottom = _UI_DrawTopBottom;
  dc.executeText = ui.Cmd_ExecuteText;
  dc.feederCount = UI_FeederCount;
  dc.feederSelection = UI_FeederSelection;
  dc.fillRect = UI_FillRect;
  dc.getBindingBuf = ui.Key_GetBindingBuf;
  dc.getCvarString = ui.Cvar_VariableStringBuffer;
  dc.getCvarValue = Cvar_VariableValue;
  dc.getOverstrikeMode = GetOverstrikeMode;
  dc.getValue = GetValue;
  dc.keynumToStringBuf = ui.Key_KeynumToStringBuf;
  dc.modelBounds = ui.R_ModelBounds;
  dc.ownerDrawHandleKey = UI_OwnerDrawHandleKey;
  dc.ownerDrawItem = UI_OwnerDraw;
  dc.ownerDrawVisible = OwnerDrawVisible;
  dc.ownerDrawWidth = UI_OwnerDrawWidth;
  // No pause callback is offered, so code that uses this slot has to test it for null.
  dc.pause = nullptr;
  dc.print = ui.Printf;
  // Menu data may name fonts and pictures of its own, so these two are served as well.
  dc.registerFont = RegisterFont;
  dc.registerModel = ui.R_RegisterModel;
  dc.registerShaderNoMip = RegisterShaderNoMip;
  dc.registerSound = RegisterSound;
  dc.renderScene = ui.R_RenderScene;
  dc.runScript = UI_RunMenuScript;
  dc.deferScript = UI_DeferMenuScript;
  dc.setBinding = Key_SetBinding;
  dc.setColor = UI_SetColor;
  dc.setCvar = ui.Cvar_Set;
  dc.setOverstrikeMode = SetOverstrikeMode;
  dc.startLocalSound = S_StartLocalSound;
  dc.stopCinematic = StopCinematic;
  dc.textHeight = Text_Height;
  dc.textWidth = Text_Width;
  dc.feederItemImage = UI_FeederItemImage;
  dc.feederItemText = UI_FeederItemText;
  // Chosen once, at this point: the entry saved in t2re if there is one, otherwise the engine
  // table's.
  dc.registerSkin = t2re.RegisterSkin ? t2re.RegisterSkin : ui.R_RegisterSkin;
  dc.t2SetSkin = T2SetSkin;
  dc.t2SetBoneAnim = T2SetBoneAnim;
  dc.t2RemoveModel = T2RemoveModel;
  dc.t2InitModel = T2InitModel;
  dc.t2CleanModels = T2CleanModels;
  dc.t2AddBolt = T2AddBolt;
  dc.t2GetBoltMatrix = T2GetBoltMatrix;
  dc.t2GiveMeVectorFromMatrix = T2GiveMeVectorFromMatrix;
  dc.t2SetAnim = UI_T2SetAnim;
  dc.readFile = ui.FS_ReadFile;
  dc.freeFile = ui.FS_FreeFile;
  dc.languageUsesSpaces = LanguageUsesSpaces;
  dc.readCharFromString = ReadCharFromString;
  dc.t2IsValid = T2IsValid;
  dc.t2ModelCount = T2ModelCount;
  dc.t2GetModel = T2GetModel;
  dc.t2FreeInstance = T2FreeInstance;
  dc.languageName = SE_GetLanguageName;
  dc.loadSabers = LoadSabers;
  dc.loadMenuList = LoadMenuList;
  dc.t2AttachModel = T2AttachModel;
  dc.drawSaberBlades = UI_SaberDrawBlades;
  dc.addLightToScene = ui.R_AddLightToScene;
  dc.lipSyncVolume = LipSyncVolume;
}

const char* MenuListFile(qboolean inGameLoad) {
  const char* file = UI_Cvar_VariableString("ui_menuFiles");
  if (!file[0]) return inGameLoad ? "ui/ingame.txt" : "ui/menus.txt";
  // The cvar counts only outside a game; the in-game menus use a fixed list whatever it says.
  return inGameLoad ? "ui/ingame.txt" : file;
}

}  // namespace

void UI_UpdateCvars() {
  for (const CvarRow& row : cvarTable) Cvar_Update(row.mirror);
}

void UI_SetColor(const float* rgba) { ui.R_SetColor(rgba); }

void UI_DrawHandlePic(float x, float y, float w, float h, qhandle_t shader) {
  float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
  if (w < 0) {
    // A negative width mirrors the picture in place: a w of -32 draws 32 wide from the same x,
    // with s running from 1 to 0. A negative height flips it the same way.
    w = -w;
    s0 = 1;
    s1 = 0;
  }
  if (h < 0) {
    h = -h;
    t0 = 1;
    t1 = 0;
  }
  ui.R_DrawStretchPic(x, y, w, h, s0, t0, s1, t1, shader);
}

void UI_FillRect(float x, float y, float w, float h, const float* color) {
  ui.R_SetColor(color);
  // All texture coordinates are 0, so one point of the white picture covers the area and the
  // colour set above shows. The colour is reset afterwards, or the next picture would be tinted.
  ui.R_DrawStretchPic(x, y, w, h, 0, 0, 0, 0, uis.whiteShader);
  ui.R_SetColor(nullptr);
}

void _UI_DrawSides(float x, float y, float w, float h, float size) {
  // Only the thickness is scaled; the rectangle is used as given. At 1280 pixels wide xscale is 2,
  // so a size of 1 gives strips 2 wide, both inside the rectangle.
  size *= uiInfo.uiDC.xscale;
  ui.R_DrawStretchPic(x, y, size, h, 0, 0, 0, 0, uiInfo.uiDC.whiteShader);
  ui.R_DrawStretchPic(x + w - size, y, size, h, 0, 0, 0, 0, uiInfo.uiDC.whiteShader);
}

void _UI_DrawTopBottom(float x, float y, float w, float h, float size) {
  size *= uiInfo.uiDC.yscale;
  ui.R_DrawStretchPic(x, y, w, size, 0, 0, 0, 0, uiInfo.uiDC.whiteShader);
  ui.R_DrawStretchPic(x, y + h - size, w, size, 0, 0, 0, 0, uiInfo.uiDC.whiteShader);
}

void _UI_DrawRect(float x, float y, float w, float h, float size, const float* color) {
  // The two helpers draw in the current colour and set none themselves, so it is set and reset
  // around them.
  ui.R_SetColor(color);
  _UI_DrawTopBottom(x, y, w, h, size);
  _UI_DrawSides(x, y, w, h, size);
  ui.R_SetColor(nullptr);
}

void Text_Paint(float x, float y, float scale, const float* color, const char* text, int limit, int style, int font) {
  // Menu code gives 0 for no limit, which is passed to the renderer as -1.
  ui.R_Font_DrawString(UI_FloatToInt(x), UI_FloatToInt(y), text, color, StyledFont(font, style),
                       limit == 0 ? -1 : limit, scale);
}

void Text_PaintWithCursor(float x, float y, float scale, const float* color, const char* text, int cursorPos,
                          char cursor, int limit, int style, int font) {
  Text_Paint(x, y, scale, color, text, limit, style, font);
  char head[1024];
  int count = static_cast<int>(std::strlen(text));
  // The position counts bytes and is held between 0 and the text's length, then to what head can
  // hold. With "hello" and position 2, head is "he" and the cursor is drawn where "he" ends.
  if (cursorPos < count) count = cursorPos < 0 ? 0 : cursorPos;
  if (count > static_cast<int>(sizeof(head)) - 1) count = sizeof(head) - 1;
  std::memcpy(head, text, count);
  head[count] = 0;
  const int width = ui.R_Font_StrLenPixels(head, font == 0 ? uiInfo.uiDC.assets.font : font, scale);
  const char cursorText[2] = {cursor, 0};
  Text_Paint(x + width, y, scale, color, cursorText, limit, style | 1, font);
}

int Text_Width(const char* text, float scale, int font) {
  return ui.R_Font_StrLenPixels(text, font == 0 ? uiInfo.uiDC.assets.font : font, scale);
}

int Text_Height(const char*, float scale, int font) {
  // The height comes from the font and scale alone; the text is ignored.
  return ui.R_Font_HeightPixels(font == 0 ? uiInfo.uiDC.assets.font : font, scale);
}

const char* UI_Cvar_VariableString(const char* name) {
  // One buffer serves all callers, so the text lasts only until the next call. Copy it to keep it,
  // as UI_Load does.
  static char buffer[1024];
  ui.Cvar_VariableStringBuffer(name, buffer, sizeof(buffer));
  return buffer;
}

void _UI_Init(qboolean inGameLoad) {
  displayContextDef_t& dc = uiInfo.uiDC;
  dc.languageCount = SE_GetNumLanguages();
  uiInfo.inGameLoad = inGameLoad;
  // Registered before the menus load, as MenuListFile reads ui_menuFiles to choose the list.
  for (const CvarRow& row : cvarTable) Cvar_Register(row.mirror, row.name, row.defaultValue, row.flags);

  UI_InitMemory();
  ui.GetGlconfig(&dc.glconfig);
  dc.yscale = dc.glconfig.vidHeight * (1.0f / 480.0f);
  dc.xscale = dc.glconfig.vidWidth * (1.0f / 640.0f);
  // A display wider than 4:3 keeps the menus' aspect, centred.
  if (dc.glconfig.vidWidth * 480 > dc.glconfig.vidHeight * 640) {
    // Half the width left over beside a 4:3 area of full height: a 1920 by 1080 display passes the
    // test with 921600 against 691200, the area is 1440 wide and the bias is 240.
    dc.bias = 0.5f * (dc.glconfig.vidWidth - dc.glconfig.vidHeight * (640.0f / 480.0f));
  } else {
    dc.bias = 0;
  }

  Init_Display(&dc);
  // Copied before FillDisplayContext, which already picks registerSkin from it.
  t2re = re;
  FillDisplayContext(dc);
  dc.playerModels = uiInfo.playerModels;
  UI_BuildPlayerModel_List(inGameLoad);
  String_Init();

  UI_LoadMenus(MenuListFile(inGameLoad), qtrue);
  Menus_CloseAll();

  // The border functions draw with this handle, so it has to be registered before the first menu
  // is painted.
  dc.whiteShader = ui.R_RegisterShaderNoMip("white");
  AssetCache();
  menuDebug = 0;

  uiInfo.effectsColor = EffectsColor(UI_FloatToInt(Cvar_VariableValue("color")));
  uiInfo.currentCrosshair = UI_FloatToInt(Cvar_VariableValue("cg_drawCrosshair"));
  // The menus hold the sign of m_pitch as a switch: -0.022 gives "1" and 0.022 gives "0".
  ui.Cvar_Set("ui_mousePitch", Cvar_VariableValue("m_pitch") < 0 ? "1" : "0");
  ui.Cvar_Set("cg_endcredits", "0");
  ui.Cvar_Set("ui_missionfailed", "0");
  uiInfo.forcePowerUpdated = -1;
  for (weaponChoice_t& choice : uiInfo.weaponChoices) choice.weapon = -1;
  dc.assets.nullSound = ui.S_RegisterSound("sound/null");
  // The handle is dropped: the call only registers the sound ahead of its use.
  ui.S_RegisterSound("sound/interface/weapon_deselect");
}
