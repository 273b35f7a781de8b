// The string package: every text the player sees, looked up by key in the tables loaded from
// "strings/<language>/*.str" (and their ".ste" companions) for the language "se_language" names.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shared/q_shared.h"

#define SE_MAX_LINE_CHARS 16383  // longest line of a package file
#define SE_MAX_KEY_CHARS 255     // SE_GetString cuts longer keys

typedef struct SE_Entry_s {
  std::string text;
  std::string debugText;
} SE_Entry_t;

class CStringEdPackage {
 public:
  bool m_bEndMarkerFound_ParseOnly = false;
  std::string m_strCurrentEntryRef_ParseOnly;
  std::string m_strCurrentEntryEnglish_ParseOnly;
  std::string m_strCurrentFileRef_ParseOnly;   // upper-cased base name of the file being read
  std::string m_strLoadingLanguage_ParseOnly;  // directory holding the file being read
  bool m_bLoadingEnglish_ParseOnly = false;
  std::map<std::string, SE_Entry_t, std::less<>> m_StringEntries;  // lookups take string_view
  bool m_bLoadDebug = false;

  // Always drops every entry and the parse state; without changingLanguage also the
  // per-file data and the debug choice.
  void Clear(bool changingLanguage);
  void SetupNewFileParse(const char* path, bool loadDebug);
  // Reads the line at *cursor (text ends at end) into line, with trailing blanks and the
  // comment removed, and moves the cursor past the line break. A line over SE_MAX_LINE_CHARS
  // is cut and *wasCut set. False at the end of the text.
  bool ReadLine(const char** cursor, const char* end, std::string& line, bool* wasCut = nullptr);
  // Null when the line was accepted, else the error text (valid until the next call).
  const char* ParseLine(const char* line);
  void AddEntry(const char* reference);
  void SetString(const char* reference, const char* text, bool isEnglish);

  // The reader proper: parses one file's bytes (SetupNewFileParse, then every line, then the
  // end-marker check). Null on success, else the error text. Needs no file system.
  const char* ParseBuffer(const char* path, const char* data, int length, bool loadDebug);

  // Error text of the last failure, kept here so the pointers above stay valid.
  std::string m_strLastError;
};

extern CStringEdPackage TheStringPackage;
extern cvar_t* se_language;
extern cvar_t* se_debug;
extern cvar_t* sp_leet;

// A file's language: the name of the directory that directly holds it ("" for none).
std::string SE_LanguageOfPath(std::string_view path);

// English text with look-alike digits and signs when "sp_leet" is 42, else unchanged.
std::string Leetify(const char* text);

void SE_Init();
void SE_ShutDown();
void SE_CheckForLanguageUpdates();
// "" when the package has no such key; the text lives until the next load or clear.
const char* SE_GetString(const char* key);
int SE_GetNumLanguages();
const char* SE_GetLanguageName(int n);  // "" outside 0..count-1
void SE_LoadLanguage(const char* language, qboolean loadDebug);
void SE_Load(const char* path, qboolean loadDebug);
// Appends "dir/file.str;" for every ".str" file below the directory, subdirectories first.
void SE_BuildFileList(const char* startDir, std::string& fileList);
