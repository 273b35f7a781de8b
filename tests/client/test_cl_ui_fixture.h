// Fixture of the key, edit-line, console and screen tests: the client started on the
// recording renderer at 640x480, no key held or bound, the console buffer before its first
// print, the menu and film calls recorded, and test commands that log the lines they run.
#pragma once

#include <string>
#include <vector>

#include "support/recording_re.h"
#include "test_cl_calls.h"
#include "test_cl_fixture.h"

class ClUiTest : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    CL_InitKeyCommands();  // the core's start-up makes them
    Key_ResetState();
    Con_ResetState();
    SCR_ResetState();
    nextHistoryLine = historyLine = 0;
    Con_SetFieldWidth(78);
    Con_ResetEditLines();
    StartRenderer();
    ran.clear();
    for (const char* name : {"probe", "+probe", "-probe", "other"}) {
      Cmd_RemoveCommand(name);
      Cmd_AddCommand(name, [] { ran.push_back(Cmd_Cmd()); });
    }
    ClCalls::Clear();
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    // Nothing of these tests reaches the next one in the same program.
    Key_ResetState();
    Con_ResetState();
    SCR_ResetState();
    ClCalls::Clear();
    ClTest::TearDown();
  }

  // The renderer's start on the recording table, as the first frame makes it.
  void StartRenderer(const RecordingRe::Settings& settings = RecordingRe::Settings()) {
    RecordingRe::Install(re, settings);
    cls.rendererStarted = 0;
    CL_StartHunkUsers();
    RecordingRe::Calls().clear();
  }

  // Runs what the command buffer holds; returns the lines the test commands ran.
  static std::vector<std::string> Run() {
    Cbuf_Execute();
    std::vector<std::string> out = ran;
    ran.clear();
    return out;
  }
  static void Exec(const std::string& line) { Cmd_ExecuteString(line.c_str()); }
  static void Press(int key, unsigned time = 0) { CL_KeyEvent(key, 1, time); }
  static void Release(int key, unsigned time = 0) { CL_KeyEvent(key, 0, time); }
  static void Type(const std::string& text) {
    for (char c : text) CL_CharEvent(static_cast<unsigned char>(c));
  }

  // Puts the text on the console line with the cursor at its end.
  static void SetLine(const char* text) {
    Field_Clear(&g_consoleField);
    Y_strncpyz(g_consoleField.buffer, text, sizeof(g_consoleField.buffer));
    g_consoleField.cursor = static_cast<int>(strlen(g_consoleField.buffer));
  }

  inline static std::vector<std::string> ran;
};
