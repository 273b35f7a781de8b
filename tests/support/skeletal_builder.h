// Builders of skeletal skeleton (".gla") and mesh (".glm") files, written from the files'
// byte tables, and the fixture set the skeletal tests, fuzz seeds and benchmarks share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One compressed bone of the pool: quaternion w x y z and translation as seven uint16.
struct GlaPackedBone {
  uint16_t u[7];
};
// Encodes a rotation quaternion and a translation (multiples of 1/64 survive exactly).
GlaPackedBone GlaPack(float w, float x, float y, float z, float tx, float ty, float tz);
GlaPackedBone GlaIdentityBone();

struct GlaBone {
  std::string name;
  int parent = -1;
  float basePose[3][4] = {};
  float basePoseInverse[3][4] = {};
  uint32_t flags = 0;
  bool listedTwice = false;  // a damaged file: twice among its parent's children
};

class GlaBuilder {
 public:
  std::string name = "skeleton";
  int version = 6;
  std::vector<GlaBone> bones;
  std::vector<std::vector<int>> frames;  // frames[f][b]: pool index
  std::vector<GlaPackedBone> pool;

  // A bone whose base pose is a translation to its joint; children are listed from parents.
  int AddBone(const std::string& boneName, int parent, float jx, float jy, float jz);
  int AddPool(const GlaPackedBone& bone);
  // A frame with every bone on the same pool entry.
  void AddUniformFrame(int poolIndex);
  std::string Bytes() const;
};

struct GlmVertex {
  float normal[3] = {0, 0, 1};
  float position[3] = {};
  int weightCount = 1;
  int refs[4] = {};       // positions in the surface's bone reference table
  float weights[4] = {1};  // the last is implied
  float st[2] = {};
};

struct GlmSurface {
  std::vector<GlmVertex> vertices;
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> boneRefs;
};

struct GlmHierarchyEntry {
  std::string name;
  uint32_t flags = 0;
  std::string shader;
  int parent = -1;
  bool listedTwice = false;  // a damaged file: twice among its parent's children
};

class GlmBuilder {
 public:
  std::string name = "mesh";
  std::string skeletonName;  // without ".gla"
  int version = 6;
  int boneCount = 0;
  std::vector<GlmHierarchyEntry> hierarchy;
  std::vector<std::vector<GlmSurface>> lods;  // lods[l][s], one surface per hierarchy entry

  std::string Bytes() const;
};

// Little-endian words of a built file, for tests that damage one field.
void PutInt(std::string& bytes, size_t at, int32_t value);
int32_t GetInt(const std::string& bytes, size_t at);

// Offsets of a built mesh's parts, for the same purpose.
size_t GlmSurfaceOffset(const std::string& bytes, int lod, int surface);
size_t GlmHierarchyOffset(const std::string& bytes, int surface);
size_t GlaBoneOffset(const std::string& bytes, int bone);

// ---- Fixtures ----------------------------------------------------------------------------------
// Three bones along +X ("model_root" at 0, "mid" at 10, "tip" at 20), 4 frames: bind pose,
// mid turned 90 degrees about Z, tip moved, root moved.
GlaBuilder Chain3Skeleton();
// Two levels of detail over "models/test/chain3" with surfaces "body" (0), "*tag" (1, child of
// body), "arm_off" (2, child of body, file flags 2) and "cap" (3, child of arm).
GlmBuilder Chain3Mesh();
// One surface, one bone reference, the given number of vertices and triangles.
GlmBuilder LimitMesh(const std::string& skeletonName, int vertexCount, int triangleCount);
// A mesh whose surfaces hang in one chain of the given depth, surface i the child of i - 1;
// the last holds a triangle across x = 0 (y 0..10, z 0..10) on bone 0.
GlmBuilder ChainedSurfacesMesh(const std::string& skeletonName, int boneCount, int depth);
// A skeleton of n bones in a chain, each frame naming its own pool entry per bone.
GlaBuilder GeneratedSkeleton(int boneCount, int frameCount);
// A mesh of the given levels of detail with vertexCount vertices in all, weights spread
// over the skeleton's bones.
GlmBuilder GeneratedMesh(const std::string& skeletonName, int boneCount, int lodCount, int vertexCount);
// A figure standing on its origin, in the files' frame: a torso box (x -4..4, y -6..6, z 0..40)
// on bone "torso", and arm boxes along +y ("larm", joint (0, 6, 39)) and -y ("rarm", joint
// (0, -6, 39)), z 36..42. Frame 0 holds the arms out (a T); frame 1 turns both down a quarter
// about x at their shoulders. Every surface names the shader "models/test/figure".
GlaBuilder FigureSkeleton();
GlmBuilder FigureMesh();
// A humanoid under "models/test/ragdoll" whose bones carry the ragdoll's names (no "Motion"),
// standing on z = -24 in the files' frame with the pelvis at the origin, facing +x: the spine
// up from the pelvis, arms hanging at y = -7 (right) and +7 (left) from shoulders at z = 26
// (humerus, radius at z 16, radiusX 12, hand 7), legs at y -4 and +4 (femurYZ at z -2,
// femurX -8, tibia -13, talus -23). Two identical frames of the bind pose.
GlaBuilder RagdollSkeleton();
// Boxes on the torso, head, forearms and shins of that skeleton.
GlmBuilder RagdollMesh();

// ---- The savegame chunk "THK2" of one instance -------------------------------------------------
// Host order, which is the files' little-endian order on the hosts we build for.
struct Thk2Surface {
  int offFlags = 0;
  int surfaceNumber = -1;
};
struct Thk2Bone {
  int boneNumber = 0;
  int flags = 0;
  int startFrame = 0, endFrame = 0, startTime = 0;
  float animSpeed = 0;
};
struct Thk2Bolt {
  int boneNumber = -1, surfaceNumber = -1, surfaceType = 0, used = 1;
};
struct Thk2Model {
  std::string fileName;
  int modelIndex = 0;  // -1 a free entry
  int animIndexOffset = 0;  // added to the mesh's skeleton handle
  int customSkin = 0;
  int boltLink = -1;
  int rootSurface = 0;
  int newOrigin = -1;
  int flags = 0;
  std::vector<Thk2Surface> surfaces;
  std::vector<Thk2Bone> bones;
  std::vector<Thk2Bolt> bolts;
};
// The payload: the model count, then per model its 120-byte block and its three lists
// (24-byte surfaces, 740-byte bones, 16-byte bolts), each after its count.
std::string Thk2Payload(const std::vector<Thk2Model>& models);
// The chain mesh animating from its root, with surface and bone overrides and a bolt on its
// tip; boltLink attaches it to another model's bolt.
Thk2Model ChainThk2Model(int boltLink = -1);
