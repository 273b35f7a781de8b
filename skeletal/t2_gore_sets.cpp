// Gore sets by tag: each model with marks refers to one, and instance copies share it by its
// reference count. The marks a set holds are laid and drawn elsewhere.
#include <map>
#include <memory>

#include "skeletal/t2_local.h"

namespace {

std::map<int, std::unique_ptr<CGoreSet>>& GoreSets() {
  static std::map<int, std::unique_ptr<CGoreSet>> sets;
  return sets;
}
int CurrentGoreSet = 1;

}  // namespace

CGoreSet* FindGoreSet(int tag) {
  const auto it = GoreSets().find(tag);
  return it == GoreSets().end() ? nullptr : it->second.get();
}

CGoreSet* NewGoreSet() {
  const int tag = CurrentGoreSet++;
  std::unique_ptr<CGoreSet>& slot = GoreSets()[tag];
  slot = std::make_unique<CGoreSet>(tag);
  return slot.get();
}

void DeleteGoreSet(int tag) {
  const auto it = GoreSets().find(tag);
  if (it == GoreSets().end()) return;
  if (it->second->mRefCount < 2) GoreSets().erase(it);
  else it->second->mRefCount--;
}
