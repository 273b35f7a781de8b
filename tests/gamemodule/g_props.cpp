// The test module's MD3 prop: the demo crate, registered through the client game's traps and
// added to each frame's scene beside the figure, a quarter turn every two seconds, casting a
// shadow, with a warm dynamic light on the floor beside it, and the portal entity of the room's
// mirror.
#include "g_props.h"

#include <cmath>
#include <cstring>

#include "shared/cg_public.h"
#include "shared/tr_public.h"

namespace {

qhandle_t crateModel;

}  // namespace

void CgPropStart(const gameimport_t* gi, cgTrap_t trap) {
  crateModel = 0;
  if (!gi || !gi->Cvar_VariableIntegerValue || !gi->Cvar_VariableIntegerValue("cg_demoProp")) return;
  const char* file = "models/demo/crate.md3";
  crateModel = static_cast<qhandle_t>(trap(CG_R_REGISTERMODEL, reinterpret_cast<intptr_t>(file), 0, 0, 0, 0));
}

void CgPropAdd(cgTrap_t trap, int time) {
  if (!crateModel) return;
  refEntity_t ent;
  std::memset(&ent, 0, sizeof(ent));
  ent.reType = REFENT_MODEL;
  ent.model = crateModel;
  const float origin[3] = {-150, -56, 40};
  for (int k = 0; k < 3; k++) ent.origin[k] = ent.oldOrigin[k] = ent.lightOrigin[k] = origin[k];
  const float yaw = static_cast<float>(time % 8000) / 8000.0f * 6.2831853f;
  ent.axis[0][0] = std::cos(yaw);
  ent.axis[0][1] = std::sin(yaw);
  ent.axis[1][0] = -std::sin(yaw);
  ent.axis[1][1] = std::cos(yaw);
  ent.axis[2][2] = 1;
  ent.color[0] = ent.color[1] = ent.color[2] = ent.color[3] = 255;
  ent.renderFlags = REFFX_CAST_SHADOW;
  ent.shadowPlaneHeight = 0;  // the room's floor
  trap(CG_R_ADDREFENTITYTOSCENE, reinterpret_cast<intptr_t>(&ent), 0, 0, 0, 0);

  static const float lamp[3] = {-120, 40, 24};
  trap(CG_R_ADDLIGHTTOSCENE, reinterpret_cast<intptr_t>(lamp), VM_FloatToWord(160), VM_FloatToWord(1),
       VM_FloatToWord(0.6f), VM_FloatToWord(0.2f));

  // The mirror on the room's +x wall: a portal surface whose camera is itself.
  refEntity_t mirror;
  std::memset(&mirror, 0, sizeof(mirror));
  mirror.reType = REFENT_PORTAL_SURFACE;
  const float onWall[3] = {508, 0, 256};
  for (int k = 0; k < 3; k++) mirror.origin[k] = mirror.oldOrigin[k] = onWall[k];
  trap(CG_R_ADDREFENTITYTOSCENE, reinterpret_cast<intptr_t>(&mirror), 0, 0, 0, 0);
}
