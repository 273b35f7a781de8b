// The tessellator: the one batch every surface fills, its begin and end, the generic stage
// iterator that draws a shader's stages with fog and multitexture, and the element drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "renderer/backend/tb_shade.h"
#include "renderer/tr_shader.h"

// Holds the batch that surface code fills and turns it into GL draws. RB_BeginSurface resets it
// and picks an iterator from the shader; the writers then add vertexes and indexes, and
// RB_EndSurface checks for overruns, filters the batch and runs the iterator. The generic iterator
// deforms the geometry first, then draws the stages, dynamic lights, fog pass and surface sprites,
// each reading the same tess arrays. Triangles of the stages, the fog pass and the triangle view
// go through R_DrawElements, which chooses how they are submitted.
shaderCommands_t tess;

// Indexed by a stage's glFogColorOverride; the stage loop accepts only 1 (black) and 2 (white).
const float GLFogOverrideColors[3][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};

#define REFFX_VOLUMETRIC 0x20
#define REFFX_SKIN_FRAMES 0x20000
#define REFFX_FORCE_ENTITY_COLOR 0x2000

namespace {

// Set by RB_StageIteratorGeneric for each batch. While true, the colour and first coordinate
// arrays are already pointed at tess, and the stage code skips setting them again.
bool setArraysOnce;

const trRefEntity_t* Entity() { return backEnd.currentEntity; }
int EntityFlags() { return Entity() ? Entity()->entity.renderFlags : 0; }
// A null shader matches nothing, not even an unset one in tr.
bool IsShader(const shader_t* a, const shader_t* b) { return a && a == b; }

// The fog of the batch, when it has one the world holds.
const worldFog_t* BatchFog() {
  // Zero means no fog, and the last valid number is numFogs itself: with numFogs at 3, numbers 1
  // to 3 are accepted and 4 gives null.
  if (!tess.fogNum || !tr.world || tess.fogNum < 0 || tess.fogNum > tr.world->numFogs) return nullptr;
  return &tr.world->fogs[tess.fogNum];
}

}  // namespace

// Hardware fog needs r_drawfog at 2, a shader that takes fog, and either the global fog or the
// last one in the world. tess.shader must be set when the batch has a fog.
bool RB_BatchUsesGLFog() {
  const worldFog_t* fog = BatchFog();
  if (!fog || !tess.shader->fogPass || !r_drawfog || r_drawfog->integer != 2) return false;
  return tess.fogNum == tr.world->globalFogIndex || tess.fogNum == tr.world->numFogs;
}

namespace {

void SetGLFogColor(const float* rgb) {
  const float color[4] = {rgb[0], rgb[1], rgb[2], 1};
  qgl.Fogfv(GL_FOG_COLOR, color);
}

void SetupGLFog(const worldFog_t* fog) {
  const float opaque = fog->opaqueDistance;
  const float ranged = tr.rangedFogValue;
  if (ranged == 0) {
    qgl.Fogi(GL_FOG_MODE, GL_EXP2);
    // EXP2 fog leaves exp(-(density * z)^2) of the surface colour. At z = opaqueDistance that is
    // exp(-5.541), about 1/255, so the surface is just fully hidden there.
    qgl.Fogf(GL_FOG_DENSITY, opaque > 0 ? 2.3539888f / opaque : 0);
  } else {
    float start, end;
    // A positive value ends the fog at the far clip. With the end at 4000 and opaque at 3000, a
    // range of 500 starts it at 3000, while 2000 exceeds the 1000 between them and starts it at
    // 2000, never nearer than 16.
    if (ranged > 0) {
      end = tr.farClipDistance;
      start = opaque;
      if (ranged > end - opaque) start = std::max(16.0f, end - ranged);
    } else {
      // A negative value is the start distance itself: -500 with opaque at 2000 runs from 500 to
      // 2000. A start at or beyond the end is pulled to one unit before it, since linear fog
      // divides by the difference.
      start = -ranged;
      end = opaque;
      if (start >= opaque) start = opaque - 1;
    }
    qgl.Fogi(GL_FOG_MODE, GL_LINEAR);
    qgl.Fogf(GL_FOG_START, start);
    qgl.Fogf(GL_FOG_END, end);
  }
  static const float black[3] = {0, 0, 0};
  // In the glow pass, fog must fade the glow to black instead of adding its own colour to the
  // image.
  SetGLFogColor(g_bRenderGlowingObjects ? black : fog->color);
  qgl.Enable(GL_FOG);
}

// The stage's colours: an entity's disintegration or volumetric look, else the colour and
// alpha kinds; fog then dims what the stage blends.
void ComputeStageColors(const shaderStage_t* stage, int rgbGen, int alphaGen) {
  const int flags = EntityFlags();
  bool effect = false;
  if (!IsShader(tess.shader, tr.shadowShader) && !IsShader(tess.shader, tr.projectionShadowShader) &&
      (flags & (REFFX_DISINTEGRATE1 | REFFX_DISINTEGRATE2))) {
    // Colours come before the push, so they are worked out from positions this stage has not yet
    // moved.
    RB_CalcDisintegrateColors(tess.stageColors, stage->rgbGen);
    RB_CalcDisintegrateVertDeform();
    effect = true;
  }
  // Comes second, so it overwrites disintegration colours when both flags are set.
  if (Entity() && (flags & REFFX_VOLUMETRIC)) {
    const byte red = Entity()->entity.color[0];
    for (int i = 0; i < tess.numVertexes; i++) {
      float d = DotProduct(tess.normal[i], backEnd.refdef.viewAxis[0]);
      d *= d;
      d *= d;
      // The fourth power of the facing term darkens what faces the viewer and leaves the rim at
      // full strength. With red at 200, a dot of 0.8 gives 0.41 and a value of 118; a dot of 0.5
      // gives 0.06 and stays at 200. All four channels get the same value.
      const byte v = d >= 0.2f ? static_cast<byte>(static_cast<int>(red * (1 - d))) : red;
      std::memset(tess.stageColors[i], v, 4);
    }
    effect = true;
  }
  if (!effect) RB_ComputeColorsAs(stage, rgbGen, alphaGen);
  // The fog adjustment also applies to the two effects above, not only to the ordinary generators.
  if (!BatchFog()) return;
  switch (stage->fogAdjust) {
    case 1: RB_CalcModulateColorsByFog(tess.stageColors); break;
    case 2: RB_CalcModulateRGBAsByFog(tess.stageColors); break;
    case 3: RB_CalcModulateAlphasByFog(tess.stageColors); break;
    default: break;
  }
}

void EnableArrays() {
  qgl.EnableClientState(GL_COLOR_ARRAY);
  qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
  qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  qgl.TexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
}

// Expects unit 0 to be selected and its texturing on. Unit 1 stays selected during the draw, which
// ImmediateElement relies on to send two coordinate pairs.
void DrawMultitextured(const shaderStage_t* stage) {
  GL_State(stage->stateBits);
  GL_SelectTexture(0);
  qgl.TexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
  R_BindAnimatedImage(&stage->bundle[0]);
  GL_SelectTexture(1);
  qgl.Enable(GL_TEXTURE_2D);
  qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  // In the lightmap view, replace shows the second texture alone.
  GL_TexEnv(r_lightmap && r_lightmap->integer ? GL_REPLACE : tess.shader->multitextureMode);
  qgl.TexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[1]);
  R_BindAnimatedImage(&stage->bundle[1]);
  R_DrawElements(tess.numIndexes, tess.indexes);
  // Must come before unit 0 is selected again, or it would switch off the wrong unit and leave the
  // second texture on for later draws.
  qgl.Disable(GL_TEXTURE_2D);
  GL_SelectTexture(0);
}

void DrawSingleTextured(const shaderStage_t* stage, uint32_t stateBits) {
  if (!setArraysOnce) qgl.TexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
  const bool distortion = IsShader(tess.shader, tr.distortionShader);
  if (distortion || (EntityFlags() & REFFX_DISTORTION)) {
    GL_Bind(tr.screenImage);
    GL_Cull(2);
  } else if (stage->bundle[0].isLightmap && r_vertexLight && r_vertexLight->integer && r_lightmap &&
             r_lightmap->integer) {
    // With vertex lighting there is no lightmap to show, so white lets the vertex colours through.
    GL_Bind(tr.whiteImage);
  } else {
    R_BindAnimatedImage(&stage->bundle[0]);
  }
  // The distortion surface only marks the stencil; the fill after the view bends what it marked.
  bool stencilled = false;
  if (distortion && glConfig.stencilBits >= 4) {
    tr_stencilled = true;
    stencilled = true;
    qgl.Enable(GL_STENCIL_TEST);
    qgl.StencilFunc(GL_ALWAYS, 1, 0xffffffffu);
    qgl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    qgl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    GL_State(0);
  } else {
    GL_State(stateBits);
  }
  R_DrawElements(tess.numIndexes, tess.indexes);
  if (stencilled) {
    qgl.Disable(GL_STENCIL_TEST);
    // Without this, everything drawn later would leave the colour buffer untouched.
    qgl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
}

void IterateStagesGeneric(bool glFog, const worldFog_t* fog) {
  bool fogColorOverridden = false;
  for (int i = 0; i < tess.passCount && i < MAX_SHADER_STAGES; i++) {
    shaderStage_t* stage = tess.stages[i];
    // The first missing or inactive stage ends the list, so active stages must be contiguous.
    if (!stage || !stage->active) break;
    if (g_bRenderGlowingObjects && !stage->glow) continue;

    uint32_t stateBits = stage->stateBits;
    // The lightmap view overwrites the first stage with those holding a lightmap and drops the
    // other later ones.
    if (r_lightmap && r_lightmap->integer && i > 0) {
      const bool lightmapped = stage->bundle[0].isLightmap || stage->bundle[1].isLightmap;
      if (!lightmapped) continue;
      stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO;
    }
    int rgbGen = stage->rgbGen, alphaGen = stage->alphaGen;
    if (Entity()) {
      const int flags = EntityFlags();
      if (flags & REFFX_DISINTEGRATE1) {  // the burning edge is alpha tested
        stateBits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHMASK_TRUE | GLS_ATEST_GE_C0;
      }
      // Tested after the disintegration, so the fade's blend wins when both apply. At an alpha of
      // 255 the stage keeps its own state.
      if ((flags & REFFX_ALPHA_FADE) && Entity()->entity.color[3] < 255) {
        alphaGen = AGEN_ENTITY;
        stateBits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
      }
      if (flags & REFFX_FORCE_ENTITY_COLOR) rgbGen = CGEN_ENTITY;
    }
    // Surface sprite stages are drawn by RB_StageIteratorGeneric once the arrays are unlocked.
    if (stage->surfaceSprite && stage->surfaceSprite->surfSpriteType) continue;

    if (glFog) {
      // GL keeps the fog colour between draws, so the flag remembers an override and the next
      // stage without one puts the fog's colour back. fog is non-null whenever glFog is true.
      if (stage->glFogColorOverride > 0 && stage->glFogColorOverride < 3) {
        qgl.Fogfv(GL_FOG_COLOR, GLFogOverrideColors[stage->glFogColorOverride]);
        fogColorOverridden = true;
      } else if (fogColorOverridden) {
        SetGLFogColor(fog->color);
        fogColorOverridden = false;
      }
    }

    // With preset colours, whoever filled the batch has written stageColors. The entity effects
    // and fog dimming are then skipped as well.
    if (!tess.colorsPreset) ComputeStageColors(stage, rgbGen, alphaGen);
    RB_ComputeTexCoords(stage);
    if (!setArraysOnce) {
      qgl.EnableClientState(GL_COLOR_ARRAY);
      qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
    }

    if (stage->bundle[0].isLightmap && r_debugStyle && r_debugStyle->integer >= 0 &&
        r_debugStyle->integer != stage->lightStyle) {
      // Light styles other than the chosen one are left out. Style 0 is drawn black, so the chosen
      // style's light is not added to whatever was in the frame.
      if (stage->lightStyle == 0) {
        GL_State(GLS_SRCBLEND_ZERO | GLS_DSTBLEND_ZERO);
        R_DrawElements(tess.numIndexes, tess.indexes);
      }
      continue;
    }

    if (stage->bundle[1].image[0]) {
      DrawMultitextured(stage);
    } else {
      DrawSingleTextured(stage, stateBits);
    }
  }
  // The last stage may have left an override, which the dynamic lights that follow would otherwise
  // inherit.
  if (fogColorOverridden) SetGLFogColor(fog->color);
}

// Reuses the stage colour and coordinate arrays, so it must run after the last stage has been
// drawn.
void DrawFogPass(const worldFog_t* fog) {
  qgl.EnableClientState(GL_COLOR_ARRAY);
  qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
  qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  qgl.TexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
  for (int i = 0; i < tess.numVertexes; i++) std::memcpy(tess.stageColors[i], &fog->packedColor, 4);
  RB_CalcFogTexCoords(tess.stageTexCoords[0]);
  GL_Bind(tr.fogImage);
  if (tess.shader->fogPass == 1) {
    // The equal test confines the fog to pixels this surface itself put in the depth buffer; other
    // shaders keep the ordinary depth test.
    GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHFUNC_EQUAL);
  } else {
    GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  }
  R_DrawElements(tess.numIndexes, tess.indexes);
}

// The colour of the triangle view, by r_showtriscolor; false keeps the current one.
bool ShowTrisColor(int mode, float rgb[3]) {
  static const float colors[9][3] = {{1, 1, 1}, {1, 0, 0},   {0, 1, 0},       {1, 1, 0}, {0, 0, 1},
                                     {0, 1, 1}, {1, 0, 1},   {0.8f, 0.8f, 0.8f}, {0, 0, 0}};
  if (mode == 42) {
    // Picks 0 to 8 at random for each batch: the largest case is 32766 * 9 >> 15 = 8. Zero keeps
    // the current colour.
    mode = ((std::rand() % 32767) * 9) >> 15;
    if (mode == 0) return false;
  }
  if (mode < 0 || mode > 8) return false;
  VectorCopy(colors[mode], rgb);
  return true;
}

void DrawTris() {
  GL_Bind(tr.whiteImage);
  float rgb[3];
  if (ShowTrisColor(r_showtriscolor ? r_showtriscolor->integer : 0, rgb)) qgl.Color4f(rgb[0], rgb[1], rgb[2], 1);
  qgl.DisableClientState(GL_COLOR_ARRAY);
  // With the arrays off, the single current colour applies to every line. They stay off, and the
  // iterator enables them again for the next batch.
  qgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The stride of 16 bytes is four floats per vertex, of which three are read.
  qgl.VertexPointer(3, GL_FLOAT, 16, tess.xyz);
  const bool depthTested = r_showtris->integer == 2;
  if (depthTested) {
    GL_State(GLS_POLYMODE_LINE);
    qgl.Enable(GL_POLYGON_OFFSET_LINE);
    // The negative offset pulls the lines towards the viewer, so they are not lost in the surface
    // they outline.
    qgl.PolygonOffset(-1, -2);
  } else {
    GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE);
    // A depth range of zero puts the lines in front of everything, so hidden triangles show too.
    qgl.DepthRange(0, 0);
  }
  if (qgl.LockArraysEXT) qgl.LockArraysEXT(0, tess.numVertexes);
  R_DrawElements(tess.numIndexes, tess.indexes);
  if (qgl.UnlockArraysEXT) qgl.UnlockArraysEXT();
  if (depthTested) {
    qgl.Disable(GL_POLYGON_OFFSET_LINE);
  } else {
    qgl.DepthRange(0, 1);
  }
}

void DrawNormals() {
  GL_Bind(tr.whiteImage);
  qgl.Color4f(1, 1, 1, 1);
  qgl.DepthRange(0, 0);
  GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE);
  qgl.Begin(GL_LINES);
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* p = tess.xyz[i];
    const float* n = tess.normal[i];
    qgl.Vertex3f(p[0], p[1], p[2]);
    qgl.Vertex3f(p[0] + 2 * n[0], p[1] + 2 * n[1], p[2] + 2 * n[2]);
  }
  qgl.End();
  qgl.DepthRange(0, 1);
}

// The vertex of an immediate-mode strip: colour, one or two coordinate pairs, position.
void ImmediateElement(GLint v) {
  qgl.Color4ubv(tess.stageColors[v]);
  // A non-zero unit means DrawMultitextured is drawing, and both textures need coordinates.
  if (glState.currentUnit != 0) {
    qgl.MultiTexCoord2fARB(GL_TEXTURE0_ARB, tess.stageTexCoords[0][v][0], tess.stageTexCoords[0][v][1]);
    qgl.MultiTexCoord2fARB(GL_TEXTURE1_ARB, tess.stageTexCoords[1][v][0], tess.stageTexCoords[1][v][1]);
  } else {
    qgl.TexCoord2fv(tess.stageTexCoords[0][v]);
  }
  qgl.Vertex3fv(tess.xyz[v]);
}

void ArrayElement(GLint v) { qgl.ArrayElement(v); }

}  // namespace

// A null shader is allowed: the batch then has no passes, and RB_EndSurface drops it. colorsPreset
// is cleared here, so a writer that supplies its own colours must set it afterwards.
void RB_BeginSurface(shader_t* shader, int fogNum) {
  tess.shader = shader;
  tess.fogNum = fogNum;
  tess.lightMask = 0;
  tess.numIndexes = 0;
  tess.numVertexes = 0;
  tess.spriteWindSet = 0;
  tess.passCount = shader ? shader->numStages : 0;
  tess.stages = shader ? shader->stages : nullptr;
  tess.stageIterator = shader && shader->sky ? RB_StageIteratorSky : RB_StageIteratorGeneric;
  tess.colorsPreset = false;
}

// The early returns past the overrun checks leave numIndexes as it stands; the next
// RB_BeginSurface clears it.
void RB_EndSurface() {
  if (tess.numIndexes == 0) return;
  // A writer that reached the sentinels overran the batch; cleared first, so the next batch
  // does not see the same overrun again.
  if (tess.indexes[SHADER_MAX_INDEXES - 1] != 0) {
    tess.indexes[SHADER_MAX_INDEXES - 1] = 0;
    tess.numIndexes = 0;
    ri.Error(ERR_DROP, "RB_EndSurface() - SHADER_MAX_INDEXES hit");
  }
  if (tess.xyz[SHADER_MAX_VERTEXES - 1][0] != 0) {
    tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 0;
    tess.numIndexes = 0;
    ri.Error(ERR_DROP, "RB_EndSurface() - SHADER_MAX_VERTEXES hit");
  }
  const shader_t* shader = tess.shader;
  if (!shader) return;
  if (shader == tr.shadowShader) {
    RB_ShadowTessEnd();
    return;
  }
  // A debugging aid: shaders sorting above the given value are not drawn, and zero turns it off.
  if (r_debugSort && r_debugSort->integer && r_debugSort->value < shader->sort) return;
  // With a sky portal in use, the portal view draws only sky batches unless drawskyboxportal is
  // set, and the main view drops them because the portal already supplied the sky.
  if (skyboxportal) {
    const bool skyIterator = tess.stageIterator == RB_StageIteratorSky;
    if (backEnd.refdef.viewFlags & VIEWFLAG_SKYBOX_PORTAL) {
      if (!skyIterator && !drawskyboxportal) return;
    } else if (skyIterator) {
      return;
    }
  }
  if (!backEnd.projection2D) {
    backEnd.pc.c_shaders++;
    backEnd.pc.c_vertexes += tess.numVertexes;
    backEnd.pc.c_indexes += tess.numIndexes;
    // Counts indexes as submitted: 6 indexes in 2 passes add 12, and a separate fog pass adds 6
    // more.
    backEnd.pc.c_totalIndexes += tess.numIndexes * tess.passCount;
    if (tess.fogNum && shader->fogPass && r_drawfog && r_drawfog->integer == 1) {
      backEnd.pc.c_totalIndexes += tess.numIndexes;
    }
  }
  if (tess.stageIterator) tess.stageIterator();
  // Both debug views run after the iterator, so they show the deformed geometry on top of the
  // finished surface.
  if (r_showtris && r_showtris->integer) DrawTris();
  if (r_shownormals && r_shownormals->integer) DrawNormals();
  tess.numIndexes = 0;
  glimp.LogComment("----------\n");
}

// The deforms must come before the vertex arrays are locked, since locking lets the driver
// transform the positions once and reuse them for every pass.
void RB_StageIteratorGeneric() {
  shader_t* shader = tess.shader;
  RB_DeformTessGeometry();
  if (r_logFile && r_logFile->integer) {
    glimp.LogComment(va("--- RB_StageIteratorGeneric( %s ) ---\n", shader->name));
  }
  GL_Cull(shader->cullMode);
  if (shader->polygonOffset) {
    qgl.Enable(GL_POLYGON_OFFSET_FILL);
    qgl.PolygonOffset(r_offsetFactor ? r_offsetFactor->value : -1, r_offsetUnits ? r_offsetUnits->value : -2);
  }

  if (tess.passCount <= 1 && !shader->multitextureMode) {
    setArraysOnce = true;
    EnableArrays();
  } else {
    // Colours and coordinates change with each stage, so their arrays are off during the lock and
    // only the positions are held.
    setArraysOnce = false;
    qgl.DisableClientState(GL_COLOR_ARRAY);
    qgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  qgl.VertexPointer(3, GL_FLOAT, 16, tess.xyz);
  if (qgl.LockArraysEXT) {
    qgl.LockArraysEXT(0, tess.numVertexes);
    glimp.LogComment("glLockArraysEXT\n");
  }
  if (!setArraysOnce) {
    qgl.EnableClientState(GL_COLOR_ARRAY);
    qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  const worldFog_t* fog = BatchFog();
  const bool glFog = RB_BatchUsesGLFog();
  if (glFog) SetupGLFog(fog);

  IterateStagesGeneric(glFog, fog);

  // Dynamic lights are added only to surfaces sorting no later than opaque and carrying neither of
  // these flag bits.
  if (tess.lightMask && shader->sort <= SS_OPAQUE_SORT && !(shader->surfaceFlags & (0x2000 | 0x800000))) {
    if (r_dlightStyle && r_dlightStyle->integer > 0) {
      ProjectDlightTexture2();
    } else {
      ProjectDlightTexture();
    }
  }
  // Global fog at r_drawfog 2 was already applied by GL during the stages, so a pass here would
  // fog the surface twice.
  if (fog && tr.world && r_drawfog && r_drawfog->integer && shader->fogPass &&
      !(tess.fogNum == tr.world->globalFogIndex && r_drawfog->integer == 2)) {
    DrawFogPass(fog);
  }
  if (qgl.UnlockArraysEXT) {
    qgl.UnlockArraysEXT();
    glimp.LogComment("glUnlockArraysEXT\n");
  }
  if (shader->polygonOffset) qgl.Disable(GL_POLYGON_OFFSET_FILL);

  if (r_surfaceSprites && r_surfaceSprites->integer && tess.passCount > 1) {
    // Starts at 1, so stage 0 is never drawn as surface sprites.
    for (int i = 1; i < tess.passCount && i < MAX_SHADER_STAGES; i++) {
      shaderStage_t* stage = tess.stages[i];
      if (stage && stage->surfaceSprite && stage->surfaceSprite->surfSpriteType) RB_DrawSurfaceSprites(stage, &tess);
    }
  }
  if (glFog) qgl.Disable(GL_FOG);
}

// Joins neighbouring triangles into strips in list order, without reordering them. A positive
// count must be at least 3.
void R_DrawStripElements(int numIndexes, const uint32_t* indexes, void (*element)(GLint)) {
  if (numIndexes <= 0) return;
  qgl.Begin(GL_TRIANGLE_STRIP);
  element(static_cast<GLint>(indexes[0]));
  element(static_cast<GLint>(indexes[1]));
  element(static_cast<GLint>(indexes[2]));
  uint32_t last[3] = {indexes[0], indexes[1], indexes[2]};
  bool even = true;
  for (int i = 3; i + 2 < numIndexes; i += 3) {
    const uint32_t a = indexes[i], b = indexes[i + 1], c = indexes[i + 2];
    // Strip winding alternates, so the shared edge is looked for in a different place on each
    // turn. From (0,1,2), the triangle (2,1,3) matches here and sends only 3; then (2,3,4) matches
    // the odd case and sends only 4.
    if (even && a == last[2] && b == last[1]) {
      element(static_cast<GLint>(c));
      even = false;
    } else if (!even && b == last[2] && a == last[0]) {
      element(static_cast<GLint>(c));
      even = true;
    } else {
      qgl.End();
      qgl.Begin(GL_TRIANGLE_STRIP);
      element(static_cast<GLint>(a));
      element(static_cast<GLint>(b));
      element(static_cast<GLint>(c));
      // A fresh strip begins with a triangle in normal winding.
      even = true;
    }
    last[0] = a;
    last[1] = b;
    last[2] = c;
  }
  qgl.End();
}

void R_DrawElements(int numIndexes, const uint32_t* indexes) {
  switch (r_primitives ? r_primitives->integer : 0) {
    case 0:
      // Mode 0 chooses by driver: with array locking, one indexed call; without it, strips, which
      // send fewer vertexes. An unknown mode draws nothing.
      if (qgl.LockArraysEXT) {
        qgl.DrawElements(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, indexes);
      } else {
        R_DrawStripElements(numIndexes, indexes, ArrayElement);
      }
      break;
    case 1: R_DrawStripElements(numIndexes, indexes, ArrayElement); break;
    case 2: qgl.DrawElements(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, indexes); break;
    case 3: R_DrawStripElements(numIndexes, indexes, ImmediateElement); break;
    default: break;
  }
}

void R_BindAnimatedImage(const textureBundle_t* bundle) {
  if (bundle->isVideoMap) {
    ri.CIN_RunCinematic(bundle->videoMapHandle);
    ri.CIN_UploadCinematic(bundle->videoMapHandle);
    return;
  }
  if (bundle->isLightmap && ((r_fullbright && r_fullbright->integer) ||
                             (backEnd.refdef.viewFlags & VIEWFLAG_VISION_IMAGES) || backEnd.refdef.gogglesActive)) {
    // White in place of the lightmap leaves the base texture at full brightness.
    GL_Bind(tr.whiteImage);
    return;
  }
  const int frames = std::min<int>(bundle->numImageAnimations, MAX_IMAGE_ANIMATIONS);
  if (frames < 2) {
    GL_Bind(bundle->image[0]);
    return;
  }
  int index;
  if (Entity() && (EntityFlags() & REFFX_SKIN_FRAMES)) {
    index = Entity()->entity.skinNumber;
  } else {
    // Reckoned in 64 bits: a long-running scene times a fast animation passes the int range.
    const double scaled = static_cast<double>(backEnd.refdef.floatTime) * bundle->imageAnimationSpeed * 1024.0;
    // The factor of 1024 and the shift by 10 cancel, leaving whole frames: time 2.5 at speed 4
    // gives 10240 and then 10, which is frame 2 of 8 when looping. The fmod keeps the value within
    // 64 bits, and a non-finite one becomes frame 0.
    const int64_t i = std::isfinite(scaled) ? static_cast<int64_t>(std::fmod(scaled, 9.0e15)) : 0;
    index = static_cast<int>(std::min<int64_t>(i >> 10, INT32_MAX));
  }
  // Must precede the modulo, which would keep a negative sign and index before the array.
  if (index < 0) index = 0;
  if (bundle->oneShotAnimMap) {
    // A one-shot animation holds its last frame instead of starting again.
    if (index >= frames) index = frames - 1;
  } else {
    index %= frames;
  }
  GL_Bind(bundle->image[index]);
}
