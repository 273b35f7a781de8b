// Vertex deforms of the batch: waves, noisy normals, bulges, moves, the autosprites, the text
// marker and the disintegration's push.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "renderer/backend/tb_shade.h"
#include "renderer/tr_noise.h"

namespace {
// Rewrites the positions and normals of the shared batch in place, so whatever draws afterwards
// sees the deformed shape. RB_DeformTessGeometry walks the shader's deform list in order, and each
// deform starts from what the one before it left. The wave and bulge kinds slide vertexes along
// their normals through this helper, which leaves the normals themselves alone, while the
// autosprites and the text lay out new quads. The disintegration push is not in that list: it runs
// while a stage's colours are being made.
void MoveAlongNormal(int i, float scale) {
  for (int k = 0; k < 3; k++) tess.xyz[i][k] += tess.normal[i][k] * scale;
}
}  // namespace

// A zero frequency gives the whole batch one scale and ignores the spread. Otherwise each vertex's
// coordinate sum shifts its place in the wave, so the surface ripples: with a spread of 0.01, the
// vertex (10, 20, 30) runs 0.6 of FUNCTABLE_SIZE ahead of one at the origin.
void RB_CalcDeformVertexes(const deformStage_t* ds) {
  const waveForm_t& wf = ds->deformationWave;
  if (wf.frequency == 0) {
    float scale = EvalWaveForm(&wf);
    for (int i = 0; i < tess.numVertexes; i++) MoveAlongNormal(i, scale);
    return;
  }
  const float* table = RB_TableForFunc(wf.func);
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* v = tess.xyz[i];
    float off = (v[0] + v[1] + v[2]) * ds->deformationSpread;
    float scale = table[RB_WaveTableIndex((backEnd.refdef.floatTime * wf.frequency + off + wf.phase) * FUNCTABLE_SIZE)] *
                      wf.amplitude + wf.base;
    MoveAlongNormal(i, scale);
  }
}

void RB_CalcDeformNormals(const deformStage_t* ds) {
  const float t = backEnd.refdef.floatTime * ds->deformationWave.frequency;
  const float amplitude = ds->deformationWave.amplitude;
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* v = tess.xyz[i];
    float* n = tess.normal[i];
    // The position picks the noise sample and time moves through its fourth dimension. The steps
    // of 100 and 200 in x give the three components different samples, so the normal tilts rather
    // than only stretching.
    n[0] += amplitude * R_NoiseGet4f(0.98f * v[0], 0.98f * v[1], 0.98f * v[2], t);
    n[1] += amplitude * R_NoiseGet4f(0.98f * v[0] + 100, 0.98f * v[1], 0.98f * v[2], t);
    n[2] += amplitude * R_NoiseGet4f(0.98f * v[0] + 200, 0.98f * v[1], 0.98f * v[2], t);
    // Back to about unit length, since later deforms and the colour code use the normal as a
    // direction.
    VectorScale(n, Y_rsqrt(DotProduct(n, n)), n);
  }
}

void RB_CalcBulgeVertexes(const deformStage_t* ds) {
  // With neither speed nor width the sine argument would be the same everywhere, so the height is
  // used as a plain constant push.
  if (ds->bulgeSpeed == 0 && ds->bulgeWidth == 0) {
    for (int i = 0; i < tess.numVertexes; i++) MoveAlongNormal(i, ds->bulgeHeight);
    return;
  }
  const float now = static_cast<float>(backEnd.refdef.time) * ds->bulgeSpeed * 0.001f;
  for (int i = 0; i < tess.numVertexes; i++) {
    float off = tess.texCoords[i][0][0] * ds->bulgeWidth + now;
    // The index has ten bits, and 162.97466 is 1024 / (2 * pi), so off is an angle in radians. A
    // bulgeWidth of 3.14 therefore spreads half a sine wave over s from 0 to 1.
    MoveAlongNormal(i, tr.sinTable[RB_WaveTableIndex(off * 162.97466f)] * ds->bulgeHeight);
  }
}

void RB_CalcMoveVertexes(const deformStage_t* ds) {
  const waveForm_t& wf = ds->deformationWave;
  const float* table = RB_TableForFunc(wf.func);
  // No vertex enters the argument, so the batch moves rigidly. With base 0, amplitude 1 and a
  // table value of 0.5, a moveVector of (0, 0, 8) lifts every vertex by 4.
  float scale = table[RB_WaveTableIndex((backEnd.refdef.floatTime * wf.frequency + wf.phase) * FUNCTABLE_SIZE)] *
                    wf.amplitude + wf.base;
  vec3_t offset;
  VectorScale(ds->moveVector, scale, offset);
  for (int i = 0; i < tess.numVertexes; i++) VectorAdd(tess.xyz[i], offset, tess.xyz[i]);
}

// The axis given in the current orientation's frame, unless the batch belongs to the world.
static void AxisInOrientation(const float* axis, vec3_t out) {
  if (backEnd.currentEntity == &tr.worldEntity || !backEnd.currentEntity) {
    VectorCopy(axis, out);
    return;
  }
  // Dotting with each orientation axis turns a world direction into the entity's own frame, where
  // the batch's positions lie.
  for (int k = 0; k < 3; k++) out[k] = DotProduct(axis, backEnd.orient.axis[k]);
}

// Turns each quad about its long axis to face the view. The two shortest of the six vertex pairs
// are taken as its ends, and the line between their midpoints is the axis that stays fixed.
void RB_CalcAutosprite2() {
  static const int edgeVerts[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  const char* name = tess.shader ? tess.shader->name : "";
  if (tess.numVertexes & 3) ri.Printf(PRINT_WARNING, "Autosprite shader %s had odd vertex count", name);
  if (tess.numIndexes != (tess.numVertexes >> 2) * 6) {
    ri.Printf(PRINT_WARNING, "Autosprite shader %s had odd index count", name);
  }
  vec3_t forward;
  AxisInOrientation(backEnd.viewParms.orient.axis[0], forward);
  // A bad count only warns here, so the loop stops at the last group that has all four vertexes
  // and six indexes; any remainder keeps its shape.
  for (int g = 0; 4 * g + 3 < tess.numVertexes && 6 * g + 5 < tess.numIndexes; g++) {
    const int first = 4 * g;
    float lengths[2] = {131072.0f, 131072.0f};
    int nums[2] = {0, 0};
    for (int e = 0; e < 6; e++) {
      vec3_t d;
      VectorSubtract(tess.xyz[first + edgeVerts[e][0]], tess.xyz[first + edgeVerts[e][1]], d);
      float l = DotProduct(d, d);
      // Keeps the two smallest squared lengths, with ties falling into the second slot. A 20 by 4
      // quad with its corners in order gives 400, 416, 16, 16, 416, 400, which ends with pairs 2
      // and 3.
      if (l < lengths[0]) {
        nums[1] = nums[0];
        lengths[1] = lengths[0];
        nums[0] = e;
        lengths[0] = l;
      } else if (l < lengths[1]) {
        nums[1] = e;
        lengths[1] = l;
      }
    }
    vec3_t mid[2];
    for (int j = 0; j < 2; j++) {
      const float* a = tess.xyz[first + edgeVerts[nums[j]][0]];
      const float* b = tess.xyz[first + edgeVerts[nums[j]][1]];
      for (int k = 0; k < 3; k++) mid[j][k] = 0.5f * (a[k] + b[k]);
    }
    vec3_t major, minor;
    VectorSubtract(mid[1], mid[0], major);
    CrossProduct(major, forward, minor);
    float len = VectorLength(minor);
    // Looking straight down the long axis makes the cross product vanish; the test avoids dividing
    // by zero.
    if (len > 0.0001f) VectorScale(minor, 1.0f / len, minor);
    for (int j = 0; j < 2; j++) {
      const float l = 0.5f * std::sqrt(lengths[j]);
      const unsigned a = static_cast<unsigned>(first + edgeVerts[nums[j]][0]);
      const unsigned b = static_cast<unsigned>(first + edgeVerts[nums[j]][1]);
      bool found = false;
      for (int k = 0; k < 5; k++) {
        // If the indexes hold a directly followed by b, a takes the minus side, otherwise b does.
        // This ties the rebuilt ends to the quad's winding.
        if (tess.indexes[6 * g + k] == a && tess.indexes[6 * g + k + 1] == b) found = true;
      }
      float* v1 = tess.xyz[found ? a : b];
      float* v2 = tess.xyz[found ? b : a];
      for (int k = 0; k < 3; k++) {
        v1[k] = mid[j][k] - minor[k] * l;
        v2[k] = mid[j][k] + minor[k] * l;
      }
    }
  }
}

// Pushes vertexes outward where the effect has already passed. Distances stay squared: with a
// radius value of 400, a vertex 15 units away (225) gets the full push, one at 21 (441) the weaker
// sideways one, and one at 22 (484) does not move.
void RB_CalcDisintegrateVertDeform() {
  const trRefEntity_t* ent = backEnd.currentEntity;
  if (!ent || !(ent->entity.renderFlags & REFFX_DISINTEGRATE2)) return;
  const float radius = RB_DisintegrateRadiusSquared(ent);
  for (int i = 0; i < tess.numVertexes; i++) {
    vec3_t d;
    VectorSubtract(ent->entity.oldOrigin, tess.xyz[i], d);
    float dist = DotProduct(d, d);
    const float* n = tess.normal[i];
    if (dist < radius) {
      tess.xyz[i][0] += 2 * n[0];
      tess.xyz[i][1] += 2 * n[1];
      tess.xyz[i][2] += 0.5f * n[2];
    } else if (dist < radius + 50) {
      tess.xyz[i][0] += n[0];
      tess.xyz[i][1] += n[1];
    }
  }
}

void RB_CalcAutosprite() {
  const char* name = tess.shader ? tess.shader->name : "";
  if (tess.numVertexes & 3) ri.Error(ERR_DROP, "Autosprite shader %s had odd vertex count", name);
  if (tess.numIndexes != (tess.numVertexes >> 2) * 6) {
    ri.Error(ERR_DROP, "Autosprite shader %s had odd index count", name);
  }
  const int oldVerts = tess.numVertexes;
  // The counts restart at zero so that the quad stamps refill the batch from its beginning.
  tess.numVertexes = 0;
  tess.numIndexes = 0;
  vec3_t left, up;
  AxisInOrientation(backEnd.viewParms.orient.axis[1], left);
  AxisInOrientation(backEnd.viewParms.orient.axis[2], up);
  // A mirrored view reverses winding, so left is negated to keep the sprites facing the viewer.
  if (backEnd.viewParms.isMirror) VectorSubtract(vec3_origin, left, left);
  // Each group is read whole before its quad is written over it.
  for (int i = 0; i < oldVerts; i += 4) {
    vec3_t mid = {0, 0, 0}, delta, l, u;
    for (int k = 0; k < 4; k++) VectorAdd(mid, tess.xyz[i + k], mid);
    VectorScale(mid, 0.25f, mid);
    VectorSubtract(tess.xyz[i], mid, delta);
    // From corner distance to half side: a square of side 10 has corners 7.07 from its centre,
    // giving 5.
    const float radius = VectorLength(delta) * 0.707f;
    VectorScale(left, radius, l);
    VectorScale(up, radius, u);
    byte color[4];
    std::memcpy(color, tess.vertexColors[i], 4);
    RB_AddQuadStamp(mid, l, u, color);
  }
}

// Needs at least four vertexes in the batch. Their average is the text's centre, their z extent
// its height, and the first normal, turned a quarter in the xy plane, its direction. The original
// quad is then discarded.
void DeformText(const char* text) {
  float bottom = 131072, top = -131072;
  vec3_t mid = {0, 0, 0};
  for (int i = 0; i < 4; i++) {
    bottom = std::min(bottom, tess.xyz[i][2]);
    top = std::max(top, tess.xyz[i][2]);
    VectorAdd(mid, tess.xyz[i], mid);
  }
  VectorScale(mid, 0.25f, mid);
  vec3_t height = {0, 0, (top - bottom) * 0.5f};
  vec3_t width = {-tess.normal[0][1], tess.normal[0][0], 0};
  // Half the character width is three quarters of half the height: a quad 16 high gives 8 and 6.
  VectorScale(width, height[2] * -0.75f, width);
  tess.numVertexes = 0;
  tess.numIndexes = 0;
  const int length = static_cast<int>(std::strlen(text));
  vec3_t origin;
  // Characters are two widths apart, so starting length - 1 widths to one side centres the row:
  // three characters sit at +2, 0 and -2 widths.
  VectorMA(mid, static_cast<float>(length - 1), width, origin);
  byte white[4] = {255, 255, 255, 255};
  for (int i = 0; i < length; i++) {
    const int c = static_cast<unsigned char>(text[i]);
    if (c != ' ') {
      // The font is a 16 by 16 grid, with the low four bits as column and the high four as row.
      // 'A' (65) is column 1, row 4, so s is 0.0625 and t is 0.25.
      const float s = (c & 15) * 0.0625f, t = ((c & 255) >> 4) * 0.0625f;
      RB_AddQuadStampExt(origin, width, height, white, s, t, s + 0.0625f, t + 0.0625f);
    }
    VectorMA(origin, -2, width, origin);
  }
}

void RB_DeformTessGeometry() {
  if (!tess.shader) return;
  for (int i = 0; i < tess.shader->numDeforms; i++) {
    const deformStage_t* ds = tess.shader->deforms[i];
    if (!ds) continue;
    switch (ds->deformation) {
      case DEFORM_WAVE: RB_CalcDeformVertexes(ds); break;
      case DEFORM_NORMALS: RB_CalcDeformNormals(ds); break;
      case DEFORM_BULGE: RB_CalcBulgeVertexes(ds); break;
      case DEFORM_MOVE: RB_CalcMoveVertexes(ds); break;
      case DEFORM_PROJECTION_SHADOW: RB_ProjectionShadowDeform(); break;
      case DEFORM_AUTOSPRITE: RB_CalcAutosprite(); break;
      case DEFORM_AUTOSPRITE2: RB_CalcAutosprite2(); break;
      default:
        if (ds->deformation >= DEFORM_TEXT0 && ds->deformation <= DEFORM_TEXT7) DeformText("Quorvel Studio");
        break;
    }
  }
}
