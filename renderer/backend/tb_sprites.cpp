// Surface sprites: grass, plants, motes and weather scattered over a batch's triangles at
// places drawn from a fixed random table reseeded per triangle, faded with distance, bent by
// the wind and sent to the quick-sprite batcher.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/backend/tb_quicksprite.h"
#include "renderer/backend/tb_sprites.h"

// Scatters small quads over the triangles of a batch and queues them for drawing. Fades, and for
// blades near a wind point its push, are first computed per vertex into file-wide arrays. A walk
// then lays a grid over each accepted triangle and calls a candidate function per cell, which
// draws random numbers, drops or places the sprite, and passes it to a shape function that sends
// four corners to SQuickSprite. Seeds come from the triangle's own corners, so sprites keep their
// places from frame to frame. The arrays, random state and flags are shared, so one stage must
// finish before the next begins.
const float randomchart[256] = {
    0.0088f, 0.6493f, 0.8468f, 0.8023f, 0.4325f, 0.7968f, 0.9657f, 0.4083f, 0.2088f, 0.3813f,
    0.8553f, 0.6016f, 0.9194f, 0.9553f, 0.5997f, 0.8188f, 0.8982f, 0.7025f, 0.0180f, 0.4215f,
    0.6388f, 0.1115f, 0.9673f, 0.5575f, 0.0943f, 0.8445f, 0.5483f, 0.5331f, 0.5343f, 0.9577f,
    0.9579f, 0.8189f, 0.5901f, 0.2275f, 0.0823f, 0.6774f, 0.2256f, 0.0204f, 0.0120f, 0.5387f,
    0.7192f, 0.9484f, 0.1504f, 0.2453f, 0.6636f, 0.7907f, 0.6692f, 0.6292f, 0.7382f, 0.8006f,
    0.9605f, 0.5052f, 0.4861f, 0.1511f, 0.8397f, 0.4845f, 0.8645f, 0.5573f, 0.2577f, 0.2872f,
    0.8643f, 0.1319f, 0.9434f, 0.3149f, 0.8618f, 0.3142f, 0.7707f, 0.3576f, 0.6093f, 0.6434f,
    0.0197f, 0.2159f, 0.7363f, 0.9870f, 0.5006f, 0.6260f, 0.8574f, 0.3059f, 0.4643f, 0.6079f,
    0.9922f, 0.4787f, 0.4794f, 0.8355f, 0.9653f, 0.0298f, 0.2433f, 0.1941f, 0.6935f, 0.3851f,
    0.1415f, 0.4193f, 0.6176f, 0.3083f, 0.4671f, 0.5067f, 0.9357f, 0.5334f, 0.3685f, 0.9730f,
    0.9934f, 0.2753f, 0.3438f, 0.3884f, 0.5686f, 0.0190f, 0.6702f, 0.9042f, 0.5649f, 0.7309f,
    0.4835f, 0.3011f, 0.7006f, 0.1761f, 0.4976f, 0.0467f, 0.5123f, 0.8143f, 0.7202f, 0.6720f,
    0.6210f, 0.8745f, 0.4216f, 0.9423f, 0.9875f, 0.1291f, 0.0089f, 0.0403f, 0.4040f, 0.8879f,
    0.3322f, 0.1221f, 0.1116f, 0.3999f, 0.2653f, 0.1586f, 0.5191f, 0.6649f, 0.7876f, 0.5951f,
    0.5485f, 0.8324f, 0.4697f, 0.0578f, 0.4325f, 0.2014f, 0.3433f, 0.7010f, 0.6914f, 0.8143f,
    0.4932f, 0.2526f, 0.4402f, 0.5925f, 0.9744f, 0.0557f, 0.9039f, 0.7116f, 0.7699f, 0.7526f,
    0.1786f, 0.1946f, 0.0683f, 0.5215f, 0.6890f, 0.0096f, 0.1773f, 0.3019f, 0.8607f, 0.0475f,
    0.8128f, 0.4896f, 0.2884f, 0.8127f, 0.6858f, 0.3414f, 0.2401f, 0.8974f, 0.8683f, 0.7772f,
    0.6372f, 0.3634f, 0.3617f, 0.0175f, 0.5079f, 0.1057f, 0.5651f, 0.4328f, 0.9604f, 0.7477f,
    0.1599f, 0.4381f, 0.6580f, 0.6650f, 0.6383f, 0.2583f, 0.2335f, 0.2409f, 0.9140f, 0.4738f,
    0.3233f, 0.9125f, 0.6203f, 0.0666f, 0.1949f, 0.5500f, 0.5025f, 0.8213f, 0.1646f, 0.5727f,
    0.6055f, 0.6812f, 0.4171f, 0.3346f, 0.1962f, 0.2317f, 0.1822f, 0.5884f, 0.9047f, 0.4131f,
    0.2533f, 0.8639f, 0.5267f, 0.5138f, 0.3723f, 0.2779f, 0.9897f, 0.3278f, 0.8951f, 0.2668f,
    0.3849f, 0.3560f, 0.8100f, 0.7086f, 0.8928f, 0.9056f, 0.3408f, 0.7710f, 0.6594f, 0.9312f,
    0.9555f, 0.6569f, 0.4257f, 0.7322f, 0.4494f, 0.7384f, 0.6620f, 0.6180f, 0.5127f, 0.1478f,
    0.8416f, 0.8034f, 0.9351f, 0.1015f, 0.9772f, 0.4611f,
};

namespace {

// A tiny density on a large triangle would ask for an endless grid of candidates: the step
// never goes below this, so a triangle takes at most kMaxSpriteSteps rows of candidates.
constexpr int kMaxSpriteSteps = 128;
constexpr float kMinSpriteStep = 1.0f / kMaxSpriteSteps;
constexpr float kWindPointRange = 750;

// Position and stride in the random table. Both are bytes, so advancing past 255 wraps to the
// table's start.
byte randomindex, randominterval;
// Fade per batch vertex, not clamped: above 1 nearer than the fade distance, below 0 past the fade
// maximum.
float SSVertAlpha[SHADER_MAX_VERTEXES];
float SSVertWindDir[SHADER_MAX_VERTEXES][2];
float SSVertWindForce[SHADER_MAX_VERTEXES];
// Set by RB_DrawSurfaceSprites before any triangle is walked, then read for each sprite placed.
bool SSUsingFog, SSAdditiveTransparency;

// The mask wraps the index, so callers can add offsets freely: 258 reads entry 2.
float RC(int index) { return randomchart[index & 255]; }

// The low 8 bits of a float truncated toward zero; out-of-range values (bad level data) give 0
// rather than an undefined conversion.
byte LowByte(float value) {
  // Written as a negated test so that NaN also lands here. A negative value keeps its two's
  // complement low bits: -3.7 truncates to -3 and gives 253.
  if (!(std::fabs(value) < 9.0e18f)) return 0;
  return static_cast<byte>(static_cast<int64_t>(value) & 255);
}

byte ToByte(float value) {
  // The negated test also turns NaN into 0.
  if (!(value > 0)) return 0;
  return value >= 255 ? 255 : static_cast<byte>(value);
}

float SceneTime() { return static_cast<float>(tr.refdef.time); }

void SendQuad(const vec3_t p0, const vec3_t p1, const vec3_t p2, const vec3_t p3, byte light, byte alpha,
              const float* fog) {
  // Four floats per corner, the fourth left at 0; the order is bottom right, top right, top left,
  // bottom left for an upright sprite.
  const float corners[16] = {p0[0], p0[1], p0[2], 0, p1[0], p1[1], p1[2], 0,
                             p2[0], p2[1], p2[2], 0, p3[0], p3[1], p3[2], 0};
  const byte color[4] = {light, light, light, alpha};
  SQuickSprite.Add(corners, color, fog);
}

// The right half-width of an upright blade: a fixed heading from its x when flattened, else
// the vector its turn gives it.
void BladeRight(const vec3_t loc, float width, float height, bool flattened, vec3_t right) {
  if (flattened) {
    // Here x is read as an angle in degrees, so the heading depends on place alone and stays the
    // same each frame. Width and height scale the two axes in full, not by half.
    VectorSet(right, width * std::sin(DEG2RAD(loc[0])), height * std::cos(DEG2RAD(loc[0])), 0);
  } else {
    // One of four prepared turns, chosen by the counter that VerticalCandidate advances. A
    // negative width reverses the vector.
    VectorScale(ssState.ssrightvectors[ssState.rightvectorcount], width * 0.5f, right);
  }
}

// The blade's four corners; only the top corner on the left leans toward the viewer.
void SendBlade(const vec3_t loc, const vec3_t top, const vec3_t right, float width, float lean, byte light,
               byte alpha, const float* fog) {
  vec3_t p0, p1, p2, p3;
  VectorAdd(loc, right, p0);
  VectorAdd(top, right, p1);
  VectorSubtract(top, right, p2);
  // Width keeps its sign, so a mirrored blade leans the opposite way along the forward vector.
  p2[0] += lean * width * ssState.ssfwdvector[0];
  p2[1] += lean * width * ssState.ssfwdvector[1];
  VectorSubtract(loc, right, p3);
  SendQuad(p0, p1, p2, p3, light, alpha, fog);
}

void RB_VerticalSurfaceSprite(const vec3_t loc, float width, float height, byte light, byte alpha, float wind,
                              float windidle, const float* fog, int hangdown, const float* skew, bool flattened) {
  const SurfaceSpriteState& s = ssState;
  // The phase depends on position, so neighbouring blades sway nearly together and a ripple runs
  // across the field. At 0.0015 radians per millisecond one sway takes about 4.2 seconds.
  const float angle = (loc[0] + loc[1]) * 0.02f + SceneTime() * 0.0015f;
  vec3_t top = {loc[0] + skew[0], loc[1] + skew[1], 0};
  if (windidle > 0) {
    const float sway = height * windidle * 0.075f;
    top[0] += sway * std::cos(angle);
    top[1] += sway * std::sin(angle);
  }
  // Height is set before the wind terms below, which add to the top's z and would be lost if this
  // came later.
  top[2] = hangdown ? loc[2] - height : loc[2] + height;
  if (wind > 0 && s.curWindSpeed > 0.001f) {
    VectorMA(top, height * wind, s.curWindGrassDir, top);
    // The bobbing grows with wind speed up to 40 and then holds. Both branches meet at 0.4, so
    // there is no jump: a speed of 20 gives 0.2.
    const float amplitude = height * wind * 0.075f * (s.curWindSpeed < 40 ? s.curWindSpeed * 0.01f : 0.4f);
    top[2] += amplitude * std::sin(angle * 2.5f);
  }
  vec3_t right;
  BladeRight(loc, width, height, flattened, right);
  SendBlade(loc, top, right, width, 0.2f, light, alpha, fog);
}

void RB_VerticalSurfaceSpriteWindPoint(const vec3_t loc, float width, float height, byte light, byte alpha,
                                       float wind, float windidle, const float* fog, int hangdown,
                                       const float* skew, const float* winddiff, float windforce, bool flattened) {
  const SurfaceSpriteState& s = ssState;
  // Capping the force at 1 limits how far a blade can be pushed over, however strong the wind
  // point is.
  const float force = std::min(windforce, 1.0f);
  vec3_t top = {loc[0] + skew[0], loc[1] + skew[1], 0};
  // Idle sway stops once the general wind reaches 80; below that, the push from the wind point up
  // to doubles it.
  if (s.curWindSpeed < 80) {
    const float angle = (loc[0] + loc[1]) * 0.02f + SceneTime() * 0.0015f;
    const float sway = height * windidle * 0.1f * (1 + force);
    top[0] += sway * std::cos(angle);
    top[1] += sway * std::sin(angle);
  }
  top[2] = hangdown ? loc[2] - height : loc[2] + height;
  if (s.curWindSpeed > 0.001f) VectorMA(top, height * wind, s.curWindGrassDir, top);
  top[0] += height * force * winddiff[0];
  top[1] += height * force * winddiff[1];
  // Presses the top down as it is pushed sideways, by 0.6 to 0.9 of the height at full force: 12
  // to 18 units for a blade 20 high. The force also shifts the phase, so blades at different
  // distances flutter out of step.
  top[2] -= force * height * (0.75f + 0.15f * std::sin((SceneTime() + 500 * force) * 0.01f));
  vec3_t right;
  BladeRight(loc, width, height, flattened, right);
  SendBlade(loc, top, right, width, 0.15f, light, alpha, fog);
}

// A flat square just above the surface, or a billboard turned to the view.
void SendFacingSprite(const vec3_t loc, float width, float height, byte light, byte alpha, const float* fog,
                      int faceup) {
  const float hw = width * 0.5f;
  if (faceup) {
    // Raised one unit so the square does not lie in the same plane as a level surface. Height
    // plays no part here: the square is as deep as it is wide.
    const float z = loc[2] + 1;
    const vec3_t p0 = {loc[0] + hw, loc[1] - hw, z}, p1 = {loc[0] + hw, loc[1] + hw, z};
    const vec3_t p2 = {loc[0] - hw, loc[1] + hw, z}, p3 = {loc[0] - hw, loc[1] - hw, z};
    SendQuad(p0, p1, p2, p3, light, alpha, fog);
    return;
  }
  vec3_t top, p0, p1, p2, p3;
  // The sprite's place is the middle of its bottom edge, and it grows from there along the view's
  // up vector.
  VectorMA(loc, height, ssState.ssViewUp, top);
  VectorMA(loc, hw, ssState.ssViewRight, p0);
  VectorMA(top, hw, ssState.ssViewRight, p1);
  VectorMA(top, -hw, ssState.ssViewRight, p2);
  VectorMA(loc, -hw, ssState.ssViewRight, p3);
  SendQuad(p0, p1, p2, p3, light, alpha, fog);
}

void RB_OrientedSurfaceSprite(const vec3_t loc, float width, float height, byte light, byte alpha,
                              const float* fog, int faceup) {
  SendFacingSprite(loc, width, height, light, alpha, fog, faceup);
}

// Effects pass no fog coordinate, whether or not the batch is fogged.
void RB_EffectSurfaceSprite(const vec3_t loc, float width, float height, byte light, byte alpha, int faceup) {
  SendFacingSprite(loc, width, height, light, alpha, nullptr, faceup);
}

// ---- placement -----------------------------------------------------------------------------

// One triangle of the batch under the walk, with its corners' vertex numbers.
struct Triangle {
  int v[3];
};

// A candidate's place in its triangle: the barycentric weights of the three corners.
struct Weights {
  // For an accepted candidate these are at least 0 and sum to 1, so Mix stays within the range of
  // the corner values.
  float w[3];
  float Mix(const float* perVertex) const {
    return w[0] * perVertex[0] + w[1] * perVertex[1] + w[2] * perVertex[2];
  }
};

struct Scatter {
  const surfaceSprite_t* p;
  shaderCommands_t* input;
  // The part of the 0 to 1 fade range over which a single sprite goes from opaque to gone; at most
  // 1.
  float fadeBand;
  // A spacing in world units, not a count: a larger value gives fewer sprites.
  float density;
  float facingMin;  // the least third normal component a kept triangle has at each corner
  bool hangsDown;   // vertical sprites under ceilings: the normals must be at most -0.5
};

// The first weight test; false rejects the candidate.
bool FirstWeight(float l1, float step, float random, Weights* w) {
  // The jitter spans a whole cell, so cells on the triangle's edge can land outside it. When the
  // step exceeds 1 the single cell becomes a matter of chance: with step 2, random 0.3 gives 0.6
  // and goes on, 0.7 gives 1.4 and is rejected.
  w->w[0] = l1 + step * random;
  return w->w[0] <= 1;
}

bool SecondWeight(float l2, float step, float random, Weights* w) {
  w->w[1] = l2 + step * random;
  // The first weight must be set already, since it limits this one. What is left becomes the third
  // weight, which this test keeps from going negative.
  if (!(w->w[1] <= 1 - w->w[0])) return false;
  w->w[2] = (1 - w->w[0]) - w->w[1];
  return true;
}

float FadeAt(const Triangle& t, const Weights& w) {
  const float corners[3] = {SSVertAlpha[t.v[0]], SSVertAlpha[t.v[1]], SSVertAlpha[t.v[2]]};
  return w.Mix(corners);
}

// The sprite's opacity from the fade at its place and its own random threshold: each sprite
// vanishes at its own distance, so they thin out one by one. 0 rejects.
float Opacity(const Scatter& sc, const Triangle& t, const Weights& w, float random) {
  const float a = FadeAt(t, w);
  const float threshold = sc.fadeBand + (1 - sc.fadeBand) * random;
  // With a band of 0.25 and random 0.5 the threshold is 0.625: the sprite is opaque while the fade
  // is at least 0.625, half there at 0.5 and gone at 0.375. Random 0 lasts until the fade itself
  // reaches 0.
  const float o = 1 - (threshold - a) / sc.fadeBand;
  if (!(o > 0)) return 0;
  return std::min(o, 1.0f);
}

void MixPosition(const shaderCommands_t* in, const Triangle& t, const Weights& w, vec3_t out) {
  for (int k = 0; k < 3; k++) {
    const float c[3] = {in->xyz[t.v[0]][k], in->xyz[t.v[1]][k], in->xyz[t.v[2]][k]};
    out[k] = w.Mix(c);
  }
}

float MixLight(const shaderCommands_t* in, const Triangle& t, const Weights& w) {
  float c[3];
  for (int k = 0; k < 3; k++) c[k] = in->vertexColors[t.v[k]][2];  // blue carries the surface's light
  return w.Mix(c);
}

// The fog-image coordinate at the candidate, from the batch's fog pass; null when unfogged.
const float* MixFog(const Triangle& t, const Weights& w, float* out) {
  if (!SSUsingFog) return nullptr;
  for (int k = 0; k < 2; k++) {
    const float c[3] = {tess.stageTexCoords[0][t.v[0]][k], tess.stageTexCoords[0][t.v[1]][k],
                        tess.stageTexCoords[0][t.v[2]][k]};
    out[k] = w.Mix(c);
  }
  return out;
}

void SpriteColour(float light, float o, byte* lightByte, byte* alphaByte) {
  // Additive blending ignores alpha, so the fade has to darken the colour instead. Light 128 at
  // half opacity gives (64 + 128) * 0.5 = 96.
  if (SSAdditiveTransparency) {
    *alphaByte = 255;
    *lightByte = ToByte((light * 0.5f + 128) * o);
  } else {
    *alphaByte = ToByte(o * 255);
    *lightByte = ToByte(light);
  }
}

// Width and height with the sprite's variance, mirrored when e is above 0.5, widened as it
// fades; grow scales both before mirroring.
void SpriteSize(const surfaceSprite_t* p, float d, float e, float fade, float growW, float growH, float* width,
                float* height) {
  *width = (1 + d * p->varianceWidth) * p->width * growW;
  *height = (1 + d * p->varianceHeight) * p->height * growH;
  // A negative width swaps the left and right corners. Code further on must therefore keep the
  // sign and not treat width as a plain size.
  if (e > 0.5f) *width = -*width;
  // The fade exceeds 1 close to the viewer, so without the test near sprites would be scaled as
  // well. With a scale of 2 and a fade of 0.5 the width doubles; multiplying keeps a mirrored
  // sprite mirrored.
  if (p->fadeScale != 0 && fade < 1) *width *= 1 + p->fadeScale * (1 - fade);
}

// What a kept candidate hands its shape: place, colour, fog coordinate and size.
struct Placed {
  vec3_t pos;
  byte light, alpha;
  float fogCoord[2];
  const float* fog;
  float width, height;
};

Placed Place(const Scatter& sc, const Triangle& t, const Weights& w, float o, float d, float e, bool fogged,
             float growW = 1, float growH = 1) {
  Placed pl;
  MixPosition(sc.input, t, w, pl.pos);
  SpriteColour(MixLight(sc.input, t, w), o, &pl.light, &pl.alpha);
  pl.fog = fogged ? MixFog(t, w, pl.fogCoord) : nullptr;
  SpriteSize(sc.p, d, e, FadeAt(t, w), growW, growH, &pl.width, &pl.height);
  // Counts placed sprites only, as callers come here after the weight and opacity tests.
  ssState.totalsurfsprites++;
  return pl;
}

void VerticalCandidate(const Scatter& sc, const Triangle& t, float l1, float l2, float step, bool windPoint) {
  const surfaceSprite_t* p = sc.p;
  // Advances for rejected candidates too, so a blade's turn depends on its cell and not on which
  // neighbours are visible.
  ssState.rightvectorcount = (ssState.rightvectorcount + 1) & 3;
  const int i = randomindex, q = randominterval;
  // A candidate outside the triangle uses up two strides. That outcome does not depend on the
  // viewer, so the sequence stays the same as the view moves.
  randomindex = static_cast<byte>(i + 2 * q);
  Weights w;
  if (!FirstWeight(l1, step, RC(i), &w) || !SecondWeight(l2, step, RC(i + q), &w)) return;
  // Must come before the opacity test, which does depend on the viewer. If only visible blades
  // took the third stride, every later blade in the triangle would jump whenever one faded out.
  randomindex = static_cast<byte>(i + 3 * q);
  const float o = Opacity(sc, t, w, RC(i + 2 * q));
  if (o <= 0) return;
  const Placed pl = Place(sc, t, w, o, RC(i + 3 * q), RC(i + 3 * q + 1), true);
  float skew[2] = {0, 0};
  if (p->vertSkew != 0) {
    // Maps the random number to -1 to 1 and scales it by the blade's own height: 0.75 with a skew
    // of 0.2 and a height of 30 moves the top 3 units.
    skew[0] = (2 * RC(i + 3 * q + 2) - 1) * p->vertSkew * pl.height;
    skew[1] = (2 * RC(i + 3 * q + 3) - 1) * p->vertSkew * pl.height;
  }
  const bool flattened = p->surfSpriteType == SURFSPRITE_FLATTENED;
  if (windPoint) {
    float dir[2];
    for (int k = 0; k < 2; k++) {
      const float c[3] = {SSVertWindDir[t.v[0]][k], SSVertWindDir[t.v[1]][k], SSVertWindDir[t.v[2]][k]};
      dir[k] = w.Mix(c);
    }
    const float c[3] = {SSVertWindForce[t.v[0]], SSVertWindForce[t.v[1]], SSVertWindForce[t.v[2]]};
    const float force = w.Mix(c);
    // Blades out of the wind point's reach have a mixed force of 0 and fall through to the
    // ordinary shape.
    if (force > 0 && p->wind > 0) {
      RB_VerticalSurfaceSpriteWindPoint(pl.pos, pl.width, pl.height, pl.light, pl.alpha, p->wind, p->windIdle,
                                        pl.fog, p->facing, skew, dir, force, flattened);
      return;
    }
  }
  RB_VerticalSurfaceSprite(pl.pos, pl.width, pl.height, pl.light, pl.alpha, p->wind, p->windIdle, pl.fog,
                           p->facing, skew, flattened);
}

void OrientedCandidate(const Scatter& sc, const Triangle& t, float l1, float l2, float step) {
  const int i = randomindex, q = randominterval;
  Weights w;
  randomindex = static_cast<byte>(i + q);
  if (!FirstWeight(l1, step, RC(i), &w)) return;
  randomindex = static_cast<byte>(i + 2 * q);
  if (!SecondWeight(l2, step, RC(i + q), &w)) return;
  // Moved on before the viewer-dependent opacity test, so a sprite fading out does not shift the
  // places of those after it.
  randomindex = static_cast<byte>(i + 4 * q);
  const float o = Opacity(sc, t, w, RC(i + 2 * q));
  if (o <= 0) return;
  const Placed pl = Place(sc, t, w, o, RC(i + 4 * q), RC(i + 4 * q + 1), true);
  RB_OrientedSurfaceSprite(pl.pos, pl.width, pl.height, pl.light, pl.alpha, pl.fog, sc.p->facing);
}

// Each effect sprite runs an endless cycle and moves to a new place at the end of each.
void EffectCandidate(const Scatter& sc, const Triangle& t, float l1, float l2, float step, bool fadesInAndOut) {
  const surfaceSprite_t* p = sc.p;
  const int i = randomindex, q = randominterval;
  // Time counted in cycles. The random offset of up to 10 seconds keeps the sprites from all
  // restarting together; the duration must not be zero.
  const float et = (SceneTime() + 10000 * RC(i)) / p->fxDuration;
  randomindex = static_cast<byte>(i + q);
  // The whole part of the cycle count moves the table index on by one each cycle, which is what
  // changes the place. From index 10, cycle count 3.7 reads entry 13 at phase 0.7, and at 4.0 it
  // reads entry 14 at phase 0.
  const int j = LowByte(static_cast<float>(i) + et);
  Weights w;
  if (!FirstWeight(l1, step, RC(j), &w) || !SecondWeight(l2, step, RC(j + 1), &w)) return;
  float o = Opacity(sc, t, w, RC(j + 2));
  if (o <= 0) return;
  const float phase = et - std::trunc(et);
  if (fadesInAndOut) {
    // Starts and ends the cycle at the end alpha and peaks at the start alpha halfway. From 0.8 to
    // 0, the factor is 0 at phase 0, 0.4 at 0.25 and 0.8 at 0.5.
    o *= p->fxAlphaStart + 2 * (p->fxAlphaEnd - p->fxAlphaStart) * std::fabs(phase - 0.5f);
  } else {
    o *= p->fxAlphaStart + (p->fxAlphaEnd - p->fxAlphaStart) * phase;
  }
  // Size comes from the sprite's fixed index, not the cycle's, so its random variance stays the
  // same while its place changes. Growth starts from a factor of 1 each cycle.
  Placed pl = Place(sc, t, w, o, RC(i + q), RC(i + q + 1), false, 1 + phase * p->fxGrowWidth,
                    1 + phase * p->fxGrowHeight);
  if (p->wind > 0 && ssState.curWindSpeed > 0.001f) {
    // The drift is proportional to the phase, so each cycle begins at the chosen place on the
    // surface.
    VectorMA(pl.pos, phase * p->wind, ssState.curWindBlowVect, pl.pos);
  }
  RB_EffectSurfaceSprite(pl.pos, pl.width, pl.height, pl.light, pl.alpha, p->facing);
}

// The per-vertex arrays hold SHADER_MAX_VERTEXES entries, so the loops filling them and the index
// check in the walk share this limit.
int BatchVertexCount(const shaderCommands_t* input) { return std::clamp(input->numVertexes, 0, SHADER_MAX_VERTEXES); }

// Fade per batch vertex: 1 at the fade distance, 0 at the fade maximum, linear in the square
// of the distance.
void ComputeVertexFades(const shaderCommands_t* input, float fadeDist, float fadeMax) {
  // The fade maximum must be greater than the fade distance, or the division below has no usable
  // range.
  const float near2 = fadeDist * fadeDist, range2 = fadeMax * fadeMax - near2;
  for (int v = 0; v < BatchVertexCount(input); v++) {
    vec3_t delta;
    VectorSubtract(ssState.ssViewOrigin, input->xyz[v], delta);
    // With distances of 500 and 1000, a vertex at 750 gets 1 - (562500 - 250000) / 750000, about
    // 0.58.
    SSVertAlpha[v] = 1 - (DotProduct(delta, delta) - near2) / range2;
  }
}

// Each vertex's push away from the wind point, falling to nothing at kWindPointRange.
void ComputeWindPoint(const shaderCommands_t* input, float wind) {
  const SurfaceSpriteState& s = ssState;
  for (int v = 0; v < BatchVertexCount(input); v++) {
    const float dx = input->xyz[v][0] - s.curWindPoint[0], dy = input->xyz[v][1] - s.curWindPoint[1];
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < kWindPointRange * kWindPointRange)) {
      SSVertWindDir[v][0] = SSVertWindDir[v][1] = 0;
      SSVertWindForce[v] = 0;
    } else if (d2 < 1) {
      SSVertWindDir[v][0] = SSVertWindDir[v][1] = 0;
      // Nearly on top of the wind point there is no meaningful direction, so the force is full but
      // the sideways push is zero. This also keeps a zero distance out of the reciprocal root.
      SSVertWindForce[v] = wind * s.curWindPointForce;
    } else {
      const float r = Y_rsqrt(d2);
      SSVertWindDir[v][0] = dx * r;
      SSVertWindDir[v][1] = dy * r;
      // r is one over the distance, so the bracket is 1 - distance / 750: at 300 units 0.6 of the
      // force remains. The stored value already includes the caller's wind factor.
      SSVertWindForce[v] = wind * s.curWindPointForce * (1 - 1 / (kWindPointRange * r));
    }
  }
}

bool FacesRightWay(const Scatter& sc, const shaderCommands_t* input, const Triangle& t) {
  for (int k = 0; k < 3; k++) {
    const float z = input->normal[t.v[k]][2];
    // All three corners must pass. The negated comparisons reject a NaN normal too.
    if (sc.hangsDown ? !(z <= -0.5f) : !(z >= sc.facingMin)) return false;
  }
  return true;
}

// Walks the batch's triangles and calls candidate(triangle, l1, l2, step) for each grid cell
// of every triangle that faces the right way, is not faded out and is not a wall.
template <typename Candidate>
void WalkTriangles(const Scatter& sc, bool vertical, Candidate&& candidate) {
  const shaderCommands_t* input = sc.input;
  const int vertexes = BatchVertexCount(input);
  for (int i = 0; i < input->numIndexes - 2; i += 3) {
    Triangle t;
    bool inBatch = true;
    for (int k = 0; k < 3; k++) {
      t.v[k] = static_cast<int>(input->indexes[i + k]);
      // Compared as unsigned, so an index that would turn negative as an int also fails. This has
      // to be settled before normals, fades or positions are read through it.
      inBatch = inBatch && input->indexes[i + k] < static_cast<uint32_t>(vertexes);
    }
    if (!inBatch || !FacesRightWay(sc, input, t)) continue;
    // One corner still in range is enough to keep the triangle; its sprites are then tested one by
    // one.
    if (SSVertAlpha[t.v[0]] <= 0 && SSVertAlpha[t.v[1]] <= 0 && SSVertAlpha[t.v[2]] <= 0) continue;
    const float* a = input->xyz[t.v[0]];
    const float* b = input->xyz[t.v[1]];
    const float* c = input->xyz[t.v[2]];
    // Twice the triangle's area seen from above, so a wall comes out near 0 however large it is.
    const float area = std::fabs((c[0] - a[0]) * (b[1] - a[1]) - (b[0] - a[0]) * (c[1] - a[1]));
    if (!(area > 1)) continue;
    // Converts the spacing into a step in barycentric weight. Spacing 10 on a right triangle with
    // two level sides of 100 has area 10000 here, giving a step of about 0.1 and roughly 55 cells.
    float step = sc.density * Y_rsqrt(area);
    // At the smallest step a triangle has 128 rows and 8256 cells. The negated test also catches
    // NaN.
    if (!(step >= kMinSpriteStep)) step = kMinSpriteStep;

    randomindex = LowByte(a[0] + a[1] + b[0] + b[1] + c[0] + c[1]);
    // Setting the low two bits makes the stride odd and at least 3: 8 becomes 11. An odd stride
    // reaches all 256 table entries before it repeats, where an even one would cycle through
    // fewer.
    randominterval = static_cast<byte>(LowByte(a[0] + b[1] + c[2]) | 3);
    // Restarting the turns here keeps a triangle's blades the same whichever triangles before it
    // were skipped.
    if (vertical) ssState.rightvectorcount = 0;

    for (int row = 0; row <= kMaxSpriteSteps; row++) {
      const float l1 = static_cast<float>(row) * step;
      if (!(l1 < 1)) break;
      for (int col = 0; col <= kMaxSpriteSteps; col++) {
        const float l2 = static_cast<float>(col) * step;
        // Each row is shorter than the last, since the two weights together must stay below 1.
        if (!(l2 < 1 - l1)) break;
        candidate(t, l1, l2, step);
      }
    }
  }
}

Scatter PrepareScatter(const surfaceSprite_t* p, shaderCommands_t* input, float density) {
  const SurfaceSpriteState& s = ssState;
  // Both distances take the same scale, so changing it moves the fade in or out as a whole.
  const float fadeDist = p->fadeDist * s.rangescalefactor, fadeMax = p->fadeMax * s.rangescalefactor;
  // Each sprite fades over about 250 units' worth of the range: 500 to 1000 gives a band of 0.5. A
  // range of 250 or less gives 1, where the random threshold no longer matters and all sprites
  // fade together.
  Scatter sc{p, input, std::min(250 / (fadeMax - fadeDist), 1.0f), density, 0.5f, false};
  ComputeVertexFades(input, fadeDist, fadeMax);
  return sc;
}

void DrawVerticalSprites(const surfaceSprite_t* p, shaderCommands_t* input) {
  Scatter sc = PrepareScatter(p, input, p->density);
  sc.hangsDown = p->facing != SURFSPRITE_FACING_NORMAL;
  const bool windPoint = ssState.curWindPointActive && p->wind > 0;
  // The wind point's push belongs to the batch: a second vertical stage reuses it.
  if (windPoint && !tess.spriteWindSet) {
    // Must run before the walk, which mixes these values for each blade.
    ComputeWindPoint(input, p->wind);
    tess.spriteWindSet = 1;
  }
  WalkTriangles(sc, true, [&](const Triangle& t, float l1, float l2, float step) {
    VerticalCandidate(sc, t, l1, l2, step, windPoint);
  });
}

void DrawOrientedSprites(const surfaceSprite_t* p, shaderCommands_t* input) {
  Scatter sc = PrepareScatter(p, input, p->density);
  // With unit normals, 0.99 keeps surfaces within about 8 degrees of level and 0.5 those within 60
  // degrees.
  sc.facingMin = p->facing ? 0.99f : 0.5f;
  WalkTriangles(sc, false,
                [&](const Triangle& t, float l1, float l2, float step) { OrientedCandidate(sc, t, l1, l2, step); });
}

void DrawEffectSprites(const surfaceSprite_t* p, shaderCommands_t* input) {
  float density = p->density;
  if (p->surfSpriteType == SURFSPRITE_WEATHERFX) {
    // Also keeps the division below away from zero.
    if (ssState.curWeatherAmount < 0.01f) return;
    // Less weather widens the spacing: at 0.5 the step doubles, leaving about a quarter as many
    // candidates.
    density /= ssState.curWeatherAmount;
  }
  Scatter sc = PrepareScatter(p, input, density);
  sc.facingMin = p->facing ? 0.99f : 0.5f;
  // A sprite that ends almost invisible also starts that way, so it does not pop in at its new
  // place. Ones with a base size below 0.1 in either direction run straight from start to end
  // alpha.
  const bool fadesInAndOut = p->fxAlphaEnd < 0.05f && p->height >= 0.1f && p->width >= 0.1f;
  WalkTriangles(sc, false, [&](const Triangle& t, float l1, float l2, float step) {
    EffectCandidate(sc, t, l1, l2, step, fadesInAndOut);
  });
}

}  // namespace

void RB_DrawSurfaceSprites(shaderStage_t* stage, shaderCommands_t* input) {
  const int sceneTime = backEnd.refdef.time;
  // Runs only when the scene time changes, so further stages at the same time share one wind and
  // weather state.
  if (sceneTime != ssState.lastSSUpdateTime) RB_UpdateSurfaceSpriteFrame(sceneTime);

  SSUsingFog = tess.fogNum && tess.shader && tess.shader->fogPass && r_drawfog && r_drawfog->integer;
  // Opens the group that every quad below joins, so it must precede the drawing; -1 stands for no
  // fog.
  SQuickSprite.StartGroup(&stage->bundle[0], stage->stateBits, SSUsingFog ? tess.fogNum : -1);
  // Only the low byte of the state is compared, so other state bits do not affect the choice.
  SSAdditiveTransparency = (stage->stateBits & 0xff) == (GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  // Refreshed on every call, unlike the frame update, and needed before the fades are computed
  // from the view origin.
  RB_UpdateSurfaceSpriteView();

  const surfaceSprite_t* p = stage->surfaceSprite;
  // A stage without sprite data draws nothing but still reaches EndGroup, so the group is closed
  // on every path.
  switch (p ? p->surfSpriteType : SURFSPRITE_NONE) {
    case SURFSPRITE_VERTICAL:
    case SURFSPRITE_FLATTENED: DrawVerticalSprites(p, input); break;
    case SURFSPRITE_ORIENTED: DrawOrientedSprites(p, input); break;
    case SURFSPRITE_EFFECT:
    case SURFSPRITE_WEATHERFX: DrawEffectSprites(p, input); break;
    default: break;
  }
  SQuickSprite.EndGroup();
  ssState.sssurfaces++;
}
