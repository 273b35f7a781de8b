// The quick-sprite batcher: quads gathered into client arrays and drawn in groups of at most
// 250, each group followed by a fog pass when its sprites are fogged.
#pragma once

#include "renderer/tr_local.h"

#define QUICKSPRITE_MAX_VERTS 1000

class CQuickSpriteSystem {
 public:
  CQuickSpriteSystem();

  // Empties the batcher for quads drawn with this bundle and state; fogIndex -1 means unfogged.
  void StartGroup(textureBundle_t* bundle, uint32_t glbits, int fogIndex = -1);
  // Draws what is left and restores the colour and the culling the group started with.
  void EndGroup();
  // One quad of four corners (four floats each, the fourth not drawn), one colour for all four
  // and, when the quad is fogged, its fog-image coordinate.
  void Add(const float* corners, const byte* color, const float* fog = nullptr);
  void Flush();

  // Kept open so the tests can check what a group recorded.
  textureBundle_t* mTexBundle = nullptr;
  uint32_t mGLStateBits = 0;
  int mFogIndex = -1;
  bool mUseFog = false;
  float mVerts[QUICKSPRITE_MAX_VERTS][4];
  float mTextureCoords[QUICKSPRITE_MAX_VERTS][2];
  float mFogTextureCoords[QUICKSPRITE_MAX_VERTS][2];
  byte mColors[QUICKSPRITE_MAX_VERTS][4];
  int mNextVert = 0;
  bool mTurnCullBackOn = false;
};

extern CQuickSpriteSystem SQuickSprite;
