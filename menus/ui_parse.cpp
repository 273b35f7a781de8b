// Menu files: the parse-session readers over the core tokenizer, braced scripts, the menu and
// item bodies, the placement of items after parsing, and the reset of the loaded menus.
#include "menus/ui_shared.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

// Turns menu text into menu and item records and places the items on the screen. Readers prefixed
// PC_ take tokens from the innermost open parse session, picked by parseDataCount, so a session
// must be open before they run. Those ending in _Parse that take a cursor read from a string of
// the caller's instead. Menu_New claims a slot in Menus and Menu_Parse hands each keyword to its
// handler; the handler for items runs the same kind of loop one level down through Item_Parse. A
// menu or item is counted after its body was read whole, and then Menu_PostParse derives the
// screen rectangles. Menu_Reset lets go of the items' model instances and sets the menu count back
// to 0.
parseSession_t& Session(const char* who) {
  if (parseDataCount < 0) Com_Error(ERR_FATAL, "%s: parseDataCount < 0 (be sure to call PC_StartParseSession!)", who);
  return parseData[parseDataCount];
}

// A number of a menu file or script: the token's leading numeric part, 0 when it has none.
// Not a number, an infinity or a value beyond a float would reach the painters' casts: it is
// refused, and with it the keyword or command.
bool MenuNumber(const char* token, float* value, bool inFile) {
  // strtod stops at the first character that fits no number, so "12abc" gives 12 and "abc" gives
  // 0.
  const double d = std::strtod(token, nullptr);
  // The test is made on the double: "1e39" is finite there but beyond FLT_MAX. On refusal *value
  // keeps what it held.
  if (std::isfinite(d) && std::fabs(d) <= FLT_MAX) {
    *value = static_cast<float>(d);
    return true;
  }
  if (inFile) PC_ParseWarning(va("Number '%.32s' is not finite", token));
  else UI_Print("^3WARNING: Number '%.32s' of a menu script is not finite\n", token);
  return false;
}

// The end of the text: the tokenizer gave nothing and dropped the cursor.
bool AtEnd(const parseSession_t& s, const char* token) { return !token[0] && !s.cursor; }

// Skips the braced body whose "{" the session is about to read; anything else is left alone.
void SkipBody(parseSession_t& s) {
  // The token has to be read to be looked at, so the cursor is put back when it is no brace.
  const char* save = s.cursor;
  const char* token = COM_ParseExt(&s.cursor, 1);
  if (token[0] == '{') SkipBracedSection(&s.cursor);
  else s.cursor = save;
}

}  // namespace

bool UI_ParseSessionLeft(const char* reader, const char* what) {
  // parseDataCount is the index of the current session, negative when none is open. Opening one
  // more raises it by one, so it must still be below the last index here.
  if (parseDataCount < MAX_PARSE_SESSIONS - 1) return true;
  UI_Print("^3WARNING: %s: more than %d nested parse sessions, %.64s not read\n", reader, MAX_PARSE_SESSIONS,
           what && what[0] ? what : "text");
  return false;
}

// The check runs first and its result is kept in open, so a refused session is not begun and the
// destructor does not end one that belongs to someone else. Users must test the object before they
// parse.
MenuParseSession::MenuParseSession(const char* reader, const char* what) : open(UI_ParseSessionLeft(reader, what)) {
  if (open) COM_BeginParseSession();
}

MenuParseSession::~MenuParseSession() {
  if (open) COM_EndParseSession();
}

// Returns the text's length, or -1 when no session was left. An empty text returns 0 with its
// session open, which still has to be ended.
int PC_StartParseSessionText(const char* fileName, const char* text) {
  if (!UI_ParseSessionLeft("PC_StartParseSession", fileName)) return -1;
  COM_BeginParseSession();
  parseSession_t& s = parseData[parseDataCount];
  Y_strncpyz(s.fileName, fileName ? fileName : "", sizeof(s.fileName));
  // The text is not copied: the session points into it, so it must stay alive and unchanged until
  // the session ends.
  s.textStart = text;
  s.cursor = text;
  return static_cast<int>(std::strlen(text));
}

// A session is open when the result is above 0, and *text then belongs to the caller, who returns
// it through PC_EndParseSession. For a missing or empty file no session is open and *text stays
// null, so PC_EndParseSession must not be called.
int PC_StartParseSession(const char* fileName, char** text) {
  *text = nullptr;
  void* buffer = nullptr;
  const int len = DC && DC->readFile ? DC->readFile(fileName, &buffer) : -1;
  if (len <= 0) {
    // An empty file can still come with a buffer, which is given back here because the caller gets
    // no pointer to it.
    if (buffer && DC->freeFile) DC->freeFile(buffer);
    return len;
  }
  if (PC_StartParseSessionText(fileName, static_cast<char*>(buffer)) < 0) {
    if (DC->freeFile) DC->freeFile(buffer);
    return -1;
  }
  *text = static_cast<char*>(buffer);
  return len;
}

// The session goes first, since its cursor points into the text freed after it. Pass null for text
// that did not come from DC->readFile.
void PC_EndParseSession(char* text) {
  COM_EndParseSession();
  if (text && DC && DC->freeFile) DC->freeFile(text);
}

void PC_ParseWarning(const char* message) {
  const int line = parseDataCount >= 0 ? parseData[parseDataCount].line : 0;
  const char* file = parseDataCount >= 0 ? parseData[parseDataCount].fileName : "";
  UI_Print("^3WARNING: %s Line #%d of File '%s'\n", message, line, file);
}

char* PC_ParseExt() {
  parseSession_t& s = Session("PC_ParseExt");
  return COM_ParseExt(&s.cursor, 1);
}

qboolean PC_ParseString(const char** token) {
  parseSession_t& s = Session("PC_ParseString");
  *token = COM_ParseExt(&s.cursor, 1);
  // An empty quoted string also yields an empty token but leaves the cursor set, so it counts as a
  // value and not as the end of the text.
  return AtEnd(s, *token) ? qfalse : qtrue;
}

qboolean PC_ParseStringMem(const char** string) {
  const char* token;
  if (!PC_ParseString(&token)) return qfalse;
  *string = String_Alloc(token);
  return qtrue;
}

qboolean PC_ParseInt(int* value) {
  parseSession_t& s = Session("PC_ParseInt");
  // COM_ParseInt returns true on failure, hence the swapped results.
  return COM_ParseInt(&s.cursor, value) ? qfalse : qtrue;
}

qboolean PC_ParseFloat(float* value) {
  parseSession_t& s = Session("PC_ParseFloat");
  // The 0 forbids crossing a line break: the number has to stand on the same line as what precedes
  // it.
  const char* token = COM_ParseExt(&s.cursor, 0);
  if (!token[0]) {
    Com_Printf("unexpected EOF in COM_ParseFloat\n");
    return qfalse;
  }
  return MenuNumber(token, value, true) ? qtrue : qfalse;
}

// The four numbers are stored as they are read, so a failure at the third leaves the first two
// changed. The same holds for the rectangle readers.
qboolean PC_ParseColor(vec4_t* color) {
  Session("PC_ParseColor");
  for (int i = 0; i < 4; i++) {
    if (!PC_ParseFloat(&(*color)[i])) return qfalse;
  }
  return qtrue;
}

qboolean PC_ParseRect(rectDef_t* rect) {
  // The && chain fixes the reading order x, y, w, h and stops at the first number that fails.
  return PC_ParseFloat(&rect->x) && PC_ParseFloat(&rect->y) && PC_ParseFloat(&rect->w) &&
                 PC_ParseFloat(&rect->h)
             ? qtrue
             : qfalse;
}

// Rebuilds the braced body as one line of text that the cursor readers can tokenize again later,
// and stores it in the string pool. A missing "{" or the end of the text inside the body fails,
// and *script is then left alone.
qboolean PC_Script_Parse(const char** script) {
  parseSession_t& s = Session("PC_Script_Parse");
  const char* token = COM_ParseExt(&s.cursor, 1);
  if (token[0] != '{') return qfalse;
  char buffer[SCRIPT_BUFFER_SIZE];
  int used = 0;
  bool cut = false;
  buffer[0] = '\0';
  for (;;) {
    token = COM_ParseExt(&s.cursor, 1);
    if (AtEnd(s, token)) return qfalse;
    if (token[0] == '}') break;
    const int len = static_cast<int>(std::strlen(token));
    // Tokens of two or more characters get quotes back, so one with spaces inside stays one token.
    // Single characters such as ";" stay bare: play "a b" ; becomes "play" "a b" ; with a space
    // after each.
    const bool quoted = len > 1;
    // Quotes and the space after the token count too: play needs 4 + 2 + 1 = 7 characters. The
    // test below keeps one more for the terminating zero.
    const int need = len + (quoted ? 2 : 0) + 1;
    if (used + need >= SCRIPT_BUFFER_SIZE) {
      // A script too long for the buffer keeps its whole leading commands and loses the rest.
      if (!cut) PC_ParseWarning(va("Script longer than %d characters, cut", SCRIPT_BUFFER_SIZE - 1));
      cut = true;
      continue;
    }
    // Tokens are still read after the cut, so the session ends up behind the closing brace and not
    // in the middle of the script.
    if (cut) continue;
    char* out = buffer + used;
    if (quoted) *out++ = '"';
    std::memcpy(out, token, len);
    out += len;
    if (quoted) *out++ = '"';
    *out++ = ' ';
    *out = '\0';
    used += need;
  }
  *script = used ? String_Alloc(buffer) : String_Alloc("");
  return qtrue;
}

// Works on the caller's cursor and needs no session. A token that is no number gives 0 and still
// succeeds; a missing one fails.
qboolean Int_Parse(const char** cursor, int* value) {
  const char* token = COM_ParseExt(cursor, 0);
  if (!token[0]) return qfalse;
  *value = std::atoi(token);
  return qtrue;
}

qboolean Float_Parse(const char** cursor, float* value) {
  const char* token = COM_ParseExt(cursor, 0);
  if (!token[0]) return qfalse;
  return MenuNumber(token, value, false) ? qtrue : qfalse;
}

qboolean String_Parse(const char** cursor, const char** string) {
  const char* token = COM_ParseExt(cursor, 0);
  if (!token[0]) return qfalse;
  *string = String_Alloc(token);
  // String_Alloc gives null when the string pool is full, which counts as a failed read.
  return *string ? qtrue : qfalse;
}

qboolean Rect_Parse(const char** cursor, rectDef_t* rect) {
  return Float_Parse(cursor, &rect->x) && Float_Parse(cursor, &rect->y) && Float_Parse(cursor, &rect->w) &&
                 Float_Parse(cursor, &rect->h)
             ? qtrue
             : qfalse;
}

// ---- Menus and items ---------------------------------------------------------------------------

qboolean Item_Parse(itemDef_t* item) {
  parseSession_t& s = Session("Item_Parse");
  const char* token = COM_ParseExt(&s.cursor, 1);
  if (token[0] != '{') return qfalse;
  for (;;) {
    token = COM_ParseExt(&s.cursor, 1);
    if (AtEnd(s, token)) {
      PC_ParseWarning("End of file inside menu item");
      return qfalse;
    }
    if (token[0] == '}') return qtrue;
    keywordHash_t* key = Item_FindKeyword(token);
    if (!key) {
      PC_ParseWarning(va("Unknown item keyword '%s'", token));
      // Nothing tells how many arguments an unknown keyword has, so they are read next as keywords
      // themselves and may each warn.
      continue;
    }
    char keyword[MAX_TOKEN_CHARS];
    // The handler reads further tokens, which can overwrite the tokenizer's buffer; the copy keeps
    // the name for the warning.
    Y_strncpyz(keyword, token, sizeof(keyword));
    if (!key->func(item)) {
      PC_ParseWarning(va("Couldn't parse item keyword '%s'", keyword));
      return qfalse;
    }
  }
}

qboolean MenuParse_itemDef(void* record) {
  menuDef_t* menu = static_cast<menuDef_t*>(record);
  if (menu->itemCount >= MAX_MENUITEMS) {
    // The body is skipped whole: read as menu keywords it would overwrite the menu's own fields.
    PC_ParseWarning(va("Exceeded item/menu max of %d", MAX_MENUITEMS));
    SkipBody(Session("MenuParse_itemDef"));
    return qtrue;
  }
  // The pool has no way to free a single block, so an item whose body fails keeps its memory until
  // the whole pool is emptied.
  itemDef_t* item = static_cast<itemDef_t*>(UI_Alloc(sizeof(itemDef_t)));
  if (!item) return qfalse;
  menu->items[menu->itemCount] = item;
  Item_Init(item);
  // Set before the body is read, so keyword handlers can already reach the menu through the item.
  item->parent = menu;
  if (!Item_Parse(item)) return qfalse;
  Item_InitControls(item);
  // Raised last: until then the loops over itemCount do not see the half-built item.
  menu->itemCount++;
  return qtrue;
}

qboolean Menu_Parse(char* /*text*/, menuDef_t* menu) {
  parseSession_t& s = Session("Menu_Parse");
  const char* token = COM_ParseExt(&s.cursor, 1);
  if (token[0] != '{') {
    PC_ParseWarning("Misplaced {");
    return qfalse;
  }
  for (;;) {
    token = COM_ParseExt(&s.cursor, 1);
    if (AtEnd(s, token)) {
      PC_ParseWarning("End of file inside menu.");
      return qfalse;
    }
    if (token[0] == '}') return qtrue;
    keywordHash_t* key = Menu_FindKeyword(token);
    if (!key) {
      PC_ParseWarning(va("Unknown menu keyword %s", token));
      continue;
    }
    char keyword[MAX_TOKEN_CHARS];
    Y_strncpyz(keyword, token, sizeof(keyword));
    if (!key->func(menu)) {
      PC_ParseWarning(va("Couldn't parse menu keyword %s as %s", keyword, key->keyword));
      return qfalse;
    }
  }
}

void Menu_New(char* text) {
  if (menuCount >= MAX_MENUS) {
    // Left unread, the body's keywords would reach the menu file's top level.
    PC_ParseWarning(va("Exceeded menu max of %d", MAX_MENUS));
    SkipBody(Session("Menu_New"));
    return;
  }
  menuDef_t* menu = &Menus[menuCount];
  Menu_Init(menu);
  // On failure menuCount is unchanged, so the next menu starts over in this same slot.
  if (!Menu_Parse(text, menu)) return;
  Menu_PostParse(menu);
  menuCount++;
}

void Menu_PostParse(menuDef_t* menu) {
  if (menu->fullScreen) {
    // The rectangle must be replaced before Menu_UpdatePosition, which takes the items' origin
    // from it.
    menu->window.rect = rectDef_t{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
  }
  Menu_UpdatePosition(menu);
}

// x and y are the menu's origin, its border already added. rectClient stays relative to the menu
// and is not changed, so repeated calls do not add up. With x 102, an item border of 1 and a
// client x of 10, the item lands at 113.
void Item_SetScreenCoords(itemDef_t* item, float x, float y) {
  if (!item) return;
  if (item->window.border != 0) {
    x += item->window.borderSize;
    y += item->window.borderSize;
  }
  const rectDef_t& c = item->window.rectClient;
  item->window.rect = rectDef_t{c.x + x, c.y + y, c.w, c.h};
  item->textRect.w = 0;
  item->textRect.h = 0;
  if (item->type == ITEM_TYPE_TEXTSCROLL) {
    // The scroll positions refer to the old lines, so they return to 0 before the lines are built
    // again.
    if (textScrollDef_t* scroll = Item_TextScroll(item)) {
      scroll->startPos = 0;
      scroll->endPos = 0;
    }
    Item_TextScroll_BuildLines(item);
  }
}

// Places one item from the same origin that Menu_UpdatePosition works out for a whole menu; the
// two must agree.
void Item_UpdatePosition(itemDef_t* item) {
  menuDef_t* menu = item ? item->parent : nullptr;
  if (!menu) return;
  float x = menu->window.rect.x, y = menu->window.rect.y;
  if (menu->window.border != 0) {
    x += menu->window.borderSize;
    y += menu->window.borderSize;
  }
  Item_SetScreenCoords(item, x, y);
}

void Menu_UpdatePosition(menuDef_t* menu) {
  if (!menu) return;
  float x = menu->window.rect.x, y = menu->window.rect.y;
  if (menu->window.border != 0) {
    x += menu->window.borderSize;
    y += menu->window.borderSize;
  }
  for (int i = 0; i < menu->itemCount; i++) Item_SetScreenCoords(menu->items[i], x, y);
}

// Must run before the memory pool is emptied and reused, because the items it walks lie there.
void Menu_Reset() {
  for (int m = 0; m < menuCount; m++) {
    for (int i = 0; i < Menus[m].itemCount; i++) {
      itemDef_t* item = Menus[m].items[i];
      if (DC && DC->t2IsValid && DC->t2IsValid(item->tholk2)) {
        const int count = DC->t2ModelCount ? DC->t2ModelCount(item->tholk2) : 0;
        for (int n = 0; n < count; n++) {
          // Slots without a model are passed over, and models are removed before the instance that
          // holds them is freed.
          if (DC->t2GetModel && DC->t2GetModel(item->tholk2, n) && DC->t2RemoveModel) DC->t2RemoveModel(item->tholk2, n);
        }
      }
      if (item->tholk2 && DC && DC->t2FreeInstance) DC->t2FreeInstance(item->tholk2);
    }
  }
  // Cleared after the loop, which needs the old count to find the items.
  menuCount = 0;
  UI_ClearInputState();
}
