// Fuzz target for the weather command language: each line of the input is a command to the
// renderer (started once on the fake GL), then every cloud made is moved and drawn a few
// frames over the zones made; no crash, no open parse session, no table past its size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "renderer/tr_clouds.h"
#include "support/weather_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

void StartRendererOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  ResetConsoleState();
  fakeri::Reset();
  WriteEmptyShaderScript();
  for (const auto& [path, bytes] : WeatherPictures()) fakeri::Files()[path] = bytes;
  fakegl::Reset();
  R_SetGLDispatch(MesaLikeTable());
  glimp.Init = FakeWindowInit;
  glimp.Shutdown = FakeWindowShutdown;
  glimp.EndFrame = FakeWindowFrame;
  static rendererImport_t imports = fakeri::Table();
  static glconfig_t config;
  CapturePrints([] { GetRefAPI(REF_API_VERSION, &imports)->BeginRegistration(&config); });
  Cvar_Set("helpUsTarsk", "1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartRendererOnce();
  R_InitWorldEffects();
  mWorldEffects.frozen = false;
  VectorClear(mWind.globalVelocity);
  const std::string input(reinterpret_cast<const char*>(data), size);
  CapturePrints([&] {
    size_t at = 0;
    for (int line = 0; line < 32 && at <= input.size(); line++) {
      const size_t end = input.find('\n', at);
      const std::string command = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
      try {
        R_WorldEffectCommand(command.c_str());
      } catch (const RefError&) {
        // a cloud whose picture is missing ends the level
      }
      if (parseDataCount != -1) __builtin_trap();
      if (end == std::string::npos) break;
      at = end + 1;
    }
  });
  if (mWorldEffects.numClouds > MAX_PARTICLE_CLOUDS || mWind.numZones > MAX_WIND_ZONES ||
      mWind.numLocal > mWind.numZones || mOutside.numZones > MAX_WEATHER_ZONES) {
    __builtin_trap();
  }

  // The zones' bits stay clear: what matters is that every particle's cells are addressed
  // inside them.
  mOutside.gridReady = true;
  viewParms_t& view = backEnd.viewParms;
  VectorSet(view.orient.origin, 100, -50, 40);
  VectorSet(view.orient.axis[0], 1, 0, 0);
  VectorSet(view.orient.axis[1], 0, 1, 0);
  VectorSet(view.orient.axis[2], 0, 0, 1);
  for (int frame = 0; frame < 3; frame++) {
    WE_SetFrameTime(frame == 0 ? 0 : 40 * frame);
    if (!mWorldEffects.frozen) WE_UpdateWind();
    for (int i = 0; i < mWorldEffects.numClouds; i++) {
      CParticleCloud& cloud = mWorldEffects.clouds[i];
      CParticleCloud_Update(cloud);
      if (cloud.renderedCount < 0 || cloud.renderedCount > cloud.particleCount) __builtin_trap();
      CParticleCloud_Render(cloud);
    }
    fakegl::ClearCalls();
  }
  (void)R_GetChanceOfSaberFizz();
  R_InitWorldEffects();
  return 0;
}
