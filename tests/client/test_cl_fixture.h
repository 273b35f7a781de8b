// Shared fixture of the client tests: the server's level fixture (real loopback channel, real
// server, the real test module through the CD root) with the real client started on top, and
// engine frames run the way the core's frame runs them.
#pragma once

#include <functional>
#include <string>

#include "client/cl_local.h"
#include "core/com_print.h"
#include "server/test_sv_level.h"
#include "support/menu_builder.h"
#include "support/shader_builder.h"

class ClTest : public SvLevelTest {
 protected:
  void SetUp() override {
    SvLevelTest::SetUp();
    WriteMenuSet(tree.Path("baseroot/base"), QuietMenuSet());
    com_cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
    com_developer = Cvar_Get("developer", "0", 0);
    com_timescale = Cvar_Get("timescale", "1", CVAR_CHEAT);
    Key_SetCatcher(0);
    WriteMinimalShaderScript(tree, "baseroot/base");
    CL_Init();
    CL_ResetInputState();
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    CatchComError([] { CL_Shutdown(); });
    SvLevelTest::TearDown();
  }

  // One engine frame as the core runs it: events, commands, the server, events again, the
  // client. An error is recovered from as the frame loop does; its level is returned (-1 none).
  // Without the server's part the server is silent, as a stalled one would be.
  int EngineFrame(int msec = 50, bool server = true) {
    int level = -1;
    try {
      com_frameTime += msec;
      Com_EventLoop();
      Cbuf_Execute();
      if (server) SV_Frame(msec, 0);
      Com_EventLoop();
      Cbuf_Execute();
      CL_Frame(msec, 0);
    } catch (int thrown) {
      level = thrown;
      Com_CatchError(thrown);
    }
    Com_ResetErrorState();
    return level;
  }
  // Frames until the client is active (or n frames have run); the state reached.
  int RunUntilActive(int n = 40) {
    for (int i = 0; i < n && cls.state != CONN_ACTIVE; i++) EngineFrame();
    return cls.state;
  }
  // Spawns the level and brings the local client into it.
  void EnterLevel(const std::string& name = "room") {
    Spawn(name);
    ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
    Sys_TakeCapturedOutput();
  }
  // Whether the module's log holds a line beginning with the text.
  static bool Logged(const std::string& prefix) { return CountCalls(prefix) > 0; }
};
