// The procedural scene entities built when they are drawn: sprites, oriented quads, lines,
// lightning bolts, cylinders and cones, revolved shapes, beams, blade glows, profiled discs and
// the axis marker.
#include <cmath>
#include <cstdlib>

#include "renderer/tr_local.h"

namespace {

// Bounds the games's values where they set an amount of geometry, so no setting or entity
// field can make a loop endless or explode.
constexpr int kMaxBoltDepth = 2;
// The step limit follows from the 2000-unit cap and the 16-unit step in DoBoltSeg, 125 steps, so
// these three numbers have to change together.
constexpr int kMaxBoltSteps = 2000 / 16;
// The limit for one row in SurfaceBladeGlow, whose spacing depends on a radius supplied by the
// entity.
constexpr int kMaxGlowSprites = 512;

// ApplyShape keeps its random offsets here rather than on the stack, so a recursive call
// overwrites the values of its caller.
vec3_t sh1, sh2;
// Forks left for the bolt being drawn. SurfaceElectricity sets it to 3 and nested DoBoltSeg calls
// draw on the same count, so forks of forks cannot exceed the total.
int f_count;
// Scratch rings for cones and cylinders. Their size of 40 is the upper limit that CylinderSides
// puts on the number of sides.
vec3_t points[40], upper_points[40], lower_points[40];

refEntity_t& Entity() { return backEnd.currentEntity->entity; }

// A vector of length 0.0001 or less is left as it is instead of being divided by almost nothing,
// so callers may get back a vector that is not of unit length.
void NormalizeIfLong(vec3_t v) {
  const float length = std::sqrt(DotProduct(v, v));
  if (length > 0.0001f) VectorScale(v, 1.0f / length, v);
}

// The scale expects rand() to cover 31 bits: a draw of 0 gives -1 and a draw of 2^30 gives 0.
float Crand() { return 2.0f * (static_cast<float>(std::rand()) / 2147483648.0f - 0.5f); }

// The strip's sideways direction: across both ends as the eye sees them.
void RightVector(const vec3_t start, const vec3_t end, vec3_t right) {
  vec3_t toStart, toEnd;
  VectorSubtract(start, backEnd.viewParms.orient.origin, toStart);
  VectorSubtract(end, backEnd.viewParms.orient.origin, toEnd);
  // The cross product is perpendicular to the plane through the eye and both ends, so a strip
  // widened along it turns its flat side to the viewer. When the eye is in line with the strip the
  // product shrinks to nothing and so does the width.
  CrossProduct(toStart, toEnd, right);
  NormalizeIfLong(right);
}

// Leaves space for 4 vertexes and 6 indexes, flushing the batch and reopening it with the same
// shader and fog if needed. Read tess.numVertexes after this call, not before, because a flush
// starts a new batch.
void MakeRoomForQuad() {
  if (tess.numVertexes > 995 || tess.numIndexes > 5993) {
    RB_EndSurface();
    RB_BeginSurface(tess.shader, tess.fogNum);
  }
}

// Fills slot n without advancing tess.numVertexes; the caller does that once its indexes are in.
// The normal is not written here, which is why RevolvedVertex adds its own.
void PutVertex(int n, const vec3_t xyz, float s, float t, const byte* color) {
  VectorCopy(xyz, tess.xyz[n]);
  tess.texCoords[n][0][0] = s;
  tess.texCoords[n][0][1] = t;
  for (int k = 0; k < 4; k++) tess.vertexColors[n][k] = color[k];
}

// The order holds offsets from n, the first of four vertexes just written. Both counters advance
// here, so call it once for every four PutVertex calls.
void PutIndexes(const int (&order)[6], int n) {
  for (int i = 0; i < 6; i++) tess.indexes[tess.numIndexes + i] = n + order[i];
  tess.numIndexes += 6;
  tess.numVertexes += 4;
}

// A quad of the strip from start (half width sr) to end (half width er).
void StripQuad(const vec3_t start, const vec3_t end, const vec3_t right, float sr, float er, float t0, float t1) {
  MakeRoomForQuad();
  const int n = tess.numVertexes;
  const byte* color = Entity().color;
  vec3_t p;
  VectorMA(start, sr, right, p);
  PutVertex(n, p, 0, t0, color);
  VectorMA(start, -sr, right, p);
  PutVertex(n + 1, p, 1, t0, color);
  VectorMA(end, er, right, p);
  PutVertex(n + 2, p, 0, t1, color);
  VectorMA(end, -er, right, p);
  PutVertex(n + 3, p, 1, t1, color);
  // Vertexes 0 and 1 lie at the start and 2 and 3 at the end; the two triangles share the diagonal
  // from 1 to 2.
  PutIndexes({0, 1, 2, 2, 1, 3}, n);
}

// Turns the two axes by rotation degrees within their own plane and scales them to the quad's half
// extents. A rotation of 90 gives left = -radius * axisB and up = radius * axisA; 0 skips the
// trigonometry.
void ViewQuad(const vec3_t origin, float radius, float rotation, const vec3_t axisA, const vec3_t axisB) {
  vec3_t left, up;
  if (rotation == 0) {
    VectorScale(axisA, radius, left);
    VectorScale(axisB, radius, up);
  } else {
    const float a = static_cast<float>(rotation * M_PI / 180.0);
    const float s = sinf(a), c = cosf(a);
    for (int k = 0; k < 3; k++) {
      left[k] = c * radius * axisA[k] - s * radius * axisB[k];
      up[k] = c * radius * axisB[k] + s * radius * axisA[k];
    }
  }
  // A mirrored view reverses handedness, so one side is turned round to keep the quad's winding
  // facing the viewer.
  if (backEnd.viewParms.isMirror) VectorNegate(left, left);
  vec3_t at;
  VectorCopy(origin, at);
  RB_AddQuadStampExt(at, left, up, Entity().color, 0, 0, 1, 1);
}

// Uses the view's own side and up axes, so the sprite faces the view however the entity is
// oriented.
void DoSprite(const vec3_t origin, float radius, float rotation) {
  ViewQuad(origin, radius, rotation, backEnd.viewParms.orient.axis[1], backEnd.viewParms.orient.axis[2]);
}

void SurfaceSprite() { DoSprite(Entity().origin, Entity().radius, Entity().rotation); }

void SurfaceOrientedQuad() {
  vec3_t a, b;
  // axis[0] is the quad's normal. The two perpendiculars come from that normal alone, so the
  // entity's other axes have no say in how the quad is rolled.
  MakeNormalVectors(Entity().axis[0], a, b);
  ViewQuad(Entity().origin, Entity().radius, Entity().rotation, a, b);
}

void SurfaceLine() {
  vec3_t right;
  RightVector(Entity().origin, Entity().oldOrigin, right);
  StripQuad(Entity().origin, Entity().oldOrigin, right, Entity().radius, Entity().radius, 0, 1);
}

// ---- lightning bolts -------------------------------------------------------------------------

void ApplyShape(const vec3_t start, const vec3_t end, const vec3_t right, float sr, float er, int count, float st0,
                float st1) {
  // The recursion ends here with one quad. Each level above replaces its strip with three, so a
  // count of 2 draws 9 quads.
  if (count <= 0) {
    StripQuad(start, end, right, sr, er, st0, st1);
    return;
  }
  // The first number is the weight of the start: 0.66 puts point1 about a third of the way along,
  // and 0.33 below puts point2 about two thirds along. The sh2 offsets are the negated sh1 offsets
  // plus a little noise, so the strip bends to one side and then to the other.
  VectorSet(sh1, 0.66f, 0.08f + 0.02f * Crand(), 0.08f + 0.02f * Crand());
  sh2[0] = 0.33f;
  sh2[1] = 0.02f * Crand() - sh1[1];
  sh2[2] = 0.02f * Crand() - sh1[2];

  vec3_t fwd, rt, up;
  VectorSubtract(end, start, fwd);
  float d = std::sqrt(DotProduct(fwd, fwd));
  NormalizeIfLong(fwd);
  // Sideways offsets scale with the length of the strip. For 100 units d is 70, and an offset of
  // 0.08 moves the point 5.6 units.
  d *= 0.7f;
  MakeNormalVectors(fwd, rt, up);

  // Width and texture coordinate are interpolated at the same thirds. With sr 3 and er 0 the inner
  // widths are about 2 and 1, so a taper carries on smoothly through the pieces.
  const float rads1 = 0.666f * sr + 0.333f * er, rads2 = 0.333f * sr + 0.666f * er;
  const float t1 = 0.666f * st0 + 0.333f * st1, t2 = 0.333f * st0 + 0.666f * st1;
  vec3_t point1, point2;
  for (int k = 0; k < 3; k++) {
    point1[k] = sh1[0] * start[k] + (1 - sh1[0]) * end[k] + d * sh1[1] * rt[k] + d * sh1[2] * up[k];
  }
  ApplyShape(start, point1, right, sr, rads1, count - 1, st0, t1);
  // The inner call has drawn new offsets; the second point takes those.
  for (int k = 0; k < 3; k++) {
    point2[k] = sh2[0] * start[k] + (1 - sh2[0]) * end[k] + d * sh2[1] * rt[k] + d * sh2[2] * up[k];
  }
  // The middle piece runs backwards, from point2 to point1, so its widths and texture coordinates
  // are swapped as well to match its neighbours at the joints.
  ApplyShape(point2, point1, right, rads2, rads1, count - 1, t2, t1);
  ApplyShape(point2, end, right, rads2, er, count - 1, t2, st1);
}

// The bolt's own generator, seeded by the entity so a bolt keeps its shape within a frame.
float BoltDraw(uint32_t& seed) {
  // Unsigned arithmetic wraps at 2^32 by definition, which this generator relies on. The low 16
  // bits give a value from 0 up to but not including 1; a seed of 0 becomes 1 and returns 1/65536.
  seed = seed * 69069u + 1u;
  return static_cast<float>(seed & 0xffffu) / 65536.0f;
}

// Walks from start to end in steps along a wandering path and hands each step to ApplyShape. The
// generator's state passes through e.frame, so a fork, which is a recursive call, continues the
// same random sequence.
void DoBoltSeg(const vec3_t start, const vec3_t end, const vec3_t right, float radius) {
  refEntity_t& e = Entity();
  vec3_t fwd, rt, up;
  VectorSubtract(end, start, fwd);
  float dis = std::sqrt(DotProduct(fwd, fwd));
  NormalizeIfLong(fwd);
  // Written so that a length that is not a number draws nothing instead of stepping forever.
  if (!(dis >= 16)) return;
  // The end point does not move when the length is capped; the steps stretch instead. A bolt of
  // 4000 units still takes 125 steps, each covering 32 units.
  if (dis > 2000) dis = 2000;
  MakeNormalVectors(fwd, rt, up);
  const int lodBias = r_lodbias ? r_lodbias->integer : 0;
  // A bias of 0 or less gives depth 2, 1 gives depth 1, and 2 or more gives plain quads.
  int depth = 2 - lodBias;
  depth = depth < 0 ? 0 : (depth > kMaxBoltDepth ? kMaxBoltDepth : depth);

  vec3_t off = {10, 10, 10}, old, cur;
  VectorCopy(start, old);
  float oldPerc = 0, newRadius = radius, oldRadius = radius;
  float jitter;
  // The field's bytes are taken as a float's bit pattern, not converted as a number. Copying them
  // avoids reading the field through a pointer of another type.
  std::memcpy(&jitter, &e.reservedA, sizeof(jitter));
  uint32_t seed = static_cast<uint32_t>(e.frame);
  // At most 2000 / 16 steps: the last one reaches the end whatever the sums round to.
  for (int step = 1; step <= kMaxBoltSteps; step++) {
    const float i = 16.0f * step;
    // The step that has less than another 16 units ahead of it becomes the last and jumps to the
    // end. For a length of 40, step 1 gives 0.4 and step 2 gives 1, since 40 < 48.
    const float perc = dis < i + 16 ? 1.0f : i / dis;
    // Separate declarators are evaluated from left to right, so the three draws keep a fixed
    // order. As arguments of a single call they would not.
    const float b1 = 2 * (BoltDraw(seed) - 0.5f), b2 = 2 * (BoltDraw(seed) - 0.5f), b3 = 2 * (BoltDraw(seed) - 0.5f);
    e.frame = static_cast<int>(seed);
    // The offset accumulates from step to step, which makes the path wander instead of shaking
    // about a straight line. The jitter scales the sideways movement but not the movement along
    // the bolt.
    for (int k = 0; k < 3; k++) off[k] += 3 * b1 * fwd[k] + 7 * b2 * jitter * rt[k] + 7 * b3 * jitter * up[k];
    // The offset is weighted by 1 - perc, so it fades along the way and the last point falls
    // exactly on the end.
    for (int k = 0; k < 3; k++) cur[k] = (start[k] + off[k]) * (1 - perc) + end[k] * perc;
    // With this flag the bolt tapers with the square of the distance: 0.75 of the radius halfway
    // and 0 at the end. The old radius uses the previous fraction, so neighbouring steps meet at
    // equal width.
    if (e.renderFlags & 0x8000) {
      oldRadius = (1 - oldPerc * oldPerc) * radius;
      newRadius = (1 - perc * perc) * radius;
    }
    ApplyShape(cur, old, right, newRadius, oldRadius, depth, 0, 1);

    if ((e.renderFlags & 0x4000) && f_count > 0) {
      const float value = BoltDraw(seed);
      e.frame = static_cast<int>(seed);
      // About 7 steps in 100 pass the first test, and the second restricts forks to the first
      // fifth of the bolt. The count drops before the recursive call, so the fork sees what is
      // really left.
      if (value > 0.93f && 1 - perc > 0.8f) {
        f_count--;
        const float f1 = 2 * (BoltDraw(seed) - 0.5f), f2 = 2 * (BoltDraw(seed) - 0.5f), f3 = 2 * (BoltDraw(seed) - 0.5f);
        e.frame = static_cast<int>(seed);
        vec3_t forkEnd;
        const float fork[3] = {f1, f2, f3};
        // A fork aims at the midpoint between here and the bolt's end, moved by up to 80 units on
        // each axis. e.oldOrigin is the end that SurfaceElectricity stored.
        for (int k = 0; k < 3; k++) forkEnd[k] = (cur[k] + e.oldOrigin[k]) * 0.5f + 80 * fork[k];
        DoBoltSeg(cur, forkEnd, right, newRadius);
        // Picks up the generator where the fork left it; otherwise the next steps would repeat the
        // fork's draws.
        seed = static_cast<uint32_t>(e.frame);
      }
    }
    VectorCopy(cur, old);
    oldPerc = perc;
    if (dis < i + 16) break;
  }
}

bool IsFinite(const vec3_t v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void SurfaceElectricity() {
  refEntity_t& e = Entity();
  // The game's bolt ends must be places: a bolt to nowhere is not drawn.
  if (!IsFinite(e.origin) || !IsFinite(e.oldOrigin) || !std::isfinite(e.radius)) return;
  vec3_t dir, start;
  VectorCopy(e.origin, start);
  VectorSubtract(e.oldOrigin, e.origin, dir);
  float len = std::sqrt(DotProduct(dir, dir));
  NormalizeIfLong(dir);
  if (e.renderFlags & 0x10000) {
    // A span of no time has already grown: drawn whole rather than divided by zero.
    if (e.timeSpan > 0) {
      // e.rotation is the time at which the bolt reaches full length. With a span of 200, a
      // rotation of 1000 and a time of 900, f is 0.5 and half the bolt is drawn; past that time f
      // exceeds 1 and the length stays whole.
      const float f = 1 - (e.rotation - static_cast<float>(tr.refdef.time)) / e.timeSpan;
      if (f < 0) {
        len = 0;
      } else if (f <= 1) {
        len *= f;
      }
    }
  }
  // The shortened end is written back to the entity because DoBoltSeg aims its forks at
  // e.oldOrigin. At length 0 both ends coincide and DoBoltSeg draws nothing.
  VectorMA(start, len, dir, e.oldOrigin);
  vec3_t right;
  RightVector(start, e.oldOrigin, right);
  f_count = 3;
  vec3_t end;
  VectorCopy(e.oldOrigin, end);
  DoBoltSeg(start, end, right, e.radius);
}

// ---- cylinders and cones ------------------------------------------------------------------

int CylinderSides() {
  const refEntity_t& e = Entity();
  vec3_t mid, delta;
  for (int k = 0; k < 3; k++) mid[k] = (e.origin[k] + e.oldOrigin[k]) * 0.5f;
  VectorSubtract(mid, backEnd.viewParms.orient.origin, delta);
  const float d = std::sqrt(DotProduct(delta, delta));
  // Fewer sides with distance, and a narrow field of view counts as being closer. At 90 degrees,
  // 1024 units give 20 sides, and from about 1638 units on the minimum of 8 applies.
  int seg = static_cast<int>(40 * (1 - d * (backEnd.viewParms.fovX / 90) / 2048));
  if (seg > 40) seg = 40;
  if (seg < 8) seg = 8;
  return seg;
}

// The wider end becomes the base and the narrower end a point, whatever its own radius was.
// backLerp is the radius at origin and radius the one at oldOrigin.
void SurfaceCone(int seg) {
  const refEntity_t& e = Entity();
  vec3_t a, b;
  MakeNormalVectors(e.axis[0], a, b);
  const bool baseAtOrigin = e.radius < e.backLerp;
  const float baseRadius = baseAtOrigin ? e.backLerp : e.radius;
  const float* base = baseAtOrigin ? e.origin : e.oldOrigin;
  const float* apex = baseAtOrigin ? e.oldOrigin : e.origin;
  const float step = 360.0f / seg;
  vec3_t radial;
  VectorScale(b, baseRadius, radial);
  for (int i = 0; i < seg; i++) {
    RotatePointAroundVector(points[i], e.axis[0], radial, i * step);
    VectorAdd(points[i], base, points[i]);
  }
  // Room is made for the whole cone at once, because its indexes count from one first vertex and a
  // flush halfway would break them.
  if (tess.numVertexes + 2 * (seg + 1) >= SHADER_MAX_VERTEXES || tess.numIndexes + 3 * seg >= SHADER_MAX_INDEXES) {
    RB_EndSurface();
    RB_BeginSurface(tess.shader, tess.fogNum);
  }
  const int first = tess.numVertexes;
  int n = first;
  for (int i = 0; i < seg; i++) {
    PutVertex(n++, points[i], static_cast<float>(i) / seg, 1, e.color);
    // The apex is repeated for every side so that each copy can carry a texture coordinate midway
    // along its side: with 8 sides the first base point has 0 and its apex 0.0625.
    PutVertex(n++, apex, static_cast<float>(i) / seg + 0.5f / seg, 0, e.color);
  }
  // The first point is repeated with coordinate 1. Reusing the original, which has 0, would
  // squeeze the whole texture backwards into the last side.
  PutVertex(n++, points[0], 1, 1, e.color);
  PutVertex(n++, apex, 1 + 0.5f / seg, 0, e.color);
  for (int k = 0; k < seg; k++) {
    tess.indexes[tess.numIndexes++] = first + 2 * k;
    tess.indexes[tess.numIndexes++] = first + 2 * k + 1;
    tess.indexes[tess.numIndexes++] = first + 2 * k + 2;
  }
  tess.numVertexes = n;
}

// Joins a ring of radius backLerp around origin to a ring of radius e.radius around oldOrigin and
// leaves the ends open. Both rings are perpendicular to axis[0], not to the line between the two
// points.
void SurfaceCylinderSides(int seg) {
  const refEntity_t& e = Entity();
  vec3_t a, b;
  MakeNormalVectors(e.axis[0], a, b);
  const float step = 360.0f / seg;
  vec3_t upper, lower;
  VectorScale(b, e.backLerp, upper);
  VectorScale(b, e.radius, lower);
  for (int i = 0; i < seg; i++) {
    RotatePointAroundVector(upper_points[i], e.axis[0], upper, i * step);
    VectorAdd(upper_points[i], e.origin, upper_points[i]);
    RotatePointAroundVector(lower_points[i], e.axis[0], lower, i * step);
    VectorAdd(lower_points[i], e.oldOrigin, lower_points[i]);
  }
  if (tess.numVertexes + 2 * (seg + 1) >= SHADER_MAX_VERTEXES || tess.numIndexes + 6 * seg >= SHADER_MAX_INDEXES) {
    RB_EndSurface();
    RB_BeginSurface(tess.shader, tess.fogNum);
  }
  const int first = tess.numVertexes;
  int n = first;
  for (int i = 0; i < seg; i++) {
    PutVertex(n++, upper_points[i], static_cast<float>(i) / seg, 1, e.color);
    PutVertex(n++, lower_points[i], static_cast<float>(i) / seg, 0, e.color);
  }
  PutVertex(n++, upper_points[0], 1, 1, e.color);
  PutVertex(n++, lower_points[0], 1, 0, e.color);
  for (int k = 0; k < seg; k++) {
    const int v = first + 2 * k;
    const int order[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
    for (int i : order) tess.indexes[tess.numIndexes++] = i;
  }
  tess.numVertexes = n;
}

void SurfaceCylinder() {
  const refEntity_t& e = Entity();
  const int seg = CylinderSides();
  // Exactly one end under 0.3 makes a cone. Two thin ends or two wide ends make a tube.
  if ((e.radius < 0.3f) != (e.backLerp < 0.3f)) {
    SurfaceCone(seg);
  } else {
    SurfaceCylinderSides(seg);
  }
}

// ---- revolved shapes ----------------------------------------------------------------------

float Ripple(float pain, const vec3_t p) {
  // The conversion truncates, so the phase changes in jumps: an offset of (25, 10) gives 3. The
  // result is added to a texture coordinate, so the ripple moves the image and not the surface.
  const int k = static_cast<int>(0.1f * p[0] + 0.1f * p[1]);
  return pain * cosf(backEnd.refdef.floatTime + static_cast<float>(k));
}

void RevolvedVertex(int n, const vec3_t offset, float s, float t) {
  const refEntity_t& e = Entity();
  vec3_t position, normal;
  VectorAdd(e.origin, offset, position);
  // The normal points away from the entity's origin, as on a sphere, instead of being derived from
  // the profile's slope.
  VectorCopy(offset, normal);
  NormalizeIfLong(normal);
  PutVertex(n, position, s, t, e.color);
  VectorCopy(normal, tess.normal[n]);
}

void SurfaceRevolved() {
  const refEntity_t& e = Entity();
  const float now = static_cast<float>(backEnd.refdef.time);
  float limit = 1.01f;
  // e.rotation is the time at which growth finishes, one second after it starts: 500 ms before it
  // the limit is 0.505, and more than a second before it nothing is drawn. The extra 0.01 keeps
  // rounding in the summed steps from losing the last ring.
  if (e.rotation != 0 && e.rotation > now) limit = (1 - (e.rotation - now) / 1000) * 1.01f;
  if (limit < 0) return;
  float pain = 0;
  const int64_t sincePain = Com_TimeDiff(backEnd.refdef.time, e.frame);
  if (e.frame != 0 && sincePain <= 999) {
    // The ripple fades over one second from e.frame: after 250 ms its strength is 0.06. A frame of
    // 0 means there is none.
    pain = (1 - static_cast<float>(sincePain) / 1000) * 0.08f;
  }
  // A negative bias would stop the steps advancing: the detail stays within 1 to 4.
  int lod = (r_lodbias ? r_lodbias->integer : 0) + 1;
  lod = lod < 1 ? 1 : (lod > 4 ? 4 : lod);
  const float profileStep = 0.05f * lod;
  // Factors 1 to 4 give 36, 18, 12 or 9 sides. Each angle divides 360 evenly, so the ring closes.
  const float angleStep = 10.0f * lod;

  // The entity's axes are not an orientation here: together with oldOrigin they hold the four
  // control points of a cubic Bezier curve, as pairs of radius and height, which is turned about
  // the vertical axis.
  const float p[4][2] = {{e.axis[0][0], e.axis[0][1]},
                         {e.axis[1][0], e.axis[1][1]},
                         {e.axis[2][0], e.axis[2][1]},
                         {e.oldOrigin[0], e.oldOrigin[1]}};
  float prev[2] = {p[0][0], p[0][1]};
  // At mu 0 the curve point equals prev, so the first band has no height; visible bands start with
  // the second pass.
  for (float mu = 0; mu <= limit; mu += profileStep) {
    const float m = 1 - mu;
    float cur[2];
    for (int k = 0; k < 2; k++) {
      cur[k] = m * m * m * p[0][k] + 3 * mu * m * m * p[1][k] + 3 * mu * mu * m * p[2][k] + mu * mu * mu * p[3][k];
    }
    vec3_t eOld = {prev[0], 0, prev[1]}, fOld = {cur[0], 0, cur[1]};
    for (float ang = angleStep; ang <= 360; ang += angleStep) {
      const float co = static_cast<float>(cos(ang * M_PI / 180.0)), si = static_cast<float>(sin(ang * M_PI / 180.0));
      vec3_t eNew = {co * prev[0], si * prev[0], prev[1]}, fNew = {co * cur[0], si * cur[0], cur[1]};
      MakeRoomForQuad();
      const int n = tess.numVertexes;
      const float s0 = (ang - angleStep) / 360, s1 = ang / 360;
      RevolvedVertex(n, eOld, s0, (mu - profileStep) + Ripple(pain, eOld));
      RevolvedVertex(n + 1, fOld, s0, mu + Ripple(pain, fOld));
      RevolvedVertex(n + 2, eNew, s1, (mu - profileStep) + Ripple(pain, eNew));
      RevolvedVertex(n + 3, fNew, s1, mu + Ripple(pain, fNew));
      PutIndexes({0, 1, 3, 3, 2, 0}, n);
      VectorCopy(eNew, eOld);
      VectorCopy(fNew, fOld);
    }
    prev[0] = cur[0];
    prev[1] = cur[1];
  }
}

// ---- beams, glows, discs and the marker ------------------------------------------------------

void SurfaceBeam() {
  const refEntity_t& e = Entity();
  vec3_t dir, ndir, perp;
  VectorSubtract(e.oldOrigin, e.origin, dir);
  VectorCopy(dir, ndir);
  // Without a length there is no direction to build the tube around.
  if (VectorNormalize(ndir) == 0) return;
  PerpendicularVector(perp, ndir);
  VectorScale(perp, 4, perp);
  vec3_t start[6], end[6];
  for (int i = 0; i < 6; i++) {
    RotatePointAroundVector(start[i], ndir, perp, 60.0f * i);
    VectorAdd(start[i], e.origin, start[i]);
    VectorAdd(start[i], dir, end[i]);
  }
  GL_Bind(tr.whiteImage);
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  if (e.skinNumber == 1) {
    qgl.Color3f(0, 1, 0);
  } else if (e.skinNumber == 2) {
    qgl.Color3f(0.5f, 0.5f, 1);
  } else {
    qgl.Color3f(1, 0, 0);
  }
  qgl.Begin(GL_TRIANGLE_STRIP);
  // Seven pairs for six sides: i % 6 returns to the first pair and closes the tube. The beam is
  // drawn directly and does not go through tess.
  for (int i = 0; i <= 6; i++) {
    qgl.Vertex3fv(start[i % 6]);
    qgl.Vertex3fv(end[i % 6]);
  }
  qgl.End();
}

void SurfaceBladeGlow() {
  refEntity_t& e = Entity();
  vec3_t at;
  float len = e.rotation;
  // A negative or huge radius from the game could keep this going for ever: the row is capped
  // and ends as soon as it stops getting shorter.
  for (int sprites = 0; len > 0 && sprites < kMaxGlowSprites; sprites++) {
    VectorMA(e.origin, len, e.axis[0], at);
    DoSprite(at, e.radius, 0);
    // Sprites grow slightly towards the base, and the gap is 0.65 of the radius, so neighbours
    // overlap. From a radius of 3 the next is 3.017 and the gap about 1.96.
    e.radius += 0.017f;
    const float shorter = len - 0.65f * e.radius;
    if (!(shorter < len)) break;
    len = shorter;
  }
  // The base sprite is drawn even when the blade has no length, with a radius between 5.5 and 5.75
  // that is drawn anew on each call.
  DoSprite(e.origin, 5.5f + 0.25f * static_cast<float>(std::rand()) / 2147483648.0f, 0);
}

void SurfaceProfiledShape() {
  refEntity_t& e = Entity();
  static const float threeDistance[4] = {0, 0.4f, 0.7f, 1.0f}, threeGrey[4] = {1, 1, 0.4f, 0},
                     threeHeight[4] = {0, 0, 0.008f, 0.02f};
  static const float fiveDistance[6] = {0, 0.05f, 0.1f, 0.5f, 0.7f, 1.0f}, fiveGrey[6] = {0, 0.45f, 1, 1, 0.45f, 0},
                     fiveHeight[6] = {0, 0.004f, 0.006f, 0.01f, 0.006f, 0};
  const bool five = (e.renderFlags & 0x10000) != 0;
  if (five) e.backLerp = -e.backLerp;
  const int rings = five ? 6 : 4;
  const float* distance = five ? fiveDistance : threeDistance;
  const float* grey = five ? fiveGrey : threeGrey;
  const float* height = five ? fiveHeight : threeHeight;
  float r[6], h[6];
  byte g[6];
  for (int j = 0; j < rings; j++) {
    // e.rotation is the inner radius and e.radius the outer one: with 10 and 50, a table distance
    // of 0.4 gives a ring at 26.
    r[j] = e.rotation + (e.radius - e.rotation) * distance[j];
    h[j] = e.backLerp * e.radius * height[j];
    // Only the first colour component sets the brightness, so the disc is grey; 255 at a table
    // value of 0.4 gives 102.
    g[j] = static_cast<byte>(static_cast<int>(grey[j] * e.color[0]));
  }
  for (int k = 0; k + 1 < rings; k++) {
    float p[2] = {r[k], 0}, q[2] = {r[k + 1], 0};
    for (int step = 0; step < 12; step++) {
      float pn[2], qn[2];
      // The twelfth step returns to the exact starting points, so rounding from the repeated turns
      // leaves no gap in the ring.
      if (step == 11) {
        pn[0] = r[k];
        pn[1] = 0;
        qn[0] = r[k + 1];
        qn[1] = 0;
      } else {
        // Turns both points by 30 degrees: 0.8660254 is the cosine and 0.5 the sine.
        pn[0] = 0.8660254f * p[0] - 0.5f * p[1];
        pn[1] = 0.5f * p[0] + 0.8660254f * p[1];
        qn[0] = 0.8660254f * q[0] - 0.5f * q[1];
        qn[1] = 0.5f * q[0] + 0.8660254f * q[1];
      }
      MakeRoomForQuad();
      const int n = tess.numVertexes;
      const float* corners[4] = {p, q, pn, qn};
      const float heights[4] = {h[k], h[k + 1], h[k], h[k + 1]};
      const byte greys[4] = {g[k], g[k + 1], g[k], g[k + 1]};
      for (int c = 0; c < 4; c++) {
        const vec3_t at = {e.origin[0] + corners[c][0], e.origin[1] + corners[c][1], e.origin[2] + heights[c]};
        const byte color[4] = {greys[c], greys[c], greys[c], e.color[3]};
        // Texture coordinates come from the world position, one repeat per 10 units, so the
        // pattern stays fixed to the world when the entity moves.
        PutVertex(n + c, at, 0.1f * at[0], 0.1f * at[1], color);
      }
      PutIndexes({0, 1, 3, 3, 2, 0}, n);
      p[0] = pn[0];
      p[1] = pn[1];
      q[0] = qn[0];
      q[1] = qn[1];
    }
  }
}

void SurfaceAxisMarker() {
  GL_Bind(tr.whiteImage);
  GL_State(GLS_DEPTHMASK_TRUE);
  qgl.LineWidth(3);
  qgl.Begin(GL_LINES);
  qgl.Color3f(1, 0, 0);
  qgl.Vertex3f(0, 0, 0);
  qgl.Vertex3f(16, 0, 0);
  qgl.Color3f(0, 1, 0);
  qgl.Vertex3f(0, 0, 0);
  qgl.Vertex3f(0, 16, 0);
  qgl.Color3f(0, 0, 1);
  qgl.Vertex3f(0, 0, 0);
  qgl.Vertex3f(0, 0, 16);
  qgl.End();
  // Line width is global GL state, so it is put back to 1 for whatever draws lines next.
  qgl.LineWidth(1);
}

}  // namespace

// Picks the builder from the type of the current entity; the surface argument is not used. An
// unknown type shows as the axis marker instead of vanishing.
void RB_SurfaceEntity(void*) {
  switch (static_cast<unsigned>(Entity().reType)) {
    case REFENT_SPRITE:
      SurfaceSprite();
      break;
    case REFENT_ORIENTED_QUAD:
      SurfaceOrientedQuad();
      break;
    case REFENT_LINE:
      SurfaceLine();
      break;
    case REFENT_ELECTRICITY:
      SurfaceElectricity();
      break;
    case REFENT_CYLINDER:
      SurfaceCylinder();
      break;
    case REFENT_REVOLVED:
      SurfaceRevolved();
      break;
    case REFENT_BEAM:
      SurfaceBeam();
      break;
    case REFENT_BLADE_GLOW:
      SurfaceBladeGlow();
      break;
    case REFENT_PROFILED_SHAPE:
      SurfaceProfiledShape();
      break;
    default:
      SurfaceAxisMarker();
      break;
  }
}
