// Frame read-backs: the reduced grab for the client, the level shot, and the three screenshot
// writers (TGA, JPEG, PNG) with their console commands and time-stamped names.
#include <ctime>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// Reads the finished frame back from GL and turns it into a picture in memory or a file.
// RB_ReadPixels allocates and aligns the buffer, and readBack_t owns it for the length of a
// capture. From there the pixels are either averaged down by ReduceFrame or handed at full size to
// one of three writers with the same signature, which R_ScreenShotCommand calls through a pointer.
// Rows may carry alignment padding, so each path either includes it in its stride, passes it on or
// removes it first. Where the device supports gamma, some paths also put the pixels through
// R_GammaCorrect, as the read-back itself applies none.
constexpr int TGA_HEADER_BYTES = 18;

// Frees a read-back however the capture ends.
struct readBack_t {
  byte* buffer = nullptr;
  byte* start = nullptr;
  int padding = 0;
  readBack_t(int x, int y, int width, int height, int offset) {
    // The offset goes in as the space wanted before the pixels and comes back as where they really
    // start, which alignment may have pushed further on.
    buffer = RB_ReadPixels(x, y, width, height, &offset, &padding);
    start = buffer + offset;
  }
  ~readBack_t() { ri.Free(buffer); }
  // A copy would hold the same pointer and free the buffer twice.
  readBack_t(const readBack_t&) = delete;
  readBack_t& operator=(const readBack_t&) = delete;
};

void WriteTGAHeader(byte* header, int width, int height) {
  std::memset(header, 0, TGA_HEADER_BYTES);
  header[2] = 2;  // uncompressed true colour, origin bottom left
  // Sizes are stored low byte first in two bytes each: 256 becomes 0 and 1, and 640 becomes 128
  // and 2.
  header[12] = static_cast<byte>(width & 255);
  header[13] = static_cast<byte>(width >> 8);
  header[14] = static_cast<byte>(height & 255);
  header[15] = static_cast<byte>(height >> 8);
  header[16] = 24;
}

// Drops each row's padding, so the rows follow one another.
void CompactRows(byte* start, int width, int height, int padding) {
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int row = 1; row < height; row++) {
    std::memmove(start + row * rowBytes, start + row * (rowBytes + padding), rowBytes);
  }
}

// Averages 12 samples of the frame for each pixel of a smaller picture, rows from the bottom.
void ReduceFrame(const readBack_t& frame, byte* out, int outWidth, int outHeight, bool bgr) {
  const int w = glConfig.vidWidth, h = glConfig.vidHeight;
  const size_t stride = static_cast<size_t>(w) * 3 + frame.padding;
  // Each output pixel covers a grid 4 samples wide and 3 high. Reducing 1024x768 to 256x256 makes
  // both scales 1, so every frame pixel is used once; a frame smaller than the grid has pixels
  // sampled repeatedly.
  const float xScale = static_cast<float>(w) / (4.0f * outWidth);
  const float yScale = static_cast<float>(h) / (3.0f * outHeight);
  for (int y = 0; y < outHeight; y++) {
    for (int x = 0; x < outWidth; x++, out += 3) {
      int sum[3] = {0, 0, 0};
      for (int k = 0; k < 3; k++) {
        const byte* row = frame.start + static_cast<int>((3 * y + k) * yScale) * stride;
        for (int m = 0; m < 4; m++) {
          const byte* p = row + static_cast<int>((4 * x + m) * xScale) * 3;
          for (int c = 0; c < 3; c++) sum[c] += p[c];
        }
      }
      // Twelve samples of 255 sum to 3060, which divides back to 255, so the result fits a byte.
      // Swapping the first and third channels gives the blue-first order TGA uses.
      for (int c = 0; c < 3; c++) out[bgr ? 2 - c : c] = static_cast<byte>(sum[c] / 12);
    }
  }
}

// Returns true once the file is written; R_ScreenShotCommand relies on this to choose its message.
typedef bool (*screenshotWriter_t)(int x, int y, int width, int height, const char* fileName);

// The first argument is a keyword or a file name. "levelshot" hands over to R_LevelShot, "silent"
// drops the success message and uses a stamped name, and any other single argument becomes the
// name. No argument, or more than one, also gives a stamped name.
void R_ScreenShotCommand(const char* extension, screenshotWriter_t writer) {
  if (!std::strcmp(ri.Cmd_Argv(1), "levelshot")) {
    R_LevelShot();
    return;
  }
  const bool silent = !std::strcmp(ri.Cmd_Argv(1), "silent");
  char checkname[1024];
  if (!silent && ri.Cmd_Argc() == 2) {
    Com_sprintf(checkname, sizeof(checkname), "screenshots/%s%s", ri.Cmd_Argv(1), extension);
  } else {
    R_ScreenshotFilename(checkname, sizeof(checkname), extension);
    // Stamps have one-second resolution, so a second shot within the same second meets the first
    // one's file and is refused. A name typed by the user is not checked this way.
    if (ri.FS_FileExists(checkname)) {
      Com_Printf("ScreenShot: Couldn't create a file\n");
      return;
    }
  }
  // A failed write is said whatever the argument: no file is not a quiet outcome.
  if (!writer(0, 0, glConfig.vidWidth, glConfig.vidHeight, checkname)) {
    Com_Printf("ScreenShot: failed to write %s\n", checkname);
  } else if (!silent) {
    Com_Printf("Wrote %s\n", checkname);
  }
}

}  // namespace

// The caller owns the returned buffer and must release it with ri.Free. On return, offset and
// padding describe the real layout. For width 5, pack alignment 4 and offset 18, a row takes 16
// bytes with 1 of padding, and in a buffer that is itself 4-aligned the pixels start at 20.
byte* RB_ReadPixels(int x, int y, int width, int height, int* offset, int* padding) {
  R_IssuePendingRenderCommands();  // the frame is read as the queued work leaves it
  GLint packAlign = 1;
  qgl.GetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
  if (packAlign < 1) packAlign = 1;
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + packAlign - 1) / packAlign * packAlign;
  // The extra packAlign - 1 bytes pay for moving the start up to an aligned address, so the last
  // row still fits.
  const size_t bytes = rowBytes * height + *offset + packAlign - 1;
  byte* buffer = static_cast<byte*>(ri.Malloc(static_cast<int>(bytes), TAG_TEMP_WORKSPACE, qfalse, 4));
  const uintptr_t at = reinterpret_cast<uintptr_t>(buffer) + *offset;
  byte* start = reinterpret_cast<byte*>((at + packAlign - 1) / packAlign * packAlign);
  qgl.ReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, start);
  *offset = static_cast<int>(start - buffer);
  *padding = static_cast<int>(rowBytes - static_cast<size_t>(width) * 3);
  return buffer;
}

// The buffer must hold width * height * 3 bytes, filled as RGB from the bottom row up. Gamma is
// applied to the full frame before averaging here, whereas R_LevelShot applies it to the reduced
// picture.
void RE_GetScreenShot(byte* buffer, int width, int height) {
  if (!glConfig.vidWidth || !glConfig.vidHeight) {
    std::memset(buffer, 0, static_cast<size_t>(width) * height * 3);  // no window, no frame
    return;
  }
  readBack_t frame(0, 0, glConfig.vidWidth, glConfig.vidHeight, 0);
  if (glConfig.deviceSupportsGamma) {
    R_GammaCorrect(frame.start, glConfig.vidHeight * (glConfig.vidWidth * 3 + frame.padding));
  }
  ReduceFrame(frame, buffer, width, height, false);
}

void R_LevelShot() {
  // At the main menu there is no level to name the shot after.
  if (!tr.world) {
    Com_Printf("R_LevelShot: no level loaded\n");
    return;
  }
  char checkname[1024];
  Com_sprintf(checkname, sizeof(checkname), "levelshots/%s.tga", tr.world->baseName);
  const int size = 256;
  // 256 * 256 * 3 + 18 makes 196626 bytes, header and pixels in one block so a single write covers
  // both.
  const int fileBytes = size * size * 3 + TGA_HEADER_BYTES;
  byte* file = static_cast<byte*>(ri.Malloc(fileBytes, TAG_TEMP_WORKSPACE, qfalse, 4));
  WriteTGAHeader(file, size, size);
  {
    readBack_t frame(0, 0, glConfig.vidWidth, glConfig.vidHeight, 0);
    ReduceFrame(frame, file + TGA_HEADER_BYTES, size, size, true);
  }
  if (tr.overbrightShift > 0 && glConfig.deviceSupportsGamma) {
    R_GammaCorrect(file + TGA_HEADER_BYTES, size * size * 3);
  }
  const bool ok = R_WriteFile(checkname, file, fileBytes);
  ri.Free(file);
  if (ok) {
    Com_Printf("Wrote %s\n", checkname);
  } else {
    Com_Printf("R_LevelShot: failed to write %s\n", checkname);
  }
}

// Asking for the header's size as offset leaves at least 18 bytes before the pixels, so the header
// can sit directly in front of them wherever alignment put the start. The padding must go before
// the swap, which steps through the picture in threes without regard to rows.
bool R_TakeScreenshot(int x, int y, int width, int height, const char* fileName) {
  readBack_t frame(x, y, width, height, TGA_HEADER_BYTES);
  byte* header = frame.start - TGA_HEADER_BYTES;
  WriteTGAHeader(header, width, height);
  CompactRows(frame.start, width, height, frame.padding);
  const size_t pixelBytes = static_cast<size_t>(width) * height * 3;
  for (size_t i = 0; i < pixelBytes; i += 3) std::swap(frame.start[i], frame.start[i + 2]);
  if (glConfig.deviceSupportsGamma) R_GammaCorrect(frame.start, static_cast<int>(pixelBytes));
  return R_WriteFile(fileName, header, static_cast<int>(pixelBytes) + TGA_HEADER_BYTES);
}

bool R_TakeScreenshotJPEG(int x, int y, int width, int height, const char* fileName) {
  readBack_t frame(x, y, width, height, 0);
  if (glConfig.deviceSupportsGamma) {
    // The rows still have their padding, so the length must count it; RE_SaveJPG is given the
    // padding to step over.
    R_GammaCorrect(frame.start, height * (width * 3 + frame.padding));
  }
  return RE_SaveJPG(fileName, r_screenshotJpegQuality->integer, width, height, frame.start,
                    frame.padding);
}

bool R_TakeScreenshotPNG(int x, int y, int width, int height, const char* fileName) {
  readBack_t frame(x, y, width, height, 0);
  // RE_SavePNG takes no padding argument, so the rows have to be contiguous first. It reports
  // success as 0, which is turned into the true the command expects.
  CompactRows(frame.start, width, height, frame.padding);
  return RE_SavePNG(fileName, frame.start, width, height, 3) == 0;
}

// Uses local time, giving names such as screenshots/shot2001-02-03_04-05-06.jpg. Dashes stand in
// for colons, which Windows does not allow in file names.
void R_ScreenshotFilename(char* buffer, int size, const char* extension) {
  const time_t now = std::time(nullptr);
  char stamp[32] = {};
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", std::localtime(&now));
  Com_sprintf(buffer, size, "screenshots/shot%s%s", stamp, extension);
}

void R_ScreenShot_f() { R_ScreenShotCommand(".jpg", R_TakeScreenshotJPEG); }
void R_ScreenShotTGA_f() { R_ScreenShotCommand(".tga", R_TakeScreenshot); }
void R_ScreenShotPNG_f() { R_ScreenShotCommand(".png", R_TakeScreenshotPNG); }
