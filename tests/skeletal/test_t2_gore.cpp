// Gore marks on a posed figure: the mark piece a hit lays on the surface it hit, which
// triangles it takes, the set entries and records an add makes, how marks are drawn, grow,
// fade and expire, the oldest records' eviction and the sets' reference counts.
#include "skeletal/t2_render.h"
#include "support/gore_request.h"
#include "test_t2_batch.h"
#include "test_t2_trace_fixture.h"

namespace {

struct Queued {
  CRenderableSurface* surface;
  qhandle_t shader;
};
// Kept outside the fixture, since Add gets no context that would lead it there; Draw empties it
// before each drawing.
std::vector<Queued> queued;

int Inside(const vec3_t, float) { return 0; }
float NoProjection(float, const vec3_t) { return 0; }
void NoLight() {}
float Opaque(qhandle_t) { return 3; }
void Add(CRenderableSurface* surface, qhandle_t shader, int) { queued.push_back({surface, shader}); }

// The tests share one path: Hit makes a request, T2API_AddSkinGore lays it on the models, SetOf
// finds the set through a model's tag, and Draw with Marks shows what reaches the renderer.
class T2GoreTest : public T2TraceTest {
 protected:
  void SetUp() override {
    T2TraceTest::SetUp();
    Cvar_Set("cg_t2MarksAllModels", "0");
    queued.clear();
  }

  // A hit on the torso's front at (104, 0, 30), going in along -x, 8 by 8 units, 5 deep.
  SSkinGoreData_s Hit() const {
    const vec3_t alongMinusX = {-1, 0, 0}, torsoFront = {104, 0, 30};
    SSkinGoreData_s g = SmallGoreRequest(1000, alongMinusX, torsoFront);
    VectorCopy(angles, g.angles);
    VectorCopy(origin, g.position);
    g.entityNumber = 7;
    return g;
  }
  static CGoreSet* SetOf(const CTholk2Info& model) { return FindGoreSet(model.goreSetTag); }

  // Draws an instance at the figure's place; returns the queued records.
  std::vector<Queued> Draw(CTholk2Info_v& instance) {
    queued.clear();
    t2RenderEntity_t entity{};
    entity.instance = &instance;
    entity.radius = 50;
    VectorCopy(origin, entity.origin);
    vec3_t right;
    AngleVectors(angles, entity.axis[0], right, entity.axis[2]);
    // AngleVectors gives the right vector, while the entity's second axis points left.
    VectorScale(right, -1, entity.axis[1]);
    t2RenderView_t view{};
    view.frameCount = ++frame;
    view.shadowShader = view.projectionShadowShader = -1;
    view.CullLocalPointAndRadius = Inside;
    view.ProjectRadius = NoProjection;
    view.SetupEntityLighting = NoLight;
    view.ShaderSort = Opaque;
    view.AddDrawSurf = Add;
    T2_AddTholkSurfaces(entity, view);
    return queued;
  }
  // A mark is a queued surface that carries an alternateSurface; ordinary surfaces leave it null.
  // The queue order is kept.
  static std::vector<const CRenderableSurface*> Marks(const std::vector<Queued>& q) {
    std::vector<const CRenderableSurface*> out;
    for (const Queued& e : q)
      if (e.surface->alternateSurface) out.push_back(e.surface);
    return out;
  }

  int frame = 0;
};

TEST_F(T2GoreTest, AHitLaysAPieceOfTheTrianglesAroundItOnTheSurfaceItHit) {
  SSkinGoreData_s gore = Hit();
  T2API_AddSkinGore(*figure, gore);
  CGoreSet* set = SetOf((*figure)[0]);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->mGoreRecords.size(), 1u);
  const auto& [surface, mark] = *set->mGoreRecords.begin();
  EXPECT_EQ(surface, 0);
  EXPECT_EQ(mark.shader, 0);
  EXPECT_EQ(mark.deathTime, 2000);
  EXPECT_EQ(mark.growEndTime, -1);
  EXPECT_EQ(mark.growOffset, 1);

  GoreTextureCoordinates* record = FindGoreRecord(mark.tag);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->tex[0], nullptr);
  for (int lod = 1; lod < T2_GORE_LODS; lod++) EXPECT_EQ(record->tex[lod], nullptr) << lod;

  // The front's two triangles, corners (104, 6, 0), (104, 6, 40), (104, -6, 40), (104, -6, 0):
  // the top, the sides and the back lie wholly beyond one bound of the mark.
  const t2GorePiece_t piece = T2_GorePiece(record->tex[0]);
  ASSERT_EQ(piece.vertexCount, 4);
  ASSERT_EQ(piece.triangleCount, 2);
  // Numbers in the torso's own vertex array, through which the mark later gets its positions; the
  // piece's indexes count its own four vertices.
  const int base[] = {0, 4, 6, 2};
  // The 8 unit square spans 0 to 1 around the hit at y 0, z 30: s = 0.5 - (z - 30) / 8 and t = 0.5
  // + y / 8. The corner at y 6, z 0 gets 0.5 + 3.75 = 4.25 and 0.5 + 0.75 = 1.25. Triangles are
  // kept whole, so values may lie outside 0 to 1.
  const float st[4][2] = {{4.25f, 1.25f}, {-0.75f, 1.25f}, {-0.75f, -0.25f}, {4.25f, -0.25f}};
  for (int v = 0; v < 4; v++) {
    SCOPED_TRACE(v);
    EXPECT_EQ(piece.baseVertex[v], base[v]);
    EXPECT_NEAR(piece.st[v][0], st[v][0], 1e-4);
    EXPECT_NEAR(piece.st[v][1], st[v][1], 1e-4);
    // Positions stay zero until the torso is skinned for drawing.
    for (int k = 0; k < 4; k++) EXPECT_EQ(piece.xyz[v][k], 0);
  }
  const int indexes[] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(piece.indexes[i], indexes[i]) << i;

  // The projection and its inverse undo each other.
  const auto* matrices = reinterpret_cast<const mdxaBone_t*>(piece.indexes + 6);
  // The two matrices are stored right behind the six indexes, which is why they are reached
  // through the end of that array.
  mdxaBone_t product;
  Multiply_3x4Matrix(&product, &matrices[1], &matrices[0]);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(product.matrix[r][c], r == c ? 1 : 0, 1e-4) << r << c;
}

TEST_F(T2GoreTest, WhichSidesAndAxesAMarkTakes) {
  struct Case {
    const char* name;
    bool front, back, givenAxisAlongTheHit;
    bool marked;
  };
  const Case cases[] = {
      {"both sides", true, true, false, true},
      {"back faces: the hit goes into the front", false, true, false, true},
      {"front faces only", true, false, false, false},
      {"neither", false, false, false, false},
      {"a u axis along the hit", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new figure per case, so that goreSetTag starts at 0. Marks of earlier cases still exist,
    // so the records are compared with the count before.
    CTholk2Info_v& instance = Figure();
    const int recordsBefore = T2_GoreRecordCount();
    SSkinGoreData_s gore = Hit();
    gore.acceptFront = c.front;
    gore.acceptBack = c.back;
    if (c.givenAxisAlongTheHit) {
      // Makes the request use uAxis as given. That axis is parallel to the hit along -x, so the
      // two span no plane from which a second axis could be formed.
      gore.rotateByTheta = false;
      VectorSet(gore.uAxis, 1, 0, 0);
    }
    T2API_AddSkinGore(instance, gore);
    EXPECT_EQ(instance[0].goreSetTag != 0, c.marked);
    EXPECT_EQ(T2_GoreRecordCount() - recordsBefore, c.marked ? 1 : 0);
  }

  // A direction shorter than 0.1 lays nothing.
  SSkinGoreData_s gore = Hit();
  VectorSet(gore.rayDirection, -0.05f, 0, 0);
  T2API_AddSkinGore(*figure, gore);
  EXPECT_EQ((*figure)[0].goreSetTag, 0);
}

TEST_F(T2GoreTest, MarksAreDrawnOnTheirSurfaceAndExpireOnTime) {
  SSkinGoreData_s gore = Hit();
  T2API_AddSkinGore(*figure, gore);
  const int tag = SetOf((*figure)[0])->mGoreRecords.begin()->second.tag;

  std::vector<Queued> q = Draw(*figure);
  std::vector<const CRenderableSurface*> marks = Marks(q);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0]->alternateSurface, FindGoreRecord(tag)->tex[0]);
  EXPECT_EQ(marks[0]->surfaceData->surfaceIndex, 0);
  EXPECT_EQ(q[0].surface->goreChain, marks[0]);  // behind the torso, which places it
  EXPECT_EQ(q[1].surface, marks[0]);
  EXPECT_EQ(q[1].shader, registry.ShaderHandle("gfx/damage/burnmark1"));

  // Skinning the torso gives the mark its vertices' places.
  TestBatch b;
  // The mark is not skinned itself: skinning the torso fills in the positions of the piece chained
  // behind it.
  T2_SurfaceTholk(q[0].surface, b.batch);
  const t2GorePiece_t piece = T2_GorePiece(marks[0]->alternateSurface);
  for (int v = 0; v < piece.vertexCount; v++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(piece.xyz[v][k], b.xyz[piece.baseVertex[v]][k]);

  // A mark lives while the time is below its deathTime of 2000. The drawing at 2000 removes its
  // entry and record; the empty set stays.
  SetTime(1999);
  EXPECT_EQ(Marks(Draw(*figure)).size(), 1u);
  SetTime(2000);
  EXPECT_TRUE(Marks(Draw(*figure)).empty());
  EXPECT_TRUE(SetOf((*figure)[0])->mGoreRecords.empty());
  EXPECT_EQ(FindGoreRecord(tag), nullptr);
}

TEST_F(T2GoreTest, MarksGrowAndFade) {
  SSkinGoreData_s gore = Hit();
  gore.growTime = 500;
  gore.startScale = 0.5f;
  gore.lifeSpan = 2000;
  gore.fadeSpan = 1000;
  gore.fadeColour = true;
  gore.shaderHandle = registry.ShaderHandle("gfx/damage/cut");
  T2API_AddSkinGore(*figure, gore);

  struct Case {
    int time;
    float impact, scale, fade;
  };
  // The hit is at 1000. At 1100, 100 of the 500 ms of growth give 0.2 and a size of 0.5 + 0.5 *
  // 0.2 = 0.6, whose reciprocal is the scale. Death is at 3000 and fading starts 1000 earlier; at
  // 2750 a quarter is left, and the value expected with fadeColour set is 2 plus that share.
  const Case cases[] = {
      {1100, 0.2f, 1 / 0.6f, 1},
      {1500, 1, 1, 1},  // grown
      {2750, 1, 1, 2.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    SetTime(c.time);
    const std::vector<Queued> q = Draw(*figure);
    const std::vector<const CRenderableSurface*> marks = Marks(q);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NEAR(marks[0]->impactTime, c.impact, 1e-4);
    EXPECT_NEAR(marks[0]->scale, c.scale, 1e-4);
    EXPECT_NEAR(marks[0]->fade, c.fade, 1e-4);
    EXPECT_EQ(q[1].shader, gore.shaderHandle);
  }
}

TEST_F(T2GoreTest, EachAddMakesItsOwnEntryAndRecordPerLevelOfDetail) {
  SSkinGoreData_s gore = Hit();
  T2API_AddSkinGore(*figure, gore);
  gore = Hit();
  T2API_AddSkinGore(*figure, gore);
  CGoreSet* set = SetOf((*figure)[0]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->mGoreRecords.count(0), 2u);
  auto it = set->mGoreRecords.begin();
  // The tag bits above the low eight name the add a record came from; eviction drops such a block
  // as a whole.
  const int first = it->second.tag, second = (++it)->second.tag;
  EXPECT_NE(first & ~255, second & ~255);  // each add tags its records in a block of its own
  EXPECT_EQ(Marks(Draw(*figure)).size(), 2u);

  // The chain has two levels of detail: one record of this add holds a piece for each.
  CTholk2Info_v& chain = ChainInstance();
  SSkinGoreData_s onChain = Hit();
  // The chain stands unturned at the world origin, so the figure's placement that Hit filled in
  // must be cleared, or the point would miss the strip.
  VectorSet(onChain.angles, 0, 0, 0);
  VectorSet(onChain.position, 0, 0, 0);
  VectorSet(onChain.hitPoint, 0, 5, 0.5f);  // on the strip's plane, x 0
  VectorSet(onChain.rayDirection, 1, 0, 0);
  onChain.markWidth = onChain.markHeight = 2;
  // The strip is flat at x 0, so a depth from -1 to 1 along the hit encloses it.
  onChain.depthNear = -1;
  onChain.depthFar = 1;
  T2API_AddSkinGore(chain, onChain);
  set = SetOf(chain[0]);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->mGoreRecords.size(), 1u);
  const GoreTextureCoordinates* record = FindGoreRecord(set->mGoreRecords.begin()->second.tag);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->tex[0], nullptr);
  EXPECT_NE(record->tex[1], nullptr);
  EXPECT_EQ(record->tex[2], nullptr);
  EXPECT_EQ(T2_GorePiece(record->tex[1]).triangleCount, 2);  // the strip's first two, near the hit
}

// With the variable at 0, only the model numbered firstModelNumber takes the mark; at 1 the model
// after it does too.
TEST_F(T2GoreTest, TheFirstModelNumberAndTheMarkVariableChooseTheModels) {
  struct Case {
    const char* name;
    const char* allModels;
    int firstModel;
    bool model0, model1;
  };
  const Case cases[] = {
      {"first model only", "0", 0, true, false},
      {"every model", "1", 0, true, true},
      {"from model 1 on", "0", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cvar_Set("cg_t2MarksAllModels", c.allModels);
    CTholk2Info_v& two = Figure();
    ASSERT_EQ(T2API_InitTholk2Model(two, "models/test/figure.glm", 1, 0, 0, 0, 0), 1);
    SSkinGoreData_s gore = Hit();
    gore.firstModelNumber = c.firstModel;
    T2API_AddSkinGore(two, gore);
    EXPECT_EQ(two[0].goreSetTag != 0, c.model0);
    EXPECT_EQ(two[1].goreSetTag != 0, c.model1);
  }
}

// ResetGoreTag starts a new block of tags, so the first three records count as one add and each
// record of the loop as an add of its own. The loop brings the count from 3 to 501. The next
// allocation finds more than 500, drops the oldest three and adds one: 501 - 3 + 1 = 499.
TEST_F(T2GoreTest, MoreThanFiveHundredRecordsEvictTheOldestAddWhole) {
  ASSERT_EQ(T2_GoreRecordCount(), 0);  // every earlier test's marks went with its instances
  ResetGoreTag();
  const int oldest[] = {AllocGoreRecord(), AllocGoreRecord(), AllocGoreRecord()};
  std::vector<int> tags;
  while (T2_GoreRecordCount() < 501) {
    ResetGoreTag();
    tags.push_back(AllocGoreRecord());
  }
  EXPECT_NE(FindGoreRecord(oldest[0]), nullptr);  // 501 held: the limit is passed, not reached
  ResetGoreTag();
  tags.push_back(AllocGoreRecord());
  for (int tag : oldest) EXPECT_EQ(FindGoreRecord(tag), nullptr) << tag;
  EXPECT_EQ(T2_GoreRecordCount(), 499);
  EXPECT_NE(FindGoreRecord(tags.front()), nullptr);
  // These records belong to no set, so no instance's release would delete them, and a test that
  // expects to start from 0 records would fail.
  for (int tag : tags) DeleteGoreRecord(tag);
}

// A copy shares the set and raises its count: 300 copies and the figure make 301, more than eight
// bits can hold. Cleaning a copy gives back one reference; the set and its records go with the
// last one, here through T2API_ClearSkinGore.
TEST_F(T2GoreTest, CopiesShareASetBeyondTwoHundredAndFiftySixReferences) {
  SSkinGoreData_s gore = Hit();
  T2API_AddSkinGore(*figure, gore);
  const int tag = (*figure)[0].goreSetTag;
  std::vector<CTholk2Info_v*> copies;
  for (int i = 0; i < 300; i++) {
    copies.push_back(&Instance());
    T2API_CopyTholk2Instance(*figure, *copies.back(), 0);
  }
  ASSERT_NE(FindGoreSet(tag), nullptr);
  EXPECT_EQ(FindGoreSet(tag)->mRefCount, 301);
  for (int i = 0; i < 300; i++) T2API_CleanTholk2Models(*copies[i]);
  ASSERT_NE(FindGoreSet(tag), nullptr);  // the figure still holds it
  const int record = FindGoreSet(tag)->mGoreRecords.begin()->second.tag;
  EXPECT_NE(FindGoreRecord(record), nullptr);
  T2API_ClearSkinGore(*figure);
  EXPECT_EQ(FindGoreSet(tag), nullptr);
  EXPECT_EQ(FindGoreRecord(record), nullptr);
}

}  // namespace
