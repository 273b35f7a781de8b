// Fuzz target for the MD3 loader: any bytes are refused with a warning or a drop error, or load
// into an image whose every table the drawing code walks stays inside the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "renderer/tr_model.h"
#include "support/fake_refimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  fakeri::Reset();
  ri = fakeri::Table();
  auto* bytes = static_cast<byte*>(ri.Malloc(static_cast<int>(size) + 1, TAG_FILESYS, qfalse, 16));
  if (size) std::memcpy(bytes, data, size);

  model_t mod{};
  int inHostOrder = 0;
  bool loaded = false;
  try {
    loaded = R_LoadMD3(&mod, 0, bytes, static_cast<int>(size), "models/fuzz.md3", &inHostOrder);
  } catch (const RefError&) {
    // too many vertices or triangles on a surface
  }
  if (loaded) {
    const md3Header_t* md3 = mod.md3Lods[0];
    const byte* base = reinterpret_cast<const byte*>(md3);
    const byte* surfaceAt = base + md3->ofsSurfaces;
    long sum = 0;
    for (int s = 0; s < md3->numSurfaces; s++) {
      const auto* surf = reinterpret_cast<const md3Surface_t*>(surfaceAt);
      const auto* tris = reinterpret_cast<const int32_t*>(surfaceAt + surf->ofsTriangles);
      const auto* xyz = reinterpret_cast<const md3XyzNormal_t*>(surfaceAt + surf->ofsXyzNormals);
      for (int i = 0; i < surf->numTriangles * 3; i++) {
        if (tris[i] < 0 || tris[i] >= surf->numVerts) __builtin_trap();
        // the last frame's vertex, as the tessellator reads it
        sum += xyz[(md3->numFrames - 1) * surf->numVerts + tris[i]].xyz[0];
      }
      const auto* shaders = reinterpret_cast<const md3Shader_t*>(surfaceAt + surf->ofsShaders);
      for (int i = 0; i < surf->numShaders; i++) sum += static_cast<long>(std::strlen(shaders[i].name));
      surfaceAt += surf->ofsEnd;
    }
    const auto* tags = reinterpret_cast<const md3Tag_t*>(base + md3->ofsTags);
    for (int i = 0; i < md3->numFrames * md3->numTags; i++) sum += static_cast<long>(std::strlen(tags[i].name));
    if (sum == 0x7fffffff) std::printf("%ld\n", sum);
  }
  if (!inHostOrder) ri.FS_FreeFile(bytes);
  RE_RegisterModels_DeleteAll();
  fakeri::FreeAll();
  return 0;
}
