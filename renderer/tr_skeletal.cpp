// Where skeletal models meet the renderer: an entity's skeletal surfaces queued from the
// entity pass, and a queued skeletal surface skinned into the tessellator's batch.
#include "renderer/tr_local.h"
#include "renderer/tr_world.h"
#include "skeletal/skeletal.h"

namespace {

// Passes the cull result on unchanged and counts it on the way: 0 is inside, 1 is clipped,
// anything else is outside. The counters are the md3 ones.
int CullCounted(const vec3_t point, float radius) {
  const int cull = R_CullLocalPointAndRadius(point, radius);
  if (cull == 0) tr.c_sphere_cull_md3_in++;
  else if (cull == 1) tr.c_sphere_cull_md3_clip++;
  else tr.c_sphere_cull_md3_out++;
  return cull;
}

// Lights tr.currentEntity as it is when the callback runs, so that must be the entity being added.
void LightCurrentEntity() { R_SetupEntityLighting(&tr.refdef, tr.currentEntity); }

float ShaderSort(qhandle_t shader) { return R_GetShaderByHandle(shader)->sort; }

void AddSkeletalDrawSurf(CRenderableSurface* surface, qhandle_t shader, int fogNum) {
  // The draw list holds surfaceType_t pointers, so the surface travels under that type and
  // RB_SurfaceTholk gets it back as an untyped pointer.
  R_AddDrawSurf(reinterpret_cast<surfaceType_t*>(surface), R_GetShaderByHandle(shader), fogNum, 0);
}

}  // namespace

// Copies the entity and view into plain structs and adds callbacks, through which the skeletal
// code reaches the renderer.
void R_AddTholkSurfaces(trRefEntity_t* ent) {
  const refEntity_t& e = ent->entity;
  t2RenderEntity_t entity{};
  entity.instance = e.skeletalInstance;
  entity.renderFlags = e.renderFlags;
  VectorCopy(e.origin, entity.origin);
  for (int i = 0; i < 3; i++) VectorCopy(e.axis[i], entity.axis[i]);
  entity.radius = e.radius;
  VectorCopy(e.modelScale, entity.modelScale);
  entity.customSkin = e.skin;
  entity.customShader = e.shader;

  t2RenderView_t view{};
  view.frameCount = tr.frameCount;
  view.portalView = tr.viewParms.isPortal != 0;
  VectorCopy(tr.viewParms.world.origin, view.viewOrigin);
  VectorCopy(tr.viewParms.world.axis[0], view.viewForward);
  view.fogNum = R_SpriteFogNum(ent);
  // -1 stands for a shadow shader that does not exist.
  view.shadowShader = tr.shadowShader ? tr.shadowShader->index : -1;
  view.projectionShadowShader = tr.projectionShadowShader ? tr.projectionShadowShader->index : -1;
  view.CullLocalPointAndRadius = CullCounted;
  view.ProjectRadius = ProjectRadius;
  view.SetupEntityLighting = LightCurrentEntity;
  view.ShaderSort = ShaderSort;
  view.AddDrawSurf = AddSkeletalDrawSurf;
  T2_AddTholkSurfaces(entity, view);
}

void RB_SurfaceTholk(void* surface) {
  t2Batch_t batch{};
  // The batch points into tess itself; the counts go by address so that additions show up there
  // directly.
  batch.indexes = tess.indexes;
  batch.numIndexes = &tess.numIndexes;
  batch.xyz = tess.xyz;
  batch.normal = tess.normal;
  batch.texCoords = &tess.texCoords[0][0][0];
  // Counted in floats, from one vertex's coordinates to the next: four sets of two floats would
  // give 8.
  batch.texCoordStride = static_cast<int>(sizeof(tess.texCoords[0]) / sizeof(float));
  batch.colors = tess.vertexColors;
  batch.numVertexes = &tess.numVertexes;
  batch.CheckOverflow = RB_CheckOverflow;
  T2_SurfaceTholk(static_cast<CRenderableSurface*>(surface), batch);
}
