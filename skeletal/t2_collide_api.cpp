// The entry points that trace against a posed instance and lay gore marks on it: both pose
// the skeleton, place the entity and transform its surfaces into the server's heap.
#include <algorithm>
#include <cmath>

#include "skeletal/t2_collision.h"

namespace {

// The heap is left empty on every way out, errors included.
struct HeapInUse {
  // Emptying the heap on entry as well means blocks left by an earlier user cannot take room from
  // this trace.
  explicit HeapInUse(CMiniHeap* h) : heap(h) { heap->ResetHeap(); }
  ~HeapInUse() { heap->ResetHeap(); }
  CMiniHeap* heap;
};

// A null scale stands for unscaled, a factor of 1 on each axis.
void ScaleOrOnes(const float* scale, vec3_t out) {
  for (int k = 0; k < 3; k++) out[k] = scale ? scale[k] : 1;
}

}  // namespace

// Poses and places the instance, moves the ray into model space and lets T2_TraceModels fill the
// records. records must have room for MAX_TRACE_COLLISION_RECORDS entries with distances set,
// because the closing sort runs over the whole array and not just the hits. The heap argument is
// ignored in favour of the server's.
void T2API_CollisionDetect(CCollisionRecord* records, CTholk2Info_v& instance, const vec3_t angles,
                           const vec3_t position, int, int entityNum, vec3_t rayStart, vec3_t rayEnd, vec3_t scale,
                           CMiniHeap*, ET2_Collision traceType, int lod, float radius) {
  if (!records || !T2_SetupModelPointers(instance)) return;
  CMiniHeap* heap = T2_ServerHeap();
  if (!heap) return;
  vec3_t s;
  ScaleOrOnes(scale, s);
  // Read once, so the skeleton and the vertices are built for the same moment.
  const int time = T2API_GetTime(0);
  T2_ConstructTholkSkeleton(instance, time, true, s);
  // The ray is converted through worldMatrixInv below, so the entity must be placed first.
  T2_GenerateWorldMatrix(angles, position);
  {
    // The transformed vertices have to outlive the trace, so this scope closes after it; the
    // records are the caller's memory and can be sorted once the heap is empty.
    HeapInUse use(heap);
    T2_TransformModel(instance, time, s, heap, lod, false, nullptr);
    vec3_t start, end;
    TransformAndTranslatePoint(rayStart, start, &worldMatrixInv);
    TransformAndTranslatePoint(rayEnd, end, &worldMatrixInv);
    T2_TraceModels(instance, start, end, records, entityNum, traceType, lod, radius, 0, 0, 0, 0, nullptr, false);
  }
  // Equal distances may come out in either order.
  std::stable_sort(records, records + MAX_TRACE_COLLISION_RECORDS,
                   [](const CCollisionRecord& a, const CCollisionRecord& b) { return a.distance < b.distance; });
}

// Lays the mark on up to three levels of detail, transforming and walking each in turn. The
// caller's record is changed: unless rotateByTheta is set, uAxis comes back in model space.
void T2API_AddSkinGore(CTholk2Info_v& instance, SSkinGoreData_s& gore) {
  if (VectorLength(gore.rayDirection) < 0.1f) return;
  if (!T2_SetupModelPointers(instance)) return;
  CMiniHeap* heap = T2_ServerHeap();
  if (!heap) return;
  std::vector<CTholk2Info>& models = instance.Array();
  // The first model with a usable mesh decides the range of levels for the whole instance.
  const CTholk2Info* first = nullptr;
  for (const CTholk2Info& model : models) {
    if (model.pointersValid && model.meshHeader) {
      first = &model;
      break;
    }
  }
  if (!first) return;

  T2_ConstructTholkSkeleton(instance, gore.time, true, gore.scale);
  T2_GenerateWorldMatrix(gore.angles, gore.position);
  vec3_t hit, direction;
  // The hit is a position and takes the translation; the direction must not, so it goes through
  // TransformPoint.
  TransformAndTranslatePoint(gore.hitPoint, hit, &worldMatrixInv);
  TransformPoint(gore.rayDirection, direction, &worldMatrixInv);
  if (!gore.rotateByTheta) {
    vec3_t u;
    TransformPoint(gore.uAxis, u, &worldMatrixInv);
    VectorCopy(u, gore.uAxis);
  }
  ResetGoreTag();

  const int lodBias = T2_TruncToInt(T2_CvarValue("r_lodbias", 0));
  // The loop stays within levels 0 to 2: a start of 1 on a mesh with five levels marks levels 1
  // and 2.
  const int lodStart = std::clamp(T2_DecideTraceLod(*first, lodBias), 0, 2);
  const int lodEnd = std::min(3, first->meshHeader->lodCount);
  for (int lod = lodStart; lod < lodEnd; lod++) {
    // Declared inside the loop so that one level's vertices are dropped before the next level
    // needs the room.
    HeapInUse use(heap);
    T2_TransformModel(instance, gore.time, gore.scale, heap, lod, true, &gore);
    // The direction travels in the ray end argument, and null records mark this walk as laying
    // gore.
    T2_TraceModels(instance, hit, direction, nullptr, gore.entityNumber, T2_NO_COLLISION, lod, 0, gore.markWidth,
                   gore.markHeight, gore.theta, gore.shaderHandle, &gore, true);
  }
}
