// Surfaces into the batch: world faces, curved-patch grids by level of detail, triangle
// soups, scene polygons, MD3 meshes between two frames, flares, display lists, the overflow
// guard and the quad stamp.
#include <cmath>

#include "renderer/tr_md3.h"
#include "renderer/tr_world.h"

namespace {

constexpr int LIGHTMAP_BY_VERTEX = -3;  // lit by the vertex colours mixed by light style
constexpr int LS_NONE = 253;            // styles past this end a shader's list

// The colour a world vertex brings to the batch, from its colours per light style.
void VertexColor(const byte colors[4][4], byte out[4]) {
  const shader_t* shader = tess.shader;
  // The first lightmap index alone decides. A surface that is not lit by vertex takes the colour
  // of its first style, unmixed.
  if (shader->lightmapIndex[0] != LIGHTMAP_BY_VERTEX) {
    std::memcpy(out, colors[0], 4);
    return;
  }
  if (r_fullbright->integer) {
    out[0] = out[1] = out[2] = 255;
    out[3] = colors[0][3];
    return;
  }
  unsigned sum[3] = {0, 0, 0};
  // Each style adds its vertex colour times its current style colour. With 200 and a style at 255
  // the sum is 51000, and the shift by 8 below gives 199. Two such styles reach 398, which is why
  // the result is clamped to 255. If the first style is already past the end, the sum stays 0 and
  // the vertex is black.
  for (int k = 0; k < MAX_LIGHTMAP_STYLES && shader->styles[k] <= LS_NONE; k++) {
    byte style[4];
    std::memcpy(style, &styleColors[shader->styles[k]], 4);
    for (int c = 0; c < 3; c++) sum[c] += colors[k][c] * style[c];
  }
  for (int c = 0; c < 3; c++) out[c] = static_cast<byte>(Com_Clamp(0, 255, static_cast<float>(sum[c] >> 8)));
  out[3] = colors[0][3];
}

// Lightmap coordinates for the shader's light styles in use, up to the first unused one.
void CopyLightmapCoords(const float lightmap[4][2], int vertex) {
  for (int k = 0; k < MAX_LIGHTMAP_STYLES && tess.shader->lightmapIndex[k] >= 0; k++) {
    // Slot 0 belongs to the surface's own texture, so style k goes to slot 1 + k. Slots past the
    // first unused style are not written.
    tess.texCoords[vertex][1 + k][0] = lightmap[k][0];
    tess.texCoords[vertex][1 + k][1] = lightmap[k][1];
  }
}

void SetNormal(int vertex, const float* n) {
  tess.normal[vertex][0] = n[0];
  tess.normal[vertex][1] = n[1];
  tess.normal[vertex][2] = n[2];
}

void SetPosition(int vertex, const float* p) {
  tess.xyz[vertex][0] = p[0];
  tess.xyz[vertex][1] = p[1];
  tess.xyz[vertex][2] = p[2];
}

// Turns a surface's own vertex numbers into batch numbers: with 100 vertices in the batch, index 2
// becomes 102. It must therefore run before the caller advances numVertexes. It does not check for
// room, so RB_CheckOverflow has to come first.
void AppendIndexes(const int* indexes, int count) {
  const int base = tess.numVertexes;
  for (int i = 0; i < count; i++) tess.indexes[tess.numIndexes + i] = static_cast<uint32_t>(indexes[i] + base);
  tess.numIndexes += count;
}

void RB_SurfaceBad(void*) { ri.Printf(PRINT_ALL, "Bad surface tesselated.\n"); }

void RB_SurfaceSkip(void*) {}

void RB_SurfaceFace(void* surface) {
  srfSurfaceFace_t* face = static_cast<srfSurfaceFace_t*>(surface);
  // This may draw the batch and start a new one, so it comes before the light mask is merged and
  // before numVertexes is read.
  RB_CheckOverflow(face->numPoints, face->numIndexes);
  tess.lightMask |= face->dlightMask;
  AppendIndexes(FaceIndexes(face), face->numIndexes);

  const float* point = FacePoints(face);
  // A point is a run of VERTEXSIZE floats: position at 0, texture coordinates at 3, four lightmap
  // pairs from 5, and the colours at FACE_POINT_COLORS. The colours are bytes kept in float slots,
  // so they are copied with memcpy and never read as floats.
  for (int i = 0; i < face->numPoints; i++, point += VERTEXSIZE) {
    const int v = tess.numVertexes + i;
    SetPosition(v, point);
    // A face is flat, so all its vertices share the plane's normal.
    SetNormal(v, face->plane.normal);
    tess.texCoords[v][0][0] = point[3];
    tess.texCoords[v][0][1] = point[4];
    float lightmap[4][2];
    std::memcpy(lightmap, point + 5, sizeof(lightmap));
    CopyLightmapCoords(lightmap, v);
    byte colors[4][4];
    std::memcpy(colors, point + FACE_POINT_COLORS, sizeof(colors));
    VertexColor(colors, tess.vertexColors[v]);
    tess.vertexLightMasks[v] = static_cast<uint32_t>(face->dlightMask);
  }
  tess.numVertexes += face->numPoints;
}

// Works like RB_SurfaceFace, except that each vertex brings its own normal, since a soup need not
// be flat.
void RB_SurfaceTriangles(void* surface) {
  srfTriangles_t* srf = static_cast<srfTriangles_t*>(surface);
  RB_CheckOverflow(srf->numVerts, srf->numIndexes);
  tess.lightMask |= srf->dlightMask;
  AppendIndexes(srf->indexes, srf->numIndexes);
  for (int i = 0; i < srf->numVerts; i++) {
    const drawVert_t& dv = srf->verts[i];
    const int v = tess.numVertexes + i;
    SetPosition(v, dv.xyz);
    SetNormal(v, dv.normal);
    tess.texCoords[v][0][0] = dv.st[0];
    tess.texCoords[v][0][1] = dv.st[1];
    CopyLightmapCoords(dv.lightmap, v);
    VertexColor(dv.color, tess.vertexColors[v]);
    tess.vertexLightMasks[v] = static_cast<uint32_t>(srf->dlightMask);
  }
  tess.numVertexes += srf->numVerts;
}

void RB_SurfacePolychain(void* surface) {
  srfPoly_t* poly = static_cast<srfPoly_t*>(surface);
  const int n = poly->numVerts;
  // A polygon of n corners becomes a fan of n - 2 triangles around its first vertex. Five corners
  // need 9 indexes: 0 1 2, 0 2 3 and 0 3 4. Normals, lightmap coordinates and vertex light masks
  // are not written here.
  RB_CheckOverflow(n, 3 * (n - 2));
  const int first = tess.numVertexes;
  for (int i = 0; i < n; i++) {
    SetPosition(first + i, poly->verts[i].position);
    tess.texCoords[first + i][0][0] = poly->verts[i].texCoord[0];
    tess.texCoords[first + i][0][1] = poly->verts[i].texCoord[1];
    std::memcpy(tess.vertexColors[first + i], poly->verts[i].modulate, 4);
  }
  for (int i = 0; i < n - 2; i++) {
    tess.indexes[tess.numIndexes++] = first;
    tess.indexes[tess.numIndexes++] = first + i + 1;
    tess.indexes[tess.numIndexes++] = first + i + 2;
  }
  tess.numVertexes += n;
}

// The curve error a grid's columns and rows may have at its distance from the eye.
float LodErrorTarget(const srfGridMesh_t* grid) {
  // LodSelect keeps a column when its stored value is at most this target, so a larger target
  // means more detail. A negative setting gives 0, the coarse end.
  if (r_lodCurveError->value < 0) return 0;
  const orientationr_t& o = backEnd.orient;
  vec3_t world;
  // The grid's centre goes from the entity's space to the world, where the eye position is given.
  for (int k = 0; k < 3; k++) {
    world[k] = o.origin[k] + grid->lodCenter[0] * o.axis[0][k] + grid->lodCenter[1] * o.axis[1][k] +
               grid->lodCenter[2] * o.axis[2][k];
  }
  vec3_t delta;
  VectorSubtract(world, backEnd.viewParms.orient.origin, delta);
  // This is depth along the view direction, not straight-line distance. The absolute value treats
  // a grid behind the eye like one in front, and taking off the radius measures to the near side.
  const float d = std::fabs(DotProduct(delta, backEnd.viewParms.orient.axis[0])) - grid->lodRadius;
  // With a setting of 250, a grid at 500 gets the target 0.5. Below 1 the division is left out, as
  // d can be zero or negative when the eye is inside the radius.
  return d >= 1 ? r_lodCurveError->value / d : r_lodCurveError->value;
}

// The columns (or rows) kept: the two edges and every inner one whose error is small enough.
int LodSelect(const float* errors, int size, float target, int* out) {
  int count = 0;
  // The edges are kept whatever their errors, so the patch keeps its full extent. With five
  // columns, inner errors 0.1, 0.9, 0.1 and target 0.5, the result is 0, 1, 3, 4.
  out[count++] = 0;
  for (int i = 1; i < size - 1; i++) {
    if (errors[i] <= target) out[count++] = i;
  }
  out[count++] = size - 1;
  return count;
}

// Thins the grid with LodSelect, then adds it in strips of rows sized to the room left in the
// batch. A grid too large for one batch is thus spread over several, and RB_CheckOverflow is not
// needed.
void RB_SurfaceGrid(void* surface) {
  srfGridMesh_t* grid = static_cast<srfGridMesh_t*>(surface);
  const int mask = grid->dlightMask;
  tess.lightMask |= mask;

  const float target = LodErrorTarget(grid);
  int widthTable[MAX_GRID_SIZE], heightTable[MAX_GRID_SIZE];
  const int lodWidth = LodSelect(grid->columnErrors, grid->width, target, widthTable);
  const int lodHeight = LodSelect(grid->rowErrors, grid->height, target, heightTable);

  int used = 0;
  while (used < lodHeight - 1) {
    // vrows is how many rows of vertices still fit and irows how many bands of quads, at six
    // indexes per quad. One band needs two rows of vertices, hence the test below.
    int vrows = (SHADER_MAX_VERTEXES - tess.numVertexes) / lodWidth;
    int irows = (SHADER_MAX_INDEXES - tess.numIndexes) / (lodWidth * 6);
    if (vrows < 2 || irows < 1) {
      RB_EndSurface();
      RB_BeginSurface(tess.shader, tess.fogNum);
      // The new batch does not carry this grid's light mask, so it is merged again.
      tess.lightMask |= mask;
      vrows = (SHADER_MAX_VERTEXES - tess.numVertexes) / lodWidth;
      irows = (SHADER_MAX_INDEXES - tess.numIndexes) / (lodWidth * 6);
    }
    int rows = vrows <= irows ? vrows - 1 : irows;
    if (used + rows > lodHeight) rows = lodHeight - used;

    const int start = tess.numVertexes;
    int v = start;
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < lodWidth; j++, v++) {
        // The tables turn kept rows and columns into places in the full grid, so the stride is
        // grid->width and not lodWidth.
        const drawVert_t& dv = grid->verts[heightTable[used + i] * grid->width + widthTable[j]];
        SetPosition(v, dv.xyz);
        SetNormal(v, dv.normal);
        tess.texCoords[v][0][0] = dv.st[0];
        tess.texCoords[v][0][1] = dv.st[1];
        for (int k = 0; k < MAX_LIGHTMAP_STYLES; k++) {
          tess.texCoords[v][1 + k][0] = dv.lightmap[k][0];
          tess.texCoords[v][1 + k][1] = dv.lightmap[k][1];
        }
        VertexColor(dv.color, tess.vertexColors[v]);
        tess.vertexLightMasks[v] = static_cast<uint32_t>(mask);
      }
    }
    const int w = lodWidth;
    for (int i = 0; i < rows - 1; i++) {
      for (int j = 0; j < w - 1; j++) {
        // e is one corner of a quad, and e + w is the vertex in the next row. With w = 4 and e = 0
        // the triangles are 0 4 1 and 1 4 5, sharing the edge from 1 to 4.
        const uint32_t e = start + i * w + j;
        uint32_t* out = &tess.indexes[tess.numIndexes];
        out[0] = e;
        out[1] = e + w;
        out[2] = e + 1;
        out[3] = e + 1;
        out[4] = e + w;
        out[5] = e + w + 1;
        tess.numIndexes += 6;
      }
    }
    tess.numVertexes += rows * lodWidth;
    // The last row of a strip is repeated as the first of the next, since otherwise a gap of one
    // band would open. With 9 rows and a first strip of 5, used becomes 4, and a second strip of
    // rows 4 to 8 ends the loop at 8.
    used += rows - 1;
  }
}

// A normal from its latitude and longitude bytes, through the sine table.
void DecodeNormal(uint16_t packed, float out[3]) {
  // The high byte is the latitude and the low byte the longitude, each scaled so that 256 steps
  // make a full turn of the table. Cosine is the sine read a quarter table further on, with the
  // mask wrapping the end. A packed value of 0 gives (0, 0, 1), and a low byte of 64 alone gives
  // (1, 0, 0).
  const int lat = ((packed >> 8) & 0xff) * (FUNCTABLE_SIZE / 256);
  const int lng = (packed & 0xff) * (FUNCTABLE_SIZE / 256);
  const float* sine = tr.sinTable;
  const float cosLat = sine[(lat + FUNCTABLE_SIZE / 4) & (FUNCTABLE_SIZE - 1)];
  const float cosLng = sine[(lng + FUNCTABLE_SIZE / 4) & (FUNCTABLE_SIZE - 1)];
  out[0] = cosLat * sine[lng];
  out[1] = sine[lat] * sine[lng];
  out[2] = cosLng;
}

void RB_SurfaceMesh(void* surface) {
  md3Surface_t* md3 = static_cast<md3Surface_t*>(surface);
  const refEntity_t& ent = backEnd.currentEntity->entity;
  // Equal frames need no blending, so back is 0 and the loop below decodes one frame instead of
  // two.
  const float back = ent.frame == ent.oldFrame ? 0.0f : ent.backLerp;
  RB_CheckOverflow(md3->numVerts, 3 * md3->numTriangles);

  // The model registry checks the frames against the finest level; a coarser level with fewer
  // frames stands on its last one, as the registry culled it.
  const int last = md3->numFrames - 1;
  const int frame = ent.frame < 0 ? 0 : (ent.frame > last ? last : ent.frame);
  const int oldFrame = ent.oldFrame < 0 ? 0 : (ent.oldFrame > last ? last : ent.oldFrame);
  const byte* base = reinterpret_cast<const byte*>(md3);
  // Offsets in the surface are bytes from its own start. Frames follow one another with numVerts
  // entries each, so frame 2 of a 100-vertex mesh begins at entry 200.
  const md3XyzNormal_t* verts = reinterpret_cast<const md3XyzNormal_t*>(base + md3->ofsXyzNormals);
  const md3XyzNormal_t* newXyz = verts + frame * md3->numVerts;
  const md3XyzNormal_t* oldXyz = verts + oldFrame * md3->numVerts;

  const int first = tess.numVertexes;
  for (int i = 0; i < md3->numVerts; i++) {
    float* pos = tess.xyz[first + i];
    float* normal = tess.normal[first + i];
    if (back == 0) {
      for (int k = 0; k < 3; k++) pos[k] = newXyz[i].xyz[k] * MD3_XYZ_SCALE;
      DecodeNormal(newXyz[i].normal, normal);
      continue;
    }
    float oldNormal[3], newNormal[3];
    DecodeNormal(oldXyz[i].normal, oldNormal);
    DecodeNormal(newXyz[i].normal, newNormal);
    for (int k = 0; k < 3; k++) {
      // back is the old frame's share: at 0.25 the position is a quarter old and three quarters
      // new.
      pos[k] = oldXyz[i].xyz[k] * back * MD3_XYZ_SCALE + newXyz[i].xyz[k] * (1 - back) * MD3_XYZ_SCALE;
      normal[k] = oldNormal[k] * back + newNormal[k] * (1 - back);
    }
    // A mix of two unit normals is shorter than one, so it is scaled back to length 1. Opposite
    // normals can cancel to almost nothing, and then the division is skipped.
    const float length = VectorLength(normal);
    if (length > 0.0001f) VectorScale(normal, 1.0f / length, normal);
  }

  // Triangles are three vertex numbers each, one run of them.
  AppendIndexes(reinterpret_cast<const int32_t*>(base + md3->ofsTriangles), 3 * md3->numTriangles);
  // Texture coordinates are stored once for all frames, so no frame offset applies.
  const md3St_t* st = reinterpret_cast<const md3St_t*>(base + md3->ofsSt);
  for (int i = 0; i < md3->numVerts; i++) {
    tess.texCoords[first + i][0][0] = st[i].st[0];
    tess.texCoords[first + i][0][1] = st[i].st[1];
  }
  tess.numVertexes += md3->numVerts;
}

// Whether the depth buffer at the flare's pixel lies near enough the flare to show it.
bool FlareVisibleInDepth(const vec4_t eye, const vec4_t window) {
  glState.finishCalled = qfalse;
  float depth = 0;
  qgl.ReadPixels(backEnd.viewParms.viewportX + static_cast<int>(window[0]),
                 backEnd.viewParms.viewportY + static_cast<int>(window[1]), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                 &depth);
  const float* p = backEnd.viewParms.projectionMatrix;
  // Undoes the projection: depth goes from 0..1 to -1..1 and is solved for eye-space z, which is
  // negative ahead of the viewer. With the flare at -500, a surface at -490 differs by 10 and the
  // flare shows. One at -400 differs by 100 and hides it.
  const float screenZ = p[14] / ((2 * depth - 1) * p[11] - p[10]);
  return screenZ - eye[2] < 24;
}

void RB_SurfaceFlare(void* surface) {
  srfFlare_t* flare = static_cast<srfFlare_t*>(surface);
  if (!r_flares->integer) return;

  vec4_t eye, clip, normalized, window;
  R_TransformModelToClip(flare->origin, backEnd.orient.modelMatrix, backEnd.viewParms.projectionMatrix, eye, clip);
  for (int k = 0; k < 3; k++) {
    // This also rejects a clip[3] of zero or less, so points behind the eye never reach the window
    // transform.
    if (!(clip[k] > -clip[3] && clip[k] < clip[3])) return;
  }
  R_TransformClipToWindow(clip, &backEnd.viewParms, normalized, window);
  if (window[0] < 0 || window[0] >= backEnd.viewParms.viewportWidth || window[1] < 0 ||
      window[1] >= backEnd.viewParms.viewportHeight) {
    return;
  }
  // Only the value 1 pays for reading the depth buffer. Other nonzero values draw the flare even
  // when something covers it.
  if (r_flares->integer == 1 && !FlareVisibleInDepth(eye, window)) return;

  vec3_t origin, dir;
  // The quad stands 3 units off the surface, so that it does not fight with it for depth.
  VectorMA(flare->origin, 3, flare->normal, origin);
  VectorSubtract(origin, backEnd.viewParms.orient.origin, dir);
  const float dist = VectorLength(dir);
  if (dist > 0.0001f) VectorScale(dir, 1.0f / dist, dir);

  byte color[4];
  // Brightness follows the angle: 255 when seen straight on, 127 at 60 degrees and 0 edge-on. The
  // absolute value makes both sides of the surface equal.
  color[0] = color[1] = color[2] = static_cast<byte>(std::fabs(DotProduct(dir, flare->normal)) * 255);
  color[3] = 255;

  float size = tess.shader->portalRange != 0 ? tess.shader->portalRange : 30;
  // Closer than 512 the flare shrinks with distance, so it does not fill the screen. The default
  // 30 becomes 15 at 256, and 5 is the floor.
  if (dist < 512) size = size * dist / 512;
  if (size < 5) size = 5;

  vec3_t left, up;
  VectorScale(backEnd.viewParms.orient.axis[1], size, left);
  VectorScale(backEnd.viewParms.orient.axis[2], size, up);
  // Mirroring reverses the winding, and turning left around restores it.
  if (backEnd.viewParms.isMirror) VectorNegate(left, left);
  RB_AddQuadStampExt(origin, left, up, color, 0, 0, 1, 1);
}

// Draws at once and adds nothing to the batch.
void RB_SurfaceDisplayList(void* surface) {
  qgl.CallList(static_cast<GLuint>(static_cast<srfDisplayListSurface_t*>(surface)->listNum));
}

}  // namespace

// Indexed by surface type, so the order must match the SF_ values. Each handler casts the pointer
// to its own struct without checking, and a misplaced entry would read the wrong layout.
void (*rb_surfaceTable[SF_NUM_SURFACE_TYPES])(void*) = {
    RB_SurfaceBad,       RB_SurfaceSkip, RB_SurfaceFace,  RB_SurfaceGrid,   RB_SurfaceTriangles,   RB_SurfacePolychain,
    RB_SurfaceMesh,      RB_SurfaceTholk, RB_SurfaceFlare, RB_SurfaceEntity, RB_SurfaceDisplayList,
};

// Makes room by drawing the batch and starting another with the same shader and fog. Any vertex
// number saved before the call may be stale afterwards. The comparison is strict, so a batch never
// fills to the last slot.
void RB_CheckOverflow(int verts, int indexes) {
  if (tess.numVertexes + verts < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES) return;
  RB_EndSurface();
  // Drawing the batch does not help a surface that exceeds even an empty one, so that ends in an
  // error.
  if (verts >= SHADER_MAX_VERTEXES) {
    ri.Error(ERR_DROP, "RB_CheckOverflow: verts > MAX (%d > %d)", verts, SHADER_MAX_VERTEXES);
  }
  if (indexes >= SHADER_MAX_INDEXES) {
    ri.Error(ERR_DROP, "RB_CheckOverflow: indices > MAX (%d > %d)", indexes, SHADER_MAX_INDEXES);
  }
  RB_BeginSurface(tess.shader, tess.fogNum);
}

void RB_AddQuadStampExt(vec3_t origin, vec3_t left, vec3_t up, byte* color, float s1, float t1, float s2, float t2) {
  // Leaves the same spare slot as RB_CheckOverflow: four vertices and six indexes end at most one
  // short of the limits.
  if (tess.numVertexes > SHADER_MAX_VERTEXES - 5 || tess.numIndexes > SHADER_MAX_INDEXES - 7) {
    RB_EndSurface();
    RB_BeginSurface(tess.shader, tess.fogNum);
  }
  const int n = tess.numVertexes;
  // The corners run left-up, right-up, right-down, left-down, and the two triangles share the
  // diagonal from 1 to 3.
  const uint32_t quad[6] = {0, 1, 3, 3, 1, 2};
  for (int i = 0; i < 6; i++) tess.indexes[tess.numIndexes + i] = n + quad[i];

  for (int k = 0; k < 3; k++) {
    tess.xyz[n][k] = origin[k] + left[k] + up[k];
    tess.xyz[n + 1][k] = origin[k] - left[k] + up[k];
    tess.xyz[n + 2][k] = origin[k] - left[k] - up[k];
    tess.xyz[n + 3][k] = origin[k] + left[k] - up[k];
  }
  vec3_t normal;
  // The stamp faces the viewer, so its normal is the reverse of the view direction.
  VectorNegate(backEnd.viewParms.orient.axis[0], normal);
  const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
  for (int i = 0; i < 4; i++) {
    SetNormal(n + i, normal);
    // The first lightmap slot gets the same coordinates, so a stage that reads it does not pick up
    // values from an earlier batch.
    for (int slot = 0; slot < 2; slot++) {
      tess.texCoords[n + i][slot][0] = st[i][0];
      tess.texCoords[n + i][slot][1] = st[i][1];
    }
    std::memcpy(tess.vertexColors[n + i], color, 4);
  }
  tess.numVertexes += 4;
  tess.numIndexes += 6;
}

void RB_AddQuadStamp(vec3_t origin, vec3_t left, vec3_t up, byte* color) {
  RB_AddQuadStampExt(origin, left, up, color, 0, 0, 1, 1);
}
