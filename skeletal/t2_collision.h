// Traces and gore marks against posed models: the vertices transformed into the server's heap,
// the state of one trace walk, and the gore branch of that walk.
#pragma once

#include "shared/q_miniheap.h"
#include "skeletal/t2_bone_cache.h"

// Floats per transformed vertex: x, y, z in model space (scaled), then s, t.
#define T2_TRANSFORMED_VERTEX_FLOATS 5
inline const float* Corner(const float* verts, int index) { return verts + T2_TRANSFORMED_VERTEX_FLOATS * index; }
// Unit length unless too short to tell a direction.
inline void NormaliseIfLong(vec3_t v) {
  const float l = VectorLength(v);
  if (l > 0.0001f) VectorScale(v, 1.0f / l, v);
}

struct CTraceSurface {
  int surfaceNum;
  CTholk2Info* model;
  const mdxmHeader_t* mesh;
  int lod;
  vec3_t rayStart;
  vec3_t rayEnd;  // the direction when laying gore
  CCollisionRecord* records;  // null when laying gore
  int entityNumber;
  int modelIndex;
  float** transformedVerts;  // by hierarchy index
  ET2_Collision traceFlags;
  bool hitOne;  // stop everything
  float radius;
  float ssize, tsize, theta;
  int goreShader;
  SSkinGoreData_s* gore;
};

// The heap's blocks for transformed vertices, every one a multiple of 8 bytes so that the
// pointer arrays among them stay aligned; null unless n fits strictly inside the room left.
char* T2_HeapAlloc(CMiniHeap* heap, int n);

void T2_TransformModel(CTholk2Info_v& instance, int frameNumber, const vec3_t scale, CMiniHeap* heap, int lod,
                       bool exactLod, SSkinGoreData_s* gore);
void T2_TraceModels(CTholk2Info_v& instance, const vec3_t rayStart, const vec3_t rayEnd, CCollisionRecord* records,
                    int entityNumber, ET2_Collision traceFlags, int lod, float radius, float ssize, float tsize,
                    float theta, int goreShader, SSkinGoreData_s* gore, bool exactLod);
void T2_TraceSurfaces(CTraceSurface& ts);

// Whether marks go on every model of an instance or only on its first ("cg_t2MarksAllModels").
bool T2_MarksAllModels();
// The model being traced, which the gore branch marks.
extern int goreModelIndex;

// Per-vertex scratch of the thick ray and the gore branch: outside bits, the stamp of the
// surface that last touched the vertex, its mark-vertex index and its mark coordinates.
struct SVertexTemp {
  int flags;
  int touch;
  int newindex;
  float tex[2];
};
#define T2_MAX_GORE_VERTS 3000
static_assert(T2_MAX_GORE_VERTS >= MDXM_MAX_VERTS);
extern SVertexTemp GoreVerts[T2_MAX_GORE_VERTS];

// Lays the gore mark of the walk's gore record on one surface's transformed vertices.
void T2_GoreSurface(CTraceSurface& ts, const mdxmSurface_t* surface, const float* verts);
