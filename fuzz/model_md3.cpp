// Fuzz target for the MD3 loader: any bytes are refused with a warning or a drop error, or load
// into an image whose every table the drawing code walks stays inside the file. An input that
// begins "LODS" holds a model's three level-of-detail files, which are registered together and
// drawn at every level with frames inside and outside each level's frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "renderer/tr_model.h"
#include "renderer/tr_world.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

void LoadOne(const uint8_t* data, size_t size) {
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
}

// ---- a model with its level-of-detail files ---------------------------------------------------

drawSurf_t drawSurfs[MAX_DRAWSURFS];
trRefEntity_t entity;

// The eye at the origin looking down +x.
void SetUpView() {
  tr.refdef.viewFlags = VIEWFLAG_NO_WORLD;
  tr.refdef.drawSurfs = drawSurfs;
  tr.refdef.entities = &entity;
  tr.refdef.numEntities = 1;
  tr.refdef.fovX = tr.refdef.fovY = 90;
  viewParms_t& view = tr.viewParms;
  view = viewParms_t{};
  VectorSet(view.orient.axis[0], 1, 0, 0);
  VectorSet(view.orient.axis[1], 0, 1, 0);
  VectorSet(view.orient.axis[2], 0, 0, 1);
  view.fovX = view.fovY = 90;
  view.viewportWidth = view.viewportHeight = 64;
  R_RotateForViewer();
  R_SetupProjection();
  R_SetupFrustum();
}

// Each surface the front end queued, tessellated as the back end would.
void Tessellate() {
  backEnd.currentEntity = &entity;
  for (int i = 0; i < tr.refdef.numDrawSurfs; i++) {
    surfaceType_t* surface = drawSurfs[i].surface;
    if (*surface != SF_MD3) continue;
    tess.numVertexes = tess.numIndexes = 0;
    rb_surfaceTable[SF_MD3](surface);
  }
  tess.numVertexes = tess.numIndexes = 0;
}

void DrawAtEveryLevel(qhandle_t handle) {
  const model_t* mod = R_GetModelByHandle(handle);
  const int frames = mod->md3Lods[0] ? mod->md3Lods[0]->numFrames : 1;
  const struct {
    int frame, oldFrame, flags;
  } poses[] = {{0, 0, 0}, {frames - 1, frames - 2, 0}, {frames + 7, 3, REFFX_CLAMP_FRAMES},
               {2 * frames + 1, -1, REFFX_WRAP_FRAMES}, {-5, frames, 0}};
  const float distances[] = {20, 4000, -4000};
  for (int bias = 0; bias < 3; bias++) {
    Cvar_Set("r_lodbias", std::to_string(bias).c_str());
    for (const float x : distances) {
      for (const auto& pose : poses) {
        entity = trRefEntity_t{};
        refEntity_t& e = entity.entity;
        e.reType = REFENT_MODEL;
        e.model = handle;
        e.frame = pose.frame;
        e.oldFrame = pose.oldFrame;
        e.renderFlags = pose.flags;
        e.backLerp = 0.5f;
        VectorSet(e.origin, x, 0, 0);
        VectorSet(e.axis[0], 1, 0, 0);
        VectorSet(e.axis[1], 0, 1, 0);
        VectorSet(e.axis[2], 0, 0, 1);
        tr.refdef.numDrawSurfs = 0;
        R_AddEntitySurfaces();
        Tessellate();
        orientation_t tag;
        R_LerpTag(&tag, handle, pose.frame, pose.oldFrame, 0.5f, "tag_top");
        vec3_t mins, maxs;
        RE_GetModelBounds(&e, mins, maxs);
      }
    }
  }
  Cvar_Set("r_lodbias", "0");
}

void LoadLevelSet(const uint8_t* data, size_t size) {
  fakeri::StartRendererOnce();
  tr = trGlobals_t{};
  UseFakeShaderServices();
  fakeri::Files()["shaders/models.shader"] = "models/square\n{\n{\nmap $whiteimage\n}\n}\n";
  R_InitShaders();
  tr.identityLight = 1;
  tr.identityLightByte = 255;
  R_ModelInit();

  size_t at = 4;
  const char* names[] = {"models/fuzz.md3", "models/fuzz_1.md3", "models/fuzz_2.md3"};
  for (const char* name : names) {
    uint32_t length = 0;
    if (at + 4 <= size) std::memcpy(&length, data + at, 4);
    at += 4;
    length = LittleLong(length);
    const size_t take = at < size ? std::min<size_t>(length, size - at) : 0;
    if (take) fakeri::Files()[name] = std::string(reinterpret_cast<const char*>(data) + at, take);
    at += take;
  }
  try {
    const qhandle_t handle = RE_RegisterModel(names[0]);
    if (handle && R_GetModelByHandle(handle)->modelType == MOD_MESH) {
      SetUpView();
      DrawAtEveryLevel(handle);
    }
  } catch (const RefError&) {
    // a missing middle level, or a surface over the limits
  }
  gbInsideRegisterModel = qfalse;
  RE_RegisterModels_DeleteAll();
  R_DeleteTextures();
  tr = trGlobals_t{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  fakeri::Reset();
  ri = fakeri::Table();
  if (size >= 4 && !std::memcmp(data, "LODS", 4)) {
    LoadLevelSet(data, size);
  } else {
    LoadOne(data, size);
    RE_RegisterModels_DeleteAll();
  }
  fakeri::FreeAll();
  fakeri::ForgetRecorded();
  return 0;
}
