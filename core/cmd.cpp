// The command-line tokenizer, the registry of named commands, the dispatch of one line to a
// command, a variable or the game and menu handlers, and the built-in commands.
// Leans on the zone (nodes), the file system ("exec") and the variables (fall-through).
#include "core/cmd.h"

#include "client/client.h"
#include "core/core.h"
#include "core/cvar.h"
#include "core/files.h"
#include "menus/menus.h"
#include "server/server.h"

namespace {

// Turns one line of text into an action. Cmd_ExecuteString splits the line into static buffers,
// looks the first token up in a linked list and calls its handler, which takes no parameters and
// reads its arguments back through Cmd_Argv or Cmd_Args. The buffers hold one line at a time, so a
// handler that tokenizes or executes another line loses its own arguments. Names enter the list
// through Cmd_AddCommand, and a completion callback can be attached only after that. Script files
// and variable contents are not run directly: "exec" and "vstr" insert their text into the command
// buffer.
struct cmd_function_t {
  cmd_function_t* next;
  char* name;
  cmdFunc_t function;
  cmdCompletionFunc_t complete;
};

// Head of the list. Adding or running a command puts it here, so the order changes at run time.
cmd_function_t* cmd_functions;

int cmd_argc;
// These point into cmd_tokenized, so a pointer got from Cmd_Argv holds good only until the next
// line is tokenized.
char* cmd_argv[MAX_STRING_TOKENS];
int cmd_argEnd[MAX_STRING_TOKENS];  // where each token ends in the line, for completion
// Every token and its terminator: a line of at most 8,191 characters yields at most that
// many token characters plus one terminator per token.
char cmd_tokenized[BIG_INFO_STRING + MAX_STRING_TOKENS];
char cmd_cmd[BIG_INFO_STRING];
char cmd_joined[BIG_INFO_STRING];

void TokenizeString2(const char* text_in, bool ignoreQuotes) {
  cmd_argc = 0;
  if (!text_in) return;
  // A caller may pass Cmd_Cmd() back in; the line is then already in place, and copying a buffer
  // onto itself is avoided.
  if (text_in != cmd_cmd) Y_strncpyz(cmd_cmd, text_in, sizeof(cmd_cmd));

  // Unsigned, so that bytes above 127 compare greater than a blank and stay part of a word.
  const unsigned char* text = reinterpret_cast<const unsigned char*>(cmd_cmd);
  char* out = cmd_tokenized;
  // Once MAX_STRING_TOKENS tokens are stored, the rest of the line is dropped.
  while (cmd_argc < MAX_STRING_TOKENS) {
    // Blanks, control characters and comments between tokens.
    for (;;) {
      while (*text && *text <= ' ') text++;
      if (!*text) return;
      if (text[0] == '/' && text[1] == '/') return;
      if (text[0] == '/' && text[1] == '*') {
        const char* end = strstr(reinterpret_cast<const char*>(text) + 2, "*/");
        // An unclosed block comment swallows the rest of the line.
        if (!end) return;
        text = reinterpret_cast<const unsigned char*>(end) + 2;
        continue;
      }
      break;
    }

    const int arg = cmd_argc++;
    cmd_argv[arg] = out;
    // A quoted token keeps blanks and comment marks, and may be empty: "" still counts as an
    // argument. A missing closing quote ends the token at the end of the line.
    if (!ignoreQuotes && *text == '"') {
      text++;
      while (*text && *text != '"') *out++ = static_cast<char>(*text++);
      // The end is the offset of the closing quote, not past it: for say "a b" token 1 ends at 8.
      cmd_argEnd[arg] = static_cast<int>(reinterpret_cast<const char*>(text) - cmd_cmd);
      *out++ = 0;
      if (!*text) return;
      text++;
      continue;
    }
    // The first character is known to be neither blank nor the start of a comment or quoted token,
    // so at least one character is taken and the outer loop always advances.
    while (*text > ' ') {
      // A quote inside a word starts a new token: ab"c d" gives ab and then c d.
      if (!ignoreQuotes && *text == '"') break;
      if (text[0] == '/' && (text[1] == '/' || text[1] == '*')) break;
      *out++ = static_cast<char>(*text++);
    }
    cmd_argEnd[arg] = static_cast<int>(reinterpret_cast<const char*>(text) - cmd_cmd);
    *out++ = 0;
    if (!*text) return;
  }
}

// Rebuilds the text from the tokens with single blanks between them, so the original spacing,
// quotes and comments are gone. The result lives in one shared buffer that the next call
// overwrites; a start past the last token gives an empty string.
const char* JoinArgs(int from) {
  cmd_joined[0] = 0;
  if (from < 0) from = 0;
  for (int i = from; i < cmd_argc; i++) {
    Y_strcat(cmd_joined, sizeof(cmd_joined), cmd_argv[i]);
    if (i != cmd_argc - 1) Y_strcat(cmd_joined, sizeof(cmd_joined), " ");
  }
  return cmd_joined;
}

cmd_function_t* FindCommand(const char* name) {
  for (cmd_function_t* cmd = cmd_functions; cmd; cmd = cmd->next) {
    if (!Y_stricmp(name, cmd->name)) return cmd;
  }
  return nullptr;
}

// ---- built-in commands -----------------------------------------------------------------------

void Cmd_List_f() {
  const char* match = Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr;
  int total = 0;
  int shown = 0;
  for (cmd_function_t* cmd = cmd_functions; cmd; cmd = cmd->next) {
    // Counted before the filter, so that the two totals differ only when the filter left something
    // out.
    total++;
    if (match && !Com_Filter(match, cmd->name, qfalse)) continue;
    Com_Printf(" %s\n", cmd->name);
    shown++;
  }
  Com_Printf("\n%i total commands\n", total);
  if (shown != total) Com_Printf("%i matching commands\n", shown);
}

}  // namespace

bool Cmd_ConfigFileName(const char* name, char* out, int size) {
  // COM_NameWithExtension is told the buffer holds MAX_QPATH bytes, so a smaller one is turned
  // down first.
  return size >= MAX_QPATH && COM_NameWithExtension(name, ".cfg", out, MAX_QPATH);
}

execFileResult_t Cmd_ExecFile(const char* name, bool quiet) {
  char filename[MAX_QPATH];
  if (!Cmd_ConfigFileName(name, filename, sizeof(filename))) {
    Com_Printf("couldn't exec %s\n", name);
    return EXEC_FILE_MISSING;
  }
  // The size first: a file too large to run is not read at all.
  const int size = FS_ReadFile(filename, nullptr);
  if (size < 0) {
    Com_Printf("couldn't exec %s\n", filename);
    return EXEC_FILE_MISSING;
  }
  const auto tooLarge = [&filename](int bytes) {
    Com_Printf("^1couldn't exec %s: it is %d bytes, more than the %d a script may be\n", filename,
               bytes, static_cast<int>(CBUF_MAX_SCRIPT));
    return EXEC_FILE_REFUSED;
  };
  if (static_cast<size_t>(size) > CBUF_MAX_SCRIPT) return tooLarge(size);
  void* buffer = nullptr;
  const int len = FS_ReadFile(filename, &buffer);
  // The buffer is checked as well as the length, since the script is read through it below.
  if (len < 0 || !buffer) {
    Com_Printf("couldn't exec %s\n", filename);
    return EXEC_FILE_REFUSED;  // there, but not read whole
  }
  if (static_cast<size_t>(len) > CBUF_MAX_SCRIPT) {  // it grew since its size was asked
    FS_FreeFile(buffer);
    return tooLarge(len);
  }
  if (!quiet) Com_Printf("execing %s\n", filename);
  const bool inserted = Cbuf_InsertScript(static_cast<const char*>(buffer));
  // Released before the result is looked at, so both outcomes free it.
  FS_FreeFile(buffer);
  if (!inserted) {
    Com_Printf("^1couldn't exec %s: with what waits to run it comes to more than %d bytes\n",
               filename, static_cast<int>(CBUF_MAX_SCRIPT));
    return EXEC_FILE_REFUSED;
  }
  return EXEC_FILE_RAN;
}

namespace {

void Cmd_Exec_f() {
  // One handler serves both names and tells them apart by the word that was typed.
  const bool quiet = !Y_stricmp(Cmd_Argv(0), "execq");
  if (Cmd_Argc() != 2) {
    Com_Printf("exec%s <filename> : execute a script file%s\n", quiet ? "q" : "",
               quiet ? " without notification" : "");
    return;
  }
  Cmd_ExecFile(Cmd_Argv(1), quiet);
}

void Cmd_Vstr_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("vstr <variablename> : execute a variable command\n");
    return;
  }
  // Inserted rather than appended, so the variable's text runs before whatever already waits in
  // the buffer. The newline ends its last command.
  Cbuf_InsertText(va("%s\n", Cvar_VariableString(Cmd_Argv(1))));
}

void Cmd_Echo_f() { Com_Printf("%s\n", Cmd_Args()); }

// Nothing typed or bound runs while the buffer waits, "quit" included, so a wait is held to
// some seconds of frames.
constexpr int kMaxWait = 1000;

void Cmd_Wait_f() {
  if (Cmd_Argc() == 2) {
    cmd_wait = Y_atoiClamped(Cmd_Argv(1));
    // A negative count becomes 1 and a large one is cut: -3 waits 1, 5000 waits 1000. An explicit
    // 0 stays 0.
    if (cmd_wait < 0) cmd_wait = 1;
    if (cmd_wait > kMaxWait) {
      Com_Printf("wait: %s is more than %d, waiting %d\n", Cmd_Argv(1), kMaxWait, kMaxWait);
      cmd_wait = kMaxWait;
    }
  } else {
    // No argument, or more than one, waits a single frame.
    cmd_wait = 1;
  }
}

}  // namespace

// ---- tokens ----------------------------------------------------------------------------------

void Cmd_TokenizeString(const char* text) { TokenizeString2(text, false); }
void Cmd_TokenizeStringIgnoreQuotes(const char* text) { TokenizeString2(text, true); }

int Cmd_Argc() { return cmd_argc; }

const char* Cmd_Argv(int arg) {
  // An index out of range gives an empty string, not null, so handlers can read optional arguments
  // without checking the count.
  if (arg < 0 || arg >= cmd_argc) return "";
  return cmd_argv[arg];
}

void Cmd_ArgvBuffer(int arg, char* buffer, int bufferLength) {
  Y_strncpyz(buffer, Cmd_Argv(arg), bufferLength);
}

// Starts at 1 to leave out the command word.
const char* Cmd_Args() { return JoinArgs(1); }
const char* Cmd_ArgsFrom(int arg) { return JoinArgs(arg); }

void Cmd_ArgsBuffer(char* buffer, int bufferLength) {
  Y_strncpyz(buffer, Cmd_Args(), bufferLength);
}

const char* Cmd_Cmd() { return cmd_cmd; }

int Cmd_ArgEnd(int arg) { return arg >= 0 && arg < cmd_argc ? cmd_argEnd[arg] : -1; }

// ---- the registry ----------------------------------------------------------------------------

void Cmd_Init() {
  Cmd_AddCommand("cmdlist", Cmd_List_f);
  Cmd_AddCommand("exec", Cmd_Exec_f);
  // The callback is stored in an existing entry, so this has to follow the add; an unknown name is
  // silently ignored.
  Cmd_SetCommandCompletionFunc("exec", Cmd_CompleteCfgName);
  Cmd_AddCommand("execq", Cmd_Exec_f);
  Cmd_SetCommandCompletionFunc("execq", Cmd_CompleteCfgName);
  Cmd_AddCommand("vstr", Cmd_Vstr_f);
  Cmd_SetCommandCompletionFunc("vstr", Cvar_CompleteCvarName);
  Cmd_AddCommand("echo", Cmd_Echo_f);
  Cmd_AddCommand("wait", Cmd_Wait_f);
}

void Cmd_AddCommand(const char* cmd_name, cmdFunc_t function) {
  // The first registration wins. Repeating a name with a null function is accepted without a
  // message, as such an entry is only a placeholder.
  if (FindCommand(cmd_name)) {
    if (function) Com_Printf("Cmd_AddCommand: %s already defined\n", cmd_name);
    return;
  }
  cmd_function_t* cmd =
      static_cast<cmd_function_t*>(Z_Malloc(sizeof(cmd_function_t), TAG_SMALL, qtrue));
  // The entry owns its copy of the name, which removal frees with it.
  cmd->name = CopyString(cmd_name);
  cmd->function = function;
  cmd->complete = nullptr;
  cmd->next = cmd_functions;
  cmd_functions = cmd;
}

void Cmd_SetCommandCompletionFunc(const char* command, cmdCompletionFunc_t complete) {
  for (cmd_function_t* cmd = cmd_functions; cmd; cmd = cmd->next) {
    if (!Y_stricmp(command, cmd->name)) cmd->complete = complete;
  }
}

void Cmd_RemoveCommand(const char* cmd_name) {
  // Walks the links rather than the entries, so unhooking the head needs no special case.
  for (cmd_function_t** back = &cmd_functions; *back; back = &(*back)->next) {
    cmd_function_t* cmd = *back;
    if (!strcmp(cmd_name, cmd->name)) {
      *back = cmd->next;
      Z_Free(cmd->name);
      Z_Free(cmd);
      return;
    }
  }
}

void Cmd_Clear() {
  while (cmd_function_t* cmd = cmd_functions) {
    // The head moves on before the entry is freed, because its next pointer cannot be read
    // afterwards.
    cmd_functions = cmd->next;
    Z_Free(cmd->name);
    Z_Free(cmd);
  }
}

void Cmd_CommandCompletion(void (*callback)(const char* s)) {
  // The next pointer is read after the callback returns, so the callback must not remove commands
  // or execute one, which would reorder the list.
  for (cmd_function_t* cmd = cmd_functions; cmd; cmd = cmd->next) callback(cmd->name);
}

void Cmd_CompleteArgument(const char* command, char* args, int argNum) {
  for (cmd_function_t* cmd = cmd_functions; cmd; cmd = cmd->next) {
    if (!Y_stricmp(command, cmd->name) && cmd->complete) cmd->complete(args, argNum);
  }
}

void Cmd_ExecuteString(const char* text) {
  // Cleared first, so a null text leaves no arguments of an earlier line behind.
  cmd_argc = 0;
  if (!text) return;
  Cmd_TokenizeString(text);
  if (!Cmd_Argc()) return;

  for (cmd_function_t** back = &cmd_functions; *back; back = &(*back)->next) {
    cmd_function_t* cmd = *back;
    if (Y_stricmp(cmd_argv[0], cmd->name)) continue;
    // Most recently used first, so frequent commands are found sooner.
    *back = cmd->next;
    // The move is finished before the handler runs, since the handler may itself change the list.
    // For an entry already at the head these steps leave the order as it was.
    cmd->next = cmd_functions;
    cmd_functions = cmd;
    if (cmd->function) {
      cmd->function();
      return;
    }
    break;  // a placeholder name that the game handlers take
  }

  // The first taker ends the search, so a variable hides a game command of the same name. What
  // nobody takes is forwarded to the server.
  if (Cvar_Command()) return;
  if (Cvar_VariableIntegerValue("cl_running") && CL_GameCommand()) return;
  if (Cvar_VariableIntegerValue("sv_running") && SV_GameCommand()) return;
  if (Cvar_VariableIntegerValue("cl_running") && UI_GameCommand()) return;
  CL_ForwardCommandToServer();
}
