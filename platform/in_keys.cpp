// The physical keys' engine key numbers: the keys of a standard keyboard by their place,
// printable keys as the characters of a US layout, the others by name.
#include "platform/in_local.h"
#include "shared/q_keycodes.h"

#include <SDL_scancode.h>

namespace {

struct keyRow_t {
  SDL_Scancode scancode;
  int key;
};

constexpr keyRow_t keyRows[] = {
    // the top row
    {SDL_SCANCODE_GRAVE, '`'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'}, {SDL_SCANCODE_4, '4'}, {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'}, {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_MINUS, '-'},
    {SDL_SCANCODE_EQUALS, '='}, {SDL_SCANCODE_BACKSLASH, '\\'},
    // the letter rows
    {SDL_SCANCODE_Q, 'q'}, {SDL_SCANCODE_W, 'w'}, {SDL_SCANCODE_E, 'e'}, {SDL_SCANCODE_R, 'r'},
    {SDL_SCANCODE_T, 't'}, {SDL_SCANCODE_Y, 'y'}, {SDL_SCANCODE_U, 'u'}, {SDL_SCANCODE_I, 'i'},
    {SDL_SCANCODE_O, 'o'}, {SDL_SCANCODE_P, 'p'}, {SDL_SCANCODE_LEFTBRACKET, '['},
    {SDL_SCANCODE_RIGHTBRACKET, ']'},
    {SDL_SCANCODE_A, 'a'}, {SDL_SCANCODE_S, 's'}, {SDL_SCANCODE_D, 'd'}, {SDL_SCANCODE_F, 'f'},
    {SDL_SCANCODE_G, 'g'}, {SDL_SCANCODE_H, 'h'}, {SDL_SCANCODE_J, 'j'}, {SDL_SCANCODE_K, 'k'},
    {SDL_SCANCODE_L, 'l'}, {SDL_SCANCODE_SEMICOLON, ';'}, {SDL_SCANCODE_APOSTROPHE, '\''},
    {SDL_SCANCODE_NONUSHASH, '\\'},  // the key beside return on international keyboards
    {SDL_SCANCODE_NONUSBACKSLASH, '<'},  // the key left of z
    {SDL_SCANCODE_Z, 'z'}, {SDL_SCANCODE_X, 'x'}, {SDL_SCANCODE_C, 'c'}, {SDL_SCANCODE_V, 'v'},
    {SDL_SCANCODE_B, 'b'}, {SDL_SCANCODE_N, 'n'}, {SDL_SCANCODE_M, 'm'},
    {SDL_SCANCODE_COMMA, ','}, {SDL_SCANCODE_PERIOD, '.'}, {SDL_SCANCODE_SLASH, '/'},
    // the numeric pad
    {SDL_SCANCODE_KP_0, K_KP_INS}, {SDL_SCANCODE_KP_1, K_KP_END},
    {SDL_SCANCODE_KP_2, K_KP_DOWNARROW}, {SDL_SCANCODE_KP_3, K_KP_PGDN},
    {SDL_SCANCODE_KP_4, K_KP_LEFTARROW}, {SDL_SCANCODE_KP_5, K_KP_5},
    {SDL_SCANCODE_KP_6, K_KP_RIGHTARROW}, {SDL_SCANCODE_KP_7, K_KP_HOME},
    {SDL_SCANCODE_KP_8, K_KP_UPARROW}, {SDL_SCANCODE_KP_9, K_KP_PGUP},
    {SDL_SCANCODE_KP_PERIOD, K_KP_DEL}, {SDL_SCANCODE_KP_ENTER, K_KP_ENTER},
    {SDL_SCANCODE_KP_MINUS, K_KP_MINUS}, {SDL_SCANCODE_KP_DIVIDE, K_KP_SLASH},
    {SDL_SCANCODE_KP_MULTIPLY, K_KP_STAR}, {SDL_SCANCODE_KP_PLUS, K_KP_PLUS},
    {SDL_SCANCODE_NUMLOCKCLEAR, K_KP_NUMLOCK},
    // editing and movement
    {SDL_SCANCODE_SPACE, K_SPACE}, {SDL_SCANCODE_BACKSPACE, K_BACKSPACE}, {SDL_SCANCODE_TAB, K_TAB},
    {SDL_SCANCODE_RETURN, K_ENTER}, {SDL_SCANCODE_ESCAPE, K_ESCAPE}, {SDL_SCANCODE_DELETE, K_DEL},
    {SDL_SCANCODE_INSERT, K_INS}, {SDL_SCANCODE_PAGEUP, K_PGUP}, {SDL_SCANCODE_PAGEDOWN, K_PGDN},
    {SDL_SCANCODE_HOME, K_HOME}, {SDL_SCANCODE_END, K_END},
    {SDL_SCANCODE_UP, K_UPARROW}, {SDL_SCANCODE_DOWN, K_DOWNARROW},
    {SDL_SCANCODE_RIGHT, K_RIGHTARROW}, {SDL_SCANCODE_LEFT, K_LEFTARROW},
    // function keys
    {SDL_SCANCODE_F1, K_F1}, {SDL_SCANCODE_F2, K_F2}, {SDL_SCANCODE_F3, K_F3},
    {SDL_SCANCODE_F4, K_F4}, {SDL_SCANCODE_F5, K_F5}, {SDL_SCANCODE_F6, K_F6},
    {SDL_SCANCODE_F7, K_F7}, {SDL_SCANCODE_F8, K_F8}, {SDL_SCANCODE_F9, K_F9},
    {SDL_SCANCODE_F10, K_F10}, {SDL_SCANCODE_F11, K_F11}, {SDL_SCANCODE_F12, K_F12},
    // modifiers; both control keys are the one control key
    {SDL_SCANCODE_LSHIFT, K_SHIFT}, {SDL_SCANCODE_RSHIFT, K_SHIFT},
    {SDL_SCANCODE_CAPSLOCK, K_CAPSLOCK}, {SDL_SCANCODE_LCTRL, K_CTRL},
    {SDL_SCANCODE_RCTRL, K_CTRL}, {SDL_SCANCODE_LALT, K_ALT}, {SDL_SCANCODE_RALT, K_ALT},
    // the extra keys; print screen is the one key without a name
    {SDL_SCANCODE_SCROLLLOCK, K_SCROLLLOCK}, {SDL_SCANCODE_PRINTSCREEN, 15},
    {SDL_SCANCODE_PAUSE, K_PAUSE},
};

struct keyTable_t {
  int key[IN_NUM_SCANCODES] = {};
  constexpr keyTable_t() {
    for (const keyRow_t& row : keyRows) {
      key[row.scancode] = row.key;
    }
  }
};
constexpr keyTable_t keyconv;

}  // namespace

int IN_KeyForScancode(int scancode) {
  if (scancode < 0 || scancode >= IN_NUM_SCANCODES) {
    return 0;
  }
  return keyconv.key[scancode];
}
