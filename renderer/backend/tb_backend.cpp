// The back-end executor: runs a terminated command list in order, with the 2D pictures,
// scissor, draw-buffer clears, weather and the buffer swap.
#include <cstdlib>

#include "renderer/tr_local.h"

// Walks a finished command list and turns each record into GL calls. RB_ExecuteRenderCommands
// picks a handler by the record's id, and the handler returns the address just past its record,
// where the walk goes on. Stretched pictures gather in the shared tess batch until a new shader or
// another command ends it, while rotated pictures are drawn at once. backEnd carries the 2D
// colour, the projection flag and the counters between commands; picture and scissor handlers call
// RB_SetGL2D when the flag is off.
backEndState_t backEnd;

namespace {

// Rounds an address up to a multiple of RC_ALIGN, which must be a power of two for the mask to
// work: with an alignment of 8, 20 becomes 24 and 24 stays. This skips the padding
// R_GetCommandBuffer adds after a record.
const byte* AlignRead(const byte* p) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<const byte*>((at + RC_ALIGN - 1) & ~static_cast<uintptr_t>(RC_ALIGN - 1));
}

template <typename T>
const void* After(const T* cmd) {
  return reinterpret_cast<const byte*>(cmd) + sizeof(T);
}

// A colour the client sends outside 0..1 would not fit a byte.
byte ColorByte(float c) {
  float v = c * 255.0f;
  // The negated test also sends NaN to 0. Values in range are cut, not rounded, so 0.5 gives 127.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<byte>(v);
}

// A null result makes the rotated-picture handlers skip the draw; any other proves that stages[0]
// exists, which RB_RotatePic2 relies on.
image_t* FirstStageImage(const shader_t* shader) {
  if (!shader || shader->numStages == 0 || !shader->stages[0]) return nullptr;
  return shader->stages[0]->bundle[0].image[0];
}

}  // namespace

bool RB_SceneHasLoadedWorld() {
  return !(backEnd.refdef.viewFlags & VIEWFLAG_NO_WORLD) && tr.worldLoaded && tr.world;
}

void RB_ExecuteRenderCommands(const void* data) {
  int t0 = ri.Milliseconds();
  const byte* p = static_cast<const byte*>(data);
  while (true) {
    p = AlignRead(p);
    switch (*reinterpret_cast<const int*>(p)) {
      case RC_SET_COLOR: p = static_cast<const byte*>(RB_SetColor(p)); break;
      case RC_STRETCH_PIC: p = static_cast<const byte*>(RB_StretchPic(p)); break;
      case RC_SCISSOR: p = static_cast<const byte*>(RB_Scissor(p)); break;
      case RC_ROTATE_PIC: p = static_cast<const byte*>(RB_RotatePic(p)); break;
      case RC_ROTATE_PIC2: p = static_cast<const byte*>(RB_RotatePic2(p)); break;
      case RC_DRAW_SURFS: p = static_cast<const byte*>(RB_DrawSurfs(p)); break;
      case RC_DRAW_BUFFER: p = static_cast<const byte*>(RB_DrawBuffer(p)); break;
      case RC_SWAP_BUFFERS: p = static_cast<const byte*>(RB_SwapBuffers(p)); break;
      case RC_WORLD_EFFECTS: p = static_cast<const byte*>(RB_WorldEffects(p)); break;
      default:
        // Any id without a case ends the walk, the end marker included. The time replaces that of
        // the list before rather than adding to it.
        backEnd.pc.msec = ri.Milliseconds() - t0;
        return;
    }
  }
}

void RB_SetGL2D() {
  backEnd.projection2D = qtrue;
  qgl.Viewport(0, 0, glConfig.vidWidth, glConfig.vidHeight);
  qgl.Scissor(0, 0, glConfig.vidWidth, glConfig.vidHeight);
  qgl.MatrixMode(GL_PROJECTION);
  qgl.LoadIdentity();
  // 2D coordinates span a virtual 640 by 480 screen with y downwards, whatever the window's size
  // in pixels.
  qgl.Ortho(0, 640, 480, 0, 0, 1);
  qgl.MatrixMode(GL_MODELVIEW);
  qgl.LoadIdentity();
  GL_State(GLS_2D);
  qgl.Disable(GL_CULL_FACE);
  qgl.Disable(GL_CLIP_PLANE0);
  backEnd.refdef.time = ri.Milliseconds();
  backEnd.refdef.floatTime = backEnd.refdef.time * 0.001f;
}

const void* RB_SetColor(const void* data) {
  const setColorCommand_t* cmd = static_cast<const setColorCommand_t*>(data);
  for (int i = 0; i < 4; i++) backEnd.color2D[i] = ColorByte(cmd->color[i]);
  return After(cmd);
}

const void* RB_StretchPic(const void* data) {
  const stretchPicCommand_t* cmd = static_cast<const stretchPicCommand_t*>(data);
  if (!backEnd.projection2D) RB_SetGL2D();
  shader_t* shader = cmd->shader;
  if (shader != tess.shader) {
    if (tess.numIndexes) RB_EndSurface();
    backEnd.currentEntity = &backEnd.entity2D;
    RB_BeginSurface(shader, 0);
  }
  // Fires once four more vertexes would reach SHADER_MAX_VERTEXES, or six more indexes
  // SHADER_MAX_INDEXES. The counts are read after it, so that they hold whatever the check leaves.
  if (tess.numVertexes > SHADER_MAX_VERTEXES - 5 || tess.numIndexes > SHADER_MAX_INDEXES - 7) {
    RB_CheckOverflow(4, 6);
  }
  int v = tess.numVertexes;
  int n = tess.numIndexes;
  tess.numVertexes += 4;
  tess.numIndexes += 6;
  // Corners run clockwise from the top left, so the triangles are 3-0-2 and 2-0-1, sharing the
  // diagonal. With v at 4 the indexes become 7, 4, 6, 6, 4, 5.
  const uint32_t order[6] = {3, 0, 2, 2, 0, 1};
  for (int i = 0; i < 6; i++) tess.indexes[n + i] = v + order[i];
  const float corners[4][4] = {{cmd->x, cmd->y, cmd->s1, cmd->t1},
                               {cmd->x + cmd->w, cmd->y, cmd->s2, cmd->t1},
                               {cmd->x + cmd->w, cmd->y + cmd->h, cmd->s2, cmd->t2},
                               {cmd->x, cmd->y + cmd->h, cmd->s1, cmd->t2}};
  for (int i = 0; i < 4; i++) {
    tess.xyz[v + i][0] = corners[i][0];
    tess.xyz[v + i][1] = corners[i][1];
    tess.xyz[v + i][2] = 0;
    tess.texCoords[v + i][0][0] = corners[i][2];
    tess.texCoords[v + i][0][1] = corners[i][3];
    std::memcpy(tess.vertexColors[v + i], backEnd.color2D, 4);
  }
  return After(cmd);
}

static void RB_Quad(float s1, float t1, float s2, float t2, const float (&xy)[4][2]) {
  qgl.Begin(GL_QUADS);
  qgl.TexCoord2f(s1, t1);
  qgl.Vertex2f(xy[0][0], xy[0][1]);
  qgl.TexCoord2f(s2, t1);
  qgl.Vertex2f(xy[1][0], xy[1][1]);
  qgl.TexCoord2f(s2, t2);
  qgl.Vertex2f(xy[2][0], xy[2][1]);
  qgl.TexCoord2f(s1, t2);
  qgl.Vertex2f(xy[3][0], xy[3][1]);
  qgl.End();
}

// Drawn at once, before the open batch: the picture turns about its top-right corner.
const void* RB_RotatePic(const void* data) {
  const rotatePicCommand_t* cmd = static_cast<const rotatePicCommand_t*>(data);
  image_t* image = FirstStageImage(cmd->shader);
  if (!image) return After(cmd);
  if (!backEnd.projection2D) RB_SetGL2D();
  qgl.Color4ubv(backEnd.color2D);
  qgl.PushMatrix();
  // The moved origin is the pivot: for x 100 and w 20 it lies at 120, and the quad runs from -20
  // to 0. With y downwards, a positive angle in degrees turns clockwise on screen.
  qgl.Translatef(cmd->x + cmd->w, cmd->y, 0);
  qgl.Rotatef(cmd->a, 0, 0, 1);
  GL_Bind(image);
  const float xy[4][2] = {{-cmd->w, 0}, {0, 0}, {0, cmd->h}, {-cmd->w, cmd->h}};
  RB_Quad(cmd->s1, cmd->t1, cmd->s2, cmd->t2, xy);
  qgl.PopMatrix();
  return After(cmd);
}

// The picture turns about its centre, with its first stage's state.
const void* RB_RotatePic2(const void* data) {
  const rotatePicCommand_t* cmd = static_cast<const rotatePicCommand_t*>(data);
  image_t* image = FirstStageImage(cmd->shader);
  if (!image) return After(cmd);
  if (!backEnd.projection2D) RB_SetGL2D();
  GL_State(cmd->shader->stages[0]->stateBits);
  qgl.Color4ubv(backEnd.color2D);
  qgl.PushMatrix();
  qgl.Translatef(cmd->x, cmd->y, 0);
  qgl.Rotatef(cmd->a, 0, 0, 1);
  GL_Bind(image);
  float hw = cmd->w / 2, hh = cmd->h / 2;
  const float xy[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  RB_Quad(cmd->s1, cmd->t1, cmd->s2, cmd->t2, xy);
  qgl.PopMatrix();
  // Puts the 2D state back, since RB_RotatePic sets none of its own and draws with whatever is
  // current.
  GL_State(GLS_2D);
  return After(cmd);
}

const void* RB_Scissor(const void* data) {
  const scissorCommand_t* cmd = static_cast<const scissorCommand_t*>(data);
  // Has to come before the rectangle is set: RB_SetGL2D opens the scissor to the whole window, so
  // a later switch would undo it.
  if (!backEnd.projection2D) RB_SetGL2D();
  // A negative x asks for the whole window. Otherwise y is flipped, because GL counts from the
  // bottom: in a window 480 high, y 100 and h 50 give a lower edge of 330.
  if (cmd->x >= 0) {
    qgl.Scissor(static_cast<int>(cmd->x), static_cast<int>(glConfig.vidHeight - cmd->y - cmd->h),
                static_cast<int>(cmd->w), static_cast<int>(cmd->h));
  } else {
    qgl.Scissor(0, 0, glConfig.vidWidth, glConfig.vidHeight);
  }
  return After(cmd);
}

static void RB_ClearTo(const float* rgb) {
  qgl.ClearColor(rgb[0], rgb[1], rgb[2], 1);
  qgl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

const void* RB_DrawBuffer(const void* data) {
  const drawBufferCommand_t* cmd = static_cast<const drawBufferCommand_t*>(data);
  qgl.DrawBuffer(cmd->buffer);
  if (RB_SceneHasLoadedWorld()) {
    world_t* world = tr.world;
    if (tr.refdef.viewFlags & VIEWFLAG_VISION_LIGHT) {
      // The slot after the last counted fog is the one RE_LAGoggles fills.
      RB_ClearTo(world->fogs[world->numFogs].color);
      return After(cmd);
    }
    if (world->globalFogIndex != -1 && tr.sceneCount) {
      RB_ClearTo(world->fogs[world->globalFogIndex].color);
      return After(cmd);
    }
  }
  int mode = r_clear->integer;
  if (mode == 0) return After(cmd);
  // Gives 0 to 8: the largest product, 32766 * 9, shifts down to 8. The test for 0 comes earlier,
  // so a random 0 still clears, with the first colour.
  if (mode == 42) mode = ((std::rand() % 32767) * 9) >> 15;
  static const float colors[9][3] = {{1, 0, 0.5f}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1},
                                     {0, 1, 1},    {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
  RB_ClearTo(colors[(mode >= 1 && mode <= 8) ? mode : 0]);
  return After(cmd);
}

const void* RB_WorldEffects(const void* data) {
  const worldEffectsCommand_t* cmd = static_cast<const worldEffectsCommand_t*>(data);
  // Kept before the draw and the effects, which may change tess, so that the batch can be reopened
  // with the same shader and fog.
  shader_t* shader = tess.shader;
  int fogNum = tess.fogNum;
  if (shader && tess.numIndexes) RB_EndSurface();
  RB_RenderWorldEffects();
  if (shader) RB_BeginSurface(shader, fogNum);
  return After(cmd);
}

const void* RB_SwapBuffers(const void* data) {
  const swapBuffersCommand_t* cmd = static_cast<const swapBuffersCommand_t*>(data);
  if (tess.numIndexes) RB_EndSurface();
  if (r_showImages->integer) RB_ShowImages();
  if (r_measureOverdraw->integer) {
    // Rows of the read-back start on 4-byte boundaries.
    int stride = (glConfig.vidWidth + 3) & ~3;
    byte* stencil = static_cast<byte*>(
        ri.Malloc(stride * glConfig.vidHeight, TAG_TEMP_WORKSPACE, qfalse, 16));
    // RE_BeginFrame has fragments raise their pixel's stencil value, so this sum divided by the
    // pixel count is the average overdraw R_PerformanceCounters prints.
    qgl.ReadPixels(0, 0, glConfig.vidWidth, glConfig.vidHeight, GL_STENCIL_INDEX,
                   GL_UNSIGNED_BYTE, stencil);
    long sum = 0;
    for (int y = 0; y < glConfig.vidHeight; y++) {
      for (int x = 0; x < glConfig.vidWidth; x++) sum += stencil[y * stride + x];
    }
    backEnd.pc.c_overDraw += sum;
    ri.Free(stencil);
  }
  if (!glState.finishCalled) qgl.Finish();
  glimp.LogComment("***************** RB_SwapBuffers *****************\n\n\n");
  glimp.EndFrame();
  // Makes the next picture or scissor command set up the 2D state again.
  backEnd.projection2D = qfalse;
  return After(cmd);
}

void RB_ShowImages() {
  if (!backEnd.projection2D) RB_SetGL2D();
  qgl.Finish();
  R_Images_StartIteration();
  int i = 0;
  // Images fill a grid of 20 columns: in a 640 by 480 window, image 23 sits in column 3 of row 1,
  // at x 96 and y 32.
  for (image_t* image; (image = R_Images_GetNextIteration()); i++) {
    float w = static_cast<float>(glConfig.vidWidth / 20);
    float h = static_cast<float>(glConfig.vidHeight / 15);
    float x = static_cast<float>((i % 20) * (glConfig.vidWidth / 20));
    float y = static_cast<float>((i / 20) * (glConfig.vidHeight / 15));
    if (r_showImages->integer == 2) {
      w *= image->width / 512.0f;
      h *= image->height / 512.0f;
    }
    GL_Bind(image);
    const float xy[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    RB_Quad(0, 0, 1, 1, xy);
  }
  qgl.Finish();
}
