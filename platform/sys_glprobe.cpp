// The GL extension probe: which extensions the renderer may use, in a fixed order, with
// their entry points. It asks the GL only through glProbeSource_t, so tests can fake it.
#include "core/core.h"
#include "platform/glimp.h"

// Works out which optional GL features the renderer may use and leaves the answers in glConfig,
// the ygl entry points, g_bDynamicGlowSupported and a few console variables. GLimp_ProbeExtensions
// drives it: it wipes earlier results, honours the master switch, then runs one probe per feature.
// A probe looks for its extension's name, in most cases consults a console variable, and only then
// records the feature or loads its functions. Dynamic glow is decided last, because it rests on
// what the multitexture and program probes found.
PFNGLMULTITEXCOORD2FARBPROC yglMultiTexCoord2fARB;
PFNGLACTIVETEXTUREARBPROC yglActiveTextureARB;
PFNGLCLIENTACTIVETEXTUREARBPROC yglClientActiveTextureARB;
PFNGLLOCKARRAYSEXTPROC yglLockArraysEXT;
PFNGLUNLOCKARRAYSEXTPROC yglUnlockArraysEXT;
PFNGLPROGRAMSTRINGARBPROC yglProgramStringARB;
PFNGLBINDPROGRAMARBPROC yglBindProgramARB;
PFNGLDELETEPROGRAMSARBPROC yglDeleteProgramsARB;
PFNGLGENPROGRAMSARBPROC yglGenProgramsARB;
PFNGLPROGRAMENVPARAMETER4FARBPROC yglProgramEnvParameter4fARB;
PFNGLCOMBINERPARAMETERFVNVPROC yglCombinerParameterfvNV;
PFNGLCOMBINERPARAMETERINVPROC yglCombinerParameteriNV;
PFNGLCOMBINERINPUTNVPROC yglCombinerInputNV;
PFNGLCOMBINEROUTPUTNVPROC yglCombinerOutputNV;
PFNGLFINALCOMBINERINPUTNVPROC yglFinalCombinerInputNV;

// Set on both paths through GLimp_ProbeExtensions; whenever it ends up false, r_DynamicGlow is
// forced to 0 as well.
bool g_bDynamicGlowSupported;

namespace {

// Proc is deduced from the pointer passed in, so the cast always fits that variable's type. A
// failed lookup is stored as null, so callers must test the pointers afterwards.
template <typename Proc>
void LoadProc(const glProbeSource_t& gl, Proc& proc, const char* name) {
  proc = reinterpret_cast<Proc>(gl.getProcAddress(name));
}

// A null extension string counts as having no extensions, which sends each probe down its "not
// found" path.
bool HasExtension(const glProbeSource_t& gl, const char* name) {
  return gl.extensions && Y_stristr(gl.extensions, name) != nullptr;
}

void ProbeCompression(const glProbeSource_t& gl) {
  // The renderer registers the switch under this name; the pointer that holds it is
  // called r_ext_compressed_textures.
  bool wanted = Cvar_VariableIntegerValue("r_ext_compress_textures") != 0;
  glConfig.textureCompression = TC_NONE;
  // The ARB and EXT names are needed together. GL_S3_s3tc is looked at only when that pair is
  // incomplete, so switching compression off with the pair present does not fall back to the older
  // format.
  if (HasExtension(gl, "ARB_texture_compression") &&
      HasExtension(gl, "EXT_texture_compression_s3tc")) {
    if (wanted) {
      glConfig.textureCompression = TC_S3TC_DXT;
      Com_Printf("...using GL_EXT_texture_compression_s3tc\n");
    } else {
      Com_Printf("...ignoring GL_EXT_texture_compression_s3tc\n");
    }
  } else if (HasExtension(gl, "GL_S3_s3tc")) {
    if (wanted) {
      glConfig.textureCompression = TC_S3TC;
      Com_Printf("...using GL_S3_s3tc\n");
    } else {
      Com_Printf("...ignoring GL_S3_s3tc\n");
    }
  } else {
    Com_Printf("...no texture compression found\n");
  }
}

void ProbeEnvAdd(const glProbeSource_t& gl) {
  glConfig.textureEnvAddAvailable = 0;
  if (!HasExtension(gl, "EXT_texture_env_add")) {
    Com_Printf("...GL_EXT_texture_env_add not found\n");
  } else if (Cvar_VariableIntegerValue("r_ext_texture_env_add")) {
    glConfig.textureEnvAddAvailable = 1;
    Com_Printf("...using GL_EXT_texture_env_add\n");
  } else {
    Com_Printf("...ignoring GL_EXT_texture_env_add\n");
  }
}

void ProbeAnisotropy(const glProbeSource_t& gl) {
  glConfig.maxTextureFilterAnisotropy = 0.0f;
  if (!HasExtension(gl, "EXT_texture_filter_anisotropic")) {
    Com_Printf("...GL_EXT_texture_filter_anisotropic not found\n");
    Cvar_Set("r_ext_texture_filter_anisotropic_avail", "0");
    return;
  }
  // This limit may be asked for only once the extension is known to exist; without it the GL
  // rejects the enum.
  float maxAniso = gl.getFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
  glConfig.maxTextureFilterAnisotropy = maxAniso;
  Com_Printf("...GL_EXT_texture_filter_anisotropic available\n");
  float wanted = Cvar_VariableValue("r_ext_texture_filter_anisotropic");
  // The threshold chooses only the message, since a value of 1 means ordinary filtering. The
  // driver's limit is recorded in either case.
  if (wanted >= 2.0f) {
    Com_Printf("...using GL_EXT_texture_filter_anisotropic\n");
  } else {
    Com_Printf("...ignoring GL_EXT_texture_filter_anisotropic\n");
  }
  Cvar_SetValue("r_ext_texture_filter_anisotropic_avail", maxAniso);
  // Lowers a request the driver cannot meet: with a limit of 8, a setting of 16 becomes 8, while 4
  // stays as it is.
  if (wanted > maxAniso) {
    Cvar_SetValue("r_ext_texture_filter_anisotropic", maxAniso);
  }
}

// Unlike its neighbours, this probe has no console variable to turn it off, and it prints nothing
// when the extension is missing.
void ProbeEdgeClamp(const glProbeSource_t& gl) {
  glConfig.clampToEdgeAvailable = 0;
  if (HasExtension(gl, "GL_EXT_texture_edge_clamp")) {
    glConfig.clampToEdgeAvailable = 1;
    Com_Printf("...Using GL_EXT_texture_edge_clamp\n");
  }
}

void ProbeMultitexture(const glProbeSource_t& gl) {
  // The early exits leave yglActiveTextureARB null and maxActiveTextures as it was, so the pointer
  // is what tells whether multitexture is in use.
  if (!HasExtension(gl, "GL_ARB_multitexture")) {
    Com_Printf("...GL_ARB_multitexture not found\n");
    return;
  }
  if (!Cvar_VariableIntegerValue("r_ext_multitexture")) {
    Com_Printf("...ignoring GL_ARB_multitexture\n");
    return;
  }
  LoadProc(gl, yglMultiTexCoord2fARB, "glMultiTexCoord2fARB");
  LoadProc(gl, yglActiveTextureARB, "glActiveTextureARB");
  LoadProc(gl, yglClientActiveTextureARB, "glClientActiveTextureARB");
  if (!yglActiveTextureARB) {
    Com_Printf("...blind search for ARB_multitexture failed\n");
    return;
  }
  glConfig.maxActiveTextures = gl.getInteger(GL_MAX_TEXTURE_UNITS_ARB);
  Com_Printf("...using GL_ARB_multitexture\n");
}

void ProbeCompiledVertexArrays(const glProbeSource_t& gl) {
  if (!HasExtension(gl, "GL_EXT_compiled_vertex_array")) {
    Com_Printf("...GL_EXT_compiled_vertex_array not found\n");
    return;
  }
  if (!Cvar_VariableIntegerValue("r_ext_compiled_vertex_array")) {
    Com_Printf("...ignoring GL_EXT_compiled_vertex_array\n");
    return;
  }
  Com_Printf("...using GL_EXT_compiled_vertex_array\n");
  LoadProc(gl, yglLockArraysEXT, "glLockArraysEXT");
  LoadProc(gl, yglUnlockArraysEXT, "glUnlockArraysEXT");
  // Locking and unlocking only work as a pair, so a driver that advertises the extension but lacks
  // either function ends in a fatal error instead of running without it.
  if (!yglLockArraysEXT || !yglUnlockArraysEXT) {
    Com_Error(ERR_FATAL, "bad getprocaddress");
  }
}

// Returns whether both program kinds are usable.
bool ProbePrograms(const glProbeSource_t& gl) {
  bool vertex = HasExtension(gl, "GL_ARB_vertex_program");
  bool fragment = HasExtension(gl, "GL_ARB_fragment_program");
  if (!vertex) {
    Com_Printf("...GL_ARB_vertex_program not found\n");
  }
  if (!fragment) {
    Com_Printf("...GL_ARB_fragment_program not found\n");
  }
  // One kind is enough to go on, because both extensions share the same entry points. With vertex
  // programs alone the functions are loaded, yet the result is still false, which rules out
  // dynamic glow.
  if (!vertex && !fragment) {
    return false;
  }
  LoadProc(gl, yglProgramStringARB, "glProgramStringARB");
  LoadProc(gl, yglBindProgramARB, "glBindProgramARB");
  LoadProc(gl, yglDeleteProgramsARB, "glDeleteProgramsARB");
  LoadProc(gl, yglGenProgramsARB, "glGenProgramsARB");
  LoadProc(gl, yglProgramEnvParameter4fARB, "glProgramEnvParameter4fARB");
  if (!yglProgramStringARB || !yglBindProgramARB || !yglDeleteProgramsARB || !yglGenProgramsARB ||
      !yglProgramEnvParameter4fARB) {
    yglGenProgramsARB = nullptr;
    yglProgramEnvParameter4fARB = nullptr;
    Com_Printf("...ignoring GL_ARB_vertex_program\n");
    Com_Printf("...ignoring GL_ARB_fragment_program\n");
    return false;
  }
  return vertex && fragment;
}

}  // namespace

// Also called by GLimp_Shutdown, since addresses obtained under one GL context need not hold for
// the next.
void GLimp_ClearEntryPoints() {
  yglMultiTexCoord2fARB = nullptr;
  yglActiveTextureARB = nullptr;
  yglClientActiveTextureARB = nullptr;
  yglLockArraysEXT = nullptr;
  yglUnlockArraysEXT = nullptr;
  yglProgramStringARB = nullptr;
  yglBindProgramARB = nullptr;
  yglDeleteProgramsARB = nullptr;
  yglGenProgramsARB = nullptr;
  yglProgramEnvParameter4fARB = nullptr;
  yglCombinerParameterfvNV = nullptr;
  yglCombinerParameteriNV = nullptr;
  yglCombinerInputNV = nullptr;
  yglCombinerOutputNV = nullptr;
  yglFinalCombinerInputNV = nullptr;
}

void GLimp_ProbeExtensions(const glProbeSource_t& gl) {
  // Clearing comes before the master switch is read, so a run with extensions ignored leaves no
  // pointer or setting from an earlier one.
  GLimp_ClearEntryPoints();
  glConfig.textureCompression = TC_NONE;
  glConfig.textureEnvAddAvailable = 0;
  glConfig.maxTextureFilterAnisotropy = 0.0f;
  glConfig.clampToEdgeAvailable = 0;

  if (!Cvar_VariableIntegerValue("r_allowExtensions")) {
    Com_Printf("*** IGNORING OPENGL EXTENSIONS ***\n");
    g_bDynamicGlowSupported = false;
    Cvar_Set("r_DynamicGlow", "0");
    return;
  }
  Com_Printf("Initializing OpenGL extensions\n");
  ProbeCompression(gl);
  ProbeEnvAdd(gl);
  ProbeAnisotropy(gl);
  ProbeEdgeClamp(gl);
  ProbeMultitexture(gl);
  ProbeCompiledVertexArrays(gl);
  bool programs = ProbePrograms(gl);

  bool rectangle = HasExtension(gl, "GL_NV_texture_rectangle") ||
                   HasExtension(gl, "GL_EXT_texture_rectangle");
  // Glow needs rectangle textures under either name, both program kinds and at least four texture
  // units: 4 passes, 3 does not.
  g_bDynamicGlowSupported = rectangle && programs && yglActiveTextureARB &&
                            glConfig.maxActiveTextures > 3;
  // The variable is only ever forced off here; when glow is supported, the player's own choice
  // stands.
  if (!g_bDynamicGlowSupported) {
    Cvar_Set("r_DynamicGlow", "0");
  }
}
