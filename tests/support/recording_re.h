// A renderer export table for tests that logs every call it gets with its arguments: the
// registrations, the frame, 2D drawing, fonts and the screenshot. Install it into the client's
// re (or any table) and read the calls back in order.
#pragma once

#include <string>
#include <vector>

#include "shared/tr_public.h"

struct ReCall {
  std::string name;          // the slot's name in rendererExport_t, e.g. "DrawStretchPic"
  std::vector<float> args;   // the numeric arguments in order (a colour's four components)
  std::string text;          // a name or text argument
  bool null = false;         // the pointer argument was null (SetColor, EndFrame)
};

namespace RecordingRe {

// What the recorder answers.
struct Settings {
  int vidWidth = 640;
  int vidHeight = 480;
  int stereo = 0;
  bool asian = false;     // Language_IsAsian
  int fontHeight = 20;    // Font_HeightPixels, whatever the scale
  byte screenshotByte = 0x5a;  // GetScreenShot fills the picture with it
};

// Fills the slots the recorder knows (the rest stay as they are) and starts an empty log.
// Shader handles are 100 plus the order of registration; fonts are 1.
void Install(rendererExport_t& table, const Settings& settings = Settings());
std::vector<ReCall>& Calls();
void Clear();
// The calls of one slot, in order.
std::vector<ReCall> Named(const std::string& name);
// The handle a shader name was registered under (0 when it was not).
int ShaderHandle(const std::string& name);

// The character a DrawStretchPic of the 16x16 character grid shows, from its texture
// coordinates; -1 when the call is not a grid cell.
int GridChar(const ReCall& call);

}  // namespace RecordingRe
