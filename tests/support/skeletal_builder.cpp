// Builders of skeletal skeleton and mesh files from their byte tables, and the shared fixtures.
#include "support/skeletal_builder.h"

#include <cmath>
#include <cstring>

namespace {

// Builds skeleton and mesh files as byte strings, along with the small and generated models used
// as fixtures. A Bytes writer takes the fields in file order; offsets and sizes not yet known go
// in as zero and are patched once the data behind them is placed. GlaBuilder and GlmBuilder hold a
// model as plain lists, which the fixture functions fill and the Bytes methods turn into a file.
// The Offset functions follow the same tables back through finished bytes, and Thk2Payload uses
// the same writer for a list of model states.
class Bytes {
 public:
  size_t Size() const { return data_.size(); }
  void Int(int32_t v) { Raw(&v, 4); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void Float(float v) { Raw(&v, 4); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void Byte(uint8_t v) { data_.push_back(static_cast<char>(v)); }
  void Name(const std::string& s) {
    // A name field is 64 bytes whatever the text: a shorter one is filled with zeros, a longer one
    // is cut, and at 64 characters no terminating zero is left.
    char field[64] = {};
    std::memcpy(field, s.data(), std::min<size_t>(s.size(), 64));
    Raw(field, 64);
  }
  void Matrix(const float m[3][4]) {
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++) Float(m[r][c]);
  }
  void PadTo(size_t multiple) {
    while (data_.size() % multiple) Byte(0);
  }
  void IntAt(size_t at, int32_t v) { PutInt(data_, at, v); }
  // Moves the bytes out, so this is the last call on a writer.
  std::string Take() { return std::move(data_); }

 private:
  // Little-endian on every host: bytes are written lowest first.
  void Raw(const void* p, size_t n) {
    // The field must fit these 64 bytes; the callers pass 2, 4 or 64.
    uint8_t tmp[64];
    std::memcpy(tmp, p, n);
    if (n == 2 || n == 4) {
      uint32_t v = 0;
      std::memcpy(&v, p, n);
      for (size_t i = 0; i < n; i++) tmp[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    data_.append(reinterpret_cast<const char*>(tmp), n);
  }
  std::string data_;
};

// Clamps before rounding, so a value outside the range sticks at 0 or 65535 instead of wrapping
// round.
uint16_t Clamp16(double v) { return static_cast<uint16_t>(std::lround(std::fmin(65535.0, std::fmax(0.0, v)))); }

// Fills three rows of four: the identity in the first three columns and the move in the last.
void Translation(float m[3][4], float x, float y, float z) {
  std::memset(m, 0, sizeof(float) * 12);
  m[0][0] = m[1][1] = m[2][2] = 1;
  m[0][3] = x;
  m[1][3] = y;
  m[2][3] = z;
}

}  // namespace

// Overwrites four bytes that must already be there, lowest first: 300 becomes 2C 01 00 00.
void PutInt(std::string& bytes, size_t at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

int32_t GetInt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // The cast to uint8_t comes first, or a byte from 0x80 up could be sign-extended and set all the
  // higher bits.
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

GlaPackedBone GlaPack(float w, float x, float y, float z, float tx, float ty, float tz) {
  GlaPackedBone p;
  const float q[4] = {w, x, y, z};
  // Quaternion parts from -2 to 2 are spread over 16 bits: 0 becomes 2 * 16383 = 32766 and 1
  // becomes 49149.
  for (int i = 0; i < 4; i++) p.u[i] = Clamp16((q[i] + 2.0) * 16383.0);
  const float t[3] = {tx, ty, tz};
  // Moves are kept in steps of 1/64 from -512 to just below 512: 10 becomes 522 * 64 = 33408.
  for (int i = 0; i < 3; i++) p.u[4 + i] = Clamp16((t[i] + 512.0) * 64.0);
  return p;
}

GlaPackedBone GlaIdentityBone() { return GlaPack(1, 0, 0, 0, 0, 0, 0); }

// The joint is given in the model's space, not relative to the parent. The base pose only moves to
// it, so its inverse is the opposite move. The returned index serves as the parent of later bones.
int GlaBuilder::AddBone(const std::string& boneName, int parent, float jx, float jy, float jz) {
  GlaBone bone;
  bone.name = boneName;
  bone.parent = parent;
  Translation(bone.basePose, jx, jy, jz);
  Translation(bone.basePoseInverse, 0.0f - jx, 0.0f - jy, 0.0f - jz);  // no negative zeros
  bones.push_back(bone);
  return static_cast<int>(bones.size()) - 1;
}

// Frames hold indices into this pool, so bones and frames can share a pose; equal poses added
// twice are kept twice.
int GlaBuilder::AddPool(const GlaPackedBone& bone) {
  pool.push_back(bone);
  return static_cast<int>(pool.size()) - 1;
}

// Takes its length from the bones present now, so the bones come first; one added later gets pool
// index 0 in this frame.
void GlaBuilder::AddUniformFrame(int poolIndex) { frames.push_back(std::vector<int>(bones.size(), poolIndex)); }

// Writes the header, the bone offset table, the bone records, the frames and the pool, in that
// order, then fills in the header. Within this method the plain name Bytes means the method
// itself, hence ::Bytes for the writer.
std::string GlaBuilder::Bytes() const {
  const int boneCount = static_cast<int>(bones.size());
  std::vector<std::vector<int>> children(boneCount);
  // The child lists are derived from the parent links. A parent outside the list gets no child
  // entry, though its number is still written to the record, and listedTwice enters a bone twice
  // under its parent.
  for (int i = 0; i < boneCount; i++)
    if (bones[i].parent >= 0 && bones[i].parent < boneCount)
      children[bones[i].parent].insert(children[bones[i].parent].end(), bones[i].listedTwice ? 2 : 1, i);

  ::Bytes out;
  out.Int(0);  // ident, written below
  out.Int(version);
  out.Name(name);
  out.Float(1.0f);  // scale
  // Ident, version, name and scale take 4 + 4 + 64 + 4 = 76 bytes, so these six words fill 76 to
  // 99.
  for (int i = 0; i < 6; i++) out.Int(0);  // counts and offsets, written below
  for (int i = 0; i < boneCount; i++) out.Int(0);  // the bone offset table at 100
  std::vector<size_t> records;
  for (int i = 0; i < boneCount; i++) {
    // A record takes 172 bytes and 4 more for each listed child; as lengths differ, the table must
    // hold each start.
    records.push_back(out.Size());
    out.Name(bones[i].name);
    out.U32(bones[i].flags);
    out.Int(bones[i].parent);
    out.Matrix(bones[i].basePose);
    out.Matrix(bones[i].basePoseInverse);
    out.Int(static_cast<int>(children[i].size()));
    for (int c : children[i]) out.Int(c);
  }
  const size_t framesAt = out.Size();
  for (const std::vector<int>& frame : frames)
    for (int b = 0; b < boneCount; b++) {
      // A frame shorter than the bone list is filled up with pool index 0.
      const int index = b < static_cast<int>(frame.size()) ? frame[b] : 0;
      // Three bytes an index, lowest first: 300 is written as 2C 01 00.
      out.Byte(index & 0xFF);
      out.Byte((index >> 8) & 0xFF);
      out.Byte((index >> 16) & 0xFF);
    }
  // Indices take three bytes a bone, so one frame of three bones ends on an odd byte; the 16-bit
  // pool has to start on an even one.
  out.PadTo(2);
  const size_t poolAt = out.Size();
  for (const GlaPackedBone& p : pool)
    for (uint16_t u : p.u) out.U16(u);

  std::string bytes = out.Take();
  std::memcpy(&bytes[0], "2LGA", 4);
  PutInt(bytes, 76, static_cast<int>(frames.size()));
  PutInt(bytes, 80, static_cast<int>(framesAt));
  PutInt(bytes, 84, boneCount);
  PutInt(bytes, 88, static_cast<int>(poolAt));
  PutInt(bytes, 92, 100 + 4 * boneCount);
  PutInt(bytes, 96, static_cast<int>(bytes.size()));
  // Table entries count from the end of the header, not from the start of the file: with three
  // bones the first record lies at 112 and its entry is 12.
  for (int i = 0; i < boneCount; i++) PutInt(bytes, 100 + 4 * i, static_cast<int>(records[i]) - 100);
  return bytes;
}

namespace {

// Packs a vertex's bone use: the count less one in the top two bits, up to four 5-bit references
// from bit 0, and the upper two bits of each 10-bit weight from bit 20. The lower eight bits of
// the weights go to low. The last weight is not stored; when the weights add up to one, it is the
// remainder.
uint32_t PackWeights(const GlmVertex& v, uint8_t low[4]) {
  const int n = std::max(1, std::min(4, v.weightCount));
  uint32_t word = static_cast<uint32_t>(n - 1) << 30;
  for (int i = 0; i < 4; i++) low[i] = 0;
  // Five bits reach 32 entries of the surface's own bone list, not the skeleton's bones directly.
  for (int i = 0; i < n; i++) word |= static_cast<uint32_t>(v.refs[i] & 31) << (5 * i);
  for (int i = 0; i < n - 1; i++) {
    // A weight of 0.5 gives 511.5, rounded to 512: the upper bits hold 2 and the low byte 0.
    const int w = static_cast<int>(std::lround(v.weights[i] * 1023.0f));
    word |= static_cast<uint32_t>((w >> 8) & 3) << (20 + 2 * i);
    low[i] = static_cast<uint8_t>(w & 0xFF);
  }
  return word;
}

}  // namespace

// Writes the header, the hierarchy table and its records, then the levels of detail, each with its
// own size and surface table. Offsets are relative to different places, so each patch must
// subtract the same base that readers add.
std::string GlmBuilder::Bytes() const {
  const int surfaces = static_cast<int>(hierarchy.size());
  std::vector<std::vector<int>> children(surfaces);
  for (int i = 0; i < surfaces; i++)
    if (hierarchy[i].parent >= 0 && hierarchy[i].parent < surfaces)
      children[hierarchy[i].parent].insert(children[hierarchy[i].parent].end(), hierarchy[i].listedTwice ? 2 : 1, i);

  ::Bytes out;
  out.Int(0);
  out.Int(version);
  out.Name(name);
  out.Name(skeletonName);
  out.Int(0);  // skeleton handle, filled by the loader
  out.Int(boneCount);
  out.Int(static_cast<int>(lods.size()));
  out.Int(0);  // lods offset at 148
  out.Int(surfaces);
  // The records follow a table of one word a surface: four surfaces put them at 164 + 16 = 180.
  out.Int(164 + 4 * surfaces);
  out.Int(0);  // file size at 160
  for (int i = 0; i < surfaces; i++) out.Int(0);
  for (int i = 0; i < surfaces; i++) {
    // Counted from the start of the table at 164; GlmHierarchyOffset adds it back.
    out.IntAt(164 + 4 * i, static_cast<int>(out.Size()) - 164);
    out.Name(hierarchy[i].name);
    out.U32(hierarchy[i].flags);
    out.Name(hierarchy[i].shader);
    out.Int(0);
    out.Int(hierarchy[i].parent);
    out.Int(static_cast<int>(children[i].size()));
    for (int c : children[i]) out.Int(c);
  }
  out.IntAt(148, static_cast<int>(out.Size()));
  for (const std::vector<GlmSurface>& lod : lods) {
    const size_t lodAt = out.Size();
    out.Int(0);
    for (int i = 0; i < surfaces; i++) out.Int(0);
    for (int s = 0; s < surfaces; s++) {
      // A level with fewer surfaces than the hierarchy is filled up with empty ones, so its table
      // stays complete. The conditional yields a temporary, which the reference keeps alive
      // through the loop body.
      const GlmSurface& surface = s < static_cast<int>(lod.size()) ? lod[s] : GlmSurface{};
      const size_t at = out.Size();
      // Counted from the table, which starts after the level's size word: with four surfaces the
      // first entry is 16.
      out.IntAt(lodAt + 4 + 4 * s, static_cast<int>(at - (lodAt + 4)));
      const int refs = static_cast<int>(surface.boneRefs.size());
      const int tris = static_cast<int>(surface.triangles.size());
      const int verts = static_cast<int>(surface.vertices.size());
      out.Int(0);
      out.Int(s);
      // The way back from this surface to the start of the file, hence negative.
      out.Int(-static_cast<int>(at));
      out.Int(verts);
      // The surface header is ten words, 40 bytes, followed by bone references, triangles and
      // vertices. Three references and four triangles put the vertices at 40 + 12 + 48 = 100.
      out.Int(40 + 4 * refs + 12 * tris);
      out.Int(tris);
      out.Int(40 + 4 * refs);
      out.Int(refs);
      out.Int(40);
      // A vertex counts 40 bytes here: 32 in the vertex array and 8 for its texture coordinates.
      // Six vertices after offset 100 end the surface at 340.
      out.Int(40 + 4 * refs + 12 * tris + 40 * verts);
      for (int r : surface.boneRefs) out.Int(r);
      for (const auto& t : surface.triangles)
        for (int c : t) out.Int(c);
      for (const GlmVertex& v : surface.vertices) {
        for (float f : v.normal) out.Float(f);
        for (float f : v.position) out.Float(f);
        uint8_t low[4];
        out.U32(PackWeights(v, low));
        for (uint8_t b : low) out.Byte(b);
      }
      // Texture coordinates form an array of their own behind all the vertices, so they need a
      // second pass.
      for (const GlmVertex& v : surface.vertices) {
        out.Float(v.st[0]);
        out.Float(v.st[1]);
      }
    }
    // The size includes this word itself, so adding it to the level's start leads to the next
    // level.
    out.IntAt(lodAt, static_cast<int>(out.Size() - lodAt));
  }
  std::string bytes = out.Take();
  std::memcpy(&bytes[0], "2LGM", 4);
  PutInt(bytes, 160, static_cast<int>(bytes.size()));
  return bytes;
}

size_t GlmHierarchyOffset(const std::string& bytes, int surface) { return 164 + GetInt(bytes, 164 + 4 * surface); }

// Steps over the levels before the wanted one by their sizes, then reads its surface table; both
// indices must exist in the file.
size_t GlmSurfaceOffset(const std::string& bytes, int lod, int surface) {
  size_t at = GetInt(bytes, 148);
  for (int l = 0; l < lod; l++) at += GetInt(bytes, at);
  return at + 4 + GetInt(bytes, at + 4 + 4 * surface);
}

size_t GlaBoneOffset(const std::string& bytes, int bone) { return 100 + GetInt(bytes, 100 + 4 * bone); }

GlaBuilder Chain3Skeleton() {
  GlaBuilder gla;
  gla.name = "models/test/chain3";
  gla.AddBone("model_root", -1, 0, 0, 0);
  gla.AddBone("mid", 0, 10, 0, 0);
  gla.AddBone("tip", 1, 20, 0, 0);
  const int still = gla.AddPool(GlaIdentityBone());
  // A quarter turn about Z at the mid joint (10, 0, 0): q = (cos 45, 0, 0, sin 45), t = J - R J.
  const float h = std::sqrt(0.5f);
  // The turn takes J = (10, 0, 0) to (0, 10, 0), and the difference is (10, -10, 0), which keeps
  // the joint in place.
  const int turned = gla.AddPool(GlaPack(h, 0, 0, h, 10, -10, 0));
  const int moved = gla.AddPool(GlaPack(1, 0, 0, 0, 0, 0, 4));
  // Frame 0 is at rest, 1 turns the middle bone, 2 lifts the tip by 4 and 3 lifts the root by 4.
  gla.AddUniformFrame(still);
  gla.frames.push_back({still, turned, still});
  gla.frames.push_back({still, still, moved});
  gla.frames.push_back({moved, still, still});
  return gla;
}

namespace {

// The references are places in the surface's boneRefs, not skeleton bone numbers. w0 counts only
// when a second reference is given, and the second bone takes the rest.
GlmVertex Vertex(float x, float y, float z, int ref0, int ref1 = -1, float w0 = 1) {
  GlmVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.refs[0] = ref0;
  if (ref1 >= 0) {
    v.weightCount = 2;
    v.refs[1] = ref1;
    v.weights[0] = w0;
  }
  v.st[0] = x / 20;
  v.st[1] = z;
  return v;
}

// All three corners use reference 0, which boneRefs maps to the skeleton bone passed in.
GlmSurface Triangle(float x, int ref) {
  GlmSurface s;
  s.boneRefs = {ref};
  s.vertices = {Vertex(x, 0, 0, 0), Vertex(x + 1, 0, 0, 0), Vertex(x, 1, 0, 0)};
  s.triangles = {{0, 1, 2}};
  return s;
}

}  // namespace

GlmBuilder Chain3Mesh() {
  GlmBuilder glm;
  glm.name = "chain3";
  glm.skeletonName = "models/test/chain3";
  glm.boneCount = 3;
  glm.hierarchy = {{"body", 0, "textures/body", -1},
                   {"*tag", 0, "", 0},
                   {"arm_off", 0x2, "[nodraw]", 0},
                   {"cap", 0, "textures/cap", 2}};
  for (int lod = 0; lod < 2; lod++) {
    GlmSurface body;
    body.boneRefs = {0, 1, 2};
    // A strip along +X: one-weight vertices at the ends, two-weight ones between.
    body.vertices = {Vertex(0, 0, 0, 0),      Vertex(0, 0, 1, 0),      Vertex(10, 0, 0, 0, 1, 0.5f),
                     Vertex(10, 0, 1, 0, 1, 0.5f), Vertex(20, 0, 0, 2), Vertex(20, 0, 1, 2)};
    body.triangles = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
    // One surface for each hierarchy entry in the same order, since Bytes matches them by
    // position; both levels get the same shapes.
    glm.lods.push_back({body, Triangle(20, 2), Triangle(15, 1), Triangle(18, 2)});
  }
  return glm;
}

GlmBuilder LimitMesh(const std::string& skeletonName, int vertexCount, int triangleCount) {
  GlmBuilder glm;
  glm.name = "limits";
  glm.skeletonName = skeletonName;
  glm.boneCount = 1;
  glm.hierarchy = {{"only", 0, "", -1}};
  GlmSurface s;
  s.boneRefs = {0};
  for (int i = 0; i < vertexCount; i++) s.vertices.push_back(Vertex(static_cast<float>(i), 0, 0, 0));
  // The remainder keeps the corners in range for tiny meshes: two vertices give 0, 1, 0. A
  // vertexCount of 0 needs a triangleCount of 0.
  for (int t = 0; t < triangleCount; t++) s.triangles.push_back({0, 1 % vertexCount, 2 % vertexCount});
  glm.lods.push_back({s});
  return glm;
}

GlaBuilder GeneratedSkeleton(int boneCount, int frameCount) {
  GlaBuilder gla;
  gla.name = "generated";
  // Each bone hangs on the one before it, and bone 0 gets parent -1 as the root.
  for (int b = 0; b < boneCount; b++)
    gla.AddBone(b == 0 ? "model_root" : "bone" + std::to_string(b), b - 1, static_cast<float>(b), 0, 0);
  for (int f = 0; f < frameCount; f++) {
    std::vector<int> frame;
    for (int b = 0; b < boneCount; b++) {
      const float angle = 0.001f * static_cast<float>(f + b);
      // Every bone of every frame gets its own pool entry, so the pool grows to boneCount *
      // frameCount. A move of f / 64 is exactly one packing step a frame.
      frame.push_back(gla.AddPool(GlaPack(std::cos(angle), 0, 0, std::sin(angle), 0, 0, f / 64.0f)));
    }
    gla.frames.push_back(frame);
  }
  return gla;
}

GlmBuilder GeneratedMesh(const std::string& skeletonName, int boneCount, int lodCount, int vertexCount) {
  GlmBuilder glm;
  glm.name = "generated";
  glm.skeletonName = skeletonName;
  glm.boneCount = boneCount;
  const int perSurface = 600;
  // Rounds up: 10000 vertices in 3 levels are 3333 each, which need 6 surfaces of up to 600.
  const int surfaces = (vertexCount / lodCount + perSurface - 1) / perSurface;
  for (int s = 0; s < surfaces; s++) glm.hierarchy.push_back({"surface" + std::to_string(s), 0, "", s ? 0 : -1});
  int left = vertexCount;
  for (int l = 0; l < lodCount; l++) {
    std::vector<GlmSurface> lod;
    // The last level also takes what the division left over: 3334 in that case.
    int lodLeft = (l == lodCount - 1) ? left : vertexCount / lodCount;
    left -= lodLeft;
    for (int s = 0; s < surfaces; s++) {
      GlmSurface surface;
      // A 5-bit reference cannot reach past 32 bones, so a surface lists no more than that.
      const int refs = std::min(boneCount, 32);
      for (int r = 0; r < refs; r++) surface.boneRefs.push_back((r + s) % boneCount);
      // Even when the level's share is used up, a surface gets three vertices, enough for one
      // triangle, so the total need not match vertexCount exactly.
      const int verts = std::max(3, std::min(perSurface, lodLeft));
      lodLeft -= verts;
      for (int v = 0; v < verts; v++) {
        GlmVertex vertex = Vertex(static_cast<float>(v % 50), static_cast<float>(v / 50), 0, v % refs);
        vertex.weightCount = 4;
        for (int w = 0; w < 4; w++) vertex.refs[w] = (v + w) % refs;
        // The three weights add up to 0.9, which leaves 0.1 for the fourth bone; PackWeights does
        // not store that one.
        vertex.weights[0] = 0.4f;
        vertex.weights[1] = 0.3f;
        vertex.weights[2] = 0.2f;
        surface.vertices.push_back(vertex);
      }
      // Overlapping triples make 598 triangles from 600 vertices.
      for (int t = 0; t + 2 < verts; t++) surface.triangles.push_back({t, t + 1, t + 2});
      lod.push_back(surface);
    }
    glm.lods.push_back(lod);
  }
  return glm;
}

// Each surface is the child of the one before, and only the deepest has geometry, so it is reached
// through the whole chain. The depth must be at least 1, as the last surface is filled in.
GlmBuilder ChainedSurfacesMesh(const std::string& skeletonName, int boneCount, int depth) {
  GlmBuilder glm;
  glm.name = "chained";
  glm.skeletonName = skeletonName;
  glm.boneCount = boneCount;
  for (int s = 0; s < depth; s++) glm.hierarchy.push_back({"link" + std::to_string(s), 0, "", s - 1});
  std::vector<GlmSurface> lod(depth);
  GlmSurface& last = lod.back();
  last.boneRefs = {0};
  last.vertices = {Vertex(0, 0, 0, 0), Vertex(0, 10, 0, 0), Vertex(0, 0, 10, 0)};
  last.triangles = {{0, 1, 2}};
  glm.lods.push_back(lod);
  return glm;
}

GlaBuilder FigureSkeleton() {
  GlaBuilder gla;
  gla.name = "models/test/figure";
  gla.AddBone("model_root", -1, 0, 0, 0);
  gla.AddBone("torso", 0, 0, 0, 0);
  gla.AddBone("larm", 1, 0, 6, 39);
  gla.AddBone("rarm", 1, 0, -6, 39);
  const int still = gla.AddPool(GlaIdentityBone());
  // A quarter turn about x at a joint J: t = J - R J.
  const float h = std::sqrt(0.5f);
  // The left joint (0, 6, 39) turns to (0, 39, -6), and the difference is (0, -33, 45). An arm end
  // at (0, 30, 39) thus lands at (0, 6, 15), straight below the joint.
  const int leftDown = gla.AddPool(GlaPack(h, -h, 0, 0, 0, -33, 45));
  const int rightDown = gla.AddPool(GlaPack(h, h, 0, 0, 0, 33, 45));
  gla.AddUniformFrame(still);
  gla.frames.push_back({still, still, leftDown, rightDown});
  return gla;
}

namespace {

// An axis-aligned box on one bone reference, its faces wound outward.
GlmSurface Box(float x0, float x1, float y0, float y1, float z0, float z1, int bone) {
  GlmSurface s;
  s.boneRefs = {bone};
  for (int i = 0; i < 8; i++) {
    GlmVertex v;
    // The bits of i choose the sides, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 is (x1,
    // y0, z1). The triangles below rely on this numbering.
    v.position[0] = i & 1 ? x1 : x0;
    v.position[1] = i & 2 ? y1 : y0;
    v.position[2] = i & 4 ? z1 : z0;
    v.normal[0] = i & 1 ? 1.0f : -1.0f;
    v.normal[1] = 0;
    v.normal[2] = 0;
    v.st[0] = i & 2 ? 1.0f : 0.0f;
    v.st[1] = i & 4 ? 1.0f : 0.0f;
    s.vertices.push_back(v);
  }
  s.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return s;
}

}  // namespace

GlmBuilder FigureMesh() {
  GlmBuilder glm;
  glm.name = "figure";
  glm.skeletonName = "models/test/figure";
  glm.boneCount = 4;
  glm.hierarchy = {{"torso", 0, "models/test/figure", -1},
                   {"larm", 0, "models/test/figure", 0},
                   {"rarm", 0, "models/test/figure", 0}};
  // The last argument is the bone's number in FigureSkeleton: 1 torso, 2 larm, 3 rarm. The arm
  // boxes start at y = 6 and -6, where their joints lie.
  glm.lods.push_back({Box(-4, 4, -6, 6, 0, 40, 1), Box(-3, 3, 6, 30, 36, 42, 2), Box(-3, 3, -30, -6, 36, 42, 3)});
  return glm;
}

GlaBuilder RagdollSkeleton() {
  GlaBuilder gla;
  gla.name = "models/test/ragdoll";
  // Bones are numbered in the order of these calls, and RagdollMesh uses the numbers as they are,
  // so a bone put in between would shift its boxes to others.
  const int root = gla.AddBone("model_root", -1, 0, 0, 0);
  const int pelvis = gla.AddBone("pelvis", root, 0, 0, 0);
  const int lower = gla.AddBone("lower_lumbar", pelvis, 0, 0, 4);
  const int upper = gla.AddBone("upper_lumbar", lower, 0, 0, 10);
  const int thoracic = gla.AddBone("thoracic", upper, 0, 0, 18);
  const int cranium = gla.AddBone("cranium", thoracic, 0, 0, 28);
  gla.AddBone("ceyebrow", cranium, 3, 0, 32);
  for (const char* side : {"r", "l"}) {
    // The right side lies at negative y; it is added first, so the right arm takes bones 7 to 10
    // and the left 11 to 14.
    const float y = side[0] == 'r' ? -7.0f : 7.0f;
    const std::string s = side;
    const int humerus = gla.AddBone(s + "humerus", thoracic, 0, y, 26);
    const int radius = gla.AddBone(s + "radius", humerus, 0, y, 16);
    gla.AddBone(s + "radiusX", radius, 0, y, 12);
    gla.AddBone(s + "hand", radius, 0, y, 7);
  }
  for (const char* side : {"r", "l"}) {
    const float y = side[0] == 'r' ? -4.0f : 4.0f;
    const std::string s = side;
    const int femur = gla.AddBone(s + "femurYZ", pelvis, 0, y, -2);
    gla.AddBone(s + "femurX", femur, 0, y, -8);
    const int tibia = gla.AddBone(s + "tibia", femur, 0, y, -13);
    gla.AddBone(s + "talus", tibia, 0, y, -23);
  }
  const int still = gla.AddPool(GlaIdentityBone());
  gla.AddUniformFrame(still);
  gla.AddUniformFrame(still);
  return gla;
}

GlmBuilder RagdollMesh() {
  GlmBuilder glm;
  glm.name = "ragdoll";
  glm.skeletonName = "models/test/ragdoll";
  // Counted from the skeleton itself, 7 + 8 + 8 = 23 bones, so the two files agree when bones are
  // added.
  glm.boneCount = static_cast<int>(RagdollSkeleton().bones.size());
  const char* shader = "models/test/ragdoll";
  glm.hierarchy = {{"torso", 0, shader, -1}, {"head", 0, shader, 0},  {"rarm", 0, shader, 0},
                   {"larm", 0, shader, 0},   {"rleg", 0, shader, 0}, {"lleg", 0, shader, 0}};
  // Bones: 3 upper_lumbar, 5 cranium, 8 rradius, 12 lradius, 17 rtibia, 21 ltibia.
  glm.lods.push_back({Box(-3, 3, -5, 5, 0, 26, 3), Box(-3, 3, -3, 3, 28, 34, 5), Box(-1, 1, -8, -6, 7, 16, 8),
                      Box(-1, 1, 6, 8, 7, 16, 12), Box(-1, 1, -5, -3, -23, -13, 17), Box(-1, 1, 3, 5, -23, -13, 21)});
  return glm;
}

// Writes the number of models, then for each a fixed block followed by its surfaces, bones and
// bolts, every list led by its own count.
std::string Thk2Payload(const std::vector<Thk2Model>& models) {
  Bytes out;
  out.Int(static_cast<int32_t>(models.size()));
  for (const Thk2Model& m : models) {
    const int32_t block[10] = {m.modelIndex, m.animIndexOffset, 0, m.customSkin, m.boltLink, m.rootSurface, 0,
                              m.newOrigin, 0, 0};
    for (int32_t v : block) out.Int(v);
    out.Name(m.fileName);
    for (int32_t v : {0, -1, -1, m.flags}) out.Int(v);  // frame default, stamps, flags
    out.Int(static_cast<int32_t>(m.surfaces.size()));
    for (const Thk2Surface& s : m.surfaces) {
      out.Int(s.offFlags);
      out.Int(s.surfaceNumber);
      for (int i = 0; i < 4; i++) out.Int(0);
    }
    out.Int(static_cast<int32_t>(m.bones.size()));
    for (const Thk2Bone& b : m.bones) {
      // A bone record has a fixed length of 740 bytes: the fields take 4 + 48 + 20 + 4 = 76, and
      // zeros counted from this position fill the rest.
      const size_t at = out.Size();
      out.Int(b.boneNumber);
      // Places 0, 5 and 10 are the diagonal of a three by four matrix, so this writes the
      // identity.
      for (int i = 0; i < 12; i++) out.Float(i % 5 == 0 ? 1.0f : 0.0f);  // override matrix
      for (int32_t v : {b.flags, b.startFrame, b.endFrame, b.startTime, 0}) out.Int(v);
      out.Float(b.animSpeed);
      while (out.Size() < at + 740) out.Byte(0);
    }
    out.Int(static_cast<int32_t>(m.bolts.size()));
    for (const Thk2Bolt& b : m.bolts)
      for (int32_t v : {b.boneNumber, b.surfaceNumber, b.surfaceType, b.used}) out.Int(v);
  }
  return out.Take();
}

// Gives all three lists at least one entry, so a payload of this model has no empty list.
Thk2Model ChainThk2Model(int boltLink) {
  Thk2Model m;
  m.fileName = "models/test/chain3.glm";
  m.boltLink = boltLink;
  m.surfaces = {{2, 3}, {0, 2}};
  m.bones = {{0, 0x18, 0, 4, 1000, 0.5f}};  // animated and looping from time 1000
  m.bolts = {{2, -1, 0, 1}};
  return m;
}
