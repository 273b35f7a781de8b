// Key numbers 0-319: what the platform's input produces and the client's key table names. A
// printable key is its character code; a letter's state and binding live under its upper case.
#pragma once

#define MAX_KEYS 320
#define K_CHAR_FLAG 0x400  // a typed character reaches the menus as a key event with this bit

typedef enum {
  K_SHIFT = 1,
  K_CTRL = 2,
  K_ALT = 3,
  K_CAPSLOCK = 4,
  K_KP_NUMLOCK = 5,
  K_SCROLLLOCK = 6,
  K_PAUSE = 7,
  K_BACKSPACE = 8,
  K_TAB = 9,
  K_ENTER = 10,
  K_KP_PLUS = 11,
  K_KP_MINUS = 12,
  K_KP_ENTER = 13,
  K_KP_DEL = 14,
  K_KP_INS = 16,
  K_KP_END = 17,
  K_KP_DOWNARROW = 18,
  K_KP_PGDN = 19,
  K_KP_LEFTARROW = 20,
  K_KP_5 = 21,
  K_KP_RIGHTARROW = 22,
  K_KP_HOME = 23,
  K_KP_UPARROW = 24,
  K_KP_PGUP = 25,
  K_CONSOLE = 26,
  K_ESCAPE = 27,
  K_F1 = 28,
  K_F2 = 29,
  K_F3 = 30,
  K_F4 = 31,
  K_SPACE = 32,
  K_SEMICOLON = 59,
  K_DEL = 127,
  K_EURO = 128,
  K_SHIFT2 = 129,  // the second keys named "SHIFT", "CTRL" and "ALT"
  K_CTRL2 = 130,
  K_ALT2 = 131,
  K_F5 = 132,
  K_F6 = 133,
  K_F7 = 134,
  K_F8 = 135,
  K_CIRCUMFLEX = 136,
  K_MWHEELUP = 137,
  K_MWHEELDOWN = 139,
  K_MOUSE1 = 141,
  K_MOUSE2 = 142,
  K_INS = 143,
  K_HOME = 144,
  K_PGUP = 145,
  K_F9 = 149,
  K_F10 = 150,
  K_F11 = 151,
  K_F12 = 152,
  K_SHIFT_ENTER = 155,  // named "SHIFT_ENTER"; the name stands for K_ENTER
  K_END = 157,
  K_PGDN = 158,
  K_SHIFT_SPACE = 160,     // the name stands for K_SPACE
  K_SHIFT_KP_ENTER = 164,  // the name stands for K_KP_ENTER
  K_MOUSE3 = 166,
  K_MOUSE4 = 167,
  K_MOUSE5 = 168,
  K_UPARROW = 170,
  K_DOWNARROW = 171,
  K_LEFTARROW = 172,
  K_RIGHTARROW = 173,
  K_KP_STAR = 215,
  K_KP_SLASH = 247,
  K_JOY0 = 256,  // to K_JOY0 + 31
  K_AUX0 = 288,  // to K_AUX0 + 31
} keyNum_t;
