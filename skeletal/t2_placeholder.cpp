// Placeholder for the parts of the skeletal model system not built yet (precaching,
// savegames): their entry points do nothing visible and report failure; deleted when those
// parts land.
#include "skeletal/t2_local.h"

namespace {

void GiveMeVectorFromMatrix(mdxaBone_t&, Eorientations, vec3_t&) {}
void LoadTholk2Models(CTholk2Info_v&, char*) {}
qhandle_t PrecacheTholk2Model(const char*) { return 0; }
void SaveTholk2Models(CTholk2Info_v&) {}

}  // namespace

void T2_FillPlaceholderExports(rendererExport_t* re) {
  re->GiveMeVectorFromMatrix = GiveMeVectorFromMatrix;
  re->LoadTholk2Models = LoadTholk2Models;
  re->PrecacheTholk2Model = PrecacheTholk2Model;
  re->SaveTholk2Models = SaveTholk2Models;
}
