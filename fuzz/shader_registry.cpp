// Fuzz target for the shader registry over script files: the input split into two files read
// by the loader, indexed, and every indexed name registered with three lightmap sets; the
// handle and sorted tables must stay consistent and no parse session may stay open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/tr_shader.h"
#include "support/console_state.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

std::vector<std::string> indexedNames;

void CollectName(const char* text) {
  // The index keeps pointers only; names are read back by re-tokenising the joined text.
  COM_BeginParseSession();
  const char* p = text;
  while (p && indexedNames.size() < 256) {
    const char* token = COM_ParseExt(&p, qtrue);
    if (!token[0]) break;
    if (token[0] == '{' && !token[1]) {
      SkipBracedSection(&p);
      continue;
    }
    indexedNames.emplace_back(token);
    SkipRestOfLine(&p);
  }
  COM_EndParseSession();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartQuietConsoleOnce();
  UseFakeShaderServices();
  tr.numShaders = 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t half = input.size() / 2;
  fakeri::Files()["shaders/a.shader"] = input.substr(0, half);
  fakeri::Files()["shaders/b.shader"] = input.substr(half);

  static const int sets[3][4] = {{-4, -4, -4, -4}, {0, 300, -3, -3}, {-2, -2, -2, -2}};
  static const byte styles[4] = {0, 1, 2, 255};
  try {
    R_InitShaders();
    indexedNames.clear();
    CollectName(s_shaderText);
    for (const std::string& name : indexedNames) {
      for (const auto& set : sets) {
        try {
          shader_t* sh = R_FindShader(name.c_str(), set, styles, qtrue);
          if (!sh || sh->numStages > MAX_SHADER_STAGES) __builtin_trap();
        } catch (const RefError&) {
          // a fifth texture modifier or a bad light style drops the shader
        }
        if (parseDataCount != -1) __builtin_trap();
      }
    }
  } catch (const RefError&) {
  }
  for (int i = 0; i < tr.numShaders; i++) {
    const shader_t* sh = tr.shaders[i];
    if (sh->index != i || tr.sortedShaders[sh->sortedIndex] != sh) __builtin_trap();
    if (i > 0 && tr.sortedShaders[i - 1]->sort > tr.sortedShaders[i]->sort && tr.sortedShaders[i - 1]->sort != 19) {
      __builtin_trap();
    }
  }
  ShaderEntryPtrs_Clear();
  ClearFakeShaderImages();
  fakeri::Reset();
  fakeri::ForgetRecorded();
  tr = trGlobals_t{};
  return 0;
}
