// Dynamic glow: the four-tap blur programs, the rectangle textures they read, and the view
// executor that draws a view, then its glowing surfaces blurred and added over it.
#include "renderer/tr_local.h"

// Draws a view normally, then draws its glowing surfaces alone, blurs that picture in a small
// corner of the frame buffer and blends it over the saved scene. ARB_InitGlowShaders and
// R_CreateGlowRectTextures must have made the programs and textures before RB_DrawSurfs runs the
// glow passes. The frame buffer is the workspace throughout, with three rectangle textures in tr
// holding the scene, the glow and the blur between steps. This flag is raised while the glowing
// surfaces are drawn and lowered again straight afterwards.
bool g_bRenderGlowingObjects;

// The quads need to send just one texture coordinate per corner, because the program derives the
// four taps from it. SetTexelOffsets fills the four offsets.
const char* const g_glowVertexProgram =
    "!!ARBvp1.0\n"
    "\n"
    "# Input\n"
    "ATTRIB\tiPos\t\t= vertex.position;\n"
    "ATTRIB\tiColor\t\t= vertex.color;\n"
    "ATTRIB\tiTex0\t\t= vertex.texcoord[0];\n"
    "ATTRIB\tiTex1\t\t= vertex.texcoord[1];\n"
    "ATTRIB\tiTex2\t\t= vertex.texcoord[2];\n"
    "ATTRIB\tiTex3\t\t= vertex.texcoord[3];\n"
    "\n"
    "# Output\n"
    "OUTPUT\toPos\t\t= result.position;\n"
    "OUTPUT\toColor\t\t= result.color;\n"
    "OUTPUT\toTex0\t\t= result.texcoord[0];\n"
    "OUTPUT\toTex1\t\t= result.texcoord[1];\n"
    "OUTPUT\toTex2\t\t= result.texcoord[2];\n"
    "OUTPUT\toTex3\t\t= result.texcoord[3];\n"
    "\n"
    "# Constants\n"
    "PARAM\tModelViewProj[4]= { state.matrix.mvp };\n"
    "PARAM\tTexelOffset0\t= program.env[0];\n"
    "PARAM\tTexelOffset1\t= program.env[1];\n"
    "PARAM\tTexelOffset2\t= program.env[2];\n"
    "PARAM\tTexelOffset3\t= program.env[3];\n"
    "\n"
    "# Main\n"
    "DP4\t\toPos.x, ModelViewProj[0], iPos;\n"
    "DP4\t\toPos.y, ModelViewProj[1], iPos;\n"
    "DP4\t\toPos.z, ModelViewProj[2], iPos;\n"
    "DP4\t\toPos.w, ModelViewProj[3], iPos;\n"
    "MOV\t\toColor, iColor;\n"
    "# Every tap samples around the first texture coordinate\n"
    "ADD\t\toTex0, iTex0, TexelOffset0;\n"
    "ADD\t\toTex1, iTex0, TexelOffset1;\n"
    "ADD\t\toTex2, iTex0, TexelOffset2;\n"
    "ADD\t\toTex3, iTex0, TexelOffset3;\n"
    "\n"
    "END\n";

// Adds four taps, each multiplied by the weight that RB_GlowPasses sets; a weight of 0.25 makes a
// plain average. RECT textures are addressed in texels, not from 0 to 1.
const char* const g_glowFragmentProgram =
    "!!ARBfp1.0\n"
    "\n"
    "# Input\n"
    "ATTRIB\tiColor\t= fragment.color.primary;\n"
    "\n"
    "# Output\n"
    "OUTPUT\toColor\t= result.color;\n"
    "\n"
    "# Constants\n"
    "PARAM\tWeight\t= program.env[0];\n"
    "TEMP\tt0;\n"
    "TEMP\tt1;\n"
    "TEMP\tt2;\n"
    "TEMP\tt3;\n"
    "TEMP\tr0;\n"
    "\n"
    "TEX\t\tt0, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX\t\tt1, fragment.texcoord[1], texture[1], RECT;\n"
    "TEX\t\tt2, fragment.texcoord[2], texture[2], RECT;\n"
    "TEX\t\tt3, fragment.texcoord[3], texture[3], RECT;\n"
    "\n"
    "MUL\t\tr0, t0, Weight;\n"
    "MAD\t\tr0, t1, Weight, r0;\n"
    "MAD\t\tr0, t2, Weight, r0;\n"
    "MAD\t\tr0, t3, Weight, r0;\n"
    "\n"
    "MOV\t\toColor, r0;\n"
    "\n"
    "END\n";

namespace {

// The handle is cleared after deletion, so a second call does nothing.
void DeleteProgram(GLuint* program) {
  if (*program && qgl.DeleteProgramsARB) qgl.DeleteProgramsARB(1, program);
  *program = 0;
}

// The one handle holds either a display list or a fragment program, and these are separate kinds
// of name in GL. The combiner test comes first here, as it does in ARB_InitGlowShaders, so the
// handle is released as the kind it was made as.
void DeleteFragmentStage() {
  if (!tr.glowFragmentProgram) return;
  if (qgl.CombinerParameteriNV) {
    qgl.DeleteLists(tr.glowFragmentProgram, 1);
    tr.glowFragmentProgram = 0;
  } else if (qgl.GenProgramsARB) {
    DeleteProgram(&tr.glowFragmentProgram);
  }
}

void DeleteTexture(GLuint* texture) {
  if (*texture) qgl.DeleteTextures(1, texture);
  *texture = 0;
}

// A program the driver rejects would leave every glow draw failing: glow goes off instead.
void LoadProgram(GLenum target, const char* text, const char* kind) {
  qgl.ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)),
                       text);
  // GL reports -1 when the program text was accepted and otherwise the offset of the error.
  GLint errorPosition = -1;
  qgl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
  if (errorPosition == -1) return;
  const GLubyte* message = qgl.GetString(GL_PROGRAM_ERROR_STRING_ARB);
  ri.Printf(PRINT_WARNING, "The glow %s program was refused at %d: %s; dynamic glow is off\n", kind,
            errorPosition, message ? reinterpret_cast<const char*>(message) : "");
  // RB_DrawSurfs tests both this flag and the setting before it runs the glow passes.
  g_bDynamicGlowSupported = false;
  ri.Cvar_Set("r_DynamicGlow", "0");
}

// Records the combiner setup as a display list, for cards that use register combiners in place of
// a fragment program. The weight is left out and set at draw time, so the intensity can change
// without rebuilding the list.
void BuildCombinerList() {
  tr.glowFragmentProgram = qgl.GenLists(1);
  qgl.NewList(tr.glowFragmentProgram, GL_COMPILE);
  qgl.CombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 2);
  const GLenum stages[2] = {GL_COMBINER0_NV, GL_COMBINER1_NV};
  const GLenum spares[2] = {GL_SPARE0_NV, GL_SPARE1_NV};
  for (int c = 0; c < 2; c++) {
    // Stage 0 reads texture units 0 and 1, and stage 1 reads units 2 and 3.
    GLenum first = GL_TEXTURE0_ARB + 2 * c;
    qgl.CombinerInputNV(stages[c], GL_RGB, GL_VARIABLE_A_NV, first, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.CombinerInputNV(stages[c], GL_RGB, GL_VARIABLE_B_NV, GL_CONSTANT_COLOR0_NV,
                        GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    qgl.CombinerInputNV(stages[c], GL_RGB, GL_VARIABLE_C_NV, first + 1, GL_UNSIGNED_IDENTITY_NV,
                        GL_RGB);
    qgl.CombinerInputNV(stages[c], GL_RGB, GL_VARIABLE_D_NV, GL_CONSTANT_COLOR0_NV,
                        GL_UNSIGNED_IDENTITY_NV, GL_RGB);
    // The two separate products are discarded and their sum is kept, so each spare register holds
    // two weighted taps.
    qgl.CombinerOutputNV(stages[c], GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, spares[c], GL_NONE,
                         GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
  // spare 0 * 1 + (1 - spare 0) * 0 + spare 1
  qgl.FinalCombinerInputNV(GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
  // Zero read through the inverting map gives the factor 1 for spare 0.
  qgl.FinalCombinerInputNV(GL_VARIABLE_B_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_RGB);
  qgl.FinalCombinerInputNV(GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
  qgl.FinalCombinerInputNV(GL_VARIABLE_D_NV, GL_SPARE1_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB);
  qgl.EndList();
}

// Copies a rectangle of the frame buffer, with x and y at its lower left, to the texture's origin.
// The texture must be at least w by h. It binds on the active unit and leaves 2D texturing enabled
// there.
void CopyViewInto(GLuint texture, int x, int y, int w, int h) {
  qgl.Disable(GL_TEXTURE_2D);
  qgl.Enable(GL_TEXTURE_RECTANGLE_ARB);
  qgl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  qgl.CopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, x, y, w, h);
  qgl.Disable(GL_TEXTURE_RECTANGLE_ARB);
  qgl.Enable(GL_TEXTURE_2D);
}

// Binds a rectangle texture on units 3 to 0, leaving unit 0 active.
void BindOnAllUnits(GLuint texture, bool disable2DEverywhere) {
  // Counting down makes unit 0 the last one selected, which the later binds and copies rely on.
  for (int unit = 3; unit >= 0; unit--) {
    if (qgl.ActiveTextureARB) qgl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (unit == 0 || disable2DEverywhere) qgl.Disable(GL_TEXTURE_2D);
    qgl.Enable(GL_TEXTURE_RECTANGLE_ARB);
    qgl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  }
}

// Places the four taps at the corners of a square around the pixel, s texels away on both axes.
// Without program parameters there is nothing to set.
void SetTexelOffsets(float s) {
  if (!qgl.ProgramEnvParameter4fARB) return;
  qgl.ProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, -s, -s, 0, 0);
  qgl.ProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, -s, s, 0, 0);
  qgl.ProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 2, s, -s, 0, 0);
  qgl.ProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 3, s, s, 0, 0);
}

// Sets up coordinates with (0, 0) at the top left and y running down. Both matrices are saved, so
// every call needs its PopBoth.
void PushOrtho(double width, double height) {
  qgl.MatrixMode(GL_PROJECTION);
  qgl.PushMatrix();
  qgl.LoadIdentity();
  qgl.Ortho(0, width, height, 0, -1, 1);
  qgl.MatrixMode(GL_MODELVIEW);
  qgl.PushMatrix();
  qgl.LoadIdentity();
}

void PopBoth() {
  qgl.MatrixMode(GL_PROJECTION);
  qgl.PopMatrix();
  qgl.MatrixMode(GL_MODELVIEW);
  qgl.PopMatrix();
}

// A quad over (0, 0)-(w, h) whose texture runs from (0, th) at the top left to (tw, 0).
void FlippedQuad(float w, float h, float tw, float th) {
  // The texture was copied from the frame buffer, whose first row is the bottom one, while y runs
  // down here. Giving the top edge the coordinate th keeps the picture upright.
  qgl.Begin(GL_QUADS);
  qgl.TexCoord2f(0, th);
  qgl.Vertex2f(0, 0);
  qgl.TexCoord2f(0, 0);
  qgl.Vertex2f(0, h);
  qgl.TexCoord2f(tw, 0);
  qgl.Vertex2f(w, h);
  qgl.TexCoord2f(tw, th);
  qgl.Vertex2f(w, 0);
  qgl.End();
}

// Expects the finished view in the frame buffer and leaves the combined picture there. The
// viewport size in backEnd.viewParms is changed on the way and restored before the final drawing.
void RB_GlowPasses(const drawSurfsCommand_t* cmd) {
  viewParms_t& view = backEnd.viewParms;
  const int vx = view.viewportX, vy = view.viewportY;
  const int vw = view.viewportWidth, vh = view.viewportHeight;
  const int glowW = r_DynamicGlowWidth->integer, glowH = r_DynamicGlowHeight->integer;
  const float vidW = static_cast<float>(glConfig.vidWidth);
  const float vidH = static_cast<float>(glConfig.vidHeight);

  // The scene has to be saved first, because the clear that follows wipes it from the frame
  // buffer.
  CopyViewInto(tr.sceneRectTexture, vx, vy, vw, vh);

  qgl.ClearColor(0, 0, 0, 0);
  qgl.Clear(GL_COLOR_BUFFER_BIT);
  g_bRenderGlowingObjects = true;
  RB_RenderDrawSurfList(cmd->drawSurfs, cmd->numDrawSurfs);
  g_bRenderGlowingObjects = false;
  qgl.Finish();

  CopyViewInto(tr.glowRectTexture, vx, vy, vw, vh);

  // SetViewportAndScissor takes no arguments, so the smaller blur size goes through the view
  // itself; vw and vh keep the real size.
  view.viewportWidth = glowW;
  view.viewportHeight = glowH;
  SetViewportAndScissor();
  // A clip plane left on from a portal view could cut the flat quads drawn below.
  qgl.Disable(GL_CLIP_PLANE0);
  GL_Cull(2);
  PushOrtho(glowW, glowH);
  GL_State(GLS_DEPTHTEST_DISABLE);

  const float intensity = r_DynamicGlowIntensity->value;
  // At intensity 1 the four taps sum to their average. Each pass feeds the next, so other values
  // compound: intensity 2 doubles the brightness in every pass. Alpha has its own weight of 1.
  const float weight[4] = {0.25f * intensity, 0.25f * intensity, 0.25f * intensity, 1.0f};
  qgl.Enable(GL_VERTEX_PROGRAM_ARB);
  if (qgl.BindProgramARB) qgl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, tr.glowVertexProgram);
  // Combiners come before the fragment program here, as they do when the stage is built, so that
  // the handle is used as the kind of object it holds.
  if (qgl.CombinerParameterfvNV) {
    qgl.Enable(GL_REGISTER_COMBINERS_NV);
    qgl.CallList(tr.glowFragmentProgram);
    // Remembered so that the cleanup after the passes can disable whichever stage was enabled.
    g_uiCurrentPixelShaderType = GL_REGISTER_COMBINERS_NV;
    qgl.CombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, weight);
  } else if (qgl.ProgramEnvParameter4fARB) {
    if (qgl.GenProgramsARB) {
      qgl.Enable(GL_FRAGMENT_PROGRAM_ARB);
      qgl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, tr.glowFragmentProgram);
      g_uiCurrentPixelShaderType = GL_FRAGMENT_PROGRAM_ARB;
    }
    qgl.ProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, weight[0], weight[1], weight[2],
                                 weight[3]);
  }
  BindOnAllUnits(tr.glowRectTexture, false);

  if (r_DynamicGlowPasses->integer > 0) {
    float spread = 0.1f;
    SetTexelOffsets(spread);
    // The first pass reads the full-size glow texture, so its coordinates span the window and the
    // quad shrinks the picture to the glow size.
    float srcW = vidW, srcH = vidH;
    for (int pass = 1;; pass++) {
      FlippedQuad(static_cast<float>(glowW), static_cast<float>(glowH), srcW, srcH);
      // Unit 0 is active, so this makes the blur texture the target of the copy below. The other
      // units still read the glow texture until the first pass ends.
      qgl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, tr.blurRectTexture);
      qgl.CopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, glowW, glowH);
      // Tested before the spread widens, so with 3 passes the taps lie at 0.1, 0.1 + delta and 0.1
      // + 2 * delta.
      if (pass >= r_DynamicGlowPasses->integer) break;
      spread += r_DynamicGlowDelta->value;
      SetTexelOffsets(spread);
      // From the second pass on, the source is the small blur texture on all four units, so the
      // coordinates normally shrink to its size too.
      if (pass == 1) {
        if (!g_bTextureRectangleHack) {
          srcW = static_cast<float>(glowW);
          srcH = static_cast<float>(glowH);
        }
        BindOnAllUnits(tr.blurRectTexture, true);
        qgl.CopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, glowW, glowH);
      }
    }
  }

  for (int unit = 3; unit >= 0; unit--) {
    if (qgl.ActiveTextureARB) qgl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    qgl.Disable(GL_TEXTURE_RECTANGLE_ARB);
  }
  qgl.Enable(GL_TEXTURE_2D);
  qgl.Disable(GL_VERTEX_PROGRAM_ARB);
  if (g_uiCurrentPixelShaderType) qgl.Disable(g_uiCurrentPixelShaderType);
  PopBoth();
  qgl.Disable(GL_BLEND);
  // The units were switched with direct GL calls that the state cache did not see. Unit 0 is the
  // active one now, and a stale value could make later texture binds go to the wrong unit.
  glState.currentUnit = 0;
  // With no blur passes this is the one copy that fills the blur texture, so the glow is then
  // added without blurring.
  CopyViewInto(tr.blurRectTexture, 0, 0, glowW, glowH);

  view.viewportWidth = vw;
  view.viewportHeight = vh;
  SetViewportAndScissor();
  // What remains in the frame buffer is blur work, which must not show through under the final
  // picture.
  qgl.Clear(GL_COLOR_BUFFER_BIT);
  qgl.Disable(GL_CLIP_PLANE0);
  GL_Cull(2);
  PushOrtho(vidW, vidH);
  GL_State(GLS_DEPTHTEST_DISABLE);
  qgl.Disable(GL_TEXTURE_2D);
  qgl.Enable(GL_TEXTURE_RECTANGLE_ARB);

  // A setting of 2 leaves the scene out and shows the glow alone on black.
  if (r_DynamicGlow->integer != 2) {
    qgl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, tr.sceneRectTexture);
    qgl.Color4f(1, 1, 1, 1);
    FlippedQuad(vidW, vidH, vidW, vidH);
  }
  // The soft blend dims the scene where the glow is bright, so the sum does not overflow: a scene
  // of 0.8 and a glow of 0.5 give 0.9, where plain adding reaches 1.3 and clips to 1.
  qgl.BlendFunc(GL_ONE, r_DynamicGlowSoft->integer ? GL_ONE_MINUS_SRC_COLOR : GL_ONE);
  qgl.Enable(GL_BLEND);
  qgl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, tr.blurRectTexture);
  FlippedQuad(vidW, vidH, static_cast<float>(glowW), static_cast<float>(glowH));

  qgl.Disable(GL_TEXTURE_RECTANGLE_ARB);
  qgl.Enable(GL_TEXTURE_2D);
  qgl.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  qgl.Disable(GL_BLEND);
  PopBoth();
}

}  // namespace

void ARB_InitGlowShaders() {
  if (!glConfig.vidWidth) return;  // a level before the renderer's window
  // Called on every start and level; the programs of the last call go first.
  DeleteProgram(&tr.glowVertexProgram);
  DeleteFragmentStage();
  if (qgl.GenProgramsARB) {
    qgl.GenProgramsARB(1, &tr.glowVertexProgram);
    // Program text is loaded into whichever program is bound, so the bind has to come before
    // LoadProgram.
    qgl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, tr.glowVertexProgram);
    LoadProgram(GL_VERTEX_PROGRAM_ARB, g_glowVertexProgram, "vertex");
  }
  // Register combiners win when both are available, and the function returns before a fragment
  // program could overwrite the shared handle.
  if (qgl.CombinerParameteriNV) {
    BuildCombinerList();
    return;
  }
  if (qgl.GenProgramsARB) {
    qgl.GenProgramsARB(1, &tr.glowFragmentProgram);
    qgl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, tr.glowFragmentProgram);
    LoadProgram(GL_FRAGMENT_PROGRAM_ARB, g_glowFragmentProgram, "fragment");
  }
}

void R_CreateGlowRectTextures() {
  // A level can start before the renderer's window: there is nothing to make them on yet.
  if (!glConfig.vidWidth) return;
  // Made on every start and level: the textures of the last call go first.
  DeleteTexture(&tr.glowRectTexture);
  DeleteTexture(&tr.sceneRectTexture);
  DeleteTexture(&tr.blurRectTexture);
  // The blur is drawn in the frame buffer and copied out of it, so it cannot be larger than the
  // window. The clamped value is stored in the setting because RB_GlowPasses reads its size from
  // there.
  if (r_DynamicGlowWidth->integer > glConfig.vidWidth) r_DynamicGlowWidth->integer = glConfig.vidWidth;
  if (r_DynamicGlowHeight->integer > glConfig.vidHeight) {
    r_DynamicGlowHeight->integer = glConfig.vidHeight;
  }
  qgl.Disable(GL_TEXTURE_2D);
  qgl.Enable(GL_TEXTURE_RECTANGLE_ARB);
  struct {
    GLuint* texture;
    int width, height;
  } made[3] = {{&tr.glowRectTexture, glConfig.vidWidth, glConfig.vidHeight},
               {&tr.sceneRectTexture, glConfig.vidWidth, glConfig.vidHeight},
               {&tr.blurRectTexture, r_DynamicGlowWidth->integer, r_DynamicGlowHeight->integer}};
  for (auto& m : made) {
    *m.texture = R_NextTextureNumber();
    qgl.BindTexture(GL_TEXTURE_RECTANGLE_ARB, *m.texture);
    // Reserves storage without contents; the pixels arrive later through the frame buffer copies.
    qgl.TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGB16, m.width, m.height, 0, GL_RGB, GL_FLOAT,
                   nullptr);
    // Linear filtering lets offsets of a fraction of a texel mix neighbouring texels, which the
    // blur depends on. Clamping keeps taps that fall outside the picture on its edge texels.
    qgl.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    qgl.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    qgl.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qgl.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  qgl.Disable(GL_TEXTURE_RECTANGLE_ARB);
  qgl.Enable(GL_TEXTURE_2D);
}

// Handles that are zero are skipped and the rest are cleared, so this also works when nothing was
// made or when it runs twice.
void R_DeleteGlowObjects() {
  DeleteProgram(&tr.glowVertexProgram);
  DeleteFragmentStage();
  DeleteTexture(&tr.glowRectTexture);
  DeleteTexture(&tr.sceneRectTexture);
  DeleteTexture(&tr.blurRectTexture);
}

// Handles one draw command from the list and returns the address just past it, where the next
// command starts.
const void* RB_DrawSurfs(const void* data) {
  const drawSurfsCommand_t* cmd = static_cast<const drawSurfsCommand_t*>(data);
  // A batch still open belongs to the previous view, so it is drawn before the view's settings are
  // replaced.
  if (tess.numIndexes) RB_EndSurface();
  backEnd.refdef = cmd->refdef;
  backEnd.viewParms = cmd->viewParms;
  RB_RenderDrawSurfList(cmd->drawSurfs, cmd->numDrawSurfs);
  // Views without a world get no glow passes.
  if (!(backEnd.refdef.viewFlags & VIEWFLAG_NO_WORLD) && g_bDynamicGlowSupported &&
      r_DynamicGlow->integer) {
    RB_GlowPasses(cmd);
  }
  return reinterpret_cast<const byte*>(cmd) + sizeof(*cmd);
}
