// Fuzz target: a hostile level image is loaded by the renderer's level loader as the main
// world, then walked as a view would walk it and lit at a few points; the same image is then
// loaded as a bsp instance beside it. Bad files must give drop errors, nothing worse.
#include <cstdint>

#include "renderer/tr_bsp.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

trRefEntity_t worldEntity;
drawSurf_t drawSurfs[MAX_DRAWSURFS];

void Walk() {
  const vec3_t eyes[] = {{0, 0, 64}, {-300, 200, 10}, {1e6f, 0, -1e6f}};
  for (const auto& eye : eyes) {
    tr.viewCount += 2;
    tr.refdef.areaMaskChanged = 1;
    viewParms_t& view = tr.viewParms;
    view = viewParms_t{};
    VectorCopy(eye, view.orient.origin);
    VectorCopy(eye, view.pvsOrigin);
    VectorSet(view.orient.axis[0], 1, 0, 0);
    VectorSet(view.orient.axis[1], 0, 1, 0);
    VectorSet(view.orient.axis[2], 0, 0, 1);
    view.fovX = view.fovY = 90;
    view.viewportWidth = view.viewportHeight = 64;
    R_RotateForViewer();
    R_SetupFrustum();
    tr.orient = view.world;
    R_AddWorldSurfaces();

    vec3_t ambient = {0, 0, 0}, directed, dir;
    RE_GetLighting(eye, ambient, directed, dir);
    trRefEntity_t ent{};
    VectorCopy(eye, ent.entity.origin);
    R_SetupEntityLighting(&tr.refdef, &ent);
  }
  vec3_t corners[4];
  for (int h = 0; h < tr.numModels; h++) RE_GetBModelVerts(h, corners, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  fakeri::StartRendererOnce();
  tr = trGlobals_t{};
  UseFakeShaderServices();
  // The registry needs a script to start; this one gives the seeds' fog its parameters.
  fakeri::Files()["shaders/level.shader"] = "textures/fog/grey\n{\n  fogparms ( 0.5 0.5 0.5 ) 300\n}\n";
  R_InitShaders();
  tr.identityLight = 1;
  tr.identityLightByte = 255;
  tr.currentEntity = &worldEntity;
  tr.viewCluster = -1;
  tr.refdef.drawSurfs = drawSurfs;
  R_ModelInit();
  s_worldData = world_t{};
  world_t instance{};
  try {
    R_LoadWorldImage(data, static_cast<int>(size), "maps/fuzz.bsp", &s_worldData, 0);
    Walk();
    R_LoadWorldImage(data, static_cast<int>(size), "maps/fuzz_instance.bsp", &instance, 1);
  } catch (const RefError&) {
    // A drop error is the loader's answer to a bad file.
  }
  R_DeleteTextures();
  tr = trGlobals_t{};
  s_worldData = world_t{};
  fakeri::FreeAll();
  fakeri::ForgetRecorded();
  return 0;
}
