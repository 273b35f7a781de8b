// The fixture of the game's menu logic: the recording display context as the library's and the
// game's context, the recording engine table as the game's engine, the game's records cleared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "menus/ui_local.h"
#include "server/server.h"
#include "support/console_state.h"
#include "support/menu_fake_dc.h"
#include "support/menu_fake_engine.h"
#include "support/menu_game_data.h"

class GameMenuTest : public ::testing::Test {
 public:
  FakeDC fake;
  FakeEngine engine;
  // The player of a running game, once a test gives one (Play).
  playerState_t player{};
  static playerState_t* current;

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
    s_savegame = savegameList_t{};
    ui_numKnownAnimFileSets = 0;
    current = nullptr;
    UI_PlayerState = [] { return current; };
  }
  ~GameMenuTest() override {
    UI_PlayerState = SV_LocalPlayerState;
    re.GetAnimationCFG = nullptr;
    re.GetGLAName = nullptr;
    ui = uiimport_t{};
    FakeEngine::current = nullptr;
  }
  // Parses menu text through the library, as the game's menu files are.
  void Parse(const std::string& text, const std::string& name = "ui/game.menu") {
    fake.files[name] = text;
    fake.ParseMenuFile(name);
  }
  // Runs one game command with its arguments as a menu script names it ("uiScript word ..."),
  // through the library's runner on the focused menu.
  void Run(const std::string& command) {
    Menu_RunScriptOnTempItem(Menu_GetFocused(), ("uiScript " + command).c_str());
  }
  // A game runs with this test's player.
  void Play() { current = &player; }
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

inline playerState_t* GameMenuTest::current = nullptr;
