// Decal mark fragments and the clipping they are made with.
#pragma once

#include "renderer/tr_world.h"

int R_MarkFragments(int numPoints, const vec3_t* points, const vec3_t projection, int maxPoints, vec3_t pointBuffer,
                    int maxFragments, markFragment_t* fragmentBuffer);
// Lists the surfaces of the leafs the box touches that may take a mark facing against dir.
void R_BoxSurfaces_r(mnode_t* node, const vec3_t mins, const vec3_t maxs, surfaceType_t** list, int listSize,
                     int* listLength, const vec3_t dir);
// Clips a polygon (clipPoints[0]; clipPoints[1] is the spare buffer) by every plane and appends
// what is left as one fragment, unless its points would not fit.
void R_AddMarkFragments(int numClipPoints, vec3_t clipPoints[2][64], int numPlanes, const vec3_t* normals,
                        const float* dists, int maxPoints, vec3_t* pointBuffer, int maxFragments,
                        markFragment_t* fragmentBuffer, int* returnedPoints, int* returnedFragments);
// Keeps the part of a polygon in front of the plane; 62 points or more give nothing.
void R_ChopPolyBehindPlane(int numInPoints, const vec3_t inPoints[], int* numOutPoints, vec3_t outPoints[],
                           const vec3_t normal, float dist, float epsilon);
