// The window and GL context as the renderer sees them: open, present and close, the GL
// description glConfig, the extension entry points and the extension probe behind them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "shared/tr_public.h"

// Opens the window and context from "r_mode" and "r_fullscreen" and fills glConfig; any
// failure is fatal. A second call after GLimp_Shutdown opens everything again.
void GLimp_Init();
void GLimp_EndFrame();
// Stops input, closes the context and the window, clears glConfig and glState. Safe when
// nothing is open. The video system and its display connection stay for the next window.
void GLimp_Shutdown();
// GLimp_Shutdown, then the video system too: the program's end.
void GLimp_ShutdownVideo();
void GLimp_LogComment(const char* comment);
void GLimp_SetGamma(const unsigned char red[256], const unsigned char green[256],
                    const unsigned char blue[256]);
void GLimp_Minimize();

extern glconfig_t glConfig;

// The renderer's GL state cache. The renderer owns it; the platform clears it when the
// window closes so that the next window starts from a known state.
typedef struct glStateCache_s {
  int currentTextures[2];
  int currentUnit;
  int finishCalled;
  int texEnv[2];
  int faceCulling;
  uint32_t glStateBits;
} glStateCache_t;
extern glStateCache_t glState;

// Extension entry points, null while not loaded. The register combiners are never loaded
// on this platform; their pointers exist for the renderer's glow code and stay null.
extern PFNGLMULTITEXCOORD2FARBPROC yglMultiTexCoord2fARB;
extern PFNGLACTIVETEXTUREARBPROC yglActiveTextureARB;
extern PFNGLCLIENTACTIVETEXTUREARBPROC yglClientActiveTextureARB;
extern PFNGLLOCKARRAYSEXTPROC yglLockArraysEXT;
extern PFNGLUNLOCKARRAYSEXTPROC yglUnlockArraysEXT;
extern PFNGLPROGRAMSTRINGARBPROC yglProgramStringARB;
extern PFNGLBINDPROGRAMARBPROC yglBindProgramARB;
extern PFNGLDELETEPROGRAMSARBPROC yglDeleteProgramsARB;
extern PFNGLGENPROGRAMSARBPROC yglGenProgramsARB;
extern PFNGLPROGRAMENVPARAMETER4FARBPROC yglProgramEnvParameter4fARB;
extern PFNGLCOMBINERPARAMETERFVNVPROC yglCombinerParameterfvNV;
extern PFNGLCOMBINERPARAMETERINVPROC yglCombinerParameteriNV;
extern PFNGLCOMBINERINPUTNVPROC yglCombinerInputNV;
extern PFNGLCOMBINEROUTPUTNVPROC yglCombinerOutputNV;
extern PFNGLFINALCOMBINERINPUTNVPROC yglFinalCombinerInputNV;

// Whether the renderer's glow effect can be used.
extern bool g_bDynamicGlowSupported;

// What the extension probe asks of the GL: entry points by name and two limits, read only
// when their extension is present. GLimp_Init passes the real GL; tests pass fakes.
struct glProbeSource_t {
  const char* extensions;
  void* (*getProcAddress)(const char* name);
  int (*getInteger)(GLenum name);
  float (*getFloat)(GLenum name);
};

// Probes the extensions in their fixed order: sets glConfig's extension fields, the entry
// points above, g_bDynamicGlowSupported and the variables they publish, printing each step.
void GLimp_ProbeExtensions(const glProbeSource_t& gl);
// Forgets every entry point; the window's closing calls it.
void GLimp_ClearEntryPoints();
