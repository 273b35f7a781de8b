// Key binding items: the bindable commands of the controls menus and the two keys the library
// records for each, refreshed from and written to the engine's bindings through the display
// context; the items' painting and the wait for the key to bind.
#include "menus/ui_shared.h"

#include "shared/q_keycodes.h"

const char* const g_bindCommands[NUM_BIND_COMMANDS] = {
    "+altattack", "+attack", "+back", "+force_drain", "+force_grip", "+force_lightning", "+forward",
    "+left", "+lookdown", "+lookup", "+mlook", "+movedown", "+moveleft", "+moveright", "+moveup",
    "+right", "+speed", "+strafe", "+use", "+useforce", "centerview", "cg_thirdperson !", "datapad",
    "exitview", "force_absorb", "force_distract", "force_heal", "force_protect", "force_pull",
    "force_rage", "force_sight", "force_speed", "force_throw", "forcenext", "forceprev", "invnext",
    "invprev", "invuse", "load auto", "load quick", "saberAttackCycle", "save quick", "taunt",
    "uimenu ingameloadmenu", "uimenu ingamesavemenu", "use_medra", "use_electrobinoculars",
    "use_lightamp_goggles", "use_seeker", "use_sentry", "weapnext", "weapon 0", "weapon 1",
    "weapon 10", "weapon 11", "weapon 12", "weapon 13", "weapon 2", "weapon 3", "weapon 4",
    "weapon 5", "weapon 6", "weapon 7", "weapon 8", "weapon 9", "weapprev", "zoom",
};

int g_bindKeys[NUM_BIND_COMMANDS][2];
char g_nameBind[96];
qboolean g_waitingForKey = qfalse;
itemDef_t* g_bindItem = nullptr;

namespace {

constexpr int kConsoleKey = '`';
// The bound keys' names shrink to fit the screen, but never below this.
constexpr float kMinBindScale = 0.1f;

// Every other item of the binding item's menu is greyed while the key is awaited.
void SetOthersInactive(itemDef_t* item, bool inactive) {
  menuDef_t* menu = item ? item->parent : nullptr;
  if (!menu) return;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* other = menu->items[i];
    if (other == item) continue;
    if (inactive) other->window.flags |= WINDOW_INACTIVE;
    else other->window.flags &= ~WINDOW_INACTIVE;
  }
}

void KeyName(int key, char* buffer, int size) {
  buffer[0] = '\0';
  if (DC && DC->keynumToStringBuf) DC->keynumToStringBuf(key, buffer, size);
}

void EndWait() {
  g_waitingForKey = qfalse;
  SetOthersInactive(g_bindItem, false);
}

void Unbind(int key) {
  if (key != -1 && DC->setBinding) DC->setBinding(key, "");
}

}  // namespace

int BindingIDFromName(const char* command) {
  if (!command) return -1;
  for (int i = 0; i < NUM_BIND_COMMANDS; i++) {
    if (Y_stricmp(command, g_bindCommands[i]) == 0) return i;
  }
  return -1;
}

void Controls_GetConfig() {
  if (!DC || !DC->getBindingBuf) return;
  for (int i = 0; i < NUM_BIND_COMMANDS; i++) g_bindKeys[i][0] = g_bindKeys[i][1] = -1;
  // One pass over the keys, lowest first, so each command keeps its two lowest keys.
  for (int key = 0; key < 320; key++) {
    char binding[256] = "";
    DC->getBindingBuf(key, binding, sizeof(binding));
    if (!binding[0]) continue;
    const int id = BindingIDFromName(binding);
    if (id < 0) continue;
    if (g_bindKeys[id][0] == -1) g_bindKeys[id][0] = key;
    else if (g_bindKeys[id][1] == -1) g_bindKeys[id][1] = key;
  }
}

void BindingFromName(const char* command) {
  const int id = BindingIDFromName(command);
  if (id < 0 || g_bindKeys[id][0] == -1) {
    Y_strncpyz(g_nameBind, "???", sizeof(g_nameBind));
    return;
  }
  if (g_bindKeys[id][1] == -1) {
    KeyName(g_bindKeys[id][0], g_nameBind, sizeof(g_nameBind));
    return;
  }
  char first[32], second[32], word[32];
  KeyName(g_bindKeys[id][0], first, sizeof(first));
  KeyName(g_bindKeys[id][1], second, sizeof(second));
  Y_strncpyz(word, SE_GetString("MENUS_KEYBIND_OR"), sizeof(word));
  Com_sprintf(g_nameBind, sizeof(g_nameBind), "%s %s %s", first, word, second);
}

void Item_Bind_Paint(itemDef_t* item) {
  const editFieldDef_t* edit = Item_EditField(item);
  const int limit = edit ? edit->maxPaintChars : 0;
  vec4_t color;
  if ((item->window.flags & WINDOW_HASFOCUS) && item->parent) {
    const float* focus = item->parent->focusColor;
    vec4_t low = {0.8f, 0, 0, 0.8f};
    if (g_bindItem != item) {
      for (int i = 0; i < 4; i++) low[i] = 0.8f * focus[i];
    }
    UI_PulseBetween(focus, low, color);
  } else {
    Item_TextColor(item, &color);
  }
  if (!item->text) {
    const bool on = item->cvar && DC->getCvarValue(item->cvar) != 0;
    DC->drawText(item->textRect.x, item->textRect.y, item->textscale, color, on ? "FIXME 1" : "FIXME 0", limit,
                 item->textStyle, item->iMenuFont);
    return;
  }
  Item_Text_Paint(item);
  BindingFromName(item->cvar);
  const float x = static_cast<float>(UI_Trunc(item->textRect.x + item->textRect.w + 8));
  float scale = item->textscale;
  // Smaller until the names end before the screen's right edge, as far as the floor allows.
  for (int width = UI_TextWidth(g_nameBind, scale, 0); x + width >= SCREEN_WIDTH && scale - 0.05f > kMinBindScale - 0.01f;
       width = UI_TextWidth(g_nameBind, scale, 0)) {
    scale -= 0.05f;
  }
  float y = item->textRect.y;
  if (scale != item->textscale) {
    y += UI_TextHeight(g_nameBind, item->textscale, 0) - UI_TextHeight(g_nameBind, scale, 0);
  }
  DC->drawText(x, y, scale, color, g_nameBind, limit, item->textStyle, item->iMenuFont);
}

void Item_Bind_Ungrey(itemDef_t* item) { SetOthersInactive(item, false); }

qboolean Item_Bind_HandleKey(itemDef_t* item, int key, qboolean down) {
  if (!DC) return qfalse;
  if (!g_waitingForKey) {
    const bool inside = item && UI_CursorInside(item->window.rect);
    if (!item || !down || !((key == K_MOUSE1 && inside) || key == K_ENTER)) return qfalse;
    g_bindItem = item;
    g_waitingForKey = qtrue;
    SetOthersInactive(item, true);
    return qtrue;
  }
  if (!g_bindItem) return qfalse;
  if (key & K_CHAR_FLAG) return qtrue;
  const int id = BindingIDFromName(g_bindItem->cvar);
  switch (key) {
    case K_ESCAPE:
      EndWait();
      return qtrue;
    case kConsoleKey:
      return qtrue;
    case K_BACKSPACE:
      // The engine forgets the keys as well, or they would still run the command and come back
      // into the table when it is next read from the engine.
      if (id >= 0) {
        Unbind(g_bindKeys[id][0]);
        Unbind(g_bindKeys[id][1]);
        g_bindKeys[id][0] = g_bindKeys[id][1] = -1;
      }
      Controls_SetConfig();
      EndWait();
      g_bindItem = nullptr;
      return qtrue;
    default:
      break;
  }
  // A letter arrives as typed, in lower case, but the engine keeps its binding, and hands it
  // back to the table, under the upper-case key: the table holds that one too.
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (auto& keys : g_bindKeys) {
    if (keys[1] == key) keys[1] = -1;
    if (keys[0] == key) {
      keys[0] = keys[1];
      keys[1] = -1;
    }
  }
  if (id >= 0) {
    int* keys = g_bindKeys[id];
    if (keys[0] == -1) {
      keys[0] = key;
    } else if (keys[1] != -1) {
      Unbind(keys[0]);
      Unbind(keys[1]);
      keys[0] = key;
      keys[1] = -1;
    } else {
      keys[1] = key;
    }
  }
  Controls_SetConfig();
  EndWait();
  return qtrue;
}

void Controls_SetConfig() {
  if (!DC || !DC->setBinding) return;
  for (int i = 0; i < NUM_BIND_COMMANDS; i++) {
    for (int key : g_bindKeys[i]) {
      if (key != -1) DC->setBinding(key, g_bindCommands[i]);
    }
  }
}

void Controls_SetDefaults() {
  for (auto& keys : g_bindKeys) keys[0] = keys[1] = -1;
}

qboolean Display_KeyBindPending() { return g_waitingForKey; }
