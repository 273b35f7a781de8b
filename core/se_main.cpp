// The string package's engine side: its variables, the language scan and list, loading a
// language through the file system, the language switch and the key lookup.
#include <string_view>
#include <vector>

#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/stringed.h"

CStringEdPackage TheStringPackage;
cvar_t* se_language;
cvar_t* se_debug;
cvar_t* sp_leet;

namespace {

std::vector<std::string> gvLanguagesAvailable;

void SE_AddPath(std::vector<std::string>& paths, std::string path) {
  // The file system refuses longer game paths, so such a file could never be read.
  if (path.size() >= MAX_QPATH) {
    Com_Printf("^3WARNING: string package path too long, skipped: \"%s\"\n", path.c_str());
    return;
  }
  // An archive lists the files one level down as well, so the same file can come twice.
  for (const std::string& known : paths) {
    if (FS_FilenameCompare(known.c_str(), path.c_str()) == 0) {
      return;
    }
  }
  paths.push_back(std::move(path));
}

void SE_CollectFiles(const std::string& dir, std::vector<std::string>& paths) {
  int count = 0;
  if (char** dirs = FS_ListFiles(dir.c_str(), "/", &count)) {
    for (int i = 0; i < count && dirs[i]; i++) {
      if (dirs[i][0] == '\0' || dirs[i][0] == '.') {
        continue;
      }
      std::string sub = dir + "/" + dirs[i];
      if (sub.back() == '/') {
        sub.pop_back();
      }
      if (sub.size() >= MAX_QPATH) {
        Com_Printf("^3WARNING: string package path too long, skipped: \"%s\"\n", sub.c_str());
        continue;
      }
      SE_CollectFiles(sub, paths);
    }
    FS_FreeFileList(dirs);
  }
  if (char** files = FS_ListFiles(dir.c_str(), ".str", &count)) {
    for (int i = 0; i < count && files[i]; i++) {
      SE_AddPath(paths, dir + "/" + files[i]);
    }
    FS_FreeFileList(files);
  }
}

std::vector<std::string> SE_ListPackageFiles() {
  std::vector<std::string> paths;
  SE_CollectFiles("strings", paths);
  return paths;
}

// Null on success, else the error text. A missing or empty companion is no error.
const char* SE_Load_Actual(const char* path, bool loadDebug, bool isCompanion) {
  void* buffer = nullptr;
  const int length = FS_ReadFile(path, &buffer);
  if (length <= 0 || !buffer) {
    if (buffer) {
      FS_FreeFile(buffer);
    }
    if (isCompanion) {
      return nullptr;
    }
    TheStringPackage.m_strLastError = va("Unable to load \"%s\"!", path);
    return TheStringPackage.m_strLastError.c_str();
  }
  const char* error =
      TheStringPackage.ParseBuffer(path, static_cast<const char*>(buffer), length, loadDebug);
  FS_FreeFile(buffer);
  return error;
}

[[noreturn]] void SE_LoadFailed(const char* path, const char* error) {
  const std::string text(error);
  Com_Error(ERR_DROP, "SE_Load(): Couldn't load \"%s\"!\n\nError: \"%s\"\n", path, text.c_str());
}

}  // namespace

std::string Leetify(const char* text) {
  std::string out(text);
  if (!sp_leet || sp_leet->integer != 42) {
    return out;
  }
  static const char pairs[][2] = {{'o', '0'}, {'l', '1'}, {'e', '3'}, {'a', '4'}, {'s', '5'},
                                  {'t', '7'}, {'i', '!'}, {'h', '#'}, {'O', '0'}, {'L', '1'},
                                  {'E', '3'}, {'A', '4'}, {'S', '5'}, {'T', '7'}, {'I', '!'},
                                  {'H', '#'}};
  for (char& c : out) {
    for (const auto& pair : pairs) {
      if (c == pair[0]) {
        c = pair[1];
        break;
      }
    }
  }
  return out;
}

void SE_BuildFileList(const char* startDir, std::string& fileList) {
  std::vector<std::string> paths;
  SE_CollectFiles(startDir, paths);
  for (const std::string& path : paths) {
    fileList += path;
    fileList += ';';
  }
}

void SE_Load(const char* path, qboolean loadDebug) {
  if (const char* error = SE_Load_Actual(path, loadDebug, false)) {
    SE_LoadFailed(path, error);
  }
  char companion[MAX_QPATH];
  Y_strncpyz(companion, path, sizeof(companion));
  char* dot = strrchr(companion, '.');
  if (!dot || strlen(dot + 1) != 3) {
    return;
  }
  strcpy(dot, ".ste");  // same length as the three-letter extension it replaces
  if (const char* error = SE_Load_Actual(companion, loadDebug, true)) {
    SE_LoadFailed(path, error);
  }
}

void SE_LoadLanguage(const char* language, qboolean loadDebug) {
  if (!language || !language[0]) {
    return;
  }
  const std::string wanted(language);  // the caller's text may be a variable's value
  TheStringPackage.Clear(true);
  for (const std::string& path : SE_ListPackageFiles()) {
    if (Y_stricmp(SE_LanguageOfPath(path).c_str(), wanted.c_str()) == 0) {
      SE_Load(path.c_str(), loadDebug);
    }
  }
}

int SE_GetNumLanguages() {
  if (gvLanguagesAvailable.empty()) {
    for (const std::string& path : SE_ListPackageFiles()) {
      std::string language = SE_LanguageOfPath(path);
      bool known = false;
      for (const std::string& name : gvLanguagesAvailable) {
        known = known || name == language;
      }
      if (known) {
        continue;
      }
      if (Y_stricmp(language.c_str(), "english") == 0) {
        gvLanguagesAvailable.insert(gvLanguagesAvailable.begin(), std::move(language));
      } else {
        gvLanguagesAvailable.push_back(std::move(language));
      }
    }
  }
  return static_cast<int>(gvLanguagesAvailable.size());
}

const char* SE_GetLanguageName(int n) {
  if (n < 0 || n >= SE_GetNumLanguages()) {
    return "";
  }
  return gvLanguagesAvailable[static_cast<size_t>(n)].c_str();
}

void SE_Init() {
  TheStringPackage.Clear(false);
  // The list is of the folders now searched: a restart may search others.
  gvLanguagesAvailable.clear();
  se_language = Cvar_Get("se_language", "english", CVAR_ARCHIVE | CVAR_NORESTART);
  se_debug = Cvar_Get("se_debug", "0", 0);
  sp_leet = Cvar_Get("sp_leet", "0", CVAR_ROM);

  if (com_buildScript && com_buildScript->integer == 2) {
    const int count = SE_GetNumLanguages();
    for (int i = 0; i < count; i++) {
      const std::string language = SE_GetLanguageName(i);
      Com_Printf("com_buildScript(2): Loading language \"%s\"...\n", language.c_str());
      SE_LoadLanguage(language.c_str(), qtrue);
    }
  }
  SE_LoadLanguage(se_language->string, qtrue);
  // The language it names is loaded now; the first frame need not load it again.
  se_language->modified = qfalse;
}

void SE_ShutDown() { TheStringPackage.Clear(false); }

void SE_CheckForLanguageUpdates() {
  if (!se_language || !se_language->modified) {
    return;
  }
  // Cleared first: a broken package then costs one drop error, not one per frame, which
  // the error burst rule would turn into a fatal one.
  se_language->modified = qfalse;
  SE_LoadLanguage(se_language->string, qtrue);
}

const char* SE_GetString(const char* key) {
  if (!key) {
    return "";
  }
  char upper[SE_MAX_KEY_CHARS + 1];
  Y_strncpyz(upper, key, sizeof(upper));
  Y_strupr(upper);
  const auto it = TheStringPackage.m_StringEntries.find(std::string_view(upper));
  if (it == TheStringPackage.m_StringEntries.end()) {
    return "";
  }
  if (se_debug && se_debug->integer && TheStringPackage.m_bLoadDebug) {
    return it->second.debugText.c_str();
  }
  return it->second.text.c_str();
}
