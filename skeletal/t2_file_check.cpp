// Checks of skeletal file images before they are converted or kept: offsets and counts,
// record alignment, hierarchy indexes, cycles, depth and repeated children, triangle corners,
// weights and pool indexes.
#include "skeletal/t2_file_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "skeletal/t2_loaders.h"
#include "skeletal/t2_local.h"

namespace {

// The copy allows for any alignment of the image. The caller must already have shown that the four
// bytes at this offset lie inside the file.
int32_t ReadInt(const uint8_t* data, int64_t at) {
  int32_t v;
  std::memcpy(&v, data + at, sizeof(v));
  return LittleLong(v);
}

// True when [at, at + size) lies inside the file.
bool Inside(int64_t at, int64_t size, int64_t length) { return at >= 0 && size >= 0 && at + size <= length; }

// Declared apart from its body so that the format attribute can be attached, which lets the
// compiler check the arguments.
bool Fail(char* why, int whySize, const char* fmt, ...) Q_PRINTF_LIKE(3, 4);
// Returns false in every case so that a check can report and leave in one statement. A message
// longer than whySize is cut, still terminated.
bool Fail(char* why, int whySize, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(why, whySize, fmt, args);
  va_end(args);
  return false;
}

// parents[i] is -1 (a root) or an index below the count; every chain must reach a root
// within T2_MAX_HIERARCHY_DEPTH records. Each index is walked once, so a long chain costs no
// more than its length.
bool HierarchyIsSound(const std::vector<int>& parents, const char* kind, char* why, int whySize) {
  // Positive values are settled depths, so the two markers must stay at or below zero.
  constexpr int kUnseen = 0, kOnPath = -1;
  std::vector<int> depth(parents.size(), kUnseen);  // a root lies 1 deep
  std::vector<int> path;
  for (size_t i = 0; i < parents.size(); i++) {
    path.clear();
    int at = static_cast<int>(i);
    // Climbs until it passes a root or meets a record seen before. With parents {1, 2, -1},
    // starting at 0 collects 0, 1, 2.
    while (at >= 0 && depth[at] == kUnseen) {
      depth[at] = kOnPath;
      path.push_back(at);
      at = parents[at];
    }
    // Finished paths hold positive depths, so a record still marked can only belong to the present
    // climb, which has come back to itself.
    if (at >= 0 && depth[at] == kOnPath) return Fail(why, whySize, "%s parents form a cycle", kind);
    int d = at >= 0 ? depth[at] : 0;
    // Settles the path from its top down: for parents {1, 2, -1}, record 2 gets 1, record 1 gets 2
    // and record 0 gets 3. If the climb stopped at a settled record, counting goes on from its
    // depth.
    for (auto p = path.rbegin(); p != path.rend(); ++p) depth[*p] = ++d;
    // i ends its own path, so it is the deepest record on it.
    if (d > T2_MAX_HIERARCHY_DEPTH)
      return Fail(why, whySize, "%s %zu lies %i deep, more than %i", kind, i, d, T2_MAX_HIERARCHY_DEPTH);
  }
  return true;
}

// Every child listed at a record names an index whose parent is that record, once: a child
// listed twice would be walked twice, and so would everything below it.
bool ChildrenMatchParents(const uint8_t* data, const std::vector<int64_t>& records, int64_t countAt,
                          int64_t listAt, const std::vector<int>& parents, const char* kind, char* why,
                          int whySize) {
  const int n = static_cast<int>(records.size());
  std::vector<bool> listed(n);
  for (int i = 0; i < n; i++) {
    // The callers have already checked that each count is not negative and its list lies inside
    // the file, so both can be read directly.
    const int children = ReadInt(data, records[i] + countAt);
    for (int c = 0; c < children; c++) {
      const int child = ReadInt(data, records[i] + listAt + 4LL * c);
      // The range test must come first, as child then indexes parents.
      if (child < 0 || child >= n || parents[child] != i)
        return Fail(why, whySize, "a %s's children do not name it as their parent", kind);
      // Since the parent has matched, a repeat can only come from the same record's list.
      if (listed[child])
        return Fail(why, whySize, "%s %i is listed twice among the children of %s %i", kind, child, kind, i);
      listed[child] = true;
    }
  }
  return true;
}

}  // namespace

// Checks a skeleton image in file byte order, and leaves the reason in why on failure. Each step
// relies on the ones before: the header gives the counts, the bone table gives the records, and
// only records inside the file are read for the hierarchy. The frame table then tells how far the
// pool must reach.
bool T2_CheckMDXA(const uint8_t* data, int length, char* why, int whySize) {
  if (length < static_cast<int>(sizeof(mdxaHeader_t))) return Fail(why, whySize, "%i bytes is too short", length);
  const int frames = ReadInt(data, 76), framesOffset = ReadInt(data, 80);
  const int bones = ReadInt(data, 84), poolOffset = ReadInt(data, 88);
  if (bones < 0 || !Inside(sizeof(mdxaHeader_t), 4LL * bones, length))
    return Fail(why, whySize, "bone table of %i bones outside the file", bones);

  // The table was shown to fit in the file, so a false bone count cannot make these vectors larger
  // than the file warrants.
  std::vector<int> parents(bones);
  std::vector<int64_t> records(bones);
  for (int i = 0; i < bones; i++) {
    // A table entry may be negative or huge; adding in 64 bits keeps it from wrapping before
    // Inside rejects it.
    const int64_t at = static_cast<int64_t>(sizeof(mdxaHeader_t)) + ReadInt(data, 100 + 4LL * i);
    if (at % 4 || !Inside(at, MDXA_BONE_SIZE, length)) return Fail(why, whySize, "bone %i outside the file", i);
    const int children = ReadInt(data, at + 168);
    // The child list follows directly after the fixed part of the record, so it needs its own
    // range check.
    if (children < 0 || !Inside(at + MDXA_BONE_SIZE, 4LL * children, length))
      return Fail(why, whySize, "bone %i has %i children outside the file", i, children);
    const int parent = ReadInt(data, at + 68);
    if (parent >= bones) return Fail(why, whySize, "bone %i has parent %i of %i bones", i, parent, bones);
    // Any negative parent counts as a root here, whereas T2_CheckMDXM accepts only -1.
    parents[i] = parent < 0 ? -1 : parent;
    records[i] = at;
  }
  if (!HierarchyIsSound(parents, "bone", why, whySize) ||
      !ChildrenMatchParents(data, records, 168, MDXA_BONE_SIZE, parents, "bone", why, whySize))
    return false;

  // Without frames there is nothing to index; the loader refuses such a file by name.
  if (frames <= 0 || bones == 0) return true;
  // Widened before multiplying, since frames times bones can exceed 32 bits.
  const int64_t entries = static_cast<int64_t>(frames) * bones;
  if (!Inside(framesOffset, MDXA_FRAME_INDEX_SIZE * entries, length))
    return Fail(why, whySize, "frame table of %i frames outside the file", frames);
  // The pool's size is not taken from a stored count, so the highest index used tells how many
  // entries must exist.
  int largest = 0;
  for (int64_t e = 0; e < entries; e++) {
    const uint8_t* p = data + framesOffset + MDXA_FRAME_INDEX_SIZE * e;
    // Indexes are three bytes, lowest first: the bytes 2, 1, 0 give 258.
    const int index = p[0] | (p[1] << 8) | (p[2] << 16);
    if (index > largest) largest = index;
  }
  // Entries are made of 16-bit values, so the pool must start at an even offset. An index of 0
  // still needs one whole entry, hence the plus one.
  if (poolOffset % 2 || !Inside(poolOffset, MDXA_PACKED_BONE_SIZE * (largest + 1LL), length))
    return Fail(why, whySize, "compressed bone %i outside the file", largest);
  return true;
}

// Checks a mesh image in file byte order: first the surface hierarchy, then each level of detail
// with its surfaces, triangles and weights. Too many vertices or triangles do not fail the check;
// they are noted in limits for the caller to judge, and zero there means no excess was found.
bool T2_CheckMDXM(const uint8_t* data, int length, char* why, int whySize, t2MeshLimits_t* limits) {
  *limits = t2MeshLimits_t{};
  if (length < static_cast<int>(sizeof(mdxmHeader_t))) return Fail(why, whySize, "%i bytes is too short", length);
  const int lods = ReadInt(data, 144), lodsOffset = ReadInt(data, 148);
  const int surfaces = ReadInt(data, 152), hierarchyOffset = ReadInt(data, 156);
  const int64_t header = sizeof(mdxmHeader_t);
  if (ReadInt(data, 140) < 0) return Fail(why, whySize, "negative bone count");
  if (lods < 1) return Fail(why, whySize, "%i levels of detail", lods);
  if (surfaces < 0 || !Inside(header, 4LL * surfaces, length))
    return Fail(why, whySize, "surface table of %i surfaces outside the file", surfaces);

  // The hierarchy is walked in sequence by the loader and found through the table by the
  // readers, so the two must name the same entries.
  std::vector<int> parents(surfaces);
  std::vector<int64_t> entries(surfaces);
  int64_t at = hierarchyOffset;
  for (int i = 0; i < surfaces; i++) {
    if (at % 4 || !Inside(at, MDXM_HIERARCHY_ENTRY_SIZE, length))
      return Fail(why, whySize, "surface entry %i outside the file", i);
    // Table entries count from the end of the header. This equality forces entry i to start
    // exactly where the walk has arrived.
    if (ReadInt(data, header + 4LL * i) != at - header)
      return Fail(why, whySize, "surface table entry %i does not match the hierarchy", i);
    const int children = ReadInt(data, at + 140);
    if (children < 0 || !Inside(at + MDXM_HIERARCHY_ENTRY_SIZE, 4LL * children, length))
      return Fail(why, whySize, "surface entry %i has %i children outside the file", i, children);
    const int parent = ReadInt(data, at + 136);
    if (parent < -1 || parent >= surfaces)
      return Fail(why, whySize, "surface %i has parent %i of %i surfaces", i, parent, surfaces);
    parents[i] = parent;
    entries[i] = at;
    // Entries vary in length, so the next one is found only by stepping over this one's child
    // list.
    at += MDXM_HIERARCHY_ENTRY_SIZE + 4LL * children;
  }
  if (!HierarchyIsSound(parents, "surface", why, whySize) ||
      !ChildrenMatchParents(data, entries, 140, MDXM_HIERARCHY_ENTRY_SIZE, parents, "surface", why, whySize))
    return false;

  // Levels lie end to end, each found through the size of the one before, which is also how
  // T2_FindSurface reaches them.
  int64_t lod = lodsOffset;
  std::vector<bool> seen(surfaces);
  for (int l = 0; l < lods; l++) {
    if (lod % 4 || !Inside(lod, 4 + 4LL * surfaces, length))
      return Fail(why, whySize, "level of detail %i outside the file", l);
    const int lodSize = ReadInt(data, lod);
    // A level must at least hold its size word and its surface table. This keeps the walk moving
    // forward, as a zero or negative size would not.
    if (lodSize < 4 + 4LL * surfaces || !Inside(lod, lodSize, length))
      return Fail(why, whySize, "level of detail %i has size %i", l, lodSize);
    const int64_t lodEnd = lod + lodSize;
    // The flags start afresh for each level. As many records as surfaces, each with an index in
    // range and not seen before, means every surface occurs exactly once.
    std::fill(seen.begin(), seen.end(), false);
    int64_t s = lod + 4 + 4LL * surfaces;
    for (int k = 0; k < surfaces; k++) {
      if (s % 4 || !Inside(s, sizeof(mdxmSurface_t), lodEnd))
        return Fail(why, whySize, "surface %i of level %i outside its level", k, l);
      const int index = ReadInt(data, s + 4), headerOffset = ReadInt(data, s + 8);
      const int verts = ReadInt(data, s + 12), vertsAt = ReadInt(data, s + 16);
      const int tris = ReadInt(data, s + 20), trisAt = ReadInt(data, s + 24);
      const int refs = ReadInt(data, s + 28), refsAt = ReadInt(data, s + 32);
      const int size = ReadInt(data, s + 36);
      if (index < 0 || index >= surfaces || seen[index])
        return Fail(why, whySize, "surface %i of level %i has index %i", k, l, index);
      seen[index] = true;
      // Records may come in any order within the level, but T2_FindSurface looks them up by index
      // from the start of the table, so the entry must lead to this very record.
      if (ReadInt(data, lod + 4 + 4LL * index) != s - (lod + 4))
        return Fail(why, whySize, "surface %i of level %i is not where its table entry says", index, l);
      // The offset leads from the surface back to the file header, so a surface at 5000 must hold
      // -5000.
      if (headerOffset != -s) return Fail(why, whySize, "surface %i of level %i has a wrong header offset", index, l);
      // 40 bytes is the surface's own header. A multiple of four keeps the next surface aligned.
      if (size < 40 || size % 4 || s + size > lodEnd)
        return Fail(why, whySize, "surface %i of level %i has size %i", index, l, size);
      if (verts < 0 || tris < 0 || refs < 0)
        return Fail(why, whySize, "surface %i of level %i has negative counts", index, l);
      // Vertices and texture coordinates are measured as one block, since the coordinates follow
      // the last vertex.
      const int64_t vertexBytes = (sizeof(mdxmVertex_t) + sizeof(mdxmTexCoord_t)) * static_cast<int64_t>(verts);
      if (refsAt < 40 || refsAt % 4 || !Inside(refsAt, 4LL * refs, size) || trisAt < 40 || trisAt % 4 ||
          !Inside(trisAt, 12LL * tris, size) || vertsAt < 40 || vertsAt % 4 || !Inside(vertsAt, vertexBytes, size))
        return Fail(why, whySize, "surface %i of level %i has arrays outside it", index, l);
      // Keeps only the first count over the limit; later ones do not replace it.
      if (verts > MDXM_MAX_VERTS && !limits->vertexCount) limits->vertexCount = verts;
      if (3LL * tris > 3 * MDXM_MAX_TRIANGLES && !limits->triangleCount) limits->triangleCount = tris;
      // Each corner is used as a vertex index, so a surface without vertices passes only if it has
      // no triangles either.
      for (int64_t c = 0; c < 3LL * tris; c++) {
        const int corner = ReadInt(data, s + trisAt + 4 * c);
        if (corner < 0 || corner >= verts)
          return Fail(why, whySize, "surface %i of level %i has triangle corner %i of %i vertices", index, l, corner,
                      verts);
      }
      for (int v = 0; v < verts; v++) {
        // The top two bits hold the number of weights less one, and each weight has a five-bit
        // index into the surface's bone references, lowest bits first. 0x40000062 means two
        // weights, on references 2 and 3, so the surface needs at least four.
        const uint32_t word = static_cast<uint32_t>(ReadInt(data, s + vertsAt + 32LL * v + 24));
        const int weights = static_cast<int>(word >> 30) + 1;
        for (int w = 0; w < weights; w++) {
          if (static_cast<int>((word >> (5 * w)) & 31) >= refs)
            return Fail(why, whySize, "surface %i of level %i has a vertex weight beyond its %i bones", index, l,
                        refs);
        }
      }
      // size was at least 40 and stayed within the level, so the walk advances and cannot leave
      // it.
      s += size;
    }
    lod = lodEnd;
  }
  return true;
}

// Complements T2_CheckMDXM, which cannot know the skeleton's bone count. It reads the structures
// directly, so the mesh must already have passed that check and be in host byte order.
bool T2_CheckMeshBoneRefs(const mdxmHeader_t* mesh, int skeletonBones, char* why, int whySize) {
  for (int l = 0; l < mesh->lodCount; l++) {
    for (int n = 0; n < mesh->surfaceCount; n++) {
      const mdxmSurface_t* surface = T2_FindSurface(mesh, n, l);
      const int32_t* refs =
          reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(surface) + surface->boneRefsOffset);
      for (int r = 0; r < surface->boneRefCount; r++) {
        if (refs[r] < 0 || refs[r] >= skeletonBones)
          return Fail(why, whySize, "surface %i of level %i names bone %i of %i", n, l, refs[r], skeletonBones);
      }
    }
  }
  return true;
}

// Finds surface n of a level by stepping over the levels before it and then using the level's
// table. Nothing is range-checked here: lod must be below lodCount and n below surfaceCount. The
// result points into the mesh itself and is writable even though the mesh is passed as const.
mdxmSurface_t* T2_FindSurface(const mdxmHeader_t* mesh, int n, int lod) {
  char* at = const_cast<char*>(reinterpret_cast<const char*>(mesh)) + mesh->lodsOffset;
  for (int l = 0; l < lod; l++) at += reinterpret_cast<const mdxmLod_t*>(at)->size;
  // Offsets count from the start of this table, the base T2_CheckMDXM compares against.
  const int32_t* offsets = reinterpret_cast<const int32_t*>(at + sizeof(mdxmLod_t));
  return reinterpret_cast<mdxmSurface_t*>(at + sizeof(mdxmLod_t) + offsets[n]);
}

// Returns the size stated in the header, or -1 after a warning. The given check runs only on
// images still in file byte order, with extra handed through to it untouched.
int T2_CheckFileHeader(const char* loader, const void* buffer, int length, int headerSize, int expectedVersion,
                       const char* fileName, int inHostOrder, t2FileCheck_t check, void* extra) {
  // Must come first, because the version and size are read from the header without further checks.
  if (!buffer || length < headerSize) {
    T2_Warning("%s: %s is too short (%i bytes)\n", loader, fileName, length);
    return -1;
  }
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  // The version follows the ident in both formats; the size ends both headers.
  int32_t version, fileSize;
  std::memcpy(&version, data + 4, 4);
  std::memcpy(&fileSize, data + headerSize - 4, 4);
  if (!inHostOrder) {
    version = LittleLong(version);
    fileSize = LittleLong(fileSize);
  }
  if (version != expectedVersion) {
    T2_Warning("%s: %s has wrong version (%i should be %i)\n", loader, fileName, version, expectedVersion);
    return -1;
  }
  // An image in host order gets only the version test. The check function reads values as
  // little-endian file data, so it is kept for unconverted images.
  if (inHostOrder) return fileSize;
  // The sizes must match exactly; a file with extra bytes at its end is refused just like a cut
  // one.
  if (fileSize != length) {
    T2_Warning("%s: %s states %i bytes but holds %i\n", loader, fileName, fileSize, length);
    return -1;
  }
  char why[128];
  if (!check(data, length, why, sizeof(why), extra)) {
    T2_Warning("%s: %s is damaged: %s\n", loader, fileName, why);
    return -1;
  }
  return fileSize;
}
