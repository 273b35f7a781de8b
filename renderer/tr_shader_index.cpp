// The shader scripts: every "shaders/*.shader" file read once into one block, and the index of
// block names into it, so a shader's text is found without parsing the scripts again.
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "renderer/tr_shader.h"

#define MAX_SHADER_FILES 4096

const char* s_shaderText;

namespace {

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return Y_stricmpn(a.c_str(), b.c_str(), MAX_QPATH) < 0;
  }
};

std::map<std::string, const char*, CaseLess> shaderEntryPtrs;

// The file buffers of a load, freed however the load ends.
struct FileBuffers {
  std::vector<char*> buffers;
  char** list = nullptr;
  ~FileBuffers() {
    for (char* b : buffers) {
      if (b) ri.FS_FreeFile(b);
    }
    if (list) ri.FS_FreeFileList(list);
  }
};

}  // namespace

int ShaderEntryPtrs_Size() { return static_cast<int>(shaderEntryPtrs.size()); }

const char* ShaderEntryPtrs_Lookup(const char* name) {
  char key[MAX_QPATH];
  Y_strncpyz(key, name, sizeof(key));
  auto it = shaderEntryPtrs.find(key);
  return it == shaderEntryPtrs.end() ? nullptr : it->second;
}

void ShaderEntryPtrs_Clear() { shaderEntryPtrs.clear(); }

void ShaderEntryPtrs_Insert(const char* name, const char* text) {
  char key[MAX_QPATH];
  Y_strncpyz(key, name, sizeof(key));
  if (!shaderEntryPtrs.emplace(key, text).second) {
    ri.Printf(PRINT_DEVELOPER, "Duplicate shader entry %s!\n", name);
  }
}

void R_IndexShaderText(const char* text) {
  ShaderEntryPtrs_Clear();
  COM_BeginParseSession();
  const char* p = text;
  while (p) {
    const char* token = COM_ParseExt(&p, qtrue);
    if (!token[0]) break;
    if (!strcmp(token, "{")) {
      SkipBracedSection(&p);
      continue;
    }
    char name[MAX_QPATH];
    Y_strncpyz(name, token, sizeof(name));
    Y_strlwr(name);
    // A name at the very end of the text has no block behind it.
    if (p && *p) ShaderEntryPtrs_Insert(name, p);
    SkipRestOfLine(&p);
  }
  COM_EndParseSession();
}

void ScanAndLoadShaderFiles() {
  FileBuffers files;
  int numFiles = 0;
  files.list = ri.FS_ListFiles("shaders", ".shader", &numFiles);
  if (!files.list || numFiles <= 0) {
    ri.Error(ERR_FATAL, "WARNING: no shader files found\n");
    return;
  }
  if (numFiles > MAX_SHADER_FILES) numFiles = MAX_SHADER_FILES;

  files.buffers.assign(static_cast<size_t>(numFiles), nullptr);
  std::vector<int> lengths(static_cast<size_t>(numFiles), 0);
  size_t sum = 0;
  for (int i = 0; i < numFiles; i++) {
    char filename[MAX_QPATH];
    Com_sprintf(filename, sizeof(filename), "shaders/%s", files.list[i]);
    void* buffer = nullptr;
    const int length = ri.FS_ReadFile(filename, &buffer);
    files.buffers[i] = static_cast<char*>(buffer);
    if (!buffer || length < 0) ri.Error(ERR_DROP, "Couldn't load %s", filename);
    lengths[i] = length;
    sum += static_cast<size_t>(length);
  }
  const size_t total = sum + 2 * static_cast<size_t>(numFiles);
  if (total >= INT_MAX) ri.Error(ERR_DROP, "shader files too large (%zu bytes)", total);

  char* text = static_cast<char*>(ri.Malloc(static_cast<int>(total), TAG_HUNKALLOC, qtrue, 4));
  // The last listed file comes first, so its blocks win in the index.
  char* out = text;
  for (int i = numFiles - 1; i >= 0; i--) {
    std::memcpy(out, files.buffers[i], static_cast<size_t>(lengths[i]));
    out += lengths[i];
    *out++ = '\n';
    ri.FS_FreeFile(files.buffers[i]);
    files.buffers[i] = nullptr;
  }
  COM_Compress(text);
  s_shaderText = text;
  R_IndexShaderText(text);
}
