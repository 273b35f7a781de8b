// Fuzz target for the shader script parser and finishing rules: the text is compressed as the
// loader does, then every block in it is parsed by name and finished; any text gives shaders
// and warnings, never a crash, an over-read, a hang or a parse session left open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "renderer/tr_shader.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseFakeShaderServices();

  std::string text(reinterpret_cast<const char*>(data), size);
  text.push_back('\0');
  COM_Compress(text.data());

  static const int lightmaps[4] = {0, 1, 300, -3};
  static const byte styles[4] = {0, 1, 255, 255};
  const char* p = text.c_str();
  COM_BeginParseSession();
  for (int blocks = 0; p && *p && blocks < 4096; blocks++) {
    const char* name = COM_ParseExt(&p, qtrue);
    if (!name[0]) break;
    R_ClearWorkingShader(name, lightmaps, styles);
    const char* body = p;
    try {
      ParseShader(&body);
      if (R_FinishShaderStages() > MAX_SHADER_STAGES) __builtin_trap();
    } catch (const RefError&) {
      // a fifth texture modifier drops the shader
    }
    if (parseDataCount != 0) __builtin_trap();
    if (shader.numStages > MAX_SHADER_STAGES || shader.numDeforms > MAX_SHADER_DEFORMS) __builtin_trap();
    for (const shaderStage_t& stage : stages) {
      if (stage.bundle[0].numTexMods > TR_MAX_TEXMODS) __builtin_trap();
      if (stage.bundle[0].numImageAnimations > MAX_IMAGE_ANIMATIONS) __builtin_trap();
    }
    SkipBracedSection(&p);
  }
  COM_EndParseSession();
  ClearFakeShaderImages();
  fakeri::FreeAll();
  return 0;
}
