// A tessellator batch for the skeletal back end's tests: arrays of the batch's sizes and an
// overflow check that records what it was asked and flushes as the renderer's would.
#pragma once

#include <utility>
#include <vector>

#include "skeletal/skeletal.h"

struct TestBatch {
  uint32_t indexes[6000];
  float xyz[1000][4], normal[1000][4], st[1000][5][2];
  byte colors[1000][4];
  int numIndexes = 0, numVertexes = 0, colorsPreset = 0;
  t2Batch_t batch;
  static inline TestBatch* active = nullptr;
  static inline std::vector<std::pair<int, int>> overflowChecks;
  TestBatch() {
    active = this;
    overflowChecks.clear();
    batch = t2Batch_t{indexes, &numIndexes, xyz, normal, &st[0][0][0], 10, colors, &colorsPreset, &numVertexes,
                      Check};
  }
  static void Check(int v, int i) {
    overflowChecks.push_back({v, i});
    if (active->numVertexes + v > 999 || active->numIndexes + i > 5999) active->numVertexes = active->numIndexes = 0;
  }
};
