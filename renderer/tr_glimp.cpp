// Where the renderer meets the platform's window layer and the GL library: the window
// operations it calls and the table of GL entry points it draws through.
#include "renderer/tr_local.h"

glDispatch_t qgl;
glimpOps_t glimp;

void R_SetGLDispatch(const glDispatch_t& table) { qgl = table; }

glDispatch_t R_CoreGLDispatch() {
  glDispatch_t table{};
#define R_GL_CORE_ENTRY(ret, name, params, args) table.name = gl##name;
  R_GL_CORE_FUNCS(R_GL_CORE_ENTRY)
#undef R_GL_CORE_ENTRY
  return table;
}

namespace {

// The window's GL: the core library's entry points and the extensions the platform found.
void OpenWindow() {
  GLimp_Init();
  glDispatch_t table = R_CoreGLDispatch();
  table.ActiveTextureARB = yglActiveTextureARB;
  table.ClientActiveTextureARB = yglClientActiveTextureARB;
  table.MultiTexCoord2fARB = yglMultiTexCoord2fARB;
  table.LockArraysEXT = yglLockArraysEXT;
  table.UnlockArraysEXT = yglUnlockArraysEXT;
  table.ProgramStringARB = yglProgramStringARB;
  table.BindProgramARB = yglBindProgramARB;
  table.DeleteProgramsARB = yglDeleteProgramsARB;
  table.GenProgramsARB = yglGenProgramsARB;
  table.ProgramEnvParameter4fARB = yglProgramEnvParameter4fARB;
  table.CombinerParameterfvNV = yglCombinerParameterfvNV;
  table.CombinerParameteriNV = yglCombinerParameteriNV;
  table.CombinerInputNV = yglCombinerInputNV;
  table.CombinerOutputNV = yglCombinerOutputNV;
  table.FinalCombinerInputNV = yglFinalCombinerInputNV;
  R_SetGLDispatch(table);
}

}  // namespace

void R_UsePlatformWindow() {
  glimp.Init = OpenWindow;
  glimp.EndFrame = GLimp_EndFrame;
  glimp.Shutdown = GLimp_Shutdown;
  glimp.LogComment = GLimp_LogComment;
  glimp.SetGamma = GLimp_SetGamma;
  glimp.Minimize = GLimp_Minimize;
}

// The operations are in place before anything can start the renderer.
[[maybe_unused]] static const bool s_windowOpsSet = (R_UsePlatformWindow(), true);
