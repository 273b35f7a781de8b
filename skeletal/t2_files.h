// The skeletal mesh (".glm", "2LGM") and skeleton (".gla", "2LGA") file records, read in place
// once the loaders have turned a file image into host order and checked every offset in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/t2_public.h"

#define MDXM_IDENT (('M' << 24) + ('G' << 16) + ('L' << 8) + '2')
#define MDXA_IDENT (('A' << 24) + ('G' << 16) + ('L' << 8) + '2')
#define MDXM_VERSION 6
#define MDXA_VERSION 6
// A surface must fit one tessellator batch, which takes up to 999 vertices and 5999 indexes.
#define MDXM_MAX_VERTS 999
#define MDXM_MAX_TRIANGLES 1999
#define MDXM_MAX_BONE_REFS 32  // a vertex names its bones by a 5-bit position
// Drawing, transforms, traces and bone evaluation walk the hierarchies recursively: a chain
// deeper than this would outrun the stack.
#define T2_MAX_HIERARCHY_DEPTH 1024
#define T2_SURFACE_TYPE 7      // the renderer's surface type of a skeletal surface

struct mdxmHeader_s {
  int32_t ident;
  int32_t version;
  char name[64];
  char skeletonName[64];   // the skeleton's path without ".gla"
  int32_t skeletonHandle;  // written by the loader: the skeleton's model handle
  int32_t boneCount;
  int32_t lodCount;
  int32_t lodsOffset;
  int32_t surfaceCount;
  int32_t hierarchyOffset;
  int32_t fileSize;
};
typedef mdxmHeader_s mdxmHeader_t;
static_assert(sizeof(mdxmHeader_t) == 164 && offsetof(mdxmHeader_t, skeletonHandle) == 136);

// Followed by childCount child indexes.
struct mdxmHierarchyEntry_t {
  char name[64];
  uint32_t flags;
  char shaderName[64];
  int32_t shaderHandle;
  int32_t parentIndex;  // -1 a root
  int32_t childCount;
  int32_t children[1];
};
#define MDXM_HIERARCHY_ENTRY_SIZE 144
static_assert(offsetof(mdxmHierarchyEntry_t, children) == MDXM_HIERARCHY_ENTRY_SIZE);

struct mdxmLod_t {
  int32_t size;  // followed by surfaceCount surface offsets, each from the end of this word
};

// All offsets from the surface's own start.
struct mdxmSurface_t {
  int32_t ident;  // T2_SURFACE_TYPE once loaded
  int32_t surfaceIndex;
  int32_t headerOffset;
  int32_t vertexCount;
  int32_t verticesOffset;  // the texture coordinates follow the vertices
  int32_t triangleCount;
  int32_t trianglesOffset;
  int32_t boneRefCount;
  int32_t boneRefsOffset;
  int32_t size;  // offset of the next surface of the LOD
};
static_assert(sizeof(mdxmSurface_t) == 40);

struct mdxmTriangle_t {
  int32_t indexes[3];
};

struct mdxmVertex_t {
  float normal[3];
  float position[3];
  uint32_t boneWeightWord;  // 4 x 5-bit bone-ref positions, weight high bits, weight count - 1
  uint8_t weightLow[4];
};
static_assert(sizeof(mdxmVertex_t) == 32);

struct mdxmTexCoord_t {
  float st[2];
};

inline int MDXM_WeightCount(const mdxmVertex_t& v) { return static_cast<int>(v.boneWeightWord >> 30) + 1; }
inline int MDXM_WeightBoneRef(const mdxmVertex_t& v, int i) { return (v.boneWeightWord >> (5 * i)) & 31; }
// Weight i of all but the last; the last is 1 minus the others.
inline float MDXM_Weight(const mdxmVertex_t& v, int i) {
  const uint32_t high = (v.boneWeightWord >> (20 + 2 * i)) & 3;
  return static_cast<float>((high << 8) | v.weightLow[i]) / 1023.0f;
}

struct mdxaHeader_s {
  int32_t ident;
  int32_t version;
  char name[64];
  float scale;  // never read
  int32_t frameCount;
  int32_t framesOffset;  // 3-byte pool indexes, frame by frame, bone by bone
  int32_t boneCount;
  int32_t poolOffset;  // 14-byte compressed bones
  int32_t skeletonOffset;  // not used: the bone offset table always follows the header
  int32_t fileSize;
};
typedef mdxaHeader_s mdxaHeader_t;
static_assert(sizeof(mdxaHeader_t) == 100);

// Followed by childCount child indexes.
struct mdxaSkelBone_t {
  char name[64];
  uint32_t flags;
  int32_t parent;  // negative for the root
  mdxaBone_t basePose;
  mdxaBone_t basePoseInverse;
  int32_t childCount;
  int32_t children[1];
};
#define MDXA_BONE_SIZE 172
static_assert(offsetof(mdxaSkelBone_t, children) == MDXA_BONE_SIZE);

#define MDXA_PACKED_BONE_SIZE 14  // seven uint16: quaternion w x y z, translation x y z
#define MDXA_FRAME_INDEX_SIZE 3

// ---- Reading the loaded images -----------------------------------------------------------
inline const int32_t* MDXM_HierarchyOffsets(const mdxmHeader_t* h) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(h) + sizeof(mdxmHeader_t));
}
inline mdxmHierarchyEntry_t* MDXM_Hierarchy(const mdxmHeader_t* h, int i) {
  return reinterpret_cast<mdxmHierarchyEntry_t*>(
      const_cast<char*>(reinterpret_cast<const char*>(h)) + sizeof(mdxmHeader_t) + MDXM_HierarchyOffsets(h)[i]);
}
inline const mdxmTriangle_t* MDXM_Triangles(const mdxmSurface_t* surface) {
  return reinterpret_cast<const mdxmTriangle_t*>(reinterpret_cast<const char*>(surface) + surface->trianglesOffset);
}
// The surface record of surface n at a level of detail.
mdxmSurface_t* T2_FindSurface(const mdxmHeader_t* mesh, int n, int lod);

inline const int32_t* MDXA_BoneOffsets(const mdxaHeader_t* h) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(h) + sizeof(mdxaHeader_t));
}
inline mdxaSkelBone_t* MDXA_Bone(const mdxaHeader_t* h, int i) {
  return reinterpret_cast<mdxaSkelBone_t*>(
      const_cast<char*>(reinterpret_cast<const char*>(h)) + sizeof(mdxaHeader_t) + MDXA_BoneOffsets(h)[i]);
}
// The pool index of a bone at a frame, assembled from its three little-endian bytes.
inline int MDXA_PoolIndex(const mdxaHeader_t* h, int frame, int bone) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(h) + h->framesOffset +
                     MDXA_FRAME_INDEX_SIZE * (static_cast<int64_t>(frame) * h->boneCount + bone);
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

// ---- Compressed bones -------------------------------------------------------------------------
void MC_UnCompressQuat(float matrix[3][4], const void* packedBone);
void UnCompressBone(float matrix[3][4], int bone, const mdxaHeader_t* skeleton, int frame);
// A whole matrix as twelve uint16 (24 bytes), and back.
void MC_Compress(const float matrix[3][4], void* packed);
void MC_UnCompress(float matrix[3][4], const void* packed);

// Not the identity: a quarter turn about Z, the matrix of a model without a bone cache.
extern const mdxaBone_t identityMatrix;

// The older series' 72-bone humanoid indexes in the current humanoid skeleton.
extern const int OldToNewRemapTable[72];

// The built-in one-bone, one-frame skeleton the model registry hands out for "*default.gla".
#define T2_DEFAULT_GLA_SIZE 294
const uint8_t* T2_DefaultSkeletonFile();
