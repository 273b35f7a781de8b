// Decal mark fragments: the parts of the world's surfaces inside the prism a polygon sweeps
// along its projection, clipped triangle by triangle into the caller's buffers.
#include <cstring>

#include "renderer/tr_marks.h"

namespace {

constexpr int kMaxVerts = 64;
// One plane for each polygon edge, plus two that cap the prism at its ends.
constexpr int kMaxPlanes = kMaxVerts + 2;
// Points within half a unit of a plane count as lying on it, which avoids sliver pieces from tiny
// overlaps.
constexpr float kEpsilon = 0.5f;
constexpr int kNoMarks = 0x80000 | 0x100000;  // "noimpact", "nomarks"
constexpr int kFogContents = 0x8;

// These values also index the counts array in R_ChopPolyBehindPlane, so they must stay 0 to 2.
enum { SIDE_FRONT, SIDE_BACK, SIDE_ON };

void Normalize(vec3_t v) {
  const float lengthSquared = DotProduct(v, v);
  // A zero vector stays zero. Degenerate triangles therefore get a zero normal, which fails the
  // facing tests in R_MarkFragments.
  if (lengthSquared > 0) VectorScale(v, Y_rsqrt(lengthSquared), v);
}

// The unit normal of a triangle, wound as the marks want it.
void TriangleNormal(const float* c0, const float* c1, const float* c2, vec3_t normal) {
  vec3_t a, b;
  VectorSubtract(c0, c1, a);
  VectorSubtract(c2, c1, b);
  // The normal points to the side from which the corners run clockwise: (1,0,0), (0,0,0), (0,1,0)
  // gives (0,0,1).
  CrossProduct(a, b, normal);
  Normalize(normal);
}

bool TakesMarks(const msurface_t* surf) {
  return !(surf->shader->surfaceFlags & kNoMarks) && !(surf->shader->contentFlags & kFogContents);
}

// What one R_MarkFragments call carries from triangle to triangle: the clip planes, the caller's
// buffers with their limits, and how much of them is used. Space on the positive side of every
// plane is inside the prism.
struct MarkCall {
  int numPlanes;
  vec3_t normals[kMaxPlanes];
  float dists[kMaxPlanes];
  int maxPoints;
  vec3_t* pointBuffer;
  int maxFragments;
  markFragment_t* fragmentBuffer;
  int returnedPoints;
  int returnedFragments;
};

void AddTriangle(MarkCall& call, const float* a, const float* b, const float* c) {
  // Two buffers, because clipping reads one and writes the other; only the first is filled here.
  vec3_t clipPoints[2][kMaxVerts];
  VectorCopy(a, clipPoints[0][0]);
  VectorCopy(b, clipPoints[0][1]);
  VectorCopy(c, clipPoints[0][2]);
  R_AddMarkFragments(3, clipPoints, call.numPlanes, call.normals, call.dists, call.maxPoints, call.pointBuffer,
                     call.maxFragments, call.fragmentBuffer, &call.returnedPoints, &call.returnedFragments);
}

// Must be tested after each AddTriangle, because R_AddMarkFragments does not check the fragment
// limit itself. A triangle adds one fragment at most and the limit is at least 1, so equality is
// enough.
bool Full(const MarkCall& call) { return call.returnedFragments == call.maxFragments; }

}  // namespace

void R_ChopPolyBehindPlane(int numInPoints, const vec3_t inPoints[], int* numOutPoints, vec3_t outPoints[],
                           const vec3_t normal, float dist, float epsilon) {
  *numOutPoints = 0;
  // Cutting a convex polygon can add a point, so inputs of 62 points or more are refused and come
  // out empty, as do inputs without points.
  if (numInPoints >= kMaxVerts - 2 || numInPoints <= 0) return;

  float dists[kMaxVerts + 4];
  int sides[kMaxVerts + 4];
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < numInPoints; i++) {
    const float d = DotProduct(inPoints[i], normal) - dist;
    dists[i] = d;
    sides[i] = d > epsilon ? SIDE_FRONT : (d < -epsilon ? SIDE_BACK : SIDE_ON);
    counts[sides[i]]++;
  }
  // Repeats the first corner at the end, so the edge from the last corner back to the first needs
  // no special case.
  sides[numInPoints] = sides[0];
  dists[numInPoints] = dists[0];

  // With nothing in front the result is empty, even for a polygon lying in the plane itself. With
  // nothing behind it is copied whole.
  if (!counts[SIDE_FRONT]) return;
  if (!counts[SIDE_BACK]) {
    *numOutPoints = numInPoints;
    std::memcpy(outPoints, inPoints, numInPoints * sizeof(vec3_t));
    return;
  }
  // Front and on-plane corners are kept, and each edge running between front and back adds one
  // point. A triangle with distances 3, -1 and -1 keeps its first corner and gains two crossings,
  // so it stays a triangle.
  for (int i = 0; i < numInPoints; i++) {
    const float* p1 = inPoints[i];
    float* clip = outPoints[*numOutPoints];
    if (sides[i] == SIDE_ON) {
      VectorCopy(p1, clip);
      (*numOutPoints)++;
      continue;
    }
    if (sides[i] == SIDE_FRONT) {
      VectorCopy(p1, clip);
      (*numOutPoints)++;
      clip = outPoints[*numOutPoints];
    }
    if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;
    // A crossing: the point where the edge meets the plane.
    const float* p2 = inPoints[(i + 1) % numInPoints];
    const float d = dists[i] - dists[i + 1];
    // The fraction of the edge before the plane: distances 3 and -1 give 3 / 4, three quarters of
    // the way to p2.
    const float t = d == 0 ? 0 : dists[i] / d;
    for (int j = 0; j < 3; j++) clip[j] = p1[j] + t * (p2[j] - p1[j]);
    (*numOutPoints)++;
  }
}

void R_AddMarkFragments(int numClipPoints, vec3_t clipPoints[2][64], int numPlanes, const vec3_t* normals,
                        const float* dists, int maxPoints, vec3_t* pointBuffer, int, markFragment_t* fragmentBuffer,
                        int* returnedPoints, int* returnedFragments) {
  int pingPong = 0;
  for (int i = 0; i < numPlanes; i++) {
    // The count is passed by value and written back through the pointer, so one variable can serve
    // as both input and output. The point buffers, in contrast, must differ.
    R_ChopPolyBehindPlane(numClipPoints, clipPoints[pingPong], &numClipPoints, clipPoints[!pingPong], normals[i],
                          dists[i], kEpsilon);
    pingPong ^= 1;
    if (numClipPoints == 0) return;
  }
  // A fragment that does not fit is left out; a later, smaller one may still fit.
  if (numClipPoints + *returnedPoints > maxPoints) return;
  // The caller must have made sure a fragment slot is free. Points are packed one fragment after
  // another: with 6 stored, a four-cornered piece gets firstPoint 6 and the total becomes 10.
  markFragment_t* mf = fragmentBuffer + *returnedFragments;
  mf->firstPoint = *returnedPoints;
  mf->numPoints = numClipPoints;
  std::memcpy(pointBuffer + *returnedPoints, clipPoints[pingPong], numClipPoints * sizeof(vec3_t));
  *returnedPoints += numClipPoints;
  (*returnedFragments)++;
}

void R_BoxSurfaces_r(mnode_t* node, const vec3_t mins, const vec3_t maxs, surfaceType_t** list, int listSize,
                     int* listLength, const vec3_t dir) {
  // Contents of -1 mark an inner node. A box on one side of the plane follows that child; a box
  // across it recurses into the first child and loops on into the second.
  while (node->contents == -1) {
    const int side = BoxOnPlaneSide(mins, maxs, node->plane);
    if (side == 1) {
      node = node->children[0];
    } else if (side == 2) {
      node = node->children[1];
    } else {
      R_BoxSurfaces_r(node->children[0], mins, maxs, list, listSize, listLength, dir);
      node = node->children[1];
    }
  }
  for (int i = 0; i < node->numLeafSurfaces && *listLength < listSize; i++) {
    msurface_t* surf = node->firstLeafSurface[i];
    const surfaceType_t type = *surf->record;
    bool excluded = !TakesMarks(surf);
    if (!excluded && type == SF_FACE) {
      const auto* face = reinterpret_cast<const srfSurfaceFace_t*>(surf->record);
      const int side = BoxOnPlaneSide(mins, maxs, &face->plane);
      // The box must straddle the face's plane, and the face must look back against the
      // projection, within 60 degrees of head-on.
      excluded = side == 1 || side == 2 || DotProduct(face->plane.normal, dir) > -0.5f;
    } else if (!excluded) {
      excluded = type != SF_GRID && type != SF_TRIANGLES;
    }
    if (excluded) {
      surf->viewStamp = tr.viewCount;  // and so out of every other leaf's list too
    } else if (surf->viewStamp != tr.viewCount) {
      surf->viewStamp = tr.viewCount;
      list[(*listLength)++] = surf->record;
    }
  }
}

int R_MarkFragments(int numPoints, const vec3_t* points, const vec3_t projection, int maxPoints, vec3_t pointBuffer,
                    int maxFragments, markFragment_t* fragmentBuffer) {
  // No world, no polygon or nowhere to put a fragment: nothing to mark.
  if (!tr.world || !tr.world->nodes || numPoints < 3 || maxFragments < 1 || maxPoints < 1) return 0;
  // Makes the stamps of earlier views and mark calls stale, so R_BoxSurfaces_r starts with no
  // surface seen.
  tr.viewCount++;

  vec3_t projectionDir;
  VectorCopy(projection, projectionDir);
  Normalize(projectionDir);

  vec3_t mins, maxs, temp;
  // The box covers the polygon, its swept end and 20 units back against the projection. It only
  // picks candidate surfaces; the planes below do the exact cutting.
  ClearBounds(mins, maxs);
  for (int i = 0; i < numPoints; i++) {
    AddPointToBounds(points[i], mins, maxs);
    VectorAdd(points[i], projection, temp);
    AddPointToBounds(temp, mins, maxs);
    VectorMA(points[i], -20, projectionDir, temp);
    AddPointToBounds(temp, mins, maxs);
  }

  MarkCall call{};
  // Corners past the 64th are ignored, and the modulo closes the polygon at the last one kept.
  // This also keeps the n + 2 planes within kMaxPlanes.
  const int n = numPoints > kMaxVerts ? kMaxVerts : numPoints;
  for (int i = 0; i < n; i++) {
    vec3_t edge, back;
    VectorSubtract(points[(i + 1) % n], points[i], edge);
    VectorNegate(projection, back);
    // The planes face inwards when the corners run clockwise as seen along the projection. The
    // opposite winding turns them outwards, and nothing survives the clipping.
    CrossProduct(edge, back, call.normals[i]);
    Normalize(call.normals[i]);
    call.dists[i] = DotProduct(call.normals[i], points[i]);
  }
  // The caps keep what lies from 32 units before the first corner to 20 units past it, whatever
  // the projection's length. Projecting straight down from height 100 keeps heights 80 to 132.
  VectorCopy(projectionDir, call.normals[n]);
  call.dists[n] = DotProduct(call.normals[n], points[0]) - 32;
  VectorNegate(projectionDir, call.normals[n + 1]);
  call.dists[n + 1] = DotProduct(call.normals[n + 1], points[0]) - 20;
  call.numPlanes = n + 2;
  call.maxPoints = maxPoints;
  call.pointBuffer = reinterpret_cast<vec3_t*>(pointBuffer);
  call.maxFragments = maxFragments;
  call.fragmentBuffer = fragmentBuffer;

  // At most 64 surfaces are considered; the walk stops adding once the list is full.
  surfaceType_t* surfaces[kMaxVerts];
  int numSurfaces = 0;
  R_BoxSurfaces_r(tr.world->nodes, mins, maxs, surfaces, kMaxVerts, &numSurfaces, projectionDir);

  for (int s = 0; s < numSurfaces; s++) {
    if (*surfaces[s] == SF_FACE) {
      auto* face = reinterpret_cast<srfSurfaceFace_t*>(surfaces[s]);
      if (DotProduct(face->plane.normal, projectionDir) > -0.5f) continue;
      const int* indexes = FaceIndexes(face);
      const facePoint_t* rows = FacePointRows(face);
      // The bound skips an incomplete triangle at the end of the indexes.
      for (int k = 0; k + 2 < face->numIndexes; k += 3) {
        AddTriangle(call, rows[indexes[k]], rows[indexes[k + 1]], rows[indexes[k + 2]]);
        if (Full(call)) return call.returnedFragments;
      }
    } else if (*surfaces[s] == SF_GRID) {
      const auto* grid = reinterpret_cast<const srfGridMesh_t*>(surfaces[s]);
      if (grid->width <= 1 || grid->height <= 1) continue;
      for (int m = 0; m < grid->height - 1; m++) {
        for (int c = 0; c < grid->width - 1; c++) {
          // Vertices are stored row by row, and each cell is split along the line from below to
          // right. With width 5, row 1 and column 2 use vertices 7, 12, 8 and 13.
          const float* v = grid->verts[m * grid->width + c].xyz;
          const float* below = grid->verts[(m + 1) * grid->width + c].xyz;
          const float* right = grid->verts[m * grid->width + c + 1].xyz;
          const float* diagonal = grid->verts[(m + 1) * grid->width + c + 1].xyz;
          vec3_t normal;
          TriangleNormal(v, below, right, normal);
          // Only triangles turned against the projection take a mark. The cell's second triangle
          // has a looser limit, so the two halves are judged separately.
          if (DotProduct(normal, projectionDir) < -0.1f) {
            AddTriangle(call, v, below, right);
            if (Full(call)) return call.returnedFragments;
          }
          TriangleNormal(right, below, diagonal, normal);
          if (DotProduct(normal, projectionDir) < -0.05f) {
            AddTriangle(call, right, below, diagonal);
            if (Full(call)) return call.returnedFragments;
          }
        }
      }
    } else if (*surfaces[s] == SF_TRIANGLES) {
      const auto* soup = reinterpret_cast<const srfTriangles_t*>(surfaces[s]);
      for (int k = 0; k + 2 < soup->numIndexes; k += 3) {
        const float* c0 = soup->verts[soup->indexes[k]].xyz;
        const float* c1 = soup->verts[soup->indexes[k + 1]].xyz;
        const float* c2 = soup->verts[soup->indexes[k + 2]].xyz;
        vec3_t normal;
        TriangleNormal(c0, c1, c2, normal);
        // Triangle lists have no plane test in the box walk, so facing is checked here for each
        // triangle.
        if (DotProduct(normal, projectionDir) < -0.1f) {
          AddTriangle(call, c0, c1, c2);
          if (Full(call)) return call.returnedFragments;
        }
      }
    }
  }
  return call.returnedFragments;
}

// Sets this one slot and leaves the rest of the table as it is; re must point to a table.
void R_FillMarkSlots(rendererExport_t* re) { re->MarkFragments = R_MarkFragments; }
