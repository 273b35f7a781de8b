// Edit fields: the console's input line with its history, the editing keys and typed
// characters of any field, and drawing a field in small characters.
#include <algorithm>

#include "client/cl_local.h"
#include "platform/platform.h"

// Turns keys and characters into edits of a text line, and keeps submitted console lines in a
// ring. Console_Key picks out the keys for submitting, completion, history and scrolling and hands
// the rest to Field_KeyDownEvent; characters come in through Field_CharEvent, which pasting reuses
// byte by byte. These edits share the field's buffer, cursor and scroll, and Field_Draw corrects
// the scroll as it draws. Lines move between console and history as whole field_t copies, so a
// recalled line brings its cursor, scroll and width along.
field_t g_consoleField;
field_t historyEditLines[COMMAND_HISTORY];
// Counts stored lines without wrapping; the index is masked at each use, so COMMAND_HISTORY must
// be a power of two.
int nextHistoryLine;
int historyLine;
int g_console_field_width = 78;

namespace {

constexpr int MAX_FIELD_TEXT = MAX_EDIT_LINE - 2;  // 254 characters

int LowerOf(int key) { return key >= 0 && key < MAX_KEYS ? keynames[key].lower : 0; }

void ResetConsoleLine() {
  Field_Clear(&g_consoleField);
  g_consoleField.widthInChars = g_console_field_width;
}

void Field_Paste(field_t* edit) {
  char* text = Sys_GetClipboardData();
  if (!text) return;
  // The cast keeps bytes of 128 and more positive, so they pass the range test in Field_CharEvent.
  // Line breaks are below 32 and are dropped there, so pasted text stays one line.
  for (const char* p = text; *p; p++) Field_CharEvent(edit, static_cast<unsigned char>(*p));
  Z_Free(text);
}

void SubmitConsoleLine() {
  char* buffer = g_consoleField.buffer;
  if (buffer[0] == '\\' || buffer[0] == '/') {
    // strlen counts the slash, which makes room for the terminator: for "/map" four bytes move,
    // the three letters and the zero.
    memmove(buffer, buffer + 1, strlen(buffer));
    if (g_consoleField.cursor > 0) g_consoleField.cursor--;
  }
  Com_Printf("%c%s\n", ']', buffer);
  Cbuf_AddText(buffer);
  Cbuf_AddText("\n");
  if (!buffer[0]) return;
  // Stored after the slash is gone, so a recalled line comes back without it.
  historyEditLines[nextHistoryLine & (COMMAND_HISTORY - 1)] = g_consoleField;
  nextHistoryLine++;
  historyLine = nextHistoryLine;
  ResetConsoleLine();
  if (cls.state == CONN_DISCONNECTED) SCR_UpdateScreen();
}

void Repeat(void (*scroll)(), bool five) {
  // One page call moves two lines, so with Ctrl held the console scrolls ten.
  for (int i = five ? 5 : 1; i > 0; i--) scroll();
}

}  // namespace

void Con_SetFieldWidth(int widthInChars) {
  g_console_field_width = widthInChars;
  // ResetConsoleLine takes the width from the global, so setting the field alone would last only
  // until the next submit.
  g_consoleField.widthInChars = widthInChars;
}

void Con_ResetEditLines() {
  ResetConsoleLine();
  for (field_t& line : historyEditLines) {
    Field_Clear(&line);
    line.widthInChars = g_console_field_width;
  }
}

void Console_Key(int key) {
  const bool ctrl = Key_IsDown(K_CTRL);
  const bool shift = Key_IsDown(K_SHIFT);
  const int lower = LowerOf(key);

  if (ctrl && lower == 'l') {
    Cbuf_AddText("clear\n");
    return;
  }
  if (key == K_ENTER || key == K_KP_ENTER) {
    SubmitConsoleLine();
    return;
  }
  if (key == K_TAB) {
    Field_AutoComplete(&g_consoleField);
    return;
  }
  if (key == K_UPARROW || key == K_KP_UPARROW || (shift && key == K_MWHEELUP) || (ctrl && lower == 'p')) {
    if (nextHistoryLine - historyLine < COMMAND_HISTORY && historyLine > 0) historyLine--;
    g_consoleField = historyEditLines[historyLine & (COMMAND_HISTORY - 1)];
    return;
  }
  if (key == K_DOWNARROW || key == K_KP_DOWNARROW || (shift && key == K_MWHEELDOWN) ||
      (ctrl && lower == 'n')) {
    historyLine++;
    if (historyLine >= nextHistoryLine) {
      historyLine = nextHistoryLine;
      ResetConsoleLine();
    } else {
      g_consoleField = historyEditLines[historyLine & (COMMAND_HISTORY - 1)];
    }
    return;
  }
  if (key == K_PGUP || key == K_MWHEELUP) {
    Repeat(Con_PageUp, ctrl);
    return;
  }
  if (key == K_PGDN || key == K_MWHEELDOWN) {
    Repeat(Con_PageDown, ctrl);
    return;
  }
  if (ctrl && key == K_HOME) {
    Con_Top();
    return;
  }
  if (ctrl && key == K_END) {
    Con_Bottom();
    return;
  }
  Field_KeyDownEvent(&g_consoleField, key);
}

void Field_CharEvent(field_t* edit, int ch) {
  const int len = static_cast<int>(strlen(edit->buffer));
  // A letter typed with Ctrl arrives as its place in the alphabet, so Ctrl+V is 22 and Ctrl+C is
  // 3.
  if (ch == 'v' - 'a' + 1) {
    Field_Paste(edit);
    return;
  }
  if (ch == 'c' - 'a' + 1) {
    Field_Clear(edit);
    return;
  }
  if (ch == 'h' - 'a' + 1) {  // backspace
    if (edit->cursor > 0) {
      memmove(edit->buffer + edit->cursor - 1, edit->buffer + edit->cursor, len + 1 - edit->cursor);
      edit->cursor--;
      if (edit->cursor < edit->scroll) edit->scroll--;
    }
    return;
  }
  if (ch == 'a' - 'a' + 1) {
    edit->cursor = 0;
    edit->scroll = 0;
    return;
  }
  if (ch == 'e' - 'a' + 1) {
    edit->cursor = len;
    // A line shorter than the field must not scroll before its start.
    edit->scroll = std::max(0, len - edit->widthInChars);
    return;
  }
  if (ch < 32 || ch > 255) return;

  if (Key_GetOverstrikeMode()) {
    if (edit->cursor >= MAX_FIELD_TEXT) return;
    edit->buffer[edit->cursor] = static_cast<char>(ch);
  } else {
    if (len >= MAX_FIELD_TEXT) return;
    memmove(edit->buffer + edit->cursor + 1, edit->buffer + edit->cursor, len + 1 - edit->cursor);
    edit->buffer[edit->cursor] = static_cast<char>(ch);
  }
  edit->cursor++;
  if (edit->cursor >= edit->widthInChars) edit->scroll++;
  // Overstriking at the end covers the old terminator, so a new one follows. Inside the text, say
  // cursor 2 of 5 characters, the cursor becomes 3, not 6, and the tail is kept.
  if (edit->cursor == len + 1) edit->buffer[edit->cursor] = 0;
}

void Field_KeyDownEvent(field_t* edit, int key) {
  const int len = static_cast<int>(strlen(edit->buffer));
  const bool ctrl = Key_IsDown(K_CTRL);
  const int lower = LowerOf(key);
  if (key == K_INS) {
    if (Key_IsDown(K_SHIFT)) {
      Field_Paste(edit);
    } else {
      Key_SetOverstrikeMode(!Key_GetOverstrikeMode());
    }
  } else if (key == K_DEL) {
    if (edit->cursor < len) {
      memmove(edit->buffer + edit->cursor, edit->buffer + edit->cursor + 1, len - edit->cursor);
    }
  } else if (key == K_RIGHTARROW) {
    if (edit->cursor < len) edit->cursor++;
    if (edit->cursor >= edit->scroll + edit->widthInChars && edit->cursor <= len) edit->scroll++;
  } else if (key == K_LEFTARROW) {
    if (edit->cursor > 0) edit->cursor--;
    if (edit->cursor < edit->scroll) edit->scroll--;
  } else if (key == K_HOME || (ctrl && lower == 'a')) {
    edit->cursor = 0;
  } else if (key == K_END || (ctrl && lower == 'e')) {
    edit->cursor = len;
  }
}

void Field_Draw(field_t* edit, int x, int y, int /*width*/, int showCursor, int noColorEscape) {
  const int w = edit->widthInChars - 1;
  const int n = static_cast<int>(strlen(edit->buffer));
  int prestep = 0;
  int drawLen = n;
  if (n > w) {
    prestep = edit->scroll;
    // Keeps the window filled at the end of the text: with w 10, 15 characters and scroll 8,
    // drawing starts at 5.
    if (prestep + w > n) {
      prestep = n - w;
      edit->scroll = prestep;
    }
    drawLen = w;
  }
  // A scroll offset left negative, or a field narrower than one character (no video mode
  // yet), must not reach before or past the text.
  if (prestep < 0) {
    prestep = 0;
    edit->scroll = 0;
  }
  prestep = std::min(prestep, n);
  drawLen = std::clamp(drawLen, 0, n - prestep);
  if (drawLen >= MAX_STRING_CHARS) Com_Error(ERR_DROP, "drawLen >= MAX_STRING_CHARS");

  char str[MAX_STRING_CHARS];
  memcpy(str, edit->buffer + prestep, drawLen);
  str[drawLen] = 0;
  SCR_DrawSmallStringExt(x, y, str, g_color_table[7], qfalse, noColorEscape ? qtrue : qfalse);

  // Bit 256 of the millisecond clock blinks the cursor: 256 ms shown, 256 ms hidden.
  if (!showCursor || (cls.realTime & 256)) return;
  SCR_DrawSmallChar(x + 8 * (edit->cursor - prestep), y, Key_GetOverstrikeMode() ? 11 : 10);
}
