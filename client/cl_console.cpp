// The console: the scroll-back of coloured characters that every print lands in, its reflow
// to the video width, the notify lines, sliding, scrolling, its commands ("toggleconsole",
// "togglemenu", "clear", "condump") and its drawing through the screen's small characters.
#include <algorithm>
#include <memory>

#include "client/cl_local.h"
#include "core/common.h"
#include "platform/platform.h"

console_t con = [] {
  console_t c{};
  c.scaleX = 1;
  c.scaleY = 1;
  return c;
}();

const vec4_t console_color = {0.509f, 0.609f, 0.847f, 1.0f};

namespace {

constexpr int DEFAULT_COLUMNS = 78;
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr const char* CONSOLE_VERSION = HALVEX_VERSION;

cvar_t* con_notifytime;
cvar_t* con_conspeed;
cvar_t* con_opacity;
cvar_t* con_autoclear;

void FillBlank(unsigned short* cells, int count) {
  for (int i = 0; i < count; i++) cells[i] = CON_BLANK;
}

unsigned short* LineCells(int line) {
  if (con.lineCount <= 0) return con.cells;  // not set up: nothing printed yet
  int row = line % con.lineCount;
  if (row < 0) row += con.lineCount;
  return con.cells + row * con.columns;
}

void Con_Linefeed() {
  if (con.writeLine >= 0) con.lineTimes[con.writeLine & 3] = cls.realTime;
  con.writeColumn = 0;
  if (con.bottomLine == con.writeLine) con.bottomLine++;
  con.writeLine++;
  FillBlank(LineCells(con.writeLine), con.columns);
}

bool AsianLanguage() { return re.Language_IsAsian && re.Language_IsAsian(); }

// The font an Asian language's rows are drawn in, and its scale and row height.
struct asianFont_t {
  bool on = false;
  int font = 0;
  float scale = 0;
  int heightPixels = 0;
};

asianFont_t AsianFont() {
  asianFont_t f;
  if (!AsianLanguage() || !re.RegisterFont || !re.Font_HeightPixels || !re.Font_DrawString) return f;
  f.on = true;
  f.font = re.RegisterFont("ocr_a");
  f.scale = con.scaleY * 0.75f;
  f.heightPixels = re.Font_HeightPixels(f.font, f.scale);
  return f;
}

// One line of the buffer as a row at pixel y; the running colour carries over to the next row.
void DrawLine(int line, int y, int* color, const asianFont_t& font) {
  const unsigned short* text = LineCells(line);
  if (!font.on) {
    for (int x = 0; x < con.columns; x++) {
      if ((text[x] & 0xff) == ' ') continue;
      const int c = (text[x] >> 8) & 15;
      if (c != *color) {
        *color = c;
        SCR_SetColor(g_color_table[c]);
      }
      SCR_DrawSmallChar(static_cast<int>(con.scaleX + 8 * (x + 1)), y, text[x] & 0xff);
    }
    return;
  }
  char row[4096];
  int n = 0;
  for (int x = 0; x < con.columns && n < static_cast<int>(sizeof(row)) - 4; x++) {
    const int c = (text[x] >> 8) & 15;
    if (c != *color) {
      *color = c;
      n += snprintf(row + n, sizeof(row) - n, "^%i", c);
    }
    row[n++] = static_cast<char>(text[x] & 0xff);
  }
  row[n] = 0;
  re.Font_DrawString(static_cast<int>((con.scaleX + 8) * con.scaleX), static_cast<int>(y * con.scaleY), row,
                     g_color_table[*color], font.font, -1, font.scale);
}

void Con_DrawInput() {
  if (cls.state != CONN_DISCONNECTED && !(Key_GetCatcher() & CATCHER_CONSOLE)) return;
  const int y = con.shownHeight - (AsianLanguage() ? 24 : 32);
  SCR_SetColor(con.promptColor);
  SCR_DrawSmallChar(static_cast<int>(con.scaleX + 8), y, ']');
  Field_Draw(&g_consoleField, static_cast<int>(con.scaleX + 16), y, SCREEN_WIDTH - 3 * 8, qtrue, qtrue);
}

void Con_DrawNotify() {
  SCR_SetColor(g_color_table[7]);
  int color = 7;
  int y = 0;
  const asianFont_t font = AsianFont();
  for (int i = con.writeLine - 3; i <= con.writeLine; i++) {
    if (i < 0) continue;
    const int time = con.lineTimes[i & 3];
    if (time == 0 || cls.realTime - time > con_notifytime->value * 1000) continue;
    DrawLine(i, y, &color, font);
    y += font.on ? static_cast<int>(1.3f / con.scaleY * font.heightPixels + 2) : 16;
  }
  SCR_SetColor(nullptr);
}

void Con_DrawSolidConsole(float frac) {
  const int vidWidth = cls.glConfig.vidWidth;
  const int vidHeight = cls.glConfig.vidHeight;
  int lines = static_cast<int>(vidHeight * frac);
  if (lines <= 0) return;
  if (lines > vidHeight) lines = vidHeight;

  int y = static_cast<int>(frac * SCREEN_HEIGHT - 2);
  if (y > 0) {
    if (frac < 1) {
      const vec4_t fade = {1, 1, 1, Com_Clamp(0, 1, con_opacity->value)};
      SCR_SetColor(fade);
    } else {
      SCR_SetColor(nullptr);
    }
    SCR_DrawPic(0, 0, SCREEN_WIDTH, static_cast<float>(y), cls.consoleShader);
  } else {
    y = 0;
  }
  SCR_SetColor(console_color);
  SCR_StretchPic(0, static_cast<float>(y), SCREEN_WIDTH, 2, 0, 0, 0, 0, cls.whiteShader);

  const int versionLength = static_cast<int>(strlen(CONSOLE_VERSION));
  for (int i = 0; i < versionLength; i++) {
    SCR_DrawSmallChar(vidWidth - 136 + 8 * i, lines - 24, CONSOLE_VERSION[i]);
  }

  con.shownHeight = lines;
  int rows = (lines - 8) / 8;
  y = lines - 48;

  // Scrolled back: a row of carets says there is more below.
  if (con.bottomLine != con.writeLine) {
    SCR_SetColor(console_color);
    for (int x = 0, mark = 0; x < con.columns; x += 4, mark++) {
      SCR_DrawSmallChar(static_cast<int>(con.scaleX + 8 + 32 * mark), y, '^');
    }
    y -= 16;
    rows--;
  }

  int line = con.bottomLine;
  if (con.writeColumn == 0) line--;  // the empty line being written is not shown
  SCR_SetColor(g_color_table[7]);
  int color = 7;
  const asianFont_t font = AsianFont();
  const int rowHeight = font.on ? static_cast<int>(font.heightPixels * 1.3f / con.scaleY) : 16;
  for (int i = 0; i < rows; i++, y -= rowHeight, line--) {
    if (line < 0) break;
    if (con.writeLine - line >= con.lineCount) continue;  // overwritten by newer text
    DrawLine(line, y, &color, font);
  }

  Con_DrawInput();
  SCR_SetColor(nullptr);
}

// ---- commands ----------------------------------------------------------------------------------

void Con_ToggleMenu_f() {
  CL_KeyEvent(K_ESCAPE, 1, static_cast<unsigned>(Sys_Milliseconds()));
  CL_KeyEvent(K_ESCAPE, 0, static_cast<unsigned>(Sys_Milliseconds()));
}

void Con_Clear_f() {
  FillBlank(con.cells, CON_TEXTSIZE);
  Con_Bottom();
}

void Con_Dump_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("%s\n", SE_GetString("CON_TEXT_DUMP_USAGE"));
    return;
  }
  char name[MAX_QPATH];
  if (!COM_NameWithExtension(Cmd_Argv(1), ".txt", name, sizeof(name))) {
    Com_Printf("ERROR: couldn't open %s.\n", Cmd_Argv(1));
    return;
  }
  if (!COM_CompareExtension(name, ".txt")) {
    Com_Printf("Con_Dump_f: Only the \".txt\" extension is supported by this command!\n");
    return;
  }
  // An old dump of that name is replaced only by a whole new one, and the dump is said
  // once it is on the disk.
  const fileHandle_t f = FS_FOpenFileReplace(name);
  if (!f) {
    Com_Printf("ERROR: couldn't open %s.\n", name);
    return;
  }

  // Leading lines made only of blanks are left out.
  int l = con.writeLine - con.lineCount + 1;
  for (; l <= con.writeLine; l++) {
    const unsigned short* line = LineCells(l);
    int x = 0;
    while (x < con.columns && (line[x] & 0xff) == ' ') x++;
    if (x != con.columns) break;
  }

  char* buffer = static_cast<char*>(Z_Malloc(con.columns + 2, TAG_TEMP_WORKSPACE, qfalse));
  bool whole = true;
  for (; whole && l <= con.writeLine; l++) {
    const unsigned short* line = LineCells(l);
    for (int i = 0; i < con.columns; i++) buffer[i] = static_cast<char>(line[i] & 0xff);
    int end = con.columns;
    while (end > 0 && buffer[end - 1] == ' ') end--;
    buffer[end++] = '\n';
    whole = FS_Write(buffer, end, f) == end;
  }
  Z_Free(buffer);
  if (!whole) {
    FS_FCloseFile(f);
  } else if (FS_FCloseFileReplace(f, name)) {
    Com_Printf("Dumped console text to %s.\n", name);
    return;
  }
  Com_Printf("ERROR: couldn't write %s.\n", name);
}

void Cmd_CompleteTxtName(char* /*args*/, int argNum) {
  if (argNum == 2) Field_CompleteFilename("", "txt", qfalse, qtrue);
}

}  // namespace

void Con_Init() {
  con_notifytime = Cvar_Get("con_notifytime", "3", 0);
  con_conspeed = Cvar_Get("scr_conspeed", "3", 0);
  Cvar_CheckRange(con_conspeed, 1, 100, qfalse);
  con_opacity = Cvar_Get("con_opacity", "0.8", CVAR_ARCHIVE);
  Cvar_CheckRange(con_opacity, 0, 1, qfalse);  // an alpha that is not a number reaches the renderer
  con_autoclear = Cvar_Get("con_autoclear", "1", CVAR_ARCHIVE);

  Con_ResetEditLines();

  Cmd_AddCommand("toggleconsole", Con_ToggleConsole_f);
  Cmd_AddCommand("togglemenu", Con_ToggleMenu_f);
  Cmd_AddCommand("clear", Con_Clear_f);
  Cmd_AddCommand("condump", Con_Dump_f);
  Cmd_SetCommandCompletionFunc("condump", Cmd_CompleteTxtName);
}

void Con_CheckResize() {
  const int vidWidth = cls.glConfig.vidWidth;
  const int width = vidWidth / 8 - 2;

  // No video mode: the layout of 78 columns, set up once. Blanking it again on every draw
  // would lose the text printed meanwhile.
  if (width < 1) {
    if (con.columns == DEFAULT_COLUMNS && con.lineCount == CON_TEXTSIZE / DEFAULT_COLUMNS) return;
    con.columns = DEFAULT_COLUMNS;
    con.lineCount = CON_TEXTSIZE / DEFAULT_COLUMNS;
    con.scaleX = 1;
    con.scaleY = 1;
    FillBlank(con.cells, CON_TEXTSIZE);
    con.writeLine = con.bottomLine = con.lineCount - 1;
    con.writeColumn = 0;
    return;
  }
  if (width == con.columns) return;

  const int oldColumns = con.columns;
  const int oldLines = con.lineCount;
  const std::unique_ptr<unsigned short[]> old(new unsigned short[CON_TEXTSIZE]);
  memcpy(old.get(), con.cells, sizeof(con.cells));

  con.columns = width;
  con.lineCount = CON_TEXTSIZE / width;
  con.scaleX = static_cast<float>(SCREEN_WIDTH) / vidWidth;
  con.scaleY = cls.glConfig.vidHeight > 0 ? static_cast<float>(SCREEN_HEIGHT) / cls.glConfig.vidHeight : 1;
  FillBlank(con.cells, CON_TEXTSIZE);

  // Newest lines first, from the bottom up; nothing to keep before the first setup.
  if (oldColumns > 0 && oldLines > 0) {
    const int numLines = std::min(oldLines, con.lineCount);
    const int numChars = std::min(oldColumns, con.columns);
    for (int i = 0; i < numLines; i++) {
      int oldRow = (con.writeLine - i) % oldLines;
      if (oldRow < 0) oldRow += oldLines;
      memcpy(con.cells + (con.lineCount - 1 - i) * con.columns, old.get() + oldRow * oldColumns,
             numChars * sizeof(unsigned short));
    }
  }
  con.writeLine = con.bottomLine = con.lineCount - 1;
  // The open line was cut to the new width: what follows goes on below it, not past its end.
  if (con.writeColumn >= con.columns) Con_Linefeed();
  Con_ClearNotify();
}

void CL_ConsolePrint(const char* txt) {
  // Printing starts before the client does; its variable does not exist yet then.
  if (cl_noprint && cl_noprint->integer) return;
  if (!con.started) {
    for (float& c : con.promptColor) c = 1;
    con.columns = -1;
    Con_CheckResize();
    con.started = 1;
  }

  int color = 7;
  bool inWord = false;
  while (*txt) {
    if (Y_IsColorString(txt)) {
      color = txt[1] & 15;
      txt += 2;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(*txt);
    // Word wrap, at the start of each word only: one as long as the line or longer is broken
    // where the line ends. Bytes of 128 and more count as breaks.
    const bool wordChar = static_cast<signed char>(c) > ' ';
    if (wordChar && !inWord) {
      int l = 0;
      while (l < con.columns && static_cast<signed char>(txt[l]) > ' ') l++;
      if (l != con.columns && con.writeColumn + l >= con.columns) Con_Linefeed();
    }
    inWord = wordChar;
    txt++;
    if (c == '\n') {
      Con_Linefeed();
    } else if (c == '\r') {
      con.writeColumn = 0;
    } else {
      LineCells(con.writeLine)[con.writeColumn] = static_cast<unsigned short>((color << 8) | c);
      if (++con.writeColumn >= con.columns) Con_Linefeed();
    }
  }
  if (con.writeLine >= 0) con.lineTimes[con.writeLine & 3] = cls.realTime;
}

void Con_DrawConsole() {
  Con_CheckResize();
  if (cls.state == CONN_DISCONNECTED && !(Key_GetCatcher() & CATCHER_MENUS)) {
    Con_DrawSolidConsole(1.0f);
  } else if (con.shownFraction != 0) {
    Con_DrawSolidConsole(con.shownFraction);
  } else if (cls.state == CONN_ACTIVE) {
    Con_DrawNotify();
  }
}

void Con_RunConsole() {
  con.targetFraction = (Key_GetCatcher() & CATCHER_CONSOLE) ? 0.5f : 0.0f;
  const float step = con_conspeed->value * cls.realFrameTime * 0.001f;
  if (con.shownFraction > con.targetFraction) {
    con.shownFraction = std::max(con.targetFraction, con.shownFraction - step);
  } else if (con.shownFraction < con.targetFraction) {
    con.shownFraction = std::min(con.targetFraction, con.shownFraction + step);
  }
}

void Con_ToggleConsole_f() {
  // With no game and no menu there is nothing to close the console onto.
  if (cls.state == CONN_DISCONNECTED && Key_GetCatcher() == CATCHER_CONSOLE) return;
  if (con_autoclear->integer) Field_Clear(&g_consoleField);
  g_consoleField.widthInChars = g_console_field_width;
  Con_ClearNotify();
  Key_SetCatcher(Key_GetCatcher() ^ CATCHER_CONSOLE);
}

void Con_Close() {
  Field_Clear(&g_consoleField);
  Con_ClearNotify();
  Key_SetCatcher(Key_GetCatcher() & ~CATCHER_CONSOLE);
  con.targetFraction = 0;
  con.shownFraction = 0;
}

void Con_ClearNotify() {
  for (int& t : con.lineTimes) t = 0;
}

void Con_PageUp() {
  con.bottomLine -= 2;
  if (con.writeLine - con.bottomLine >= con.lineCount) con.bottomLine = con.writeLine - con.lineCount + 1;
}

void Con_PageDown() {
  con.bottomLine += 2;
  if (con.bottomLine > con.writeLine) con.bottomLine = con.writeLine;
}

void Con_Top() {
  con.bottomLine = con.lineCount;
  if (con.writeLine - con.lineCount >= con.lineCount) con.bottomLine = con.writeLine - con.lineCount + 1;
  // Until the buffer has wrapped twice the line above is not written yet.
  if (con.bottomLine > con.writeLine) con.bottomLine = con.writeLine;
}

void Con_Bottom() { con.bottomLine = con.writeLine; }

void Con_ResetState() {
  con.started = 0;
  con.columns = 0;
  con.lineCount = 0;
  con.writeLine = con.writeColumn = con.bottomLine = 0;
  con.scaleX = con.scaleY = 1;
  con.shownFraction = con.targetFraction = 0;
  con.shownHeight = 0;
  Con_ClearNotify();
}
