// Fills the game module's import table with the forwarders into the renderer's export
// table, and checks the forwarder table against both tables' layouts at compile time.
#include "server/sv_forwarders.h"

#include <cstddef>
#include <type_traits>

#define SV_CHECK_FORWARDER(importSlot, field, exportField, exportSlot)                     \
  static_assert(offsetof(gameimport_t, field) == (importSlot) * sizeof(void*));           \
  static_assert(offsetof(rendererExport_t, exportField) == (exportSlot) * sizeof(void*)); \
  static_assert(std::is_same_v<decltype(gameimport_t::field), decltype(rendererExport_t::exportField)>);
SV_FORWARDERS(SV_CHECK_FORWARDER)
#undef SV_CHECK_FORWARDER

void SV_FillForwarders(gameimport_t* import) {
#define SV_FILL_FORWARDER(importSlot, field, exportField, exportSlot) import->field = &SV_##field;
  SV_FORWARDERS(SV_FILL_FORWARDER)
#undef SV_FILL_FORWARDER
}
