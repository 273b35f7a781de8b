// The quick-sprite batcher over client arrays, with the fog pass of a fogged group; it
// switches face culling off directly in GL so the state cache's cull mode stays right.
#include "renderer/backend/tb_quicksprite.h"

#include <cstring>

// Gathers quads in fixed arrays and draws many of them with one call. A group opens with
// StartGroup, takes quads through Add and closes with EndGroup; Add calls Flush itself once the
// arrays are full, so a long group is drawn in several batches. Flush reads the bundle, state bits
// and fog index recorded by StartGroup, so the bundle has to stay valid until EndGroup returns.
CQuickSpriteSystem SQuickSprite;

CQuickSpriteSystem::CQuickSpriteSystem() {
  static const float corner[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  // The corners repeat every four vertices, so vertex 6 gets corner 2, which is (0, 0). Callers of
  // Add must pass their corners in this same order.
  for (int i = 0; i < QUICKSPRITE_MAX_VERTS; i++) {
    mTextureCoords[i][0] = corner[i & 3][0];
    mTextureCoords[i][1] = corner[i & 3][1];
  }
}

void CQuickSpriteSystem::StartGroup(textureBundle_t* bundle, uint32_t glbits, int fogIndex) {
  mNextVert = 0;
  mTexBundle = bundle;
  mGLStateBits = glbits;
  if (fogIndex != -1) {
    mUseFog = true;
    mFogIndex = fogIndex;
  } else {
    mUseFog = false;
  }
  GLint cull = 0;
  qgl.GetIntegerv(GL_CULL_FACE, &cull);
  mTurnCullBackOn = cull != 0;
  qgl.Disable(GL_CULL_FACE);
}

void CQuickSpriteSystem::EndGroup() {
  Flush();
  static const GLubyte white[4] = {255, 255, 255, 255};
  // Drawing with a colour array leaves GL's current colour undefined, and the fog pass sets its
  // own.
  qgl.Color4ubv(white);
  if (mTurnCullBackOn) qgl.Enable(GL_CULL_FACE);
}

void CQuickSpriteSystem::Add(const float* corners, const byte* color, const float* fog) {
  // At 996 one more quad fits, at 1000 none does; Flush puts mNextVert back to 0 before the copy.
  if (mNextVert > QUICKSPRITE_MAX_VERTS - 4) Flush();
  std::memcpy(mVerts[mNextVert], corners, 4 * sizeof(mVerts[0]));
  for (int i = 0; i < 4; i++) std::memcpy(mColors[mNextVert + i], color, 4);
  if (fog) {
    for (int i = 0; i < 4; i++) {
      mFogTextureCoords[mNextVert + i][0] = fog[0];
      mFogTextureCoords[mNextVert + i][1] = fog[1];
    }
    mUseFog = true;
  } else {
    mUseFog = false;
  }
  mNextVert += 4;
}

// The world fog a fogged group was started with, when the loaded world has it.
static const worldFog_t* GroupFog(int fogIndex) {
  // Index 0 is refused while numFogs itself is accepted, so fogs holds numFogs + 1 entries.
  if (!tr.world || fogIndex <= 0 || fogIndex > tr.world->numFogs) return nullptr;
  return &tr.world->fogs[fogIndex];
}

void CQuickSpriteSystem::Flush() {
  if (mNextVert == 0) return;
  R_BindAnimatedImage(mTexBundle);
  GL_State(mGLStateBits);

  qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  qgl.TexCoordPointer(2, GL_FLOAT, 0, mTextureCoords);
  qgl.EnableClientState(GL_COLOR_ARRAY);
  qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, mColors);
  qgl.VertexPointer(3, GL_FLOAT, 16, mVerts);
  if (qgl.LockArraysEXT) {
    qgl.LockArraysEXT(0, mNextVert);
    glimp.LogComment("glLockArraysEXT\n");
  }
  qgl.DrawArrays(GL_QUADS, 0, mNextVert);
  backEnd.pc.c_vertexes += mNextVert;
  backEnd.pc.c_indexes += mNextVert;
  backEnd.pc.c_totalIndexes += mNextVert;

  // GL's own fog already covers the world's global fog at r_drawfog 2.
  const worldFog_t* fog = mUseFog ? GroupFog(mFogIndex) : nullptr;
  if (fog && !(r_drawfog && r_drawfog->integer == 2 && mFogIndex == tr.world->globalFogIndex)) {
    GL_Bind(tr.fogImage);
    // The equal depth test limits fog to pixels whose stored depth matches these same quads.
    GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHFUNC_EQUAL);
    qgl.TexCoordPointer(2, GL_FLOAT, 0, mFogTextureCoords);
    qgl.DisableClientState(GL_COLOR_ARRAY);
    qgl.Color4ubv(reinterpret_cast<const GLubyte*>(&fog->packedColor));
    qgl.DrawArrays(GL_QUADS, 0, mNextVert);
    backEnd.pc.c_totalIndexes += mNextVert;
  }
  if (qgl.UnlockArraysEXT) {
    qgl.UnlockArraysEXT();
    glimp.LogComment("glUnlockArraysEXT\n");
  }
  mNextVert = 0;
}
