// Surfaces into the batch, read back from tess: faces with their lightmap coordinates and
// light-style colours, overflow, polygon fans, grid level of detail and its split across
// batches, MD3 frames, flares, the quad stamp and the bad and display-list surfaces.
#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/tr_md3.h"
#include "renderer/tr_world.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// A surface record begins with its type, and that type is the index into the table of surface
// functions. The whole record is then passed on, so the pointer must be to its first member.
void Tessellate(void* surface) { rb_surfaceTable[*static_cast<surfaceType_t*>(surface)](surface); }

// A face record as the world loader lays it out: header, points of 18 floats, indexes.
struct FaceBuilder {
  // Raw storage for the record. Its integers are copied in byte by byte, since floats and ints are
  // both 4 bytes wide here.
  std::vector<float> words;
  int numPoints = 0;

  FaceBuilder(int points, const std::vector<int>& indexes, int dlightMask = 0) : numPoints(points) {
    words.assign(10 + points * VERTEXSIZE + indexes.size(), 0);
    int header[10] = {SF_FACE};
    std::memcpy(&header[1], &normal, sizeof(normal));  // the plane's normal
    header[6] = dlightMask;
    header[7] = points;
    header[8] = static_cast<int>(indexes.size());
    // The byte offset of the indexes: 10 header words are 40 bytes, and a point of 18 floats is
    // 72. With 3 points they start at byte 256.
    header[9] = 40 + 72 * points;
    std::memcpy(words.data(), header, sizeof(header));
    if (!indexes.empty()) std::memcpy(&words[10 + points * VERTEXSIZE], indexes.data(), indexes.size() * 4);
    for (int i = 0; i < points; i++) {
      float* p = Point(i);
      p[0] = static_cast<float>(i);  // position
      p[1] = 10;
      p[2] = 20;
      p[3] = 0.5f * i;  // texture coordinates
      p[4] = 0.25f;
      // Gives each number its own value, so a pair copied to the wrong slot shows: k = 0 and 1
      // give 100 and 101, k = 2 and 3 give 200 and 201.
      for (int k = 0; k < 8; k++) p[5 + k] = 100.0f * (k / 2 + 1) + k % 2;  // lightmap pairs 100, 200...
    }
  }
  float* Point(int i) { return &words[10 + i * VERTEXSIZE]; }
  // The colours share the point's floats, 4 bytes to a style. They are written as bytes, so
  // nothing may read them as float values. Styles that are not set stay 0.
  void SetColor(int point, int style, byte r, byte g, byte b, byte a) {
    const byte c[4] = {r, g, b, a};
    std::memcpy(reinterpret_cast<byte*>(Point(point) + FACE_POINT_COLORS) + 4 * style, c, 4);
  }
  void* Record() { return words.data(); }

  static constexpr float normal[3] = {0, 0, 1};
};

class Surfaces : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    // A copy, so that a test can change lightmaps and styles without touching the staged shader.
    // Slot 0 is in use and the other three are marked unused, with -1 as lightmap and 255 as
    // style.
    shader = staged.shader;  // one stage, so a batch ended is a batch drawn
    shader.lightmapIndex[0] = 0;
    for (int k = 1; k < 4; k++) shader.lightmapIndex[k] = -1;
    shader.styles[0] = 0;
    for (int k = 1; k < 4; k++) shader.styles[k] = 255;
    RB_BeginSurface(&shader, 3);
  }
  // The batch with n placeholder vertexes and indexes already in it.
  void Fill(int vertexes, int indexes) {
    // Changes the counts only: the arrays keep what they held, and the shader and fog number of
    // the batch stay. It serves to place a surface at an offset or to bring the batch close to
    // full.
    tess.numVertexes = vertexes;
    tess.numIndexes = indexes;
  }
  std::vector<uint32_t> Indexes(int from = 0) {
    return std::vector<uint32_t>(tess.indexes + from, tess.indexes + tess.numIndexes);
  }
  // A view from the origin down +x, as the back end holds it.
  void LookDownX() {
    // Rendering an empty scene lets the front end work out the view. The results are then copied
    // by hand into backEnd, where the surface functions look for them.
    refdef_t fd = ViewDownX(640, 480, VIEWFLAG_NO_WORLD);
    re->RenderScene(&fd);
    backEnd.viewParms = tr.viewParms;
    backEnd.orient = tr.viewParms.world;
    backEnd.refdef = tr.refdef;
  }

  StagedShader staged;
  shader_t shader;
};

TEST_F(Surfaces, AFaceBringsItsPointsPlaneNormalAndLightmapCoordinates) {
  shader.lightmapIndex[1] = 4;  // two styles in use; the copy stops at the first unused
  FaceBuilder face(3, {0, 1, 2}, 0x5);
  face.SetColor(1, 0, 10, 20, 30, 40);
  // With 7 vertexes already present the face's indexes 0, 1, 2 must become 7, 8, 9, and its point
  // 1 lands at vertex 8.
  Fill(7, 12);
  Tessellate(face.Record());
  EXPECT_EQ(tess.numVertexes, 10);
  EXPECT_EQ(Indexes(12), (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(tess.lightMask, 0x5);
  const int v = 8;
  EXPECT_EQ(tess.xyz[v][0], 1);
  EXPECT_EQ(tess.xyz[v][2], 20);
  EXPECT_EQ(tess.normal[v][2], 1);
  EXPECT_EQ(tess.texCoords[v][0][0], 0.5f);
  EXPECT_EQ(tess.texCoords[v][1][0], 100);
  EXPECT_EQ(tess.texCoords[v][1][1], 101);
  EXPECT_EQ(tess.texCoords[v][2][0], 200);
  EXPECT_EQ(tess.texCoords[v][3][0], 0);  // style slot 2 not in use: not written
  EXPECT_EQ(tess.vertexLightMasks[v], 0x5u);
  EXPECT_EQ(tess.vertexColors[v][0], 10);
  EXPECT_EQ(tess.vertexColors[v][3], 40);
}

TEST_F(Surfaces, LightStyleColoursMixForVertexLitShaders) {
  const byte white[4] = {255, 255, 255, 255}, half[4] = {128, 64, 0, 255};
  std::memcpy(&styleColors[0], white, 4);
  std::memcpy(&styleColors[1], half, 4);
  // Style 0 is white and style 1 is (128, 64, 0). A share is colour * style / 256, rounded down:
  // 128 * 255 gives 127, and 100 * 128 gives 50. The alpha comes from the first colour in each
  // case, and a style of 254 or above ends the list.
  struct Case {
    const char* name;
    int lightmap0;
    byte styles[4];
    bool fullbright;
    byte want[4];
  } cases[] = {
      {"a lightmapped shader keeps the first colour", 0, {0, 1, 255, 255}, false, {128, 100, 60, 77}},
      {"style 0 at 255 gives 127 of 128", -3, {0, 254, 255, 255}, false, {127, 99, 59, 77}},
      {"two styles add", -3, {0, 1, 255, 255}, false, {127 + 50, 99 + 25, 59, 77}},
      {"no style: black with the first alpha", -3, {254, 0, 0, 0}, false, {0, 0, 0, 77}},
      {"full bright", -3, {0, 1, 255, 255}, true, {255, 255, 255, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shader.lightmapIndex[0] = c.lightmap0;
    std::memcpy(shader.styles, c.styles, 4);
    // Set directly on the cvar, so it must be put back to 0 before the saturation check below.
    r_fullbright->integer = c.fullbright;
    FaceBuilder face(1, {});
    face.SetColor(0, 0, 128, 100, 60, 77);
    face.SetColor(0, 1, 100, 100, 200, 9);
    Fill(0, 0);
    Tessellate(face.Record());
    for (int k = 0; k < 4; k++) EXPECT_EQ(tess.vertexColors[0][k], c.want[k]) << k;
  }
  r_fullbright->integer = 0;
  // Bright styles saturate instead of wrapping.
  const byte bright[4] = {255, 255, 255, 255};
  std::memcpy(&styleColors[1], bright, 4);
  shader.lightmapIndex[0] = -3;
  const byte two[4] = {0, 1, 255, 255};
  std::memcpy(shader.styles, two, 4);
  FaceBuilder face(1, {});
  face.SetColor(0, 0, 200, 0, 0, 1);
  face.SetColor(0, 1, 200, 0, 0, 1);
  Fill(0, 0);
  Tessellate(face.Record());
  // Each style gives 200 * 255 / 256 = 199. The sum of 398 must stop at 255; cut to a byte it
  // would become 142.
  EXPECT_EQ(tess.vertexColors[0][0], 255);
}

TEST_F(Surfaces, AFaceThatDoesNotFitStartsANewBatchCarryingItsLightMask) {
  FaceBuilder face(10, std::vector<int>(24, 0), 0x2);
  // 995 and 10 vertexes exceed the batch, while the indexes alone would have fit.
  Fill(995, 30);
  tess.lightMask = 0x8;
  fakegl::ClearCalls();
  Tessellate(face.Record());
  EXPECT_EQ(fakegl::Count("DrawElements"), 1);  // the old batch was drawn
  EXPECT_EQ(tess.numVertexes, 10);
  EXPECT_EQ(tess.numIndexes, 24);
  // Only the new face's lights: the 0x8 belonged to the batch that was drawn and must not leak
  // into the next one. Shader and fog number, on the other hand, are carried over.
  EXPECT_EQ(tess.lightMask, 0x2);
  EXPECT_EQ(tess.shader, &shader);
  EXPECT_EQ(tess.fogNum, 3);
}

TEST_F(Surfaces, SurfacesLargerThanABatchAreDropErrorsAfterTheBatchIsDrawn) {
  std::vector<drawVert_t> verts(1000);
  std::vector<int> indexes(6000, 0);
  srfTriangles_t soup{};
  soup.surfaceType = SF_TRIANGLES;
  soup.verts = verts.data();
  soup.indexes = indexes.data();
  soup.numVerts = 1000;
  soup.numIndexes = 3;
  // Something has to be in the batch, so that the test can see it drawn before the error is
  // raised.
  Fill(4, 6);
  fakegl::ClearCalls();
  EXPECT_EQ(DropMessage([&] { Tessellate(&soup); }), "RB_CheckOverflow: verts > MAX (1000 > 1000)");
  EXPECT_EQ(fakegl::Count("DrawElements"), 1);
  // The vertex count is now harmless, so the second message can come only from the index check.
  soup.numVerts = 3;
  soup.numIndexes = 6000;
  EXPECT_EQ(DropMessage([&] { Tessellate(&soup); }), "RB_CheckOverflow: indices > MAX (6000 > 6000)");
  // Both limits are exclusive: 999 vertexes and 5999 indexes are the most a batch takes.
  soup.numVerts = 999;
  soup.numIndexes = 5999;
  Fill(0, 0);
  EXPECT_EQ(DropMessage([&] { Tessellate(&soup); }), "");  // exactly a full batch fits
}

TEST_F(Surfaces, TriangleSoupsBringTheirVertexes) {
  drawVert_t verts[3]{};
  for (int i = 0; i < 3; i++) {
    VectorSet(verts[i].xyz, 1.0f * i, 2, 3);
    VectorSet(verts[i].normal, 0, 1, 0);
    verts[i].st[1] = 0.75f;
    verts[i].lightmap[0][0] = 0.125f;
    verts[i].color[0][1] = 99;
  }
  int indexes[3] = {2, 1, 0};
  srfTriangles_t soup{SF_TRIANGLES, 0x10, {}, 3, indexes, 3, verts};
  // The offset of 5 turns the indexes 2, 1, 0 into 7, 6, 5. Their order must be kept, since it
  // decides which way the triangle faces.
  Fill(5, 3);
  Tessellate(&soup);
  EXPECT_EQ(Indexes(3), (std::vector<uint32_t>{7, 6, 5}));
  EXPECT_EQ(tess.xyz[7][0], 2);
  EXPECT_EQ(tess.normal[6][1], 1);
  EXPECT_EQ(tess.texCoords[6][0][1], 0.75f);
  // Texture slot 0 holds the ordinary coordinates, so the first lightmap pair lands in slot 1.
  EXPECT_EQ(tess.texCoords[6][1][0], 0.125f);
  EXPECT_EQ(tess.vertexColors[5][1], 99);
  EXPECT_EQ(tess.vertexLightMasks[7], 0x10u);
  EXPECT_EQ(tess.lightMask, 0x10);
}

TEST_F(Surfaces, PolygonsAreFans) {
  polyVert_t verts[5]{};
  for (int i = 0; i < 5; i++) {
    VectorSet(verts[i].position, 1.0f * i, 0, 0);
    verts[i].texCoord[0] = 0.1f * i;
    verts[i].modulate[2] = static_cast<byte>(i * 10);
  }
  srfPoly_t poly{SF_POLY, 1, 0, 5, verts};
  Fill(2, 0);
  Tessellate(&poly);
  // Each triangle joins the first point to two neighbours, so 5 points give 3 triangles. With 2
  // vertexes already present the shared point is vertex 2.
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{2, 3, 4, 2, 4, 5, 2, 5, 6}));
  EXPECT_EQ(tess.numVertexes, 7);
  EXPECT_EQ(tess.xyz[6][0], 4);
  EXPECT_FLOAT_EQ(tess.texCoords[5][0][0], 0.3f);
  EXPECT_EQ(tess.vertexColors[6][2], 40);
}

// A grid record over owned arrays: vertex (r, c) sits at (c, r, 0).
struct GridBuilder {
  std::vector<drawVert_t> verts;
  // Zero unless a test sets them, and with errors of 0 no row or column is left out.
  std::vector<float> columnErrors, rowErrors;
  srfGridMesh_t grid{};
  GridBuilder(int width, int height) : verts(width * height), columnErrors(width), rowErrors(height) {
    for (int r = 0; r < height; r++) {
      for (int c = 0; c < width; c++) {
        drawVert_t& v = verts[r * width + c];
        VectorSet(v.xyz, 1.0f * c, 1.0f * r, 0);
        v.lightmap[3][1] = 1.0f * r;
      }
    }
    grid.surfaceType = SF_GRID;
    grid.width = width;
    grid.height = height;
    // The grid points into this object's own vectors, so it must not outlive the builder, and a
    // copied builder would still point at the first one's arrays.
    grid.verts = verts.data();
    grid.columnErrors = columnErrors.data();
    grid.rowErrors = rowErrors.data();
    VectorSet(grid.lodCenter, 101, 0, 0);  // 100 units ahead of the eye past its radius
    grid.lodRadius = 1;
  }
};

TEST_F(Surfaces, GridColumnsAndRowsFollowTheirErrorsAtTheirDistance) {
  LookDownX();  // threshold 250 / 100 = 2.5
  struct Case {
    const char* name;
    float lodCurveError;
    float middleError;
    int wantVerts;
  } cases[] = {
      {"above the threshold: one quad", 250, 2.6f, 4},
      {"at the threshold: kept", 250, 2.5f, 9},
      {"negative setting keeps only errors of 0", -1, 0.001f, 4},
      {"negative setting, error 0", -1, 0, 9},
  };
  // A middle row or column is kept while its error is not above the threshold. Keeping both gives
  // 9 vertexes and 4 quads, so 24 indexes; dropping both leaves the 4 corners and 6 indexes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r_lodCurveError->value = c.lodCurveError;
    GridBuilder g(3, 3);
    g.columnErrors[1] = g.rowErrors[1] = c.middleError;
    Fill(0, 0);
    Tessellate(&g.grid);
    EXPECT_EQ(tess.numVertexes, c.wantVerts);
    EXPECT_EQ(tess.numIndexes, c.wantVerts == 4 ? 6 : 24);
  }
  r_lodCurveError->value = 250;
  // The single quad of a 3 x 3 grid: its corners, two triangles.
  GridBuilder g(3, 3);
  // An error of 100 is far above the threshold of 2.5, so the middle row and column are dropped
  // and the corners are numbered 0 to 3 without gaps.
  g.columnErrors[1] = g.rowErrors[1] = 100;
  Fill(0, 0);
  Tessellate(&g.grid);
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
  EXPECT_EQ(tess.xyz[1][0], 2);  // row 0, column 2
  EXPECT_EQ(tess.xyz[2][1], 2);  // row 2, column 0
  EXPECT_EQ(tess.texCoords[3][4][1], 2);  // every lightmap pair is copied
}

TEST_F(Surfaces, ATallGridContinuesInANewBatchRepeatingItsLastRow) {
  LookDownX();
  GridBuilder g(2, 65);
  // The mask has to be set again on the second batch, or the part of the grid after the split
  // would lose its dynamic lights.
  g.grid.dlightMask = 0x4;
  Fill(990, 0);  // room for five rows: four are written, then the batch is drawn
  fakegl::ClearCalls();
  Tessellate(&g.grid);
  EXPECT_EQ(fakegl::Count("DrawElements"), 1);
  // The new batch starts at row 3, the last row the drawn batch held.
  EXPECT_EQ(tess.xyz[0][1], 3);
  // Rows 3 to 64 are 62 rows of 2 vertexes, so 124, with 61 strips of 6 indexes between them.
  // Without the repeated row the strip between rows 3 and 4 would be missing.
  EXPECT_EQ(tess.numVertexes, (65 - 3) * 2);
  EXPECT_EQ(tess.numIndexes, (65 - 3 - 1) * 6);
  EXPECT_EQ(tess.lightMask, 0x4);
  EXPECT_EQ(tess.xyz[tess.numVertexes - 1][1], 64);
}

// An MD3 surface of three vertexes and one triangle over two frames.
struct Md3Builder {
  std::vector<byte> bytes;
  explicit Md3Builder(const int16_t xyz[2][3][3], const uint16_t normals[2][3]) {
    const int numVerts = 3, numFrames = 2;
    // The parts follow one another: the header ends at 108, the one triangle takes 12 bytes, and
    // three texture pairs take 24, so the positions start at 144.
    const int ofsTriangles = 108, ofsSt = ofsTriangles + 12, ofsXyz = ofsSt + 8 * numVerts;
    bytes.assign(ofsXyz + 8 * numVerts * numFrames, 0);
    const int32_t header[] = {SF_MD3};
    // The surface type stands in the first word, where Tessellate looks for it. The ten counts and
    // offsets start at byte 68 and fill the header exactly to 108.
    std::memcpy(bytes.data(), header, 4);
    const int32_t counts[] = {0, numFrames, 0, numVerts, 1, ofsTriangles, 0, ofsSt, ofsXyz, 0};
    std::memcpy(&bytes[68], counts, sizeof(counts));
    const int32_t triangle[3] = {0, 2, 1};
    std::memcpy(&bytes[ofsTriangles], triangle, 12);
    for (int v = 0; v < numVerts; v++) {
      const float st[2] = {0.5f * v, 1};
      std::memcpy(&bytes[ofsSt + 8 * v], st, 8);
    }
    for (int f = 0; f < numFrames; f++) {
      for (int v = 0; v < numVerts; v++) {
        // 8 bytes a vertex: three 16-bit coordinates and a packed 16-bit normal. The frames follow
        // one another, so vertex v of frame f is number f * 3 + v.
        byte* out = &bytes[ofsXyz + 8 * (f * numVerts + v)];
        std::memcpy(out, xyz[f][v], 6);
        std::memcpy(out + 6, &normals[f][v], 2);
      }
    }
  }
  void* Record() { return bytes.data(); }
};

TEST_F(Surfaces, Md3MeshesInterpolateBetweenTheirFrames) {
  // Coordinates are stored in 64ths of a unit, so 64 reads back as 1 and 192 as 3.
  const int16_t xyz[2][3][3] = {{{64, 0, 0}, {0, 128, 0}, {0, 0, -64}}, {{192, 0, 0}, {0, 0, 0}, {0, 0, 64}}};
  // Straight up (latitude 0, longitude 0) in frame 0, along x (longitude a quarter turn) in frame 1.
  const uint16_t normals[2][3] = {{0, 0, 0}, {64, 64, 64}};
  Md3Builder md3(xyz, normals);
  trRefEntity_t ent{};
  backEnd.currentEntity = &ent;

  ent.entity.frame = ent.entity.oldFrame = 1;
  // A weight that would show at once if it were used: mixing in frame 0 would pull x away from 3.
  ent.entity.backLerp = 0.7f;  // ignored: the frames are the same
  Fill(1, 3);
  Tessellate(md3.Record());
  EXPECT_FLOAT_EQ(tess.xyz[1][0], 3);
  EXPECT_NEAR(tess.normal[1][0], 1, 1e-3);
  EXPECT_NEAR(tess.normal[1][2], 0, 1e-2);
  EXPECT_EQ(Indexes(3), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(tess.texCoords[2][0][0], 0.5f);

  ent.entity.frame = 1;
  ent.entity.oldFrame = 0;
  ent.entity.backLerp = 0.25f;
  Fill(0, 0);
  Tessellate(md3.Record());
  // backLerp is the share of the old frame, so x is 0.25 * 1 + 0.75 * 3 = 2.5.
  EXPECT_FLOAT_EQ(tess.xyz[0][0], 0.25f * 1 + 0.75f * 3);
  EXPECT_FLOAT_EQ(tess.xyz[1][1], 0.25f * 2);
  EXPECT_FLOAT_EQ(tess.xyz[2][2], 0.25f * -1 + 0.75f * 1);
  // The blended normal is made unit length again.
  EXPECT_NEAR(tess.normal[0][0], 0.75f / std::sqrt(0.625f), 1e-2);
  EXPECT_NEAR(tess.normal[0][2], 0.25f / std::sqrt(0.625f), 1e-2);
  EXPECT_NEAR(VectorLength(tess.normal[0]), 1, 1e-4);

  // A coarser level with fewer frames than the entity's stands on its last frame.
  const struct {
    int frame;
    float x;
  } beyond[] = {{7, 3}, {2, 3}, {-1, 1}};
  // The model has frames 0 and 1. Frames 7 and 2 are held at frame 1, where x is 3, and -1 at
  // frame 0, where x is 1; otherwise the code would read outside the record.
  for (const auto& c : beyond) {
    ent.entity.frame = ent.entity.oldFrame = c.frame;
    Fill(0, 0);
    Tessellate(md3.Record());
    EXPECT_FLOAT_EQ(tess.xyz[0][0], c.x) << c.frame;
  }
}

TEST_F(Surfaces, FlaresFaceTheEyeAndShrinkNear) {
  LookDownX();
  Cvar_Set("r_flares", "2");  // drawn without the depth test
  // The quad is drawn 3 units out from the surface along its normal: 259 becomes 256, which keeps
  // the numbers below round.
  srfFlare_t flare{SF_FLARE, {259, 0, 0}, {-1, 0, 0}, {1, 1, 1}};
  Fill(0, 0);
  Tessellate(&flare);
  ASSERT_EQ(tess.numVertexes, 4);
  // 256 from the eye with no range: 30 x 256 / 512 = 15 to each side.
  EXPECT_FLOAT_EQ(tess.xyz[0][0], 256);
  EXPECT_FLOAT_EQ(tess.xyz[0][1], 15);
  EXPECT_FLOAT_EQ(tess.xyz[0][2], 15);
  EXPECT_EQ(tess.vertexColors[0][0], 255);

  struct Miss {
    const char* name;
    vec3_t origin;
  } misses[] = {{"behind the eye", {-100, 0, 0}}, {"beside the view", {10, 500, 0}}};
  for (const Miss& m : misses) {
    SCOPED_TRACE(m.name);
    VectorCopy(m.origin, flare.origin);
    // Empties the batch, so that a count of 0 can only mean that the flare added nothing.
    Fill(0, 0);
    Tessellate(&flare);
    EXPECT_EQ(tess.numVertexes, 0);
  }
  Cvar_Set("r_flares", "0");
  VectorSet(flare.origin, 259, 0, 0);
  Tessellate(&flare);
  EXPECT_EQ(tess.numVertexes, 0);
}

TEST_F(Surfaces, FlaresNeverShrinkBelowFive) {
  LookDownX();
  Cvar_Set("r_flares", "2");
  srfFlare_t flare{SF_FLARE, {13, 0, 0}, {-1, 0, 0}, {1, 1, 1}};
  Fill(0, 0);
  Tessellate(&flare);
  ASSERT_EQ(tess.numVertexes, 4);
  // The flare is 13 - 3 = 10 units from the eye. By distance alone it would be 30 * 10 / 512,
  // about 0.6 to each side, so the minimum of 5 applies.
  EXPECT_FLOAT_EQ(tess.xyz[0][1], 5);
  Cvar_Set("r_flares", "0");
}

TEST_F(Surfaces, TheQuadStampWritesFourCornersAndStartsANewBatchWhenFull) {
  LookDownX();
  vec3_t origin = {10, 0, 0}, left = {0, 2, 0}, up = {0, 0, 3};
  byte color[4] = {1, 2, 3, 4};
  // 996 and 4 make 1000, one more than a batch may hold, so the old batch is drawn and the stamp
  // starts at vertex 0.
  Fill(996, 6);
  fakegl::ClearCalls();
  RB_AddQuadStampExt(origin, left, up, color, 0.25f, 0.5f, 0.75f, 1);
  EXPECT_EQ(fakegl::Count("DrawElements"), 1);
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 1, 3, 3, 1, 2}));
  // The corners go round the quad: left and up, right and up, right and down, left and down. The
  // index order above depends on this sequence.
  const float corners[4][3] = {{10, 2, 3}, {10, -2, 3}, {10, -2, -3}, {10, 2, -3}};
  const float st[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1}, {0.25f, 1}};
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 3; k++) EXPECT_EQ(tess.xyz[i][k], corners[i][k]) << i;
    // The normal points back at the viewer, against the view direction of +x.
    EXPECT_EQ(tess.normal[i][0], -1);
    EXPECT_EQ(tess.texCoords[i][0][0], st[i][0]);
    // Texture slots 0 and 1 both get the stamp's coordinates.
    EXPECT_EQ(tess.texCoords[i][1][1], st[i][1]);
    EXPECT_EQ(tess.vertexColors[i][3], 4);
  }
  // The largest fill that leaves room for a stamp: 995 + 4 = 999 vertexes and 5993 + 6 = 5999
  // indexes.
  Fill(995, 5993);  // still room
  fakegl::ClearCalls();
  RB_AddQuadStamp(origin, left, up, color);
  EXPECT_EQ(fakegl::Count("DrawElements"), 0);
  EXPECT_EQ(tess.numVertexes, 999);
}

TEST_F(Surfaces, BadSkipAndDisplayListSurfaces) {
  surfaceType_t bad = SF_BAD, skip = SF_SKIP;
  // A bad surface is only reported, not a drop error, so the rest of the test carries on.
  Tessellate(&bad);
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("Bad surface tesselated.\n"), std::string::npos);
  Tessellate(&skip);
  srfDisplayListSurface_t list{SF_DISPLAY_LIST, 42};
  fakegl::ClearCalls();
  Tessellate(&list);
  // The list is called at once instead of being added to the batch, so the vertex count stays 0.
  EXPECT_EQ(fakegl::Count("CallList(42)"), 1);
  EXPECT_EQ(tess.numVertexes, 0);
}

}  // namespace
