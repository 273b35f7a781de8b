// The fixture of the game's menu logic: the recording display context as the library's and the
// game's context, the recording engine table as the game's engine, the game's records cleared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "menus/ui_local.h"
#include "support/console_state.h"
#include "support/menu_fake_dc.h"
#include "support/menu_fake_engine.h"
#include "support/menu_game_data.h"

class GameMenuTest : public ::testing::Test {
 public:
  FakeDC fake;
  FakeEngine engine;

  GameMenuTest() {
    FakeEngine::current = &engine;
    ui = engine.Table();
    uiInfo = uiInfo_t{};
    uiInfo.forcePowerUpdated = -1;
    for (weaponChoice_t& choice : uiInfo.weaponChoices) choice.weapon = -1;
    fake.dc.playerModels = uiInfo.playerModels;
    fake.dc.runScript = UI_RunMenuScript;
    fake.dc.drawSaberBlades = UI_SaberDrawBlades;
    SaberParms[0] = 0;
    ui_saber_parms_parsed = qfalse;
  }
  ~GameMenuTest() override {
    ui = uiimport_t{};
    FakeEngine::current = nullptr;
  }
  // Parses menu text through the library, as the game's menu files are.
  void Parse(const std::string& text, const std::string& name = "ui/game.menu") {
    fake.files[name] = text;
    fake.ParseMenuFile(name);
  }
  // Runs a script through the game's runner, word by word as the library hands it over.
  void Run(const std::string& script) {
    const char* cursor = script.c_str();
    while (cursor && *cursor) {
      const char* before = cursor;
      UI_RunMenuScript(&cursor);
      if (cursor == before) break;
    }
  }
  std::string Cvar(const std::string& name) const {
    auto it = fake.cvars.find(name);
    return it == fake.cvars.end() ? "" : it->second;
  }
  bool EngineCalled(const std::string& call) const {
    for (const std::string& c : engine.calls)
      if (c == call) return true;
    return false;
  }
};
