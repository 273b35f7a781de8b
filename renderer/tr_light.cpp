// Entity lighting: the light grid's eight points around an entity with their light styles,
// the minimum light and the scene's dynamic lights, and the light-at-a-point queries.
#include <cmath>
#include <cstring>

#include "renderer/tr_world.h"

namespace {

void SetWhite(vec3_t ambient, vec3_t directed, vec3_t direction) {
  VectorSet(ambient, 255, 255, 255);
  VectorSet(directed, 255, 255, 255);
  VectorCopy(tr.sunDir, direction);
}

const float* LightOrigin(const trRefEntity_t* ent) {
  return (ent->entity.renderFlags & REFFX_LIGHT_ORIGIN) ? ent->entity.lightOrigin : ent->entity.origin;
}

// Scales v to unit length unless it is too short to have a direction.
void NormalizeIfLong(vec3_t v) {
  const float len = VectorLength(v);
  if (len > 0.0001f) VectorScale(v, 1.0f / len, v);
}

// The light-grid display: at a grid point that lit the sample, an axis model along its light,
// a sprite in its ambient colour sized by its weight, and a line toward its light in its
// directed colour. One record is filled in turn for the three.
void AddGridPointDisplay(const vec3_t point, const vec3_t direction, const byte* rec, float weight) {
  refEntity_t display{};
  display.reType = REFENT_MODEL;
  VectorCopy(point, display.origin);
  vec3_t angles, right;
  vectoangles(direction, angles);
  AngleVectors(angles, display.axis[0], right, display.axis[2]);
  VectorNegate(right, display.axis[1]);
  RE_AddRefEntityToScene(&display);

  display.reType = REFENT_SPRITE;
  display.renderFlags = REFFX_SHORT_DEPTH;
  display.shader = RE_RegisterShader("gfx/misc/debugAmbient");
  display.color[0] = rec[0], display.color[1] = rec[1], display.color[2] = rec[2], display.color[3] = 255;
  display.radius = weight * 50 + 2;
  display.rotation = 0;
  RE_AddRefEntityToScene(&display);

  display.reType = REFENT_LINE;
  display.shader = RE_RegisterShader("gfx/misc/debugArrow");
  display.color[0] = rec[12], display.color[1] = rec[13], display.color[2] = rec[14], display.color[3] = 255;
  VectorCopy(point, display.oldOrigin);
  VectorMA(point, -255 * weight - 2, direction, display.origin);
  display.radius = 1.5f;
  RE_AddRefEntityToScene(&display);
}

// Samples the grid at a point for an entity of this model (-1 shows the grid points it used
// while r_debuglight is set).
void SampleGrid(const vec3_t point, qhandle_t model, vec3_t ambientLight, vec3_t directedLight, vec3_t lightDir) {
  trRefEntity_t ent{};
  VectorCopy(point, ent.entity.origin);
  ent.entity.model = model;
  R_SetupEntityLightingGrid(&ent);
  VectorCopy(ent.ambientLight, ambientLight);
  VectorCopy(ent.directedLight, directedLight);
  VectorCopy(ent.lightDirection, lightDir);
}

}  // namespace

void R_SetupEntityLightingGrid(trRefEntity_t* ent) {
  if ((tr.refdef.viewFlags & VIEWFLAG_VISION_LIGHT) || r_fullbright->integer) {
    SetWhite(ent->ambientLight, ent->directedLight, ent->lightDirection);
    return;
  }
  const world_t* w = tr.world;
  const float* p = LightOrigin(ent);
  int pos[3];
  float frac[3];
  for (int k = 0; k < 3; k++) {
    const float v = (p[k] - w->gridOrigin[k]) * w->gridInverseCellSize[k];
    const float cell = std::floor(v);
    frac[k] = std::isfinite(v) ? v - cell : 0;
    // Clamped as a float first: a point far outside must not overflow the conversion.
    if (!(cell >= 0)) {
      pos[k] = 0;
    } else if (cell >= w->gridCounts[k] - 1) {
      pos[k] = w->gridCounts[k] - 1;
    } else {
      pos[k] = static_cast<int>(cell);
    }
  }

  VectorClear(ent->ambientLight);
  VectorClear(ent->directedLight);
  vec3_t direction = {0, 0, 0};
  float totalFactor = 0;
  const int64_t step[3] = {1, w->gridCounts[0], static_cast<int64_t>(w->gridCounts[0]) * w->gridCounts[1]};
  const int64_t base = pos[0] * step[0] + pos[1] * step[1] + pos[2] * step[2];
  const bool showPoints = r_debugLight->integer && ent->entity.model == -1;

  for (int i = 0; i < 8; i++) {
    float factor = 1;
    int64_t cell = base;
    vec3_t gridPoint;
    for (int k = 0; k < 3; k++) {
      const int corner = pos[k] + ((i >> k) & 1);
      gridPoint[k] = w->gridOrigin[k] + corner * w->gridCellSize[k];
      if (i & (1 << k)) {
        factor *= frac[k];
        cell += step[k];
      } else {
        factor *= 1 - frac[k];
      }
    }
    if (cell >= w->numGridCells) continue;
    const byte* rec = w->gridPoints + LIGHTGRID_RECORD_BYTES * w->gridIndex[cell];
    if (rec[24] == 255) continue;
    totalFactor += factor;

    for (int j = 0; j < MAX_LIGHTMAP_STYLES; j++) {
      const int style = rec[24 + j];
      // Only 64 styles exist: a larger number ends the record's list as 255 does.
      if (style >= MAX_LIGHT_STYLES) break;
      const byte* styleColor = reinterpret_cast<const byte*>(&styleColors[style]);
      for (int c = 0; c < 3; c++) {
        ent->ambientLight[c] += factor * rec[3 * j + c] * styleColor[c] / 255.0f;
        ent->directedLight[c] += factor * rec[12 + 3 * j + c] * styleColor[c] / 255.0f;
      }
    }

    const int lat = rec[28] * 4, lng = rec[29] * 4;
    vec3_t normal;
    normal[0] = tr.sinTable[(lng + 256) & (FUNCTABLE_SIZE - 1)] * tr.sinTable[lat];
    normal[1] = tr.sinTable[lng] * tr.sinTable[lat];
    normal[2] = tr.sinTable[(lat + 256) & (FUNCTABLE_SIZE - 1)];
    VectorMA(direction, factor, normal, direction);
    if (showPoints) AddGridPointDisplay(gridPoint, normal, rec, factor);
  }

  // With corners missing, the ones that count stand in for the whole.
  if (totalFactor > 0 && totalFactor < 0.99f) {
    VectorScale(ent->ambientLight, 1.0f / totalFactor, ent->ambientLight);
    VectorScale(ent->directedLight, 1.0f / totalFactor, ent->directedLight);
  }
  VectorScale(ent->ambientLight, r_ambientScale->value, ent->ambientLight);
  VectorScale(ent->directedLight, r_directedScale->value, ent->directedLight);
  NormalizeIfLong(direction);
  VectorCopy(direction, ent->lightDirection);
}

void R_SetupEntityLighting(const trRefdef_t* refdef, trRefEntity_t* ent) {
  if (ent->lightingComputed) return;
  ent->lightingComputed = qtrue;
  const float* origin = LightOrigin(ent);

  if (!(refdef->viewFlags & VIEWFLAG_NO_WORLD) && tr.world && tr.world->gridPoints) {
    R_SetupEntityLightingGrid(ent);
  } else {
    const float v = tr.identityLight * 150;
    VectorSet(ent->ambientLight, v, v, v);
    VectorSet(ent->directedLight, v, v, v);
    VectorCopy(tr.sunDir, ent->lightDirection);
  }

  const float minLight = tr.identityLight * ((ent->entity.renderFlags & REFFX_MINLIGHT) ? 96 : 32);
  for (int c = 0; c < 3; c++) ent->ambientLight[c] += minLight;

  vec3_t lightDir;
  VectorScale(ent->lightDirection, VectorLength(ent->directedLight), lightDir);
  for (int i = 0; i < refdef->numDlights; i++) {
    const dlight_t& dl = refdef->dlights[i];
    vec3_t dir;
    VectorSubtract(dl.origin, origin, dir);
    const float d = VectorLength(dir);
    if (d > 0.0001f) VectorScale(dir, 1.0f / d, dir);
    // A light closer than 16 units counts as 16 units away.
    const float power = 16 * dl.radius * dl.radius;
    const float dist = std::max(d, 16.0f);
    const float f = power / (dist * dist);
    VectorMA(ent->directedLight, f, dl.color, ent->directedLight);
    VectorMA(lightDir, f, dir, lightDir);
  }

  for (int c = 0; c < 3; c++)
    if (ent->ambientLight[c] > tr.identityLightByte) ent->ambientLight[c] = static_cast<float>(tr.identityLightByte);

  if (r_debugLight->integer) {
    ri.Printf(PRINT_ALL, "amb:%i  dir:%i  direction: (%4.2f, %4.2f, %4.2f)\n",
              static_cast<int>(VectorLength(ent->ambientLight)), static_cast<int>(VectorLength(ent->directedLight)),
              ent->lightDirection[0], ent->lightDirection[1], ent->lightDirection[2]);
  }

  byte packed[4];
  for (int c = 0; c < 3; c++) packed[c] = static_cast<byte>(static_cast<int>(ent->ambientLight[c]));
  packed[3] = 255;
  std::memcpy(&ent->ambientLightPacked, packed, 4);

  NormalizeIfLong(lightDir);
  for (int k = 0; k < 3; k++) ent->lightDirection[k] = DotProduct(lightDir, ent->entity.axis[k]);
}

int R_LightForPoint(const vec3_t point, vec3_t ambientLight, vec3_t directedLight, vec3_t lightDir) {
  if (!tr.world || !tr.world->gridPoints) return 0;
  SampleGrid(point, 0, ambientLight, directedLight, lightDir);
  return 1;
}

qboolean RE_GetLighting(const vec3_t point, vec3_t ambientLight, vec3_t directedLight, vec3_t lightDir) {
  if (!tr.world || !tr.world->gridPoints) {
    SetWhite(ambientLight, directedLight, lightDir);
    return qfalse;
  }
  // 666 in the ambient colour on entry asks for the grid points to be shown.
  SampleGrid(point, ambientLight[0] == 666 ? -1 : 0, ambientLight, directedLight, lightDir);
  return qtrue;
}
