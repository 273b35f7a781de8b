// The renderer's console variables and commands: created on every start, the commands
// removed again on every shutdown. Leans on the import table for the registries.
#include "renderer/tr_local.h"

#define R_CVAR_DEFINE(ptr, name, def, flags) cvar_t* ptr;
R_CVARS(R_CVAR_DEFINE)
#undef R_CVAR_DEFINE

namespace {

struct cvarDef_t {
  cvar_t** ptr;
  const char* name;
  const char* def;
  int flags;
};

const cvarDef_t cvarDefs[] = {
#define R_CVAR_ROW(ptr, name, def, flags) {&ptr, name, def, flags},
    R_CVARS(R_CVAR_ROW)
#undef R_CVAR_ROW
};

struct cvarRange_t {
  cvar_t** ptr;
  float min, max;
  qboolean integral;
};

// Beyond the first six, each range keeps a count, size, shift or product of a variable from
// overflowing or running on; the bounds are well past any value that changes the picture.
const cvarRange_t cvarRanges[] = {
    {&r_picmip, 0, 16, qtrue},         {&r_subdivisions, 4, 80, qfalse},
    {&r_displayRefresh, 0, 240, qtrue}, {&r_znear, 0.001f, 10, qfalse},
    {&r_primitives, 0, 3, qtrue},       {&r_screenshotJpegQuality, 10, 100, qtrue},
    // Every pass is a full draw of the glow texture, all inside one frame.
    {&r_DynamicGlowPasses, 0, 32, qtrue},
    {&r_DynamicGlowWidth, 1, 8192, qtrue},
    {&r_DynamicGlowHeight, 1, 8192, qtrue},
    // The window's pixels are counted in an int: 8192 squared in four bytes still fits.
    {&r_customwidth, 320, 8192, qtrue},
    {&r_customheight, 240, 8192, qtrue},
    {&r_mapOverBrightBits, 0, 8, qtrue},
    {&r_lodbias, -16, 16, qfalse},
    {&r_ambientScale, 0, 100, qfalse},
    {&r_directedScale, 0, 100, qfalse},
    {&r_surfaceWeather, 0, 1, qfalse},
    {&r_windSpeed, -1000, 1000, qfalse},
    {&r_windDampFactor, 0, 1, qfalse},
    {&r_windPointForce, -1000, 1000, qfalse},
    {&r_windPointX, -MAX_WORLD_COORD, MAX_WORLD_COORD, qfalse},
    {&r_windPointY, -MAX_WORLD_COORD, MAX_WORLD_COORD, qfalse},
    // Counted in bytes in an int.
    {&r_modelpoolmegs, 0, 2047, qfalse},
};

void GLimp_Minimize_f() { glimp.Minimize(); }

struct commandDef_t {
  const char* name;
  void (*handler)();
};

const commandDef_t commandDefs[] = {
    {"imagelist", R_ImageList_f},
    {"shaderlist", R_ShaderList_f},
    {"skinlist", R_SkinList_f},
    {"fontlist", R_FontList_f},
    {"modellist", R_Modellist_f},
    {"modelist", R_ModeList_f},
    {"r_atihack", R_AtiHackToggle_f},
    {"screenshot", R_ScreenShot_f},
    {"screenshot_png", R_ScreenShotPNG_f},
    {"screenshot_tga", R_ScreenShotTGA_f},
    {"gfxinfo", GfxInfo_f},
    {"r_fogDistance", R_FogDistance_f},
    {"r_fogColor", R_FogColor_f},
    {"modelcacheinfo", RE_RegisterModels_Info_f},
    {"imagecacheinfo", RE_RegisterImages_Info_f},
    {"r_we", R_WorldEffect_f},
    {"r_reloadfonts", R_ReloadFonts_f},
    {"minimize", GLimp_Minimize_f},
};
static_assert(std::size(commandDefs) == 18);

}  // namespace

void R_Register() {
  for (const cvarDef_t& def : cvarDefs) {
    *def.ptr = ri.Cvar_Get(def.name, def.def, def.flags);
    for (const cvarRange_t& range : cvarRanges) {
      if (range.ptr == def.ptr) ri.Cvar_CheckRange(*def.ptr, range.min, range.max, range.integral);
    }
    if (def.ptr == &r_modelpoolmegs && ri.LowPhysicalMemory()) ri.Cvar_Set("r_modelpoolmegs", "0");
  }
  for (const commandDef_t& cmd : commandDefs) ri.Cmd_AddCommand(cmd.name, cmd.handler);
}

void R_RemoveCommands() {
  for (const commandDef_t& cmd : commandDefs) ri.Cmd_RemoveCommand(cmd.name);
}
