// Menu scripts: the runner, the budget of steps one call's scripts share, and the library's 32
// script commands; words it does not know go to the game's script runner through the display
// context.
#include "menus/ui_shared.h"

namespace {

// Sound channels of the script commands: interface sounds, voices, the focus sound.
constexpr int CHAN_SCRIPT_SOUND = 0;
constexpr int CHAN_SCRIPT_VOICE = 3;
constexpr int CHAN_FOCUS_SOUND = 9;

// Scripts run and commands read in one call into the menus; real menus take a few hundred.
constexpr int MAX_SCRIPT_STEPS = 10000;

// State shared by nested scripts. depth counts the live UI_ScriptCascade objects, and stepsLeft
// goes to -1 once its warning has been printed.
struct {
  int depth = 0;
  int stepsLeft = 0;
  bool nestingWarned = false;
} cascade;

// Nothing writes the go-to menu: the command that opens it always names no menu.
const char GoToMenu[1024] = "";

// Ends the script's parse session however the run leaves, errors of the game's callbacks too.
struct ScriptSession {
  ScriptSession() { COM_BeginParseSession(); }
  ~ScriptSession() { COM_EndParseSession(); }
};

bool Is(const char* a, const char* b) { return Y_stricmp(a, b) == 0; }

void PlaySound(const char** args, int channel) {
  const char* name;
  // The name is read before the callbacks are tested, so the script moves past it even where no
  // sound can be played.
  if (!String_Parse(args, &name) || !DC->registerSound || !DC->startLocalSound) return;
  DC->startLocalSound(DC->registerSound(name, qfalse), channel);
}

// The handlers share one contract: args is the position in the script and moves past what they
// read, qtrue lets the runner go on with the next command, and qfalse ends the run. A missing
// argument makes the command do nothing.
qboolean Script_Activate(itemDef_t*, const char** args) {
  const char *menu, *item;
  if (String_Parse(args, &menu) && String_Parse(args, &item)) Item_ActivateByName(menu, item);
  return qtrue;
}

qboolean Script_Close(itemDef_t*, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) {
    if (Is(name, "all")) Menus_CloseAll();
    else Menus_CloseByName(name);
  }
  return qtrue;
}

qboolean Script_Exec(itemDef_t*, const char** args) {
  const char* text;
  // The text is queued, not run at once, and the " ; " keeps whatever is queued next from joining
  // its last word.
  if (String_Parse(args, &text) && DC->executeText) DC->executeText(EXEC_APPEND, va("%s ; ", text));
  return qtrue;
}

qboolean Script_FadeIn(itemDef_t* item, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) Menu_FadeItemByName(item->parent, name, qfalse);
  return qtrue;
}

qboolean Script_FadeOut(itemDef_t* item, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) Menu_FadeItemByName(item->parent, name, qtrue);
  return qtrue;
}

qboolean Script_Hide(itemDef_t* item, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) Menu_ShowItemByName(item->parent, name, qfalse);
  return qtrue;
}

qboolean Script_Show(itemDef_t* item, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) Menu_ShowItemByName(item->parent, name, qtrue);
  return qtrue;
}

qboolean Script_Open(itemDef_t*, const char** args) {
  const char* name;
  if (String_Parse(args, &name) && name[0]) Menus_ActivateByName(name);
  return qtrue;
}

qboolean Script_OpenGoToMenu(itemDef_t*, const char**) {
  Menus_ActivateByName(GoToMenu);
  return qtrue;
}

qboolean Script_Orbit(itemDef_t* item, const char** args) {
  const char* name;
  float x, y, cx, cy;
  int time;
  // All six values must parse before the item is touched, so an incomplete command has no half
  // effect.
  if (String_Parse(args, &name) && Float_Parse(args, &x) && Float_Parse(args, &y) && Float_Parse(args, &cx) &&
      Float_Parse(args, &cy) && Int_Parse(args, &time))
    Menu_OrbitItemByName(item->parent, name, x, y, cx, cy, time);
  return qtrue;
}

qboolean Script_Play(itemDef_t*, const char** args) {
  PlaySound(args, CHAN_SCRIPT_SOUND);
  return qtrue;
}

qboolean Script_PlayVoice(itemDef_t*, const char** args) {
  PlaySound(args, CHAN_SCRIPT_VOICE);
  return qtrue;
}

qboolean Script_StopVoice(itemDef_t*, const char**) {
  // There is no call to stop a sound; starting the null sound on the voice channel takes the place
  // of the voice.
  if (DC->startLocalSound) DC->startLocalSound(DC->assets.nullSound, CHAN_SCRIPT_VOICE);
  return qtrue;
}

qboolean Script_SetAsset(itemDef_t*, const char** args) {
  const char* name;
  // The name is read only to step over it; left in the script it would be taken for the next
  // command.
  String_Parse(args, &name);
  return qtrue;
}

qboolean Script_SetBackground(itemDef_t* item, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) item->window.background = DC->registerShaderNoMip ? DC->registerShaderNoMip(name) : 0;
  return qtrue;
}

qboolean Script_SetColor(itemDef_t* item, const char** args) {
  const char* which;
  if (!String_Parse(args, &which)) return qtrue;
  float* color = nullptr;
  if (Is(which, "backcolor")) {
    color = item->window.backColor;
    // The flag records that a script has set this colour; the border colour has no such flag.
    item->window.flags |= WINDOW_BACKCOLORSET;
  } else if (Is(which, "forecolor")) {
    color = item->window.foreColor;
    item->window.flags |= WINDOW_FORECOLORSET;
  } else if (Is(which, "bordercolor")) {
    color = item->window.borderColor;
  }
  if (!color) return qtrue;
  // Components are stored as they are read, so "1 0 0" changes three and leaves the fourth as it
  // was.
  for (int i = 0; i < 4; i++) {
    float f;
    if (!Float_Parse(args, &f)) break;
    color[i] = f;
  }
  return qtrue;
}

qboolean Script_SetCvar(itemDef_t*, const char** args) {
  const char *name, *value;
  // The word (NULL) stands for an empty value and clears the cvar.
  if (String_Parse(args, &name) && String_Parse(args, &value) && DC->setCvar)
    DC->setCvar(name, Is(value, "(NULL)") ? "" : value);
  return qtrue;
}

// Moves the focus within the menu of the running item. The old holder loses its flag and runs
// leaveFocus first, then the target gains the flag and runs onFocus. Decorations and an item that
// already has the focus are left alone, so no script or sound is repeated for them.
qboolean Script_SetFocus(itemDef_t* item, const char** args) {
  const char* name;
  if (!String_Parse(args, &name)) return qtrue;
  menuDef_t* menu = item->parent;
  itemDef_t* target = Menu_FindItemByName(menu, name);
  if (!target || (target->window.flags & (WINDOW_DECORATION | WINDOW_HASFOCUS))) return qtrue;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* other = menu->items[i];
    if (other->window.flags & WINDOW_HASFOCUS) {
      // The flag is cleared before the script runs, so a leaveFocus script that sets the focus
      // itself does not find this item still holding it.
      other->window.flags &= ~WINDOW_HASFOCUS;
      if (other->leaveFocus) Item_RunScript(other, other->leaveFocus);
    }
  }
  target->window.flags |= WINDOW_HASFOCUS;
  if (target->onFocus) Item_RunScript(target, target->onFocus);
  if (DC->assets.itemFocusSound && DC->startLocalSound) DC->startLocalSound(DC->assets.itemFocusSound, CHAN_FOCUS_SOUND);
  return qtrue;
}

qboolean Script_SetItemColor(itemDef_t* item, const char** args) {
  const char *name, *which;
  vec4_t color;
  if (!String_Parse(args, &name) || !String_Parse(args, &which)) return qtrue;
  // Unlike Script_SetColor, this needs all four numbers before anything is changed.
  for (float& c : color) {
    if (!Float_Parse(args, &c)) return qtrue;
  }
  UI_SetItemColor(item, name, which, color);
  return qtrue;
}

qboolean Script_SetItemFlag(itemDef_t* item, const char** args) {
  const char* name;
  int bits;
  if (!String_Parse(args, &name) || !Int_Parse(args, &bits)) return qtrue;
  // The bits are added to the flags the item has; this command cannot clear one.
  if (itemDef_t* target = Menu_FindItemByName(item->parent, name)) target->window.flags |= bits;
  return qtrue;
}

qboolean Script_ShowMenu(itemDef_t*, const char** args) {
  const char* name;
  if (String_Parse(args, &name)) Menus_ShowItems(name);
  return qtrue;
}

qboolean Script_Transition(itemDef_t* item, const char** args) {
  const char* name;
  if (!String_Parse(args, &name)) return qtrue;
  rectDef_t from, to;
  int time;
  float amount;
  if (Rect_Parse(args, &from) && Rect_Parse(args, &to) && Int_Parse(args, &time) && Float_Parse(args, &amount))
    Menu_TransitionItemByName(item->parent, name, &from, &to, time, amount);
  else
    UI_Print("^3WARNING: Script_Transition: error parsing '%s'\n", name);
  return qtrue;
}

// As Script_Transition, but the script gives no starting rectangle and null is passed in its
// place.
qboolean Script_Transition2(itemDef_t* item, const char** args) {
  const char* name;
  if (!String_Parse(args, &name)) return qtrue;
  rectDef_t to;
  int time;
  float amount;
  if (Rect_Parse(args, &to) && Int_Parse(args, &time) && Float_Parse(args, &amount))
    Menu_TransitionItemByName(item->parent, name, nullptr, &to, time, amount);
  else
    UI_Print("^3WARNING: Script_Transition2: error parsing '%s'\n", name);
  return qtrue;
}

qboolean Script_SetItemBackground(itemDef_t* item, const char** args) {
  const char *name, *shader;
  if (String_Parse(args, &name) && String_Parse(args, &shader)) Menu_SetItemBackground(item->parent, name, shader);
  return qtrue;
}

qboolean Script_SetItemText(itemDef_t* item, const char** args) {
  const char *name, *text;
  if (String_Parse(args, &name) && String_Parse(args, &text)) Menu_SetItemText(item->parent, name, text);
  return qtrue;
}

qboolean Script_SetItemRect(itemDef_t* item, const char** args) {
  const char* name;
  rectDef_t rect;
  if (!String_Parse(args, &name) || !Rect_Parse(args, &rect)) return qtrue;
  // The name may match several items, and each of them gets the rectangle.
  const int count = Menu_ItemsMatchingGroup(item->parent, name);
  for (int i = 0; i < count; i++) {
    if (itemDef_t* target = Menu_GetMatchingItemByNumber(item->parent, i, name)) target->window.rect = rect;
  }
  return qtrue;
}

// The game's callback decides. If it declines, the script runs on at once; if it accepts, the rest
// of the script is stored with its item for Script_RunDeferred and qfalse ends this run. There is
// one slot, so a later deferral replaces an earlier one.
qboolean Script_Defer(itemDef_t* item, const char** args) {
  if (!DC->deferScript || !DC->deferScript(args)) return qtrue;
  DC->deferredScriptItem = item;
  Y_strncpyz(DC->deferredScript, *args ? *args : "", sizeof(DC->deferredScript));
  return qfalse;
}

qboolean Script_RunDeferred(itemDef_t*, const char**) {
  if (!DC->deferredScriptItem || !DC->deferredScript[0]) return qtrue;
  // The run may defer again and overwrite the stored text.
  char script[MAX_DEFERRED_SCRIPT];
  Y_strncpyz(script, DC->deferredScript, sizeof(script));
  // The script runs for the item that deferred it, not for the one whose script gave this command.
  Item_RunScript(DC->deferredScriptItem, script);
  return qtrue;
}

// Parks the rest of the script in the item and ends the run. For "delay 500 ; close all" at time
// 2000 the item keeps " ; close all" and the time 2500; the leading semicolon does no harm, as
// Item_RunScript skips it.
qboolean Script_Delay(itemDef_t* item, const char** args) {
  int ms;
  if (!Int_Parse(args, &ms)) {
    UI_Print("^3WARNING: Script_Delay: error parsing\n");
    // Without a valid time the rest is dropped, not run early.
    return qfalse;
  }
  item->window.flags |= WINDOW_SCRIPTWAITING;
  item->window.delayTime = DC->realTime + ms;
  item->window.delayedScript = String_Alloc(*args ? *args : "");
  return qfalse;
}

qboolean Script_Transition3(itemDef_t* item, const char** args) {
  const char* name;
  float v[8];
  int time;
  float amount;
  if (!String_Parse(args, &name)) return qtrue;
  for (float& f : v) {
    if (!Float_Parse(args, &f)) return qtrue;
  }
  if (!Int_Parse(args, &time) || !Float_Parse(args, &amount)) return qtrue;
  Menu_Transition3ItemByName(item->parent, name, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], time, amount);
  return qtrue;
}

// Moves the selection by one row and wraps at both ends: with 5 rows, 4 + 1 gives 0 and 0 - 1
// gives 4. An empty feeder is left alone, as it has no row to select.
void StepFeeder(itemDef_t* item, int step) {
  if (!DC->feederCount || !DC->feederSelection) return;
  const int rows = DC->feederCount(item->special);
  if (rows <= 0) return;
  int row = GetCurrentFeederIndex(item) + step;
  if (row >= rows) row = 0;
  if (row < 0) row = rows - 1;
  DC->feederSelection(item->special, row, item);
}

qboolean Script_IncrementFeeder(itemDef_t* item, const char**) {
  StepFeeder(item, 1);
  return qtrue;
}

qboolean Script_DecrementFeeder(itemDef_t* item, const char**) {
  StepFeeder(item, -1);
  return qtrue;
}

}  // namespace

// Item_RunScript searches this from the top and takes the first match. A new command needs its
// entry here and the number in the assertion below raised.
const commandDef_t commandList[] = {
    {"activate", Script_Activate},
    {"close", Script_Close},
    {"exec", Script_Exec},
    {"fadein", Script_FadeIn},
    {"fadeout", Script_FadeOut},
    {"hide", Script_Hide},
    {"open", Script_Open},
    {"openGoToMenu", Script_OpenGoToMenu},
    {"orbit", Script_Orbit},
    {"play", Script_Play},
    {"playVoice", Script_PlayVoice},
    {"stopVoice", Script_StopVoice},
    {"setasset", Script_SetAsset},
    {"setbackground", Script_SetBackground},
    {"setcolor", Script_SetColor},
    {"setcvar", Script_SetCvar},
    {"setfocus", Script_SetFocus},
    {"setitemcolor", Script_SetItemColor},
    {"setitemflag", Script_SetItemFlag},
    {"show", Script_Show},
    {"showMenu", Script_ShowMenu},
    {"transition", Script_Transition},
    {"transition2", Script_Transition2},
    {"setitembackground", Script_SetItemBackground},
    {"setitemtext", Script_SetItemText},
    {"setitemrect", Script_SetItemRect},
    {"defer", Script_Defer},
    {"rundeferred", Script_RunDeferred},
    {"delay", Script_Delay},
    {"transition3", Script_Transition3},
    {"incrementfeeder", Script_IncrementFeeder},
    {"decrementfeeder", Script_DecrementFeeder},
};
const int scriptCommandCount = sizeof(commandList) / sizeof(commandList[0]);
static_assert(sizeof(commandList) / sizeof(commandList[0]) == 32);

// Only the outermost object refills the budget. Scripts started from within other scripts share
// what is left, so a loop of scripts that start one another comes to an end.
UI_ScriptCascade::UI_ScriptCascade() {
  if (cascade.depth++ == 0) {
    cascade.stepsLeft = MAX_SCRIPT_STEPS;
    cascade.nestingWarned = false;
  }
}

UI_ScriptCascade::~UI_ScriptCascade() { cascade.depth--; }

// The first 10000 calls of a cascade return true. The next one prints the warning and sets the
// counter to -1, and from then on calls return false in silence.
bool UI_ScriptStep() {
  if (cascade.stepsLeft > 0) {
    cascade.stepsLeft--;
    return true;
  }
  if (cascade.stepsLeft == 0) {
    cascade.stepsLeft = -1;
    UI_Print("^3WARNING: menu scripts: more than %d scripts and commands in one call, the rest not run\n",
             MAX_SCRIPT_STEPS);
  }
  return false;
}

// Warns once per cascade, as one runaway script could hit the limit many times; at most 64
// characters of it are shown.
void UI_ScriptNestedTooDeeply(const char* where, const char* script) {
  if (cascade.nestingWarned) return;
  cascade.nestingWarned = true;
  UI_Print("^3WARNING: %s: scripts nested too deeply, \"%.64s\" not run\n", where, script ? script : "");
}

// Reads a word, looks it up and lets its handler read the arguments from the same position, until
// the text ends, the budget is spent or a handler returns qfalse. The item and script may be null.
void Item_RunScript(itemDef_t* item, const char* script) {
  // Set before the early returns. The game's runner below is given no item, so this is where the
  // current one can be found.
  if (DC) DC->runningItem = item;
  if (!item || !script || !script[0] || !DC) return;
  UI_ScriptCascade call;
  if (!UI_ScriptStep()) return;
  // Focus and feeder scripts can start one another without end; a run nested as deep as the
  // parse-session stack goes is refused rather than ending the program.
  if (parseDataCount >= MAX_PARSE_SESSIONS - 1) {
    UI_ScriptNestedTooDeeply("Item_RunScript", script);
    return;
  }
  // Opened only after the depth check, as opening a session is what uses up a place on that stack.
  ScriptSession session;
  const char* p = script;
  for (;;) {
    // The 0 forbids crossing a line break, so a script is read as a single line.
    const char* token = COM_ParseExt(&p, 0);
    if (!token[0] || !UI_ScriptStep()) break;
    const char* command = String_Alloc(token);
    if (!command) break;
    // Semicolons standing alone only separate commands, though each has already cost a step.
    if (command[0] == ';' && !command[1]) continue;
    const commandDef_t* found = nullptr;
    for (const commandDef_t& c : commandList) {
      if (Y_stricmp(command, c.name) == 0) {
        found = &c;
        break;
      }
    }
    qboolean more;
    if (found) more = found->handler(item, &p);
    else more = DC->runScript ? DC->runScript(&p) : qtrue;
    // The parser sets p to null at the end of the text, so it must not be read from again.
    if (!more || !p) break;
  }
}
