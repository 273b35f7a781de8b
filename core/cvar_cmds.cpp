// The console commands of the variables, the handling of a line that names a variable,
// and variable-name completion. Leans on the registry in cvar.cpp and the tokenizer.
#include <algorithm>
#include <vector>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"

namespace {

// Cvar_Set_f also calls this for a "set" line with a name alone. Such a line has two words as
// well, so the count check and Cmd_Argv(1) fit both callers.
void Cvar_Print_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("usage: print <variable>\n");
    return;
  }
  const cvar_t* cv = Cvar_FindVar(Cmd_Argv(1));
  if (cv) {
    Cvar_Print(cv);
  } else {
    Com_Printf("Cvar %s does not exist.\n", Cmd_Argv(1));
  }
}

// With a name alone the number decides: 0.5 counts as on and becomes "0". An unknown name reads as
// 0, so the unforced set creates it as a player's variable holding "1".
void Cvar_Toggle_f() {
  const int c = Cmd_Argc();
  if (c < 2) {
    Com_Printf("usage: toggle <variable> [value1, value2, ...]\n");
    return;
  }
  const char* name = Cmd_Argv(1);
  if (c == 2) {
    Cvar_Set2(name, Cvar_VariableValue(name) ? "0" : "1", qfalse);
    return;
  }
  if (c == 3) {
    Com_Printf("toggle: nothing to toggle to\n");
    return;
  }
  // The match is on exact text, and the loop stops one word early because it hands over the word
  // after the match. With "toggle x 1 2 3", a current "2" gives "3", while "3" or an unlisted
  // value falls through to the first one, "1".
  const char* current = Cvar_VariableString(name);
  for (int i = 2; i + 1 < c; i++) {
    if (!strcmp(current, Cmd_Argv(i))) {
      Cvar_Set2(name, Cmd_Argv(i + 1), qfalse);
      return;
    }
  }
  Cvar_Set2(name, Cmd_Argv(2), qfalse);
}

// "set", "sets", "setu" and "seta", told apart by the fourth letter as typed.
void Cvar_Set_f() {
  const int c = Cmd_Argc();
  const char* cmd = Cmd_Argv(0);
  if (c < 2) {
    Com_Printf("usage: %s <variable> <value>\n", cmd);
    return;
  }
  if (c == 2) {
    Cvar_Print_f();
    return;
  }
  // Null means a new variable found no room outside the reserve. A refused change to an existing
  // variable still returns its record, so the flag below is added even then.
  cvar_t* v = Cvar_Set2(Cmd_Argv(1), Cmd_ArgsFrom(2), qfalse);
  if (!v || strlen(cmd) < 4) return;
  int flag = 0;
  switch (cmd[3]) {
    case 's': flag = CVAR_SERVERINFO; break;
    case 'u': flag = CVAR_USERINFO; break;
    case 'a': flag = CVAR_ARCHIVE; break;
    default: return;
  }
  // When the value stays the same, Cvar_Set2 returns before marking anything, so a newly added
  // flag has to be reported here.
  if (!(v->flags & flag)) {
    v->flags |= flag;
    cvar_modifiedFlags |= flag;
  }
}

void Cvar_Reset_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("usage: reset <variable>\n");
    return;
  }
  // Cvar_Reset passes a null value, which Cvar_Set2 replaces with the reset string; an unknown
  // name is left uncreated.
  Cvar_Reset(Cmd_Argv(1));
}

void Cvar_Unset_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("Usage: %s <varname>\n", Cmd_Argv(0));
    return;
  }
  cvar_t* cv = Cvar_FindVar(Cmd_Argv(1));
  if (!cv) return;
  // Code that registered a variable may keep its pointer, and Cvar_Unset clears the record for
  // reuse. Cvar_Get drops this flag once code claims the name.
  if (cv->flags & CVAR_USER_CREATED) {
    Cvar_Unset(cv);
  } else {
    Com_Printf("Error: %s: Variable %s is not user created.\n", Cmd_Argv(0), cv->name);
  }
}

void Cvar_List_f() {
  const char* match = Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr;
  static const struct {
    int flag;
    char letter;
  } columns[] = {
      {CVAR_SERVERINFO, 'S'}, {CVAR_SYSTEMINFO, 's'}, {CVAR_USERINFO, 'U'},
      {CVAR_ROM, 'R'},        {CVAR_INIT, 'I'},       {CVAR_ARCHIVE, 'A'},
      {CVAR_LATCH, 'L'},      {CVAR_CHEAT, 'C'},      {CVAR_USER_CREATED, '?'},
  };
  int count = 0;
  for (const cvar_t* var = cvar_vars; var; var = var->next, count++) {
    // Skipped variables still pass through the loop's count++, so the total covers the whole
    // registry, not the matches.
    if (match && !Com_Filter(match, var->name, qfalse)) continue;
    char flags[sizeof(columns) / sizeof(columns[0]) + 1];
    int n = 0;
    for (const auto& col : columns) flags[n++] = (var->flags & col.flag) ? col.letter : ' ';
    flags[n] = 0;
    Com_Printf("%s", flags);
    Com_Printf("^7 %s = ^9\"^7%s^9\"^7", var->name, var->string);
    if (var->latchedString) Com_Printf(", latched = ^9\"^7%s^9\"^7", var->latchedString);
    Com_Printf("\n");
  }
  Com_Printf("\n%i total cvars\n", count);
  // The index count is a high-water mark that Cvar_Unset does not lower: three variables created
  // and one removed print 2 cvars and 3 indexes.
  if (count != cvar_numIndexes) Com_Printf("%i cvar indexes\n", cvar_numIndexes);
}

void Cvar_ListModified_f() {
  std::vector<const cvar_t*> list;
  for (const cvar_t* var = cvar_vars; var; var = var->next) {
    // A latched value stands in for the current one, as in Cvar_WriteVariables, so a change
    // awaiting a restart is listed too.
    const char* value = var->latchedString ? var->latchedString : var->string;
    if (var->name && strcmp(value, var->resetString)) list.push_back(var);
  }
  std::sort(list.begin(), list.end(),
            [](const cvar_t* a, const cvar_t* b) { return Y_stricmp(a->name, b->name) < 0; });
  for (const cvar_t* var : list) {
    const char* value = var->latchedString ? var->latchedString : var->string;
    Com_Printf("^9Cvar ^7%s = ^9\"^7%s^9\"^7, ^7default = ^9\"^7%s^9\"^7\n", var->name, value,
               var->resetString);
  }
}

}  // namespace

void Cvar_Print(const cvar_t* v) {
  Com_Printf("^9Cvar ^7%s = ^9\"^7%s^9\"^7", v->name, v->string);
  if (!(v->flags & CVAR_ROM)) {
    // Case is ignored here, unlike in cvar_modified: "On" against a default of "on" prints as the
    // default.
    if (Y_stricmp(v->string, v->resetString)) {
      Com_Printf(", ^7default = ^9\"^7%s^9\"^7", v->resetString);
    } else {
      Com_Printf(", ^7the default");
    }
  }
  Com_Printf("\n");
  if (v->latchedString) Com_Printf("     latched = ^9\"^7%s^9\"\n", v->latchedString);
}

void Cvar_Restart_f() {
  cvar_t* var = cvar_vars;
  while (var) {
    if (var->flags & CVAR_USER_CREATED) {
      // Unsetting zeroes the record, its next link included, so the walk must go on from the
      // returned pointer.
      var = Cvar_Unset(var);
      continue;
    }
    if (!(var->flags & (CVAR_NORESTART | CVAR_ROM | CVAR_INIT))) {
      // Being unforced, this only latches the default of a CVAR_LATCH variable and leaves cheat
      // variables alone while cheats are off.
      Cvar_Set2(var->name, var->resetString, qfalse);
    }
    var = var->next;
  }
}

// True means the name was a variable's, even if Cvar_Set2 then refused the value.
qboolean Cvar_Command() {
  cvar_t* v = Cvar_FindVar(Cmd_Argv(0));
  if (!v) return qfalse;
  if (Cmd_Argc() == 1) {
    Cvar_Print(v);
    return qtrue;
  }
  if (!strcmp(Cmd_Argv(1), "!")) {
    Cvar_Set2(v->name, v->value ? "0" : "1", qfalse);
  } else {
    Cvar_Set2(v->name, Cmd_Args(), qfalse);
  }
  return qtrue;
}

void Cvar_CommandCompletion(void (*callback)(const char* s)) {
  for (const cvar_t* var = cvar_vars; var; var = var->next) {
    if (!var->name) continue;
    if ((var->flags & CVAR_CHEAT) && !Cvar_CheatsAllowed()) continue;
    // The callback must not unset this variable, since its next link is read afterwards.
    callback(var->name);
  }
}

void Cvar_CompleteCvarName(char* args, int argNum) {
  if (argNum != 2) return;
  char sep[] = " ";
  char* p = Com_SkipTokens(args, 1, sep);
  // Completion needs text after the command word: the pointer must have moved and not stand at the
  // end.
  if (p > args && *p) Field_CompleteCommand(p, qfalse, qtrue);
}

void Cvar_AddCommands() {
  static const struct {
    const char* name;
    cmdFunc_t func;
    bool completeNames;
  } commands[] = {
      {"print", Cvar_Print_f, true},
      {"toggle", Cvar_Toggle_f, true},
      {"set", Cvar_Set_f, true},
      {"sets", Cvar_Set_f, true},
      {"setu", Cvar_Set_f, true},
      {"seta", Cvar_Set_f, true},
      {"reset", Cvar_Reset_f, true},
      {"unset", Cvar_Unset_f, true},
      {"cvarlist", Cvar_List_f, false},
      {"cvar_modified", Cvar_ListModified_f, false},
      {"cvar_restart", Cvar_Restart_f, false},
  };
  // The four set commands share one handler that reads its own name, so another variant also needs
  // a case in Cvar_Set_f.
  for (const auto& c : commands) {
    Cmd_AddCommand(c.name, c.func);
    if (c.completeNames) Cmd_SetCommandCompletionFunc(c.name, Cvar_CompleteCvarName);
  }
}
