// A level's drawable surfaces: planar faces in one shared block, curved patches refined to
// grids, triangle soups and flares, each with its shader and fog, from lumps 10, 11 and 13.
#include <cstdio>

#include "renderer/tr_bsp.h"

namespace {

// Tested against the surface flags of a patch's shader in ParseMesh, which then builds no grid;
// the other surface kinds do not look at it.
constexpr int SURF_NODRAW = 0x200000;
// Surfaces normally own their vertices; a file whose surfaces reuse them more often than
// this could ask for memory out of all proportion to its size.
constexpr int64_t MAX_VERTEX_REUSE = 4;
// The refined points of all patches together; a large level needs a small part of it.
constexpr int64_t MAX_GRID_POINTS = 1 << 21;

// The skip record of every patch that is not drawn.
surfaceType_t skipData = SF_SKIP;

// Carries what R_LoadSurfaces's two passes share: the reuse totals, the free pointer into the face
// block and the counts for the closing message. It is filled by aggregate initialization, so the
// members from src to fileFogs must keep their order, and new members with defaults belong after
// them.
struct SurfaceReader {
  LevelSource& src;
  world_t* w;
  int instance;
  int numVerts, numIndexes;
  int fileFogs;  // the file's fogs, slots 1 .. n
  int64_t vertsUsed = 0, indexesUsed = 0, gridPoints = 0;
  int numFaces = 0, numMeshes = 0, numTriSurfs = 0, numFlares = 0;

  // The index counts from the start of the vertex lump and is not checked here; callers pass their
  // range through CheckRanges first. Numbers are converted from little-endian and each style's
  // colour goes through the lighting shift.
  void ReadVert(int index, drawVert_t* out) const {
    mapVert_t in;
    src.Read(LUMP_DRAWVERTS, index, &in);
    for (int j = 0; j < 3; j++) {
      out->xyz[j] = LittleFloat(in.xyz[j]);
      out->normal[j] = LittleFloat(in.normal[j]);
    }
    for (int j = 0; j < 2; j++) out->st[j] = LittleFloat(in.st[j]);
    for (int s = 0; s < MAX_LIGHTMAP_STYLES; s++) {
      for (int j = 0; j < 2; j++) out->lightmap[s][j] = LittleFloat(in.lightmap[s][j]);
      R_ColorShiftLightingBytes(in.color[s], out->color[s]);
    }
  }

  // The argument is a position in the index lump, but the value returned is relative to the
  // surface's own first vertex. Callers therefore compare it with that surface's vertex count.
  int ReadIndex(int index) const {
    int32_t v;
    src.Read(LUMP_DRAWINDEXES, index, &v);
    return LittleLong(v);
  }

  // The vertex and index ranges of a surface lie in their lumps, and the whole level's
  // surfaces stay within the reuse bound.
  void CheckRanges(const dsurface_t& in, int surfNum, int64_t verts) {
    const int firstVert = LittleLong(in.firstVert), firstIndex = LittleLong(in.firstIndex);
    const int count = LittleLong(in.numIndexes);
    src.CheckRange(firstVert, verts, numVerts, "surface vertices of", surfNum);
    src.CheckRange(firstIndex, count, numIndexes, "surface indexes of", surfNum);
    // The totals run over all surfaces, so many surfaces that each have a valid range still cannot
    // multiply the memory without limit.
    vertsUsed += verts;
    indexesUsed += count;
    // The added constants give small levels some slack: 1000 vertices may be used 4 * 1000 + 1024
    // = 5024 times. The 64-bit limit constant keeps the products from overflowing.
    if (vertsUsed > MAX_VERTEX_REUSE * numVerts + 1024 || indexesUsed > MAX_VERTEX_REUSE * numIndexes + 6000)
      ri.Error(ERR_DROP, "LoadMap: %s: its surfaces reuse their vertices too often", src.name);
  }

  // Goes from the file's shader number to its name and from there to a shader. The number is
  // checked before it indexes w->shaders, and ParseMesh depends on that check.
  shader_t* ShaderForShaderNum(int shaderNum, const int* lightmaps, const byte* styles) const {
    if (shaderNum < 0 || shaderNum >= w->numShaders) ri.Error(ERR_DROP, "ShaderForShaderNum: bad num %i", shaderNum);
    shader_t* shader = R_FindShader(w->shaders[shaderNum].shader, lightmaps, styles, qtrue);
    if (shader->defaulted) shader = tr.defaultShader;
    // The single-shader setting spares skies, which keep their own shader.
    if (r_singleShader->integer && !shader->sky) shader = tr.defaultShader;
    return shader;
  }

  // Shader and fog of a face or patch, whose lightmaps are the record's own.
  void LitSurface(const dsurface_t& in, int surfNum, msurface_t* out) const {
    int lightmaps[MAX_LIGHTMAP_STYLES];
    for (int j = 0; j < MAX_LIGHTMAP_STYLES; j++) {
      const int64_t n = LittleLong(in.lightmapNum[j]);
      // Numbers from 0 up count from this world's first lightmap; negative ones are markers and
      // pass unchanged. With a base of 10, number 3 becomes 13 and -3 stays -3. The sum is 64-bit
      // so that a huge number reaches the test below instead of wrapping.
      const int64_t offset = n >= 0 ? n + w->firstLightmap : n;
      if (offset >= MAX_LIGHTMAPS)
        ri.Error(ERR_DROP, "LoadMap: %s: surface %i has a bad lightmap number %lld", src.name, surfNum,
                  static_cast<long long>(n));
      lightmaps[j] = static_cast<int>(offset);
    }
    // A first entry of -3 means the surface is lit by its vertex colours, so the styles that
    // belong to those colours are used.
    const byte* styles = lightmaps[0] == -3 ? in.vertexStyles : in.lightmapStyles;
    if (r_vertexLight->integer) {
      // Vertex lighting replaces the record's lightmaps and styles only after they were checked,
      // so a bad number is an error in either mode.
      std::memcpy(lightmaps, lightmapsVertex, sizeof(lightmaps));
      styles = in.vertexStyles;
    }
    out->shader = ShaderForShaderNum(LittleLong(in.shaderNum), lightmaps, styles);
  }

  void Fog(const dsurface_t& in, int surfNum, msurface_t* out) const {
    const int fog = LittleLong(in.fogNum);
    if (fog < -1 || fog >= fileFogs)
      ri.Error(ERR_DROP, "LoadMap: %s: surface %i has a bad fog number %i", src.name, surfNum, fog);
    // Slot 0 stands for no fog, so the file's -1 becomes 0 and its fog 0 becomes slot 1.
    out->fogNumber = fog + 1;
    if (instance && fog == -1 && tr.world && tr.world->globalFogIndex != -1) out->fogNumber = w->globalFogIndex;
  }

  byte* face = nullptr;  // the next free byte of the faces' block

  // Takes the next stretch of the shared block for a header, its point rows and its indexes, in
  // that order. The vertex and index ranges were already checked when R_LoadSurfaces sized the
  // block, so they are not counted a second time here.
  void ParseFace(const dsurface_t& in, int surfNum, msurface_t* out) {
    LitSurface(in, surfNum, out);
    const int firstVert = LittleLong(in.firstVert), numPoints = LittleLong(in.numVerts);
    const int firstIndex = LittleLong(in.firstIndex), count = LittleLong(in.numIndexes);
    auto* cv = reinterpret_cast<srfSurfaceFace_t*>(face);
    cv->surfaceType = SF_FACE;
    cv->numPoints = numPoints;
    cv->numIndexes = count;
    // Bytes from the start of the header to the indexes. This and the step of the face pointer
    // must add up to the size R_LoadSurfaces reserves per face; a change to one without the other
    // would overrun the block.
    cv->indexOffset = static_cast<int>(sizeof(srfSurfaceFace_t)) + numPoints * VERTEXSIZE * 4;
    face += cv->indexOffset + 4 * count;

    facePoint_t* points = FacePointRows(cv);
    for (int i = 0; i < numPoints; i++) {
      drawVert_t v;
      ReadVert(firstVert + i, &v);
      // A row holds the position in 0 to 2, the texture coordinates in 3 and 4, the lightmap
      // coordinates in 5 to 12 and the colours in 13 to 16. The colours are raw bytes copied into
      // float slots, so they must be read back as bytes.
      float* p = points[i];
      VectorCopy(v.xyz, p);
      p[3] = v.st[0];
      p[4] = v.st[1];
      std::memcpy(p + 5, v.lightmap, sizeof(v.lightmap));
      std::memcpy(p + 13, v.color, sizeof(v.color));
      p[17] = 0;
    }
    int* indexes = FaceIndexes(cv);
    for (int i = 0; i < count; i++) {
      indexes[i] = ReadIndex(firstIndex + i);
      // The back end reads the points by these.
      if (indexes[i] < 0 || indexes[i] >= numPoints)
        ri.Error(ERR_DROP, "LoadMap: %s: face %i has a bad index %i", src.name, surfNum, indexes[i]);
    }

    for (int j = 0; j < 3; j++) cv->plane.normal[j] = LittleFloat(in.vectors[2][j]);
    // The plane's distance comes from the first point, as the record supplies only the normal; a
    // face without points gets 0.
    cv->plane.dist = numPoints ? DotProduct(points[0], cv->plane.normal) : 0;
    SetPlaneSignbits(&cv->plane);
    cv->plane.type = static_cast<uint8_t>(PlaneTypeForNormal(cv->plane.normal));
    out->record = &cv->surfaceType;
    numFaces++;
  }

  void ParseMesh(const dsurface_t& in, int surfNum, msurface_t* out) {
    // Must come before the flag test below, because it is what rejects a shader number outside
    // w->shaders.
    LitSurface(in, surfNum, out);
    const int shaderNum = LittleLong(in.shaderNum);
    if (w->shaders[shaderNum].surfaceFlags & SURF_NODRAW) {
      // All undrawn patches share this one record, so nothing may write surface data through it.
      // They are not counted as meshes.
      out->record = &skipData;
      return;
    }
    const int width = LittleLong(in.patchWidth), height = LittleLong(in.patchHeight);
    // The product is taken in 64 bits, and the check bounds the points array on the stack below.
    // Two negative sides could still give a small product, which the test of each side catches.
    if (static_cast<int64_t>(width) * height > BSP_MAX_PATCH_VERTS) ri.Error(ERR_DROP, "ParseMesh: MAX_PATCH_VERTS");
    // Each side on its own: the refinement's working grid holds 65 points a side.
    if (width < 1 || width > MAX_PATCH_SIZE || height < 1 || height > MAX_PATCH_SIZE)
      ri.Error(ERR_DROP, "ParseMesh: %s: surface %i has a bad patch size %i x %i", src.name, surfNum, width,
                height);
    CheckRanges(in, surfNum, width * height);

    drawVert_t points[BSP_MAX_PATCH_VERTS];
    const int firstVert = LittleLong(in.firstVert);
    for (int i = 0; i < width * height; i++) ReadVert(firstVert + i, &points[i]);
    srfGridMesh_t* grid = R_SubdividePatchToGrid(width, height, points);
    // The refined size is known only after the patch has been divided, so the running total is
    // checked after each grid.
    gridPoints += static_cast<int64_t>(grid->width) * grid->height;
    if (gridPoints > MAX_GRID_POINTS)
      ri.Error(ERR_DROP, "LoadMap: %s: its curved patches divide into more than %lld points", src.name,
                static_cast<long long>(MAX_GRID_POINTS));

    vec3_t bounds[2];
    for (int j = 0; j < 3; j++) {
      bounds[0][j] = LittleFloat(in.vectors[0][j]);
      bounds[1][j] = LittleFloat(in.vectors[1][j]);
    }
    // The detail sphere is centred on the middle of the record's box and reaches to its corner. A
    // box from (0, 0, 0) to (60, 80, 0) gives centre (30, 40, 0) and radius 50.
    VectorAdd(bounds[0], bounds[1], grid->lodCenter);
    VectorScale(grid->lodCenter, 0.5f, grid->lodCenter);
    vec3_t tmp;
    VectorSubtract(bounds[0], grid->lodCenter, tmp);
    grid->lodRadius = VectorLength(tmp);
    out->record = &grid->surfaceType;
    numMeshes++;
  }

  void ParseTriSurf(const dsurface_t& in, int surfNum, msurface_t* out) {
    out->shader = ShaderForShaderNum(LittleLong(in.shaderNum), lightmapsVertex, in.vertexStyles);
    const int numV = LittleLong(in.numVerts), numI = LittleLong(in.numIndexes);
    // The limits themselves are refused too: a surface may have at most SHADER_MAX_VERTEXES - 1
    // vertices, and the same holds for indexes.
    if (numV >= SHADER_MAX_VERTEXES)
      ri.Error(ERR_DROP, "ParseTriSurf: verts > MAX (%d > %d) on misc_model %s", numV, SHADER_MAX_VERTEXES,
                out->shader->name);
    if (numI >= SHADER_MAX_INDEXES)
      ri.Error(ERR_DROP, "ParseTriSurf: indices > MAX (%d > %d) on misc_model %s", numI, SHADER_MAX_INDEXES,
                out->shader->name);
    // Runs before the allocation, so the counts are known to fit the lumps when the block is sized
    // from them.
    CheckRanges(in, surfNum, numV);

    const int64_t bytes = static_cast<int64_t>(sizeof(srfTriangles_t)) + numV * static_cast<int64_t>(sizeof(drawVert_t)) +
                          numI * 4;
    // One block holds the header, then the vertices, then the indexes. It is not zeroed, so a
    // field added to srfTriangles_t has to be set here by hand.
    auto* tri = static_cast<srfTriangles_t*>(src.AllocBytes(bytes, TAG_HUNKMISCMODELS, false));
    tri->surfaceType = SF_TRIANGLES;
    tri->dlightMask = 0;
    tri->numVerts = numV;
    tri->numIndexes = numI;
    tri->verts = reinterpret_cast<drawVert_t*>(tri + 1);
    tri->indexes = reinterpret_cast<int*>(tri->verts + numV);

    // Starts as an inside-out box, so the first point sets both corners; with no vertices it stays
    // that way.
    ClearBounds(tri->bounds[0], tri->bounds[1]);
    const int firstVert = LittleLong(in.firstVert), firstIndex = LittleLong(in.firstIndex);
    for (int i = 0; i < numV; i++) {
      ReadVert(firstVert + i, &tri->verts[i]);
      AddPointToBounds(tri->verts[i].xyz, tri->bounds[0], tri->bounds[1]);
    }
    for (int i = 0; i < numI; i++) {
      tri->indexes[i] = ReadIndex(firstIndex + i);
      if (tri->indexes[i] < 0 || tri->indexes[i] >= numV) ri.Error(ERR_DROP, "Bad index in triangle surface");
    }
    out->record = &tri->surfaceType;
    numTriSurfs++;
  }

  // Reads no vertices or indexes, hence no range check. The record's vectors mean something
  // different here: row 2 is the direction and row 0 the colour, while a patch keeps its box in
  // rows 0 and 1.
  void ParseFlare(const dsurface_t& in, msurface_t* out) {
    static const int flareLightmaps[MAX_LIGHTMAP_STYLES] = {-3, 0, 0, 0};
    out->shader = ShaderForShaderNum(LittleLong(in.shaderNum), flareLightmaps, in.vertexStyles);
    auto* flare = src.Alloc<srfFlare_t>(1);
    flare->surfaceType = SF_FLARE;
    for (int j = 0; j < 3; j++) {
      flare->origin[j] = LittleFloat(in.flareOrigin[j]);
      flare->normal[j] = LittleFloat(in.vectors[2][j]);
      flare->color[j] = LittleFloat(in.vectors[0][j]);
    }
    out->record = &flare->surfaceType;
    numFlares++;
  }
};

}  // namespace

// Makes two passes over the records: the first adds up the bytes of all faces, the second builds
// each surface. The world's shaders must be loaded first, and its lightmap base set, since the
// surface parsers read both.
void R_LoadSurfaces(LevelSource& src, world_t* w, int instance) {
  const int count = src.Count(LUMP_SURFACES, sizeof(dsurface_t));
  SurfaceReader reader{src, w, instance, src.Count(LUMP_DRAWVERTS, sizeof(mapVert_t)),
                       src.Count(LUMP_DRAWINDEXES, 4),
                       src.Count(LUMP_FOGS, sizeof(mapFog_t))};
  w->surfaces = src.Alloc<msurface_t>(count);
  w->numSurfaces = count;

  // One block holds every face, so the faces' ranges are checked before it is sized.
  int64_t faceBytes = 0;
  for (int i = 0; i < count; i++) {
    dsurface_t in;
    src.Read(LUMP_SURFACES, i, &in);
    if (LittleLong(in.surfaceType) != MST_PLANAR) continue;
    const int numPoints = LittleLong(in.numVerts);
    reader.CheckRanges(in, i, numPoints);
    // The same sum ParseFace steps through: header, point rows, then four bytes per index.
    faceBytes += static_cast<int>(sizeof(srfSurfaceFace_t)) + static_cast<int64_t>(numPoints) * VERTEXSIZE * 4 +
                 4 * static_cast<int64_t>(LittleLong(in.numIndexes));
  }
  reader.face = static_cast<byte*>(src.AllocBytes(faceBytes, TAG_HUNKALLOC, true));

  for (int i = 0; i < count; i++) {
    dsurface_t in;
    src.Read(LUMP_SURFACES, i, &in);
    msurface_t* out = &w->surfaces[i];
    // Runs for every type, so a bad fog number stops the load even on a surface that would not be
    // drawn.
    reader.Fog(in, i, out);
    switch (LittleLong(in.surfaceType)) {
      case MST_PLANAR: reader.ParseFace(in, i, out); break;
      case MST_PATCH: reader.ParseMesh(in, i, out); break;
      case MST_TRIANGLE_SOUP: reader.ParseTriSurf(in, i, out); break;
      case MST_FLARE: reader.ParseFlare(in, out); break;
      default: ri.Error(ERR_DROP, "Bad surfaceType");
    }
  }
  ri.Printf(PRINT_ALL, "...loaded %d faces, %i meshes, %i trisurfs, %i flares\n", reader.numFaces,
            reader.numMeshes, reader.numTriSurfs, reader.numFlares);
}
