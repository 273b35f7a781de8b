// The command buffer: text waiting to run, split into single commands at ";" and line ends
// with quotes and comments honoured. Leans on the command dispatcher in cmd.cpp.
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
}

int Cbuf_TextSize() { return cmd_text.cursize; }

// Both directions keep at most maxsize - 1 bytes, so the limit is the same for append and
// insert.
void Cbuf_AddText(const char* text) {
  if (!text) return;
  const size_t len = strlen(text);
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
  if (len >= static_cast<size_t>(cmd_text.maxsize - cmd_text.cursize)) {
    Com_Printf("Cbuf_InsertText overflowed\n");
    return;
  }
  memmove(cmd_text.data + len, cmd_text.data, cmd_text.cursize);
  memcpy(cmd_text.data, text, len - 1);
  cmd_text.data[len - 1] = '\n';
  cmd_text.cursize += static_cast<int>(len);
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
  if (cmd_text.cursize == 0) return;
  if (cmd_wait > 0) {
    cmd_wait--;
    return;
  }
  bool inLineComment = false;
  bool inBlockComment = false;
  char line[MAX_CMD_LINE];
  int executed = 0;
  while (cmd_text.cursize) {
    // A script or variable that runs itself without a "wait" would never give the frame back.
    if (++executed > CBUF_MAX_COMMANDS_PER_CALL) {
      Com_Printf("^1Cbuf_Execute: more than %d commands without a wait, %d bytes of commands "
                 "dropped (does a script or variable run itself?)\n",
                 CBUF_MAX_COMMANDS_PER_CALL, cmd_text.cursize);
      cmd_text.cursize = 0;
      return;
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

    if (cmd_text.cursize && cmd_wait > 0) {
      cmd_wait--;
      return;
    }
  }
}
