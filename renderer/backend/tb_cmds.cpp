// The render-command list: the front-end calls that append records, the frame brackets that
// execute it, and the r_speeds report. The back end runs on the same thread, inside these.
#include <cmath>
#include <cstdlib>

#include "renderer/tr_local.h"

// Queues drawing work as records in one fixed buffer and hands that buffer to the back end.
// R_NewCommand reserves a record through R_GetCommandBuffer and stamps its id, and its caller
// fills in the rest; when the list has no room, the command is dropped. RE_BeginFrame applies
// changed settings and queues the choice of draw buffer, picture and scene calls append after it,
// and RE_EndFrame queues the swap and runs the list. Before a setting changes GL state,
// R_IssuePendingRenderCommands runs what is already queued, so that it is drawn under the old
// setting.
void* R_GetCommandBuffer(int bytes) {
  if (!backEndData) return nullptr;  // nothing queues before the renderer's first start
  renderCommandList_t* cmdList = &backEndData->commands;
  // The rounded size keeps the next record aligned and matches the step AlignRead takes when the
  // list is read back.
  bytes = RC_ROUND(bytes);
  // Room for the end marker always stays.
  if (cmdList->used + bytes + 4 > MAX_RENDER_COMMANDS) {
    // Only a record too big for an empty list is fatal; a list that is merely full gives null.
    if (bytes > MAX_RENDER_COMMANDS - 4) ri.Error(ERR_FATAL, "R_GetCommandBuffer: bad size %i", bytes);
    return nullptr;
  }
  void* record = cmdList->cmds + cmdList->used;
  cmdList->used += bytes;
  return record;
}

// Fields other than the id may still hold what an earlier list left there, so the caller has to
// set each one the back end reads.
template <typename T>
static T* R_NewCommand(renderCommandId_t id) {
  static_assert(alignof(T) <= RC_ALIGN);
  T* cmd = static_cast<T*>(R_GetCommandBuffer(static_cast<int>(sizeof(T))));
  if (cmd) cmd->commandId = id;
  return cmd;
}

void R_IssueRenderCommands(qboolean runPerformanceCounters) {
  renderCommandList_t* cmdList = &backEndData->commands;
  *reinterpret_cast<int*>(cmdList->cmds + cmdList->used) = RC_END_OF_LIST;
  // Moves only the fill mark: the records stay in cmds for the run below, until later commands are
  // written over them.
  cmdList->used = 0;
  // Has to come before the run: it clears backEnd.pc, and the time the run stores there must last
  // until RE_EndFrame reads it. The back-end counts it prints therefore come from lists run
  // earlier, not from this one.
  if (runPerformanceCounters) R_PerformanceCounters();
  if (!r_skipBackEnd->integer) RB_ExecuteRenderCommands(cmdList->cmds);
}

void R_IssuePendingRenderCommands() {
  if (!tr.registered) return;
  R_IssueRenderCommands(qfalse);
}

void RE_SetColor(const float* rgba) {
  if (!tr.registered) return;
  setColorCommand_t* cmd = R_NewCommand<setColorCommand_t>(RC_SET_COLOR);
  if (!cmd) return;
  static const float white[4] = {1, 1, 1, 1};
  // A null colour means opaque white.
  if (!rgba) rgba = white;
  for (int i = 0; i < 4; i++) cmd->color[i] = rgba[i];
}

void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   qhandle_t hShader) {
  stretchPicCommand_t* cmd = R_NewCommand<stretchPicCommand_t>(RC_STRETCH_PIC);
  if (!cmd) return;
  cmd->shader = R_GetShaderByHandle(hShader);
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->s1 = s1;
  cmd->t1 = t1;
  cmd->s2 = s2;
  cmd->t2 = t2;
}

// Both ids share one record type and differ in how the back end reads x and y: the unturned
// picture's top-left corner for RC_ROTATE_PIC, the centre for RC_ROTATE_PIC2.
static void R_QueueRotatePic(renderCommandId_t id, float x, float y, float w, float h, float s1,
                             float t1, float s2, float t2, float a, qhandle_t hShader) {
  rotatePicCommand_t* cmd = R_NewCommand<rotatePicCommand_t>(id);
  if (!cmd) return;
  cmd->shader = R_GetShaderByHandle(hShader);
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->s1 = s1;
  cmd->t1 = t1;
  cmd->s2 = s2;
  cmd->t2 = t2;
  cmd->a = a;
}

void RE_RotatePic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                  float a, qhandle_t hShader) {
  R_QueueRotatePic(RC_ROTATE_PIC, x, y, w, h, s1, t1, s2, t2, a, hShader);
}

void RE_RotatePic2(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   float a, qhandle_t hShader) {
  R_QueueRotatePic(RC_ROTATE_PIC2, x, y, w, h, s1, t1, s2, t2, a, hShader);
}

// A negative x makes the back end open the scissor to the whole window.
void RE_Scissor(float x, float y, float w, float h) {
  scissorCommand_t* cmd = R_NewCommand<scissorCommand_t>(RC_SCISSOR);
  if (!cmd) return;
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
}

void RE_RenderWorldEffects() { R_NewCommand<worldEffectsCommand_t>(RC_WORLD_EFFECTS); }

void R_AddDrawSurfCmd(drawSurf_t* drawSurfs, int numDrawSurfs) {
  drawSurfsCommand_t* cmd = R_NewCommand<drawSurfsCommand_t>(RC_DRAW_SURFS);
  if (!cmd) return;
  // Only the pointer is stored, so the surfaces must stay in place until the list runs. The view
  // is copied below, because tr may move on to another scene before then.
  cmd->drawSurfs = drawSurfs;
  cmd->numDrawSurfs = numDrawSurfs;
  cmd->refdef = tr.refdef;
  cmd->viewParms = tr.viewParms;
}

void RE_LAGoggles() {
  // The goggle fog lives in the world: without one there is nothing to switch on.
  if (!tr.world || !tr.world->fogs) return;
  tr.refdef.viewFlags |= VIEWFLAG_VISION_LIGHT | VIEWFLAG_VISION_IMAGES;
  tr.refdef.gogglesActive = 1;
  // The fogs array needs room for one entry past numFogs. RB_DrawBuffer can clear the screen to
  // this entry's colour while the light flag is set.
  worldFog_t* fog = &tr.world->fogs[tr.world->numFogs];
  fog->color[0] = 0.75f;
  // Flickers from call to call: rand stays below 2 to the 31st, so green lies between 0.42 and
  // 0.445.
  fog->color[1] = 0.42f + 0.025f * (std::rand() * (1.0f / 2147483648.0f));
  fog->color[2] = 0.07f;
  fog->opaqueDistance = 10000;
  fog->packedColor = ColorBytes4(fog->color[0], fog->color[1], fog->color[2], 1.0f);
  // The divisor swings between 9000 and 11000 with the cosine, so the scale pulses between about
  // 0.000222 and 0.000182.
  fog->texCoordScale = 2.0f / ((1.0f + 0.1f * std::cos(tr.refdef.floatTime)) * 10000.0f);
}

void RE_BeginFrame(stereoFrame_t stereoFrame) {
  if (!tr.registered) return;
  glState.finishCalled = qfalse;
  tr.frameCount++;
  tr.frameSceneNum = 0;

  if (r_measureOverdraw->integer) {
    if (glConfig.stencilBits < 4) {
      ri.Printf(PRINT_ALL, "Warning: not enough stencil bits to measure overdraw: %d\n",
                glConfig.stencilBits);
      ri.Cvar_Set("r_measureOverdraw", "0");
    } else if (r_shadows->integer == 2) {
      ri.Printf(PRINT_ALL,
                "Warning: stencil shadows and overdraw measurement are mutually exclusive\n");
      ri.Cvar_Set("r_measureOverdraw", "0");
    } else {
      R_IssuePendingRenderCommands();
      qgl.Enable(GL_STENCIL_TEST);
      qgl.StencilMask(~0U);
      qgl.ClearStencil(0U);
      qgl.StencilFunc(GL_ALWAYS, 0U, ~0U);
      // The stencil test always passes, so a fragment adds one whether it fails or passes the
      // depth test; RB_SwapBuffers sums the result.
      qgl.StencilOp(GL_KEEP, GL_INCR, GL_INCR);
    }
  } else if (r_measureOverdraw->modified) {
    R_IssuePendingRenderCommands();
    qgl.Disable(GL_STENCIL_TEST);
  }
  r_measureOverdraw->modified = qfalse;

  if (r_textureMode->modified || r_ext_texture_filter_anisotropic->modified) {
    R_IssuePendingRenderCommands();
    GL_TextureMode(r_textureMode->string);
    r_textureMode->modified = qfalse;
    r_ext_texture_filter_anisotropic->modified = qfalse;
  }

  if (r_gamma->modified) {
    r_gamma->modified = qfalse;
    R_IssuePendingRenderCommands();
    R_SetColorMappings();
  }

  if (!r_ignoreGLErrors->integer) {
    // Running the queue first lets errors raised by those commands show up here too.
    R_IssuePendingRenderCommands();
    GLenum err = qgl.GetError();
    if (err != GL_NO_ERROR) {
      ri.Error(ERR_FATAL, "RE_BeginFrame() - glGetError() failed (0x%x)!\n", err);
    }
  }

  // Queued after the flushes above, so that it heads the list and the buffer is chosen before this
  // frame's drawing.
  drawBufferCommand_t* cmd = R_NewCommand<drawBufferCommand_t>(RC_DRAW_BUFFER);
  if (!cmd) return;
  if (glConfig.stereoEnabled) {
    if (stereoFrame == STEREO_LEFT) {
      cmd->buffer = GL_BACK_LEFT;
    } else if (stereoFrame == STEREO_RIGHT) {
      cmd->buffer = GL_BACK_RIGHT;
    } else {
      ri.Error(ERR_FATAL, "RE_BeginFrame: Stereo is enabled, but stereoFrame was %i", stereoFrame);
    }
  } else {
    if (stereoFrame != STEREO_CENTER) {
      ri.Error(ERR_FATAL, "RE_BeginFrame: Stereo is disabled, but stereoFrame was %i", stereoFrame);
    }
    cmd->buffer = GL_BACK;
  }
}

void RE_EndFrame(int* frontEndMsec, int* backEndMsec) {
  if (!tr.registered) return;
  // A frame that overfilled the list shows nothing, but the next one starts on an empty list.
  if (R_NewCommand<swapBuffersCommand_t>(RC_SWAP_BUFFERS)) R_IssueRenderCommands(qtrue);
  R_InitNextFrame();
  if (frontEndMsec) *frontEndMsec = tr.frontEndMsec;
  tr.frontEndMsec = 0;
  // This is the time of the last list run; lists flushed earlier in the frame are not added in.
  if (backEndMsec) *backEndMsec = backEnd.pc.msec;
  backEnd.pc.msec = 0;
}

void R_PerformanceCounters() {
  const backEndCounters_t& pc = backEnd.pc;
  switch (r_speeds->integer) {
    case 1: {
      int bits = r_texturebits->integer ? r_texturebits->integer : glConfig.colorBits;
      // The sum is taken as texels here: 4194304 of them at 16 bits make 8 MB. Case 7 asks for it
      // with qtrue and takes it as bytes.
      float texMB = R_SumOfUsedImages(qfalse) * static_cast<float>(bits) / (8.0f * 1024 * 1024);
      float pixels = static_cast<float>(glConfig.vidWidth) * glConfig.vidHeight;
      ri.Printf(PRINT_ALL, "%i/%i shdrs/srfs %i leafs %i vrts %i/%i tris %.2fMB tex %.2f dc\n",
                pc.c_shaders, pc.c_surfaces, tr.c_leafs, pc.c_vertexes, pc.c_indexes / 3,
                pc.c_totalIndexes / 3, texMB, pixels > 0 ? pc.c_overDraw / pixels : 0.0f);
      break;
    }
    case 2:
      ri.Printf(PRINT_ALL, "(patch) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n",
                tr.c_sphere_cull_patch_in, tr.c_sphere_cull_patch_clip, tr.c_sphere_cull_patch_out,
                tr.c_box_cull_patch_in, tr.c_box_cull_patch_clip, tr.c_box_cull_patch_out);
      ri.Printf(PRINT_ALL, "(md3) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n",
                tr.c_sphere_cull_md3_in, tr.c_sphere_cull_md3_clip, tr.c_sphere_cull_md3_out,
                tr.c_box_cull_md3_in, tr.c_box_cull_md3_clip, tr.c_box_cull_md3_out);
      break;
    case 3:
      ri.Printf(PRINT_ALL, "viewcluster: %i\n", tr.viewCluster);
      break;
    case 4:
      if (pc.c_dlightVertexes) {
        ri.Printf(PRINT_ALL, "dlight srf:%i  culled:%i  verts:%i  tris:%i\n", tr.c_dlightSurfaces,
                  tr.c_dlightSurfacesCulled, pc.c_dlightVertexes, pc.c_dlightIndexes / 3);
      }
      break;
    case 5:
      ri.Printf(PRINT_ALL, "zFar: %.0f\n", tr.viewParms.zFar);
      break;
    case 6:
      ri.Printf(PRINT_ALL, "flare adds:%i tests:%i renders:%i\n", pc.c_flareAdds, pc.c_flareTests,
                pc.c_flareRenders);
      break;
    case 7: {
      float tex = R_SumOfUsedImages(qtrue) / (1024.0f * 1024.0f);
      // Counts two colour buffers plus depth and stencil: 1024 by 768 with 32, 24 and 8 bits is 96
      // bits a pixel, or 9 MB.
      float buffers = (2.0f * glConfig.colorBits + glConfig.depthBits + glConfig.stencilBits) *
                      glConfig.vidWidth * glConfig.vidHeight / (8.0f * 1024 * 1024);
      ri.Printf(PRINT_ALL, "Tex MB %.2f + buffers %.2f MB = Total %.2fMB\n", tex, buffers,
                tex + buffers);
      break;
    }
    default:
      break;
  }
  // The counts are cleared in every mode, even when nothing is printed, so a report covers only
  // what was counted since the last call.
  tr.c_sphere_cull_patch_in = tr.c_sphere_cull_patch_clip = tr.c_sphere_cull_patch_out = 0;
  tr.c_box_cull_patch_in = tr.c_box_cull_patch_clip = tr.c_box_cull_patch_out = 0;
  tr.c_sphere_cull_md3_in = tr.c_sphere_cull_md3_clip = tr.c_sphere_cull_md3_out = 0;
  tr.c_box_cull_md3_in = tr.c_box_cull_md3_clip = tr.c_box_cull_md3_out = 0;
  tr.c_leafs = 0;
  tr.c_dlightSurfaces = tr.c_dlightSurfacesCulled = 0;
  // Comes after the printing because pc refers to this same object; it wipes msec as well.
  backEnd.pc = backEndCounters_t{};
}
