// Screen dissolves: the last frame grabbed into a texture and wiped away over 750 ms by one of
// six effects, masked through the depth buffer so the new frame shows where the masks drew.
#include <cstdlib>
#include <vector>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

constexpr float DISSOLVE_MSEC = 750.0f;

struct dissolve_t {
  int screenWidth, screenHeight;
  int grabWidth, grabHeight;  // the grab's texture: powers of two within the texture limit
  image_t* grabImage;
  image_t* wipeImage;
  image_t* blackImage;
  int startTime;  // 0: no transition
  int effect;
  int startPending;  // the next frame starts the clock
};
dissolve_t Dissolve;
byte bBlack[8 * 8 * 4];

// By effect number; 5 is never chosen.
const char* const effectPictures[7] = {
    "textures/common/dissolve", "textures/common/dissolve", "textures/common/dissolve",
    "textures/common/dissolve", "gfx/2d/iris_mono",         nullptr,
    "gfx/2d/iris_mono_rev",
};

int NextPowerOfTwo(int n) {
  if (IsPowerOfTwo(n)) return n;
  int bits = 0;
  while (n >> bits) bits++;
  return 1 << bits;
}

image_t* FindWipe(const char* name, int wrap) {
  return R_FindImageFile(name, qfalse, qfalse, qfalse, wrap);
}

void DeleteGrab() {
  if (Dissolve.grabImage) R_Images_DeleteImage(Dissolve.grabImage);
  Dissolve.grabImage = nullptr;
}

void EndDissolve() {
  Dissolve.startTime = 0;
  DeleteGrab();
}

// The frame, top row first, in the top-left corner of a power-of-two block, opaque.
void GrabFrame(byte* block, int w2, int h2) {
  const int w = glConfig.vidWidth, h = glConfig.vidHeight;
  qgl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block);
  const size_t packed = static_cast<size_t>(w) * 4, spread = static_cast<size_t>(w2) * 4;
  for (int row = h - 1; row >= 0; row--) {
    std::memmove(block + row * spread, block + row * packed, packed);
    std::memset(block + row * spread + packed, 0, spread - packed);
  }
  std::memset(block + h * spread, 0, (h2 - h) * spread);
  std::vector<byte> temp(packed);
  for (int row = 0; row < h / 2; row++) {
    byte* top = block + row * spread;
    byte* bottom = block + (h - 1 - row) * spread;
    std::memcpy(temp.data(), top, packed);
    std::memcpy(top, bottom, packed);
    std::memcpy(bottom, temp.data(), packed);
  }
  for (size_t i = 3; i < spread * h2; i += 4) block[i] = 255;
}

// One quad of the transition at depth 0: corners top-left, top-right, bottom-right,
// bottom-left in virtual coordinates, each with its texture coordinates.
void Quad(image_t* image, uint32_t state, const float xy[4][2], const float st[4][2]) {
  R_IssuePendingRenderCommands();
  GL_Bind(image);
  GL_State(state);
  GL_Cull(CULL_TWO_SIDED);
  qgl.Color4f(1, 1, 1, 1);
  qgl.Begin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    qgl.TexCoord2f(st[i][0], st[i][1]);
    qgl.Vertex2f(xy[i][0], xy[i][1]);
  }
  qgl.End();
}

float VirtualX(float px) { return px * 640 / Dissolve.screenWidth; }
float VirtualY(float py) { return py * 480 / Dissolve.screenHeight; }

// A box given in virtual coordinates, its texture running from (0, 0) to (1, 1).
void Box(image_t* image, uint32_t state, float x0, float y0, float x1, float y1) {
  const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Quad(image, state, xy, st);
}

constexpr uint32_t MASK_STATE = GLS_SRCBLEND_ZERO | GLS_DSTBLEND_ONE | GLS_DEPTHMASK_TRUE;
constexpr uint32_t WIPE_STATE = MASK_STATE | GLS_ATEST_LT_80;

// A band across the whole screen from pixel a to b (columns, or rows when columns is false),
// its s running from sA at a to sB at b, t along the band.
void Band(bool columns, float a, float b, float sA, float sB) {
  const float W = static_cast<float>(Dissolve.screenWidth), H = static_cast<float>(Dissolve.screenHeight);
  if (columns) {
    const float xy[4][2] = {{VirtualX(a), 0}, {VirtualX(b), 0}, {VirtualX(b), VirtualY(H)}, {VirtualX(a), VirtualY(H)}};
    const float st[4][2] = {{sA, 0}, {sB, 0}, {sB, 1}, {sA, 1}};
    Quad(Dissolve.wipeImage, WIPE_STATE, xy, st);
  } else {
    const float xy[4][2] = {{0, VirtualY(a)}, {VirtualX(W), VirtualY(a)}, {VirtualX(W), VirtualY(b)}, {0, VirtualY(b)}};
    const float st[4][2] = {{sA, 0}, {sA, 1}, {sB, 1}, {sB, 0}};
    Quad(Dissolve.wipeImage, WIPE_STATE, xy, st);
  }
}

void Bar(bool columns, float a, float b) {
  if (columns) {
    Box(Dissolve.blackImage, MASK_STATE, VirtualX(a), 0, VirtualX(b), 480);
  } else {
    Box(Dissolve.blackImage, MASK_STATE, 0, VirtualY(a), 640, VirtualY(b));
  }
}

// The centred square of half side r the iris wipes fill, in virtual coordinates.
void IrisSquare(float r, float* x0, float* y0, float* x1, float* y1) {
  const float cx = static_cast<float>(Dissolve.screenWidth / 2);
  const float cy = static_cast<float>(Dissolve.screenHeight / 2);
  *x0 = VirtualX(cx - r);
  *y0 = VirtualY(cy - r);
  *x1 = VirtualX(cx + r);
  *y1 = VirtualY(cy + r);
  Box(Dissolve.wipeImage, WIPE_STATE, *x0, *y0, *x1, *y1);
}

// Writes depth 0 where the old frame is to stay; false for an effect with no masks.
bool DrawMasks(int p) {
  const float W = static_cast<float>(Dissolve.screenWidth), H = static_cast<float>(Dissolve.screenHeight);
  const float T = Dissolve.wipeImage->width;
  float x0, y0, x1, y1;
  switch (Dissolve.effect) {
    case 0: {
      const float X = W - (W + T) * p / 100;
      Band(true, X, X + T, 0, 1);
      Bar(true, 0, X + 2);
      return true;
    }
    case 1: {
      const float X = (W + 2 * T) * p / 100 - T;
      Band(true, X, X + T, 1, 0);
      Bar(true, X + T - 2, W);
      return true;
    }
    case 2: {
      const float Y = (H + 2 * T) * p / 100 - T;
      Band(false, Y, Y + T, 1, 0);
      Bar(false, Y + T - 2, H);
      return true;
    }
    case 3: {
      const float Y = H - (H + T) * p / 100;
      Band(false, Y, Y + T, 0, 1);
      Bar(false, 0, Y + 2);
      return true;
    }
    case 4: {
      const float r = static_cast<float>(0.8 * W * p / 100);
      IrisSquare(r, &x0, &y0, &x1, &y1);
      Box(Dissolve.blackImage, MASK_STATE, 0, 0, x0 + 2, 480);
      Box(Dissolve.blackImage, MASK_STATE, x1 - 2, 0, 640, 480);
      Box(Dissolve.blackImage, MASK_STATE, x0 - 2, 0, x1 + 2, y0 + 2);
      Box(Dissolve.blackImage, MASK_STATE, x0 - 2, y1 - 2, x1 + 2, 480);
      return true;
    }
    case 6: {
      const float r = static_cast<float>(0.8 * W * (100 - p) / 100);
      IrisSquare(r, &x0, &y0, &x1, &y1);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

qboolean RE_InitDissolve(qboolean forced) {
  R_IssuePendingRenderCommands();
  if (tr.registered != 1) return qfalse;
  Dissolve.startTime = 0;
  DeleteGrab();

  const int w2 = NextPowerOfTwo(glConfig.vidWidth), h2 = NextPowerOfTwo(glConfig.vidHeight);
  const size_t blockBytes = static_cast<size_t>(w2) * h2 * 4;
  byte* block = static_cast<byte*>(ri.Malloc(static_cast<int>(blockBytes), TAG_TEMP_WORKSPACE, qfalse, 4));
  if (!block) return qfalse;
  GrabFrame(block, w2, h2);

  Dissolve.screenWidth = glConfig.vidWidth;
  Dissolve.screenHeight = glConfig.vidHeight;
  Dissolve.grabWidth = w2;
  Dissolve.grabHeight = h2;
  const int limit = glConfig.maxTextureSize > 256 ? glConfig.maxTextureSize : 256;
  byte* pixels = block;
  byte* reduced = nullptr;
  if (w2 > limit || h2 > limit) {
    if (Dissolve.grabWidth > limit) Dissolve.grabWidth = limit;
    if (Dissolve.grabHeight > limit) Dissolve.grabHeight = limit;
    reduced = static_cast<byte*>(ri.Malloc(static_cast<int>(blockBytes), TAG_TEMP_WORKSPACE, qfalse, 4));
    pixels = RE_ReSample(block, w2, h2, reduced, &Dissolve.grabWidth, &Dissolve.grabHeight);
  }
  Dissolve.grabImage = R_CreateImage("*DissolveImage", pixels, Dissolve.grabWidth,
                                     Dissolve.grabHeight, GL_RGBA, qfalse, qfalse, qfalse, GL_CLAMP);
  for (int i = 3; i < static_cast<int>(sizeof(bBlack)); i += 4) bBlack[i] = 255;
  Dissolve.blackImage = R_CreateImage("*DissolveBlack", bBlack, 8, 8, GL_RGBA, qfalse, qfalse,
                                      qfalse, GL_CLAMP);
  ri.Free(block);
  if (reduced) ri.Free(reduced);

  Dissolve.effect = forced ? 6 : ((std::rand() % 32767) * 5) >> 15;
  // A build script records every wipe picture, whichever effect this one is.
  FindWipe("gfx/2d/iris_mono_rev", GL_CLAMP);
  if (ri.Cvar_VariableIntegerValue("com_buildScript")) {
    FindWipe("gfx/2d/iris_mono", GL_CLAMP);
    FindWipe("textures/common/dissolve", GL_REPEAT);
  }
  const char* picture = effectPictures[Dissolve.effect];
  Dissolve.wipeImage =
      picture ? FindWipe(picture, Dissolve.effect < 4 ? GL_REPEAT : GL_CLAMP) : nullptr;
  if (!Dissolve.wipeImage) {
    EndDissolve();
    return qfalse;
  }
  Dissolve.startTime = ri.Milliseconds();
  Dissolve.startPending = 1;
  return qtrue;
}

qboolean RE_ProcessDissolve() {
  if (!Dissolve.startTime) return qfalse;
  if (Dissolve.startPending) {
    Dissolve.startPending = 0;
    Dissolve.startTime = ri.Milliseconds();
  }
  const int p = static_cast<int>(static_cast<float>((ri.Milliseconds() - Dissolve.startTime) * 100) /
                                 DISSOLVE_MSEC);
  if (p > 100) {
    EndDissolve();
    return qfalse;
  }
  RB_SetGL2D();
  // The 2D state writes no depth, and a clear honours that: the last refresh's masks would stay.
  GL_State(GLS_2D | GLS_DEPTHMASK_TRUE);
  qgl.ClearDepth(1.0);
  qgl.Clear(GL_DEPTH_BUFFER_BIT);
  if (!DrawMasks(p)) {
    EndDissolve();
    return qfalse;
  }
  Box(Dissolve.grabImage, GLS_DEPTHFUNC_EQUAL, 0, 0, VirtualX(Dissolve.grabImage->width),
      VirtualY(Dissolve.grabImage->height));
  return qfalse;
}

void R_ForgetDissolve() { Dissolve = dissolve_t{}; }

// A transition set up before a level load plays over the new level: the pictures it draws are
// its own until it ends, whatever level registered them.
bool R_DissolveHolds(const image_t* image) {
  if (!Dissolve.startTime) return false;
  return image == Dissolve.wipeImage || image == Dissolve.grabImage || image == Dissolve.blackImage;
}
