// Placeholder for the tessellator and its stage iterators, which are not built yet: a batch is
// drawn once with its shader's first stage. The tessellator work deletes this file.
#include "renderer/tr_local.h"

shaderCommands_t tess;

void RB_BeginSurface(shader_t* shader, int fogNum) {
  tess.numIndexes = 0;
  tess.numVertexes = 0;
  tess.shader = shader;
  tess.fogNum = fogNum;
  tess.lightMask = 0;
}

void RB_EndSurface() {
  if (tess.numIndexes == 0 || !tess.shader) return;
  const shader_t* shader = tess.shader;
  if (shader->numStages > 0 && shader->stages[0] && shader->stages[0]->active) {
    GL_Bind(shader->stages[0]->bundle[0].image[0]);
    GL_State(shader->stages[0]->stateBits);
  }
  qgl.EnableClientState(GL_COLOR_ARRAY);
  qgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  qgl.VertexPointer(3, GL_FLOAT, 16, tess.xyz);
  qgl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.vertexColors);
  qgl.TexCoordPointer(2, GL_FLOAT, sizeof(tess.texCoords[0]), tess.texCoords);
  qgl.DrawElements(GL_TRIANGLES, tess.numIndexes, GL_UNSIGNED_INT, tess.indexes);
  qgl.DisableClientState(GL_COLOR_ARRAY);
  qgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  backEnd.pc.c_vertexes += tess.numVertexes;
  backEnd.pc.c_indexes += tess.numIndexes;
  backEnd.pc.c_totalIndexes += tess.numIndexes;
  backEnd.pc.c_shaders++;
  tess.numIndexes = 0;
  tess.numVertexes = 0;
}
