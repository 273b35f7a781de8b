// The sky: a batch's sky triangles clipped into the visible parts of a cube around the eye,
// the cube's six pictures drawn there at the far end of the depth range, and the cloud layers
// on a grid over them, drawn by the generic stage iterator.
#include "renderer/backend/tb_sky.h"

#include <algorithm>
#include <cmath>

float sky_mins[2][6], sky_maxs[2][6];
float s_cloudTexCoords[6][SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];

namespace {

constexpr float ON_EPSILON = 0.1f;
constexpr int kGrid = SKY_SUBDIVISIONS + 1;

// The diagonal planes of the cube: a polygon cut by all six lies in one side's pyramid.
const float sky_clip[6][3] = {{1, 1, 0}, {1, -1, 0}, {0, -1, 1}, {0, 1, 1}, {1, 0, 1}, {-1, 0, 1}};
// Per side, component j of a direction is b[k - 1] for an entry k, -b[-k - 1] for -k.
const int st_to_vec[6][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};
// Per side, which components of a direction give s, t and the depth, with the same signs.
const int vec_to_st[6][3] = {{-2, 3, 1}, {2, 3, -1}, {1, 3, 2}, {-1, 3, -2}, {-2, -1, 3}, {-2, 1, -3}};

float sky_min, sky_max;
float s_skyPoints[kGrid][kGrid][3];
float s_skyTexCoords[kGrid][kGrid][2];

float Signed(const float* v, int k) { return k > 0 ? v[k - 1] : -v[-k - 1]; }

void AddSkyPolygon(int nump, const float* vecs) {
  vec3_t v = {0, 0, 0};
  for (int i = 0; i < nump; i++) VectorAdd(vecs + 3 * i, v, v);
  const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  int axis;
  if (ax > ay && ax > az) {
    axis = v[0] < 0 ? 1 : 0;
  } else if (ay > az && ay > ax) {
    axis = v[1] < 0 ? 3 : 2;
  } else {
    axis = v[2] < 0 ? 5 : 4;
  }
  for (int i = 0; i < nump; i++) {
    const float* p = vecs + 3 * i;
    const float dv = Signed(p, vec_to_st[axis][2]);
    if (dv < 0.001f) continue;  // behind the side, or too close to the eye to place
    const float s = Signed(p, vec_to_st[axis][0]) / dv;
    const float t = Signed(p, vec_to_st[axis][1]) / dv;
    sky_mins[0][axis] = std::min(sky_mins[0][axis], s);
    sky_mins[1][axis] = std::min(sky_mins[1][axis], t);
    sky_maxs[0][axis] = std::max(sky_maxs[0][axis], s);
    sky_maxs[1][axis] = std::max(sky_maxs[1][axis], t);
  }
}

// The grid range of a side's bounds, snapped out to whole quarters; false when it is empty.
bool SideRange(int side, int* sMin, int* sMax, int* tMin, int* tMax) {
  for (int st = 0; st < 2; st++) {
    sky_mins[st][side] = std::floor(sky_mins[st][side] * HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS;
    sky_maxs[st][side] = std::ceil(sky_maxs[st][side] * HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS;
  }
  if (sky_mins[0][side] >= sky_maxs[0][side] || sky_mins[1][side] >= sky_maxs[1][side]) return false;
  auto index = [](float bound) {
    const float scaled = std::clamp(bound * HALF_SKY_SUBDIVISIONS, float{-HALF_SKY_SUBDIVISIONS},
                                    float{HALF_SKY_SUBDIVISIONS});
    return static_cast<int>(scaled) + HALF_SKY_SUBDIVISIONS;
  };
  *sMin = index(sky_mins[0][side]);
  *sMax = index(sky_maxs[0][side]);
  *tMin = index(sky_mins[1][side]);
  *tMax = index(sky_maxs[1][side]);
  return true;
}

float GridCoordinate(int index) { return static_cast<float>(index - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS; }

void DrawSkyBox(const shader_t* shader) {
  qgl.Color4f(tr.identityLight, tr.identityLight, tr.identityLight, 1);
  qgl.PushMatrix();
  GL_State(0);
  // The box is seen from inside, and a mirror's view turns its winding over: left to the cull
  // state of the batch before (the last of the previous view, when the sky comes first), a
  // mirror would lose its sky.
  GL_Cull(CULL_TWO_SIDED);
  const float* eye = backEnd.viewParms.orient.origin;
  qgl.Translatef(eye[0], eye[1], eye[2]);
  sky_min = 0;
  sky_max = 1;
  memset(s_skyTexCoords, 0, sizeof(s_skyTexCoords));
  for (int side = 0; side < 6; side++) {
    int sMin, sMax, tMin, tMax;
    if (!SideRange(side, &sMin, &sMax, &tMin, &tMax)) continue;
    for (int t = tMin; t <= tMax; t++) {
      for (int s = sMin; s <= sMax; s++) {
        MakeSkyVec(GridCoordinate(s), GridCoordinate(t), side, s_skyTexCoords[t][s], s_skyPoints[t][s]);
      }
    }
    GL_Bind(shader->sky->outerbox[side] ? shader->sky->outerbox[side] : tr.defaultImage);
    for (int t = tMin; t < tMax; t++) {
      qgl.Begin(GL_TRIANGLE_STRIP);
      for (int s = sMin; s <= sMax; s++) {
        for (int row : {t, t + 1}) {
          qgl.TexCoord2f(s_skyTexCoords[row][s][0], s_skyTexCoords[row][s][1]);
          qgl.Vertex3f(s_skyPoints[row][s][0], s_skyPoints[row][s][1], s_skyPoints[row][s][2]);
        }
      }
      qgl.End();
    }
  }
  qgl.PopMatrix();
}

void FillCloudySkySide(int sMin, int sMax, int tMin, int tMax) {
  const int first = tess.numVertexes;
  const float* eye = backEnd.viewParms.orient.origin;
  for (int t = tMin; t <= tMax; t++) {
    for (int s = sMin; s <= sMax; s++) {
      // The batch's last slot is the overrun sentinel: it is never written.
      if (tess.numVertexes >= SHADER_MAX_VERTEXES - 1) {
        ri.Error(ERR_DROP, "SHADER_MAX_VERTEXES hit in FillCloudySkySide()\n");
      }
      float* xyz = tess.xyz[tess.numVertexes];
      VectorAdd(s_skyPoints[t][s], eye, xyz);
      tess.texCoords[tess.numVertexes][0][0] = s_skyTexCoords[t][s][0];
      tess.texCoords[tess.numVertexes][0][1] = s_skyTexCoords[t][s][1];
      tess.numVertexes++;
    }
  }
  const int width = sMax - sMin + 1, height = tMax - tMin + 1;
  for (int r = 0; r < height - 1; r++) {
    for (int c = 0; c < width - 1; c++) {
      const uint32_t a = static_cast<uint32_t>(first + c + r * width), w = static_cast<uint32_t>(width);
      const uint32_t corners[6] = {a, a + w, a + 1, a + w, a + w + 1, a + 1};
      for (uint32_t index : corners) tess.indexes[tess.numIndexes++] = index;
    }
  }
}

}  // namespace

void ClipSkyPolygon(int nump, float* vecs, int stage) {
  enum { FRONT, BACK, ON };
  if (nump > MAX_CLIP_VERTS - 2) ri.Error(ERR_DROP, "ClipSkyPolygon: MAX_CLIP_VERTS");
  if (stage == 6) {
    AddSkyPolygon(nump, vecs);
    return;
  }
  bool front = false, back = false;
  int sides[MAX_CLIP_VERTS];
  float dists[MAX_CLIP_VERTS];
  const float* norm = sky_clip[stage];
  for (int i = 0; i < nump; i++) {
    const float d = DotProduct(vecs + 3 * i, norm);
    if (d > ON_EPSILON) {
      front = true;
      sides[i] = FRONT;
    } else if (d < -ON_EPSILON) {
      back = true;
      sides[i] = BACK;
    } else {
      sides[i] = ON;
    }
    dists[i] = d;
  }
  if (!front || !back) {
    ClipSkyPolygon(nump, vecs, stage + 1);
    return;
  }
  sides[nump] = sides[0];
  dists[nump] = dists[0];
  VectorCopy(vecs, vecs + 3 * nump);

  // Each list holds at most every point and one crossing after each; the next stage refuses
  // more than it can take.
  float newv[2][2 * MAX_CLIP_VERTS][3];
  int newc[2] = {0, 0};
  for (int i = 0; i < nump; i++) {
    const float* v = vecs + 3 * i;
    if (sides[i] != BACK) VectorCopy(v, newv[0][newc[0]++]);
    if (sides[i] != FRONT) VectorCopy(v, newv[1][newc[1]++]);
    if (sides[i] == ON || sides[i + 1] == ON || sides[i + 1] == sides[i]) continue;
    const float f = dists[i] / (dists[i] - dists[i + 1]);
    vec3_t cross;
    for (int j = 0; j < 3; j++) cross[j] = v[j] + f * (v[j + 3] - v[j]);
    VectorCopy(cross, newv[0][newc[0]++]);
    VectorCopy(cross, newv[1][newc[1]++]);
  }
  ClipSkyPolygon(newc[0], newv[0][0], stage + 1);
  ClipSkyPolygon(newc[1], newv[1][0], stage + 1);
}

void RB_ClipSkyPolygons(shaderCommands_t* input) {
  for (int st = 0; st < 2; st++) {
    for (int side = 0; side < 6; side++) {
      sky_mins[st][side] = 65536;
      sky_maxs[st][side] = -65536;
    }
  }
  const float* eye = backEnd.viewParms.orient.origin;
  for (int i = 0; i + 2 < input->numIndexes; i += 3) {
    float p[MAX_CLIP_VERTS][3];
    for (int j = 0; j < 3; j++) VectorSubtract(input->xyz[input->indexes[i + j]], eye, p[j]);
    ClipSkyPolygon(3, p[0], 0);
  }
}

void MakeSkyVec(float s, float t, int axis, float* outSt, float* outXYZ) {
  const float boxSize = backEnd.viewParms.zFar / 1.75f;
  const float b[3] = {s * boxSize, t * boxSize, boxSize};
  for (int j = 0; j < 3; j++) outXYZ[j] = Signed(b, st_to_vec[axis][j]);
  if (outSt) {
    const float sn = std::clamp((s + 1) * 0.5f, sky_min, sky_max);
    const float tn = std::clamp((t + 1) * 0.5f, sky_min, sky_max);
    outSt[0] = sn;
    outSt[1] = 1.0f - tn;
  }
}

void R_InitSkyTexCoords(float heightCloud) {
  const float radiusWorld = 4096 * 16;
  // Grid points must exist before any view has set the far plane.
  backEnd.viewParms.zFar = 1024;
  for (int side = 0; side < 6; side++) {
    for (int t = 0; t < kGrid; t++) {
      for (int s = 0; s < kGrid; s++) {
        vec3_t d;
        MakeSkyVec(GridCoordinate(s), GridCoordinate(t), side, nullptr, d);
        // Where the ray along d meets a sphere of radius R + h centred R below the eye.
        const double lengthSq = double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2];
        const double R = radiusWorld, h = heightCloud;
        const double p = (-2 * d[2] * R + 2 * std::sqrt(d[2] * d[2] * R * R + lengthSq * (2 * R * h + h * h))) /
                         (2 * lengthSq);
        vec3_t v = {static_cast<float>(p * d[0]), static_cast<float>(p * d[1]), static_cast<float>(p * d[2] + R)};
        const float length = VectorLength(v);
        if (length > 0.0001f) VectorScale(v, 1.0f / length, v);
        // Rounding can leave a component just past 1, where acos has no value.
        s_cloudTexCoords[side][t][s][0] = std::acos(std::clamp(v[0], -1.0f, 1.0f));
        s_cloudTexCoords[side][t][s][1] = std::acos(std::clamp(v[1], -1.0f, 1.0f));
      }
    }
  }
}

void R_BuildCloudData(shaderCommands_t* input) {
  const shader_t* shader = input->shader;
  tess.numIndexes = 0;
  tess.numVertexes = 0;
  // Every cloud pass draws the same grid with its own state, so the grid is built once.
  if (!shader->sky || shader->sky->cloudHeight == 0 || shader->numStages <= 0) return;
  for (int side = 0; side < 5; side++) {  // no clouds below the horizon
    int sMin, sMax, tMin, tMax;
    if (!SideRange(side, &sMin, &sMax, &tMin, &tMax)) continue;
    for (int t = tMin; t <= tMax; t++) {
      for (int s = sMin; s <= sMax; s++) {
        MakeSkyVec(GridCoordinate(s), GridCoordinate(t), side, nullptr, s_skyPoints[t][s]);
        s_skyTexCoords[t][s][0] = s_cloudTexCoords[side][t][s][0];
        s_skyTexCoords[t][s][1] = s_cloudTexCoords[side][t][s][1];
      }
    }
    FillCloudySkySide(sMin, sMax, tMin, tMax);
  }
}

void RB_StageIteratorSky() {
  if (r_fastsky && r_fastsky->integer) return;
  // Once a level has a sky-box portal scene, the sky shows only in that scene's view.
  if (skyboxportal && !(backEnd.refdef.viewFlags & VIEWFLAG_SKYBOX_PORTAL)) return;
  shader_t* shader = tess.shader;
  if (!shader || !shader->sky) return;

  RB_ClipSkyPolygons(&tess);
  const bool showSky = r_showsky && r_showsky->integer;
  qgl.DepthRange(showSky ? 0 : 1, showSky ? 0 : 1);
  if (shader->sky->outerbox[0] && shader->sky->outerbox[0] != tr.defaultImage) DrawSkyBox(shader);
  R_BuildCloudData(&tess);
  if (tess.numIndexes) RB_StageIteratorGeneric();
  qgl.DepthRange(0, 1);
}
