// The test module's skeletal character: the demo figure, made and posed by the game half
// through the engine's skeletal forwarders and kept in its savegames, its arms swinging
// between held out and turned down; the client half draws it in front of the player start.
#include "g_character.h"

#include <cstring>

#include "shared/cg_public.h"
#include "shared/tr_public.h"

namespace {

const gameimport_t* imports;
const gameimport_t* skeletalImports;
CTholk2Info_v figure;
qhandle_t figureModel;  // the client half's handle for drawing
const char* const kFigureFile = "models/demo/figure.glm";
constexpr unsigned kChunk = ('T' << 24) | ('H' << 16) | ('K' << 8) | '2';

// The skeletal slots are there only when a renderer runs.
bool Skeletal() { return imports && imports->TheTholk2InfoArray && imports->TheTholk2InfoArray(); }

}  // namespace

// The instance records reach the registry through this; the module has no engine code.
ITholk2InfoArray* TheTholk2InfoArray() { return skeletalImports->TheTholk2InfoArray(); }

void GSetSkeletalImports(const gameimport_t* gi) { skeletalImports = gi; }

void GCharacterStart(const gameimport_t* gi) {
  imports = gi;
  figure = CTholk2Info_v();
  if (!gi->Cvar_VariableIntegerValue("cg_demoCharacter") || !Skeletal()) return;
  if (!gi->T2API_PrecacheTholk2Model(kFigureFile) || gi->T2API_InitTholk2Model(figure, kFigureFile, 0, 0, 0, 0, 0) != 0) {
    figure = CTholk2Info_v();
    return;
  }
  // Frames 0 (arms out) and 1 (arms down), a frame a second, looping back.
  gi->T2API_SetBoneAnim(&figure[0], "model_root", 0, 2, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.05f, 0, -1, 0);
}

void GCharacterStop() {
  if (figure.Handle() && Skeletal()) imports->T2API_CleanTholk2Models(figure);
  figure = CTholk2Info_v();
}

void GCharacterWrite() {
  if (figure.Handle() && Skeletal()) imports->T2API_SaveTholk2Models(figure);
}

void GCharacterRead() {
  void* block = nullptr;
  const int length = imports->ReadFromSaveGameOptional(kChunk, nullptr, 0, &block);
  if (!block) return;
  if (Skeletal()) imports->T2API_LoadTholk2Models(figure, static_cast<char*>(block), length);
  imports->Free(block);
}

CTholk2Info_v* GCharacterInstance() { return &figure; }

void CgCharacterStart(cgTrap_t trap) {
  figureModel = 0;
  if (!figure.Handle()) return;
  figureModel = static_cast<qhandle_t>(trap(CG_R_REGISTERMODEL, reinterpret_cast<intptr_t>(kFigureFile), 0, 0, 0, 0));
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
  if (!figureModel || !figure.Handle()) return;
  // In front of the player start (-256, 0, 24), facing it: axes that undo the skeletal
  // system's quarter turn, so the arms spread across the view.
  const float origin[3] = {-160, 0, 0};
  refEntity_t ent = CgSkeletalEntity(figureModel, &figure, origin);
  ent.axis[0][1] = -1;
  ent.axis[1][0] = 1;
  ent.axis[2][2] = 1;
  trap(CG_R_ADDREFENTITYTOSCENE, reinterpret_cast<intptr_t>(&ent), 0, 0, 0, 0);
}

void CgCharacterStop() { figureModel = 0; }
