// The player's configuration through the real program on the demo base: a large one that a
// start wrote comes back whole at the next, one that cannot be read is left as it is, what the
// frame of a quit changed is kept, every binding a start accepts reads back, and a registry
// the player filled with variables still lets the level start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

class GlConfigProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
    tree.Mkdir("home/base");
  }
  RunResult Run(const std::vector<std::string>& commands) {
    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                     tree.Path("home")};
    args.insert(args.end(), commands.begin(), commands.end());
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0) << r.out;
    return r;
  }
  std::string Home(const std::string& name) const { return tree.Read("home/base/" + name); }

  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
};

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Key numbers whose hexadecimal names bind keys of their own (a lower-case letter shares
// its upper case's binding).
std::vector<int> KeysOfTheirOwn(size_t count) {
  std::vector<int> keys;
  for (int k = 1; k < 256 && keys.size() < count; k++) {
    const bool lower = (k >= 97 && k <= 122) || (k >= 224 && k <= 246) || (k >= 248 && k <= 254) ||
                       k == 154 || k == 156 || k == 255;
    if (!lower) keys.push_back(k);
  }
  return keys;
}

// The two sizes that used to be thrown away at the next start: 2,000 archived variables of
// 100 characters, and 164 keys bound to 900-character commands. The first start makes them
// from scripts that each fit the command buffer; the second reads the configuration the
// first wrote and writes every line of it again.
TEST_F(GlConfigProgram, ALargeConfigurationComesBackWholeAtTheNextStart) {
  std::vector<std::string> first;
  std::string script;
  const auto flush = [&](int n) {
    const std::string name = "part" + std::to_string(n);
    tree.Write("home/base/" + name + ".cfg", script);
    first.insert(first.end(), {"+exec", name});
    script.clear();
  };
  int parts = 0;
  for (int i = 0; i < 2000; i++) {
    char value[8];
    snprintf(value, sizeof(value), "%04d", i);
    script += std::string("seta big") + value + " \"" + std::string(96, 'v') + value + "\"\n";
    if (script.size() > 100000) flush(parts++);
  }
  for (int k : KeysOfTheirOwn(164)) {
    char name[8];
    snprintf(name, sizeof(name), "0x%02X", k);
    const std::string command = "echo " + std::string(name) + " ";
    script += std::string("bind ") + name + " " + command + std::string(900 - command.size(), 'k') + "\n";
    if (script.size() > 100000) flush(parts++);
  }
  flush(parts++);
  first.insert(first.end(), {"+wait", "4", "+quit"});
  Run(first);
  const std::string written = Home("halvex_sp.cfg");
  ASSERT_GT(written.size(), 2u * CMD_TEXT_SIZE);
  size_t binds = 0;
  for (size_t at = written.find("\nbind \""); at != std::string::npos; at = written.find("\nbind \"", at + 1)) binds++;
  EXPECT_GE(binds, 164u);

  const RunResult second = Run({"+writeconfig", "again", "+quit"});
  EXPECT_EQ(second.out.find("overflow"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("dropped"), std::string::npos) << second.out;
  // Every line again; the order may differ, as the engine's variables that this start's first
  // frame has not registered yet are still listed among the player's own.
  EXPECT_TRUE(SortedLines(Home("again.cfg")) == SortedLines(written))
      << "the configuration read back is not the one written";
}

// A configuration the start cannot run (past the size a script may be) keeps the player's
// settings: neither a frame after a change nor the quit writes over it.
TEST_F(GlConfigProgram, AConfigurationThatCannotBeReadIsLeftAsItIs) {
  const std::string kept = std::string(CBUF_MAX_SCRIPT, '\n') + "seta mine 1\n";
  tree.Write("home/base/halvex_sp.cfg", kept);
  const RunResult r = Run({"+seta", "zq", "42", "+wait", "4", "+seta", "zr", "43", "+quit"});
  EXPECT_NE(r.out.find("couldn't exec halvex_sp.cfg: it is 16777228 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("halvex_sp.cfg could not be read: it is kept as it is"), std::string::npos) << r.out;
  EXPECT_TRUE(Home("halvex_sp.cfg") == kept) << "the configuration was written over";
}

// What the frame of a quit changed is written by the quit, and a binding too long for the
// line the file would carry is refused when made while the longest that fits reads back.
TEST_F(GlConfigProgram, TheQuitKeepsItsFramesChangesAndEveryBindingMadeReadsBack) {
  const std::string longest(1011, 'f');  // "bind \"F7\" \"...\"" at a command's 1,023 characters
  tree.Write("home/base/long.cfg", "bind F7 " + longest + "\nbind F6 " + longest + "g\n");
  RunResult r = Run({"+exec", "long", "+seta", "zq", "42", "+bind", "F8", "echo eight", "+quit"});
  EXPECT_NE(r.out.find("bind: a command for F6 can have at most 1011 characters, not 1012; not bound"),
            std::string::npos) << r.out;
  const std::string written = Home("halvex_sp.cfg");
  for (const std::string& line : {std::string("seta zq \"42\"\n"), std::string("bind \"F8\" \"echo eight\"\n"),
                                  "bind \"F7\" \"" + longest + "\"\n"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  }

  r = Run({"+bind", "F7", "+bind", "F6", "+bind", "F8", "+print", "zq", "+quit"});
  for (const std::string& said : {"Bind F7 = \"" + longest + "\"", std::string("\"F6\" is not bound"),
                                  std::string("Bind F8 = \"echo eight\""), std::string("Cvar zq = \"42\"")}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("dropped"), std::string::npos) << r.out;
}

// The player's variables cannot take the records the engine's own need: with more of them in
// the configuration than the registry leaves the player, the ones past the limit are refused
// with a warning and the level starts, at this start and at the next, which reads what this
// one wrote.
TEST_F(GlConfigProgram, ARegistryFullOfThePlayersVariablesStillStartsTheLevel) {
  std::string config;
  for (int i = 0; i < 8000; i++) config += "seta u" + std::to_string(i) + " 1\n";
  ASSERT_LT(config.size(), static_cast<size_t>(CMD_TEXT_SIZE)) << "within the buffer: the registry alone is tested";
  tree.Write("home/base/halvex_sp.cfg", config);
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start);
    const RunResult r = Run({"+map", "demo", "+wait", "40", "+clientinfo", "+quit"});
    EXPECT_NE(r.out.find("WARNING: no new variable \"u"), std::string::npos) << r.out;
    // Only the player's own are refused: the engine's settings in the file come first.
    const std::string refused = "WARNING: no new variable \"";
    for (size_t at = r.out.find(refused); at != std::string::npos; at = r.out.find(refused, at + 1)) {
      const char c = r.out[at + refused.size()];
      const char d = r.out[at + refused.size() + 1];
      EXPECT_TRUE(c == 'u' && isdigit(static_cast<unsigned char>(d))) << r.out.substr(at, 80);
    }
    EXPECT_NE(r.out.find("state: 7"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Too many cvars"), std::string::npos) << r.out;
  }
}

}  // namespace
