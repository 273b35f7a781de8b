// File-name helpers over game paths, where "/" is the only directory separator.
// Leans on the bounded copy and append of core/q_string.cpp.
#include "shared/q_shared.h"

char* COM_SkipPath(char* path) {
  char* last = std::strrchr(path, '/');
  return last ? last + 1 : path;
}

const char* COM_SkipPath(const char* path) {
  const char* last = std::strrchr(path, '/');
  return last ? last + 1 : path;
}

// The last dot of the name when no "/" follows it, else null.
static const char* COM_ExtensionDot(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strchr(dot, '/')) return nullptr;
  return dot;
}

const char* COM_GetExtension(const char* name) {
  if (!name) return "";
  const char* dot = COM_ExtensionDot(name);
  return dot ? dot + 1 : "";
}

void COM_StripExtension(const char* in, char* out, int destsize) {
  if (!out) Com_Error(ERR_FATAL, "Y_strncpyz: NULL dest");
  if (!in) Com_Error(ERR_FATAL, "Y_strncpyz: NULL src");
  if (destsize < 1) Com_Error(ERR_FATAL, "Y_strncpyz: destsize < 1");
  const char* dot = COM_ExtensionDot(in);
  size_t len = dot ? static_cast<size_t>(dot - in) : std::strlen(in);
  if (len > static_cast<size_t>(destsize - 1)) len = static_cast<size_t>(destsize - 1);
  std::memmove(out, in, len);  // in and out may be the same buffer
  out[len] = '\0';
}

void COM_DefaultExtension(char* path, int maxSize, const char* extension) {
  // A name ending in a dot already has its (empty) extension: "name." never becomes "name..cfg".
  if (COM_ExtensionDot(path)) return;
  Y_strcat(path, maxSize, extension);
}

bool COM_NameWithExtension(const char* name, const char* extension, char* out, int size) {
  const size_t length = std::strlen(name);
  const size_t added = COM_ExtensionDot(name) ? 0 : std::strlen(extension);
  if (size < 1 || length + added >= static_cast<size_t>(size)) return false;
  std::memmove(out, name, length);
  std::memcpy(out + length, extension, added);
  out[length + added] = '\0';
  return true;
}

int COM_CompareExtension(const char* name, const char* extension) {
  if (!name || !extension) return 0;
  const size_t nl = std::strlen(name);
  const size_t el = std::strlen(extension);
  if (nl < el) return 0;
  return Y_stricmp(name + nl - el, extension) == 0;
}
