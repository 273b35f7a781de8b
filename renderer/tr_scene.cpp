// The scene the client game builds each frame: entities, polygons and dynamic lights in the
// frame's fixed arrays, the fog each polygon and sprite is drawn in, and rendering a scene.
#include "renderer/tr_local.h"
#include "renderer/tr_world.h"

// Collects what the client game adds between clears into arrays that fill up over a whole frame,
// and renders one scene at a time from a slice of them. The r_num* counters are fill levels and
// each r_firstScene* mark is where the current scene's slice begins, so a scene is the range from
// mark to counter. R_InitNextFrame rewinds everything, RE_ClearScene starts a new slice, the
// RE_Add* calls append, and RE_RenderScene copies the view into tr.refdef, draws the slice and
// moves the marks past it. The fog helpers read the world and view fog held in tr, so their
// answers depend on that state when they are called.
int r_firstSceneDrawSurf;
int r_numdlights;
int r_firstSceneDlight;
int r_numentities;
int r_firstSceneEntity;
int r_numpolys;
int r_firstScenePoly;
int r_numpolyverts;

bool drawskyboxportal;
// RE_RenderScene zeroes this before each R_RenderView, so a count cannot carry over from one scene
// to the next.
int recursivePortalCount;

namespace {

constexpr int CONTENTS_FOG = 8;

// The previous ordinary scene's time; frameTime is measured from it.
int lastTime;

// Touching faces count as inside, because only a strictly smaller or larger coordinate fails.
bool BoundsInside(const vec3_t inner[2], const vec3_t outer[2]) {
  for (int k = 0; k < 3; k++) {
    if (inner[0][k] < outer[0][k] || inner[1][k] > outer[1][k]) return false;
  }
  return true;
}

bool PointInside(const vec3_t p, const vec3_t bounds[2]) {
  for (int k = 0; k < 3; k++) {
    if (p[k] < bounds[0][k] || p[k] > bounds[1][k]) return false;
  }
  return true;
}

}  // namespace

// Entries are overwritten from slot 0 after this, so pointers taken into these arrays, such as
// tr.refdef.entities, stop describing the earlier frame's scenes. lastTime is kept, so frameTime
// still spans the frame boundary.
void R_InitNextFrame() {
  backEndData->commands.used = 0;
  r_firstSceneDrawSurf = 0;
  r_numdlights = 0;
  r_firstSceneDlight = 0;
  r_numentities = 0;
  r_firstSceneEntity = 0;
  r_numpolys = 0;
  r_firstScenePoly = 0;
  r_numpolyverts = 0;
}

// Moves the marks up to the counters rather than zeroing the counters: earlier scenes of the frame
// keep their entries, and their slots stay spent. With 30 entities added so far, the next scene
// starts at slot 30. The vision bits must be cleared here because RE_RenderScene carries them over
// from tr.refdef.
void RE_ClearScene() {
  tr.refdef.viewFlags &= ~(VIEWFLAG_VISION_LIGHT | VIEWFLAG_VISION_IMAGES);
  tr.refdef.gogglesActive = 0;
  r_firstSceneDlight = r_numdlights;
  r_firstSceneEntity = r_numentities;
  r_firstScenePoly = r_numpolys;
}

bool R_FogParmsMatch(int fog1, int fog2) {
  const worldFog_t& a = tr.world->fogs[fog1];
  const worldFog_t& b = tr.world->fogs[fog2];
  return a.color[0] == b.color[0] && a.color[1] == b.color[1];
}

// Fog 0 means no fog and numFogs counts that entry, so a count of 1 has nothing to search. A fog
// holding the whole box ends the search at once; otherwise the first fog holding either extreme
// corner is the fallback. With the eye outside fog, a box partly in fog 1 and wholly in fog 3 gets
// 3; without fog 3 it gets 1.
int R_FogForBounds(const vec3_t bounds[2]) {
  if (!tr.world || tr.world->numFogs <= 1) return 0;
  // This may be out of step with the loaded world, hence the range test before it is used as an
  // index below.
  const int viewFog = tr.refdef.viewFogIndex;
  int partial = 0;
  for (int i = 1; i < tr.world->numFogs; i++) {
    const worldFog_t& fog = tr.world->fogs[i];
    if (BoundsInside(bounds, fog.bounds)) return i;
    if (PointInside(bounds[0], fog.bounds) || PointInside(bounds[1], fog.bounds)) {
      // A box across a fog's edge takes the fog the eye is in, or one that looks the same.
      if (i == viewFog || (viewFog > 0 && viewFog < tr.world->numFogs && R_FogParmsMatch(viewFog, i))) {
        return i;
      }
      if (!partial) partial = i;
    }
  }
  return partial;
}

// Treats the sprite as a cube reaching its radius each way from the origin. With goggles active it
// returns numFogs, one past the last world fog, so callers must not use that result to index fogs.
int R_SpriteFogNum(const trRefEntity_t* ent) {
  if (tr.refdef.viewFlags & VIEWFLAG_NO_WORLD) return 0;
  if (tr.refdef.gogglesActive) return tr.world ? tr.world->numFogs : 0;
  vec3_t bounds[2];
  for (int k = 0; k < 3; k++) {
    bounds[0][k] = ent->entity.origin[k] - ent->entity.radius;
    bounds[1][k] = ent->entity.origin[k] + ent->entity.radius;
  }
  return R_FogForBounds(bounds);
}

void R_SetViewFogIndex() {
  tr.refdef.viewFogIndex = 0;
  if (!tr.world || tr.world->numFogs <= 1) return;
  // The point must be in fog contents as well as in a fog's box; being within the box alone leaves
  // the index at 0.
  if (!(ri.SV_PointContents(tr.refdef.viewOrigin, 0) & CONTENTS_FOG)) return;
  for (int i = 1; i < tr.world->numFogs; i++) {
    if (PointInside(tr.refdef.viewOrigin, tr.world->fogs[i].bounds)) {
      tr.refdef.viewFogIndex = i;
      return;
    }
  }
}

void RE_AddRefEntityToScene(const refEntity_t* ent) {
  if (!tr.registered || !ent) return;
  if (r_numentities >= MAX_REFENTITIES) return;
  // The unsigned cast makes a negative type a huge number, so one comparison rejects both ends of
  // the range.
  if (static_cast<unsigned>(ent->reType) > REFENT_MAX_TYPE) {
    ri.Error(ERR_DROP, "RE_AddRefEntityToScene: bad reType %i", ent->reType);
  }
  trRefEntity_t& slot = backEndData->entities[r_numentities];
  slot.entity = *ent;
  // The slot may hold an entity from an earlier frame, so its lighting must be marked as not yet
  // worked out.
  slot.lightingComputed = qfalse;
  r_numentities++;
}

void RE_AddLightToScene(const vec3_t org, float intensity, float r, float g, float b) {
  // Written as a negated comparison so that a NaN intensity is refused along with zero and
  // negative ones.
  if (!tr.registered || r_numdlights >= MAX_DLIGHTS || !(intensity > 0)) return;
  dlight_t& dl = backEndData->dlights[r_numdlights++];
  VectorCopy(org, dl.origin);
  dl.radius = intensity;
  dl.color[0] = r;
  dl.color[1] = g;
  dl.color[2] = b;
}

// Copies the vertices into the frame's pool, so the caller's array need not outlive the call. The
// pool has no scene mark of its own, since each polygon keeps a pointer to its first vertex. The
// room test subtracts from the limit instead of adding to the count, so a huge numVerts cannot
// overflow it.
void RE_AddPolyToScene(qhandle_t hShader, int numVerts, const polyVert_t* verts) {
  if (!tr.registered || !hShader) return;
  // The count comes from the game: a polygon needs a vertex.
  if (numVerts <= 0 || !verts) return;
  // The last vertex slot is never used.
  if (numVerts > MAX_POLYVERTS - 1 - r_numpolyverts || r_numpolys >= MAX_POLYS) {
    ri.Printf(PRINT_DEVELOPER, "^3WARNING: RE_AddPolyToScene: r_max_polys or r_max_polyverts reached\n");
    return;
  }
  srfPoly_t& poly = backEndData->polys[r_numpolys];
  poly.surfaceType = SF_POLY;
  poly.shaderHandle = hShader;
  poly.numVerts = numVerts;
  poly.verts = &backEndData->polyVerts[r_numpolyverts];
  std::memcpy(poly.verts, verts, numVerts * sizeof(polyVert_t));
  r_numpolys++;
  r_numpolyverts += numVerts;

  // The box starts at the first vertex, not at the world origin, which would otherwise stretch it
  // and could pick the wrong fog.
  vec3_t bounds[2];
  VectorCopy(verts[0].position, bounds[0]);
  VectorCopy(verts[0].position, bounds[1]);
  for (int i = 1; i < numVerts; i++) AddPointToBounds(verts[i].position, bounds[0], bounds[1]);
  poly.fogIndex = R_FogForBounds(bounds);
}

void RE_RenderScene(const refdef_t* fd) {
  if (!tr.registered || !fd) return;
  glimp.LogComment("====== RE_RenderScene =====\n");
  if (r_norefresh->integer) return;

  const int startTime = ri.Milliseconds();
  if (!tr.world && !(fd->viewFlags & VIEWFLAG_NO_WORLD)) {
    ri.Error(ERR_DROP, "R_RenderScene: NULL worldmodel");
  }

  trRefdef_t& rd = tr.refdef;
  rd.x = fd->x;
  rd.y = fd->y;
  rd.width = fd->width;
  rd.height = fd->height;
  rd.fovX = fd->fovX;
  rd.fovY = fd->fovY;
  VectorCopy(fd->viewOrigin, rd.viewOrigin);
  for (int k = 0; k < 3; k++) VectorCopy(fd->viewAxis[k], rd.viewAxis[k]);
  rd.time = fd->time;
  // Goggle vision switched on since the scene was cleared stays on for it, as its goggle flag does.
  rd.viewFlags = fd->viewFlags | (rd.viewFlags & (VIEWFLAG_VISION_LIGHT | VIEWFLAG_VISION_IMAGES));
  // A skybox portal scene is measured from lastTime but does not advance it, so the main scene
  // that follows still sees the full step. With lastTime 1000 and both scenes at 1016, both get
  // 16, not 16 and then 0.
  rd.frameTime = Com_ClampToInt(Com_TimeDiff(fd->time, lastTime));
  if (fd->viewFlags & VIEWFLAG_SKYBOX_PORTAL) {
    skyboxportal = true;
  } else {
    lastTime = fd->time;
  }
  drawskyboxportal = (fd->viewFlags & VIEWFLAG_DRAW_SKYBOX_PORTAL) != 0;

  rd.areaMaskChanged = qfalse;
  if (!(fd->viewFlags & VIEWFLAG_NO_WORLD)) {
    // The stored mask is replaced only on a difference, and a scene without a world leaves it
    // alone, so the next world scene is compared with the last world mask.
    if (std::memcmp(rd.areaMask, fd->areaMask, sizeof(rd.areaMask)) != 0) {
      rd.areaMaskChanged = qtrue;
      std::memcpy(rd.areaMask, fd->areaMask, sizeof(rd.areaMask));
    }
  }
  rd.floatTime = static_cast<float>(fd->time * 0.001);

  // With 50 entities in the frame and a mark of 30, the scene gets 20, starting at slot 30.
  rd.numEntities = r_numentities - r_firstSceneEntity;
  rd.entities = &backEndData->entities[r_firstSceneEntity];
  rd.numDlights = r_numdlights - r_firstSceneDlight;
  rd.dlights = &backEndData->dlights[r_firstSceneDlight];
  rd.numPolys = r_numpolys - r_firstScenePoly;
  rd.polys = &backEndData->polys[r_firstScenePoly];
  // Unlike the other lists, drawSurfs points at the array's start and the count begins at the
  // earlier scenes' total, so surface indices run on through the frame.
  rd.numDrawSurfs = r_firstSceneDrawSurf;
  rd.drawSurfs = backEndData->drawSurfs;
  if (r_dynamiclight->integer == 0 || r_vertexLight->integer == 1) rd.numDlights = 0;

  tr.frameSceneNum++;
  tr.sceneCount++;

  viewParms_t parms{};
  parms.viewportX = fd->x;
  // The refdef measures y from the top and the viewport from the bottom: in a 480-line window, y 0
  // with height 400 gives 80.
  parms.viewportY = glConfig.vidHeight - (fd->y + fd->height);
  parms.viewportWidth = fd->width;
  parms.viewportHeight = fd->height;
  parms.fovX = fd->fovX;
  parms.fovY = fd->fovY;
  VectorCopy(fd->viewOrigin, parms.orient.origin);
  for (int k = 0; k < 3; k++) VectorCopy(fd->viewAxis[k], parms.orient.axis[k]);
  VectorCopy(fd->viewOrigin, parms.pvsOrigin);
  recursivePortalCount = 0;
  R_RenderView(&parms);

  // Closes the slice even if RE_ClearScene is not called, so a second scene in the frame does not
  // draw these entries again.
  r_firstSceneDrawSurf = tr.refdef.numDrawSurfs;
  r_firstSceneEntity = r_numentities;
  r_firstSceneDlight = r_numdlights;
  r_firstScenePoly = r_numpolys;
  tr.frontEndMsec += ri.Milliseconds() - startTime;
  RE_RenderWorldEffects();
}

// Only stores pointers, so it does not depend on tr.registered; the add and render functions test
// that on each call.
void R_FillSceneSlots(rendererExport_t* re) {
  re->ClearScene = RE_ClearScene;
  re->AddRefEntityToScene = RE_AddRefEntityToScene;
  re->AddPolyToScene = RE_AddPolyToScene;
  re->AddLightToScene = RE_AddLightToScene;
  re->RenderScene = RE_RenderScene;
}
