// The command buffer, the command-line tokenizer, the command registry and its dispatch,
// edit-line completion, the wildcard filter and info-string printing.
#pragma once

#include "shared/q_shared.h"

#define CMD_TEXT_SIZE 131072     // the command buffer
// The most script text that may wait to run, the buffer's overflow included: far more than
// the largest configuration the engine writes (every variable and binding at full length).
#define CBUF_MAX_SCRIPT (size_t{16} << 20)
#define MAX_CMD_LINE 1024        // one command taken out of the buffer, terminator included
#define MAX_STRING_TOKENS 1024   // tokens of one tokenized line
#define BIG_INFO_STRING 8192     // one tokenized line, and the join buffer of Cmd_Args
#define MAX_EDIT_LINE 256        // the text of an edit field, terminator included

typedef void (*cmdFunc_t)();
// Gets the whole line being completed and the number of the argument under the cursor.
typedef void (*cmdCompletionFunc_t)(char* args, int argNum);

typedef enum {
  EXEC_NOW = 0,     // run at once, bypassing the buffer
  EXEC_INSERT = 1,  // put in front of the buffer
  EXEC_APPEND = 2,  // add to the end of the buffer
} cbufExec_t;

// One edit line: the console's input line, and what completion works on.
typedef struct {
  int cursor;  // characters from the start of the text
  int scroll;  // first character shown
  int widthInChars;
  char buffer[MAX_EDIT_LINE];
} field_t;

// ---- command buffer ------------------------------------------------------------------------
void Cbuf_Init();
void Cbuf_AddText(const char* text);
void Cbuf_InsertText(const char* text);
// Cbuf_InsertText for a script of any size up to CBUF_MAX_SCRIPT: what the buffer cannot
// hold runs from its overflow, in order, before the rest. False, with nothing inserted, when
// the script and what already waits come to more.
bool Cbuf_InsertScript(const char* text);
void Cbuf_ExecuteText(int exec_when, const char* text);
void Cbuf_Execute();
// For tests and the error path: the byte count of what waits to run, and the wait counter.
int Cbuf_TextSize();
extern int cmd_wait;

// ---- tokens ----------------------------------------------------------------------------------
void Cmd_TokenizeString(const char* text);
void Cmd_TokenizeStringIgnoreQuotes(const char* text);
int Cmd_Argc();
const char* Cmd_Argv(int arg);
void Cmd_ArgvBuffer(int arg, char* buffer, int bufferLength);
const char* Cmd_Args();
const char* Cmd_ArgsFrom(int arg);
void Cmd_ArgsBuffer(char* buffer, int bufferLength);
const char* Cmd_Cmd();  // the whole line last tokenized
// Characters from the start of the line last tokenized to just past token n; -1 for none.
int Cmd_ArgEnd(int arg);

// ---- commands --------------------------------------------------------------------------------
void Cmd_Init();
void Cmd_AddCommand(const char* cmd_name, cmdFunc_t function);
void Cmd_SetCommandCompletionFunc(const char* command, cmdCompletionFunc_t complete);
void Cmd_RemoveCommand(const char* cmd_name);
// Frees every command, the built-in ones too; tests reach it through ResetConsoleState.
void Cmd_Clear();
void Cmd_CommandCompletion(void (*callback)(const char* s));
void Cmd_CompleteArgument(const char* command, char* args, int argNum);
void Cmd_ExecuteString(const char* text);
// The file "exec" reads and "writeconfig" writes for a name: ".cfg" added when it has no
// extension. False, with nothing written to out, when the name or the result is longer than
// a game path's 63 characters; out has room for 64 bytes.
bool Cmd_ConfigFileName(const char* name, char* out, int size);
// What "exec" made of a script file: run (its text inserted in front of the buffer), not
// found, or found but refused (not read whole, or too large), each said on the console.
typedef enum { EXEC_FILE_RAN, EXEC_FILE_MISSING, EXEC_FILE_REFUSED } execFileResult_t;
execFileResult_t Cmd_ExecFile(const char* name, bool quiet);
// Completion callback of "exec" and "execq": configuration file names.
void Cmd_CompleteCfgName(char* args, int argNum);

// ---- completion ------------------------------------------------------------------------------
void Field_Clear(field_t* edit);
void Field_AutoComplete(field_t* field);
void Field_CompleteCommand(char* cmd, qboolean doCommands, qboolean doCvars);
void Field_CompleteFilename(const char* dir, const char* ext, qboolean stripExt,
                            qboolean allowNonPureFilesOnDisk);
void Field_CompleteKeyname();

// ---- wildcard filter and info printing -------------------------------------------------------
bool Com_Filter(const char* filter, const char* name, int casesensitive);
bool Com_FilterPath(const char* filter, const char* name, int casesensitive);
void Info_Print(const char* s);
