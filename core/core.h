// The engine core's public face: every other subsystem includes this header only.
#pragma once

#include "shared/q_shared.h"
#include "core/zone.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/com_misc.h"
#include "core/com_print.h"
#include "core/files.h"
#include "core/common.h"
#include "core/msg.h"
#include "core/net.h"
#include "core/stringed.h"
#include "core/generic_parser.h"
