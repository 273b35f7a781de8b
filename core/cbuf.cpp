// The command buffer: text waiting to run, split into single commands at ";" and line ends
// with quotes and comments honoured, and the overflow that lets a script larger than the
// buffer run whole. Leans on the command dispatcher in cmd.cpp.
#include <algorithm>
#include <string>

#include "core/cmd.h"
#include "core/core.h"

namespace {

// Far more than any set of configuration files holds; only a runaway loop gets there.
constexpr int CBUF_MAX_COMMANDS_PER_CALL = 1 << 20;

struct cmdText_t {
  byte* data;
  int maxsize;
  int cursize;
};

byte cmd_text_buf[CMD_TEXT_SIZE];
cmdText_t cmd_text = {cmd_text_buf, CMD_TEXT_SIZE, 0};

// Script text that did not fit the buffer runs after the buffer's own text: it moves in, a
// piece of whole lines at a time, whenever the buffer has run dry. The pieces leave half the
// buffer free for what their commands insert ("vstr", a small "exec").
std::string cmd_spill;
size_t cmd_spillStart;  // what lies before it in cmd_spill has moved into the buffer
constexpr size_t CBUF_PIECE = CMD_TEXT_SIZE / 2;

size_t SpillSize() { return cmd_spill.size() - cmd_spillStart; }

void ClearSpill() {
  cmd_spill.clear();
  cmd_spill.shrink_to_fit();
  cmd_spillStart = 0;
}

bool HasText() { return cmd_text.cursize > 0 || SpillSize() > 0; }

// Fills the empty buffer from the spill. A cut at a line end is a cut between commands, as a
// line end ends a command even between quotes. A line too long for a piece holds no command
// that could run, so it goes whole, as an overlong command does.
void Refill() {
  const char* text = cmd_spill.data() + cmd_spillStart;
  const size_t size = SpillSize();
  size_t take = size;
  if (size > CBUF_PIECE) {
    take = 0;
    for (size_t i = CBUF_PIECE; i-- > 0;) {
      if (text[i] == '\n' || text[i] == '\r') {
        take = i + 1;
        break;
      }
    }
  }
  if (take == 0) {
    size_t line = 0;
    while (line < size && text[line] != '\n' && text[line] != '\r') line++;
    Com_Printf("^3WARNING: script line of %zu characters is longer than %d and was dropped\n", line,
               MAX_CMD_LINE - 1);
    cmd_spillStart += line < size ? line + 1 : size;
  } else {
    memcpy(cmd_text.data, text, take);
    cmd_text.cursize = static_cast<int>(take);
    cmd_spillStart += take;
  }
  if (!SpillSize()) ClearSpill();
}

// Finds the end of the first buffered command. Returns the command's length; *removed gets
// the number of bytes to take out of the buffer with it (its separator included). The
// comment flags carry over from one command to the next within one Cbuf_Execute.
int FindCommandEnd(const char* text, int size, bool* inLineComment, bool* inBlockComment,
                   int* removed) {
  int quotes = 0;
  for (int i = 0; i < size; i++) {
    const char c = text[i];
    if (c == '"') quotes++;
    if (!(quotes & 1)) {
      if (i < size - 1) {
        const char n = text[i + 1];
        if (!*inBlockComment && c == '/' && n == '/') {
          *inLineComment = true;
        } else if (!*inLineComment && !*inBlockComment && c == '/' && n == '*') {
          *inBlockComment = true;
          i++;  // the opening "*" cannot also close the comment
          continue;
        } else if (*inBlockComment && c == '*' && n == '/') {
          *inBlockComment = false;
          *removed = i + 2;
          return i + 1;
        }
      }
      if (!*inLineComment && !*inBlockComment && c == ';') {
        *removed = i + 1;
        return i;
      }
    }
    if (!*inBlockComment && (c == '\n' || c == '\r')) {
      *inLineComment = false;
      *removed = i + 1;
      return i;
    }
  }
  *removed = size;
  return size;
}

}  // namespace

int cmd_wait;

void Cbuf_Init() {
  cmd_text.data = cmd_text_buf;
  cmd_text.maxsize = CMD_TEXT_SIZE;
  cmd_text.cursize = 0;
  cmd_wait = 0;
  ClearSpill();
}

int Cbuf_TextSize() { return cmd_text.cursize + static_cast<int>(SpillSize()); }

// An append that would reach the maximum is refused, while an insert may fill the buffer to
// its last byte: the text is never zero-terminated, so both are safe.
void Cbuf_AddText(const char* text) {
  if (!text) return;
  const size_t len = strlen(text);
  if (SpillSize()) {
    // The end of what waits lies in the spill.
    if (len > CBUF_MAX_SCRIPT - SpillSize()) {
      Com_Printf("Cbuf_AddText: overflow\n");
      return;
    }
    cmd_spill.append(text, len);
    return;
  }
  if (len >= static_cast<size_t>(cmd_text.maxsize - cmd_text.cursize)) {
    Com_Printf("Cbuf_AddText: overflow\n");
    return;
  }
  memcpy(cmd_text.data + cmd_text.cursize, text, len);
  cmd_text.cursize += static_cast<int>(len);
}

void Cbuf_InsertText(const char* text) {
  if (!text) return;
  const size_t len = strlen(text) + 1;
  if (len > static_cast<size_t>(cmd_text.maxsize - cmd_text.cursize)) {
    Com_Printf("Cbuf_InsertText overflowed\n");
    return;
  }
  memmove(cmd_text.data + len, cmd_text.data, cmd_text.cursize);
  memcpy(cmd_text.data, text, len - 1);
  cmd_text.data[len - 1] = '\n';
  cmd_text.cursize += static_cast<int>(len);
}

bool Cbuf_InsertScript(const char* text) {
  if (!text) return true;
  const size_t len = strlen(text);
  if (len + 1 <= static_cast<size_t>(cmd_text.maxsize - cmd_text.cursize)) {
    Cbuf_InsertText(text);
    return true;
  }
  const size_t waiting = static_cast<size_t>(cmd_text.cursize) + SpillSize();
  if (len + 1 > CBUF_MAX_SCRIPT - std::min(waiting, CBUF_MAX_SCRIPT)) return false;
  // The script, then what the buffer held, then what already waited behind it.
  std::string spill;
  spill.reserve(len + 1 + waiting);
  spill.append(text, len);
  spill += '\n';
  spill.append(reinterpret_cast<const char*>(cmd_text.data), cmd_text.cursize);
  spill.append(cmd_spill, cmd_spillStart, std::string::npos);
  cmd_spill.swap(spill);
  cmd_spillStart = 0;
  cmd_text.cursize = 0;
  Refill();
  return true;
}

void Cbuf_ExecuteText(int exec_when, const char* text) {
  switch (exec_when) {
    case EXEC_NOW:
      if (text && text[0]) {
        Com_DPrintf("^3EXEC_NOW %s\n", text);
        Cmd_ExecuteString(text);
      } else {
        Cbuf_Execute();
        Com_DPrintf("^3EXEC_NOW %.*s\n", cmd_text.cursize,
                    reinterpret_cast<const char*>(cmd_text.data));
      }
      break;
    case EXEC_INSERT:
      Cbuf_InsertText(text);
      break;
    case EXEC_APPEND:
      Cbuf_AddText(text);
      break;
    default:
      Com_Error(ERR_FATAL, "Cbuf_ExecuteText: bad exec_when");
  }
}

void Cbuf_Execute() {
  if (!HasText()) return;
  if (cmd_wait > 0) {
    cmd_wait--;
    return;
  }
  bool inLineComment = false;
  bool inBlockComment = false;
  char line[MAX_CMD_LINE];
  int executed = 0;
  while (HasText()) {
    // A script or variable that runs itself without a "wait" would never give the frame back.
    if (++executed > CBUF_MAX_COMMANDS_PER_CALL) {
      Com_Printf("^1Cbuf_Execute: more than %d commands without a wait, %d bytes of commands "
                 "dropped (does a script or variable run itself?)\n",
                 CBUF_MAX_COMMANDS_PER_CALL, Cbuf_TextSize());
      cmd_text.cursize = 0;
      ClearSpill();
      return;
    }
    if (!cmd_text.cursize) {
      Refill();
      continue;
    }
    const char* text = reinterpret_cast<const char*>(cmd_text.data);
    int removed = 0;
    const int len =
        FindCommandEnd(text, cmd_text.cursize, &inLineComment, &inBlockComment, &removed);
    // An overlong command is dropped whole: running its tail as a command of its own would
    // turn data (a long quoted value) into commands.
    const bool tooLong = len >= MAX_CMD_LINE;
    if (!tooLong) {
      memcpy(line, text, len);
      line[len] = 0;
    }
    cmd_text.cursize -= removed;
    memmove(cmd_text.data, cmd_text.data + removed, cmd_text.cursize);

    if (tooLong) {
      Com_Printf("^3WARNING: command of %d characters is longer than %d and was dropped\n", len,
                 MAX_CMD_LINE - 1);
    } else {
      Cmd_ExecuteString(line);
    }

    if (HasText() && cmd_wait > 0) {
      cmd_wait--;
      return;
    }
  }
}
