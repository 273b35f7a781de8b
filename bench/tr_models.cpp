// The model registry and MD3 drawing: registering a 50-model set of three levels each from
// the files (read, checked, converted) and from the file cache, against copying the same bytes;
// and 256 MD3 entities a frame through the scene front end and the batch, against the same
// meshes tessellated straight into the batch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"
#include "renderer/tr_model.h"
#include "support/md3_builder.h"

namespace {

constexpr int kModels = 50;
constexpr int kEntities = 256;

rendererExport_t* re;
qhandle_t drawnModel;

// A model of 20 frames with two surfaces of a 20 x 20 vertex grid each (the finest level),
// coarser levels with fewer rows.
std::string GridModel(int rows) {
  Md3Builder b;
  for (int f = 0; f < 20; f++) {
    Md3BuildFrame frame;
    frame.mins = {-32, -32, 0};
    frame.maxs = {32, 32, 8};
    frame.radius = 46;
    b.frames.push_back(frame);
  }
  for (int s = 0; s < 2; s++) {
    Md3BuildSurface surf;
    surf.name = s ? "head" : "body";
    surf.shaders = {"bench/mesh"};
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < 20; c++) surf.st.push_back({c / 19.0f, r / (rows - 1.0f)});
    }
    for (int r = 0; r + 1 < rows; r++) {
      for (int c = 0; c + 1 < 20; c++) {
        const int v = r * 20 + c;
        surf.triangles.push_back({v, v + 1, v + 21});
        surf.triangles.push_back({v, v + 21, v + 20});
      }
    }
    for (int f = 0; f < 20; f++) {
      std::vector<std::array<float, 3>> frame;
      for (int r = 0; r < rows; r++) {
        for (int c = 0; c < 20; c++) frame.push_back({c * 3.2f - 32, r * 64.0f / (rows - 1) - 32, f * 0.4f});
      }
      surf.positions.push_back(frame);
    }
    b.surfaces.push_back(surf);
  }
  return b.Bytes();
}

std::string Name(int i, int lod) {
  return "models/bench/m" + std::to_string(i) + (lod ? "_" + std::to_string(lod) : "") + ".md3";
}

void AddModelFiles() {
  const std::string levels[3] = {GridModel(20), GridModel(10), GridModel(5)};
  for (int i = 0; i < kModels; i++) {
    for (int lod = 0; lod < 3; lod++) fakeri::Files()[Name(i, lod)] = levels[lod];
  }
  // Drawn at one level, so the scene and the bare batches draw the same triangles.
  fakeri::Files()["models/bench/single.md3"] = levels[0];
}

void RegisterAll(benchmark::State& state) {
  for (int i = 0; i < kModels; i++) {
    if (!re->RegisterModel(Name(i, 0).c_str())) state.SkipWithError("a model did not load");
  }
}

void BM_RegisterFromFiles(benchmark::State& state) {
  for (auto _ : state) {
    RE_RegisterModels_DeleteAll();
    R_ModelInit();
    RegisterAll(state);
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}

void BM_RegisterFromCache(benchmark::State& state) {
  RE_RegisterModels_DeleteAll();
  R_ModelInit();
  RegisterAll(state);
  for (auto _ : state) {
    R_ModelInit();  // a new level: the table restarts, the file images stay
    RegisterAll(state);
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}

// The bare cost of having the files' bytes: one copy of each.
void BM_CopyFileBytes(benchmark::State& state) {
  std::vector<char> into(64 * 1024);
  for (auto _ : state) {
    for (int i = 0; i < kModels; i++) {
      for (int lod = 0; lod < 3; lod++) {
        const std::string& bytes = fakeri::Files()[Name(i, lod)];
        if (into.size() < bytes.size()) into.resize(bytes.size());
        std::memcpy(into.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(into.data());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}

// 256 entities on a 16 x 16 grid 300 units ahead, all in view, each at its own frame.
refEntity_t EntityAt(int i) {
  refEntity_t ent{};
  ent.reType = REFENT_MODEL;
  ent.model = drawnModel;
  VectorSet(ent.origin, 300, -240 + 32.0f * (i % 16), -180 + 24.0f * (i / 16));
  VectorSet(ent.axis[0], 1, 0, 0);
  VectorSet(ent.axis[1], 0, 1, 0);
  VectorSet(ent.axis[2], 0, 0, 1);
  ent.frame = i % 20;
  ent.oldFrame = (i + 1) % 20;
  ent.backLerp = 0.25f;
  return ent;
}

void BM_DrawMd3Entities(benchmark::State& state) {
  drawnModel = re->RegisterModel("models/bench/single.md3");
  const refdef_t fd = BenchViewDownX();
  for (auto _ : state) {
    backEnd.pc = backEndCounters_t{};
    re->ClearScene();
    for (int i = 0; i < kEntities; i++) {
      const refEntity_t ent = EntityAt(i);
      re->AddRefEntityToScene(&ent);
    }
    re->RenderScene(&fd);
    R_IssuePendingRenderCommands();
    R_InitNextFrame();
    qgl.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

// The meshes alone: each entity's two surfaces tessellated and drawn in its own frame, with no
// scene, sort or culling.
void BM_TessellateMeshesOnly(benchmark::State& state) {
  drawnModel = re->RegisterModel("models/bench/single.md3");
  const model_t* mod = R_GetModelByHandle(drawnModel);
  const md3Header_t* md3 = mod->md3Lods[0];
  shader_t* shader = R_FindShaderByName("bench/mesh");
  trRefEntity_t ents[kEntities];
  for (int i = 0; i < kEntities; i++) ents[i].entity = EntityAt(i);
  // The view the scene benchmark left, so both draw the same pixels.
  qgl.MatrixMode(GL_PROJECTION);
  qgl.LoadMatrixf(tr.viewParms.projectionMatrix);
  qgl.MatrixMode(GL_MODELVIEW);
  for (auto _ : state) {
    for (int i = 0; i < kEntities; i++) {
      backEnd.currentEntity = &ents[i];
      R_RotateForEntity(&ents[i], &tr.viewParms, &backEnd.orient);
      qgl.LoadMatrixf(backEnd.orient.modelMatrix);
      RB_BeginSurface(shader, 0);
      const byte* surf = reinterpret_cast<const byte*>(md3) + md3->ofsSurfaces;
      for (int s = 0; s < md3->numSurfaces; s++) {
        rb_surfaceTable[SF_MD3](const_cast<byte*>(surf));
        surf += reinterpret_cast<const md3Surface_t*>(surf)->ofsEnd;
      }
      RB_EndSurface();
    }
    qgl.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_RegisterFromFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterFromCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFileBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawMd3Entities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellateMeshesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  re = StartBenchRenderer({{"bench.shader", "bench/mesh\n{\n\t{\n\t\tmap $whiteimage\n\t\trgbGen identity\n\t}\n}\n"}});
  AddModelFiles();
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_RegisterFromFiles", "BM_CopyFileBytes")) {
      printf("register from files / copy of the bytes: %.2f\n", r);
    }
    if (const double r = t.Ratio("BM_RegisterFromCache", "BM_CopyFileBytes")) {
      printf("register from the cache / copy of the bytes: %.2f\n", r);
    }
    if (const double r = t.Ratio("BM_DrawMd3Entities", "BM_TessellateMeshesOnly")) {
      printf("256 entities through the scene / meshes tessellated alone: %.2f\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
