// Fuzz target for menu input: any menu file, once parsed, gets the cursor moved over its items
// with clicks, drags, wheel steps, editing and binding keys between painted frames on a
// recording display context, without a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/q_keycodes.h"
#include "support/menu_fake_dc.h"

namespace {

const int kKeys[] = {K_MOUSE1,  K_MOUSE2, K_ENTER,    K_DOWNARROW, K_UPARROW, K_LEFTARROW, K_RIGHTARROW,
                     K_PGDN,    K_PGUP,   K_HOME,     K_END,       K_MWHEELUP, K_MWHEELDOWN, K_TAB,
                     'x' | K_CHAR_FLAG,   '7' | K_CHAR_FLAG, K_BACKSPACE | K_CHAR_FLAG, K_DEL, K_INS,
                     K_BACKSPACE, 'F', K_ESCAPE};

void Frame(FakeDC& fake, int& time) {
  time += 160;
  fake.dc.realTime = time;
  fake.calls.clear();
  Menu_PaintAll();
}

void Event(FakeDC& fake, int& time, float x, float y, int key) {
  fake.dc.cursorx = UI_Trunc(x);
  fake.dc.cursory = UI_Trunc(y);
  Display_MouseMove(nullptr, fake.dc.cursorx, fake.dc.cursory);
  menuDef_t* focused = Menu_GetFocused();
  Menu_HandleKey(focused, key, qtrue);
  Frame(fake, time);
  Menu_HandleKey(Menu_GetFocused(), key, qfalse);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeDC fake;
  fake.files["ui/fuzz.menu"] = std::string(reinterpret_cast<const char*>(data), size);
  fake.ParseMenuFile("ui/fuzz.menu");
  fake.feederRows[9] = 40;
  fake.cvars["v"] = std::string(300, 'v');
  int time = 1000;
  for (int m = 0; m < menuCount && m < 4; m++) {
    Menus_ActivateByName(Menus[m].window.name);
    Menus[m].window.flags |= WINDOW_VISIBLE | WINDOW_HASFOCUS;
    for (int i = 0; i < Menus[m].itemCount; i++) Menus[m].items[i]->window.flags |= WINDOW_VISIBLE;
    for (int i = 0; i < Menus[m].itemCount && i < 24; i++) {
      const rectDef_t r = Menus[m].items[i]->window.rect;
      const float points[][2] = {{r.x + r.w / 2, r.y + r.h / 2}, {r.x + r.w - 8, r.y + 8}, {r.x + r.w - 8, r.y + r.h - 8},
                                 {r.x + r.w - 8, r.y + r.h / 2}, {r.x + 8, r.y + r.h - 8}};
      for (int p = 0; p < 5; p++) {
        const int key = kKeys[(i * 5 + p) % (sizeof(kKeys) / sizeof(kKeys[0]))];
        Event(fake, time, points[p][0], points[p][1], key);
      }
      // A press held over a few frames while the cursor drags, then released.
      fake.dc.cursorx = UI_Trunc(points[1][0]);
      fake.dc.cursory = UI_Trunc(points[1][1]);
      Menu_HandleKey(Menu_GetFocused(), K_MOUSE1, qtrue);
      for (int f = 0; f < 4; f++) {
        fake.dc.cursory += 23;
        Frame(fake, time);
      }
      Menu_HandleKey(Menu_GetFocused(), K_MOUSE1, qfalse);
    }
    Event(fake, time, -20, -20, K_MOUSE1);  // outside everything
  }
  return 0;
}
