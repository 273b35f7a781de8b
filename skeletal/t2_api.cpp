// The small entry points of the export table: precaching a model file and one column of a
// bone matrix as a vector.
#include <iterator>

#include "skeletal/t2_local.h"

qhandle_t T2API_PrecacheTholk2Model(const char* fileName) {
  if (!fileName || !t2Models || !t2Models->RegisterModel) return 0;
  return t2Models->RegisterModel(fileName);
}

void T2API_GiveMeVectorFromMatrix(mdxaBone_t& matrix, Eorientations orientation, vec3_t& out) {
  // Orientation -> column and sign; the table's order is the enum's.
  static const struct {
    int column;
    float sign;
  } kColumns[] = {{3, 1}, {0, 1}, {2, 1}, {1, 1}, {0, -1}, {2, -1}, {1, -1}};
  const int o = static_cast<int>(orientation);
  if (o < 0 || o >= static_cast<int>(std::size(kColumns))) return;
  for (int r = 0; r < 3; r++) out[r] = kColumns[o].sign * matrix.matrix[r][kColumns[o].column];
}
