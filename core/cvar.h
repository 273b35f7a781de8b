// Console variables: the registry, creation and protected setting, range validation,
// info strings, mirrors for the menus and the client game, and the "seta" writer.
#pragma once

#include "shared/q_shared.h"

extern cvar_t* cvar_vars;          // creation list, newest first
extern cvar_t* cvar_cheats;        // "helpUsTarsk": cheats are allowed while non-zero
extern int cvar_modifiedFlags;     // flags of everything created or changed since cleared
extern int cvar_numIndexes;        // one more than the highest record index ever used
extern cvar_t cvar_indexes[MAX_CVARS];

// Records a variable the player creates may never take: they stay for the engine's own.
#define CVAR_ENGINE_RESERVE 1024

void Cvar_Init();

// Finds or creates a variable. Null when the registry is full while an error is handled, and
// for a new CVAR_USER_CREATED variable (with a warning) once only the reserve is left.
cvar_t* Cvar_Get(const char* var_name, const char* value, int flags);
// Null when the variable does not exist and the value is null, or when an unforced set of a
// new variable finds no room outside the reserve.
cvar_t* Cvar_Set2(const char* var_name, const char* value, qboolean force);
cvar_t* Cvar_Set(const char* var_name, const char* value);
cvar_t* Cvar_SetValue(const char* var_name, float value);
void Cvar_Reset(const char* var_name);

cvar_t* Cvar_FindVar(const char* var_name);
float Cvar_VariableValue(const char* var_name);
int Cvar_VariableIntegerValue(const char* var_name);
const char* Cvar_VariableString(const char* var_name);
void Cvar_VariableStringBuffer(const char* var_name, char* buffer, int bufsize);
int Cvar_Flags(const char* var_name);

void Cvar_CheckRange(cvar_t* var, float min, float max, qboolean integral);
void Cvar_SetCheatState();
// Whether "helpUsTarsk" allows cheats now.
bool Cvar_CheatsAllowed();

// Result lives in one static buffer until the next call.
const char* Cvar_InfoString(int bit);
void Cvar_InfoStringBuffer(int bit, char* buff, int buffsize);

void Cvar_Register(vmCvar_t* vmCvar, const char* varName, const char* defaultValue, int flags);
void Cvar_Update(vmCvar_t* vmCvar);

void Cvar_Defrag();
void Cvar_WriteVariables(fileHandle_t f);

// Handles a tokenized line whose first word names a variable; false when it names none.
qboolean Cvar_Command();
void Cvar_CommandCompletion(void (*callback)(const char* s));
void Cvar_CompleteCvarName(char* args, int argNum);

// The variable report of "print", "set" with a name alone and a bare variable name.
void Cvar_Print(const cvar_t* v);
// Registers the variable commands; Cvar_Init calls it.
void Cvar_AddCommands();
// Whether a string lies in the block Cvar_Defrag gathered the strings into.
bool Cvar_InCompactionBlock(const char* s);

// Removes a record and returns the one after it in the creation list.
cvar_t* Cvar_Unset(cvar_t* cv);
// Frees every variable and leaves the registry empty, "helpUsTarsk" included. Every pointer
// Cvar_Get returned is stale afterwards; tests reach it through ResetConsoleState only.
void Cvar_Clear();
void Cvar_Restart_f();
