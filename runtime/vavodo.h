// The one header every translated function includes: the guest register set,
// guest memory, the calling protocol and the helpers for instructions that
// have no plain host form.
#pragma once
#include "runtime/dispatch.h"
#include "runtime/guest_call.h"
#include "vavodo_names.h"
#include "runtime/guest_context.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
