// Model items: a model or skeletal instance staged as a small scene of its own inside the item,
// turning and lit, with the data pad's chains of demonstrated moves, the character preview's
// lip movement, and the stepping of its bounds and field of view during a model transition.
#include <algorithm>
#include <cmath>

#include "menus/ui_shared.h"

namespace {

// These bounds stand in for a skeletal item whose own bounds are all zero. They are 56 units high,
// which puts the model about 104 units ahead and 4 units down.
const vec3_t kDefaultMins = {-16, -16, -24};
const vec3_t kDefaultMaxs = {16, 16, 32};
// Half the height divided by this gives the viewing distance, so the top and bottom of the bounds
// appear at the same slope, about 15 degrees off the view axis, whatever the model's size.
constexpr float kDistanceDivisor = 0.268f;
constexpr int kRenderFlags = 192;
constexpr float kEntityRadius = 1000;
constexpr float kLightRadius = 500;
constexpr int kJumpFallbackMs = 500;

// The flag is tested before item->tholk2 is touched. The validity slot is optional, so a context
// without it relies on the flag alone.
CTholk2Info* FirstModel(const itemDef_t* item) {
  if (!(item->flags & ITF_MODEL_VALID) || !DC->t2GetModel) return nullptr;
  if (DC->t2IsValid && !DC->t2IsValid(item->tholk2)) return nullptr;
  return DC->t2GetModel(item->tholk2, 0);
}

// Names the item's animation and plays it on a bone; the animation's length in ms, 0 when it
// could not be played.
int PlayAnimation(itemDef_t* item, const char* name, const char* bone, qboolean hold) {
  // The name has to be set on the item first, because the number handed to t2SetAnim below is read
  // back from the model's t2anim.
  ItemParse_model_t2anim_go(item, name);
  CTholk2Info* first = FirstModel(item);
  if (!first || !DC->t2SetAnim) return 0;
  return DC->t2SetAnim(first, bone, Item_Model(item)->t2anim, hold);
}

// A row pairs a finished move with its successor. The sound is a pointer to member, so its handle
// is read from DC->assets when the link is followed and not when the table is built.
struct MoveLink {
  const char* from;
  const char* next;
  qhandle_t menuAssets_t::*sound;  // null: none
};
// Rows are chained by name: BOTH_FORCEJUMP1 leads to BOTH_FORCEINAIR1, which leads to
// BOTH_FORCELAND1. That last name has no row of its own, so the demonstration then returns to its
// base stance.
const MoveLink kMoveChain[] = {
    {"BOTH_FORCEJUMP1", "BOTH_FORCEINAIR1", nullptr},
    {"BOTH_FORCEWALLREBOUND_FORWARD", "BOTH_FORCEINAIR1", nullptr},
    {"BOTH_FORCEINAIR1", "BOTH_FORCELAND1", nullptr},
    {"BOTH_FORCELONGLEAP_START", "BOTH_FORCELONGLEAP_LAND", nullptr},
    {"BOTH_FORCEWALLRUNFLIP_START", "BOTH_FORCEWALLRUNFLIP_END", nullptr},
    {"BOTH_KNOCKDOWN1", "BOTH_GETUP_BROLL_R", &menuAssets_t::datapadmoveRollSound},
    {"BOTH_KNOCKDOWN2", "BOTH_GETUP_BROLL_F", &menuAssets_t::datapadmoveJumpSound},
    {"BOTH_KNOCKDOWN3", "BOTH_FORCE_GETUP_F1", &menuAssets_t::datapadmoveJumpSound},
};

// A number outside the table gives an empty name, which matches no link and so sends a
// demonstration back to its stance.
const char* AnimationName(int number) {
  return number >= 0 && number < MAX_ANIMATIONS ? animTable[number].name : "";
}

// A running demonstration goes on to the move that follows the current one, or back to the
// stance it started from, which ends it.
void MoveDemonstrationStep(itemDef_t* item) {
  // A moveAnimTime of zero means nothing is running; otherwise it is the time at which the current
  // move ends. It lives in DC and not in the item, so there is one demonstration at a time.
  if (!DC->moveAnimTime || DC->moveAnimTime >= DC->realTime) return;
  const char* current = AnimationName(Item_Model(item)->t2anim);
  for (const MoveLink& link : kMoveChain) {
    if (Y_stricmp(current, link.from) != 0) continue;
    if (link.sound && DC->startLocalSound) DC->startLocalSound(DC->assets.*link.sound, 1);
    const bool jump = Y_stricmp(link.from, "BOTH_FORCEJUMP1") == 0 ||
                      Y_stricmp(link.from, "BOTH_FORCEWALLREBOUND_FORWARD") == 0;
    int length = PlayAnimation(item, link.next, "model_root", qtrue);
    // The two jump links stay in the air for 500 ms even when the next animation could not be
    // played. For the other links a zero length lets the following step come as soon as the clock
    // moves on.
    if (length == 0 && jump) length = kJumpFallbackMs;
    DC->moveAnimTime = DC->realTime + length;
    return;
  }
  if (DC->movesBaseAnim) PlayAnimation(item, DC->movesBaseAnim, "model_root", qtrue);
  // Zero marks the demonstration as ended; without it the stance would be started again at each
  // paint.
  DC->moveAnimTime = 0;
}

// A narrow view truncates its field of view to 0, which no projection survives.
float AtLeastOneDegree(float fov) { return std::isfinite(fov) && fov >= 1 ? fov : 1; }

}  // namespace

// Volumes from 1 up pick FACE_TALK1 to FACE_TALK4, so 7 is capped to 4 and takes index 3. The
// value -1 selects FACE_TALK0, while 0 and other negative values leave the face as it is.
void UI_TalkingHead(itemDef_t* item) {
  if (!DC->lipSyncVolume) return;
  const int volume = DC->lipSyncVolume(0);
  const char* animation;
  if (volume >= 1) {
    static const char* const kTalk[] = {"FACE_TALK1", "FACE_TALK2", "FACE_TALK3", "FACE_TALK4"};
    animation = kTalk[std::min(volume, 4) - 1];
  } else if (volume == -1) {
    animation = "FACE_TALK0";
  } else {
    return;
  }
  PlayAnimation(item, animation, "face", qfalse);
}

// A scale of 0 counts as unset and 1 needs no work, so modelScale {0, 1, 2} changes the third axis
// only. The axes are multiplied in place, so a second call on the same entity would scale them
// again.
void UI_ScaleModelAxis(refEntity_t* entity) {
  for (int i = 0; i < 3; i++) {
    const float scale = entity->modelScale[i];
    if (scale == 0 || scale == 1) continue;
    VectorScale(entity->axis[i], scale, entity->axis[i]);
    entity->scaledAxes = 1;
  }
}

void Item_Model_Transition(itemDef_t* item) {
  modelDef_t* model = Item_Model(item);
  windowDef_t& w = item->window;
  if (!model || !(w.flags & WINDOW_INTRANSITIONMODEL) || DC->realTime <= w.nextTime) return;
  // At most one step is taken per call, so a long frame delays the transition instead of making it
  // jump ahead.
  w.nextTime = DC->realTime + w.offsetTime;
  int done = 0;
  for (int i = 0; i < 3; i++) {
    done += UI_StepToward(&model->t2maxs[i], model->t2maxs2[i], model->t2maxsEffect[i]);
    done += UI_StepToward(&model->t2mins[i], model->t2mins2[i], model->t2minsEffect[i]);
  }
  done += UI_StepToward(&model->fov_x, model->fov_x2, model->fov_Effectx);
  done += UI_StepToward(&model->fov_y, model->fov_y2, model->fov_Effecty);
  // Eight is three maxs, three mins and two fields of view. A value that arrived earlier still
  // reports done, so the count reaches eight even when they finish at different times.
  if (done == 8) w.flags &= ~WINDOW_INTRANSITIONMODEL;
}

void Item_Model_Paint(itemDef_t* item) {
  modelDef_t* model = Item_Model(item);
  if (!model || !DC->clearScene || !DC->addRefEntityToScene || !DC->renderScene) return;
  // The step comes before the entity is built, so a newly chosen move shows in this same frame.
  MoveDemonstrationStep(item);
  const bool skeletal = (item->flags & ITF_MODEL_VALID) != 0;

  refdef_t view{};
  view.viewFlags = VIEWFLAG_NO_WORLD;
  // Identity axes at a zero origin make the view look along +x, which is why the model is placed
  // ahead on x.
  for (int i = 0; i < 3; i++) view.viewAxis[i][i] = 1;
  const rectDef_t& r = item->window.rect;
  // The view is inset by one menu unit on each side and then scaled to screen pixels: a width of
  // 100 at an xscale of 2 gives 196.
  view.x = UI_FloatToInt((r.x + 1) * DC->xscale);
  view.y = UI_FloatToInt((r.y + 1) * DC->yscale);
  view.width = UI_FloatToInt((r.w - 2) * DC->xscale);
  view.height = UI_FloatToInt((r.h - 2) * DC->yscale);

  vec3_t mins, maxs;
  if (skeletal) {
    VectorCopy(model->t2mins, mins);
    VectorCopy(model->t2maxs, maxs);
    if (VectorCompare(mins, vec3_origin) && VectorCompare(maxs, vec3_origin)) {
      VectorCopy(kDefaultMins, mins);
      VectorCopy(kDefaultMaxs, maxs);
    }
  } else if (DC->modelBounds) {
    DC->modelBounds(item->asset, mins, maxs);
  } else {
    VectorClear(mins);
    VectorClear(maxs);
  }
  const float len = 0.5f * (maxs[2] - mins[2]);
  // Negating the middle of the vertical bounds brings the model's centre to eye level. The default
  // bounds have their middle at z 4, so their origin is at z -4.
  const vec3_t origin = {len / kDistanceDivisor, 0.5f * (mins[1] + maxs[1]), -0.5f * (mins[2] + maxs[2])};

  // A zero fov_x means unset, and the angle then follows the width: 320 pixels give 45 degrees.
  float fovX = model->fov_x ? model->fov_x : static_cast<float>(UI_FloatToInt(view.width / 640.0f * 90));
  fovX = AtLeastOneDegree(fovX);
  float fovY = model->fov_y;
  if (!fovY) {
    // The vertical angle is derived so that the model keeps its proportions. For 320 by 240 pixels
    // at 90 degrees, x is 320 and the result is about 73.7 degrees.
    const float x = view.width / std::tan(fovX / 360 * static_cast<float>(M_PI));
    fovY = std::atan2(static_cast<float>(view.height), x) * 360 / static_cast<float>(M_PI);
  }
  view.fovX = fovX;
  view.fovY = AtLeastOneDegree(fovY);

  // The scene is emptied before the blades, light and entity are added, so nothing staged for
  // another item is drawn with this one.
  DC->clearScene();
  view.time = DC->realTime;

  refEntity_t ent{};
  float angle = static_cast<float>(model->angle);
  // The speed is in milliseconds per degree: at 50, one second adds 20 degrees, and a larger value
  // turns more slowly. Zero means no turning and must not reach the division.
  if (model->rotationSpeed) angle += static_cast<float>(DC->realTime / model->rotationSpeed);
  // A saber shown by itself is rolled by 90 degrees and turns through pitch; everything else turns
  // through yaw.
  const bool saberOnly = (item->flags & (ITF_ISSABER | ITF_ISSABER2)) && !(item->flags & ITF_ISCHARACTER);
  const vec3_t angles = {saberOnly ? angle : 0, saberOnly ? 0 : angle, saberOnly ? 90.0f : 0};
  vec3_t right;
  AngleVectors(angles, ent.axis[0], right, ent.axis[2]);
  // The entity's second axis points left while AngleVectors yields right, hence the negation.
  VectorSubtract(vec3_origin, right, ent.axis[1]);

  CTholk2Info_v instance(item->tholk2);  // lives until the scene is rendered below
  if (skeletal) {
    ent.skeletalInstance = &instance;
    ent.radius = kEntityRadius;
    ent.skin = model->t2skin;
    if (item->flags & ITF_ISCHARACTER) {
      static const char* const kColour[] = {"ui_char_color_red", "ui_char_color_green", "ui_char_color_blue"};
      for (int i = 0; i < 3; i++) {
        ent.color[i] = static_cast<byte>(DC->getCvarValue ? UI_FloatToInt(DC->getCvarValue(kColour[i])) : 255);
      }
      ent.color[3] = 255;
      UI_TalkingHead(item);
    }
    // The character preview holds its sabers: their blades are drawn as a saber preview's are.
    if ((item->flags & (ITF_ISSABER | ITF_ISSABER2 | ITF_ISCHARACTER)) && DC->drawSaberBlades) {
      // The blades get the same origin and angle as the entity, so they stay attached while the
      // model turns.
      DC->drawSaberBlades(item, origin, angle);
    }
  } else {
    ent.model = item->asset;
  }
  VectorCopy(origin, ent.origin);
  VectorCopy(origin, ent.lightOrigin);
  VectorCopy(origin, ent.oldOrigin);
  ent.renderFlags = kRenderFlags;

  // The light sits at the view point and so falls on the side of the model that faces the viewer.
  if (DC->addLightToScene) DC->addLightToScene(vec3_origin, kLightRadius, 1, 1, 1);
  DC->addRefEntityToScene(&ent);
  DC->renderScene(&view);
}
