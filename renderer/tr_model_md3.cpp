// The MD3 loader: every offset, count and vertex number checked against the file's bytes before
// the cache adopts them, then the image converted in place and its shaders registered.
#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Turns the bytes of an MD3 file into the mesh a model holds in one of its md3Lods slots.
// R_CheckMD3 reads the raw bytes through Rd32, which copies each value out and leaves the file
// unchanged, and answers with null or the reason for refusal. R_LoadMD3 needs that answer before
// it hands the buffer to the model cache and converts it to host byte order in place. That
// conversion may happen once per image, and inHostOrder records that it has. R_RegisterMD3Shaders
// needs a converted image, because it walks the surfaces through plain struct fields.
int32_t Rd32(const byte* bytes, int64_t offset) {
  int32_t v;
  std::memcpy(&v, bytes + offset, 4);
  return LittleLong(v);
}

// A table of count records of size bytes at offset lies inside [start, end) and is aligned.
bool Within(int64_t start, int64_t end, int64_t offset, int64_t count, int64_t size) {
  // Only the offset is tested for alignment, so start must itself be a multiple of 4. R_CheckMD3
  // ensures this by testing the first surface's offset and each surface's size.
  if (offset < 0 || count < 0 || (offset & 3)) return false;
  return start + offset + count * size <= end;
}

void ConvertFloats(void* at, int count) {
  auto* f = static_cast<float*>(at);
  for (int i = 0; i < count; i++) f[i] = LittleFloat(f[i]);
}

void ConvertInts(void* at, int count) {
  auto* v = static_cast<int32_t*>(at);
  for (int i = 0; i < count; i++) v[i] = LittleLong(v[i]);
}

byte* At(void* base, int64_t offset) { return static_cast<byte*>(base) + offset; }

// The loader writes into the image (names, surface kinds, shader indexes), so no table may share
// bytes with another: a write into one must never change a count, an offset or a vertex number.
bool Disjoint(std::vector<std::pair<int64_t, int64_t>>& regions) {
  // Once sorted by start, each region need only be compared with the end of the last non-empty
  // one. {0,108} and {108,220} pass, while {0,108} and {100,200} fail because 100 is below 108.
  std::sort(regions.begin(), regions.end());
  int64_t reached = 0;
  for (const auto& [start, end] : regions) {
    // An empty table holds no bytes to share, so its offset may fall inside another table.
    if (start == end) continue;
    if (start < reached) return false;
    reached = end;
  }
  return true;
}

}  // namespace

// Returns null for a sound file, otherwise a phrase that R_LoadMD3 puts into its warning. The
// version is not looked at here; the loader tests it first.
const char* R_CheckMD3(const void* data, int length) {
  const auto* bytes = static_cast<const byte*>(data);
  if (!bytes || length < static_cast<int>(sizeof(md3Header_t))) return "the file is shorter than its header";
  if (Rd32(bytes, 0) != MD3_IDENT) return "the file is not an MD3 model";
  // The stated size may be smaller than the file but not larger. Every later bound is measured
  // against it, and it is also the size the cache is given.
  const int64_t end = Rd32(bytes, 104);
  if (end < static_cast<int64_t>(sizeof(md3Header_t)) || end > length) return "its stated size is not the file's";
  const int64_t numFrames = Rd32(bytes, 76), numTags = Rd32(bytes, 80), numSurfaces = Rd32(bytes, 84);
  if (numFrames < 1) return "it has no frames";
  // This test also bounds numFrames by the file's size before it is multiplied by numTags below.
  if (!Within(0, end, Rd32(bytes, 92), numFrames, sizeof(md3Frame_t))) return "its frames lie outside the file";
  if (numTags < 0 || !Within(0, end, Rd32(bytes, 96), numFrames * numTags, sizeof(md3Tag_t))) {
    return "its tags lie outside the file";
  }
  std::vector<std::pair<int64_t, int64_t>> regions = {
      {0, sizeof(md3Header_t)},
      {Rd32(bytes, 92), Rd32(bytes, 92) + numFrames * static_cast<int64_t>(sizeof(md3Frame_t))},
      {Rd32(bytes, 96), Rd32(bytes, 96) + numFrames * numTags * static_cast<int64_t>(sizeof(md3Tag_t))},
  };
  if (numSurfaces < 0) return "its surface count is negative";
  int64_t surface = Rd32(bytes, 100);
  if (surface < 0 || (surface & 3)) return "its surfaces lie outside the file";
  for (int64_t s = 0; s < numSurfaces; s++) {
    if (surface + static_cast<int64_t>(sizeof(md3Surface_t)) > end) return "a surface lies outside the file";
    const byte* sf = bytes + surface;
    // A surface's offsets count from its own start, so its tables are held within its own size,
    // not just within the file. The size must be a multiple of 4 to keep the next surface aligned.
    const int64_t surfEnd = Rd32(sf, 104);
    // Each surface follows the last, so the walk always moves on and ends.
    if (surfEnd < static_cast<int64_t>(sizeof(md3Surface_t)) || (surfEnd & 3) || surface + surfEnd > end) {
      return "a surface's size is outside the file";
    }
    const int64_t frames = Rd32(sf, 72), shaders = Rd32(sf, 76), verts = Rd32(sf, 80), tris = Rd32(sf, 84);
    // More frames than the model has are allowed, but fewer would let a valid model frame index
    // past the surface's vertices.
    if (frames < numFrames) return "a surface has fewer frames than the model";
    if (!Within(surface, surface + surfEnd, Rd32(sf, 92), shaders, sizeof(md3Shader_t))) {
      return "a surface's shaders lie outside it";
    }
    if (!Within(surface, surface + surfEnd, Rd32(sf, 88), tris, sizeof(md3Triangle_t))) {
      return "a surface's triangles lie outside it";
    }
    // Passing this test bounds verts by the surface's size before it is multiplied by frames for
    // the vertex table.
    if (!Within(surface, surface + surfEnd, Rd32(sf, 96), verts, sizeof(md3St_t))) {
      return "a surface's texture coordinates lie outside it";
    }
    if (!Within(surface, surface + surfEnd, Rd32(sf, 100), verts * frames, sizeof(md3XyzNormal_t))) {
      return "a surface's vertices lie outside it";
    }
    // Only the surface's header is entered here. Its four tables follow as regions of their own,
    // so a table lying over the header is caught as well.
    regions.emplace_back(surface, surface + static_cast<int64_t>(sizeof(md3Surface_t)));
    const int64_t tables[4][2] = {{Rd32(sf, 92), shaders * static_cast<int64_t>(sizeof(md3Shader_t))},
                                  {Rd32(sf, 88), tris * static_cast<int64_t>(sizeof(md3Triangle_t))},
                                  {Rd32(sf, 96), verts * static_cast<int64_t>(sizeof(md3St_t))},
                                  {Rd32(sf, 100), verts * frames * static_cast<int64_t>(sizeof(md3XyzNormal_t))}};
    for (const auto& [offset, bytesLong] : tables) regions.emplace_back(surface + offset, surface + offset + bytesLong);
    const byte* triangles = sf + Rd32(sf, 88);
    // Three indexes make a triangle, and each must be below verts: with 4 vertices, 0 to 3 pass
    // and 4 is refused.
    for (int64_t i = 0; i < tris * 3; i++) {
      const int32_t index = Rd32(triangles, i * 4);
      if (index < 0 || index >= verts) return "a triangle names a vertex the surface does not have";
    }
    surface += surfEnd;
  }
  if (!Disjoint(regions)) return "two of its tables overlap";
  return nullptr;
}

// Returns false with a warning when the model cannot be used. On return, a nonzero inHostOrder
// means the buffer is no longer the caller's to free; a raw file refused with false leaves it at
// zero, and the buffer with the caller.
bool R_LoadMD3(model_t* mod, int lod, void* buffer, int length, const char* fileName, int* inHostOrder) {
  const auto* raw = static_cast<const byte*>(buffer);
  if (*inHostOrder) {
    // The cache's image, prepared and checked when it was first read.
    auto* md3 = static_cast<md3Header_t*>(buffer);
    if (md3->version != MD3_VERSION) {
      ri.Printf(PRINT_WARNING, "R_LoadMD3: %s has wrong version (%i should be %i)\n", fileName, md3->version,
                MD3_VERSION);
      return false;
    }
    mod->modelType = MOD_MESH;
    mod->dataSize += md3->ofsEnd;
    qboolean cached = qfalse;
    mod->md3Lods[lod] = static_cast<md3Header_t*>(
        RE_RegisterModels_Malloc(md3->ofsEnd, buffer, fileName, &cached, TAG_MODEL_MD3));
    if (mod->md3Lods[lod]->numFrames < 1) {
      ri.Printf(PRINT_WARNING, "R_LoadMD3: %s has no frames\n", fileName);
      return false;
    }
    return true;
  }

  // Version and frame count are tested ahead of the full check so that they get their own
  // messages. A file too short to hold them skips these tests and is refused by R_CheckMD3.
  if (length >= 8 && Rd32(raw, 4) != MD3_VERSION) {
    ri.Printf(PRINT_WARNING, "R_LoadMD3: %s has wrong version (%i should be %i)\n", fileName, Rd32(raw, 4),
              MD3_VERSION);
    return false;
  }
  if (length >= static_cast<int>(sizeof(md3Header_t)) && Rd32(raw, 76) < 1) {
    ri.Printf(PRINT_WARNING, "R_LoadMD3: %s has no frames\n", fileName);
    return false;
  }
  if (const char* problem = R_CheckMD3(buffer, length)) {
    ri.Printf(PRINT_WARNING, "R_LoadMD3: %s is damaged: %s\n", fileName, problem);
    return false;
  }
  // The limits, before the cache owns anything: a drop error leaves no half-made entry.
  int64_t surface = Rd32(raw, 100);
  // The walk can trust the counts and sizes it reads because R_CheckMD3 has just passed them. The
  // bytes are still in file order, hence Rd32.
  for (int s = 0; s < Rd32(raw, 84); s++) {
    const int verts = Rd32(raw + surface, 80), tris = Rd32(raw + surface, 84);
    if (verts > MD3_MAX_VERTS || tris > MD3_MAX_TRIANGLES) {
      ri.FS_FreeFile(buffer);
      *inHostOrder = 1;  // gone: the caller must not free it again
      if (verts > MD3_MAX_VERTS) {
        ri.Error(ERR_DROP, "R_LoadMD3: %s has more than %i verts on a surface (%i)", fileName, MD3_MAX_VERTS, verts);
      }
      ri.Error(ERR_DROP, "R_LoadMD3: %s has more than %i triangles on a surface (%i)", fileName, MD3_MAX_TRIANGLES,
               tris);
    }
    surface += Rd32(raw + surface, 104);
  }

  mod->modelType = MOD_MESH;
  const int size = Rd32(raw, 104);
  mod->dataSize += size;
  qboolean cached = qfalse;
  // The swapping below works on the pointer the cache returns, and from here on the image belongs
  // to the cache.
  auto* md3 = static_cast<md3Header_t*>(RE_RegisterModels_Malloc(size, buffer, fileName, &cached, TAG_MODEL_MD3));
  mod->md3Lods[lod] = md3;
  *inHostOrder = 1;

  // The header is converted first, since the loops below take their counts and offsets from its
  // fields.
  md3->ident = LittleLong(md3->ident);
  md3->version = LittleLong(md3->version);
  ConvertInts(&md3->numFrames, 8);  // numFrames to ofsEnd; numSkins is never read
  md3->name[MAX_QPATH - 1] = '\0';

  auto* frames = reinterpret_cast<md3Frame_t*>(At(md3, md3->ofsFrames));
  for (int i = 0; i < md3->numFrames; i++) {
    // The ten floats stand before the frame's name, which is bytes and needs no swapping, only a
    // terminator.
    ConvertFloats(&frames[i], 10);
    frames[i].name[sizeof(frames[i].name) - 1] = '\0';
  }
  auto* tags = reinterpret_cast<md3Tag_t*>(At(md3, md3->ofsTags));
  for (int i = 0; i < md3->numFrames * md3->numTags; i++) {
    ConvertFloats(tags[i].origin, 12);
    tags[i].name[MAX_QPATH - 1] = '\0';
  }

  byte* surfaceAt = At(md3, md3->ofsSurfaces);
  for (int s = 0; s < md3->numSurfaces; s++) {
    auto* surf = reinterpret_cast<md3Surface_t*>(surfaceAt);
    // Ten integers run from flags to ofsEnd. They must be converted before the table offsets below
    // and the step to the next surface use them.
    ConvertInts(&surf->flags, 10);
    // The file's identifier gives way to the surface type, because drawing picks its routine by
    // the value at the front of a surface.
    surf->ident = SF_MD3;
    surf->name[MAX_QPATH - 1] = '\0';
    for (char* c = surf->name; *c; c++) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // "torso_1" names the surface "torso": the level suffix is not part of the name.
    const size_t nameLength = std::strlen(surf->name);
    // Any single character after the underscore is cut with it. The length test keeps a
    // two-character name such as "_1" from becoming empty.
    if (nameLength > 2 && surf->name[nameLength - 2] == '_') surf->name[nameLength - 2] = '\0';

    auto* shaders = reinterpret_cast<md3Shader_t*>(surfaceAt + surf->ofsShaders);
    for (int i = 0; i < surf->numShaders; i++) {
      shaders[i].name[MAX_QPATH - 1] = '\0';
      shaders[i].shaderIndex = 0;
    }
    ConvertInts(surfaceAt + surf->ofsTriangles, surf->numTriangles * 3);
    ConvertFloats(surfaceAt + surf->ofsSt, surf->numVerts * 2);
    auto* xyz = reinterpret_cast<int16_t*>(surfaceAt + surf->ofsXyzNormals);
    // Each vertex takes four shorts in every frame, three for position and one for the packed
    // normal, so 100 vertices in 2 frames make 800 shorts.
    for (int i = 0; i < surf->numVerts * surf->numFrames * 4; i++) xyz[i] = LittleShort(xyz[i]);
    surfaceAt += surf->ofsEnd;
  }
  return true;
}

void R_RegisterMD3Shaders(md3Header_t* md3, const char* fileName) {
  byte* surfaceAt = At(md3, md3->ofsSurfaces);
  for (int s = 0; s < md3->numSurfaces; s++) {
    auto* surf = reinterpret_cast<md3Surface_t*>(surfaceAt);
    auto* shaders = reinterpret_cast<md3Shader_t*>(surfaceAt + surf->ofsShaders);
    for (int i = 0; i < surf->numShaders; i++) {
      const shader_t* sh = R_FindShader(shaders[i].name, lightmapsNone, stylesDefault, qtrue);
      // A shader that fell back to the default is stored as 0, the same value the loader put
      // there.
      shaders[i].shaderIndex = sh->defaulted ? 0 : sh->index;
      // The request is given the address of the index inside the image, not just its value.
      RE_RegisterModels_StoreShaderRequest(fileName, shaders[i].name, &shaders[i].shaderIndex);
    }
    surfaceAt += surf->ofsEnd;
  }
}
