// A level's light: the colour shift of its stored colours, the lightmap pictures, the
// worldspawn's settings and the light grid with its cell index.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "renderer/tr_bsp.h"

namespace {

// A grid with more cells than this cannot come from a well-formed file of any size we load.
constexpr double MAX_GRID_CELLS = 1 << 24;

// Reads all three channels before it writes, so in and out may be the same bytes, as the in-place
// overload relies on. When the shift pushes a channel past 255, all three are scaled by the
// largest, which keeps the hue where clamping each channel would bleach it. With shift 1, (200,
// 100, 50) becomes (400, 200, 100) and is stored as (255, 127, 63).
void ShiftRGB(const byte* in, byte* out) {
  const int shift = r_mapOverBrightBits->integer - tr.overbrightShift;
  int r = in[0], g = in[1], b = in[2];
  // A negative shift has no meaning: colours are then kept as stored.
  if (shift > 0) {
    r <<= shift;
    g <<= shift;
    b <<= shift;
  }
  const int max = std::max(r, std::max(g, b));
  if (max > 255) {
    r = r * 255 / max;
    g = g * 255 / max;
    b = b * 255 / max;
  }
  out[0] = static_cast<byte>(r);
  out[1] = static_cast<byte>(g);
  out[2] = static_cast<byte>(b);
}

// The false-colour view of a lightmap's brightness (r_lightmap 2).
void IntensityTexel(const byte* in, byte* out, float& maxIntensity) {
  // The weights add up to more than 1, so a bright texel can pass 255; white comes to about 275
  // and takes the fixed purple below.
  float i = 0.33f * in[0] + 0.685f * in[1] + 0.063f * in[2];
  if (i > 255) {
    out[0] = 127, out[1] = 0, out[2] = 127;
    maxIntensity = std::max(maxIntensity, 1.0f);
    return;
  }
  i /= 255;
  maxIntensity = std::max(maxIntensity, i);
  // The range 0 to 1 is cut into five bands: k picks the pair of channels and f runs from 0 to 1
  // inside the band. Brightness 0.3 gives h = 1.5, k = 1 and f = 0.5, so c is (0.25, 0.5, 0) and
  // the bytes are 63, 127, 0. Case 5 is reached only at exactly 1.
  const float h = 5 * i;
  const int k = static_cast<int>(std::floor(h));
  const float f = h - k, t = 0.5f * f, q = 0.5f * (1 - f);
  float c[3];
  switch (k) {
    case 0: c[0] = 0.5f, c[1] = t, c[2] = 0; break;
    case 1: c[0] = q, c[1] = 0.5f, c[2] = 0; break;
    case 2: c[0] = 0, c[1] = 0.5f, c[2] = t; break;
    case 3: c[0] = 0, c[1] = q, c[2] = 0.5f; break;
    case 4: c[0] = t, c[1] = 0, c[2] = 0.5f; break;
    case 5: c[0] = 0.5f, c[1] = 0, c[2] = q; break;
    default: c[0] = c[1] = c[2] = 0; break;
  }
  for (int j = 0; j < 3; j++) out[j] = static_cast<byte>(c[j] * 255);
}

}  // namespace

void R_ColorShiftLightingBytes(const byte in[4], byte out[4]) {
  ShiftRGB(in, out);
  out[3] = in[3];
}

void R_ColorShiftLightingBytes(byte inout[3]) { ShiftRGB(inout, inout); }

void R_LoadLightmaps(LevelSource& src, world_t* w) {
  // Only the main world restarts the numbering; any other world appends its lightmaps after those
  // already counted.
  if (w == &s_worldData) tr.lightmapCount = 0;
  const lump_t& l = src.lumps[LUMP_LIGHTMAPS];
  constexpr int bytes = LIGHTMAP_SIZE * LIGHTMAP_SIZE * 3;
  // Whole pictures only: a partial one at the end of the lump is left out.
  const int count = l.filelen / bytes;
  if (!count) return;
  if (tr.lightmapCount + count > MAX_LIGHTMAPS)
    ri.Error(ERR_DROP, "LoadMap: %s has too many lightmaps (%i after %i, at most %i in a level)", src.name,
              count, tr.lightmapCount, MAX_LIGHTMAPS);

  R_IssuePendingRenderCommands();
  // LitSurface adds this base to the lightmap numbers in the file, so it and the count are set
  // even when vertex lighting returns before any picture is made.
  w->firstLightmap = tr.lightmapCount;
  tr.lightmapCount += count;
  if (r_vertexLight->integer) return;

  std::vector<byte> picture(LIGHTMAP_SIZE * LIGHTMAP_SIZE * 4);
  float maxIntensity = 0;
  for (int i = 0; i < count; i++) {
    const byte* in = src.image + l.fileofs + static_cast<int64_t>(i) * bytes;
    for (int t = 0; t < LIGHTMAP_SIZE * LIGHTMAP_SIZE; t++) {
      byte* out = &picture[t * 4];
      if (r_lightmap->integer == 2) {
        IntensityTexel(in + t * 3, out, maxIntensity);
      } else {
        ShiftRGB(in + t * 3, out);
      }
      out[3] = 255;
    }
    char name[MAX_QPATH];
    // The name carries the running number, not i, so worlds loaded under the same tr.worldPath do
    // not produce the same name twice.
    Com_sprintf(name, sizeof(name), "$%s/lightmap%d", tr.worldPath, w->firstLightmap + i);
    tr.lightmapImages[w->firstLightmap + i] =
        R_CreateImage(name, picture.data(), LIGHTMAP_SIZE, LIGHTMAP_SIZE, GL_RGBA, qfalse, qfalse,
                      r_ext_compressed_lightmaps->integer ? qtrue : qfalse, GL_CLAMP);
  }
  if (r_lightmap->integer == 2)
    ri.Printf(PRINT_ALL, "Brightest lightmap value: %d\n", static_cast<int>(maxIntensity * 255));
}

void R_LoadEntities(const char* text, int length, world_t* w) {
  // Defaults go in before any parsing, because an empty or malformed text returns early and
  // R_LoadLightGrid divides by the cell size.
  VectorSet(w->gridCellSize, 64, 64, 128);
  tr.farClipDistance = 12000;

  // The lump need not end its text, and the parser reads to a terminator.
  std::string copy(text, static_cast<size_t>(std::max(length, 0)));
  const char* p = copy.c_str();
  COM_BeginParseSession();
  // The destructor closes the parse session on every way out, the early return included.
  struct EndSession {
    ~EndSession() { COM_EndParseSession(); }
  } end;

  const char* token = COM_ParseExt(&p, qtrue);
  if (!*token || *token != '{') return;
  for (;;) {
    char key[MAX_TOKEN_CHARS];
    token = COM_ParseExt(&p, qtrue);
    if (!*token || *token == '}') break;
    // The key is copied out so that it outlives the next COM_ParseExt call, which fetches the
    // value.
    Y_strncpyz(key, token, sizeof(key));
    const char* value = COM_ParseExt(&p, qtrue);
    if (!*value || *value == '}') break;

    if (!Y_stricmp(key, "distanceCull")) {
      // sscanf leaves the target alone when the value is no number, so the default distance then
      // stays.
      sscanf(value, "%f", &tr.farClipDistance);
    } else if (!Y_stricmp(key, "linFogStart")) {
      float start;
      if (sscanf(value, "%f", &start) == 1) tr.rangedFogValue = -start;
    } else if (!Y_stricmp(key, "gridsize")) {
      float size[3];
      // n limits the loop to the parts that were read: "32 32" changes x and y and leaves z at
      // 128.
      const int n = sscanf(value, "%f %f %f", &size[0], &size[1], &size[2]);
      // A cell of no size (or a negative one) would divide by zero: such a part is ignored.
      for (int j = 0; j < n && j < 3; j++)
        if (size[j] > 0 && std::isfinite(size[j])) w->gridCellSize[j] = size[j];
    }
  }
}

void R_LoadLightGrid(LevelSource& src, world_t* w) {
  // Cleared first so that each early return leaves the level without a grid; R_LoadLightGridArray
  // tests this pointer. The submodels and the worldspawn's cell size must be in place before this
  // call.
  w->gridPoints = nullptr;
  w->numGridPoints = 0;
  if (w->numBModels < 1) return;
  const bmodel_t& world = w->bmodels[0];
  double cells = 1;
  for (int j = 0; j < 3; j++) {
    const double size = w->gridCellSize[j];
    w->gridInverseCellSize[j] = static_cast<float>(1.0 / size);
    // Grid points lie on multiples of the cell size inside the world's bounds. Size 64 with bounds
    // -100 to 200 gives origin -64, top 192 and (192 + 64) / 64 + 1 = 5 points.
    const double origin = size * std::ceil(world.bounds[0][j] / size);
    const double top = size * std::floor(world.bounds[1][j] / size);
    const double count = (top - origin) / size + 1;
    // Bounds that are not numbers, or a grid too large for any index, leave the level unlit.
    if (!std::isfinite(count) || count < 1 || count > MAX_GRID_CELLS) return;
    w->gridOrigin[j] = static_cast<float>(origin);
    w->gridCounts[j] = static_cast<int>(count);
    // The product is kept in a double, since three counts that each pass the limit could together
    // overflow an int.
    cells *= w->gridCounts[j];
  }
  if (cells > MAX_GRID_CELLS) return;

  const lump_t& l = src.lumps[LUMP_LIGHTGRID];
  w->numGridPoints = l.filelen / LIGHTGRID_RECORD_BYTES;
  w->gridPoints = src.Alloc<byte>(l.filelen, TAG_HUNKALLOC, false);
  std::memcpy(w->gridPoints, src.image + l.fileofs, l.filelen);
  for (int i = 0; i < w->numGridPoints; i++) {
    byte* rec = w->gridPoints + i * LIGHTGRID_RECORD_BYTES;
    // Eight RGB triples, the first 24 bytes of the record, are shifted in place; anything after
    // them stays as stored.
    for (int c = 0; c < 8; c++) R_ColorShiftLightingBytes(rec + 3 * c);
  }
}

void R_LoadLightGridArray(LevelSource& src, world_t* w) {
  const lump_t& l = src.lumps[LUMP_LIGHTARRAY];
  if (!w->gridPoints) {
    w->numGridCells = 0;
    return;
  }
  const int64_t cells = static_cast<int64_t>(w->gridCounts[0]) * w->gridCounts[1] * w->gridCounts[2];
  w->numGridCells = static_cast<int>(cells);
  // The index needs one two-byte entry per cell: a 5 x 5 x 3 grid has 75 cells and needs exactly
  // 150 bytes. On a mismatch the grid is dropped, with a warning only if the lump holds something.
  if (l.filelen != 2 * cells) {
    w->gridPoints = nullptr;
    if (l.filelen) ri.Printf(PRINT_WARNING, "WARNING: light grid array mismatch\n");
    return;
  }
  w->gridIndex = src.Alloc<unsigned short>(cells, TAG_HUNKALLOC, false);
  for (int64_t i = 0; i < cells; i++) {
    uint16_t v;
    std::memcpy(&v, src.image + l.fileofs + 2 * i, 2);
    // The swap works on a signed short; the cast back keeps large values positive, so 0xFFFF is
    // compared as 65535 and not as -1.
    w->gridIndex[i] = static_cast<unsigned short>(LittleShort(static_cast<short>(v)));
    // Like an index of the wrong size, a bad cell costs the level its grid, not the level.
    if (w->gridIndex[i] >= w->numGridPoints) {
      ri.Printf(PRINT_WARNING, "WARNING: %s: light grid cell %lld names record %i of %i, the light grid is off\n",
                src.name, static_cast<long long>(i), w->gridIndex[i], w->numGridPoints);
      w->gridPoints = nullptr;
      w->gridIndex = nullptr;
      return;
    }
  }
}
