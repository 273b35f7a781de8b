// The demo's key bindings: the keys a player expects, written into the base's default.cfg.
#include "demo/demo_base.h"

// The text is appended directly to the settings main puts in default.cfg, which already end in a
// newline. Each line here needs its own newline too, or two commands would run together.
std::string DemoKeyBindings() {
  // The inner quotes keep a command with a space, such as "save quick", together as one binding.
  // In Quake-style consoles a leading + marks a held action that ends on key release, while
  // "centerview" runs once per press.
  return "// Keys. Shift+Escape opens the console and Escape the menu; neither is a binding.\n"
         "bind w \"+forward\"\n"
         "bind s \"+back\"\n"
         "bind a \"+moveleft\"\n"
         "bind d \"+moveright\"\n"
         "bind UPARROW \"+forward\"\n"
         "bind DOWNARROW \"+back\"\n"
         "bind LEFTARROW \"+left\"\n"
         "bind RIGHTARROW \"+right\"\n"
         "bind PGUP \"+lookup\"\n"
         "bind PGDN \"+lookdown\"\n"
         "bind END \"centerview\"\n"
         "bind SPACE \"+moveup\"\n"
         "bind c \"+movedown\"\n"
         "bind CTRL \"+movedown\"\n"
         "bind e \"+use\"\n"
         "bind MOUSE1 \"+attack\"\n"
         "bind F5 \"save quick\"\n"
         "bind F9 \"load quick\"\n"
         "bind F12 \"screenshot\"\n"
         "// The mouse turns and looks.\n"
         "seta cl_freelook 1\n";
}
