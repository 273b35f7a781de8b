// Checks of skeletal file images in file byte order, before a loader converts or keeps them:
// every offset, count and index inside the file, hierarchies in range and free of cycles.
#pragma once

#include <cstdint>

// On failure the reason goes into why ("bone 3 has parent 9 of 4 bones").
bool T2_CheckMDXA(const uint8_t* data, int length, char* why, int whySize);

// A mesh's surfaces above the tessellation limits, found while checking.
typedef struct {
  int vertexCount;    // the first surface's count above the vertex limit, 0 none
  int triangleCount;  // the first surface's count above the triangle limit, 0 none
} t2MeshLimits_t;
bool T2_CheckMDXM(const uint8_t* data, int length, char* why, int whySize, t2MeshLimits_t* limits);

struct mdxmHeader_s;
// Every bone reference of a loaded mesh names one of the skeleton's bones.
bool T2_CheckMeshBoneRefs(const mdxmHeader_s* mesh, int skeletonBones, char* why, int whySize);
