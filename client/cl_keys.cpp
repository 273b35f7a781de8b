// Keys: the key-name table, the held state and binding of every key, the key catchers, the
// routing of key and character events to the console, the menus or the bindings, and the
// binding commands with the "bind" lines of the configuration file.
#include <array>

#include "client/cl_local.h"
#include "menus/menus.h"

namespace {

struct keyState_t {
  int down;
  int pressedAs;  // the number the press came with: a letter may arrive in either case
  char* binding;  // zone copy; null or "" is unbound
};

struct {
  int overstrike;
  keyState_t keys[MAX_KEYS];  // by state index
} kg;

int keyCatchers;

// Names made up from a key number ("0x" and two digits, or one character) live here until the
// next one is made.
char nameBuffer[5];

struct namedRow {
  int row;
  const char* name;
};

constexpr namedRow namedRows[] = {
    {1, "SHIFT"},          {2, "CTRL"},           {3, "ALT"},           {4, "CAPSLOCK"},
    {5, "KP_NUMLOCK"},     {6, "SCROLLLOCK"},     {7, "PAUSE"},         {8, "BACKSPACE"},
    {9, "TAB"},            {10, "ENTER"},         {11, "KP_PLUS"},      {12, "KP_MINUS"},
    {13, "KP_ENTER"},      {14, "KP_DEL"},        {16, "KP_INS"},       {17, "KP_END"},
    {18, "KP_DOWNARROW"},  {19, "KP_PGDN"},       {20, "KP_LEFTARROW"}, {21, "KP_5"},
    {22, "KP_RIGHTARROW"}, {23, "KP_HOME"},       {24, "KP_UPARROW"},   {25, "KP_PGUP"},
    {26, "CONSOLE"},       {27, "ESCAPE"},        {28, "F1"},           {29, "F2"},
    {30, "F3"},            {31, "F4"},            {32, "SPACE"},        {59, "SEMICOLON"},
    {127, "DEL"},          {128, "EURO"},         {129, "SHIFT"},       {130, "CTRL"},
    {131, "ALT"},          {132, "F5"},           {133, "F6"},          {134, "F7"},
    {135, "F8"},           {136, "CIRCUMFLEX"},   {137, "MWHEELUP"},    {139, "MWHEELDOWN"},
    {141, "MOUSE1"},       {142, "MOUSE2"},       {143, "INS"},         {144, "HOME"},
    {145, "PGUP"},         {149, "F9"},           {150, "F10"},         {151, "F11"},
    {152, "F12"},          {155, "SHIFT_ENTER"},  {157, "END"},         {158, "PGDN"},
    {160, "SHIFT_SPACE"},  {164, "SHIFT_KP_ENTER"}, {166, "MOUSE3"},    {167, "MOUSE4"},
    {168, "MOUSE5"},       {170, "UPARROW"},      {171, "DOWNARROW"},   {172, "LEFTARROW"},
    {173, "RIGHTARROW"},   {215, "KP_STAR"},      {247, "KP_SLASH"},
};

constexpr const char* joyNames[32] = {
    "JOY0",  "JOY1",  "JOY2",  "JOY3",  "JOY4",  "JOY5",  "JOY6",  "JOY7",
    "JOY8",  "JOY9",  "JOY10", "JOY11", "JOY12", "JOY13", "JOY14", "JOY15",
    "JOY16", "JOY17", "JOY18", "JOY19", "JOY20", "JOY21", "JOY22", "JOY23",
    "JOY24", "JOY25", "JOY26", "JOY27", "JOY28", "JOY29", "JOY30", "JOY31"};
constexpr const char* auxNames[32] = {
    "AUX0",  "AUX1",  "AUX2",  "AUX3",  "AUX4",  "AUX5",  "AUX6",  "AUX7",
    "AUX8",  "AUX9",  "AUX10", "AUX11", "AUX12", "AUX13", "AUX14", "AUX15",
    "AUX16", "AUX17", "AUX18", "AUX19", "AUX20", "AUX21", "AUX22", "AUX23",
    "AUX24", "AUX25", "AUX26", "AUX27", "AUX28", "AUX29", "AUX30", "AUX31"};

constexpr std::array<keyname_t, MAX_KEYS> BuildKeynames() {
  std::array<keyname_t, MAX_KEYS> t{};
  for (int i = 0; i < MAX_KEYS; i++) {
    t[i] = {static_cast<unsigned short>(i), static_cast<unsigned short>(i), nullptr, i};
  }
  // Upper and lower case of ASCII and Latin-1 letters share one state index.
  const auto pair = [&t](int upper, int lower) {
    t[lower].stateIndex = static_cast<unsigned short>(upper);
    t[upper].lower = static_cast<unsigned short>(lower);
  };
  for (int i = 0; i < 26; i++) pair(65 + i, 97 + i);
  for (int i = 0; i < 23; i++) pair(192 + i, 224 + i);
  for (int i = 0; i < 7; i++) pair(216 + i, 248 + i);
  pair(138, 154);
  pair(140, 156);
  pair(159, 255);
  t[0].lower = 0;
  t[160].lower = 0;
  t[164].lower = 0;
  for (int i = 175; i <= 190; i++) t[i].lower = 0;
  for (const namedRow& n : namedRows) t[n.row].name = n.name;
  t[K_SHIFT_ENTER].keynum = K_ENTER;
  t[K_SHIFT_SPACE].keynum = K_SPACE;
  t[K_SHIFT_KP_ENTER].keynum = K_KP_ENTER;
  for (int i = 0; i < 32; i++) {
    t[K_JOY0 + i].name = joyNames[i];
    t[K_AUX0 + i].name = auxNames[i];
  }
  return t;
}

}  // namespace

constexpr std::array<keyname_t, MAX_KEYS> keynames = BuildKeynames();

namespace {

bool InRange(int keynum) { return keynum >= 0 && keynum < MAX_KEYS; }
int StateIndex(int keynum) { return keynames[keynum].stateIndex; }

const char* HexName(int keynum) {
  snprintf(nameBuffer, sizeof(nameBuffer), "0x%02X", keynum & 0xff);
  return nameBuffer;
}

const char* BadKeyText(int keynum) { return keynum == -1 ? "<KEY NOT FOUND>" : "<OUT OF RANGE>"; }

void SetArchiveModified() { cvar_modifiedFlags |= CVAR_ARCHIVE; }

// The release half of a key event; also what Key_ClearStates runs for every held key.
void CL_KeyUpEvent(int key, unsigned time) {
  kg.keys[StateIndex(key)].down = 0;
  if (key == K_CONSOLE || (key == K_ESCAPE && kg.keys[K_SHIFT].down)) return;
  CL_ParseBinding(key, qfalse, time);
  if (keyCatchers & CATCHER_MENUS) _UI_KeyEvent(key, 0);
}

bool IsMenuToggle(const char* cmd) {
  return !Y_stricmp(cmd, "toggleconsole") || !Y_stricmp(cmd, "togglemenu");
}

// The name a binding is written under: one that reads back to the same key. A double quote
// cannot stand between quotes, and a name shared by two keys reads back as the first.
const char* ConfigKeyName(int keynum) {
  const char* name = Key_KeynumToString(keynum);
  const int back = Key_StringToKeynum(name);
  if (strchr(name, '"') || back < 0 || StateIndex(back) != keynum) return HexName(keynum);
  return name;
}

// The longest binding whose "bind" line, written for the key (by its state index), is a
// command the next start runs rather than one it drops as too long.
size_t BindingRoom(int keynum) {
  return MAX_CMD_LINE - 1 - strlen("bind \"\" \"\"") - strlen(ConfigKeyName(keynum));
}

// ---- commands ----------------------------------------------------------------------------------

void Key_Bind_f() {
  const int c = Cmd_Argc();
  if (c < 2) {
    Com_Printf("bind <key> [command] : attach a command to a key\n");
    return;
  }
  const int b = Key_StringToKeynum(Cmd_Argv(1));
  if (b == -1) {
    Com_Printf("\"%s\" isn't a valid key\n", Cmd_Argv(1));
    return;
  }
  if (c == 2) {
    const char* binding = kg.keys[StateIndex(b)].binding;
    if (binding && binding[0]) {
      Com_Printf("^9Bind ^7%s = ^9\"^7%s^9\"^7\n", Key_KeynumToString(b), binding);
    } else {
      Com_Printf("\"%s\" is not bound\n", Cmd_Argv(1));
    }
    return;
  }
  // A binding the configuration file could not carry would be lost at the next start.
  const char* binding = Cmd_ArgsFrom(2);
  const size_t room = BindingRoom(StateIndex(b));
  if (strlen(binding) > room) {
    Com_Printf("bind: a command for %s can have at most %u characters, not %u; not bound\n",
               Key_KeynumToString(b), static_cast<unsigned>(room),
               static_cast<unsigned>(strlen(binding)));
    return;
  }
  Key_SetBinding(b, binding);
}

void Key_Unbind_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("unbind <key> : remove commands from a key\n");
    return;
  }
  const int b = Key_StringToKeynum(Cmd_Argv(1));
  if (b == -1) {
    Com_Printf("\"%s\" isn't a valid key\n", Cmd_Argv(1));
    return;
  }
  Key_SetBinding(b, "");
}

void Key_Unbindall_f() {
  for (int i = 0; i < MAX_KEYS; i++) {
    if (kg.keys[i].binding) Key_SetBinding(i, "");
  }
}

void Key_Bindlist_f() {
  for (int i = 0; i < MAX_KEYS; i++) {
    const char* binding = kg.keys[i].binding;
    if (!binding || !binding[0]) continue;
    // Both names may be made up in the one name buffer.
    char ascii[sizeof(nameBuffer)];
    Y_strncpyz(ascii, Key_KeynumToAscii(i), sizeof(ascii));
    Com_Printf("^9Key ^7%s (%s) = ^9\"^7%s^9\"^7\n", ascii, Key_KeynumToString(i), binding);
  }
}

void Key_CompleteUnbind(char* args, int argNum) {
  char sep[] = " ";
  if (argNum == 2 && Com_SkipTokens(args, 1, sep) > args) Field_CompleteKeyname();
}

void Key_CompleteBind(char* args, int argNum) {
  char sep[] = " ";
  if (argNum == 2) {
    if (Com_SkipTokens(args, 1, sep) > args) Field_CompleteKeyname();
  } else if (argNum >= 3) {
    char* p = Com_SkipTokens(args, 2, sep);
    if (p > args) Field_CompleteCommand(p, qtrue, qtrue);
  }
}

}  // namespace

// ---- state and names ---------------------------------------------------------------------------

int Key_GetCatcher() { return keyCatchers; }

void Key_SetCatcher(int catcher) {
  if (catcher != keyCatchers) Key_ClearStates();
  keyCatchers = catcher;
}

void Key_ClearStates() {
  for (int i = 0; i < MAX_KEYS; i++) {
    // Released under the number it was pressed with, so that the button the press held
    // (which knows the key by that number) is let go of.
    if (kg.keys[i].down) CL_KeyUpEvent(kg.keys[i].pressedAs, 0);
    kg.keys[i].down = 0;
  }
}

int Key_IsDown(int keynum) { return InRange(keynum) ? kg.keys[StateIndex(keynum)].down : 0; }

const char* Key_GetBinding(int keynum) { return InRange(keynum) ? kg.keys[keynum].binding : ""; }

void Key_SetBinding(int keynum, const char* binding) {
  if (!InRange(keynum)) return;
  keyState_t& k = kg.keys[StateIndex(keynum)];
  if (k.binding) Z_Free(k.binding);
  k.binding = binding ? CopyString(binding) : nullptr;
  SetArchiveModified();
}

int Key_GetOverstrikeMode() { return kg.overstrike; }
void Key_SetOverstrikeMode(int state) { kg.overstrike = state; }

int Key_StringToKeynum(const char* str) {
  if (!str || !str[0]) return -1;
  if (!str[1]) return keynames[static_cast<unsigned char>(str[0])].stateIndex;
  for (const keyname_t& k : keynames) {
    if (k.name && !Y_stricmp(str, k.name)) return k.keynum;
  }
  if (strlen(str) == 4) {
    const int n = Com_HexStrToInt(str);
    if (n >= 0) return n;
  }
  return -1;
}

const char* Key_KeynumToString(int keynum) {
  if (!InRange(keynum)) return BadKeyText(keynum);
  if (keynames[keynum].name) return keynames[keynum].name;
  if (keynum >= 1 && keynum <= 255 && keynames[keynum].lower) {
    nameBuffer[0] = static_cast<char>(StateIndex(keynum));
    nameBuffer[1] = 0;
    return nameBuffer;
  }
  return HexName(keynum);
}

const char* Key_KeynumToAscii(int keynum) {
  if (!InRange(keynum)) return BadKeyText(keynum);
  if (keynum >= 1 && keynum <= 255 && keynames[keynum].lower) {
    int c = StateIndex(keynum);
    if (keynum == K_SPACE) c = 160;
    else if (keynum == K_ENTER) c = 155;
    else if (keynum == K_KP_ENTER) c = 164;
    nameBuffer[0] = static_cast<char>(c);
    nameBuffer[1] = 0;
    return nameBuffer;
  }
  return keynames[keynum].name ? keynames[keynum].name : HexName(keynum);
}

void Key_KeynameCompletion(void (*callback)(const char* s)) {
  for (const keyname_t& k : keynames) {
    if (k.name) callback(k.name);
  }
}

void Key_WriteBindings(fileHandle_t f) {
  FS_Printf(f, "unbindall\n");
  for (int i = 0; i < MAX_KEYS; i++) {
    const char* binding = kg.keys[i].binding;
    if (!binding || !binding[0]) continue;
    // Written between quotes on one line: a quote or a line break inside would end it early
    // and run the rest as commands on the next start.
    if (strpbrk(binding, "\"\n\r")) {
      Com_Printf("^3WARNING: the binding of %s holds a quote or a line break and is not written\n",
                 Key_KeynumToString(i));
      continue;
    }
    if (strlen(binding) > BindingRoom(i)) {
      Com_Printf("^3WARNING: the binding of %s is too long to write to file\n",
                 Key_KeynumToString(i));
      continue;
    }
    FS_Printf(f, "bind \"%s\" \"%s\"\n", ConfigKeyName(i), binding);
  }
}

void CL_InitKeyCommands() {
  Cmd_AddCommand("bind", Key_Bind_f);
  Cmd_SetCommandCompletionFunc("bind", Key_CompleteBind);
  Cmd_AddCommand("unbind", Key_Unbind_f);
  Cmd_SetCommandCompletionFunc("unbind", Key_CompleteUnbind);
  Cmd_AddCommand("unbindall", Key_Unbindall_f);
  Cmd_AddCommand("bindlist", Key_Bindlist_f);
}

void Key_ResetState() {
  for (keyState_t& k : kg.keys) {
    if (k.binding) Z_Free(k.binding);
    k = keyState_t{};
  }
  kg.overstrike = 0;
  keyCatchers = 0;
}

// ---- events ----------------------------------------------------------------------------------------

void CL_KeyEvent(int key, int down, unsigned time) {
  // The platform makes the numbers, but a stray one must not index past the table.
  if (!InRange(key)) return;
  if (down) {
    CL_KeyDownEvent(key, time);
  } else {
    CL_KeyUpEvent(key, time);
  }
}

void CL_KeyDownEvent(int key, unsigned time) {
  if (!InRange(key)) return;
  kg.keys[StateIndex(key)].down = 1;
  kg.keys[StateIndex(key)].pressedAs = key;
  if (key == K_CONSOLE || (key == K_ESCAPE && kg.keys[K_SHIFT].down)) {
    Con_ToggleConsole_f();
    Key_ClearStates();
    return;
  }
  // Any key skips a film, Escape included.
  if ((cls.state == CONN_CINEMATIC || CL_IsRunningInGameCinematic()) && !keyCatchers) {
    SCR_StopCinematic(1);
    return;
  }
  if (key == K_ESCAPE) {
    if (keyCatchers & CATCHER_CONSOLE) {
      Con_ToggleConsole_f();
      Key_ClearStates();
    } else if (keyCatchers & CATCHER_MENUS) {
      _UI_KeyEvent(K_ESCAPE, 1);
    } else if (cls.state == CONN_ACTIVE) {
      if (cls.uiStarted) UI_SetActiveMenu("ingame", nullptr);
    } else {
      CL_Disconnect_f();
      if (cls.uiStarted) UI_SetActiveMenu("mainMenu", nullptr);
    }
    return;
  }
  CL_ParseBinding(key, qtrue, time);
  if (keyCatchers & CATCHER_CONSOLE) {
    Console_Key(key);
  } else if (keyCatchers & CATCHER_MENUS) {
    _UI_KeyEvent(key, 1);
  } else if (cls.state == CONN_DISCONNECTED) {
    Console_Key(key);
  }
}

void CL_ParseBinding(int key, qboolean down, unsigned time) {
  if (!InRange(key)) return;
  if (cls.state == CONN_DISCONNECTED && !keyCatchers) return;
  const char* binding = kg.keys[StateIndex(key)].binding;
  if (!binding || !binding[0]) return;
  char buf[MAX_STRING_CHARS];
  Y_strncpyz(buf, binding, sizeof(buf));
  for (char* p = buf; p;) {
    char* end = strchr(p, ';');
    if (end) *end++ = 0;
    while (*p && *p <= ' ') p++;
    if (p[0] == '+') {
      // A held button must be let go of even when the console or a menu took the keys.
      if (!keyCatchers) {
        Cbuf_AddText(va("%c%s %d %d\n", down ? '+' : '-', p + 1, key, static_cast<int>(time)));
      } else if (!down && cls.state != CONN_DISCONNECTED) {
        Cbuf_AddText(va("-%s %d %d\n", p + 1, key, static_cast<int>(time)));
      }
    } else if (down && p[0]) {
      if (!keyCatchers || (keyCatchers == CATCHER_MENUS && IsMenuToggle(p))) {
        Cbuf_AddText(p);
        Cbuf_AddText("\n");
      }
    }
    p = end;
  }
}

void CL_CharEvent(int key) {
  // These belong to the console key.
  if (key == '`' || key == '~' || key == 127) return;
  if (keyCatchers & CATCHER_CONSOLE) {
    Field_CharEvent(&g_consoleField, key);
  } else if (keyCatchers & CATCHER_MENUS) {
    _UI_KeyEvent(key | K_CHAR_FLAG, 1);
  } else if (cls.state == CONN_DISCONNECTED) {
    Field_CharEvent(&g_consoleField, key);
  }
}
