// The console variable registry: records, the name hash, creation and protected setting,
// range validation, info strings, mirrors, string compaction and the "seta" writer.
// Leans on the zone for strings and on the file system for the configuration file.
#include "core/cvar.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/cmd.h"
#include "core/com_print.h"
#include "core/core.h"
#include "core/files.h"

#define CVAR_HASH_SIZE 512

cvar_t cvar_indexes[MAX_CVARS];
int cvar_numIndexes;
cvar_t* cvar_vars;
cvar_t* cvar_cheats;
int cvar_modifiedFlags;

namespace {

cvar_t* hashTable[CVAR_HASH_SIZE];
int cvar_firstFree;  // every record below it is in use
int cvar_inUse;      // records with a name
char* lastMemPool;
int memPoolSize;
// Variables the menus or the client game hold a copy of: such a copy has room for fewer than
// MAX_CVAR_VALUE_STRING characters, so these variables never take a longer value.
bool mirrored[MAX_CVARS];

bool TooLongForMirror(const char* value) { return strlen(value) >= MAX_CVAR_VALUE_STRING; }

int HashName(const char* name) {
  // Unsigned sums keep long names defined; the low 9 bits are those of the signed sum.
  unsigned hash = 0;
  for (unsigned i = 0; name[i]; i++) {
    const signed char letter =
        static_cast<signed char>(tolower(static_cast<unsigned char>(name[i])));
    hash += static_cast<unsigned>(static_cast<int>(letter)) * (i + 119);
  }
  return static_cast<int>(hash & (CVAR_HASH_SIZE - 1));
}

bool InMemPool(const char* s) {
  return lastMemPool && s >= lastMemPool && s < lastMemPool + memPoolSize;
}

void FreeString(char* s) {
  if (s && !InMemPool(s)) Z_Free(s);
}

// Copies before freeing: the new text may be the old one's own characters.
void ReplaceString(char** field, const char* text) {
  char* copy = CopyString(text);
  FreeString(*field);
  *field = copy;
}

// An empty name could be neither typed back nor written to the configuration file.
bool ValidName(const char* s) {
  return s && s[0] && !strchr(s, '\\') && !strchr(s, '"') && !strchr(s, ';');
}

const char* CheckName(const char* name) {
  if (ValidName(name)) return name;
  Com_Printf("invalid cvar name string: %s\n", name ? name : "");
  return "BADNAME";
}

void SetValueFields(cvar_t* var) {
  var->value = static_cast<float>(atof(var->string));
  var->integer = Y_atoiClamped(var->string);
}

// "%d" when wanted and the number fits an int, else a decimal form that needs no conversion.
void FormatNumber(char* out, int size, float f, bool asInteger) {
  if (asInteger && f >= -2147483648.0f && f < 2147483648.0f) {
    snprintf(out, size, "%d", static_cast<int>(f));
  } else if (asInteger) {
    snprintf(out, size, "%.0f", static_cast<double>(f));
  } else {
    snprintf(out, size, "%f", static_cast<double>(f));
  }
}

void Append(char* buf, size_t size, const char* fmt, ...) Q_PRINTF_LIKE(3, 4);
void Append(char* buf, size_t size, const char* fmt, ...) {
  const size_t len = strlen(buf);
  if (len + 1 >= size) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf + len, size - len, fmt, ap);
  va_end(ap);
}

// Returns the value itself when acceptable, else replacement text in a static buffer.
const char* Validate(const cvar_t* var, const char* value, bool warn) {
  static char replacement[MAX_CVAR_VALUE_STRING];
  char msg[MAXPRINTMSG];
  msg[0] = 0;

  float candidate;
  bool mustReplace;
  bool numberWasBad;  // the bounds warning then continues the first one with " and is"
  bool asInteger;
  if (!Y_isanumber(value)) {
    Append(msg, sizeof(msg), "WARNING: cvar '%s' must be numeric", var->name);
    candidate = static_cast<float>(atof(var->resetString));
    mustReplace = true;
    numberWasBad = true;
    asInteger = Y_isintegral(candidate) != 0;
  } else {
    const float v = static_cast<float>(atof(value));
    if (var->integral && !Y_isintegral(v)) {
      Append(msg, sizeof(msg), "WARNING: cvar '%s' must be integral", var->name);
      candidate = std::trunc(v);
      mustReplace = true;
      numberWasBad = true;
      asInteger = true;
    } else {
      candidate = v;
      mustReplace = false;
      numberWasBad = false;
      asInteger = false;
    }
  }

  const bool belowMin = candidate < var->min;
  const bool aboveMax = !belowMin && candidate > var->max;
  if (belowMin || aboveMax) {
    if (numberWasBad) {
      Append(msg, sizeof(msg), " and is");
    } else {
      Append(msg, sizeof(msg), "WARNING: cvar '%s'", var->name);
    }
    const float bound = belowMin ? var->min : var->max;
    const char* which = belowMin ? "min" : "max";
    const bool integral = Y_isintegral(bound) != 0;
    char text[64];
    FormatNumber(text, sizeof(text), bound, integral);
    Append(msg, sizeof(msg), " out of range (%s %s), setting to %s\n", which, text, text);
    Y_strncpyz(replacement, text, sizeof(replacement));
  } else if (mustReplace) {
    FormatNumber(replacement, sizeof(replacement), candidate, asInteger);
    Append(msg, sizeof(msg), ", setting to %s\n", replacement);
  } else {
    return value;
  }
  if (warn) Com_Printf("%s", msg);
  return replacement;
}

// A variable the player makes (a set of an unknown name from the console, a script, the
// command line or a save) may not take the records the engine's own variables still need:
// a registry the player filled would otherwise end the program at the next level.
bool RoomForPlayerVariable(const char* name) {
  if (cvar_inUse < MAX_CVARS - CVAR_ENGINE_RESERVE) return true;
  Com_Printf("^3WARNING: no new variable \"%s\": %d of the %d records are in use, and the "
             "last %d are kept for the engine's own\n",
             name, cvar_inUse, MAX_CVARS, CVAR_ENGINE_RESERVE);
  return false;
}

void LinkNew(cvar_t* var) {
  var->next = cvar_vars;
  var->prev = nullptr;
  if (cvar_vars) cvar_vars->prev = var;
  cvar_vars = var;

  const int hash = HashName(var->name);
  var->hashIndex = hash;
  var->hashPrev = nullptr;
  var->hashNext = hashTable[hash];
  if (hashTable[hash]) hashTable[hash]->hashPrev = var;
  hashTable[hash] = var;
}

}  // namespace

bool Cvar_CheatsAllowed() { return cvar_cheats && cvar_cheats->integer; }

cvar_t* Cvar_FindVar(const char* var_name) {
  if (!var_name) return nullptr;
  for (cvar_t* var = hashTable[HashName(var_name)]; var; var = var->hashNext) {
    if (!Y_stricmp(var_name, var->name)) return var;
  }
  return nullptr;
}

void Cvar_Init() {
  memset(cvar_indexes, 0, sizeof(cvar_indexes));
  memset(hashTable, 0, sizeof(hashTable));
  cvar_vars = nullptr;
  cvar_numIndexes = 0;
  cvar_firstFree = 0;
  cvar_inUse = 0;
  cvar_modifiedFlags = 0;
  lastMemPool = nullptr;
  memPoolSize = 0;
  memset(mirrored, 0, sizeof(mirrored));
  cvar_cheats = Cvar_Get("helpUsTarsk", "0", CVAR_SYSTEMINFO);
  Cvar_AddCommands();
}

cvar_t* Cvar_Get(const char* var_name, const char* var_value, int flags) {
  if (!var_name || !var_value) Com_Error(ERR_FATAL, "Cvar_Get: NULL parameter");
  var_name = CheckName(var_name);

  cvar_t* var = Cvar_FindVar(var_name);
  if (var) {
    if (var->validate) var_value = Validate(var, var_value, false);

    if ((var->flags & CVAR_VM_CREATED) && !(flags & CVAR_VM_CREATED)) {
      var->flags &= ~CVAR_VM_CREATED;
    } else if (!(var->flags & CVAR_VM_CREATED) && (flags & CVAR_VM_CREATED)) {
      flags &= ~CVAR_VM_CREATED;
    }

    // Code takes over a variable the user made first: its default becomes the code's.
    if (var->flags & CVAR_USER_CREATED) {
      var->flags &= ~CVAR_USER_CREATED;
      ReplaceString(&var->resetString, var_value);
      if (flags & CVAR_ROM) ReplaceString(&var->latchedString, var_value);
    }

    if ((var->flags & CVAR_UNNAMED_800) && !(flags & CVAR_UNNAMED_800)) {
      var->flags &= ~CVAR_UNNAMED_800;
    } else if (!(var->flags & CVAR_UNNAMED_800) && (flags & CVAR_UNNAMED_800)) {
      flags &= ~CVAR_UNNAMED_800;
    }
    var->flags |= flags;

    if (!var->resetString[0]) {
      ReplaceString(&var->resetString, var_value);
    } else if (var_value[0] && strcmp(var->resetString, var_value)) {
      Com_DPrintf("^3Warning: cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", var_name,
                  var->resetString, var_value);
    }

    if (var->latchedString) {
      char* latched = var->latchedString;
      var->latchedString = nullptr;
      Cvar_Set2(var_name, latched, qtrue);
      FreeString(latched);
    }
    cvar_modifiedFlags |= flags;
    return var;
  }

  if ((flags & CVAR_USER_CREATED) && !RoomForPlayerVariable(var_name)) return nullptr;
  int index = cvar_firstFree;
  while (index < MAX_CVARS && cvar_indexes[index].name) index++;
  if (index >= MAX_CVARS) {
    if (com_errorEntered) return nullptr;
    Com_Error(ERR_FATAL, "Error: Too many cvars, cannot create a new one!");
  }
  cvar_firstFree = index + 1;
  cvar_inUse++;
  if (cvar_numIndexes < index + 1) cvar_numIndexes = index + 1;

  var = &cvar_indexes[index];
  var->name = CopyString(var_name);
  var->string = CopyString(var_value);
  var->modified = 1;
  var->modificationCount = 1;
  SetValueFields(var);
  var->resetString = CopyString(var_value);
  var->validate = 0;
  var->flags = flags;
  LinkNew(var);
  cvar_modifiedFlags |= flags;
  return var;
}

cvar_t* Cvar_Set2(const char* var_name, const char* value, qboolean force) {
  var_name = CheckName(var_name);
  cvar_t* var = Cvar_FindVar(var_name);
  if (!var) {
    if (!value) return nullptr;
    return Cvar_Get(var_name, value, force ? 0 : CVAR_USER_CREATED);
  }
  if (!value) value = var->resetString;
  if (var->validate) value = Validate(var, value, true);
  if (mirrored[var - cvar_indexes] && TooLongForMirror(value)) {
    Com_Printf("%s cannot hold %u characters (at most %d), it stays \"%s\"\n", var_name,
               static_cast<unsigned>(strlen(value)), MAX_CVAR_VALUE_STRING - 1, var->string);
    return var;
  }

  if ((var->flags & CVAR_LATCH) && var->latchedString) {
    if (!strcmp(value, var->string)) {
      FreeString(var->latchedString);
      var->latchedString = nullptr;
      return var;
    }
    if (!strcmp(value, var->latchedString)) return var;
  } else if (!strcmp(value, var->string)) {
    return var;
  }

  // A refused change still marks the flags.
  cvar_modifiedFlags |= var->flags;

  if (!force) {
    if (var->flags & CVAR_ROM) {
      Com_Printf("%s is read only.\n", var_name);
      return var;
    }
    if (var->flags & CVAR_INIT) {
      Com_Printf("%s is write protected.\n", var_name);
      return var;
    }
    if (var->flags & CVAR_LATCH) {
      ReplaceString(&var->latchedString, value);
      var->modified = 1;
      var->modificationCount++;
      Com_Printf("%s will be changed upon restarting.\n", var_name);
      return var;
    }
    if ((var->flags & CVAR_CHEAT) && !Cvar_CheatsAllowed()) {
      Com_Printf("%s is cheat protected.\n", var_name);
      return var;
    }
  } else if (var->latchedString) {
    FreeString(var->latchedString);
    var->latchedString = nullptr;
  }

  if (!strcmp(value, var->string)) return var;
  var->modified = 1;
  var->modificationCount++;
  ReplaceString(&var->string, value);
  SetValueFields(var);
  return var;
}

cvar_t* Cvar_Set(const char* var_name, const char* value) {
  return Cvar_Set2(var_name, value, qtrue);
}

cvar_t* Cvar_SetValue(const char* var_name, float value) {
  // Only a value inside the int range has a defined whole-number form.
  char val[64];
  const bool whole = value >= -2147483648.0f && value < 2147483648.0f &&
                     value == static_cast<float>(static_cast<int>(value));
  if (whole) {
    snprintf(val, sizeof(val), "%i", static_cast<int>(value));
  } else {
    snprintf(val, sizeof(val), "%f", static_cast<double>(value));
  }
  return Cvar_Set(var_name, val);
}

void Cvar_Reset(const char* var_name) { Cvar_Set2(var_name, nullptr, qfalse); }

float Cvar_VariableValue(const char* var_name) {
  const cvar_t* var = Cvar_FindVar(var_name);
  return var ? var->value : 0;
}

int Cvar_VariableIntegerValue(const char* var_name) {
  const cvar_t* var = Cvar_FindVar(var_name);
  return var ? var->integer : 0;
}

const char* Cvar_VariableString(const char* var_name) {
  const cvar_t* var = Cvar_FindVar(var_name);
  return var ? var->string : "";
}

void Cvar_VariableStringBuffer(const char* var_name, char* buffer, int bufsize) {
  Y_strncpyz(buffer, Cvar_VariableString(var_name), bufsize);
}

int Cvar_Flags(const char* var_name) {
  const cvar_t* var = Cvar_FindVar(var_name);
  if (!var) return static_cast<int>(CVAR_NONEXISTENT);
  return var->modified ? (var->flags | CVAR_MODIFIED) : var->flags;
}

void Cvar_CheckRange(cvar_t* var, float min, float max, qboolean integral) {
  var->validate = 1;
  var->min = min;
  var->max = max;
  var->integral = integral ? 1 : 0;
  Cvar_Set2(var->name, var->string, qtrue);
}

void Cvar_SetCheatState() {
  for (cvar_t* var = cvar_vars; var; var = var->next) {
    if (!(var->flags & CVAR_CHEAT)) continue;
    if (var->latchedString) {
      FreeString(var->latchedString);
      var->latchedString = nullptr;
    }
    if (strcmp(var->resetString, var->string)) Cvar_Set(var->name, var->resetString);
  }
}

const char* Cvar_InfoString(int bit) {
  static char info[MAX_INFO_STRING];
  info[0] = 0;
  for (const cvar_t* var = cvar_vars; var; var = var->next) {
    if (var->name && (var->flags & bit)) Info_SetValueForKey(info, var->name, var->string);
  }
  return info;
}

void Cvar_InfoStringBuffer(int bit, char* buff, int buffsize) {
  Y_strncpyz(buff, Cvar_InfoString(bit), buffsize);
}

void Cvar_Register(vmCvar_t* vmCvar, const char* varName, const char* defaultValue, int flags) {
  if ((flags & CVAR_ARCHIVE) && (flags & CVAR_ROM)) {
    Com_DPrintf("^3WARNING: Unsetting CVAR_ROM cvar '%s', since it is also CVAR_ARCHIVE\n",
                varName);
    flags &= ~CVAR_ROM;
  }
  cvar_t* cv = Cvar_Get(varName, defaultValue, flags | CVAR_VM_CREATED);
  if (!vmCvar || !cv) return;
  mirrored[cv - cvar_indexes] = true;
  // A value set before the registration, from a configuration file say, may be too long for
  // the copy: the default takes its place rather than a drop at every registration.
  if (TooLongForMirror(cv->string)) {
    const char* fallback = TooLongForMirror(cv->resetString) ? "" : cv->resetString;
    Com_Printf("%s cannot hold its %u characters (at most %d), it takes \"%s\"\n", cv->name,
               static_cast<unsigned>(strlen(cv->string)), MAX_CVAR_VALUE_STRING - 1, fallback);
    Cvar_Set2(cv->name, fallback, qtrue);
  }
  vmCvar->handle = static_cast<int>(cv - cvar_indexes);
  vmCvar->modificationCount = -1;
  Cvar_Update(vmCvar);
}

void Cvar_Update(vmCvar_t* vmCvar) {
  const unsigned handle = static_cast<unsigned>(vmCvar->handle);
  if (handle >= static_cast<unsigned>(cvar_numIndexes)) {
    Com_Error(ERR_DROP, "Cvar_Update: handle %u out of range", handle);
  }
  const cvar_t* cv = &cvar_indexes[handle];
  if (!cv->name || cv->modificationCount == vmCvar->modificationCount) return;
  vmCvar->modificationCount = cv->modificationCount;
  const size_t len = strlen(cv->string);
  if (len + 1 > MAX_CVAR_VALUE_STRING) {
    Com_Error(ERR_DROP, "Cvar_Update: src %s length %u exceeds MAX_CVAR_VALUE_STRING",
              cv->string, static_cast<unsigned>(len));
  }
  Y_strncpyz(vmCvar->string, cv->string, MAX_CVAR_VALUE_STRING);
  vmCvar->value = cv->value;
  vmCvar->integer = cv->integer;
}

cvar_t* Cvar_Unset(cvar_t* cv) {
  cvar_t* next = cv->next;
  FreeString(cv->name);
  FreeString(cv->string);
  FreeString(cv->latchedString);
  FreeString(cv->resetString);

  if (cv->prev) {
    cv->prev->next = cv->next;
  } else {
    cvar_vars = cv->next;
  }
  if (cv->next) cv->next->prev = cv->prev;

  if (cv->hashPrev) {
    cv->hashPrev->hashNext = cv->hashNext;
  } else {
    hashTable[cv->hashIndex] = cv->hashNext;
  }
  if (cv->hashNext) cv->hashNext->hashPrev = cv->hashPrev;

  if (cv == cvar_cheats) cvar_cheats = nullptr;
  const int index = static_cast<int>(cv - cvar_indexes);
  mirrored[index] = false;
  memset(cv, 0, sizeof(*cv));
  cvar_inUse--;
  if (index < cvar_firstFree) cvar_firstFree = index;
  return next;
}

void Cvar_Clear() {
  for (cvar_t* var = cvar_vars; var;) var = Cvar_Unset(var);
  if (lastMemPool) Z_Free(lastMemPool);
  lastMemPool = nullptr;
  memPoolSize = 0;
  cvar_numIndexes = 0;
  cvar_firstFree = 0;
  cvar_inUse = 0;
  cvar_modifiedFlags = 0;
}

void Cvar_Defrag() {
  size_t total = 0;
  for (const cvar_t* var = cvar_vars; var; var = var->next) {
    for (const char* s : {var->name, var->string, var->resetString, var->latchedString}) {
      if (s) total += strlen(s) + 1;
    }
  }
  if (total == 0 || total > INT_MAX) return;

  char* pool = static_cast<char*>(Z_Malloc(static_cast<int>(total), TAG_SMALL, qfalse, 4));
  char* out = pool;
  for (cvar_t* var = cvar_vars; var; var = var->next) {
    for (char** field : {&var->name, &var->string, &var->resetString, &var->latchedString}) {
      if (!*field) continue;
      const size_t len = strlen(*field) + 1;
      memcpy(out, *field, len);
      FreeString(*field);
      *field = out;
      out += len;
    }
  }
  if (lastMemPool) Z_Free(lastMemPool);
  lastMemPool = pool;
  memPoolSize = static_cast<int>(total);
}

bool Cvar_InCompactionBlock(const char* s) { return InMemPool(s); }

void Cvar_WriteVariables(fileHandle_t f) {
  std::vector<const cvar_t*> list;
  for (const cvar_t* var = cvar_vars; var; var = var->next) {
    if (var->name && (var->flags & CVAR_ARCHIVE)) list.push_back(var);
  }
  // The engine's variables come first: the next start creates every one of them from the file
  // before their code registers them, and the player's own, which may be refused there for
  // want of room, must not push them out.
  std::sort(list.begin(), list.end(), [](const cvar_t* a, const cvar_t* b) {
    const bool aMine = a->flags & CVAR_USER_CREATED;
    const bool bMine = b->flags & CVAR_USER_CREATED;
    if (aMine != bMine) return bMine;
    return Y_stricmp(a->name, b->name) < 0;
  });

  char value[MAX_STRING_CHARS];
  char line[MAX_STRING_CHARS];
  for (const cvar_t* var : list) {
    const char* v = var->latchedString ? var->latchedString : var->string;
    // A name is not quoted: one that could end the line or the command is not written at all.
    if (strpbrk(var->name, "\"\n\r; \t")) {
      Com_Printf("^3WARNING: name of variable \"%s\" cannot be written to file\n", var->name);
      continue;
    }
    if (strlen(var->name) + strlen(v) + 10 > sizeof(line)) {
      Com_Printf("^3WARNING: value of variable \"%s\" too long to write to file\n", var->name);
      continue;
    }
    // A quote or line break would end the quoted value early, and the next start would run
    // the rest as commands; such characters are left out of the line.
    size_t n = 0;
    for (const char* p = v; *p; p++) {
      if (*p != '"' && *p != '\n' && *p != '\r') value[n++] = *p;
    }
    value[n] = 0;
    const int len = snprintf(line, sizeof(line), "seta %s \"%s\"\n", var->name, value);
    FS_Write(line, len, f);
  }
}
