// The dynamic-light pass over an opaque batch: the triangle projection, which copies out the
// lit triangles with coordinates in each one's plane, the vertex projection, which lights the
// batch's own vertexes along their normals' main axis, and the light draw both share.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/backend/tb_effects.h"

namespace {

// Working arrays for one batch: too large for the stack, reused by every light.
dlightTriangles_t s_triangles;
dlightVertexes_t s_vertexes;
byte s_clips[SHADER_MAX_VERTEXES];

// The box clip bits of a vertex against a light: which faces of the light's cube it lies past.
int BoxClip(const float* origin, float radius, const float* xyz) {
  int clip = 0;
  for (int k = 0; k < 3; k++) {
    const float d = origin[k] - xyz[k];
    if (d < -radius) clip |= 1 << (2 * k);
    if (d > radius) clip |= 2 << (2 * k);
  }
  return clip;
}

// A light is of no use to a batch all of whose vertexes lie past one face of its cube.
bool BatchOutsideLight(const dlight_t* dl, byte* clips) {
  int all = 63;
  for (int i = 0; i < tess.numVertexes; i++) {
    const int clip = BoxClip(dl->localOrigin, dl->radius, tess.xyz[i]);
    clips[i] = static_cast<byte>(clip);
    all &= clip;
  }
  return all != 0;
}

bool UsableRadius(const dlight_t* dl) { return std::isfinite(dl->radius) && dl->radius > 0; }

// A bundle the light may modulate: a plain image with the batch's own coordinates.
bool QualifiedBundle(const textureBundle_t& b) {
  return b.image[0] && !b.isLightmap && b.numTexMods == 0 && b.tcGen != TCGEN_ENVIRONMENT_MAPPED &&
         b.tcGen != TCGEN_FOG;
}

// The first unblended stage whose texture the light can show through, with the bundle to use.
const textureBundle_t* BaseBundle() {
  const shader_t* shader = tess.shader;
  if (!shader) return nullptr;
  for (int i = 0; i < shader->numStages && i < MAX_SHADER_STAGES; i++) {
    const shaderStage_t* stage = shader->stages[i];
    if (!stage || !stage->active) break;
    if (stage->stateBits & 0xff) continue;
    if (QualifiedBundle(stage->bundle[0])) return &stage->bundle[0];
    if (QualifiedBundle(stage->bundle[1])) return &stage->bundle[1];
  }
  return nullptr;
}

void DrawLight(int numIndexes, const uint32_t* indexes, const float (*baseSt)[2], const float (*st)[2],
               const byte (*colors)[4]) {
  // GL's fog stands in for the global fog's pass: the added light must not be fogged twice.
  const bool fogOff = RB_BatchUsesGLFog();
  if (fogOff) qgl.Disable(GL_FOG);

  const textureBundle_t* base = qgl.ActiveTextureARB ? BaseBundle() : nullptr;
  if (base) {
    GL_SelectTexture(0);
    GL_State(0);
    qgl.TexCoordPointer(2, GL_FLOAT, 0, baseSt);
    R_BindAnimatedImage(base);
    GL_SelectTexture(1);
    qgl.Enable(GL_TEXTURE_2D);
    qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    qgl.EnableClientState(GL_COLOR_ARRAY);
    qgl.TexCoordPointer(2, GL_FLOAT, 0, st);
    qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    GL_Bind(tr.dlightImage);
    GL_TexEnv(GL_MODULATE);
    GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL);
    R_DrawElements(numIndexes, indexes);
    // The coordinates point into this pass's arrays; no later draw may read them on unit 1.
    qgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    qgl.Disable(GL_TEXTURE_2D);
    GL_SelectTexture(0);
  } else {
    qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    qgl.TexCoordPointer(2, GL_FLOAT, 0, st);
    qgl.EnableClientState(GL_COLOR_ARRAY);
    qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    GL_Bind(tr.dlightImage);
    GL_State(GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL);
    R_DrawElements(numIndexes, indexes);
  }
  backEnd.pc.c_totalIndexes += numIndexes;
  backEnd.pc.c_dlightIndexes += numIndexes;
  if (fogOff) qgl.Enable(GL_FOG);
}

// The light's plane basis of one triangle and its appended corners; false when it gets none.
bool LightTriangle(const dlight_t* dl, const float K[3], uint32_t a, uint32_t b, uint32_t c,
                   dlightTriangles_t* out) {
  const float* origin = dl->localOrigin;
  const float r = dl->radius;
  const float* pa = tess.xyz[a];
  const float* pb = tess.xyz[b];
  const float* pc = tess.xyz[c];
  vec3_t e1, e2, n;
  VectorSubtract(pa, pb, e1);
  VectorSubtract(pc, pb, e2);
  CrossProduct(e1, e2, n);
  float f = DotProduct(n, origin) - DotProduct(n, pa);
  if (f <= 0) return false;  // the light is behind it
  const float nn = DotProduct(n, n);
  if (nn < 1e-8f) return false;
  const float length = std::sqrt(nn);
  if (length > 0.0001f) {
    VectorScale(n, 1.0f / length, n);
    f = DotProduct(n, origin) - DotProduct(n, pa);
  }
  if (f >= r) return false;

  const float modulate = 1 - f * f / (r * r);
  const float k = 0.5f / std::sqrt(r * r - f * f);
  if (DotProduct(e1, e1) > DotProduct(e2, e2)) {
    const float l = VectorLength(e1);
    if (l > 0.0001f) VectorScale(e1, 1.0f / l, e1);
    CrossProduct(e1, n, e2);
  } else {
    const float l = VectorLength(e2);
    if (l > 0.0001f) VectorScale(e2, 1.0f / l, e2);
    CrossProduct(n, e2, e1);
  }
  VectorScale(e1, k, e1);
  VectorScale(e2, k, e2);

  const uint32_t corner[3] = {a, b, c};
  float s[3], t[3];
  for (int i = 0; i < 3; i++) {
    vec3_t d;
    VectorSubtract(tess.xyz[corner[i]], origin, d);
    s[i] = DotProduct(d, e1) + 0.5f;
    t[i] = DotProduct(d, e2) + 0.5f;
  }
  auto allBelow = [](const float* v) { return v[0] < 0 && v[1] < 0 && v[2] < 0; };
  auto allAbove = [](const float* v) { return v[0] > 1 && v[1] > 1 && v[2] > 1; };
  if (allBelow(s) || allAbove(s) || allBelow(t) || allAbove(t)) return false;

  byte color[4];
  for (int k2 = 0; k2 < 3; k2++) color[k2] = RB_DlightByte(K[k2] * modulate);
  color[3] = 255;
  for (int i = 0; i < 3; i++) {
    const int v = out->numIndexes;
    std::memcpy(out->xyz[v], tess.xyz[corner[i]], sizeof(out->xyz[v]));
    out->st[v][0] = s[i];
    out->st[v][1] = t[i];
    out->baseSt[v][0] = tess.texCoords[corner[i]][0][0];
    out->baseSt[v][1] = tess.texCoords[corner[i]][0][1];
    std::memcpy(out->colors[v], color, 4);
    out->indexes[v] = static_cast<uint32_t>(v);
    out->numIndexes++;
  }
  return true;
}

// The vertex projection's axis for a normal: 0 x, 1 y, 2 z; ties keep the earlier axis.
int ProjectionAxis(const float* n) {
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) return 2;
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  const int axis = ay > ax ? 1 : 0;
  return az > std::max(ax, ay) ? 2 : axis;
}

}  // namespace

byte RB_DlightByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<byte>(v);
}

bool RB_DlightTriangles(const dlight_t* dl, dlightTriangles_t* out) {
  out->numIndexes = 0;
  if (!UsableRadius(dl)) return false;
  if (BatchOutsideLight(dl, s_clips)) return false;
  float K[3];
  VectorScale(dl->color, 255.0f, K);
  for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
    if (out->numIndexes > DLIGHT_MAX_TRIANGLE_INDEXES - 3) break;
    const uint32_t a = tess.indexes[i], b = tess.indexes[i + 1], c = tess.indexes[i + 2];
    if (s_clips[a] & s_clips[b] & s_clips[c]) continue;
    LightTriangle(dl, K, a, b, c, out);
  }
  return out->numIndexes > 0;
}

bool RB_DlightVertexes(const dlight_t* dl, dlightVertexes_t* out) {
  out->numIndexes = 0;
  if (!UsableRadius(dl)) return false;
  const float* origin = dl->localOrigin;
  const float r = dl->radius;
  const float scale0 = 1.0f / r;
  float K[3];
  VectorScale(dl->color, 255.0f, K);
  // Per axis: the components of d that give s and t, and the depth's clamp range.
  static const int sAxis[3] = {1, 0, 0}, tAxis[3] = {2, 2, 1};
  static const float qMax[3] = {1.5f, 1.5f, 1.4f};

  for (int i = 0; i < tess.numVertexes; i++) {
    backEnd.pc.c_dlightVertexes++;
    vec3_t d;
    VectorSubtract(origin, tess.xyz[i], d);
    const float* n = tess.normal[i];
    const int axis = ProjectionAxis(n);
    const float depth = d[axis];
    const float absDepth = std::fabs(depth);
    const float q = std::clamp(r * 0.5f / absDepth, 0.1f, qMax[axis]);
    const bool zero = n[0] == 0 && n[1] == 0 && n[2] == 0;
    const float o1 = n[sAxis[axis]];
    const float o2 = n[tAxis[axis]];
    const bool nearAxial = !zero && o1 >= -0.1f && o1 <= 0.1f && o2 >= -0.1f && o2 <= 0.1f;
    const float scale = nearAxial ? 1.0f / (q * r) : scale0;
    const float s = scale * d[sAxis[axis]] + 0.5f;
    const float t = scale * d[tAxis[axis]] + 0.5f;
    out->st[i][0] = s;
    out->st[i][1] = t;

    int clip = 0;
    if (s < 0) clip |= 1;
    if (s > 1) clip |= 2;
    if (t < 0) clip |= 4;
    if (t > 1) clip |= 8;
    if (depth > r) clip |= 16;
    if (depth < -r) clip |= 32;
    out->clip[i] = static_cast<byte>(clip);

    byte* color = out->colors[i];
    if (depth < -r || depth > r) {
      color[0] = color[1] = color[2] = 0;
    } else if (absDepth < r * 0.5f) {
      for (int k = 0; k < 3; k++) color[k] = RB_DlightByte(K[k]);
    } else {
      const float fade = 2 * (r - absDepth) * scale;
      for (int k = 0; k < 3; k++) color[k] = RB_DlightByte(K[k] * fade);
    }
    color[3] = 255;
  }

  for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
    const uint32_t a = tess.indexes[i], b = tess.indexes[i + 1], c = tess.indexes[i + 2];
    if (out->clip[a] & out->clip[b] & out->clip[c]) continue;
    out->indexes[out->numIndexes++] = a;
    out->indexes[out->numIndexes++] = b;
    out->indexes[out->numIndexes++] = c;
  }
  return out->numIndexes > 0;
}

void ProjectDlightTexture2() {
  bool drew = false;
  for (int l = 0; l < backEnd.refdef.numDlights && l < MAX_DLIGHTS; l++) {
    if (!(static_cast<unsigned>(tess.lightMask) & (1u << l))) continue;
    if (!RB_DlightTriangles(&backEnd.refdef.dlights[l], &s_triangles)) continue;
    if (!drew && qgl.UnlockArraysEXT) {
      qgl.UnlockArraysEXT();
      glimp.LogComment("glUnlockArraysEXT\n");
    }
    drew = true;
    qgl.VertexPointer(3, GL_FLOAT, 16, s_triangles.xyz);
    DrawLight(s_triangles.numIndexes, s_triangles.indexes, s_triangles.baseSt, s_triangles.st,
              s_triangles.colors);
  }
  if (!drew) return;
  qgl.VertexPointer(3, GL_FLOAT, 16, tess.xyz);
  if (qgl.LockArraysEXT) {
    qgl.LockArraysEXT(0, tess.numVertexes);
    glimp.LogComment("glLockArraysEXT\n");
  }
}

void ProjectDlightTexture() {
  for (int l = 0; l < backEnd.refdef.numDlights && l < MAX_DLIGHTS; l++) {
    if (!(static_cast<unsigned>(tess.lightMask) & (1u << l))) continue;
    if (!RB_DlightVertexes(&backEnd.refdef.dlights[l], &s_vertexes)) continue;
    DrawLight(s_vertexes.numIndexes, s_vertexes.indexes, tess.stageTexCoords[0], s_vertexes.st, s_vertexes.colors);
  }
}
