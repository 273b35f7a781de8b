// The renderer's front door and life cycle: GetRefAPI, start-up, registration and shutdown,
// the GL default state, the splash, light styles, ranged fog and the video-mode table.
#include <cmath>
#include <cstdio>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"
#include "skeletal/skeletal.h"

// Holds the renderer's global state and sets the order in which it is brought up and taken down.
// GetRefAPI comes first, because the rest calls the engine through ri. RE_BeginRegistration then
// runs R_Init, which clears the state, opens a window if glConfig has no width yet, and starts the
// subsystems. RE_Shutdown takes them down and may leave the window open, in which case the next
// R_Init reuses it and only resets the GL state.
rendererImport_t ri;
trGlobals_t tr;
glStateCache_t glState;
backEndData_t* backEndData;
// One word a style, holding four colour bytes in memory order; it is read and written by memcpy,
// not by shifts.
uint32_t styleColors[MAX_LIGHT_STYLES];
// The last zero or negative range that RE_SetRangedFog replaced. It is kept outside tr, so
// clearing tr does not lose it.
float g_oldRangedFog;
bool g_bTextureRectangleHack;
float tr_distortionAlpha = 1.0f;
float tr_distortionStretch;
qboolean tr_distortionPrePost;
qboolean tr_distortionNegate;

namespace {

// Static because GetRefAPI returns its address. A second call refills the same table, so pointers
// handed out earlier see the change.
rendererExport_t exportTable;

void FillExportTable(rendererExport_t* re) {
  re->Shutdown = RE_Shutdown;
  re->BeginRegistration = RE_BeginRegistration;
  re->EndRegistration = RE_EndRegistration;
  re->SetColor = RE_SetColor;
  re->DrawStretchPic = RE_StretchPic;
  re->DrawRotatePic = RE_RotatePic;
  re->DrawRotatePic2 = RE_RotatePic2;
  re->LAGoggles = RE_LAGoggles;
  re->Scissor = RE_Scissor;
  re->BeginFrame = RE_BeginFrame;
  re->EndFrame = RE_EndFrame;
  re->GetLightStyle = RE_GetLightStyle;
  re->SetLightStyle = RE_SetLightStyle;
  re->ClearStuffToStopTholk2CrashingThings = R_ClearStuffToStopTholk2CrashingThings;
  re->SVModelInit = RE_SVModelInit;
  re->get_tr_distortionAlpha = get_tr_distortionAlpha;
  re->get_tr_distortionStretch = get_tr_distortionStretch;
  re->get_tr_distortionPrePost = get_tr_distortionPrePost;
  re->get_tr_distortionNegate = get_tr_distortionNegate;
  re->SetRangedFog = RE_SetRangedFog;
  R_FillImageSlots(re);
  R_FillShaderSlots(re);
  R_FillWorldSlots(re);
  R_FillSceneSlots(re);
  R_FillModelSlots(re);
  R_FillFontSlots(re);
  R_FillEffectSlots(re);
  T2_FillExports(re);
}

}  // namespace

rendererExport_t* GetRefAPI(int apiVersion, rendererImport_t* rimp) {
  // Copied before the version check, since a mismatch is itself reported through ri.
  ri = *rimp;
  T2_SetRendererImports(&ri);
  exportTable = rendererExport_t{};
  if (apiVersion != REF_API_VERSION) {
    ri.Printf(PRINT_ALL, "Mismatched REF_API_VERSION: expected %i, got %i\n", REF_API_VERSION,
              apiVersion);
    return nullptr;
  }
  FillExportTable(&exportTable);
  return &exportTable;
}

void R_BuildWaveTables() {
  for (int i = 0; i < FUNCTABLE_SIZE; i++) {
    // Dividing by the size less one makes the last entry a full 360 degrees, so the sine table
    // ends where it began.
    float degrees = (i * 360.0f) / static_cast<float>(FUNCTABLE_SIZE - 1);
    tr.sinTable[i] = std::sin(DEG2RAD(degrees));
    tr.squareTable[i] = (i < FUNCTABLE_SIZE / 2) ? 1.0f : -1.0f;
    tr.sawToothTable[i] = static_cast<float>(i) / FUNCTABLE_SIZE;
    tr.inverseSawToothTable[i] = 1.0f - tr.sawToothTable[i];
    // The first quarter rises from 0 towards 1, the second is 1 minus the first, and the second
    // half negates the first half. Each part reads entries already written, so the loop must run
    // upwards. If the size were 1024, entry 128 would be 0.5, entry 384 also 0.5 and entry 640
    // would be -0.5.
    if (i < FUNCTABLE_SIZE / 4) {
      tr.triangleTable[i] = static_cast<float>(i) / (FUNCTABLE_SIZE / 4);
    } else if (i < FUNCTABLE_SIZE / 2) {
      tr.triangleTable[i] = 1.0f - tr.triangleTable[i - FUNCTABLE_SIZE / 4];
    } else {
      tr.triangleTable[i] = -tr.triangleTable[i - FUNCTABLE_SIZE / 2];
    }
  }
}

// A mode the window layer cannot open would end the program there; it is refused here.
static void R_CheckMode() {
  int width, height;
  if (R_GetModeInfo(&width, &height, r_mode->integer)) return;
  ri.Printf(PRINT_WARNING, "r_mode %d is not a video mode (see modelist), using mode 4\n",
            r_mode->integer);
  ri.Cvar_Set("r_mode", "4");
}

// Clearing tr forgets the glow objects' numbers, so they go first while the GL still has them.
static void R_ClearState() {
  // A width of zero means no window has been opened, so there are no GL objects to delete.
  if (glConfig.vidWidth) R_DeleteGlowObjects();
  tr = trGlobals_t{};
}

void R_Init() {
  const startupPictures_t startup;
  ShaderEntryPtrs_Clear();
  R_ClearState();
  // A level's worldspawn may change it; until one loads, views without a world (model
  // previews in the menus) cull at the same default distance.
  tr.farClipDistance = 12000;
  backEnd = backEndState_t{};
  tess = shaderCommands_t{};
  // The wave tables are part of tr and must be built after it has been cleared.
  R_BuildWaveTables();

  R_InitFogTable();
  R_ImageLoader_Init();
  R_NoiseInit();
  R_Register();

  backEndData = static_cast<backEndData_t*>(
      ri.Malloc(static_cast<int>(sizeof(backEndData_t)), TAG_HUNKALLOC, qtrue, RC_ALIGN));
  R_InitNextFrame();

  // Every style starts as opaque white, all four bytes 255.
  for (uint32_t& style : styleColors) style = 0xffffffffu;

  // The mode is checked before the window layer uses it, and the default GL state is set before
  // the splash draws with it.
  if (glConfig.vidWidth == 0) {
    R_CheckMode();
    glimp.Init();
    GL_SetDefaultState();
    R_Splash();
    GfxInfo_f();
  } else {
    // A context kept from the last registration still has whatever state was left in it.
    GL_SetDefaultState();
  }

  R_InitImages();
  R_InitShaders();
  R_InitSkins();
  R_ModelInit();
  R_InitWorldEffects();
  R_InitFonts();

  // An error left over from start-up is only printed here; GL_CheckErrors would end the program.
  GLenum err = qgl.GetError();
  if (err != GL_NO_ERROR) ri.Printf(PRINT_ALL, "glGetError() = 0x%x\n", err);

  RestoreTholk2InfoArray();
}

void RE_BeginRegistration(glconfig_t* config) {
  ri.Hunk_ClearToMark();
  R_Init();
  *config = glConfig;
  // Runs after the configuration is copied out, which itself must wait for R_Init, as opening the
  // window may change it.
  R_IssuePendingRenderCommands();
  tr.viewCluster = -1;
  RE_ClearScene();
  tr.registered = qtrue;
}

void RE_EndRegistration() { R_IssuePendingRenderCommands(); }

// With destroyWindow false the window and its textures stay for the next registration. If
// registration never finished, only the window is closed, and only when asked.
void RE_Shutdown(qboolean destroyWindow, qboolean restarting) {
  R_RemoveCommands();
  R_ShutdownWorldEffects();
  R_ShutdownFonts();
  if (tr.registered) {
    // The glow objects go whatever r_DynamicGlow says now: they were made at start either way.
    R_DeleteGlowObjects();
    if (destroyWindow) {
      // Textures are deleted while their context still exists, so this comes before
      // glimp.Shutdown.
      R_DeleteTextures();
      // Saved only for a restart; R_Init restores it as its last step.
      if (restarting) SaveTholk2InfoArray();
      glimp.Shutdown();
    }
  } else if (destroyWindow) {
    glimp.Shutdown();
  }
  tr.registered = qfalse;
}

void R_ClearStuffToStopTholk2CrashingThings() { R_ClearState(); }

// A smaller start than R_Init: three counts are reset and images, shaders and models set up,
// without clearing tr or opening a window.
void RE_SVModelInit() {
  const startupPictures_t startup;
  tr.numModels = 0;
  tr.numShaders = 0;
  tr.numSkins = 0;
  R_InitImages();
  R_InitShaders();
  R_ModelInit();
}

void GL_SetDefaultState() {
  qgl.ClearDepth(1.0);
  qgl.CullFace(GL_FRONT);
  qgl.Color4f(1, 1, 1, 1);
  // Unit 1 is set up first and left with texturing off, so that unit 0 is the one selected when
  // the function ends.
  if (qgl.ActiveTextureARB) {
    GL_SelectTexture(1);
    GL_TextureMode(r_textureMode->string);
    GL_TexEnv(GL_MODULATE);
    qgl.Disable(GL_TEXTURE_2D);
    GL_SelectTexture(0);
  }
  qgl.Enable(GL_TEXTURE_2D);
  GL_TextureMode(r_textureMode->string);
  GL_TexEnv(GL_MODULATE);
  qgl.ShadeModel(GL_SMOOTH);
  qgl.DepthFunc(GL_LEQUAL);
  qgl.EnableClientState(GL_VERTEX_ARRAY);
  // The cached bits must agree with the direct calls that follow: depth test off, depth writes on,
  // no blending. Change one and the other has to change too.
  glState.glStateBits = GLS_DEPTHTEST_DISABLE | GLS_DEPTHMASK_TRUE;
  qgl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  qgl.DepthMask(GL_TRUE);
  qgl.Disable(GL_DEPTH_TEST);
  qgl.Enable(GL_SCISSOR_TEST);
  qgl.Disable(GL_CULL_FACE);
  qgl.Disable(GL_BLEND);
  qgl.Disable(GL_ALPHA_TEST);
  qgl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void R_Splash() {
  image_t* splash = R_FindImageFile("menu/splash", qfalse, qfalse, qfalse, GL_CLAMP);
  RB_SetGL2D();
  // Nothing is bound in a new context, so without the picture the quad would come out in
  // the plain vertex colour: a white window at every start and video restart.
  if (splash) {
    GL_Bind(splash);
  } else {
    qgl.Color4f(0, 0, 0, 1);
  }
  // Source one, destination zero: the picture replaces what was on the screen.
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO);
  // The corners go top left, top right, bottom left, bottom right, the strip order that makes two
  // triangles cover the 640x480 screen.
  qgl.Begin(GL_TRIANGLE_STRIP);
  qgl.TexCoord2f(0, 0);
  qgl.Vertex2f(0, 0);
  qgl.TexCoord2f(1, 0);
  qgl.Vertex2f(640, 0);
  qgl.TexCoord2f(0, 1);
  qgl.Vertex2f(0, 480);
  qgl.TexCoord2f(1, 1);
  qgl.Vertex2f(640, 480);
  qgl.End();
  glimp.EndFrame();
  // Puts white back, since the black used for a missing picture would tint later drawing.
  qgl.Color4f(1, 1, 1, 1);
}

void GL_CheckErrors() {
  GLenum err = qgl.GetError();
  // The error has already been taken from GL by the call above, so ignoring errors also discards
  // it.
  if (err == GL_NO_ERROR || r_ignoreGLErrors->integer) return;
  char s[64];
  switch (err) {
    case GL_INVALID_ENUM: Y_strncpyz(s, "GL_INVALID_ENUM", sizeof(s)); break;
    case GL_INVALID_VALUE: Y_strncpyz(s, "GL_INVALID_VALUE", sizeof(s)); break;
    case GL_INVALID_OPERATION: Y_strncpyz(s, "GL_INVALID_OPERATION", sizeof(s)); break;
    case GL_STACK_OVERFLOW: Y_strncpyz(s, "GL_STACK_OVERFLOW", sizeof(s)); break;
    case GL_STACK_UNDERFLOW: Y_strncpyz(s, "GL_STACK_UNDERFLOW", sizeof(s)); break;
    case GL_OUT_OF_MEMORY: Y_strncpyz(s, "GL_OUT_OF_MEMORY", sizeof(s)); break;
    default: Com_sprintf(s, sizeof(s), "%i", static_cast<int>(err)); break;
  }
  ri.Error(ERR_FATAL, "GL_CheckErrors: %s", s);
}

// Trap callers pass any int; a negative style would reach in front of the table.
void RE_GetLightStyle(int style, byte* color) {
  if (style < 0 || style >= MAX_LIGHT_STYLES) {
    ri.Error(ERR_FATAL, "RE_GetLightStyle: %d is out of range", style);
  }
  std::memcpy(color, &styleColors[style], 4);
}

void RE_SetLightStyle(int style, int color) {
  if (style < 0 || style >= MAX_LIGHT_STYLES) {
    ri.Error(ERR_FATAL, "RE_SetLightStyle: %d is out of range", style);
  }
  // The int is treated as four bytes, not as a number; RE_GetLightStyle hands back the same bytes
  // in the same order.
  std::memcpy(&styleColors[style], &color, 4);
}

void RE_SetRangedFog(float range) {
  // A range of 0 means going back to the remembered value. From -500, setting 1000 remembers -500;
  // a later 0 leaves the memory alone, because 1000 is positive, and brings -500 back.
  if (tr.rangedFogValue <= 0.0f) g_oldRangedFog = tr.rangedFogValue;
  tr.rangedFogValue = range;
  if (tr.rangedFogValue == 0.0f && g_oldRangedFog != 0.0f) tr.rangedFogValue = g_oldRangedFog;
}

// These four return addresses, so the holder of the export table can write the distortion settings
// as well as read them.
float* get_tr_distortionAlpha() { return &tr_distortionAlpha; }
float* get_tr_distortionStretch() { return &tr_distortionStretch; }
qboolean* get_tr_distortionPrePost() { return &tr_distortionPrePost; }
qboolean* get_tr_distortionNegate() { return &tr_distortionNegate; }

void R_PrintLongString(const char* text) {
  char buffer[1024];
  const char* p = text;
  int remaining = static_cast<int>(std::strlen(text));
  while (remaining > 0) {
    // One byte of the buffer is kept for the terminator: 2500 characters go out as 1023, 1023 and
    // 454. An empty text prints nothing.
    int piece = remaining < 1023 ? remaining : 1023;
    std::memcpy(buffer, p, piece);
    buffer[piece] = 0;
    // Printed through "%s" so that a percent sign in the text is not taken as a format.
    Com_Printf("%s", buffer);
    p += piece;
    remaining -= piece;
  }
}
