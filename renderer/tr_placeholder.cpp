// Placeholder for the renderer, which is not built yet: it defines the entry points the other
// subsystems call, does nothing visible, and is deleted when the real subsystem lands.
#include "platform/glimp.h"
#include "renderer/renderer.h"

// Every slot is null: callers that test a slot before calling see no renderer.
static rendererExport_t nullExport;

rendererExport_t* GetRefAPI(int, rendererImport_t*) {
  nullExport = rendererExport_t{};
  return &nullExport;
}

// The GL state cache that the platform clears when its window closes.
glStateCache_t glState;
