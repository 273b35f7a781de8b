// The renderer started once on the real window (Mesa under Xvfb) for a benchmark program, over
// the fake engine services, in 640 x 480 with the given shader scripts.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "renderer/tr_local.h"
#include "support/console_state.h"
#include "support/fake_refimport.h"

// A full-window view from the origin down +x, with no world.
inline refdef_t BenchViewDownX() {
  refdef_t fd{};
  fd.width = glConfig.vidWidth;
  fd.height = glConfig.vidHeight;
  fd.fovX = 90;
  fd.fovY = 73.74f;
  VectorSet(fd.viewAxis[0], 1, 0, 0);
  VectorSet(fd.viewAxis[1], 0, 1, 0);
  VectorSet(fd.viewAxis[2], 0, 0, 1);
  fd.viewFlags = VIEWFLAG_NO_WORLD;
  return fd;
}

// Scripts by path below shaders/; the renderer needs at least one to start.
inline rendererExport_t* StartBenchRenderer(const std::map<std::string, std::string>& scripts = {{"empty.shader", ""}}) {
  static rendererImport_t imports;
  ResetConsoleState();
  fakeri::Reset();
  for (const auto& [name, text] : scripts) fakeri::Files()["shaders/" + name] = text;
  Cvar_Get("r_mode", "3", CVAR_ARCHIVE | CVAR_LATCH);
  Cvar_Get("r_clear", "0", CVAR_CHEAT);
  imports = fakeri::Table();
  rendererExport_t* re = GetRefAPI(REF_API_VERSION, &imports);
  glconfig_t config;
  CapturePrints([&] { re->BeginRegistration(&config); });
  return re;
}

struct BenchQuad {
  float x, y;
};

// The quads, size units square on the 640 x 480 screen, sent straight to GL from client arrays
// in batches of as many quads as one engine batch holds, with whatever texture is bound: the
// peer the renderer's own 2D drawing is measured against.
inline void DrawQuadsDirect(const std::vector<BenchQuad>& quads, float size, GLubyte shade) {
  constexpr int kBatch = 249;
  static std::vector<float> xyz(kBatch * 4 * 4), st(kBatch * 4 * 2);
  static std::vector<GLubyte> rgba(kBatch * 4 * 4);
  static std::vector<GLuint> indexes(kBatch * 6);
  std::fill(rgba.begin(), rgba.end(), shade);
  RB_SetGL2D();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 16, xyz.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
  glTexCoordPointer(2, GL_FLOAT, 0, st.data());
  const int total = static_cast<int>(quads.size());
  for (int first = 0; first < total; first += kBatch) {
    const int n = std::min(kBatch, total - first);
    for (int q = 0; q < n; q++) {
      const BenchQuad& quad = quads[first + q];
      const float c[4][4] = {{quad.x, quad.y, 0, 0}, {quad.x + size, quad.y, 1, 0},
                             {quad.x + size, quad.y + size, 1, 1}, {quad.x, quad.y + size, 0, 1}};
      for (int v = 0; v < 4; v++) {
        float* p = &xyz[(q * 4 + v) * 4];
        p[0] = c[v][0];
        p[1] = c[v][1];
        p[2] = 0;
        st[(q * 4 + v) * 2] = c[v][2];
        st[(q * 4 + v) * 2 + 1] = c[v][3];
      }
      const GLuint order[6] = {3, 0, 2, 2, 0, 1};
      for (int k = 0; k < 6; k++) indexes[q * 6 + k] = q * 4 + order[k];
    }
    glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, indexes.data());
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glFinish();
}
