// The script tokenizer with its stack of nested parse sessions and line counting, its typed
// readers, and the in-place script compressor. The token lives in one static buffer.
#include <cstdlib>

#include "shared/q_shared.h"

// Splits script text into tokens for readers that walk it through a cursor they own. A session
// must be begun before text is parsed and ended afterwards; the top of the stack holds the line
// count for the current text. COM_ParseExt does the work and the typed readers convert what it
// leaves in the shared token buffer. The cursor becomes null once the text runs out. COM_Compress
// stands apart and uses neither the stack nor the buffer.
parseSession_t parseData[MAX_PARSE_SESSIONS];
// Index of the current session, not a count: -1 means that none is open.
int parseDataCount = -1;

// Overwritten by each COM_ParseExt call, so a returned token must be used or copied before the
// next one.
static char com_token[MAX_TOKEN_CHARS];

void COM_BeginParseSession() {
  // A sixth session would write past the stack: refuse it.
  if (parseDataCount >= MAX_PARSE_SESSIONS - 1)
    Com_Error(ERR_FATAL, "COM_BeginParseSession: more than %d nested parse sessions", MAX_PARSE_SESSIONS);
  parseDataCount++;
  parseData[parseDataCount].line = 1;
  parseData[parseDataCount].prevLine = 0;
}

void COM_EndParseSession() {
  if (parseDataCount < 0) Com_Error(ERR_FATAL, "COM_EndParseSession: parseDataCount < 0");
  parseDataCount--;
}

// Skips bytes 1 to 32 (unsigned), counting line ends; null at the end of the text.
static const char* SkipWhitespace(const char* data, bool* hasNewLines) {
  unsigned char c;
  // Read as unsigned so that bytes of 128 and more start a token instead of passing for blanks.
  while ((c = static_cast<unsigned char>(*data)) <= ' ') {
    if (!c) return nullptr;
    if (c == '\n') {
      parseData[parseDataCount].line++;
      *hasNewLines = true;
    }
    data++;
  }
  return data;
}

// An empty token has several meanings: with a null cursor the text has ended, otherwise a line end
// was met or the token was an empty quoted string.
char* COM_ParseExt(const char** data_p, int allowLineBreaks) {
  com_token[0] = '\0';
  if (!data_p) return com_token;
  const char* data = *data_p;
  if (parseDataCount < 0) {
    if (!data) return com_token;
    Com_Error(ERR_FATAL, "COM_ParseExt: parseDataCount < 0 (be sure to call COM_BeginParseSession!)");
  }
  if (!data) return com_token;

  parseSession_t& session = parseData[parseDataCount];
  bool hasNewLines = false;
  char c;
  for (;;) {
    data = SkipWhitespace(data, &hasNewLines);
    if (!data) {
      *data_p = nullptr;
      return com_token;
    }
    // The cursor has already passed the line end, so the next call reads on. For "a", line end,
    // "b" with breaks refused, three calls return "a", "" and "b".
    if (hasNewLines && !allowLineBreaks) {
      *data_p = data;
      return com_token;
    }
    c = *data;
    if (c == '/' && data[1] == '/') {
      data += 2;
      while (*data && *data != '\n') data++;  // the line end is counted by the next skip
    } else if (c == '/' && data[1] == '*') {
      data += 2;
      while (*data && !(data[0] == '*' && data[1] == '/')) {
        // Counted for messages, but hasNewLines stays unset: a token after a comment spanning
        // lines still belongs to the line the comment began on.
        if (*data == '\n') session.line++;
        data++;
      }
      if (*data) data += 2;
    } else {
      break;
    }
  }

  // Taken before the token is read, as a quoted string may move line further.
  session.prevLine = session.line;
  int len = 0;
  if (c == '"') {
    data++;
    for (;;) {
      c = *data;
      if (c == '"') {
        data++;
        break;
      }
      if (!c) break;  // unclosed: ends at the end of the text
      if (c == '\n') session.line++;
      // Characters beyond the buffer are dropped but still consumed, so the cursor ends behind the
      // whole string.
      if (len < MAX_TOKEN_CHARS - 1) com_token[len++] = c;
      data++;
    }
    com_token[len] = '\0';
    *data_p = data;
    return com_token;
  }

  // A plain token ends at a signed byte of 32 or less, so bytes of 128 and more end it too.
  do {
    // The first byte is stored untested, which guarantees progress. Comments are looked for only
    // between tokens, so "a//b" is one token.
    if (len < MAX_TOKEN_CHARS - 1) com_token[len++] = c;
    data++;
    c = *data;
  } while (static_cast<signed char>(c) > 32);
  com_token[len] = '\0';
  *data_p = data;
  return com_token;
}

char* COM_Parse(const char** data_p) { return COM_ParseExt(data_p, 1); }

// Fails only at the end of the text; a line end gives an empty string and 0. The result points
// into the shared token buffer.
int COM_ParseString(const char** data_p, const char** s) {
  *s = COM_ParseExt(data_p, 0);
  if (!data_p || !*data_p) {
    Com_Printf("unexpected EOF in COM_ParseString\n");
    return 1;
  }
  return 0;
}

int COM_ParseInt(const char** data_p, int* i) {
  const char* token = COM_ParseExt(data_p, 0);
  // A line end fails here too, leaving *i unchanged. Text that is no number passes and gives 0.
  if (!token[0]) {
    Com_Printf("unexpected EOF in COM_ParseInt\n");
    return 1;
  }
  *i = std::atoi(token);
  return 0;
}

int COM_ParseFloat(const char** data_p, float* f) {
  const char* token = COM_ParseExt(data_p, 0);
  if (!token[0]) {
    Com_Printf("unexpected EOF in COM_ParseFloat\n");
    return 1;
  }
  *f = static_cast<float>(std::atof(token));
  return 0;
}

int COM_ParseVec4(const char** data_p, vec4_t* c) {
  for (int i = 0; i < 4; i++) {
    // On failure the components read so far stay written.
    if (COM_ParseFloat(data_p, &(*c)[i])) return 1;
  }
  return 0;
}

void SkipBracedSection(const char** program) {
  if (!program) return;
  // Works whether or not the caller has just read the opening brace. After "{", the text "a { b }
  // }" takes depth through 2 and 1 to 0.
  int depth = com_token[0] == '{' ? 1 : 0;
  do {
    const char* token = COM_ParseExt(program, 1);
    if (token[1] == '\0') {
      if (token[0] == '{') depth++;
      else if (token[0] == '}') depth--;
    }
  } while (depth && *program);
}

void SkipRestOfLine(const char** data) {
  if (parseDataCount < 0) Com_Error(ERR_FATAL, "SkipRestOfLine: parseDataCount < 0");
  if (!data || !*data) return;
  const char* p = *data;
  while (*p && *p != '\n') p++;
  if (*p == '\n') {
    // The line end is consumed and counted here, so a following read that refuses line breaks can
    // take the next line's first token.
    parseData[parseDataCount].line++;
    p++;
  }
  *data = p;
}

// Writing in place works because out cannot overtake in: a separator is written only after at
// least one blank was consumed. Returns the new length without the terminator.
int COM_Compress(char* data_p) {
  if (!data_p) return 0;
  const char* in = data_p;
  char* out = data_p;
  bool newline = false;
  bool whitespace = false;
  char c;
  while ((c = *in) != '\0') {
    if (c == '/' && in[1] == '/') {
      while (*in && *in != '\n') in++;
    } else if (c == '/' && in[1] == '*') {
      in += 2;
      while (*in && !(in[0] == '*' && in[1] == '/')) in++;
      if (*in) in += 2;
    } else if (c == '\n' || c == '\r') {
      newline = true;
      in++;
    } else if (c == ' ' || c == '\t') {
      whitespace = true;
      in++;
    } else {
      // A whole run shrinks to one separator, and a line end wins over blanks. Blanks at the very
      // end are dropped.
      if (newline) *out++ = '\n';
      else if (whitespace) *out++ = ' ';
      newline = whitespace = false;
      // Quoted text is copied unchanged, so blanks and slashes inside it survive.
      if (c == '"') {
        *out++ = *in++;
        while (*in && *in != '"') *out++ = *in++;
        if (*in == '"') *out++ = *in++;
      } else {
        *out++ = *in++;
      }
    }
  }
  *out = '\0';
  return static_cast<int>(out - data_p);
}
