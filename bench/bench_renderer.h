// The renderer started once on the real window (Mesa under Xvfb) for a benchmark program, over
// the fake engine services, in 640 x 480 with the given shader scripts.
#pragma once

#include <map>
#include <string>

#include "renderer/tr_local.h"
#include "support/console_state.h"
#include "support/fake_refimport.h"

// Scripts by path below shaders/; the renderer needs at least one to start.
inline rendererExport_t* StartBenchRenderer(const std::map<std::string, std::string>& scripts = {{"empty.shader", ""}}) {
  static rendererImport_t imports;
  ResetConsoleState();
  fakeri::Reset();
  for (const auto& [name, text] : scripts) fakeri::Files()["shaders/" + name] = text;
  Cvar_Get("r_mode", "3", CVAR_ARCHIVE | CVAR_LATCH);
  Cvar_Get("r_clear", "0", CVAR_CHEAT);
  imports = fakeri::Table();
  rendererExport_t* re = GetRefAPI(REF_API_VERSION, &imports);
  glconfig_t config;
  CapturePrints([&] { re->BeginRegistration(&config); });
  return re;
}
