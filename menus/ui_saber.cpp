// The saber files as the menus read them (all of "ext_data/sabers" joined into one text), the
// look-ups of single saber properties, colour and type names, and the sabers of the previews:
// attached to the character's hands and their blades drawn as a glow and a core line.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "menus/ui_local.h"

// One zero-terminated text that UI_SaberLoadParms fills and UI_SaberParseParm searches anew for
// each property. Before the load it is empty, so look-ups report their key as absent and callers
// use their defaults.
char SaberParms[SABER_PARMS_SIZE];
qboolean ui_saber_parms_parsed = qfalse;

namespace {

qhandle_t saberGlowShaders[6];
qhandle_t saberLineShaders[6];

// The position in this list is the colour number: TranslateSaberColor returns it and UI_DoSaber
// uses it to pick from both shader arrays, so the three must keep the same order and length.
const char* const saberColorNames[6] = {"red", "orange", "yellow", "green", "blue", "purple"};

// The table is passed without a count, so the null name at its end has to stay last.
const stringID_table_t saberTypeTable[] = {
    {"SABER_SINGLE", SABER_SINGLE}, {"SABER_STAFF", SABER_STAFF},     {"SABER_DAGGER", SABER_DAGGER},
    {"SABER_BROAD", SABER_BROAD},   {"SABER_PRONG", SABER_PRONG},     {"SABER_ARC", SABER_ARC},
    {"SABER_SAI", SABER_SAI},       {"SABER_CLAW", SABER_CLAW},       {"SABER_LANCE", SABER_LANCE},
    {"SABER_STAR", SABER_STAR},     {"SABER_TRIDENT", SABER_TRIDENT}, {"SABER_DRAV_SWORD", SABER_DRAV_SWORD},
    {nullptr, 0},
};

// A float of a saber key, negative values counting as 0; the fallback when the key is absent.
float NonNegativeParm(const char* saber, const char* key, float fallback) {
  char value[64];
  if (!UI_SaberParseParm(saber, key, value, sizeof(value))) return fallback;
  const double d = std::atof(value);
  // A double such as 1e50 is finite but does not fit a float, and converting it would be
  // undefined, so it takes the fallback like nan and inf. Text without digits reads as 0 and "-5"
  // ends up as 0 too.
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return fallback;  // no number, no value
  const float f = static_cast<float>(d);
  return f < 0 ? 0 : f;
}

// The key for the whole saber serves as the fallback for the key of one blade. Blades count from 0
// but keys from 1: with saberLength 32 and saberLength2 20, blade 0 finds no saberLength1 and gets
// 32, while blade 1 gets 20.
float BladeParm(const char* saber, int blade, const char* key, float fallback) {
  float v = NonNegativeParm(saber, key, fallback);
  return NonNegativeParm(saber, va("%s%d", key, blade + 1), v);
}

// A random number in -1..1, fresh for each call.
float Jitter() { return 2.0f * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) - 0.5f); }

}  // namespace

// Registers names such as "gfx/effects/sabers/red_glow". Until this has run the handles are 0, so
// it must come before the first UI_DoSaber.
void UI_CacheSaberGlowGraphics() {
  for (int i = 0; i < 6; i++) {
    saberGlowShaders[i] = ui.R_RegisterShader(va("gfx/effects/sabers/%s_glow", saberColorNames[i]));
    saberLineShaders[i] = ui.R_RegisterShader(va("gfx/effects/sabers/%s_line", saberColorNames[i]));
  }
}

// Reads each file, shrinks it in place and appends it to SaberParms. A file that cannot be read is
// reported and skipped; running out of space is fatal.
void UI_SaberLoadParms() {
  ui_saber_parms_parsed = qtrue;
  UI_CacheSaberGlowGraphics();
  // Starting from an empty text makes a second call replace the earlier content instead of adding
  // to it.
  SaberParms[0] = 0;
  int total = 0;

  char list[2048];
  const int count = ui.FS_GetFileList("ext_data/sabers", ".sab", list, sizeof(list));
  const char* name = list;
  // The list holds zero-terminated names back to back, so the next name starts one past the
  // terminator of this one. The step sits in the loop header so that the continue below takes it
  // as well.
  for (int i = 0; i < count; i++, name += std::strlen(name) + 1) {
    const char* path = va("ext_data/sabers/%s", name);
    void* buffer = nullptr;
    const int length = ui.FS_ReadFile(path, &buffer);
    if (length < 0 || !buffer) {
      Com_Printf("UI_SaberLoadParms: error reading %s\n", name);
      continue;
    }
    char* text = static_cast<char*>(buffer);
    // Groups of two files must not run together: "}" then a name.
    const bool separate = total > 0 && SaberParms[total - 1] == '}';
    // The shrinking comes before the size check, so a file counts only with the length that is
    // really copied.
    const int compressed = COM_Compress(text);
    // The separator and the terminating zero count against the buffer as well.
    if (total + (separate ? 1 : 0) + compressed + 1 > SABER_PARMS_SIZE) {
      // The buffer is released first because a fatal error does not come back here. The copy below
      // depends on that: it makes no check of its own.
      ui.FS_FreeFile(buffer);
      ui.Error(ERR_FATAL, "UI_SaberLoadParms: ran out of space before reading %s\n(you must make the .sab files smaller)",
                name);
    }
    if (separate) SaberParms[total++] = ' ';
    std::memcpy(SaberParms + total, text, compressed);
    total += compressed;
    // The text is terminated after each file, so it is a complete string even if the files that
    // follow cannot be read.
    SaberParms[total] = 0;
    ui.FS_FreeFile(buffer);
  }
}

// Walks the groups of the form name { key value ... } until one bears saberName, then reads it
// line by line until the first token of a line is the key. The value is written only when qtrue is
// returned; otherwise the caller's buffer keeps what it held.
qboolean UI_SaberParseParmIn(const char* text, const char* saberName, const char* key, char* value, int size) {
  if (!text || !saberName || !saberName[0] || !key || !value || size < 1) return qfalse;
  const char* p = text;
  qboolean found = qfalse;
  MenuParseSession session("UI_SaberParseParm", saberName);
  // Without a parse session nothing may be parsed, so the look-up ends as if the key were absent.
  if (!session) return qfalse;
  for (;;) {
    const char* token = COM_ParseExt(&p, qtrue);
    if (!token[0]) break;  // the end of the text
    if (Y_stricmp(token, saberName) != 0) {
      // The whole group of another saber is jumped over, so a key or value inside it that equals
      // saberName is not taken for the start of a group.
      SkipBracedSection(&p);
      if (!p) break;
      continue;
    }
    token = COM_ParseExt(&p, qtrue);
    if (!token[0]) {
      Com_Printf("unexpected EOF\n");
      break;
    }
    if (Y_stricmp(token, "{") != 0) {
      Com_Printf("required string '%s' missing\n", "{");
      break;
    }
    for (;;) {
      token = COM_ParseExt(&p, qtrue);
      if (!token[0]) {
        Com_Printf("^1ERROR: unexpected EOF while parsing '%s'\n", saberName);
        break;
      }
      // The closing brace ends the search, so a key missing here is not picked up from the next
      // saber.
      if (Y_stricmp(token, "}") == 0) break;
      if (Y_stricmp(token, key) == 0) {
        const char* v = "";
        COM_ParseString(&p, &v);
        // The copy is cut to size and leaves the parser's own storage behind. The key counts as
        // found even when its value is empty, which is why UI_SaberAttachToChar also tests the
        // first character.
        Y_strncpyz(value, v, size);
        found = qtrue;
        break;
      }
      // Dropping the rest of the line keeps the values of other keys from being compared with the
      // key.
      SkipRestOfLine(&p);
      if (!p) {
        Com_Printf("^1ERROR: unexpected EOF while parsing '%s'\n", saberName);
        break;
      }
    }
    break;  // only the first group of a name counts
  }
  return found;
}

qboolean UI_SaberParseParm(const char* saberName, const char* key, char* value, int size) {
  return UI_SaberParseParmIn(SaberParms, saberName, key, value, size);
}

qboolean UI_SaberProperNameForSaber(const char* saber, char* out, int size) {
  return UI_SaberParseParm(saber, "name", out, size);
}
qboolean UI_SaberModelForSaber(const char* saber, char* out, int size) {
  return UI_SaberParseParm(saber, "saberModel", out, size);
}
qboolean UI_SaberSkinForSaber(const char* saber, char* out, int size) {
  return UI_SaberParseParm(saber, "customSkin", out, size);
}
qboolean UI_SaberTypeForSaber(const char* saber, char* out, int size) {
  return UI_SaberParseParm(saber, "saberType", out, size);
}

// An absent key means one blade, and the number is held to 1..MAX_BLADES: "0" or a word gives 1.
int UI_SaberNumBladesForSaber(const char* saber) {
  char value[64];
  if (!UI_SaberParseParm(saber, "numBlades", value, sizeof(value))) return 1;
  const int n = std::atoi(value);
  return n < 1 ? 1 : n > MAX_BLADES ? MAX_BLADES : n;
}

// Blades from bladeStyle2Start on obey noBlade2, the ones before it noBlade. With bladeStyle2Start
// 1, blade 0 asks noBlade and blade 1 asks noBlade2; when it is absent or 0, noBlade rules them
// all. A blade is drawn unless its key holds a number other than 0.
qboolean UI_SaberShouldDrawBlade(const char* saber, int blade) {
  if (!saber || !saber[0]) return qtrue;
  char value[64] = "";
  int style2Start = 0;
  if (UI_SaberParseParm(saber, "bladeStyle2Start", value, sizeof(value))) style2Start = std::atoi(value);
  value[0] = 0;
  const char* key = style2Start > 0 && blade >= style2Start ? "noBlade2" : "noBlade";
  if (UI_SaberParseParm(saber, key, value, sizeof(value)) && value[0] && std::atoi(value) != 0) return qfalse;
  return qtrue;
}

float UI_SaberBladeLengthForSaber(const char* saber, int blade) { return BladeParm(saber, blade, "saberLength", 40); }
float UI_SaberBladeRadiusForSaber(const char* saber, int blade) { return BladeParm(saber, blade, "saberRadius", 3); }

int TranslateSaberColor(const char* name) {
  // The remainder is at most 32766, and 32766 * 5 / 32768 is 4 in whole numbers, so the result
  // runs from 1 to 5 and colour 0, red, is never drawn by lot.
  if (name && Y_stricmp(name, "random") == 0) return ((std::rand() % 32767) * 5) / 32768 + 1;
  for (int i = 0; i < 6; i++) {
    if (name && Y_stricmp(name, saberColorNames[i]) == 0) return i;
  }
  // Unknown names and null end here, so callers always get a usable colour.
  return SABER_BLUE;
}

int TranslateSaberType(const char* name) {
  const int type = name ? GetIDForString(saberTypeTable, name) : -1;
  return type < 0 ? SABER_SINGLE : type;
}

// Reads the chosen saber and swaps it when it does not suit the selected moves title: 1 to 4 need
// a saber of the single type, 5 needs another type, and other indices leave the choice alone. A
// staff under title 2 becomes "single_1", a single saber under title 5 "dual_1". The buffer must
// hold MAX_QPATH characters.
void UI_GetSaberForMenu(char* saberName, int second) {
  saberName[0] = 0;
  DC->getCvarString(second ? "g_saber2" : "g_saber", saberName, MAX_QPATH);
  const int style = uiInfo.movesTitleIndex;
  if (style < 1 || style > 5) return;
  char typeName[64];
  // A saber without a saberType, or one that is not in the files, counts as unsuitable for titles
  // 1 to 5 and is replaced.
  const bool typed = UI_SaberTypeForSaber(saberName, typeName, sizeof(typeName));
  const bool single = typed && TranslateSaberType(typeName) == SABER_SINGLE;
  if (style <= 4 && !single) Y_strncpyz(saberName, "single_1", MAX_QPATH);
  if (style == 5 && (!typed || single)) Y_strncpyz(saberName, "dual_1", MAX_QPATH);
}

// Model 0 of the item is the character. Old sabers are removed first and the new ones added after
// it; UI_SaberDrawBlades later looks for the first saber in slot 1 and the second in slot 2.
void UI_SaberAttachToChar(itemDef_t* item) {
  if (!item || !DC->t2IsValid(item->tholk2)) return;
  for (int m = 2; m >= 1; m--) {
    if (DC->t2GetModel(item->tholk2, m)) DC->t2RemoveModel(item->tholk2, m);
  }
  // The same test stands in UI_SaberDrawBlades; the two must agree, or blades would be drawn for a
  // saber that was not attached.
  const int sabers = uiInfo.movesTitleIndex == 4 ? 2 : 1;
  for (int i = 0; i < sabers; i++) {
    char saber[MAX_QPATH];
    UI_GetSaberForMenu(saber, i);
    if (!saber[0]) continue;
    char model[MAX_QPATH];
    if (!UI_SaberModelForSaber(saber, model, sizeof(model)) || !model[0]) continue;
    const int m = DC->t2InitModel(item->tholk2, model, 0, 0, 0, 0, 0);
    // Slot 0 belongs to the character, so a saber just added can only have a positive index.
    if (m <= 0) continue;
    CTholk2Info* saberModel = DC->t2GetModel(item->tholk2, m);
    CTholk2Info* character = DC->t2GetModel(item->tholk2, 0);
    if (!saberModel || !character) continue;
    char skin[MAX_QPATH];
    if (UI_SaberSkinForSaber(saber, skin, sizeof(skin)) && skin[0]) {
      DC->t2SetSkin(saberModel, DC->registerSkin(skin), 0);
    } else {
      // With no skin of its own the saber gets -1 in place of a registered skin handle.
      DC->t2SetSkin(saberModel, -1, 0);
    }
    const int bolt = DC->t2AddBolt(character, i == 0 ? "*r_hand" : "*l_hand");
    if (DC->t2AttachModel) DC->t2AttachModel(saberModel, character, bolt, 0);
  }
}

// Draws one blade as two entities from the same record: first the glow, then the fields that
// differ are changed for the core line.
void UI_DoSaber(const vec3_t origin, const vec3_t dir, float length, float lengthMax, float radius, int color) {
  // Besides hiding stubs, this bounds the division below: at length 0.5 the factor peaks at 1 + 2
  // / 0.5 = 5.
  if (length < 0.5f) return;
  qhandle_t glow = 0, line = 0;
  // A colour outside the table leaves both shaders at 0 instead of reading past the arrays.
  if (color >= 0 && color < 6) {
    glow = saberGlowShaders[color];
    line = saberLineShaders[color];
  }
  // A blade still growing glows wider.
  const float factor = lengthMax > length ? 1.0f + 2.0f / length : 1.0f;
  // The flicker is 7.5 percent of the radius. At radius 3 and factor 1 the range is 0.225, so the
  // glow varies between 2.55 and 3 and the core line between 0.775 and 1.225.
  const float range = radius * 0.075f;

  refEntity_t saber{};
  saber.reType = REFENT_BLADE_GLOW;
  VectorCopy(origin, saber.origin);
  VectorCopy(dir, saber.axis[0]);
  saber.color[0] = saber.color[1] = saber.color[2] = saber.color[3] = 255;
  saber.shader = glow;
  saber.radius = ((radius - range) + Jitter() * range) * factor;
  saber.rotation = length;  // the glow's length
  DC->addRefEntityToScene(&saber);

  saber.reType = REFENT_LINE;
  // The line runs from the tip back to a point one dir behind the base, so the core starts inside
  // the hilt. With origin 0, dir (1,0,0) and length 40 it spans x from 40 to -1.
  VectorMA(origin, length, dir, saber.origin);
  VectorSubtract(origin, dir, saber.oldOrigin);
  saber.shader = line;
  saber.radius = (radius / 3 + Jitter() * range) * factor;
  DC->addRefEntityToScene(&saber);
}

// Finds where the blade sits on model m by its bolt, takes the base and direction out of the
// bolt's matrix and hands them to UI_DoSaber. Blades count from 0.
void UI_SaberDrawBlade(itemDef_t* item, const char* saberName, int m, int type, const vec3_t origin, float angle,
                       int blade) {
  // The blades turn with the model they belong to.
  const bool saberOnly = (item->flags & (ITF_ISSABER | ITF_ISSABER2)) && !(item->flags & ITF_ISCHARACTER);
  const vec3_t angles = {saberOnly ? angle : 0, saberOnly ? 0 : angle, saberOnly ? 90.0f : 0};
  // The slot is checked against the model count because a saber may have failed to attach, while
  // UI_SaberDrawBlades asks for its slot all the same.
  if (!DC->t2IsValid(item->tholk2) || DC->t2ModelCount(item->tholk2) <= m) return;
  CTholk2Info* model = DC->t2GetModel(item->tholk2, m);
  if (!model) return;

  // The first saber of a preview takes the first colour, the second saber the second.
  const bool first = (item->flags & ITF_ISCHARACTER) ? m == 1 : (item->flags & ITF_ISSABER) != 0;
  char colorName[64];
  DC->getCvarString(first ? "ui_saber_color" : "ui_saber2_color", colorName, sizeof(colorName));
  const int color = TranslateSaberColor(colorName);
  const float length = UI_SaberBladeLengthForSaber(saberName, blade);
  const float radius = UI_SaberBladeRadiusForSaber(saberName, blade);

  // Blade 0 belongs to the tag "*blade1", blade 1 to "*blade2", and so on.
  int bolt = DC->t2AddBolt(model, va("*blade%d", blade + 1));
  bool improvised = false;
  if (bolt < 0) {
    improvised = true;
    // Without a tag per blade, each blade starts from the same "*flash" bolt, or from bolt 0, and
    // UI_SaberImproviseBlade has to move them apart.
    bolt = DC->t2AddBolt(model, "*flash");
    if (bolt < 0) bolt = 0;
  }
  mdxaBone_t matrix;
  const vec3_t scale = {0, 0, 0};
  DC->t2GetBoltMatrix(item->tholk2, m, bolt, &matrix, angles, origin, DC->realTime, nullptr, scale);
  vec3_t base, dir, axisA, axisB;
  DC->t2GiveMeVectorFromMatrix(matrix, ORIGIN, base);
  DC->t2GiveMeVectorFromMatrix(matrix, NEGATIVE_X, dir);
  // The two side axes serve only the improvised placement.
  DC->t2GiveMeVectorFromMatrix(matrix, NEGATIVE_Y, axisA);
  DC->t2GiveMeVectorFromMatrix(matrix, POSITIVE_Z, axisB);

  if (improvised) UI_SaberImproviseBlade(type, blade, DC->xscale, base, dir, axisA, axisB);
  if (type == SABER_DRAV_SWORD) return;
  // The length is passed as its own maximum too, so the factor for a growing blade stays 1 in the
  // previews.
  if (length >= 0.5f) UI_DoSaber(base, dir, length, length, radius, color);
}

// Moves base and dir in place from the shared starting point to where this blade belongs; s scales
// the offsets. The side axes a and b are used as scratch space, so the caller must not rely on
// them afterwards. Blade numbers without a branch stay at the starting point.
void UI_SaberImproviseBlade(int type, int blade, float s, vec3_t base, vec3_t dir, vec3_t a, vec3_t b) {
  switch (type) {
    case SABER_STAFF:
      if (blade == 1) {
        // The second blade leaves the other end of the hilt. The direction is turned before the
        // shift: with s 1, base 0 and dir (1,0,0), dir becomes (-1,0,0) and base (-16,0,0).
        VectorScale(dir, -1, dir);
        VectorMA(base, 16 * s, dir, base);
      }
      break;
    case SABER_BROAD:
      if (blade == 0) VectorMA(base, -s, a, base);
      else if (blade == 1) VectorMA(base, s, a, base);
      break;
    case SABER_PRONG:
      if (blade == 0) VectorMA(base, -3 * s, a, base);
      else if (blade == 1) VectorMA(base, 3 * s, a, base);
      break;
    case SABER_ARC: {
      vec3_t n;
      // The arc fans out along the diagonal between the side axes, so a is replaced by the
      // normalised a - b. For a (0,1,0) and b (0,0,1) that is about (0, 0.71, -0.71).
      VectorSubtract(a, b, n);
      if (VectorLength(n) > 0.0001f) VectorNormalize(n);
      VectorCopy(n, a);
      if (blade == 0) {
        // The shift uses the old direction, so it must come before dir is mixed. The mix of 0.75
        // and 0.25 is not normalised: for axes at right angles its length is about 0.79, which
        // makes a core line of 40 reach about 31.6.
        VectorMA(base, 8 * s, dir, base);
        VectorScale(a, 0.25f, a);
        VectorScale(dir, 0.75f, dir);
        VectorAdd(dir, a, dir);
      } else if (blade == 1) {
        VectorScale(a, 0.75f, a);
        VectorScale(dir, 0.25f, dir);
        VectorAdd(dir, a, dir);
      } else if (blade == 2) {
        // Blades 2 and 3 start behind the base, and their negative share of dir points them
        // backwards.
        VectorMA(base, -8 * s, dir, base);
        VectorScale(a, 0.75f, a);
        VectorScale(dir, -0.25f, dir);
        VectorAdd(dir, a, dir);
      } else if (blade == 3) {
        VectorMA(base, -16 * s, dir, base);
        VectorScale(a, 0.25f, a);
        VectorScale(dir, -0.75f, dir);
        VectorAdd(dir, a, dir);
      }
      break;
    }
    case SABER_SAI:
      if (blade == 1) VectorMA(base, -3 * s, a, base);
      else if (blade == 2) VectorMA(base, 3 * s, a, base);
      break;
    case SABER_CLAW:
      // The three claws share a shift forward and along b; blade 0 stays in the middle while 1 and
      // 2 move 2 * s to either side.
      if (blade >= 0 && blade <= 2) {
        VectorMA(base, 2 * s, dir, base);
        VectorMA(base, 2 * s, b, base);
        if (blade == 1) VectorMA(base, 2 * s, a, base);
        if (blade == 2) VectorMA(base, -2 * s, a, base);
      }
      break;
    case SABER_STAR:
      if (blade == 0) {
        VectorMA(base, 8 * s, dir, base);
      } else if (blade == 1 || blade == 2 || blade == 4 || blade == 5) {
        // The signs spread the blades round a circle. As shares of dir and b, blade 1 gets (0.33,
        // 0.67), blade 2 (-0.33, 0.67), blade 4 (-0.33, -0.67) and blade 5 (0.33, -0.67); blades 0
        // and 3 take the two ends of dir.
        const float bScale = blade <= 2 ? 0.67f : -0.67f;
        const float dScale = blade == 1 || blade == 5 ? 0.33f : -0.33f;
        VectorScale(b, bScale, b);
        VectorScale(dir, dScale, dir);
        VectorAdd(dir, b, dir);
        VectorMA(base, 8 * s, dir, base);
      } else if (blade == 3) {
        VectorScale(dir, -1, dir);
        VectorMA(base, 8 * s, dir, base);
      }
      break;
    case SABER_TRIDENT:
      if (blade == 0) {
        VectorMA(base, 24 * s, dir, base);
      } else if (blade == 1 || blade == 2) {
        VectorMA(base, 24 * s, dir, base);
        VectorMA(base, blade == 1 ? -6 * s : 6 * s, a, base);
      } else if (blade == 3) {
        // The rear blade moves back along the old direction and only then turns round; in the
        // other order it would land in front.
        VectorMA(base, -32 * s, dir, base);
        VectorScale(dir, -1, dir);
      }
      break;
    default:
      break;
  }
}

// Collects the saber names with their model slots, then draws each blade that is not hidden. An
// item flagged neither as a character nor as a saber leaves the count at 0 and draws nothing.
void UI_SaberDrawBlades(itemDef_t* item, const vec3_t origin, float angle) {
  if (!item) return;
  char names[2][MAX_QPATH] = {"", ""};
  int models[2] = {0, 0};
  int sabers = 0;
  if (item->flags & ITF_ISCHARACTER) {
    sabers = uiInfo.movesTitleIndex == 4 ? 2 : 1;
    for (int i = 0; i < sabers; i++) {
      UI_GetSaberForMenu(names[i], i);
      // Slot 0 is the character itself, so the sabers follow in 1 and 2.
      models[i] = i + 1;
    }
  } else if (item->flags & (ITF_ISSABER | ITF_ISSABER2)) {
    sabers = 1;
    // A lone saber is model 0 of its own item, which is what models[0] already holds. Its name
    // comes from the preview cvars, without the swap that UI_GetSaberForMenu makes.
    DC->getCvarString(item->flags & ITF_ISSABER ? "ui_saber" : "ui_saber2", names[0], sizeof(names[0]));
  }
  for (int i = 0; i < sabers; i++) {
    if (!names[i][0]) continue;
    const int blades = UI_SaberNumBladesForSaber(names[i]);
    char typeName[64] = "";
    UI_SaberTypeForSaber(names[i], typeName, sizeof(typeName));
    const int type = TranslateSaberType(typeName);
    for (int blade = 0; blade < blades; blade++) {
      if (UI_SaberShouldDrawBlade(names[i], blade)) UI_SaberDrawBlade(item, names[i], models[i], type, origin, angle, blade);
    }
  }
}
