// The GL state cache: bound textures, the active unit, texture environments, face culling and
// the packed state word, so that sorted drawing turns into few real GL calls.
#include "renderer/tr_local.h"

// Filters GL state changes by comparing each request with the copy in glState and calling GL only
// where the two differ. The copy has to match what the driver holds, so a change made around these
// functions can cause a later request to be skipped. GL_SelectTexture sets the unit under which
// GL_Bind and GL_TexEnv look up their cached values, so it comes before them. The variable below
// links the pixel shader pair: BeginPixelShader records the target it enabled and EndPixelShader
// disables that target.
GLenum g_uiCurrentPixelShaderType;

void GL_Bind(image_t* image) {
  if (!image) {
    ri.Printf(PRINT_WARNING, "GL_Bind: NULL image\n");
    image = tr.defaultImage;
  }
  GLuint texnum = image ? image->glTexture : 0;
  // The swap comes before the cache test, so the cache holds the number really bound, while
  // lastBoundFrame below still marks the image that was asked for.
  if (r_nobind->integer && tr.dlightImage) texnum = tr.dlightImage->glTexture;
  int unit = glState.currentUnit;
  // Units 2 and 3 are the glow passes', which bind without the cache.
  if (unit > 1) {
    qgl.BindTexture(GL_TEXTURE_2D, texnum);
    return;
  }
  if (glState.currentTextures[unit] != static_cast<int>(texnum)) {
    glState.currentTextures[unit] = static_cast<int>(texnum);
    if (image) image->lastBoundFrame = tr.frameCount;
    qgl.BindTexture(GL_TEXTURE_2D, texnum);
  }
}

void GL_SelectTexture(int unit) {
  if (glState.currentUnit == unit) return;
  if (unit < 0 || unit > 3) ri.Error(ERR_DROP, "GL_SelectTexture: unit = %i", unit);
  // currentUnit stays as it was here, so later binds keep going to the one unit there is.
  if (!qgl.ActiveTextureARB) return;  // one unit only
  qgl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
  glimp.LogComment(va("glActiveTextureARB( GL_TEXTURE%d_ARB )\n", unit));
  // The client unit moves along with the server unit, because texture coordinate array calls
  // follow the client one.
  qgl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
  glimp.LogComment(va("glClientActiveTextureARB( GL_TEXTURE%d_ARB )\n", unit));
  glState.currentUnit = unit;
}

void GL_Cull(int cullType) {
  if (glState.faceCulling == cullType) return;
  glState.faceCulling = cullType;
  if (backEnd.projection2D) return;
  if (cullType == 2) {
    qgl.Disable(GL_CULL_FACE);
    return;
  }
  qgl.Enable(GL_CULL_FACE);
  // A mirror view reverses the winding of triangles on screen, so the side to drop is swapped.
  bool mirror = backEnd.viewParms.isMirror != 0;
  if (cullType == 1) {
    qgl.CullFace(mirror ? GL_FRONT : GL_BACK);
  } else {
    qgl.CullFace(mirror ? GL_BACK : GL_FRONT);
  }
}

void GL_TexEnv(int env) {
  int unit = glState.currentUnit > 1 ? 1 : glState.currentUnit;
  if (env == glState.texEnv[unit]) return;
  glState.texEnv[unit] = env;
  switch (env) {
    case GL_MODULATE:
    case GL_REPLACE:
    case GL_DECAL:
    case GL_ADD:
      qgl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(env));
      break;
    default:
      ri.Error(ERR_DROP, "GL_TexEnv: invalid env '%d' passed\n", env);
  }
}

void GL_State(uint32_t stateBits) {
  // The XOR leaves a bit set for each difference, so a block below runs only when its own group of
  // bits changed.
  uint32_t diff = stateBits ^ glState.glStateBits;
  if (!diff) return;

  if (diff & GLS_DEPTHFUNC_EQUAL) {
    qgl.DepthFunc((stateBits & GLS_DEPTHFUNC_EQUAL) ? GL_EQUAL : GL_LEQUAL);
  }

  if (diff & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) {
    // The source factor sits in the low four bits and the destination factor in the next four,
    // both counted from 1, so that zero in both means no blending. For example 0x65 gives src 5
    // and dst 6, which pick GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
    if (stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) {
      static const GLenum srcFactors[] = {
          GL_ZERO,      GL_ONE,           GL_DST_COLOR,          GL_ONE_MINUS_DST_COLOR,
          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
          GL_SRC_ALPHA_SATURATE};
      static const GLenum dstFactors[] = {
          GL_ZERO,      GL_ONE,           GL_SRC_COLOR,  GL_ONE_MINUS_SRC_COLOR,
          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
      uint32_t src = stateBits & GLS_SRCBLEND_BITS;
      uint32_t dst = (stateBits & GLS_DSTBLEND_BITS) >> 4;
      // One factor set without the other lands here as 0, which would otherwise index before the
      // start of its table.
      if (src < 1 || src > 9) ri.Error(ERR_DROP, "GL_State: invalid src blend state bits\n");
      if (dst < 1 || dst > 8) ri.Error(ERR_DROP, "GL_State: invalid dst blend state bits\n");
      qgl.Enable(GL_BLEND);
      qgl.BlendFunc(srcFactors[src - 1], dstFactors[dst - 1]);
    } else {
      qgl.Disable(GL_BLEND);
    }
  }

  if (diff & GLS_DEPTHMASK_TRUE) qgl.DepthMask((stateBits & GLS_DEPTHMASK_TRUE) ? GL_TRUE : GL_FALSE);

  if (diff & GLS_POLYMODE_LINE) {
    qgl.PolygonMode(GL_FRONT_AND_BACK, (stateBits & GLS_POLYMODE_LINE) ? GL_LINE : GL_FILL);
  }

  if (diff & GLS_DEPTHTEST_DISABLE) {
    if (stateBits & GLS_DEPTHTEST_DISABLE) {
      qgl.Disable(GL_DEPTH_TEST);
    } else {
      qgl.Enable(GL_DEPTH_TEST);
    }
  }

  if (diff & GLS_ATEST_BITS) {
    // The alpha test is a field holding one of several values, so it is compared whole and not bit
    // by bit.
    switch (stateBits & GLS_ATEST_BITS) {
      case 0:
        qgl.Disable(GL_ALPHA_TEST);
        break;
      case GLS_ATEST_GT_0:
        qgl.Enable(GL_ALPHA_TEST);
        qgl.AlphaFunc(GL_GREATER, 0.0f);
        break;
      case GLS_ATEST_LT_80:
        qgl.Enable(GL_ALPHA_TEST);
        qgl.AlphaFunc(GL_LESS, 0.5f);
        break;
      case GLS_ATEST_GE_80:
        qgl.Enable(GL_ALPHA_TEST);
        qgl.AlphaFunc(GL_GEQUAL, 0.5f);
        break;
      case GLS_ATEST_GE_C0:
        qgl.Enable(GL_ALPHA_TEST);
        qgl.AlphaFunc(GL_GEQUAL, 0.75f);
        break;
      default:
        break;
    }
  }

  glState.glStateBits = stateBits;
}

void SetViewportAndScissor() {
  const viewParms_t& view = backEnd.viewParms;
  qgl.MatrixMode(GL_PROJECTION);
  qgl.LoadMatrixf(view.projectionMatrix);
  // Modelview is left as the current matrix, so that later matrix loads do not overwrite the
  // projection.
  qgl.MatrixMode(GL_MODELVIEW);
  qgl.Viewport(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
  // Clears ignore the viewport but obey the scissor, so the same rectangle keeps them inside this
  // view.
  qgl.Scissor(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
}

// The handle is a display list for register combiners and a program name for fragment programs.
// Where the entry point is null, nothing is enabled or recorded.
void BeginPixelShader(GLenum type, GLuint handle) {
  switch (type) {
    case GL_REGISTER_COMBINERS_NV:
      if (!qgl.CombinerParameterfvNV) return;
      qgl.Enable(GL_REGISTER_COMBINERS_NV);
      qgl.CallList(handle);
      g_uiCurrentPixelShaderType = GL_REGISTER_COMBINERS_NV;
      return;
    case GL_FRAGMENT_PROGRAM_ARB:
      if (!qgl.GenProgramsARB) return;
      qgl.Enable(GL_FRAGMENT_PROGRAM_ARB);
      qgl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, handle);
      g_uiCurrentPixelShaderType = GL_FRAGMENT_PROGRAM_ARB;
      return;
    default:
      return;
  }
}

void EndPixelShader() {
  if (!g_uiCurrentPixelShaderType) return;
  qgl.Disable(g_uiCurrentPixelShaderType);
}
