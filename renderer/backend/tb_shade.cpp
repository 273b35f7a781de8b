// Wave evaluation, colour and alpha generators, and texture-coordinate generators and
// modifiers over the current batch.
#include "renderer/backend/tb_shade.h"

#include <cmath>
#include <cstring>

#include "renderer/tr_image_files.h"
#include "renderer/tr_noise.h"

namespace {
// Fills the current batch's per-vertex colours and texture coordinates for one shader stage.
// RB_ComputeColorsAs writes tess.stageColors, first by the colour generator and then by the alpha
// generator; RB_ComputeTexCoords generates coordinates for each bundle and then runs its modifiers
// over them in place. Both read positions, normals and vertex data from tess and take time, view
// and entity from backEnd, so these must be set up for the batch beforehand. Time-driven effects
// share EvalWaveForm and the lookup tables in tr. The fog modulators are separate entry points
// that scale colours which have already been computed.
const vec3_t lightOrigin = {-960.0f, 1980.0f, 96.0f};

const char* BatchShaderName() { return tess.shader ? tess.shader->name : ""; }

// Maps 0..1 to 0..255 by truncation, so 0.5 gives 127. The negated comparison also sends NaN to 0,
// which keeps it away from the integer cast.
byte ClampUnitToByte(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v > 1.0f) return 255;
  return static_cast<byte>(static_cast<int>(v * 255.0f));
}


// May be null. The generators that depend on an entity test for this and then leave their output
// as it was.
trRefEntity_t* Entity() { return backEnd.currentEntity; }
}  // namespace

const float* RB_TableForFunc(int func) {
  switch (func) {
    case GF_SIN: return tr.sinTable;
    case GF_SQUARE: return tr.squareTable;
    case GF_TRIANGLE: return tr.triangleTable;
    case GF_SAWTOOTH: return tr.sawToothTable;
    case GF_INVERSE_SAWTOOTH: return tr.inverseSawToothTable;
    default: break;
  }
  ri.Error(ERR_DROP, "TableForFunc called with invalid function '%d' in shader '%s'\n", func,
           tess.shader ? tess.shader->name : "");
  // Gives callers a usable table should the error call return.
  return tr.sinTable;
}


// Turns a table position of any size into a valid index. Reducing it first keeps the cast within
// int range, and the mask then wraps negatives: -1.5 truncates to -1, which selects the last
// entry. This needs FUNCTABLE_SIZE to be a power of two no greater than 1024.
int RB_WaveTableIndex(float scaled) {
  if (!std::isfinite(scaled)) return 0;
  // fmod is exact and keeps the sign, so the truncation below matches that of the whole value.
  return static_cast<int>(std::fmod(scaled, 1024.0f)) & (FUNCTABLE_SIZE - 1);
}

float EvalWaveForm(const waveForm_t* wf) {
  if (wf->func == GF_NOISE) {
    return wf->base + wf->amplitude * R_NoiseGet4f(0, 0, 0, (backEnd.refdef.floatTime + wf->phase) * wf->frequency);
  }
  if (wf->func == GF_RAND) {
    float t = static_cast<float>(backEnd.refdef.time) + wf->phase;
    int it = std::isfinite(t) ? static_cast<int>(std::fmod(t, 256.0f)) : 0;
    // Here frequency is a threshold and not a rate: the wave jumps between base and base +
    // amplitude, and a higher frequency makes the upper value more likely.
    return GetNoiseTime(it) <= wf->frequency ? wf->base + wf->amplitude : wf->base;
  }
  // Phase and time times frequency are counted in whole table cycles. With phase 0.25, frequency 2
  // and time 3 the sum is 6.25, so the value is read a quarter of the way into the table.
  const float* table = RB_TableForFunc(wf->func);
  return table[RB_WaveTableIndex((wf->phase + backEnd.refdef.floatTime * wf->frequency) * FUNCTABLE_SIZE)] *
             wf->amplitude + wf->base;
}

// ---- colours and alphas ----------------------------------------------------------------

void RB_CalcColorFromEntity(byte (*colors)[4]) {
  if (!Entity()) return;
  for (int i = 0; i < tess.numVertexes; i++) std::memcpy(colors[i], Entity()->entity.color, 4);
}

void RB_CalcColorFromOneMinusEntity(byte (*colors)[4]) {
  if (!Entity()) return;
  const byte* c = Entity()->entity.color;
  for (int i = 0; i < tess.numVertexes; i++) {
    for (int k = 0; k < 4; k++) colors[i][k] = static_cast<byte>(255 - c[k]);
  }
}

void RB_CalcAlphaFromEntity(byte (*colors)[4]) {
  if (!Entity()) return;
  for (int i = 0; i < tess.numVertexes; i++) colors[i][3] = Entity()->entity.color[3];
}

void RB_CalcAlphaFromOneMinusEntity(byte (*colors)[4]) {
  if (!Entity()) return;
  for (int i = 0; i < tess.numVertexes; i++) colors[i][3] = static_cast<byte>(255 - Entity()->entity.color[3]);
}

void RB_CalcWaveColor(const waveForm_t* wf, byte (*colors)[4]) {
  float v;
  if (wf->func == GF_NOISE) {
    // Noise is used without the identityLight scale that the other wave functions get below, which
    // is why it is evaluated here and not through EvalWaveForm.
    v = wf->base + wf->amplitude * R_NoiseGet4f(0, 0, 0, (backEnd.refdef.floatTime + wf->phase) * wf->frequency);
  } else {
    v = EvalWaveForm(wf) * tr.identityLight;
  }
  byte c = ClampUnitToByte(v);
  for (int i = 0; i < tess.numVertexes; i++) {
    colors[i][0] = colors[i][1] = colors[i][2] = c;
    colors[i][3] = 255;
  }
}

void RB_CalcWaveAlpha(const waveForm_t* wf, byte (*colors)[4]) {
  byte c = ClampUnitToByte(EvalWaveForm(wf));
  for (int i = 0; i < tess.numVertexes; i++) colors[i][3] = c;
}

// Puts a highlight into alpha by comparing the reflected light direction with the direction to the
// viewer. Entities with a model or skeleton use their own light direction; other surfaces use the
// fixed lightOrigin, so their direction has to be worked out and normalised per vertex.
void RB_CalcSpecularAlpha(byte (*colors)[4]) {
  const trRefEntity_t* ent = Entity();
  bool entityLight = ent && (ent->entity.model || ent->entity.skeletalInstance);
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* v = tess.xyz[i];
    const float* n = tess.normal[i];
    vec3_t light;
    if (entityLight) {
      VectorCopy(ent->lightDirection, light);
    } else {
      VectorSubtract(lightOrigin, v, light);
      float scale = Y_rsqrt(DotProduct(light, light));
      VectorScale(light, scale, light);
    }
    float d = DotProduct(n, light);
    vec3_t reflected, viewer;
    // Mirrors the light about the normal, 2(n·l)n - l, which keeps unit length when both inputs
    // have it. That is why only the viewer vector is normalised in the next step.
    for (int k = 0; k < 3; k++) reflected[k] = n[k] * 2 * d - light[k];
    VectorSubtract(backEnd.orient.viewOrigin, v, viewer);
    float l = DotProduct(reflected, viewer) * Y_rsqrt(DotProduct(viewer, viewer));
    if (!(l >= 0.0f)) {
      colors[i][3] = 0;
    } else {
      // The fourth power narrows the highlight: 0.5 becomes 0.0625, or alpha 15. The cap covers
      // values at or just above 1 from inexact normalisation.
      float b = l * l * l * l * 255.0f;
      colors[i][3] = b >= 255.0f ? 255 : static_cast<byte>(static_cast<int>(b));
    }
  }
}

// Only the upper end is clamped, so v must not be negative.
static byte LitComponent(float v) { return v > 255.0f ? 255 : static_cast<byte>(static_cast<int>(v)); }

void RB_CalcDiffuseColor(byte (*colors)[4]) {
  const trRefEntity_t* ent = Entity();
  if (!ent) return;
  for (int i = 0; i < tess.numVertexes; i++) {
    float incoming = DotProduct(tess.normal[i], ent->lightDirection);
    // Vertices turned away from the light get the packed ambient colour as it is, including its
    // fourth byte; lit vertices get alpha 255. With ambient 40, directed 200 and incoming 0.5 a
    // lit channel comes to 140.
    if (incoming <= 0) {
      std::memcpy(colors[i], &ent->ambientLightPacked, 4);
      continue;
    }
    for (int k = 0; k < 3; k++) colors[i][k] = LitComponent(ent->ambientLight[k] + incoming * ent->directedLight[k]);
    colors[i][3] = 255;
  }
}

void RB_CalcDiffuseEntityColor(byte (*colors)[4]) {
  const trRefEntity_t* ent = Entity();
  if (!ent) return;
  const byte* tint = ent->entity.color;
  for (int i = 0; i < tess.numVertexes; i++) {
    float incoming = DotProduct(tess.normal[i], ent->lightDirection);
    for (int k = 0; k < 3; k++) {
      float lit = ent->ambientLight[k];
      if (incoming > 0) {
        lit += incoming * ent->directedLight[k];
        // The sum is capped before the tint is applied, so an overbright vertex still shows the
        // entity's colour. A lit value of 140 with tint 128 gives 70.
        if (lit > 255.0f) lit = 255.0f;
      }
      colors[i][k] = static_cast<byte>(static_cast<int>(lit * tint[k] / 255.0f));
    }
    colors[i][3] = tint[3];
  }
}

// Radius of the spreading effect, with entity.rotation serving as its start time. After 1000 time
// units it is 45, returned as 2025 so that it can be compared with squared distances without a
// square root.
float RB_DisintegrateRadiusSquared(const trRefEntity_t* ent) {
  float r = (static_cast<float>(backEnd.refdef.time) - ent->entity.rotation) * 0.045f;
  return r * r;
}

static float DistanceSquared(const float* a, const float* b) {
  vec3_t d;
  VectorSubtract(a, b, d);
  return DotProduct(d, d);
}

void RB_CalcDisintegrateColors(byte (*colors)[4], int rgbGen) {
  const trRefEntity_t* ent = Entity();
  if (!ent) return;
  const float radius = RB_DisintegrateRadiusSquared(ent);
  const byte* tint = ent->entity.color;
  // Writes one brightness level with full alpha. The entity tint is applied only for
  // CGEN_LIGHTING_DIFFUSE_ENTITY, where level 111 with tint 128 becomes 55.
  auto grey = [&](byte* c, int level) {
    for (int k = 0; k < 3; k++) c[k] = static_cast<byte>(rgbGen == CGEN_LIGHTING_DIFFUSE_ENTITY ? tint[k] * level / 255 : level);
    c[3] = 255;
  };
  for (int i = 0; i < tess.numVertexes; i++) {
    float d = DistanceSquared(ent->entity.oldOrigin, tess.xyz[i]);
    byte* c = colors[i];
    // The first effect clears alpha inside the radius and draws a black rim and two grey bands
    // beyond it. The offsets 60, 150 and 180 are added to a squared radius, so the bands get
    // thinner as it grows: at radius 45 the black rim ends at about 45.7. If both flags are set
    // this branch wins, and with neither the colours stay unchanged.
    if (ent->entity.renderFlags & REFFX_DISINTEGRATE1) {
      if (d < radius) {
        c[3] = 0;
      } else if (d < radius + 60) {
        c[0] = c[1] = c[2] = 0;
        c[3] = 255;
      } else if (d < radius + 150) {
        grey(c, 111);
      } else if (d < radius + 180) {
        grey(c, 175);
      } else {
        grey(c, 255);
      }
    } else if (ent->entity.renderFlags & REFFX_DISINTEGRATE2) {
      byte v = d < radius ? 0 : 255;
      c[0] = c[1] = c[2] = c[3] = v;
    }
  }
}

// ---- texture coordinates ----------------------------------------------------------------

void RB_CalcFogTexCoords(float (*st)[2]) {
  // Returns without writing st when there is no world or the index is out of range. Unlike in the
  // quick-sprite batcher, index 0 is accepted.
  if (!tr.world || tess.fogNum < 0 || tess.fogNum > tr.world->numFogs) return;
  const worldFog_t* fog = &tr.world->fogs[tess.fogNum];
  const orientationr_t& o = backEnd.orient;
  const orientationr_t& view = backEnd.viewParms.orient;
  vec3_t local;
  VectorSubtract(o.origin, view.origin, local);
  // Builds a linear function giving a vertex's distance in front of the eye, scaled by the fog's
  // texCoordScale. Elements 2, 6 and 10 are the eye-space z row of the column-major matrix,
  // negated because GL looks down negative z.
  float distance[4] = {-o.modelMatrix[2] * fog->texCoordScale, -o.modelMatrix[6] * fog->texCoordScale,
                       -o.modelMatrix[10] * fog->texCoordScale, DotProduct(local, view.axis[0]) * fog->texCoordScale};
  distance[3] += 1.0f / 512;
  float depth[4] = {0, 0, 0, 0};
  float eyeT = 1;
  if (fog->hasVisibleSide) {
    // Expresses the fog plane in the entity's own axes, so vertices can be tested without being
    // transformed. Without a visible side depth stays 0 and eyeT 1, so t ends up as 31/32 for
    // every vertex.
    for (int k = 0; k < 3; k++) depth[k] = DotProduct(fog->visiblePlane, o.axis[k]);
    depth[3] = DotProduct(o.origin, fog->visiblePlane) - fog->visiblePlane[3];
    eyeT = DotProduct(o.viewOrigin, depth) + depth[3];
  }
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* v = tess.xyz[i];
    float s = DotProduct(v, distance) + distance[3];
    float t = DotProduct(v, depth) + depth[3];
    if (eyeT < 0) {
      // With the eye outside the fog plane, t grows with the share of the sight line that lies
      // beyond it. For eyeT -10 and a vertex at 10, half the line is inside and t is 0.5. Results
      // stay between 1/32 and 31/32.
      t = t < 1.0f ? 1.0f / 32 : t * 30.0f / 32 / (t - eyeT) + 1.0f / 32;
    } else {
      t = t < 0 ? 1.0f / 32 : 31.0f / 32;
    }
    // A NaN position shows up in s, and both coordinates are then zeroed so that NaN does not
    // reach the fog lookup.
    if (std::isnan(s)) s = t = 0;
    st[i][0] = s;
    st[i][1] = t;
  }
}

void RB_CalcEnvironmentTexCoords(float (*st)[2]) {
  const trRefEntity_t* ent = Entity();
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* n = tess.normal[i];
    // First-person entities use their light direction in place of the view direction, so their
    // reflection does not depend on where the eye is relative to each vertex.
    if (ent && (ent->entity.renderFlags & REFFX_FIRST_PERSON)) {
      float d = DotProduct(n, ent->lightDirection);
      st[i][0] = n[0] * d - ent->lightDirection[0];
      st[i][1] = n[1] * d - ent->lightDirection[1];
    } else {
      vec3_t viewer;
      VectorSubtract(backEnd.orient.viewOrigin, tess.xyz[i], viewer);
      float scale = Y_rsqrt(DotProduct(viewer, viewer));
      VectorScale(viewer, scale, viewer);
      float d = DotProduct(n, viewer);
      // Half of the reflected view vector 2(n·v)n - v, of which only x and y are kept.
      st[i][0] = n[0] * d - 0.5f * viewer[0];
      st[i][1] = n[1] * d - 0.5f * viewer[1];
    }
  }
}

void RB_CalcTurbulentTexCoords(const waveForm_t* wf, float (*st)[2]) {
  float now = wf->phase + backEnd.refdef.floatTime * wf->frequency;
  for (int i = 0; i < tess.numVertexes; i++) {
    const float* v = tess.xyz[i];
    // The factors make 1024 world units one full wave. The s offset follows x + z and the t offset
    // follows y, and both are added to the coordinates already in st.
    st[i][0] += tr.sinTable[RB_WaveTableIndex(((v[0] + v[2]) * 1.0f / 128 * 0.125f + now) * FUNCTABLE_SIZE)] * wf->amplitude;
    st[i][1] += tr.sinTable[RB_WaveTableIndex((v[1] * 1.0f / 128 * 0.125f + now) * FUNCTABLE_SIZE)] * wf->amplitude;
  }
}

void RB_CalcScaleTexCoords(const float scale[2], float (*st)[2]) {
  for (int i = 0; i < tess.numVertexes; i++) {
    st[i][0] *= scale[0];
    st[i][1] *= scale[1];
  }
}

void RB_CalcScrollTexCoords(const float scroll[2], float (*st)[2]) {
  float s = backEnd.refdef.floatTime * scroll[0];
  float t = backEnd.refdef.floatTime * scroll[1];
  // Keeps only the fraction, so coordinates do not lose float precision as time grows. Speed -0.25
  // at time 3 gives -0.75, which becomes 0.25; on a repeating texture the two look the same.
  s -= std::floor(s);
  t -= std::floor(t);
  for (int i = 0; i < tess.numVertexes; i++) {
    st[i][0] += s;
    st[i][1] += t;
  }
}

void RB_CalcTransformTexCoords(const texModInfo_t* tmi, float (*st)[2]) {
  for (int i = 0; i < tess.numVertexes; i++) {
    // Both inputs are saved first, because the second row still needs the old s after st[i][0] is
    // overwritten.
    float s = st[i][0], t = st[i][1];
    st[i][0] = s * tmi->matrix[0][0] + t * tmi->matrix[1][0] + tmi->translate[0];
    st[i][1] = s * tmi->matrix[0][1] + t * tmi->matrix[1][1] + tmi->translate[1];
  }
}

void RB_CalcRotateTexCoords(float degreesPerSecond, float (*st)[2]) {
  int index = RB_WaveTableIndex(-degreesPerSecond * backEnd.refdef.floatTime * FUNCTABLE_SIZE / 360.0f);
  float sinValue = tr.sinTable[index];
  // Cosine is read from the sine table a quarter cycle ahead, with the mask wrapping past the end.
  float cosValue = tr.sinTable[(index + FUNCTABLE_SIZE / 4) & (FUNCTABLE_SIZE - 1)];
  texModInfo_t tmi = {};
  tmi.matrix[0][0] = cosValue;
  tmi.matrix[1][0] = -sinValue;
  // The translation keeps the texture's centre fixed: (0.5, 0.5) maps to itself at any angle.
  tmi.translate[0] = 0.5f - 0.5f * cosValue + 0.5f * sinValue;
  tmi.matrix[0][1] = sinValue;
  tmi.matrix[1][1] = cosValue;
  tmi.translate[1] = 0.5f - 0.5f * sinValue - 0.5f * cosValue;
  RB_CalcTransformTexCoords(&tmi, st);
}

void RB_CalcStretchTexCoords(const waveForm_t* wf, float (*st)[2]) {
  // The inverse makes a larger wave value enlarge the image. A value of 2 gives p = 0.5 and
  // translation 0.25, so coordinates 0..1 become 0.25..0.75 around the fixed centre.
  float p = 1.0f / EvalWaveForm(wf);
  texModInfo_t tmi = {};
  tmi.matrix[0][0] = p;
  tmi.matrix[1][1] = p;
  tmi.translate[0] = tmi.translate[1] = 0.5f - 0.5f * p;
  RB_CalcTransformTexCoords(&tmi, st);
}

// ---- one stage ------------------------------------------------------------------------------

void RB_ComputeColors(const shaderStage_t* stage) { RB_ComputeColorsAs(stage, stage->rgbGen, stage->alphaGen); }

// Takes the generators as arguments so that a caller can replace the stage's own. The colour
// switch must run first: several of its cases write all four bytes, which would overwrite an alpha
// computed earlier.
void RB_ComputeColorsAs(const shaderStage_t* stage, int rgbGen, int alphaGen) {
  byte (*colors)[4] = tess.stageColors;
  const int n = tess.numVertexes;
  const float light = tr.identityLight;
  switch (rgbGen) {
    case CGEN_IDENTITY: std::memset(colors, 255, static_cast<size_t>(n) * 4); break;
    // Keeps whatever stageColors already holds.
    case CGEN_SKIP: break;
    case CGEN_ENTITY: RB_CalcColorFromEntity(colors); break;
    case CGEN_ONE_MINUS_ENTITY: RB_CalcColorFromOneMinusEntity(colors); break;
    case CGEN_EXACT_VERTEX: std::memcpy(colors, tess.vertexColors, static_cast<size_t>(n) * 4); break;
    case CGEN_VERTEX:
      if (light == 1.0f) {
        std::memcpy(colors, tess.vertexColors, static_cast<size_t>(n) * 4);
      } else {
        for (int i = 0; i < n; i++) {
          // Only the colour channels are dimmed by identityLight; vertex alpha is copied in full.
          for (int k = 0; k < 3; k++) colors[i][k] = static_cast<byte>(static_cast<int>(tess.vertexColors[i][k] * light));
          colors[i][3] = tess.vertexColors[i][3];
        }
      }
      break;
    case CGEN_ONE_MINUS_VERTEX:
      // Writes three channels only, so alpha is left to the alpha generator.
      for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) {
          int v = 255 - tess.vertexColors[i][k];
          colors[i][k] = static_cast<byte>(light == 1.0f ? v : static_cast<int>(v * light));
        }
      }
      break;
    case CGEN_WAVEFORM: RB_CalcWaveColor(&stage->rgbWave, colors); break;
    case CGEN_LIGHTING_DIFFUSE: RB_CalcDiffuseColor(colors); break;
    case CGEN_LIGHTING_DIFFUSE_ENTITY: RB_CalcDiffuseEntityColor(colors); break;
    case CGEN_FOG:
      if (tr.world && tess.fogNum >= 0 && tess.fogNum <= tr.world->numFogs) {
        for (int i = 0; i < n; i++) std::memcpy(colors[i], &tr.world->fogs[tess.fogNum].packedColor, 4);
      }
      break;
    case CGEN_CONST:
      for (int i = 0; i < n; i++) std::memcpy(colors[i], stage->constColor, 4);
      break;
    case CGEN_LIGHTMAPSTYLE:
      for (int i = 0; i < n; i++) std::memcpy(colors[i], &styleColors[stage->lightStyle % MAX_LIGHT_STYLES], 4);
      break;
    default: std::memset(colors, tr.identityLightByte, static_cast<size_t>(n) * 4); break;
  }

  // Marks the cases in which AGEN_IDENTITY keeps the alpha byte just written. For CGEN_VERTEX at
  // full light that byte is the vertex alpha; at any other light level it is replaced by 255.
  const bool colourHasAlpha = rgbGen == CGEN_IDENTITY || rgbGen == CGEN_LIGHTING_DIFFUSE ||
                              (rgbGen == CGEN_VERTEX && light == 1.0f);
  switch (alphaGen) {
    case AGEN_IDENTITY:
      if (!colourHasAlpha) {
        for (int i = 0; i < n; i++) colors[i][3] = 255;
      }
      break;
    case AGEN_ENTITY: RB_CalcAlphaFromEntity(colors); break;
    case AGEN_ONE_MINUS_ENTITY: RB_CalcAlphaFromOneMinusEntity(colors); break;
    case AGEN_VERTEX:
      for (int i = 0; i < n; i++) colors[i][3] = tess.vertexColors[i][3];
      break;
    case AGEN_ONE_MINUS_VERTEX:
      for (int i = 0; i < n; i++) colors[i][3] = static_cast<byte>(255 - tess.vertexColors[i][3]);
      break;
    case AGEN_LIGHTING_SPECULAR: RB_CalcSpecularAlpha(colors); break;
    case AGEN_WAVEFORM: RB_CalcWaveAlpha(&stage->alphaWave, colors); break;
    case AGEN_PORTAL: {
      const float range = tess.shader ? tess.shader->portalRange : 0;
      for (int i = 0; i < n; i++) {
        vec3_t d;
        VectorSubtract(tess.xyz[i], backEnd.viewParms.orient.origin, d);
        // Alpha rises with distance from the view origin: 128 units with range 256 gives 127.
        // Without a shader the range is 0, and the division yields infinity, which clamps to 255.
        colors[i][3] = ClampUnitToByte(VectorLength(d) / range);
      }
      break;
    }
    case AGEN_BLEND:
      // With vertex colours the alpha already copied from the vertex is kept instead of the blend
      // weight.
      if (rgbGen == CGEN_VERTEX) break;
      for (int i = 0; i < n; i++) colors[i][3] = tess.blendAlphas[i][stage->order & 3];
      break;
    case AGEN_CONST:
      for (int i = 0; i < n; i++) colors[i][3] = stage->constColor[3];
      break;
    default: break;  // skip, dot and one minus dot
  }
}

namespace {

// Each vertex's colour channels from first to last times what the fog lets through.
void ModulateByFog(byte (*colors)[4], int first, int last) {
  static float st[SHADER_MAX_VERTEXES][2];
  RB_CalcFogTexCoords(st);
  for (int i = 0; i < tess.numVertexes; i++) {
    const float f = 1.0f - R_FogFactor(st[i][0], st[i][1]);
    for (int k = first; k <= last; k++) colors[i][k] = static_cast<byte>(static_cast<int>(colors[i][k] * f));
  }
}

}  // namespace

void RB_CalcModulateColorsByFog(byte (*colors)[4]) { ModulateByFog(colors, 0, 2); }
void RB_CalcModulateAlphasByFog(byte (*colors)[4]) { ModulateByFog(colors, 3, 3); }
void RB_CalcModulateRGBAsByFog(byte (*colors)[4]) { ModulateByFog(colors, 0, 3); }

void RB_ComputeTexCoords(const shaderStage_t* stage) {
  for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
    const textureBundle_t* bundle = &stage->bundle[b];
    float (*st)[2] = tess.stageTexCoords[b];
    const int n = tess.numVertexes;
    switch (bundle->tcGen) {
      // Leaves the whole function, so later bundles are not computed either.
      case TCGEN_BAD: return;
      case TCGEN_IDENTITY: std::memset(st, 0, sizeof(float) * 2 * static_cast<size_t>(n)); break;
      case TCGEN_LIGHTMAP:
      case TCGEN_LIGHTMAP1:
      case TCGEN_LIGHTMAP2:
      case TCGEN_LIGHTMAP3:
      case TCGEN_TEXTURE: {
        // Slot 0 holds the base coordinates and the lightmap sets follow from slot 1. The
        // subtraction relies on the TCGEN_LIGHTMAP values being consecutive.
        const int slot = bundle->tcGen == TCGEN_TEXTURE ? 0 : bundle->tcGen - TCGEN_LIGHTMAP + 1;
        for (int i = 0; i < n; i++) {
          st[i][0] = tess.texCoords[i][slot][0];
          st[i][1] = tess.texCoords[i][slot][1];
        }
        break;
      }
      case TCGEN_ENVIRONMENT_MAPPED:
        if (r_environmentMapping && r_environmentMapping->integer) {
          RB_CalcEnvironmentTexCoords(st);
        } else {
          std::memset(st, 0, sizeof(float) * 2 * static_cast<size_t>(n));
        }
        break;
      case TCGEN_FOG: RB_CalcFogTexCoords(st); break;
      case TCGEN_VECTOR:
        // Without vectors st keeps its old contents, and the modifiers below still run on them.
        if (!bundle->tcGenVectors) break;
        for (int i = 0; i < n; i++) {
          st[i][0] = DotProduct(tess.xyz[i], bundle->tcGenVectors[0]);
          st[i][1] = DotProduct(tess.xyz[i], bundle->tcGenVectors[1]);
        }
        break;
      default: break;
    }
    // Modifiers build on each other's results, so their order matters: scaling by 2 after a scroll
    // of 0.25 shifts the image by 0.5.
    for (int m = 0; m < bundle->numTexMods; m++) {
      const texModInfo_t* tm = &bundle->texMods[m];
      switch (tm->type) {
        // The break only leaves the switch, so m is pushed to the limit to end the loop as well.
        case TMOD_NONE: m = TR_MAX_TEXMODS; break;
        case TMOD_TRANSFORM: RB_CalcTransformTexCoords(tm, st); break;
        case TMOD_TURBULENT: RB_CalcTurbulentTexCoords(&tm->wave, st); break;
        case TMOD_SCROLL: RB_CalcScrollTexCoords(tm->translate, st); break;
        // The translate field is reused by type: here it holds the two scale factors, for
        // TMOD_SCROLL the speeds, and for TMOD_ROTATE the degrees per second in its first element.
        case TMOD_SCALE: RB_CalcScaleTexCoords(tm->translate, st); break;
        case TMOD_STRETCH: RB_CalcStretchTexCoords(&tm->wave, st); break;
        case TMOD_ROTATE: RB_CalcRotateTexCoords(tm->translate[0], st); break;
        case TMOD_ENTITY_TRANSLATE:
          // The entity's texCoord is treated as a scroll speed and multiplied by time, not added
          // as a fixed offset.
          if (Entity()) RB_CalcScrollTexCoords(Entity()->entity.texCoord, st);
          break;
        default:
          ri.Error(ERR_DROP, "ERROR: unknown texmod '%d' in shader '%s'\n", tm->type, BatchShaderName());
      }
    }
  }
}
