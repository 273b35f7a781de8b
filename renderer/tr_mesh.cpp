// An MD3 entity's surfaces into the scene: frame checks, level of detail by projected size,
// culling, lighting, fog, the shader by skin, and the shadow surfaces.
#include <cstring>

#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_world.h"

namespace {

// The frame is not checked here: callers must pass one below md3's own numFrames. R_AddMD3Surfaces
// sees to that for the finest level, LevelFrame for the coarser ones.
const md3Frame_t* FrameOf(const md3Header_t* md3, int frame) {
  return reinterpret_cast<const md3Frame_t*>(reinterpret_cast<const byte*>(md3) + md3->ofsFrames) + frame;
}

// Level 0 is the finest. The nearer and larger the model, the smaller the level: with three levels
// and a scale of 10, a projected size of 0.1 gives 3 * (1 - 1) = 0, 0.05 gives 1.5 and so level 1,
// and 0.02 gives 2.4, which is held at 2.
int LodOf(const trRefEntity_t* ent, const model_t* mod) {
  if (mod->lodCount <= 1) return 0;
  const md3Frame_t* frame = FrameOf(mod->md3Lods[0], ent->entity.frame);
  const float radius = RadiusFromBounds(frame->bounds[0], frame->bounds[1]);
  const float projected = ProjectRadius(radius, ent->entity.origin);
  int lod = 0;
  // ProjectRadius gives 0 for an origin level with or behind the viewer. There is no size to judge
  // by then, so the finest level stands until the bias is added.
  if (projected != 0) {
    const float scale = r_lodscale ? r_lodscale->value : 10;
    const float level = mod->lodCount * (1.0f - projected * scale);
    // Limited before it becomes an integer: a size that is not a number takes the finest level.
    lod = !(level >= 0) ? 0 : (level >= mod->lodCount - 1 ? mod->lodCount - 1 : static_cast<int>(level));
  }
  // The bias can push the level past either end, so the sum is limited again to the slots in use.
  lod += r_lodbias ? r_lodbias->integer : 0;
  return lod < 0 ? 0 : (lod > mod->lodCount - 1 ? mod->lodCount - 1 : lod);
}

int SphereCull(const md3Frame_t* frame) {
  const int cull = R_CullLocalPointAndRadius(frame->localOrigin, frame->radius);
  if (cull == CULL_OUTSIDE) tr.c_sphere_cull_md3_out++;
  else if (cull == CULL_INSIDE) tr.c_sphere_cull_md3_in++;
  else tr.c_sphere_cull_md3_clip++;
  return cull;
}

// The levels of detail of one model need not have as many frames as the finest: a coarser
// level stands on its last frame for the frames it lacks, as its surfaces are drawn.
int LevelFrame(const md3Header_t* md3, int frame) { return frame < md3->numFrames ? frame : md3->numFrames - 1; }

// The spheres decide only when they give a clear answer, and with two frames only when both agree.
// Whatever is left goes to a box around both frames.
int CullModel(const md3Header_t* md3, const trRefEntity_t* ent, int frame, int oldFrameNum) {
  const md3Frame_t* newFrame = FrameOf(md3, frame);
  const md3Frame_t* oldFrame = FrameOf(md3, oldFrameNum);
  // The stored radius knows nothing of the entity's scale, so a scaled entity goes straight to the
  // box test.
  if (!ent->entity.scaledAxes) {
    if (frame == oldFrameNum) {
      const int cull = SphereCull(newFrame);
      if (cull != CULL_CROSSING) return cull;
    } else {
      const int first = SphereCull(newFrame);
      const int second = SphereCull(oldFrame);
      if (first == second && first != CULL_CROSSING) return first;
    }
  }
  // A vertex blended linearly between two frames lies inside the box that holds both, so the union
  // covers the in-between poses too.
  vec3_t bounds[2];
  for (int i = 0; i < 3; i++) {
    bounds[0][i] = newFrame->bounds[0][i] < oldFrame->bounds[0][i] ? newFrame->bounds[0][i] : oldFrame->bounds[0][i];
    bounds[1][i] = newFrame->bounds[1][i] > oldFrame->bounds[1][i] ? newFrame->bounds[1][i] : oldFrame->bounds[1][i];
  }
  const int cull = R_CullLocalBox(bounds);
  if (cull == CULL_OUTSIDE) tr.c_box_cull_md3_out++;
  else if (cull == CULL_INSIDE) tr.c_box_cull_md3_in++;
  else tr.c_box_cull_md3_clip++;
  return cull;
}

int FogOf(const md3Header_t* md3, const trRefEntity_t* ent, int frameNum) {
  if (tr.refdef.viewFlags & VIEWFLAG_NO_WORLD) return 0;
  // With the goggles on, the place of the model does not matter: the number returned is numFogs
  // itself, or 0 without a world.
  if (tr.refdef.gogglesActive) return tr.world ? tr.world->numFogs : 0;
  const md3Frame_t* frame = FrameOf(md3, frameNum);
  vec3_t bounds[2];
  for (int i = 0; i < 3; i++) {
    const float centre = frame->localOrigin[i] + ent->entity.origin[i];
    bounds[0][i] = centre - frame->radius;
    bounds[1][i] = centre + frame->radius;
  }
  return R_FogForBounds(bounds);
}

// The first source that applies wins: the entity's own shader, then its skin, then the shader list
// in the surface.
shader_t* SurfaceShader(const trRefEntity_t* ent, const md3Surface_t* surface) {
  if (ent->entity.shader) return R_GetShaderByHandle(ent->entity.shader);
  if (ent->entity.skin > 0 && ent->entity.skin < tr.numSkins) {
    const skin_t* skin = R_GetSkinByHandle(ent->entity.skin);
    for (int j = 0; j < skin->surfaceCount; j++) {
      if (!std::strcmp(skin->skinSurfaces[j]->name, surface->name)) return skin->skinSurfaces[j]->shader;
    }
    // A valid skin that does not name the surface gives the default shader; the surface's own list
    // is not tried.
    return tr.defaultShader;
  }
  if (surface->numShaders <= 0) return tr.defaultShader;
  const auto* shaders =
      reinterpret_cast<const md3Shader_t*>(reinterpret_cast<const byte*>(surface) + surface->ofsShaders);
  // The second modulo brings negative skin numbers into range: -1 with three shaders gives -1,
  // then 2, then 2.
  const int which = ((ent->entity.skinNumber % surface->numShaders) + surface->numShaders) % surface->numShaders;
  return R_GetShaderByHandle(shaders[which].shaderIndex);
}

}  // namespace

// Works on tr.currentModel, whose finest level must be loaded. The frame numbers are corrected in
// the entity itself, and before LodOf runs, because LodOf indexes the finest level with them.
void R_AddMD3Surfaces(trRefEntity_t* ent) {
  const bool personalModel = (ent->entity.renderFlags & REFFX_THIRD_PERSON) && !tr.viewParms.isPortal;
  refEntity_t& e = ent->entity;
  const model_t* mod = tr.currentModel;
  const md3Header_t* first = mod->md3Lods[0];
  if (e.renderFlags & REFFX_CLAMP_FRAMES) {
    if (e.frame >= first->numFrames) e.frame = first->numFrames - 1;
    if (e.oldFrame >= first->numFrames) e.oldFrame = first->numFrames - 1;
  } else if (e.renderFlags & REFFX_WRAP_FRAMES) {
    // The remainder keeps its sign: of ten frames, 12 becomes 2 but -3 stays -3. Negative frames,
    // wrapped or clamped, are left for the range check below.
    e.frame %= first->numFrames;
    e.oldFrame %= first->numFrames;
  }
  if (e.frame < 0 || e.frame >= first->numFrames || e.oldFrame < 0 || e.oldFrame >= first->numFrames) {
    ri.Printf(PRINT_ALL, "R_AddMD3Surfaces: no such frame %d to %d for '%s'\n", e.oldFrame, e.frame, mod->name);
    e.frame = 0;
    e.oldFrame = 0;
  }

  const md3Header_t* md3 = mod->md3Lods[LodOf(ent, mod)];
  const int frame = LevelFrame(md3, e.frame), oldFrame = LevelFrame(md3, e.oldFrame);
  if (CullModel(md3, ent, frame, oldFrame) == CULL_OUTSIDE) return;

  const int shadows = r_shadows ? r_shadows->integer : 0;
  // A personal model is not drawn itself in this view, so it needs lighting only when the shadow
  // mode is above 1.
  if (!personalModel || shadows > 1) R_SetupEntityLighting(&tr.refdef, ent);
  const int fogNum = FogOf(md3, ent, frame);

  const byte* surfaceAt = reinterpret_cast<const byte*>(md3) + md3->ofsSurfaces;
  for (int i = 0; i < md3->numSurfaces; i++) {
    auto* surface = const_cast<md3Surface_t*>(reinterpret_cast<const md3Surface_t*>(surfaceAt));
    shader_t* shader = SurfaceShader(ent, surface);
    // The draw list takes a pointer to a surface kind. The surface's first field, ident, holds
    // that kind, so the header can stand in for it.
    auto* drawable = reinterpret_cast<surfaceType_t*>(surface);
    const bool opaque = shader->sort == SS_OPAQUE_SORT;
    const bool castsShadow = (e.renderFlags & REFFX_CAST_SHADOW) != 0;
    if (!personalModel) {
      // The masked comparison holds only if the shadow flag is set and both other bits are clear.
      if (shadows == 2 && fogNum == 0 && (e.renderFlags & (0x8 | 0x40 | REFFX_CAST_SHADOW)) == REFFX_CAST_SHADOW &&
          opaque) {
        R_AddDrawSurf(drawable, tr.shadowShader, 0, 0);
      }
      if (shadows == 3 && fogNum == 0 && castsShadow && opaque) {
        R_AddDrawSurf(drawable, tr.projectionShadowShader, 0, 0);
      }
      R_AddDrawSurf(drawable, shader, fogNum, 0);
    } else if (shadows == 3 && fogNum == 0 && castsShadow && opaque) {
      R_AddDrawSurf(drawable, tr.projectionShadowShader, 0, 0);
    }
    surfaceAt += surface->ofsEnd;
  }
}
