// Model shadows: stencil shadow volumes extruded from the batch along the entity's light, the
// full-screen darkening of what they counted, and the planar projection deform.
#include <cmath>

#include "renderer/backend/tb_effects.h"

namespace {

constexpr int MAX_EDGE_DEFS = 32;
constexpr int MAX_SHADOW_TRIANGLES = SHADER_MAX_INDEXES / 3;

struct edgeDef_t {
  int otherVertex;
  int litFace;
};

// Rewritten by every shadow batch.
int numEdgeDefs[SHADER_MAX_VERTEXES];
edgeDef_t edgeDefs[SHADER_MAX_VERTEXES][MAX_EDGE_DEFS];
vec3_t shadowXyz[SHADER_MAX_VERTEXES];
int facing[MAX_SHADOW_TRIANGLES];

void R_AddEdgeDef(int i1, int i2, int litFace) {
  const int c = numEdgeDefs[i1];
  if (c == MAX_EDGE_DEFS) return;  // a vertex shared this widely loses its further edges
  edgeDefs[i1][c].otherVertex = i2;
  edgeDefs[i1][c].litFace = litFace;
  numEdgeDefs[i1]++;
}

void Vertex(const float* v) { qgl.Vertex3f(v[0], v[1], v[2]); }

// Every edge of every lit triangle becomes a side quad: edges shared by two lit triangles are
// drawn once each way and cancel in the stencil count.
void R_RenderShadowEdges() {
  const int numTris = tess.numIndexes / 3;
  for (int i = 0; i < tess.numVertexes; i++) {
    for (int e = 0; e < numEdgeDefs[i]; e++) {
      if (!edgeDefs[i][e].litFace) continue;
      const int j = edgeDefs[i][e].otherVertex;
      qgl.Begin(GL_TRIANGLE_STRIP);
      Vertex(tess.xyz[i]);
      Vertex(shadowXyz[i]);
      Vertex(tess.xyz[j]);
      Vertex(shadowXyz[j]);
      qgl.End();
    }
  }
  qgl.Begin(GL_TRIANGLES);
  for (int t = 0; t < numTris; t++) {
    if (!facing[t]) continue;
    const uint32_t* tri = &tess.indexes[t * 3];
    Vertex(tess.xyz[tri[0]]);
    Vertex(tess.xyz[tri[1]]);
    Vertex(tess.xyz[tri[2]]);
    Vertex(shadowXyz[tri[2]]);
    Vertex(shadowXyz[tri[1]]);
    Vertex(shadowXyz[tri[0]]);
  }
  qgl.End();
}

const trRefEntity_t* ShadowEntity() { return backEnd.currentEntity ? backEnd.currentEntity : &tr.worldEntity; }

}  // namespace

void RB_ShadowTessEnd() {
  if (glConfig.stencilBits < 4) return;
  const trRefEntity_t* ent = ShadowEntity();

  float x = ent->lightDirection[0], y = ent->lightDirection[1];
  const float length = std::sqrt(x * x + y * y);
  if (length > 0.0001f) {
    x /= length;
    y /= length;
  }
  const vec3_t extrude = {0.3f * x, 0.3f * y, 1.0f};
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* p = tess.xyz[i];
    const float ground = p[2] + backEnd.orient.origin[2] - ent->entity.shadowPlaneHeight + 16;
    VectorMA(p, -ground, extrude, shadowXyz[i]);
  }

  for (int i = 0; i < tess.numVertexes; i++) numEdgeDefs[i] = 0;
  const int numTris = tess.numIndexes >= 3 ? tess.numIndexes / 3 : 0;
  for (int t = 0; t < numTris; t++) {
    const int i1 = static_cast<int>(tess.indexes[t * 3 + 0]);
    const int i2 = static_cast<int>(tess.indexes[t * 3 + 1]);
    const int i3 = static_cast<int>(tess.indexes[t * 3 + 2]);
    const float* p1 = tess.xyz[i1];
    vec3_t d1, d2, normal;
    VectorSubtract(tess.xyz[i2], p1, d1);
    VectorSubtract(tess.xyz[i3], p1, d2);
    CrossProduct(d1, d2, normal);
    const int lit = DotProduct(normal, extrude) > 0 ? 1 : 0;
    facing[t] = lit;
    R_AddEdgeDef(i1, i2, lit);
    R_AddEdgeDef(i2, i3, lit);
    R_AddEdgeDef(i3, i1, lit);
  }

  GL_Bind(tr.whiteImage);
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO);
  qgl.Color3f(0.2f, 0.2f, 0.2f);
  qgl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  qgl.Enable(GL_STENCIL_TEST);
  qgl.StencilFunc(GL_ALWAYS, 1, 255);
  qgl.DepthFunc(GL_LESS);

  // Counting where the volume's faces lie behind what is drawn keeps the count right with the
  // eye inside a volume. A mirror turns the faces over.
  const bool mirror = backEnd.viewParms.isMirror != 0;
  GL_Cull(mirror ? 1 : 0);
  qgl.StencilOp(GL_KEEP, GL_INCR, GL_KEEP);
  R_RenderShadowEdges();
  GL_Cull(mirror ? 0 : 1);
  qgl.StencilOp(GL_KEEP, GL_DECR, GL_KEEP);
  R_RenderShadowEdges();

  qgl.DepthFunc(GL_LEQUAL);
  qgl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The stencil test stays on for RB_ShadowFinish.
}

void RB_ShadowFinish() {
  if (!r_shadows || r_shadows->integer != 2 || glConfig.stencilBits < 4) return;
  qgl.Enable(GL_STENCIL_TEST);
  qgl.StencilFunc(GL_NOTEQUAL, 0, 255);
  qgl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // Portal views clip with plane 0, which would cut the full-screen quad.
  const bool clipPlane = backEnd.viewParms.isPortal != 0;
  if (clipPlane) qgl.Disable(GL_CLIP_PLANE0);

  GL_Cull(2);
  GL_Bind(tr.whiteImage);
  qgl.PushMatrix();
  qgl.LoadIdentity();
  qgl.Color4f(0, 0, 0, 0.5f);
  GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  qgl.Begin(GL_QUADS);
  qgl.Vertex3f(-100, 100, -10);
  qgl.Vertex3f(100, 100, -10);
  qgl.Vertex3f(100, -100, -10);
  qgl.Vertex3f(-100, -100, -10);
  qgl.End();

  qgl.Color4f(1, 1, 1, 1);
  qgl.Disable(GL_STENCIL_TEST);
  if (clipPlane) qgl.Enable(GL_CLIP_PLANE0);
  qgl.PopMatrix();
}

void RB_ProjectionShadowDeform() {
  const trRefEntity_t* ent = ShadowEntity();
  const vec3_t ground = {backEnd.orient.axis[0][2], backEnd.orient.axis[1][2], backEnd.orient.axis[2][2]};
  const float groundDist = backEnd.orient.origin[2] - ent->entity.shadowPlaneHeight;
  vec3_t light;
  VectorCopy(ent->lightDirection, light);
  float d = DotProduct(light, ground);
  // A light near the horizon would stretch the shadow without end.
  if (d < 0.5f) {
    VectorMA(light, 0.5f - d, ground, light);
    d = DotProduct(light, ground);
  }
  if (!(d > 0)) return;  // axes without an up component: nothing to flatten onto
  VectorScale(light, 1.0f / d, light);
  for (int i = 0; i < tess.numVertexes; i++) {
    float* p = tess.xyz[i];
    const float h = DotProduct(p, ground) + groundDist;
    VectorMA(p, -h, light, p);
  }
}
