// The screen distortion: a power-of-two copy from the middle of the screen, drawn shifted and
// stretched over the pixels that distortion surfaces marked in the stencil buffer.
#include <algorithm>
#include <cmath>

#include "renderer/tr_local.h"

namespace {

// The largest power-of-two size from start that fits in limit.
int FittingSize(int start, int limit) {
  int size = start;
  while (size > limit && size > 1) size /= 2;
  return size;
}

// The corner of a size-long span centred in a screen of length, kept on the screen.
int CentredCorner(int length, int size) {
  int at = length / 2 - size / 2;
  if (at + size > length) {
    at = length - size;
  } else if (at < 0) {
    at = 0;
  }
  return at;
}

void TexturedVertex(float s, float t, float x, float y) {
  qgl.TexCoord2f(s, t);
  qgl.Vertex2f(x, y);
}

// A screen-filling quad whose texture is inset by a across and b down.
void InsetQuad(float a, float b, float width, float height) {
  qgl.Begin(GL_QUADS);
  TexturedVertex(a, 1 - b, 0, 0);
  TexturedVertex(a, b, 0, height);
  TexturedVertex(1 - a, b, width, height);
  TexturedVertex(1 - a, 1 - b, width, 0);
  qgl.End();
}

}  // namespace

void RB_CaptureScreenImage() {
  const int width = glConfig.vidWidth, height = glConfig.vidHeight;
  if (!tr.screenImage || width < 1 || height < 1) return;
  GL_Bind(tr.screenImage);
  const int start = std::min(glConfig.maxTextureSize, 2048);
  const int w = FittingSize(start, width);
  const int h = FittingSize(start, height);
  if (w < 1 || h < 1) return;
  qgl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, CentredCorner(width, w), CentredCorner(height, h), w, h, 0);
}

void RB_DistortionFill() {
  if (glConfig.stencilBits < 4) return;
  if (!tr_distortionPrePost) RB_CaptureScreenImage();

  qgl.Enable(GL_STENCIL_TEST);
  qgl.StencilFunc(GL_NOTEQUAL, 0, 0xffffffffu);
  qgl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  qgl.Disable(GL_CLIP_PLANE0);
  GL_Cull(2);

  const float width = static_cast<float>(glConfig.vidWidth);
  const float height = static_cast<float>(glConfig.vidHeight);
  qgl.MatrixMode(GL_PROJECTION);
  qgl.PushMatrix();
  qgl.LoadIdentity();
  qgl.Ortho(0, width, height, 32, -1, 1);
  qgl.MatrixMode(GL_MODELVIEW);
  qgl.PushMatrix();
  qgl.LoadIdentity();

  const float time = static_cast<float>(backEnd.refdef.time);
  float a, b;
  if (tr_distortionStretch != 0) {
    a = b = tr_distortionStretch;
  } else {
    const float w = std::fabs(std::sin(time * 0.0005f));
    a = 0.08f * w;
    b = 0.2f * w;
  }
  const bool opaque = tr_distortionAlpha == 1.0f;
  GL_State(opaque ? 0 : GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_SRC_ALPHA);
  qgl.Color4f(1, 1, 1, tr_distortionAlpha);
  InsetQuad(a, b, width, height);

  if (opaque && tr_distortionStretch == 0) {
    float alpha;
    if (tr_distortionNegate) {
      GL_State(GLS_SRCBLEND_ZERO | GLS_DSTBLEND_ONE_MINUS_SRC_COLOR);
      alpha = 0.8f;
    } else {
      GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_SRC_ALPHA);
      alpha = 0.5f;
    }
    const float w = std::fabs(std::sin(time * 0.0008f));
    qgl.Color4f(1, 1, 1, alpha);
    InsetQuad(0.2f * w, 0.08f * w, width, height);
  }

  qgl.MatrixMode(GL_PROJECTION);
  qgl.PopMatrix();
  qgl.MatrixMode(GL_MODELVIEW);
  qgl.PopMatrix();
  qgl.Disable(GL_STENCIL_TEST);
}
