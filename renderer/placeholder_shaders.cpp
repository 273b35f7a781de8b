// Placeholder for the shader registry, scripts and waveform noise, which are not built yet:
// every handle names one default shader without stages. The shaders work deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_placeholder_slot.h"

namespace {
shader_t defaultShader;
}

void ShaderEntryPtrs_Clear() {}

void R_InitShaders() {
  defaultShader = shader_t{};
  Y_strncpyz(defaultShader.name, "<default>", sizeof(defaultShader.name));
  defaultShader.sort = SS_OPAQUE_SORT;
  tr.defaultShader = &defaultShader;
  tr.sortedShaders[0] = &defaultShader;
  tr.numShaders = 1;
  ARB_InitGlowShaders();
}

shader_t* R_GetShaderByHandle(qhandle_t) { return tr.defaultShader ? tr.defaultShader : &defaultShader; }
void R_ShaderList_f() {}

void R_FillShaderSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, RegisterShader);
  R_PLACEHOLDER_SLOT(re, RegisterShaderNoMip);
}
