// The finishing rules a new shader passes before it is registered: sort presets, light-style
// stage copies, per-stage defaults, and the vertex-light and multitexture collapses.
#include <cstring>

#include "renderer/tr_shader.h"

namespace {

// Takes the working shader's parsed stages to their final form and returns the stage count.
// R_FinishShaderStages settles the early sort cases, has LightStyles copy the lightmap stage, then
// walks the slots to drop detail stages and fill in defaults, and last lets VertexLightCollapse
// and MultitextureCollapse shrink the list. The steps share the global shader, stages and texMods
// and rely on their order: the walk must see the style copies, and the vertex-light step needs the
// sort settled. A stage that changes slot takes its row of texMods along, with its first bundle
// pointed at the new row.
uint32_t BlendByte(const shaderStage_t& s) { return s.stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS); }

// A stage's first bundle, with its texture modifiers pointing into the right slot's pool.
void CopyStage(int to, int from) {
  stages[to] = stages[from];
  std::memcpy(texMods[to], texMods[from], sizeof(texMods[to]));
  // The struct copy brought the source slot's pointer along; left like that, clearing or moving
  // the source slot would change this stage's modifiers.
  stages[to].bundle[0].texMods = texMods[to];
}

void ClearStage(int slot) {
  stages[slot] = shaderStage_t{};
  for (auto& tm : texMods[slot]) tm = texModInfo_t{};
  stages[slot].bundle[0].texMods = texMods[slot];
}

// Slots after `slot` move down one over it; the last slot is cleared.
void RemoveStage(int slot) {
  // Runs upward so that a slot is read before it is overwritten.
  for (int i = slot; i < MAX_SHADER_STAGES - 1; i++) CopyStage(i, i + 1);
  ClearStage(MAX_SHADER_STAGES - 1);
}

bool HasSprites(const shaderStage_t& s) { return s.surfaceSprite && s.surfaceSprite->surfSpriteType; }

void LightStyles() {
  int e = -1;
  for (int i = 0; i < MAX_SHADER_STAGES; i++) {
    if (stages[i].active && stages[i].bundle[0].isLightmap) {
      e = i;
      break;
    }
  }
  if (e < 0) return;
  if (shader.lightmapIndex[0] == -3) {  // vertex colours take the lightmap's place
    if (e == 0) {
      // The next stage slides into slot 0 and becomes the base pass, so its old state, blend
      // included, gives way to plain depth writing. The colour settings below then land on it, as
      // e is still 0.
      RemoveStage(0);
      stages[0].stateBits = GLS_DEPTHMASK_TRUE;
    }
    stages[e].rgbGen = CGEN_EXACT_VERTEX;
    stages[e].alphaGen = AGEN_SKIP;
    return;
  }
  if (shader.styles[0] > 253) return;
  // Counts the extra styles up to the first value above 253: styles {0, 5, 255, 7} give n = 1, and
  // the 7 is not reached.
  int n = 0;
  while (n < 3 && shader.styles[n + 1] <= 253) n++;
  // Copies past the last slot have nowhere to go: the styles they would show are dropped.
  if (e + n > MAX_SHADER_STAGES - 1) {
    // With eight slots, a lightmap in slot 6 and n = 3, one copy fits in slot 7 and two are
    // dropped.
    const int kept = MAX_SHADER_STAGES - 1 - e;
    ri.Printf(PRINT_WARNING, "WARNING: shader '%s' has more light styles than stage slots, %d dropped\n", shader.name,
              n - kept);
    n = kept;
  }
  if (n > 0) {
    // Opens a gap of n slots, going downward so that nothing is overwritten before it has moved.
    // With eight slots, e = 1 and n = 2, slots 5 to 2 move to 7 to 4 and the copies take 2 and 3;
    // what stood in 6 and 7 is lost.
    for (int i = MAX_SHADER_STAGES - 1 - n; i > e; i--) CopyStage(i + n, i);
    for (int k = 1; k <= n; k++) {
      int index = shader.lightmapIndex[k];
      if (index >= MAX_LIGHTMAPS) {
        ri.Printf(PRINT_WARNING, "WARNING: lightmap %d of shader '%s' is past the lightmap table, using vertex light\n",
                  index, shader.name);
        index = -3;
      }
      CopyStage(e + k, e);
      shaderStage_t& copy = stages[e + k];
      if (index == -3) {
        copy.bundle[0].image[0] = tr.whiteImage;
      } else if (index >= 0) {
        copy.bundle[0].image[0] = tr.lightmapImages[index] ? tr.lightmapImages[index] : tr.whiteImage;
        // Relies on the enum values after TCGEN_LIGHTMAP being consecutive, one for each extra
        // style.
        copy.bundle[0].tcGen = TCGEN_LIGHTMAP + k;
      } else {
        ri.Error(ERR_DROP, "FinishShader: light style with no light map or vertex color for shader %s", shader.name);
      }
      copy.rgbGen = CGEN_LIGHTMAPSTYLE;
      // 0x22 is the blend that the collapse table pairs with GL_ADD, so a style's light is added
      // to what the earlier stages drew.
      copy.stateBits = (copy.stateBits & ~(GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) | 0x22;
    }
  }
  for (int k = 0; k <= n; k++) stages[e + k].lightStyle = shader.styles[k];
}

int FogColorOverride(int slot) {
  const shaderStage_t& s = stages[slot];
  switch (BlendByte(s)) {
    case 0x22:
    case 0x42: return 1;
    case 0x25: return (s.alphaGen == AGEN_LIGHTING_SPECULAR && slot != 0) ? 1 : 0;
    case 0x11:
    case 0x12: return 2;
    case 0x13: return s.bundle[0].isLightmap ? 2 : 1;
    case 0:
      if (slot > 0) return 2;
      // Slot 0 looks ahead to slot 1, which LightStyles may have filled with a style copy.
      return (stages[0].bundle[0].isLightmap && stages[1].bundle[0].isLightmap) ? 2 : 0;
    default: return 0;
  }
}

void VertexLightCollapse(int* count, bool* hasLightmapStage) {
  if (shader.sort == SS_OPAQUE_SORT) {
    // The stage with the highest score supplies the one texture that stays. A plain texture stage
    // scores 0, one with texture modifiers -5, a lightmap -100 or less; the lowest possible sum is
    // -1113, far above the starting value. Ties go to the earlier stage.
    int best = 0, bestScore = -999999;
    for (int i = 0; i < MAX_SHADER_STAGES && stages[i].active; i++) {
      const shaderStage_t& s = stages[i];
      int score = s.bundle[0].isLightmap ? -100 : 0;
      if (s.bundle[0].tcGen != TCGEN_TEXTURE) score -= 5;
      if (s.bundle[0].numTexMods) score -= 5;
      if (s.rgbGen != CGEN_IDENTITY_LIGHTING && s.rgbGen != CGEN_IDENTITY) score -= 3;
      if (HasSprites(s)) score -= 1000;
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    if (best != 0) {
      std::memcpy(texMods[0], texMods[best], sizeof(texMods[0]));
      // Just the first bundle is taken over; slot 0 keeps its other settings, apart from those
      // reset below.
      stages[0].bundle[0] = stages[best].bundle[0];
      stages[0].bundle[0].texMods = texMods[0];
    }
    stages[0].stateBits = (stages[0].stateBits & ~(GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) | GLS_DEPTHMASK_TRUE;
    stages[0].rgbGen = shader.lightmapIndex[0] == -1 ? CGEN_LIGHTING_DIFFUSE : CGEN_EXACT_VERTEX;
    stages[0].alphaGen = AGEN_SKIP;
  } else {
    if (stages[0].bundle[0].isLightmap) CopyStage(0, 1);
    const int g0 = stages[0].rgbGen, g1 = stages[1].rgbGen;
    const int f0 = stages[0].rgbWave.func, f1 = stages[1].rgbWave.func;
    if (g0 == CGEN_ONE_MINUS_ENTITY || g1 == CGEN_ONE_MINUS_ENTITY ||
        (g0 == CGEN_WAVEFORM && g1 == CGEN_WAVEFORM &&
         ((f0 == GF_SAWTOOTH && f1 == GF_INVERSE_SAWTOOTH) || (f0 == GF_INVERSE_SAWTOOTH && f1 == GF_SAWTOOTH)))) {
      // Of two stages that fade against each other one remains, so its fade is replaced by a
      // steady colour.
      stages[0].rgbGen = CGEN_IDENTITY_LIGHTING;
    }
  }
  int kept = 1;
  // Surface sprite stages survive and are packed in behind slot 0. As kept never exceeds i, no
  // stage is overwritten before it has been looked at.
  for (int i = 1; i < MAX_SHADER_STAGES && stages[i].active; i++) {
    if (HasSprites(stages[i])) {
      if (kept != i) CopyStage(kept, i);
      kept++;
    }
  }
  for (int i = kept; i < MAX_SHADER_STAGES; i++) ClearStage(i);
  *hasLightmapStage = false;
  *count = kept;
}

// A byte comparison, so 0.0 and -0.0 count as different; the cost of such a mismatch is merely a
// collapse not made.
bool SameWave(const waveForm_t& a, const waveForm_t& b) { return !std::memcmp(&a, &b, sizeof(a)); }

// Merges stages 0 and 1 into one stage with two bundles when their blends match a table row. For
// example, an unblended stage 0 followed by 0x13 becomes GL_MODULATE with blend 0. All tests come
// before the first write, so a refusal leaves both stages as they were.
void MultitextureCollapse(int* count) {
  static const struct {
    uint32_t blendA, blendB;
    int mode;
    uint32_t newBlend;
  } collapse[] = {
      {0, 0x31, GL_MODULATE, 0},       {0, 0x13, GL_MODULATE, 0},       {0x13, 0x13, GL_MODULATE, 0x13},
      {0x31, 0x13, GL_MODULATE, 0x13}, {0x13, 0x31, GL_MODULATE, 0x13}, {0x31, 0x31, GL_MODULATE, 0x13},
      {0, 0x22, GL_ADD, 0},            {0x22, 0x22, GL_ADD, 0x22},
  };
  if (!qgl.ActiveTextureARB || !stages[0].active || !stages[1].active) return;
  // The depth mask may differ between the two; the merged stage keeps stage 0's.
  const uint32_t keep = ~(GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS | GLS_DEPTHMASK_TRUE);
  if ((stages[0].stateBits & keep) != (stages[1].stateBits & keep)) return;
  const uint32_t a = BlendByte(stages[0]), b = BlendByte(stages[1]);
  int mode = 0;
  uint32_t newBlend = 0;
  for (const auto& row : collapse) {
    if (row.blendA == a && row.blendB == b) {
      mode = row.mode;
      newBlend = row.newBlend;
      break;
    }
  }
  if (!mode) return;
  if (mode == GL_ADD && !glConfig.textureEnvAddAvailable) return;
  if (stages[0].rgbGen != stages[1].rgbGen || stages[0].alphaGen != stages[1].alphaGen) return;
  // The added texture does not get multiplied by the stage colour, so any colour but identity
  // would look different from two passes.
  if (mode == GL_ADD && stages[0].rgbGen != CGEN_IDENTITY) return;
  if (stages[0].rgbGen == CGEN_WAVEFORM && !SameWave(stages[0].rgbWave, stages[1].rgbWave)) return;
  if (stages[0].alphaGen == AGEN_WAVEFORM && !SameWave(stages[0].alphaWave, stages[1].alphaWave)) return;

  // Both bundles' modifiers are copied out first: slot 1's pool moves with the stages below,
  // so stage 0's second bundle keeps its modifiers in the last slot's pool, unused after a
  // collapse leaves at most seven stages.
  texModInfo_t mods0[TR_MAX_TEXMODS], mods1[TR_MAX_TEXMODS];
  std::memcpy(mods0, texMods[0], sizeof(mods0));
  std::memcpy(mods1, texMods[1], sizeof(mods1));
  const texModInfo_t* secondMods = mods1;
  textureBundle_t second = stages[1].bundle[0];
  // A lightmap in front is swapped into the second bundle, and its modifiers go with it.
  if (stages[0].bundle[0].isLightmap) {
    textureBundle_t lightmap = stages[0].bundle[0];
    std::memcpy(texMods[0], mods1, sizeof(mods1));
    stages[0].bundle[0] = second;
    stages[0].bundle[0].texMods = texMods[0];
    second = lightmap;
    secondMods = mods0;
  }
  shader.multitextureMode = mode;
  stages[0].stateBits = (stages[0].stateBits & ~(GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) | newBlend;
  RemoveStage(1);
  // Has to follow RemoveStage, which clears the last slot's pool.
  std::memcpy(texMods[MAX_SHADER_STAGES - 1], secondMods, sizeof(mods0));
  stages[0].bundle[1] = second;
  stages[0].bundle[1].texMods = texMods[MAX_SHADER_STAGES - 1];
  (*count)--;
}

}  // namespace

int R_FinishShaderStages() {
  if (shader.sky) {
    shader.sort = SS_ENVIRONMENT_SORT;
  } else if (shader.polygonOffset && shader.sort == 0) {
    shader.sort = SS_DECAL_SORT;
  }

  LightStyles();

  bool hasLightmapStage = false;
  int c = 0;
  while (c < MAX_SHADER_STAGES && stages[c].active) {
    shaderStage_t& s = stages[c];
    if (!s.bundle[0].image[0]) {
      ri.Printf(PRINT_WARNING, "Shader %s has a stage with no image\n", shader.name);
      s.active = false;
      c++;
      continue;
    }
    if (s.isDetail && r_detailTextures && !r_detailTextures->integer) {
      // The next stage now sits in slot c, so c is not advanced.
      RemoveStage(c);
      continue;
    }
    s.order = static_cast<byte>(c);
    if (s.bundle[0].isLightmap) hasLightmapStage = true;
    if (s.bundle[0].tcGen == TCGEN_BAD) s.bundle[0].tcGen = s.bundle[0].isLightmap ? TCGEN_LIGHTMAP : TCGEN_TEXTURE;
    const uint32_t blend = BlendByte(s);
    // Needs slot 0 to blend as well: over an unblended base, later blended stages leave the sort
    // alone and it ends up opaque.
    if (blend && BlendByte(stages[0])) {
      if (blend == (GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE) ||
          blend == (GLS_SRCBLEND_ZERO | GLS_DSTBLEND_ONE_MINUS_SRC_COLOR)) {
        s.fogAdjust = 1;
      } else if (blend == (GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA)) {
        s.fogAdjust = 2;
      } else if (blend == (GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA)) {
        s.fogAdjust = 3;
      }
      if (shader.sort == 0) {
        if (s.stateBits & GLS_DEPTHMASK_TRUE) {
          shader.sort = SS_SEE_THROUGH_SORT;
        } else {
          shader.sort = blend == 0x22 ? SS_BLEND1_SORT : SS_BLEND0_SORT;
        }
      }
    }
    s.glFogColorOverride = FogColorOverride(c);
    c++;
  }

  if (shader.sort == 0) shader.sort = SS_OPAQUE_SORT;

  int count = c;
  bool collapseAfter = c >= 2;
  if (c >= 2 && r_vertexLight && r_vertexLight->integer) {
    VertexLightCollapse(&count, &hasLightmapStage);
    collapseAfter = count > 1;
    if (count == 1 && shader.lightmapIndex[0] < 0) return count;
  }
  if (collapseAfter) MultitextureCollapse(&count);

  // A vertex-light collapse clears the flag, so a lightmapped shader also comes through here and
  // gives up its lightmap indexes and styles.
  if (shader.lightmapIndex[0] >= 0 && !hasLightmapStage) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: shader '%s' has lightmap but no lightmap stage!\n", shader.name);
    std::memcpy(shader.lightmapIndex, lightmapsNone, sizeof(lightmapsNone));
    std::memcpy(shader.styles, stylesDefault, sizeof(stylesDefault));
  }
  if (c == 0) shader.sort = SS_FOG_SORT;
  return count;
}
