// The test module's skeletal character: the demo figure, registered and posed through the
// engine's skeletal forwarders, its arms swinging between held out and turned down, standing
// in front of the player start.
#include "g_character.h"

#include <cstring>

#include "shared/cg_public.h"
#include "shared/tr_public.h"

namespace {

const gameimport_t* imports;
const gameimport_t* skeletalImports;
CTholk2Info_v figure;
qhandle_t figureModel;

}  // namespace

// The instance records reach the registry through this; the module has no engine code.
ITholk2InfoArray* TheTholk2InfoArray() { return skeletalImports->TheTholk2InfoArray(); }

void GSetSkeletalImports(const gameimport_t* gi) { skeletalImports = gi; }

void CgCharacterStart(const gameimport_t* gi, cgTrap_t trap) {
  imports = gi;
  figureModel = 0;
  if (!gi || !gi->Cvar_VariableIntegerValue || !gi->Cvar_VariableIntegerValue("cg_demoCharacter")) return;
  if (!gi->TheTholk2InfoArray || !gi->T2API_InitTholk2Model || !gi->T2API_SetBoneAnim) return;
  const char* file = "models/demo/figure.glm";
  figureModel = static_cast<qhandle_t>(trap(CG_R_REGISTERMODEL, reinterpret_cast<intptr_t>(file), 0, 0, 0, 0));
  if (!figureModel || gi->T2API_InitTholk2Model(figure, file, 0, 0, 0, 0, 0) != 0) {
    figureModel = 0;
    return;
  }
  // Frames 0 (arms out) and 1 (arms down), a frame a second, looping back.
  gi->T2API_SetBoneAnim(&figure[0], "model_root", 0, 2, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.05f, 0, -1, 0);
}

refEntity_t CgSkeletalEntity(qhandle_t model, CTholk2Info_v* instance, const float origin[3]) {
  refEntity_t ent;
  std::memset(&ent, 0, sizeof(ent));
  ent.reType = REFENT_MODEL;
  ent.model = model;
  ent.skeletalInstance = instance;
  for (int k = 0; k < 3; k++) ent.origin[k] = ent.oldOrigin[k] = ent.lightOrigin[k] = origin[k];
  ent.radius = 48;
  ent.color[0] = ent.color[1] = ent.color[2] = ent.color[3] = 255;
  return ent;
}

void CgCharacterAdd(cgTrap_t trap) {
  if (!figureModel) return;
  // In front of the player start (-256, 0, 24), facing it: axes that undo the skeletal
  // system's quarter turn, so the arms spread across the view.
  const float origin[3] = {-160, 0, 0};
  refEntity_t ent = CgSkeletalEntity(figureModel, &figure, origin);
  ent.axis[0][1] = -1;
  ent.axis[1][0] = 1;
  ent.axis[2][2] = 1;
  trap(CG_R_ADDREFENTITYTOSCENE, reinterpret_cast<intptr_t>(&ent), 0, 0, 0, 0);
}

void CgCharacterStop() {
  if (figureModel && imports && imports->T2API_CleanTholk2Models) imports->T2API_CleanTholk2Models(figure);
  figureModel = 0;
}
