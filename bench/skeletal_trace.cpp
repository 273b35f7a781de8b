// Traces against posed characters: one ray through each of 64 characters of about 5,000
// triangles, posed anew each frame (skeleton, skinning into the transform heap, the ray test),
// against a physics library refitting the same characters' posed meshes and casting the ray,
// and against its ray alone through meshes that never move.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_console.h"
#include "bench_ratio.h"
#include "shared/q_miniheap.h"
#include "skeletal/t2_collision.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

constexpr int kCharacters = 64;
constexpr int kBones = 8;
constexpr int kFrames = 50;
constexpr int kSurfaces = 3;
constexpr int kAround = 30, kAlong = 30;  // a tube of 900 vertices per surface
constexpr float kRadius = 10;
constexpr float kLength = 70;  // along the bone chain, which runs along file +x

// One tube per surface around the chain, each vertex on the two bones nearest along it.
GlmBuilder TubeMesh() {
  GlmBuilder glm;
  glm.name = "tubes";
  glm.skeletonName = "models/bench/tubes";
  glm.boneCount = kBones;
  for (int s = 0; s < kSurfaces; s++) glm.hierarchy.push_back({"tube" + std::to_string(s), 0, "", s ? 0 : -1});
  std::vector<GlmSurface> lod;
  for (int s = 0; s < kSurfaces; s++) {
    GlmSurface surface;
    for (int b = 0; b < kBones; b++) surface.boneRefs.push_back(b);
    const float radius = kRadius * (1.0f + 0.2f * static_cast<float>(s));
    for (int j = 0; j < kAlong; j++) {
      const float x = kLength * static_cast<float>(j) / (kAlong - 1);
      const int bone = std::min(kBones - 2, static_cast<int>(x / 10));
      for (int i = 0; i < kAround; i++) {
        const float a = 6.2831853f * static_cast<float>(i) / kAround;
        GlmVertex v;
        v.position[0] = x;
        v.position[1] = radius * std::cos(a);
        v.position[2] = radius * std::sin(a);
        v.normal[0] = 0;
        v.normal[1] = std::cos(a);
        v.normal[2] = std::sin(a);
        v.weightCount = 2;
        v.refs[0] = bone;
        v.refs[1] = bone + 1;
        v.weights[0] = 1.0f - (x - 10.0f * static_cast<float>(bone)) / 10.0f;
        surface.vertices.push_back(v);
      }
    }
    for (int j = 0; j + 1 < kAlong; j++) {
      for (int i = 0; i < kAround; i++) {
        const int a = j * kAround + i, b = j * kAround + (i + 1) % kAround;
        surface.triangles.push_back({a, b, a + kAround});
        surface.triangles.push_back({b, b + kAround, a + kAround});
      }
    }
    lod.push_back(surface);
  }
  glm.lods.push_back(lod);
  return glm;
}

struct Crowd {
  FakeModelRegistry registry;
  std::vector<CTholk2Info_v> instances;
  std::vector<char> block = std::vector<char>(256 * 1024);
  CMiniHeap heap{block.data(), static_cast<int>(block.size())};
  bool ok = true;
  static inline CMiniHeap* active = nullptr;

  Crowd() {
    StartBenchConsole();
    GlaBuilder gla = GeneratedSkeleton(kBones, kFrames);
    gla.name = "models/bench/tubes";
    InstallSkeletalFiles(registry, "models/bench/tubes", gla.Bytes(), TubeMesh().Bytes());
    active = &heap;
    T2_SetTransformHeap([] { return active; });
    instances.resize(kCharacters);
    for (int c = 0; c < kCharacters; c++) {
      ok = ok && T2API_InitTholk2Model(instances[c], "models/bench/tubes.glm", 0, 0, 0, 0, 0) == 0;
      ok = ok && T2API_SetBoneAnim(&instances[c][0], "model_root", 0, kFrames, BFLAG_ANIM | BFLAG_ANIM_LOOP,
                                   0.5f + 0.01f * static_cast<float>(c), 0, -1, 0);
    }
  }
  ~Crowd() {
    for (CTholk2Info_v& instance : instances) T2API_CleanTholk2Models(instance);
    T2_SetTransformHeap(nullptr);
  }
};

// Character c stands at (c * 100, 0, 0), its tubes along +y; the ray crosses their middle.
void Ray(int c, vec3_t start, vec3_t end) {
  VectorSet(start, static_cast<float>(c) * 100 - 40, 35, 3);
  VectorSet(end, static_cast<float>(c) * 100 + 40, 35, 3);
}

void BM_TracePosedCrowd(benchmark::State& state) {
  Crowd crowd;
  if (!crowd.ok) {
    state.SkipWithError("the characters did not load");
    return;
  }
  int time = 1000, hits = 0;
  vec3_t angles = {0, 0, 0}, scale = {1, 1, 1};
  for (auto _ : state) {
    time += 16;
    T2API_SetTime(time, 0);
    for (int c = 0; c < kCharacters; c++) {
      CCollisionRecord records[MAX_TRACE_COLLISION_RECORDS];
      vec3_t origin = {static_cast<float>(c) * 100, 0, 0}, start, end;
      Ray(c, start, end);
      T2API_CollisionDetect(records, crowd.instances[c], angles, origin, time, c, start, end, scale, nullptr,
                            T2_COLLIDE_ALL, 0, 0);
      hits += records[0].entityNumber == c;
    }
  }
  state.counters["hits per character"] =
      static_cast<double>(hits) / static_cast<double>(std::max<int64_t>(1, state.iterations() * kCharacters));
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TracePosedCrowd)->Unit(benchmark::kMillisecond);

// The same characters' posed triangles, two poses apart, in the physics library's
// bounding-volume tree, which is refitted to the new pose before each ray.
struct PhysicsCrowd {
  std::vector<int> indexes;
  std::vector<btScalar> poses[2];  // every character's vertices, world space
  std::vector<std::vector<btScalar>> vertices;
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays;
  std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
  int vertexCount = 0;
  bool ok = true;

  PhysicsCrowd() {
    Crowd crowd;
    ok = crowd.ok;
    if (!ok) return;
    const mdxmHeader_t* mesh = crowd.instances[0][0].meshHeader;
    for (int s = 0; s < mesh->surfaceCount; s++) {
      const mdxmSurface_t* surface = T2_FindSurface(mesh, s, 0);
      const mdxmTriangle_t* tris = MDXM_Triangles(surface);
      for (int t = 0; t < surface->triangleCount; t++)
        for (int k = 0; k < 3; k++) indexes.push_back(vertexCount + tris[t].indexes[k]);
      vertexCount += surface->vertexCount;
    }
    vec3_t scale = {1, 1, 1};
    for (int p = 0; p < 2; p++) {
      T2API_SetTime(1000 + 400 * p, 0);
      for (int c = 0; c < kCharacters; c++) {
        CTholk2Info_v& instance = crowd.instances[c];
        T2_ConstructTholkSkeleton(instance, 1000 + 400 * p, true, scale);
        crowd.heap.ResetHeap();
        T2_TransformModel(instance, 0, scale, &crowd.heap, 0, false, nullptr);
        auto** verts = static_cast<float**>(instance[0].transformedVerts);
        for (int s = 0; s < mesh->surfaceCount; s++) {
          const int n = T2_FindSurface(mesh, s, 0)->vertexCount;
          for (int v = 0; v < n; v++) {
            const float* at = Corner(verts[s], v);
            poses[p].push_back(at[0] + static_cast<float>(c) * 100);
            poses[p].push_back(at[1]);
            poses[p].push_back(at[2]);
          }
        }
      }
    }
    crowd.heap.ResetHeap();
    const int triangles = static_cast<int>(indexes.size() / 3);
    vertices.resize(kCharacters);
    for (int c = 0; c < kCharacters; c++) {
      vertices[c].assign(poses[0].begin() + 3 * vertexCount * c, poses[0].begin() + 3 * vertexCount * (c + 1));
      arrays.push_back(std::make_unique<btTriangleIndexVertexArray>(triangles, indexes.data(), 3 * sizeof(int),
                                                                    vertexCount, vertices[c].data(),
                                                                    3 * sizeof(btScalar)));
      shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(arrays.back().get(), true, true));
    }
  }
};

struct FirstHits : btTriangleRaycastCallback {
  FirstHits(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
  btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
    hits++;
    return fraction;
  }
  int hits = 0;
};

// One ray through character c's tree; true when it met a triangle.
bool CastRay(PhysicsCrowd& crowd, int c) {
  vec3_t start, end;
  Ray(c, start, end);
  const btVector3 from(start[0], start[1], start[2]), to(end[0], end[1], end[2]);
  FirstHits cb(from, to);
  crowd.shapes[c]->performRaycast(&cb, from, to);
  return cb.hits > 0;
}

// Both physics runs: refitted to the next pose before each ray, or never.
void PhysicsRays(benchmark::State& state, bool refit) {
  PhysicsCrowd crowd;
  if (!crowd.ok) {
    state.SkipWithError("the characters did not load");
    return;
  }
  int frame = 0, hits = 0;
  const btVector3 big(1e6, 1e6, 1e6);
  for (auto _ : state) {
    const std::vector<btScalar>& pose = crowd.poses[++frame & 1];
    for (int c = 0; c < kCharacters; c++) {
      if (refit) {
        std::copy(pose.begin() + 3 * crowd.vertexCount * c, pose.begin() + 3 * crowd.vertexCount * (c + 1),
                  crowd.vertices[c].begin());
        crowd.shapes[c]->refitTree(-big, big);
      }
      hits += CastRay(crowd, c);
    }
  }
  state.counters["hits per character"] =
      static_cast<double>(hits) / static_cast<double>(std::max<int64_t>(1, state.iterations() * kCharacters));
  state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_PhysicsRefitAndRay(benchmark::State& state) { PhysicsRays(state, true); }
BENCHMARK(BM_PhysicsRefitAndRay)->Unit(benchmark::kMillisecond);

// The floor of the ray itself: the same rays through the first pose's trees, never refitted;
// in milliseconds as the others, since the ratio lines divide the times in their printed units.
void BM_PhysicsRayOnly(benchmark::State& state) { PhysicsRays(state, false); }
BENCHMARK(BM_PhysicsRayOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& times) {
    std::printf("one ray through each of 64 posed characters / the physics library's refit and ray: %.2f\n",
                times.Ratio("BM_TracePosedCrowd", "BM_PhysicsRefitAndRay"));
    std::printf("one ray through each of 64 posed characters / the physics library's ray alone, no new pose: %.2f\n",
                times.Ratio("BM_TracePosedCrowd", "BM_PhysicsRayOnly"));
  });
}
