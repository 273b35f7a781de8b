// The renderer's public face: GetRefAPI and the interface tables it exchanges.
#pragma once

#include "core/core.h"
#include "shared/tr_public.h"
