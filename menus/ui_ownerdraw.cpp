// The game's owner-drawn items: the version text, the effect colour chooser, the data pad, the
// selected savegame's level shot, the crosshair chooser, the video information and the prompt
// shown while a key binding waits for its key.
#include <cstring>

#include "menus/ui_local.h"

namespace {

// This is the highest index and not a count: choices run from 0 to 8, and crosshairShader is
// indexed with both ends.
constexpr int kMaxCrosshair = 8;

void DrawVideoInfo(float textX, float textY, float w, float h, float scale, const float* color, int style, int font) {
  const glconfig_t& gl = DC->glconfig;
  const int x = UI_FloatToInt(textX);
  const int y0 = UI_FloatToInt(textY);
  const int limit = w != 0 ? UI_FloatToInt(w) : 0;
  auto line = [&](int y, const char* text) { DC->drawText(x, y, scale, color, text, limit, style, font); };
  line(y0, va("GL_VENDOR: %s", gl.vendor_string ? gl.vendor_string : ""));
  line(y0 + 15, va("GL_VERSION: %s: %s", gl.version_string ? gl.version_string : "",
                   gl.renderer_string ? gl.renderer_string : ""));
  line(y0 + 30, "GL_PIXELFORMAT:");
  line(y0 + 45, va("Color(%d-bits) Z(%d-bits) stencil(%d-bits)", gl.colorBits, gl.depthBits, gl.stencilBits));

  char extensions[4096];
  // The list is copied because the loop below cuts it into words by writing zeros over the spaces.
  // Text beyond the buffer is dropped.
  Y_strncpyz(extensions, gl.extensions_string ? gl.extensions_string : "", sizeof(extensions));
  char* word = extensions;
  for (int k = 0; k < 63 && *word; k++) {
    while (*word == ' ') word++;
    if (!*word) break;
    char* end = std::strchr(word, ' ');
    if (end) *end = 0;
    // Words are placed 16 units apart below the four fixed lines, so the tenth (k = 9) is at y0 +
    // 204.
    const int y = y0 + 60 + 16 * k;
    // A word below the item's height is skipped and not drawn, though the loop still runs on to
    // its end.
    if (y <= textY + h) line(y, word);
    if (!end) break;
    word = end + 1;
  }
}

}  // namespace

void UI_OwnerDraw(float x, float y, float w, float h, float textX, float textY, int ownerDraw, int, int, float,
                  float scale, const float* color, qhandle_t, int textStyle, int font) {
  const float tx = x + textX, ty = y + textY;
  switch (ownerDraw) {
    case 200: {
      // The width is subtracted so that the text ends at tx, whatever its length.
      const int width = UI_TextWidth(HALVEX_VERSION, scale, font);
      DC->drawText(tx - width, ty, scale, color, HALVEX_VERSION, 0, 3, font);
      break;
    }
    case 201:
      DC->drawHandlePic(tx, ty - 14, 128, 8, 0);
      // Each colour step moves the marker by 16 units: an effectsColor of 3 puts it at tx + 56.
      DC->drawHandlePic(tx + 8 + 16 * uiInfo.effectsColor, ty - 16, 16, 12, 0);
      break;
    case 203:
    case 204:
    case 205:
    case 206:
      ui.DrawDatapad(0);
      // The numbers 203 to 206 become data pad parts 1 to 4, drawn over part 0.
      ui.DrawDatapad(ownerDraw - 202);
      break;
    case 236: {
      const int row = s_savegame.saveSelected;
      // The row is checked against both the number of saves and the size of the array. With no
      // valid selection the map name is empty.
      const char* map = row >= 0 && row < s_savegame.saveCount && row < MAX_SAVELOADFILES ? s_savedata[row].saveMapName : "";
      qhandle_t shot = DC->registerShaderNoMip(va("levelshots/%s", map));
      if (!shot) shot = uis.unknownMapShader;
      DC->drawHandlePic(x, y, w, h, shot);
      ui.R_Font_DrawString(UI_FloatToInt(x), UI_FloatToInt(y + h), map, color, font, UI_FloatToInt(w), scale);
      break;
    }
    case 242:
      DC->setColor(color);
      // The index is brought back into range before it is used on the shader array, and the
      // corrected value stays in uiInfo.
      if (uiInfo.currentCrosshair > kMaxCrosshair || uiInfo.currentCrosshair < 0) uiInfo.currentCrosshair = 0;
      DC->drawHandlePic(tx, ty, w, h, DC->crosshairShader[uiInfo.currentCrosshair]);
      // Dropping the tint here keeps it from colouring pictures drawn later.
      DC->setColor(nullptr);
      break;
    case 249:
      DrawVideoInfo(tx, ty, w, h, scale, color, textStyle, font);
      break;
    case 250:
      if (Display_KeyBindPending()) {
        DC->drawText(tx, ty, scale, color, SE_GetString("MENUS_WAITINGFORKEY"), 0, textStyle, font);
      }
      break;
    default:
      break;
  }
}

int UI_OwnerDrawWidth(int ownerDraw, float scale) {
  // Only the key prompt reports a width, and only while a binding waits; other kinds measure as 0.
  if (ownerDraw != 250 || !Display_KeyBindPending()) return 0;
  return UI_TextWidth(SE_GetString("MENUS_WAITINGFORKEY"), scale, 0);
}

qboolean UI_OwnerDrawHandleKey(int ownerDraw, int, float*, int key) {
  if (ownerDraw != 242) return qfalse;
  int& crosshair = uiInfo.currentCrosshair;
  if (key == K_MOUSE2) {
    // Stepping wraps at both ends: the right button goes from 0 to 8, and the keys below go from 8
    // back to 0.
    crosshair = crosshair <= 0 ? kMaxCrosshair : crosshair - 1;
  } else if (key == K_MOUSE1 || key == K_ENTER || key == K_KP_ENTER) {
    crosshair = crosshair >= kMaxCrosshair ? 0 : crosshair + 1;
  } else {
    return qfalse;
  }
  DC->setCvar("cg_drawCrosshair", va("%d", crosshair));
  // The result is qfalse even after a change, so a caller cannot tell from it that the key was
  // used.
  return qfalse;
}
