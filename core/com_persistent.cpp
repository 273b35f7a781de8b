// The persistent data store: sixteen named slots in which one renderer instance leaves a
// block for the next one to pick up. The store never owns the blocks.
#include "core/com_misc.h"

struct persistentData_t {
  void* data;
  unsigned int length;
  char name[MAX_QPATH];
};

static persistentData_t persistentData[MAX_PERSISTENT_DATA_STORES];

int PD_Store(const char* name, void* data, unsigned int length) {
  for (persistentData_t& slot : persistentData) {
    if (!slot.data) {
      slot.data = data;
      slot.length = length;
      Y_strncpyz(slot.name, name ? name : "", sizeof(slot.name));
      return 1;
    }
  }
  Com_Printf("^3WARNING: No persistent data store found.\n");
  return 0;
}

void PD_Clear() {
  for (persistentData_t& slot : persistentData) slot = persistentData_t{};
}

void* PD_Load(const char* name, unsigned int* length) {
  for (persistentData_t& slot : persistentData) {
    // An emptied slot keeps its name and still matches, so a block is handed out only once.
    if (!Y_stricmp(slot.name, name)) {
      if (length) *length = slot.length;
      void* data = slot.data;
      slot.data = nullptr;
      slot.length = 0;
      return data;
    }
  }
  return nullptr;
}
