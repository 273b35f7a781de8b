// Fixture of the trace and gore tests: the figure character as an instance, a transform heap
// lent through the renderer's import table, and the figure placed at (100, 0, 0) turned a
// quarter to the left, so that its model-space -y faces world +x.
#pragma once

#include <array>

#include "core/com_print.h"
#include "shared/q_miniheap.h"
#include "skeletal/t2_collision.h"
#include "test_t2_fixture.h"

using Records = std::array<CCollisionRecord, MAX_TRACE_COLLISION_RECORDS>;

class T2TraceTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    block.assign(256 * 1024, 0);
    heap = std::make_unique<CMiniHeap>(block.data(), static_cast<int>(block.size()));
    activeHeap = heap.get();
    T2_SetTransformHeap([] { return activeHeap; });
    InstallSkeletalFiles(registry, "models/test/figure", FigureSkeleton().Bytes(), FigureMesh().Bytes());
    figure = &Figure();
    SetTime(1000);
  }
  void TearDown() override {
    T2_SetTransformHeap(nullptr);
    activeHeap = nullptr;
    T2Test::TearDown();
  }

  CTholk2Info_v& Figure() {
    CTholk2Info_v& instance = Instance();
    EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);
    return instance;
  }
  // Poses every model of the figure at frame 0 (arms out) or 1 (arms down).
  static void Pose(CTholk2Info_v& instance, int frame) {
    for (int m = 0; m < instance.size(); m++)
      ASSERT_TRUE(T2API_SetBoneAnim(&instance[m], "model_root", frame, 2, BFLAG_ANIM, 0, 0, -1, 0));
  }

  Records Trace(const vec3_t start, const vec3_t end, float radius = 0, ET2_Collision mode = T2_COLLIDE_ALL,
                CTholk2Info_v* instance = nullptr) {
    Records records{};
    vec3_t s, e, scale = {1, 1, 1};
    VectorCopy(start, s);
    VectorCopy(end, e);
    T2API_CollisionDetect(records.data(), instance ? *instance : *figure, angles, origin, 0, 7, s, e, scale,
                          nullptr, mode, 0, radius);
    return records;
  }
  static int Filled(const Records& r) {
    int n = 0;
    for (const CCollisionRecord& c : r) n += c.entityNumber != -1;
    return n;
  }

  std::vector<char> block;
  std::unique_ptr<CMiniHeap> heap;
  static inline CMiniHeap* activeHeap = nullptr;
  CTholk2Info_v* figure = nullptr;
  vec3_t angles = {0, 90, 0};
  vec3_t origin = {100, 0, 0};
};
