// The skeletal back end: a queued surface skinned into the open batch, and gore mark pieces
// drawn on the skinned body with their growth and fade.
#include <algorithm>

#include "skeletal/t2_render.h"

namespace {

// Indexes stored with a surface or mark count from its own first vertex, so the batch's vertex
// count is added: with 100 vertices already there, 0, 1, 2 become 100, 101, 102. Callers must run
// this before they raise numVertexes.
void AppendIndexes(const t2Batch_t& batch, const int32_t* indexes, int count) {
  const uint32_t base = static_cast<uint32_t>(*batch.numVertexes);
  uint32_t* out = batch.indexes + *batch.numIndexes;
  for (int i = 0; i < count; i++) out[i] = base + static_cast<uint32_t>(indexes[i]);
  *batch.numIndexes += count;
}

// The stride counts floats, so with a stride of 4 vertex 10 starts at float 40.
float* TexCoord(const t2Batch_t& batch, int vertex) {
  return batch.texCoords + static_cast<ptrdiff_t>(vertex) * batch.texCoordStride;
}

// Besides filling the batch, this writes the skinned places into the pieces of the chained marks,
// which DrawGorePiece reads later. The surface must therefore be drawn before its marks.
void SkinSurface(const CRenderableSurface& rs, const t2Batch_t& batch) {
  const mdxmSurface_t* surf = rs.surfaceData;
  const char* base = reinterpret_cast<const char*>(surf);
  batch.CheckOverflow(surf->vertexCount, 3 * surf->triangleCount);
  // Read after CheckOverflow, so that whatever the check does to the batch is already counted.
  const int first = *batch.numVertexes;
  AppendIndexes(batch, reinterpret_cast<const int32_t*>(base + surf->trianglesOffset), 3 * surf->triangleCount);

  const auto* vertices = reinterpret_cast<const mdxmVertex_t*>(base + surf->verticesOffset);
  // The coordinate pairs lie directly behind the vertex array and have no offset of their own.
  const auto* st = reinterpret_cast<const mdxmTexCoord_t*>(vertices + surf->vertexCount);
  const auto* refs = reinterpret_cast<const int32_t*>(base + surf->boneRefsOffset);
  T2SkinMatrices matrices(*rs.boneCache, refs, true);
  for (int i = 0; i < surf->vertexCount; i++) {
    float* xyz = batch.xyz[first + i];
    float* normal = batch.normal[first + i];
    T2_SkinVertex(vertices[i], matrices, xyz, normal);
    float* tc = TexCoord(batch, first + i);
    tc[0] = st[i].st[0];
    tc[1] = st[i].st[1];
  }
  // Marks on this surface take the skinned places of the vertices they copy.
  for (const CRenderableSurface* mark = rs.goreChain; mark; mark = mark->goreChain) {
    if (!mark->alternateSurface) continue;
    const t2GorePiece_t piece = T2_GorePiece(mark->alternateSurface);
    for (int v = 0; v < piece.vertexCount; v++) {
      const int from = piece.baseVertex[v];
      // A base vertex outside the surface leaves the piece's vertex as it was.
      if (from < 0 || from >= surf->vertexCount) continue;
      for (int k = 0; k < 3; k++) {
        piece.xyz[v][k] = batch.xyz[first + from][k];
        piece.normal[v][k] = batch.normal[first + from][k];
      }
    }
  }
  *batch.numVertexes += surf->vertexCount;
}

void DrawGorePiece(const CRenderableSurface& rs, const t2Batch_t& batch) {
  const t2GorePiece_t piece = T2_GorePiece(rs.alternateSurface);
  batch.CheckOverflow(piece.vertexCount, 3 * piece.triangleCount);
  const int first = *batch.numVertexes;
  for (int v = 0; v < piece.vertexCount; v++) {
    for (int k = 0; k < 4; k++) {
      batch.xyz[first + v][k] = piece.xyz[v][k];
      batch.normal[first + v][k] = piece.normal[v][k];
    }
    float* tc = TexCoord(batch, first + v);
    for (int k = 0; k < 2; k++) {
      const float c = piece.st[v][k];
      // At scale 2 a coordinate of 0.75 becomes 1.0 and 0.25 becomes 0, while 0.5 stays put. The
      // mark looks small at first and fills its piece as the scale falls to 1.
      tc[k] = rs.scale > 1 ? rs.scale * (c - 0.5f) + 0.5f : c;  // grows from its centre
    }
  }
  // The fade carries two modes: between 0 and 1 only alpha changes, between 2 and 3 the colour
  // does too. Exactly 0 or 1 leaves the colours alone.
  if (rs.fade != 0 && rs.fade < 1) {
    if (batch.colorsPreset) *batch.colorsPreset = 1;
    const byte alpha = static_cast<byte>(rs.fade * 254.4f);
    for (int v = 0; v < piece.vertexCount; v++) batch.colors[first + v][3] = alpha;
  } else if (rs.fade > 2 && rs.fade < 3) {
    const byte c = static_cast<byte>((rs.fade - 2) * 254.4f);
    for (int v = 0; v < piece.vertexCount; v++) {
      byte* colour = batch.colors[first + v];
      // Red decides for the whole colour. At fade 2.5 the level is 127: a red of 200 turns all
      // four channels to 127, a red of 50 changes alpha alone.
      if (colour[0] > c) {
        colour[0] = colour[1] = colour[2] = colour[3] = c;
      } else {
        colour[3] = c;
      }
    }
  }
  AppendIndexes(batch, piece.indexes, 3 * piece.triangleCount);
  *batch.numVertexes += piece.vertexCount;
}

}  // namespace

// The pointers lead into the block itself, so writes through them change the stored mark. With 4
// vertices and 2 triangles the indexes start at word 46 and the block is 52 words long.
t2GorePiece_t T2_GorePiece(int32_t* block) {
  t2GorePiece_t piece;
  piece.vertexCount = block[0];
  piece.triangleCount = block[1];
  int32_t* at = block + 2;
  piece.baseVertex = at;
  at += piece.vertexCount;
  piece.xyz = reinterpret_cast<float(*)[4]>(at);
  at += 4 * piece.vertexCount;
  piece.normal = reinterpret_cast<float(*)[4]>(at);
  at += 4 * piece.vertexCount;
  piece.st = reinterpret_cast<float(*)[2]>(at);
  at += 2 * piece.vertexCount;
  piece.indexes = at;
  return piece;
}

void T2_GoreMarkLook(const t2GoreTiming_t& mark, int now, CRenderableSurface& look) {
  const int64_t sinceGrowth = Com_TimeDiff(now, mark.growStartTime);
  // The impact runs from 0 to 1 over 500 time units, so 125 after the start it is 0.25.
  if (sinceGrowth > 0 && sinceGrowth < 500) look.impactTime = static_cast<float>(sinceGrowth) / 500.0f;
  if (now < mark.growEndTime) {
    // A mark that starts at no size at all would have an endless scale.
    const float size = static_cast<float>(sinceGrowth) * mark.growFactor + mark.growOffset;
    // The scale is the inverse of the size: half size gives 2, and full size or more gives 1.
    if (size > 0) look.scale = std::max(1.0f, 1.0f / size);
  }
  if (mark.deathTime && mark.fadeOutTime) {
    const int64_t remaining = Com_TimeDiff(mark.deathTime, now);
    if (remaining < mark.fadeOutTime) {
      look.fade = static_cast<float>(remaining) / static_cast<float>(mark.fadeOutTime);
      // Adding 2 selects the colour mode of DrawGorePiece. The floor of 2.01 keeps the value above
      // that mode's strict lower limit when no time remains.
      if (mark.fadeColour) look.fade = std::max(look.fade + 2.0f, 2.01f);
    }
  }
}

// A mark piece takes precedence over surface data, and a record with neither draws nothing.
void T2_SurfaceTholk(CRenderableSurface* surface, const t2Batch_t& batch) {
  if (!surface) return;
  if (surface->alternateSurface) {
    DrawGorePiece(*surface, batch);
  } else if (surface->surfaceData && surface->boneCache) {
    SkinSurface(*surface, batch);
  }
}
