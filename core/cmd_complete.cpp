// Edit fields and completion of a partly typed console line (commands, variables, file and
// key names), the wildcard filter of the listings, and the info-string table printer.
// Leans on the command and variable registries and on the file system's name listing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "core/files.h"

namespace {

char completionString[MAX_EDIT_LINE];
// Just past the partial word in the line being completed: a comment or more words may follow.
const char* completionEnd;
int matchCount;
char shortestMatch[MAX_TOKEN_CHARS];
field_t* completionField;

bool StartsWithNoCase(const char* s, const char* prefix) {
  return !Y_stricmpn(s, prefix, static_cast<int>(strlen(prefix)));
}

void FindMatches(const char* s) {
  if (!StartsWithNoCase(s, completionString)) return;
  matchCount++;
  if (matchCount == 1) {
    Y_strncpyz(shortestMatch, s, sizeof(shortestMatch));
    return;
  }
  // Cut the common beginning where the two first differ, or at the candidate's end.
  int i = 0;
  for (; shortestMatch[i]; i++) {
    if (!s[i] || toupper(static_cast<unsigned char>(shortestMatch[i])) !=
                     toupper(static_cast<unsigned char>(s[i]))) {
      break;
    }
  }
  shortestMatch[i] = 0;
}

void PrintMatches(const char* s) {
  if (StartsWithNoCase(s, shortestMatch)) Com_Printf("^9Cmd  ^7%s\n", s);
}

void PrintCvarMatches(const char* s) {
  if (!StartsWithNoCase(s, shortestMatch)) return;
  char value[MAX_QPATH];
  Com_TruncateLongString(value, Cvar_VariableString(s));
  Com_Printf("^9Cvar ^7%s = ^9\"^7%s^9\"^7\n", s, value);
}

void PrintFileMatches(const char* s) {
  if (StartsWithNoCase(s, shortestMatch)) Com_Printf("^9File ^7%s\n", s);
}

void PrintKeyMatches(const char* s) {
  if (StartsWithNoCase(s, shortestMatch)) Com_Printf("^9Key  ^7%s\n", s);
}

// Puts the common beginning of the matches in place of the partial word. Returns true when
// completion is done (no match, or exactly one), false when the matches should be listed.
bool Field_Complete() {
  if (matchCount == 0) return true;
  if (!completionField) return matchCount == 1;
  char* buffer = completionField->buffer;
  const size_t size = sizeof(completionField->buffer);
  const size_t length = strlen(buffer);
  // The word ends where the tokenizer found it when that lies in this field's text, else at
  // the end of the text.
  const uintptr_t first = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t at = reinterpret_cast<uintptr_t>(completionEnd);
  const size_t end = at >= first && at <= first + length ? at - first : length;
  const size_t wordLength = strlen(completionString);
  const size_t start = end >= wordLength ? end - wordLength : 0;

  std::string text(buffer, start);
  text += shortestMatch;
  const char* rest = buffer + end;
  if (matchCount == 1) {
    text += ' ';               // the word is done: the cursor goes past a blank
    if (*rest == ' ') rest++;  // one already there is that blank
  }
  const size_t cursor = text.size();
  text += rest;
  Y_strncpyz(buffer, text.c_str(), static_cast<int>(size));
  completionField->cursor = static_cast<int>(std::min(cursor, strlen(buffer)));
  if (matchCount == 1) return true;
  Com_Printf("%c%s\n", ']', buffer);
  return false;
}

void ResetMatches() {
  matchCount = 0;
  shortestMatch[0] = 0;
}

bool SameChar(char a, char b, int casesensitive) {
  if (casesensitive) return a == b;
  return toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b));
}

// First occurrence of the len characters at find in s, or null.
const char* FindSubstring(const char* s, const char* find, size_t len, int casesensitive) {
  for (; *s; s++) {
    size_t i = 0;
    while (i < len && s[i] && SameChar(s[i], find[i], casesensitive)) i++;
    if (i == len) return s;
  }
  return nullptr;
}

// The closing "]" of a class is the first one not followed by another.
bool IsClassEnd(const char* p) { return p[0] == ']' && p[1] != ']'; }

}  // namespace

void Field_Clear(field_t* edit) {
  edit->buffer[0] = 0;
  edit->cursor = 0;
  edit->scroll = 0;
}

void Field_AutoComplete(field_t* field) {
  if (!field || !field->buffer[0]) return;
  completionField = field;
  Field_CompleteCommand(field->buffer, qtrue, qtrue);
}

void Field_CompleteCommand(char* cmd, qboolean doCommands, qboolean doCvars) {
  char skip[] = " \"";
  cmd = Com_SkipCharset(cmd, skip);
  Cmd_TokenizeStringIgnoreQuotes(cmd);
  int completionArgument = Cmd_Argc();
  const size_t len = strlen(cmd);
  if (len && cmd[len - 1] == ' ') {
    completionString[0] = 0;
    completionArgument++;
    completionEnd = cmd + len;
  } else {
    Y_strncpyz(completionString, Cmd_Argv(completionArgument - 1), sizeof(completionString));
    const int end = Cmd_ArgEnd(completionArgument - 1);
    completionEnd = end >= 0 ? cmd + end : cmd + len;
  }

  if (completionArgument > 1) {
    if (char* p = strchr(cmd, ';')) {
      Field_CompleteCommand(p + 1, qtrue, qtrue);
      return;
    }
    // The callback may tokenize again, so the command word is kept apart.
    char baseCmd[MAX_EDIT_LINE];
    const char* word = Cmd_Argv(0);
    if (word[0] == '\\' || word[0] == '/') word++;
    Y_strncpyz(baseCmd, word, sizeof(baseCmd));
    Cmd_CompleteArgument(baseCmd, cmd, completionArgument);
    return;
  }

  if (completionString[0] == '\\' || completionString[0] == '/') {
    memmove(completionString, completionString + 1, strlen(completionString));
  }
  ResetMatches();
  if (!completionString[0]) return;
  if (doCommands) Cmd_CommandCompletion(FindMatches);
  if (doCvars) Cvar_CommandCompletion(FindMatches);
  if (Field_Complete()) return;
  if (doCommands) Cmd_CommandCompletion(PrintMatches);
  if (doCvars) Cvar_CommandCompletion(PrintCvarMatches);
}

// Every file on disk is offered anyway, so the last flag changes nothing here.
void Field_CompleteFilename(const char* dir, const char* ext, qboolean stripExt,
                            qboolean /*allowNonPureFilesOnDisk*/) {
  ResetMatches();
  FS_FilenameCompletion(dir, ext, stripExt, FindMatches);
  if (!Field_Complete()) FS_FilenameCompletion(dir, ext, stripExt, PrintFileMatches);
}

void Field_CompleteKeyname() {
  ResetMatches();
  Key_KeynameCompletion(FindMatches);
  if (!Field_Complete()) Key_KeynameCompletion(PrintKeyMatches);
}

void Cmd_CompleteCfgName(char* /*args*/, int argNum) {
  if (argNum == 2) Field_CompleteFilename("", "cfg", qfalse, qtrue);
}

// ---- wildcard filter ---------------------------------------------------------------------------

bool Com_Filter(const char* filter, const char* name, int casesensitive) {
  while (*filter) {
    if (*filter == '*') {
      filter++;
      const char* lit = filter;
      while (*filter && *filter != '*' && *filter != '?') filter++;
      const size_t len = static_cast<size_t>(filter - lit);
      if (len) {
        const char* at = FindSubstring(name, lit, len, casesensitive);
        if (!at) return false;
        name = at + len;
      }
    } else if (*filter == '?') {
      filter++;
      if (*name) name++;
    } else if (*filter == '[') {
      filter++;
      while (*filter == '[') filter++;
      bool found = false;
      while (*filter && !IsClassEnd(filter) && !found) {
        const bool range =
            filter[1] == '-' && filter[2] && !IsClassEnd(filter + 2);
        if (range) {
          char lo = filter[0];
          char hi = filter[2];
          char c = *name;
          if (!casesensitive) {
            lo = static_cast<char>(toupper(static_cast<unsigned char>(lo)));
            hi = static_cast<char>(toupper(static_cast<unsigned char>(hi)));
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
          }
          if (*name && c >= lo && c <= hi) found = true;
          filter += 3;
        } else {
          if (*name && SameChar(*filter, *name, casesensitive)) found = true;
          filter++;
        }
      }
      if (!found) return false;
      while (*filter && !IsClassEnd(filter)) filter++;
      // A class that is never closed matches nothing.
      if (!*filter) return false;
      filter++;
      name++;
    } else {
      if (!*name || !SameChar(*filter, *name, casesensitive)) return false;
      filter++;
      name++;
    }
  }
  return true;
}

bool Com_FilterPath(const char* filter, const char* name, int casesensitive) {
  char newFilter[MAX_QPATH];
  char newName[MAX_QPATH];
  auto convert = [](char* out, const char* in) {
    int i = 0;
    for (; in[i] && i < MAX_QPATH - 1; i++) out[i] = (in[i] == '\\' || in[i] == ':') ? '/' : in[i];
    out[i] = 0;
  };
  convert(newFilter, filter);
  convert(newName, name);
  return Com_Filter(newFilter, newName, casesensitive);
}

// ---- info strings --------------------------------------------------------------------------------

void Info_Print(const char* s) {
  char key[512];
  char value[512];
  if (*s == '\\') s++;
  while (*s) {
    int n = 0;
    while (*s && *s != '\\') {
      if (n < static_cast<int>(sizeof(key)) - 1) key[n++] = *s;
      s++;
    }
    while (n < 20) key[n++] = ' ';
    key[n] = 0;
    Com_Printf("%s", key);
    if (!*s) {
      Com_Printf("MISSING VALUE\n");
      return;
    }
    s++;
    n = 0;
    while (*s && *s != '\\') {
      if (n < static_cast<int>(sizeof(value)) - 1) value[n++] = *s;
      s++;
    }
    value[n] = 0;
    if (*s) s++;
    Com_Printf("%s\n", value);
  }
}
