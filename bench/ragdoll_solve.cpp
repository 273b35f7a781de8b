// One ragdoll frame for 16 bodies lying in a level (every bone traced against the collision
// model, four solver passes each) against a general-purpose physics library stepping 16
// ragdolls of jointed capsules on a floor by one 50 ms frame, measured in the same run.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_console.h"
#include "bench/bench_ratio.h"
#include "server/collision/cm_public.h"
#include "skeletal/t2_ragdoll.h"
#include "support/fake_model_registry.h"
#include "support/level_builder.h"
#include "support/skeletal_builder.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"

namespace {

// Each benchmark builds its fixture once, behind a function-local static pointer, and keeps it for
// the rest of the process, so level loading, model setup and body creation stay out of the timed
// loops. An iteration moves its fixture on by a single frame, and the resulting state carries over
// into the next one. On the engine side the shared clock is advanced and the instances are
// animated with their own update parameters, while world traces come back through WorldTrace. On
// the library side the world is stepped once. main then divides the two times, which are reported
// in the same unit.
constexpr int kBodies = 16;
constexpr int kFrameMs = 50;

// Adapts the collision model's box trace to the callback signature, which passes mins and maxs
// before end. CM_BoxTrace is given no entity, so the entity number is filled in here: a fraction
// of 0.4, or a start in solid, yields ENTITYNUM_WORLD, and a full fraction of 1 from open space
// yields ENTITYNUM_NONE.
void WorldTrace(trace_t* r, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int, int mask,
                int, int) {
  CM_BoxTrace(r, start, end, mins, maxs, 0, mask);
  r->entityNum = r->fraction < 1 || r->startsolid ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
}

// The callbacks are empty, so notifications add next to nothing to the measured time. The
// inherited data fields carry the real input and are filled in by Bodies.
class Params final : public CRagDollUpdateParams {
 public:
  void EffectorCollision(const SRagDollEffectorCollision&) override {}
  void RagDollBegin() override {}
  void RagDollSettled() override {}
  void Collision() override {}
};

// Sixteen bodies on a 4 x 4 grid in the demo room, their ragdolls started and kept solving.
struct Bodies {
  FakeModelRegistry registry;
  TempTree tree;
  std::vector<CTholk2Info_v> instances = std::vector<CTholk2Info_v>(kBodies);
  std::vector<Params> params = std::vector<Params>(kBodies);
  // Drops to false at the first failure and stays there, because each later step is joined on with
  // &&. The benchmark checks it before timing anything.
  bool ok = true;
  // Clock in milliseconds shared by all the bodies. It must keep growing across calls of the
  // benchmark, which is why it lives here and not in the function.
  int time = 1000;

  Bodies() {
    StartBenchConsole();
    // The order matters: the map is written before the file system starts on the tree, and it is
    // loaded before WorldTrace is installed, since that callback traces against the loaded
    // collision model.
    tree.Write("baseroot/base/maps/demo.bsp", DemoRoomLevel().Bytes());
    StartTestFileSystem(tree);
    CM_LoadMap("maps/demo.bsp", 0, nullptr, 0);
    T2_SetWorldTrace(WorldTrace);
    InstallSkeletalFiles(registry, "models/test/ragdoll", RagdollSkeleton().Bytes(), RagdollMesh().Bytes());
    T2API_SetTime(time, 0);
    for (int b = 0; b < kBodies; b++) {
      ok = ok && T2API_InitTholk2Model(instances[b], "models/test/ragdoll.glm", 0, 0, 0, 0, 0) == 0;
      CRagDollParams start{};
      // The remainder picks the column and the integer quotient the row, 100 units apart. Body 6
      // has column 2 and row 1, so it stands at (50, -50, 24).
      VectorSet(start.position, -150.0f + 100 * static_cast<float>(b % 4), -150.0f + 100 * static_cast<float>(b / 4),
                24);
      VectorSet(start.scale, 1, 1, 1);
      start.entityNumber = ENTITYNUM_NONE;
      start.endFrame = 2;
      start.phase = RAGPHASE_START;
      T2API_SetRagDoll(instances[b], &start);
      // The start parameters went in by pointer, so begun is read back from them after the call.
      // The forced solve is tried only if it is set.
      ok = ok && start.begun && T2API_RagForceSolve(instances[b], qtrue);
      // The per-frame parameters must name the place where the ragdoll was started, so the
      // position is copied and not worked out again.
      VectorCopy(start.position, params[b].position);
      VectorSet(params[b].scale, 1, 1, 1);
      params[b].entityNumber = 1;  // re-evaluated at the entity, as a game's bodies are
      params[b].settleFrame = 1;
    }
  }
  ~Bodies() {
    for (CTholk2Info_v& instance : instances) T2API_CleanTholk2Models(instance);
    T2_SetWorldTrace(nullptr);
  }
};

void BM_RagdollFrame(benchmark::State& state) {
  // The library may call this function several times while it looks for an iteration count. The
  // static keeps one set of bodies, so a later call goes on from the poses the last one left.
  static Bodies* bodies = new Bodies;
  if (!bodies->ok) {
    state.SkipWithError("the bodies did not start");
    return;
  }
  for (auto _ : state) {
    bodies->time += kFrameMs;
    T2API_SetTime(bodies->time, 0);
    for (int b = 0; b < kBodies; b++) T2API_AnimateT2Models(bodies->instances[b], 0, &bodies->params[b]);
  }
  benchmark::DoNotOptimize(bodies->instances[0][0].boneList[0].currentAngles[0]);
  state.counters["bodies"] = kBodies;
}
BENCHMARK(BM_RagdollFrame)->Unit(benchmark::kMicrosecond);

// The peer: each ragdoll is 11 capsules (pelvis, two spine parts, head, upper and lower arms
// and legs) joined by cone-twist constraints, lying on a static floor, kept awake.
struct PeerWorld {
  // Declaration order is part of the design. The world takes pointers to the four members above
  // it, and the bodies use the shapes and motion states, so whatever is pointed at is declared
  // first and destroyed last.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btStaticPlaneShape floor{btVector3(0, 0, 1), 0};
  // A capsule's height is measured between the centres of its end spheres, so a limb is 8 + 2 *
  // 1.2 = 10.4 units long overall and a trunk piece 6 + 2 * 3 = 12.
  btCapsuleShapeZ limb{1.2f, 8};
  btCapsuleShapeZ trunk{3.0f, 6};
  std::unique_ptr<btRigidBody> floorBody;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> parts;
  std::vector<std::unique_ptr<btConeTwistConstraint>> joints;

  // Creates a body of mass 1 with the inertia of its shape and adds it to the world. The world
  // holds a plain pointer while the vectors own the body and its motion state. The returned
  // pointer stays good when the vectors grow, because only the owning pointers move.
  btRigidBody* Part(btCollisionShape* shape, const btVector3& at) {
    btVector3 inertia;
    shape->calculateLocalInertia(1, inertia);
    motions.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
    parts.push_back(std::make_unique<btRigidBody>(1, motions.back().get(), shape, inertia));
    // A body at rest would otherwise be put to sleep, and later steps would then measure an idle
    // world.
    parts.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(parts.back().get());
    return parts.back().get();
  }
  // Turns a pivot in world space into one frame per body by subtracting each centre. This holds
  // only while both bodies are unrotated, as Part creates them. For pelvis and lower spine the
  // centres are at heights 0 and 9 and the pivot at 4, which gives offsets of +4 and -5.
  void Join(btRigidBody* a, btRigidBody* b, const btVector3& pivot) {
    btTransform ta(btQuaternion::getIdentity(), pivot - a->getCenterOfMassPosition());
    btTransform tb(btQuaternion::getIdentity(), pivot - b->getCenterOfMassPosition());
    joints.push_back(std::make_unique<btConeTwistConstraint>(*a, *b, ta, tb));
    joints.back()->setLimit(0.8f, 0.8f, 0.5f);
    // The true turns off collision between the two joined bodies. Neighbours overlap by design:
    // two trunk pieces reach 6 units each way but stand 9 apart, so contacts would fight the
    // joint.
    world.addConstraint(joints.back().get(), true);
  }

  PeerWorld() {
    world.setGravity(btVector3(0, 0, -800));
    // A mass of 0 makes the body static, so gravity does not move it and it needs no motion state.
    floorBody = std::make_unique<btRigidBody>(0, nullptr, &floor);
    world.addRigidBody(floorBody.get());
    for (int b = 0; b < kBodies; b++) {
      const btVector3 o(-150.0f + 100 * static_cast<float>(b % 4), -150.0f + 100 * static_cast<float>(b / 4), 24);
      btRigidBody* pelvis = Part(&trunk, o);
      btRigidBody* lower = Part(&trunk, o + btVector3(0, 0, 9));
      btRigidBody* upper = Part(&trunk, o + btVector3(0, 0, 18));
      btRigidBody* head = Part(&limb, o + btVector3(0, 0, 30));
      Join(pelvis, lower, o + btVector3(0, 0, 4));
      Join(lower, upper, o + btVector3(0, 0, 13));
      Join(upper, head, o + btVector3(0, 0, 25));
      // Mirrors the limbs across y. Each pass adds four bodies and four joints, so with the trunk
      // and head a ragdoll has 12 bodies and 11 joints.
      for (float side : {-1.0f, 1.0f}) {
        btRigidBody* arm = Part(&limb, o + btVector3(0, 7 * side, 21));
        btRigidBody* forearm = Part(&limb, o + btVector3(0, 7 * side, 11));
        Join(upper, arm, o + btVector3(0, 7 * side, 26));
        Join(arm, forearm, o + btVector3(0, 7 * side, 16));
        btRigidBody* thigh = Part(&limb, o + btVector3(0, 4 * side, -7));
        btRigidBody* shin = Part(&limb, o + btVector3(0, 4 * side, -18));
        Join(pelvis, thigh, o + btVector3(0, 4 * side, -2));
        Join(thigh, shin, o + btVector3(0, 4 * side, -13));
      }
    }
  }
  // Joints go first because they refer to the bodies, and all of them leave the world before the
  // vectors free them.
  ~PeerWorld() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& p : parts) world.removeRigidBody(p.get());
    world.removeRigidBody(floorBody.get());
  }
};

void BM_PeerRagdollFrame(benchmark::State& state) {
  static PeerWorld* peer = new PeerWorld;
  // The fixed step equals the frame time and one substep is allowed, so a call makes a single 50
  // ms step. The default fixed step of 1/60 s would not cover the frame in one substep.
  for (auto _ : state) peer->world.stepSimulation(kFrameMs / 1000.0f, 1, kFrameMs / 1000.0f);
  benchmark::DoNotOptimize(peer->parts[0]->getCenterOfMassPosition().z());
  state.counters["bodies"] = kBodies;
}
BENCHMARK(BM_PeerRagdollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& times) {
    std::printf("ragdoll frame of %d bodies / physics library's frame: %.2f\n", kBodies,
                times.Ratio("BM_RagdollFrame", "BM_PeerRagdollFrame"));
  });
}
