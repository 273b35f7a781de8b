// The string-package file reader: lines, keywords, values and the text clean-up of one
// ".str"/".ste" file into TheStringPackage. Takes bytes; the file system side is in se_main.cpp.
#include <string_view>

#include "core/stringed.h"

namespace {

// Turns the bytes of one string file into entries of the package, keyed by file name and
// reference. ParseBuffer notes the file's name and language, then hands lines from ReadLine to
// ParseLine until one fails or the text ends. A reference line opens an entry, and the language
// lines after it fill that entry, so their order matters. State for the current file and entry
// lives in the package between lines. Errors come back as text held in m_strLastError, with null
// for success.
bool SE_IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SE_TrimTrailingSpace(std::string& s) {
  while (!s.empty() && SE_IsSpace(s.back())) {
    s.pop_back();
  }
}

// Only the start is compared, without regard to case, so a longer word beginning with the keyword
// matches as well.
bool SE_HasPrefix(const char* line, const char* keyword) {
  return Y_stricmpn(line, keyword, static_cast<int>(strlen(keyword))) == 0;
}

// The rest of a keyword line: blanks and one opening quote skipped at the front, blanks and
// one closing quote removed at the back. Quotes inside stay.
std::string SE_GetValue(const char* rest) {
  while (*rest == ' ' || *rest == '\t') {
    rest++;
  }
  if (*rest == '"') {
    rest++;
  }
  std::string value(rest);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
    value.pop_back();
  }
  // Blanks were trimmed before this quote goes, so those inside the quotes stay. The value "Say
  // "hi"" in its outer quotes keeps the inner pair.
  if (!value.empty() && value.back() == '"') {
    value.pop_back();
  }
  return value;
}

// The languages whose texts get the code page's typographic characters made plain.
bool SE_IsCleanedLanguage(const char* language) {
  static const char* const languages[] = {"ENGLISH", "FRENCH",  "GERMAN", "ITALIAN",
                                          "SPANISH", "POLISH", "RUSSIAN"};
  for (const char* name : languages) {
    if (Y_stricmp(language, name) == 0) {
      return true;
    }
  }
  return false;
}

// One pass does the byte replacements: none of them produces a byte another one replaces,
// so this matches applying them one after another in their listed order.
void SE_CleanText(std::string& text) {
  // Built apart from the input because one byte can become three.
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (static_cast<unsigned char>(c)) {
      case 0x92: case 0x91: out.push_back('\''); break;
      case 0x93: case 0x94: out.push_back('"'); break;
      case 0x0B: out.push_back('.'); break;
      case 0x85: out.append("..."); break;
      case 0x96: case 0x97: out.push_back('-'); break;
      default: out.push_back(c); break;
    }
  }
  // Runs after the replacements so that it sees the dots they made: a question mark and three dots
  // become a question mark, a blank and two dots.
  for (size_t i = 0; i + 1 < out.size(); i++) {
    if (out[i] == '?' && out[i + 1] == '.') {
      out[i + 1] = ' ';
    }
  }
  for (char& c : out) {
    if (c == '\t') {
      c = ' ';
    }
  }
  text.swap(out);
}

std::string SE_ExpandNewlines(const std::string& value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); i++) {
    // Only a backslash followed by n is changed; other backslashes, including one at the very end,
    // are copied.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      text.push_back('\n');
      i++;
    } else {
      text.push_back(value[i]);
    }
  }
  return text;
}

}  // namespace

// Takes the name of the folder that holds the file: "strings/english/menus.str" gives "english". A
// path without a slash gives an empty name.
std::string SE_LanguageOfPath(std::string_view path) {
  const size_t lastSlash = path.rfind('/');
  if (lastSlash == std::string_view::npos) {
    return {};
  }
  const std::string_view dir = path.substr(0, lastSlash);
  const size_t dirSlash = dir.rfind('/');
  return std::string(dirSlash == std::string_view::npos ? dir : dir.substr(dirSlash + 1));
}

void CStringEdPackage::Clear(bool changingLanguage) {
  m_StringEntries.clear();
  m_bEndMarkerFound_ParseOnly = false;
  m_strCurrentEntryRef_ParseOnly.clear();
  m_strCurrentEntryEnglish_ParseOnly.clear();
  // A language change drops the entries but keeps the file and language fields, which
  // SetupNewFileParse sets again for the next file. m_bLoadDebug, which SE_GetString reads, keeps
  // its value too.
  if (!changingLanguage) {
    m_strCurrentFileRef_ParseOnly.clear();
    m_strLoadingLanguage_ParseOnly.clear();
    m_bLoadingEnglish_ParseOnly = false;
    m_bLoadDebug = false;
  }
}

void CStringEdPackage::SetupNewFileParse(const char* path, bool loadDebug) {
  char baseName[MAX_QPATH];
  COM_StripExtension(COM_SkipPath(path), baseName, sizeof(baseName));
  // SE_GetString looks keys up in capitals. Only the file part is raised here, so the references
  // in a file must already be in capitals to be found.
  Y_strupr(baseName);
  m_strCurrentFileRef_ParseOnly = baseName;

  m_strLoadingLanguage_ParseOnly = SE_LanguageOfPath(path);
  // Compared once per file; ParseLine and SetString then use the flag to choose how language lines
  // are treated.
  m_bLoadingEnglish_ParseOnly = Y_stricmp(m_strLoadingLanguage_ParseOnly.c_str(), "english") == 0;
  m_bLoadDebug = loadDebug;
}

// Gives one line without its end, trailing blanks or comment, and moves the cursor on. Returns
// false when nothing is left; a line may come back empty, for example when it held only a comment.
bool CStringEdPackage::ReadLine(const char** cursor, const char* end, std::string& line,
                                bool* wasCut) {
  const char* start = *cursor;
  if (!start || start >= end) {
    return false;
  }
  const char* stop = static_cast<const char*>(memchr(start, '\n', static_cast<size_t>(end - start)));
  if (!stop) {
    stop = end;
  }
  const char* next = stop;
  // Takes a whole run of line ends, so blank lines vanish here. A '\r' before the '\n' is still in
  // the line and goes with the trailing blanks.
  while (next < end && (*next == '\n' || *next == '\r')) {
    next++;
  }
  *cursor = next;

  size_t length = static_cast<size_t>(stop - start);
  if (wasCut) {
    *wasCut = length > SE_MAX_LINE_CHARS;
  }
  // The cursor already stands on the next line, so the cut part is dropped and not read as a line
  // of its own.
  if (length > SE_MAX_LINE_CHARS) {
    length = SE_MAX_LINE_CHARS;
  }
  line.assign(start, length);
  SE_TrimTrailingSpace(line);

  // The first "//" with an even number of quotes before it starts the comment.
  bool quoted = false;
  for (size_t i = 0; i + 1 < line.size(); i++) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == '/' && line[i + 1] == '/') {
      // For LANG_ENGLISH "a//b" // c, the first slashes follow one quote and stay; the second pair
      // follows two and is cut off with the blank before it.
      line.erase(i);
      SE_TrimTrailingSpace(line);
      break;
    }
  }
  return true;
}

void CStringEdPackage::AddEntry(const char* reference) {
  const std::string key = m_strCurrentFileRef_ParseOnly + "_" + reference;
  // An existing key keeps its texts, so a companion file with the same base name can reopen a
  // reference without blanking it. For file MENUS and reference OK the key is "MENUS_OK".
  m_StringEntries.try_emplace(key);
}

void CStringEdPackage::SetString(const char* reference, const char* text, bool isEnglish) {
  const auto it = m_StringEntries.find(m_strCurrentFileRef_ParseOnly + "_" + reference);
  if (it == m_StringEntries.end()) {
    return;
  }
  SE_Entry_t& entry = it->second;
  // English is stored first and serves as the fallback; a later line in the loaded language
  // replaces it. "Yes" then "Ja" leaves the text "Ja" and the debug text "[Yes]".
  if (isEnglish || m_bLoadingEnglish_ParseOnly) {
    entry.text = Leetify(text);
    entry.debugText = std::string("[") + text + "]";
    // Kept as written, before Leetify, for a later "#same" line. That line can therefore work only
    // after the English one.
    m_strCurrentEntryEnglish_ParseOnly = text;
  } else if (Y_stricmp(text, "#same") == 0) {
    entry.text = m_strCurrentEntryEnglish_ParseOnly;
    entry.debugText = "[#same]";
  } else {
    // debugText is left alone, so debug output still shows the English wording.
    entry.text = text;
  }
}

// Returns null when the line is accepted. An error text points into m_strLastError and lasts until
// that string changes.
const char* CStringEdPackage::ParseLine(const char* line) {
  if (SE_HasPrefix(line, "VERSION")) {
    const int version = atoi(SE_GetValue(line + strlen("VERSION")).c_str());
    // A missing or non-numeric value reads as 0 and is refused as well.
    if (version != 1) {
      m_strLastError = va("Unexpected version number %d, expecting %d!\n", version, 1);
      return m_strLastError.c_str();
    }
    return nullptr;
  }
  if (SE_HasPrefix(line, "CONFIG") || SE_HasPrefix(line, "FILENOTES") ||
      SE_HasPrefix(line, "NOTES")) {
    return nullptr;
  }
  if (SE_HasPrefix(line, "REFERENCE")) {
    const std::string reference = SE_GetValue(line + strlen("REFERENCE"));
    AddEntry(reference.c_str());
    // Later FLAGS and LANG_ lines apply to this entry. An empty reference leaves the field empty,
    // so those lines are then refused.
    m_strCurrentEntryRef_ParseOnly = reference;
    return nullptr;
  }
  if (SE_HasPrefix(line, "FLAGS")) {
    // Flags are checked for their place only; their values are not stored.
    if (m_strCurrentEntryRef_ParseOnly.empty()) {
      m_strLastError = "Error parsing file: Unexpected \"FLAGS\"\n";
      return m_strLastError.c_str();
    }
    return nullptr;
  }
  if (SE_HasPrefix(line, "ENDMARKER")) {
    m_bEndMarkerFound_ParseOnly = true;
    return nullptr;
  }
  if (SE_HasPrefix(line, "LANG_")) {
    if (m_strCurrentEntryRef_ParseOnly.empty()) {
      m_strLastError = "Error parsing file: Unexpected \"LANG_\"\n";
      return m_strLastError.c_str();
    }
    const char* name = line + strlen("LANG_");
    const char* nameEnd = name;
    // The name runs to the first blank, and the value is read from there: LANG_GERMAN "Ja" splits
    // into GERMAN and Ja.
    while (*nameEnd && *nameEnd != ' ' && *nameEnd != '\t') {
      nameEnd++;
    }
    const std::string language(name, nameEnd);
    std::string text = SE_ExpandNewlines(SE_GetValue(nameEnd));
    if (SE_IsCleanedLanguage(language.c_str())) {
      SE_CleanText(text);
    }

    // Stays true for an English file, where a line in another language is accepted and stored as
    // English. Other files may hold only English and their own folder's language.
    bool isEnglish = true;
    if (!m_bLoadingEnglish_ParseOnly) {
      if (Y_stricmp(language.c_str(), "english") == 0) {
        isEnglish = true;
      } else if (Y_stricmp(language.c_str(), m_strLoadingLanguage_ParseOnly.c_str()) == 0) {
        isEnglish = false;
      } else {
        m_strLastError = va("Language \"%s\" found when expecting \"%s\"!\n", language.c_str(),
                            m_strLoadingLanguage_ParseOnly.c_str());
        return m_strLastError.c_str();
      }
    }
    SetString(m_strCurrentEntryRef_ParseOnly.c_str(), text.c_str(), isEnglish);
    return nullptr;
  }
  m_strLastError = va("Unknown keyword at linestart: \"%s\"\n", line);
  return m_strLastError.c_str();
}

// Stops at the first error, and entries read before it stay in the package. An empty buffer is no
// error, though the file's name and language are still set.
const char* CStringEdPackage::ParseBuffer(const char* path, const char* data, int length,
                                          bool loadDebug) {
  SetupNewFileParse(path, loadDebug);
  if (!data || length <= 0) {
    return nullptr;
  }
  // The format is text: a zero byte ends it, as it would any C string.
  const char* end = data + strnlen(data, static_cast<size_t>(length));
  const char* cursor = data;
  std::string line;
  bool wasCut = false;
  while (ReadLine(&cursor, end, line, &wasCut)) {
    // A cut line only draws a warning and is parsed as far as it goes.
    if (wasCut) {
      Com_Printf("^3WARNING: \"%s\": a line longer than %d characters was cut: \"%.32s...\"\n",
                 path, SE_MAX_LINE_CHARS, line.c_str());
    }
    if (line.empty()) {
      continue;
    }
    if (const char* error = ParseLine(line.c_str())) {
      return error;
    }
  }
  if (!m_bEndMarkerFound_ParseOnly) {
    m_strLastError = va("Truncated file, failed to find \"%s\" at file end!", "ENDMARKER");
    return m_strLastError.c_str();
  }
  return nullptr;
}
