// The skeletal model system's public face.
#pragma once

#include "core/core.h"
