// The skeletal front end: an entity's models posed for drawing, each surface hierarchy walked
// with skins and surface overrides, and the draw surfaces and shadows queued from a ring.
#include <algorithm>
#include <cstring>

#include "skeletal/t2_render.h"

namespace {

// Poses an entity's models and turns their visible surfaces into draw records. T2_AddTholkSurfaces
// sets up the pointers, culls, builds the root matrix, then poses each model in sorted order and
// picks its shader, skin and detail level. RenderSurfaces recurses from the root surface, queuing
// shadows, the surface itself and its gore marks. Each record comes from AllocRS, whose ring
// position and per-frame count are shared by all entities, so a full ring drops further surfaces
// for the rest of the frame.
CRenderableSurface RSStorage[T2_MAX_RENDER_SURFACES];
int NextRS = 0;
int takenThisFrame = 0;
int ringFrame = -1;
int goreShader = -1;

// Drawing's evaluation flag is lowered on every way out, errors included.
struct RenderEvaluation {
  RenderEvaluation() { HackadelicOnClient = true; }
  ~RenderEvaluation() { HackadelicOnClient = false; }
};

float MaxScale(const float* s) { return std::max({s[0], s[1], s[2]}); }

// A negative surface count marks an unusable skin; one with zero surfaces still passes.
bool SkinUsable(qhandle_t skin) {
  return skin > 0 && t2Models && t2Models->SkinSurfaceCount && t2Models->SkinSurfaceCount(skin) >= 0;
}

// The shader a skin gives a surface of this name, or -1 when it names none.
qhandle_t SkinShader(qhandle_t skin, const char* surfaceName) {
  if (!t2Models->SkinSurface || !t2Models->FindShader) return -1;
  const int count = t2Models->SkinSurfaceCount(skin);
  for (int i = 0; i < count; i++) {
    const char *name = nullptr, *shader = nullptr;
    t2Models->SkinSurface(skin, i, &name, &shader);
    // The match is exact and case-sensitive, and the first one wins.
    if (name && shader && !std::strcmp(name, surfaceName)) return t2Models->FindShader(shader);
  }
  return -1;
}

CRenderableSurface* Queue(const t2RenderView_t& view, CBoneCache* cache, const mdxmSurface_t* surface,
                          qhandle_t shader, int fogNum) {
  CRenderableSurface* record = AllocRS(view.frameCount);
  // With the ring used up nothing reaches the view, and callers must cope with null.
  if (!record) return nullptr;
  record->boneCache = cache;
  record->surfaceData = surface;
  view.AddDrawSurf(record, shader, fogNum);
  return record;
}

// The marks of a drawn surface, chained behind its record so that skinning it places them;
// marks past their death are dropped here.
void QueueGoreMarks(CRenderSurface& rs, const t2RenderView_t& view, CRenderableSurface* base) {
  const int now = T2API_GetTime(0);
  CRenderableSurface* last = base;
  auto [at, end] = rs.goreSet->mGoreRecords.equal_range(rs.surfaceNum);
  while (at != end) {
    const SGoreSurface& mark = at->second;
    GoreTextureCoordinates* record = FindGoreRecord(mark.tag);
    // A death time of 0 means the mark does not expire. A tag whose record is gone is removed here
    // as well.
    if (!record || (mark.deathTime && now >= mark.deathTime)) {
      DeleteGoreRecord(mark.tag);
      // Erasing invalidates the iterator, so the loop goes on from the one returned and skips the
      // increment below.
      at = rs.goreSet->mGoreRecords.erase(at);
      continue;
    }
    // A mark with no piece for this detail level is skipped but kept, since another level may have
    // one.
    int32_t* piece = rs.lod >= 0 && rs.lod < T2_GORE_LODS ? record->tex[rs.lod] : nullptr;
    CRenderableSurface* look = piece ? AllocRS(view.frameCount) : nullptr;
    if (look) {
      look->ident = base->ident;
      look->boneCache = base->boneCache;
      look->surfaceData = base->surfaceData;
      look->alternateSurface = piece;
      const t2GoreTiming_t timing{mark.growStartTime, mark.growEndTime, mark.growFactor, mark.growOffset,
                                  mark.deathTime,     mark.fadeOutTime, mark.fadeColour};
      T2_GoreMarkLook(timing, now, *look);
      // Linking at the tail gives base, first mark, second mark, in the order they are stored.
      last->goreChain = look;
      last = look;
      view.AddDrawSurf(look, mark.shader ? mark.shader : std::max(goreShader, 0), rs.fogNum);
    }
    ++at;
  }
}

void WorldMatrixFromAxes(const t2RenderEntity_t& entity) {
  for (int r = 0; r < 3; r++) {
    // The entity's axis vectors become the matrix columns, hence the swapped indexes; the origin
    // fills the fourth column.
    for (int c = 0; c < 3; c++) worldMatrix.matrix[r][c] = entity.axis[c][r];
    worldMatrix.matrix[r][3] = entity.origin[r];
  }
  Inverse_Matrix(&worldMatrix, &worldMatrixInv);
}

}  // namespace

CRenderableSurface* AllocRS(int frameCount) {
  // A new frame resets the count but not the ring position, so records of the last frame are
  // reused as late as possible.
  if (frameCount != ringFrame) {
    ringFrame = frameCount;
    takenThisFrame = 0;
  }
  // Wrapping within a frame would overwrite records already in the draw list.
  if (takenThisFrame >= T2_MAX_RENDER_SURFACES) {
    if (takenThisFrame == T2_MAX_RENDER_SURFACES)
      Com_DPrintf("^3AllocRS: more than %d skeletal surfaces in a frame, the rest are not drawn\n",
                  T2_MAX_RENDER_SURFACES);
    // One past the limit marks the message as printed, so further calls in this frame fail
    // quietly.
    takenThisFrame = T2_MAX_RENDER_SURFACES + 1;
    return nullptr;
  }
  takenThisFrame++;
  CRenderableSurface* record = &RSStorage[NextRS];
  // Masking wraps correctly only while the ring size is a power of two.
  NextRS = (NextRS + 1) & (T2_MAX_RENDER_SURFACES - 1);
  *record = CRenderableSurface{};
  return record;
}

// The same rs is passed down the recursion and its surfaceNum is overwritten, so the entry and
// flags are taken into locals before any child is visited.
void RenderSurfaces(CRenderSurface& rs, const t2RenderView_t& view) {
  const mdxmHeader_t* mesh = rs.meshModel;
  // The root surface number can come back from a savegame.
  if (rs.surfaceNum < 0 || rs.surfaceNum >= mesh->surfaceCount) return;
  const mdxmSurface_t* surface = T2_FindSurface(mesh, rs.surfaceNum, rs.lod);
  const mdxmHierarchyEntry_t* entry = MDXM_Hierarchy(mesh, surface->surfaceIndex);
  const surfaceInfo_t* override = T2_FindOverrideSurface(rs.surfaceNum, *rs.surfaceList);
  // An override replaces the mesh's flags entirely; the two are not combined.
  const uint32_t flags = override ? static_cast<uint32_t>(override->offFlags) : entry->flags;

  // Any flag bit hides this surface, but its children are still walked unless the no-descendants
  // bit is set.
  if (flags == 0) {
    qhandle_t shader = entry->shaderHandle;
    if (rs.customShader) {
      shader = rs.customShader;
    } else if (rs.skin) {
      const qhandle_t skinned = SkinShader(rs.skin, entry->name);
      if (skinned >= 0) shader = skinned;
    }
    const int shadows = T2_TruncToInt(T2_CvarValue("cg_shadows", 1));
    const bool opaque = view.ShaderSort(shader) == 3;
    // Among the masked bits the cast-shadow bit must be the one set. The mode 3 test below uses a
    // smaller mask, so bit 0x08 does not stop that shadow.
    if (shadows == 2 && (rs.renderFlags & 0x148) == T2_RF_CASTSHADOW && opaque && view.shadowShader >= 0) {
      // Big surfaces cast their coarsest level's shadow.
      const mdxmSurface_t* caster =
          surface->vertexCount > 499 ? T2_FindSurface(mesh, rs.surfaceNum, mesh->lodCount - 1) : surface;
      Queue(view, rs.boneCache, caster, view.shadowShader, 0);
    }
    if (shadows == 3 && (rs.renderFlags & 0x140) == T2_RF_CASTSHADOW && opaque &&
        view.projectionShadowShader >= 0) {
      Queue(view, rs.boneCache, surface, view.projectionShadowShader, 0);
    }
    // A personal model is left out of the view itself, though its shadows were queued above.
    if (!rs.personalModel) {
      CRenderableSurface* base = Queue(view, rs.boneCache, surface, shader, rs.fogNum);
      if (base && rs.goreSet) QueueGoreMarks(rs, view, base);
    }
  }
  if (flags & SURFF_NODESCENDANTS) return;
  for (int c = 0; c < entry->childCount; c++) {
    // Children are read from the local entry, because the call below leaves surfaceNum at some
    // deeper surface.
    rs.surfaceNum = entry->children[c];
    RenderSurfaces(rs, view);
  }
}

void T2_AddTholkSurfaces(const t2RenderEntity_t& entity, const t2RenderView_t& view) {
  if (T2_CvarValue("r_notholk2", 0) != 0) return;
  if (!entity.instance || !T2_SetupModelPointers(*entity.instance)) return;
  CTholk2Info_v& instance = *entity.instance;
  const int time = T2API_GetTime(0);
  const float s = MaxScale(entity.modelScale);
  const vec3_t centre = {0, 0, 0};
  // The radius grows with the largest scale: 64 with scales 1, 2, 1 is culled as 128. An all-zero
  // scale counts as 1.
  if (view.CullLocalPointAndRadius(centre, entity.radius * (s != 0 ? s : 1)) == 2) return;

  RenderEvaluation evaluating;
  mdxaBone_t root;
  RootMatrix(instance, time, entity.modelScale, root);
  const bool personal = (entity.renderFlags & T2_RF_PERSONAL) && !view.portalView;
  // A personal model needs lighting only when a shadow mode above 1 is on.
  if (!personal || T2_CvarValue("cg_shadows", 1) > 1) view.SetupEntityLighting();

  std::vector<int> order(instance.size());
  int count = 0;
  T2_Sort_Models(instance, order.data(), &count);
  // Looked up again on later calls while it is still -1, since the model registry may not be set
  // yet.
  if (goreShader == -1 && t2Models && t2Models->FindShader) goreShader = t2Models->FindShader("gfx/damage/burnmark1");
  WorldMatrixFromAxes(entity);

  for (int i = 0; i < count; i++) {
    CTholk2Info& model = instance[order[i]];
    if (!model.pointersValid) continue;
    // Hidden models are posed too: what hangs on them must follow them.
    T2_PrepareListedModel(instance, order[i], i == 0, root, time, true, entity.modelScale);
    if (model.flags & (T2FLAG_NO_MODEL | T2FLAG_NO_RENDER) || !model.boneCache) continue;

    qhandle_t shader = 0, skin = 0;
    // The entity's shader beats its skin, which beats the model's own skin. With none of them,
    // each surface keeps the shader from the mesh.
    if (entity.customShader) {
      shader = entity.customShader;
    } else if (entity.customSkin) {
      skin = entity.customSkin;
    } else if (SkinUsable(model.renderSkin)) {
      skin = model.renderSkin;
    }

    t2LodEntity_t lodEntity{entity.radius,
                            {entity.modelScale[0], entity.modelScale[1], entity.modelScale[2]},
                            {entity.origin[0], entity.origin[1], entity.origin[2]},
                            view.ProjectRadius};
    // The lowest-detail flag replaces the model's bias with 10.
    const int lod = T2_ComputeLOD(lodEntity, model.meshHeader,
                                  (entity.renderFlags & T2_RF_LOWEST_LOD) ? 10 : model.lodBias);

    T2_FindOverrideSurface(-1, model.surfaceList);
    CGoreSet* gore = model.goreSetTag ? FindGoreSet(model.goreSetTag) : nullptr;
    // Clears a tag whose set no longer exists, so later frames skip the search.
    if (!gore) model.goreSetTag = 0;

    // The initialiser is positional, so its order must follow the fields of CRenderSurface.
    CRenderSurface rs{model.rootSurface, &model.surfaceList, shader, view.fogNum, personal,
                      model.boneCache, entity.renderFlags,   skin,   model.meshHeader, lod, gore};
    if (!personal && (entity.renderFlags & T2_RF_CASTSHADOW)) {
      float ahead = 0;
      // Measures depth along the view direction, not straight distance: looking along x from the
      // origin, an entity at (1200, 300, 0) is 1200 ahead and exceeds the default 1000.
      for (int k = 0; k < 3; k++) ahead += (entity.origin[k] - view.viewOrigin[k]) * view.viewForward[k];
      // Changes this model's copy of the flags; the entity keeps its own.
      if (ahead >= T2_CvarValue("r_shadowRange", 1000)) rs.renderFlags |= T2_RF_NOSHADOW;
    }
    RenderSurfaces(rs, view);
  }
}
