// A view's front end: the surfaces of the world, the scene's polygons and its entities become
// draw surfaces with a sort key, are radix-sorted, and go to the back end as one command.
#include "renderer/tr_local.h"
#include "renderer/tr_world.h"

namespace {

// Each view of a frame sorts its own range of the frame's draw surfaces through here.
drawSurf_t scratch[MAX_DRAWSURFS];

// The scan in R_SortDrawSurfs compares shader->sort with these: 0 is an error and anything above 1
// ends the search for portals.
constexpr float SS_BAD_SORT = 0, SS_PORTAL_SORT = 1;
// Travels in tr.shiftedEntityNum into the highest bit of the key. Keys are compared as unsigned
// numbers, so those with the bit set come after all keys without it.
constexpr uint32_t SORT_ALPHA_FADE = 0x80000000u;

// One stable counting pass over byte `byte` of the keys.
void R_Radix(int byte, int size, const drawSurf_t* source, drawSurf_t* dest) {
  // Counts how many keys hold each byte value. The sums in index then give each value its first
  // slot: counts of 3, 0 and 2 for values 0, 1 and 2 give starts 0, 3 and 3.
  int count[256] = {};
  const int shift = byte * 8;
  for (int i = 0; i < size; i++) count[(source[i].sort >> shift) & 0xff]++;
  int index[256];
  index[0] = 0;
  for (int i = 1; i < 256; i++) index[i] = index[i - 1] + count[i - 1];
  // Walking the source forwards and advancing the slot keeps equal bytes in their earlier order,
  // which the later passes rely on. The two arrays must not overlap.
  for (int i = 0; i < size; i++) dest[index[(source[i].sort >> shift) & 0xff]++] = source[i];
}

void R_AddEntitySurface(const trRefEntity_t* ent, shader_t* shader) {
  R_AddDrawSurf(&entitySurface, shader, R_SpriteFogNum(ent), 0);
}

}  // namespace

surfaceType_t entitySurface = SF_ENTITY;

// Sorts by the lowest byte first, so each later pass keeps the order of the bytes below it. Four
// passes are an even number, which brings the result back into source. The size must not exceed
// MAX_DRAWSURFS, the length of scratch.
void R_RadixSort(drawSurf_t* source, int size) {
  R_Radix(0, size, source, scratch);
  R_Radix(1, size, scratch, source);
  R_Radix(2, size, source, scratch);
  R_Radix(3, size, scratch, source);
}

void R_AddDrawSurf(surfaceType_t* surface, shader_t* shader, int fogIndex, int dlightMap) {
  // Goggles override the surface's own fog with the index numFogs, or 0 when no world is loaded.
  if (tr.refdef.gogglesActive) fogIndex = tr.world ? tr.world->numFogs : 0;
  if ((shader->surfaceFlags & SURF_FORCESIGHT) && !(tr.refdef.viewFlags & VIEWFLAG_FORCE_SIGHT)) return;
  // A full list keeps what it has: later surfaces would overwrite this frame's earlier views.
  if (tr.refdef.numDrawSurfs >= MAX_DRAWSURFS) return;
  drawSurf_t& ds = tr.refdef.drawSurfs[tr.refdef.numDrawSurfs];
  // The entity part comes from tr.shiftedEntityNum and not from an argument, so callers set it
  // before adding. The masks keep each number inside its own field: a fog index of 33 would be
  // stored as 1.
  ds.sort = (static_cast<uint32_t>(shader->sortedIndex & (MAX_SHADERS - 1)) << QSORT_SHADERNUM_SHIFT) |
            static_cast<uint32_t>(tr.shiftedEntityNum) |
            (static_cast<uint32_t>(fogIndex & 31) << QSORT_FOGNUM_SHIFT) | static_cast<uint32_t>(dlightMap & 3);
  ds.surface = surface;
  tr.refdef.numDrawSurfs++;
}

// Expects the range of a single view. The portal scan needs sorted keys, so it follows the radix
// sort, and the view's own command is added last.
void R_SortDrawSurfs(drawSurf_t* drawSurfs, int numDrawSurfs) {
  if (numDrawSurfs < 1) {
    // An empty view still gets its command, but has nothing to sort or scan.
    R_AddDrawSurfCmd(drawSurfs, numDrawSurfs);
    return;
  }
  if (numDrawSurfs > MAX_DRAWSURFS) numDrawSurfs = MAX_DRAWSURFS;
  R_RadixSort(drawSurfs, numDrawSurfs);

  // Portal and mirror surfaces sort first; at most one view is rendered through them.
  for (int i = 0; i < numDrawSurfs; i++) {
    int entityNum, fogNum, dlighted;
    shader_t* shader;
    R_DecomposeSort(drawSurfs[i].sort, &entityNum, &shader, &fogNum, &dlighted);
    if (!shader) shader = tr.defaultShader;
    // The keys are in order, so the first shader past the portal sort ends the scan. A view
    // without portals usually decomposes just one key.
    if (shader->sort > SS_PORTAL_SORT) break;
    if (shader->sort == SS_BAD_SORT) ri.Error(ERR_DROP, "Shader '%s'with sort == SS_BAD", shader->name);
    if (R_MirrorViewBySurface(&drawSurfs[i], entityNum)) {
      // With r_portalOnly set, this view's own command is never added, which leaves what was
      // rendered through the portal.
      if (r_portalOnly->integer) return;
      break;
    }
  }
  R_AddDrawSurfCmd(drawSurfs, numDrawSurfs);
}

void R_AddPolygonSurfaces() {
  tr.currentEntityNum = REFENTITYNUM_WORLD;
  // Scene polygons belong to no entity, so their keys carry the world's number. It must be set
  // before the loop, since R_AddDrawSurf reads it.
  tr.shiftedEntityNum = REFENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT;
  for (int i = 0; i < tr.refdef.numPolys; i++) {
    srfPoly_t* poly = &tr.refdef.polys[i];
    R_AddDrawSurf(&poly->surfaceType, R_GetShaderByHandle(poly->shaderHandle), poly->fogIndex, 0);
  }
}

void R_AddEntitySurfaces() {
  if (!r_drawentities->integer) return;
  const bool portalView = tr.viewParms.isPortal != 0;
  for (int i = 0; i < tr.refdef.numEntities; i++) {
    trRefEntity_t* ent = &tr.refdef.entities[i];
    tr.currentEntityNum = i;
    // The current entity is shared state in tr, set before the switch so that the surface adders
    // called there work on the right one.
    tr.currentEntity = ent;
    ent->touchesDlights = qfalse;
    tr.shiftedEntityNum = i << QSORT_ENTITYNUM_SHIFT;
    if (ent->entity.renderFlags & REFFX_ALPHA_FADE) tr.shiftedEntityNum |= SORT_ALPHA_FADE;
    const int flags = ent->entity.renderFlags;
    // First-person entities are left out of portal views; the REFFX_THIRD_PERSON tests below do
    // the reverse and show an entity in portal views alone.
    if ((flags & REFFX_FIRST_PERSON) && portalView) continue;

    switch (ent->entity.reType) {
      case REFENT_PORTAL_SURFACE:
        break;
      case REFENT_RESERVED:
        ri.Error(ERR_DROP, "R_AddEntitySurfaces: Bad reType");
        break;
      case REFENT_SPRITE:
      case REFENT_ORIENTED_QUAD:
      case REFENT_LINE:
      case REFENT_ELECTRICITY:
      case REFENT_CYLINDER:
      case REFENT_REVOLVED:
      case REFENT_BEAM:
      case REFENT_BLADE_GLOW:
      case REFENT_PROFILED_SHAPE:
        if ((flags & REFFX_THIRD_PERSON) && !portalView) break;
        // All these kinds queue the same entitySurface marker, so only the entity number in the
        // key tells one from another.
        R_AddEntitySurface(ent, R_GetShaderByHandle(ent->entity.shader));
        break;
      case REFENT_MODEL: {
        R_RotateForEntity(ent, &tr.viewParms, &tr.orient);
        tr.currentModel = R_GetModelByHandle(ent->entity.model);
        if (!tr.currentModel) {
          // A missing model still yields a draw surface, with the default shader and no fog.
          R_AddDrawSurf(&entitySurface, tr.defaultShader, 0, 0);
          break;
        }
        switch (tr.currentModel->modelType) {
          case MOD_BRUSH:
            R_AddBrushModelSurfaces(ent);
            break;
          case MOD_MESH:
            R_AddMD3Surfaces(ent);
            break;
          case MOD_MDXM:
            R_AddTholkSurfaces(ent);
            break;
          case MOD_BAD:
            // A bad model handle may still come with a usable skeletal instance, which is tried
            // before the default surface. The override flag lets a third-person entity through in
            // ordinary views too.
            if ((flags & REFFX_THIRD_PERSON) && !(flags & REFFX_THIRD_PERSON_OVERRIDE) && !portalView) break;
            if (ent->entity.skeletalInstance && T2API_HaveWeTholk2Models(*ent->entity.skeletalInstance)) {
              R_AddTholkSurfaces(ent);
            } else {
              R_AddDrawSurf(&entitySurface, tr.defaultShader, 0, 0);
            }
            break;
          default:
            ri.Error(ERR_DROP, "R_AddEntitySurfaces: Bad modeltype");
        }
        break;
      }
      default:
        // Kinds past the last are refused when the entity is added; a scene never holds one.
        break;
    }
  }
}

// A full list refuses whatever comes later, so entities, added last, are the first to be lost.
void R_GenerateDrawSurfs() {
  R_AddWorldSurfaces();
  R_AddPolygonSurfaces();
  // The projection's far distance needs the bounds the world walk found visible.
  R_SetupProjection();
  R_AddEntitySurfaces();
}

void R_DebugPolygon(int color, int numPoints, float* points) {
  GL_State(GLS_DEPTHMASK_TRUE | GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  // The lowest three bits of color switch red, green and blue: 5 is binary 101 and gives red with
  // blue.
  qgl.Color4f(color & 1, (color >> 1) & 1, (color >> 2) & 1, 1);
  qgl.Begin(GL_POLYGON);
  for (int i = 0; i < numPoints; i++) qgl.Vertex3f(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  qgl.End();

  GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE | GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  // Squeezes depth to the nearest value so the white outline shows over the geometry. The full
  // range must be restored afterwards, or later drawing would stay at the front.
  qgl.DepthRange(0, 0);
  qgl.Color4f(1, 1, 1, 1);
  qgl.Begin(GL_POLYGON);
  for (int i = 0; i < numPoints; i++) qgl.Vertex3f(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  qgl.End();
  qgl.DepthRange(0, 1);
}

void R_DebugGraphics() {
  if (!r_debugSurface->integer) return;
  // The polygons below are drawn at once, so queued commands have to be issued first or they would
  // paint over them.
  R_IssuePendingRenderCommands();
  GL_Bind(tr.whiteImage);
  GL_Cull(0);
  ri.CM_DrawDebugSurface(R_DebugPolygon);
}

void R_RenderView(viewParms_t* parms) {
  if (parms->viewportWidth <= 0 || parms->viewportHeight <= 0) return;

  // A style of zero or more blacks out all light styles and turns only the chosen one white; a
  // negative value leaves them alone.
  if (r_debugStyle->integer >= 0) {
    const byte off[4] = {0, 0, 0, 255}, on[4] = {255, 255, 255, 255};
    int packed;
    std::memcpy(&packed, off, 4);
    for (int i = 0; i < MAX_LIGHT_STYLES; i++) RE_SetLightStyle(i, packed);
    // A style past the table would stop the game for a debugging setting.
    if (r_debugStyle->integer < MAX_LIGHT_STYLES) {
      std::memcpy(&packed, on, 4);
      RE_SetLightStyle(r_debugStyle->integer, packed);
    }
  }

  tr.viewCount++;
  tr.viewParms = *parms;
  tr.viewParms.frameSceneNum = tr.frameSceneNum;
  tr.viewParms.frameCount = tr.frameCount;
  // The list is shared by the frame's views, so this view owns only what it adds from here on.
  // With 500 surfaces present and 120 added, it sorts 120 starting at index 500.
  const int firstDrawSurf = tr.refdef.numDrawSurfs;
  tr.viewCount++;

  // Orientation comes first because the frustum is built from it, and both must be ready before
  // surfaces are gathered.
  R_RotateForViewer();
  R_SetupFrustum();
  if (!(tr.refdef.viewFlags & VIEWFLAG_NO_WORLD)) R_SetViewFogIndex();
  R_GenerateDrawSurfs();
  R_SortDrawSurfs(tr.refdef.drawSurfs + firstDrawSurf, tr.refdef.numDrawSurfs - firstDrawSurf);
  R_DebugGraphics();
}
