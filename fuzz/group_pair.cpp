// Fuzz target for the group/pair parser: any text parses to a tree (or a failed parse)
// without a crash, an over-read or a hang, and the tree can be walked and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"

namespace {

int Walk(CGPGroup* group, int depth) {
  int items = 0;
  for (CGPValue* pair = group->GetPairs(); pair; pair = pair->GetNext()) {
    items += pair->GetTopValue() ? 2 : 1;
    items += group->FindPair(pair->GetName()) != nullptr;
  }
  for (CGPGroup* sub = group->GetSubGroups(); sub; sub = sub->GetNext()) {
    items += group->FindSubGroup(sub->GetName()) != nullptr;
    items += Walk(sub, depth + 1);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CGenericParser2 parser;
  const char* cursor = text.c_str();
  parser.Parse(&cursor, true, false);
  // A second parse on top of the first exercises adding to an existing tree and its pools.
  cursor = text.c_str();
  parser.Parse(&cursor, false, true);
  Walk(parser.GetBaseParseGroup(), 0);
  return 0;
}
