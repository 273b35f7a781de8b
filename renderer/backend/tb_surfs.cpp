// Drawing one view's sorted surfaces: the view's clears, batches by shader, fog, entity and
// dynamic lights, entity depth ranges, and distortion entities drawn last over a screen copy.
#include "renderer/tr_local.h"

// Raised outside this function when something needs the stencil buffer. The clear in
// RB_RenderDrawSurfList lowers it, so when it is found true after the surfaces are drawn, drawing
// this view raised it again.
bool tr_stencilled;
// While set, the fast-sky clear applies only to the view flagged VIEWFLAG_SKYBOX_PORTAL; loading a
// main world lowers it.
bool skyboxportal;

namespace {

// One distortion surface held back from the sorted pass, with its sort key already unpacked so
// that the later pass need not decode it again.
struct postRender_t {
  int fogNum;
  int entNum;
  int dlighted;
  int depthRange;  // 0 full, 1 short, 2 zero
  drawSurf_t* drawSurf;
  shader_t* shader;
};

// Filled from the front and drawn from the back. Once it is full, further distortion surfaces are
// drawn in the ordinary pass instead of being lost.
postRender_t g_postRenders[MAX_POST_RENDERS];
int g_numPostRenders;

// Sets the clear colour only: the caller must also add GL_COLOR_BUFFER_BIT for it to show.
void ClearColorFogOrGrey(bool hasWorld) {
  if (hasWorld && tr.world && tr.world->globalFogIndex != -1) {
    const float* c = tr.world->fogs[tr.world->globalFogIndex].color;
    qgl.ClearColor(c[0], c[1], c[2], 1);
  } else {
    qgl.ClearColor(0.3f, 0.3f, 0.3f, 1);
  }
}

// The depth hack wins when an entity carries both flags.
int DepthRangeKind(int renderfx) {
  if (renderfx & REFFX_DEPTH_HACK) return 2;
  if (renderfx & REFFX_SHORT_DEPTH) return 1;
  return 0;
}

// Kind 2 flattens everything to the nearest depth, 0. Kind 1 squeezes it into the front of the
// range: a fragment at 0.5 is stored at 0.15.
void SetDepthRange(int kind) {
  if (kind == 2) {
    qgl.DepthRange(0, 0);
  } else if (kind == 1) {
    qgl.DepthRange(0, 0.3);
  } else {
    qgl.DepthRange(0, 1);
  }
}

// Puts the entity (or the world) in place for its surfaces; returns its depth-range kind.
int SetupEntity(int entityNum, float sceneTime) {
  if (entityNum != REFENTITYNUM_WORLD) {
    backEnd.currentEntity = &backEnd.refdef.entities[entityNum];
    // Counted from the saved scene time, not from the current floatTime, so that one entity's
    // offset does not add to the next one's.
    backEnd.refdef.floatTime = sceneTime - backEnd.currentEntity->entity.shaderTimeOffset;
    R_RotateForEntity(backEnd.currentEntity, &backEnd.viewParms, &backEnd.orient);
    // The lights are moved into the entity's space, which needs the orientation set on the line
    // before. Entities out of reach of the lights skip the work.
    if (backEnd.currentEntity->touchesDlights) {
      R_TransformDlights(backEnd.refdef.numDlights, backEnd.refdef.dlights, &backEnd.orient);
    }
    qgl.LoadMatrixf(backEnd.orient.modelMatrix);
    return DepthRangeKind(backEnd.currentEntity->entity.renderFlags);
  }
  backEnd.currentEntity = &tr.worldEntity;
  backEnd.refdef.floatTime = sceneTime;
  backEnd.orient = backEnd.viewParms.world;
  // An entity drawn earlier may have left the lights in its own space, so they are worked out
  // again for the world.
  R_TransformDlights(backEnd.refdef.numDlights, backEnd.refdef.dlights, &backEnd.orient);
  qgl.LoadMatrixf(backEnd.orient.modelMatrix);
  return 0;
}

// A surface begins with its type, which picks the function from the table; that function gets the
// pointer to the same data.
void DrawSurface(drawSurf_t* ds) { rb_surfaceTable[*ds->surface](ds->surface); }

// Copies the screen behind a distortion entity into the screen image, which it then samples.
void CaptureBehind(const trRefEntity_t* ent) {
  if (!tr.screenImage) return;
  GL_Bind(tr.screenImage);
  vec3_t d;
  VectorSubtract(ent->entity.origin, backEnd.refdef.viewOrigin, d);
  // Distance along the view direction. Entities behind the eye or almost at it are left out, which
  // also keeps the divisions by depth below finite; the image then keeps what it held.
  float depth = DotProduct(d, backEnd.refdef.viewAxis[0]);
  if (depth < 0.01f) return;
  // The radius comes from the game: the copy must stay a valid size inside the window.
  int size = static_cast<int>(ent->entity.radius);
  // The copy is square, so the smaller window side bounds it. The clamps below depend on this:
  // with size no larger than either side, the corner cannot become negative.
  int limit = glConfig.vidWidth < glConfig.vidHeight ? glConfig.vidWidth : glConfig.vidHeight;
  if (glConfig.maxTextureSize > 0 && glConfig.maxTextureSize < limit) limit = glConfig.maxTextureSize;
  if (size > limit) size = limit;
  if (size < 1) return;
  int halfW = glConfig.vidWidth / 2, halfH = glConfig.vidHeight / 2;
  // Projects the origin, with x counted from the right edge. For a width of 640, fovX 90, depth
  // 100 and an offset of 10 along viewAxis[1], x is 10 * 3.2 + 320 = 352.
  int x = static_cast<int>(DotProduct(d, backEnd.refdef.viewAxis[1]) * (90.0f / backEnd.refdef.fovX) *
                               (halfW / depth) + halfW);
  int y = static_cast<int>(-DotProduct(d, backEnd.refdef.viewAxis[2]) *
                               (90.0f / backEnd.refdef.fovY) * (halfH / depth) + halfH);
  // Turns the centre into the lower left corner that GL expects. With x at 352 and size 64, cx is
  // 640 - 352 - 32 = 256.
  int cx = glConfig.vidWidth - x - size / 2;
  int cy = glConfig.vidHeight - y - size / 2;
  if (cx + size > glConfig.vidWidth) {
    cx = glConfig.vidWidth - size;
  } else if (cx < 0) {
    cx = 0;
  }
  if (cy + size > glConfig.vidHeight) {
    cy = glConfig.vidHeight - size;
  } else if (cy < 0) {
    cy = 0;
  }
  qgl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, cx, cy, size, size, 0);
}

}  // namespace

// Unpacks the key: 5 bits of fog, 11 bits of entity and the lowest 2 bits for dynamic lights. The
// shader comes from its place in the sorted table, which may be empty, so the caller must check
// for null.
void R_DecomposeSort(uint32_t sort, int* entityNum, shader_t** shader, int* fogNum,
                     int* dlightMap) {
  *fogNum = (sort >> QSORT_FOGNUM_SHIFT) & 31;
  *shader = tr.sortedShaders[(sort >> QSORT_SHADERNUM_SHIFT) & (MAX_SHADERS - 1)];
  *entityNum = (sort >> QSORT_ENTITYNUM_SHIFT) & 0x7ff;
  *dlightMap = sort & 3;
}

void RB_RenderDrawSurfList(drawSurf_t* drawSurfs, int numDrawSurfs) {
  // SetupEntity overwrites floatTime for each entity, so the scene's own value is kept here and
  // put back at the end.
  const float sceneTime = backEnd.refdef.floatTime;
  const bool glowPass = g_bRenderGlowingObjects;
  bool shadowPending = !glowPass;

  if (r_finish->integer == 1 && !glState.finishCalled) {
    qgl.Finish();
    glState.finishCalled = qtrue;
  }
  // With r_finish at 0 the flag is set without a finish, so that the frame counts as already
  // finished.
  if (r_finish->integer == 0) glState.finishCalled = qtrue;

  backEnd.projection2D = qfalse;
  SetViewportAndScissor();
  // A depth clear obeys the depth write mask: with writes off, the clear below would leave the old
  // depths in place.
  GL_State(GLS_DEPTHMASK_TRUE);

  const bool hasWorld = !(backEnd.refdef.viewFlags & VIEWFLAG_NO_WORLD);
  GLbitfield clearBits = GL_DEPTH_BUFFER_BIT;
  if (r_measureOverdraw->integer || r_shadows->integer == 2 || tr_stencilled) {
    clearBits |= GL_STENCIL_BUFFER_BIT;
    tr_stencilled = false;
  }
  if (skyboxportal) {
    if ((backEnd.refdef.viewFlags & VIEWFLAG_SKYBOX_PORTAL) && (r_fastsky->integer || !hasWorld)) {
      clearBits |= GL_COLOR_BUFFER_BIT;
      ClearColorFogOrGrey(hasWorld);
    }
  } else if (r_fastsky->integer && hasWorld && !glowPass) {
    clearBits |= GL_COLOR_BUFFER_BIT;
    ClearColorFogOrGrey(hasWorld);
  }
  // Comes after the fast-sky choice and so replaces its clear colour with that of the global fog.
  if (hasWorld && r_DynamicGlow->integer && !glowPass && tr.world && tr.world->globalFogIndex != -1) {
    const float* c = tr.world->fogs[tr.world->globalFogIndex].color;
    qgl.ClearColor(c[0], c[1], c[2], 1);
    clearBits |= GL_COLOR_BUFFER_BIT;
  }
  // The glow pass draws against the depths already in the buffer, so that nearer surfaces still
  // hide glowing ones.
  if (glowPass) clearBits &= ~GL_DEPTH_BUFFER_BIT;
  if (clearBits) qgl.Clear(clearBits);

  if (backEnd.refdef.viewFlags & VIEWFLAG_HYPERSPACE) {
    // The grey climbs with the low eight bits of the time and then starts again from black: 51
    // gives 0.2, 255 gives white.
    float c = (backEnd.refdef.time & 255) / 255.0f;
    qgl.ClearColor(c, c, c, 1);
    qgl.Clear(GL_COLOR_BUFFER_BIT);
    backEnd.isHyperspace = qtrue;
  } else {
    backEnd.isHyperspace = qfalse;
    glState.faceCulling = -1;
    backEnd.skyRenderedThisView = qfalse;
    if (backEnd.viewParms.isPortal) {
      const viewParms_t& view = backEnd.viewParms;
      const float* n = view.portalPlane.normal;
      // The portal plane expressed along the view's axes; the last term is the eye's signed
      // distance from it. GL transforms a clip plane by the matrix current at the call, so
      // s_flipMatrix must be loaded first.
      GLdouble plane[4] = {DotProduct(view.orient.axis[0], n), DotProduct(view.orient.axis[1], n),
                           DotProduct(view.orient.axis[2], n),
                           DotProduct(n, view.orient.origin) - view.portalPlane.dist};
      qgl.LoadMatrixf(s_flipMatrix);
      qgl.ClipPlane(GL_CLIP_PLANE0, plane);
      qgl.Enable(GL_CLIP_PLANE0);
    } else {
      // A portal view leaves the clip plane enabled, so each ordinary view turns it off.
      qgl.Disable(GL_CLIP_PLANE0);
    }
  }

  backEnd.pc.c_surfaces += numDrawSurfs;
  backEnd.currentEntity = &tr.worldEntity;
  uint32_t oldSort = ~0u;
  shader_t* oldShader = nullptr;
  int oldFogNum = -1, oldEntityNum = -1, oldDlighted = 0, oldDepthRange = 0;
  g_numPostRenders = 0;

  for (int i = 0; i < numDrawSurfs; i++) {
    drawSurf_t* ds = &drawSurfs[i];
    // An equal key means the same shader, fog, lights and entity, so the surface joins the open
    // batch with no state to change.
    if (ds->sort == oldSort) {
      DrawSurface(ds);
      continue;
    }
    int entityNum, fogNum, dlighted;
    shader_t* shader;
    R_DecomposeSort(ds->sort, &entityNum, &shader, &fogNum, &dlighted);
    if (!shader) shader = tr.defaultShader;
    if (glowPass && !shader->hasGlow) continue;

    if (entityNum != REFENTITYNUM_WORLD &&
        (backEnd.refdef.entities[entityNum].entity.renderFlags & REFFX_DISTORTION) &&
        g_numPostRenders < MAX_POST_RENDERS) {
      postRender_t& post = g_postRenders[g_numPostRenders++];
      post.fogNum = fogNum;
      post.entNum = entityNum;
      post.dlighted = dlighted;
      post.depthRange = DepthRangeKind(backEnd.refdef.entities[entityNum].entity.renderFlags);
      post.drawSurf = ds;
      post.shader = shader;
      // Keeping this key would send the entity's next surface with the same key down the short
      // path above, drawing it now instead of holding it back.
      oldSort = ~0u;
      continue;
    }
    oldSort = ds->sort;

    // A new entity alone does not break the batch when the shader is mergable. The old batch ends
    // before SetupEntity below loads another matrix.
    if (shader != oldShader || fogNum != oldFogNum || dlighted != oldDlighted ||
        (entityNum != oldEntityNum && !shader->entityMergable)) {
      if (oldShader) {
        RB_EndSurface();
        // Stencil shadows are finished once, before the first batch that sorts after SS_BANNER, so
        // that those later surfaces are not darkened.
        if (shadowPending && shader->sort > SS_BANNER) {
          RB_ShadowFinish();
          shadowPending = false;
        }
      }
      RB_BeginSurface(shader, fogNum);
      oldShader = shader;
      oldFogNum = fogNum;
      oldDlighted = dlighted;
    }

    // oldEntityNum starts at -1, so the first surface sets up its entity even when that is the
    // world.
    if (entityNum != oldEntityNum) {
      int depthRange = SetupEntity(entityNum, sceneTime);
      if (depthRange != oldDepthRange) {
        SetDepthRange(depthRange);
        oldDepthRange = depthRange;
      }
      oldEntityNum = entityNum;
    }
    DrawSurface(ds);
  }
  if (oldShader) RB_EndSurface();

  // The fill happens either here, before the held-back surfaces, or after them at the end, as
  // tr_distortionPrePost says.
  if (tr_stencilled && tr_distortionPrePost) {
    RB_CaptureScreenImage();
    RB_DistortionFill();
  }

  int lastCaptured = -1;
  // Last held back, first drawn. Each surface gets its own batch, because the matrix, depth range
  // and screen image may change between two of them.
  for (int i = g_numPostRenders - 1; i >= 0; i--) {
    postRender_t& post = g_postRenders[i];
    RB_BeginSurface(post.shader, post.fogNum);
    SetupEntity(post.entNum, sceneTime);
    SetDepthRange(post.depthRange);
    oldDepthRange = post.depthRange;
    // One copy serves an entity's consecutive surfaces; a copy for each would pick up the surfaces
    // just drawn.
    if (post.entNum != lastCaptured) {
      CaptureBehind(&backEnd.refdef.entities[post.entNum]);
      lastCaptured = post.entNum;
    }
    DrawSurface(post.drawSurf);
    RB_EndSurface();
  }
  g_numPostRenders = 0;

  backEnd.refdef.floatTime = sceneTime;
  qgl.LoadMatrixf(backEnd.viewParms.world.modelMatrix);
  if (oldDepthRange) qgl.DepthRange(0, 1);

  if (tr_stencilled && !tr_distortionPrePost) RB_DistortionFill();
  // Reached with shadows still due when no batch break met a shader sorting after SS_BANNER.
  if (shadowPending) RB_ShadowFinish();
}
