// The one header every translated function includes: the guest register set,
// guest memory, the calling protocol and the helpers for instructions that
// have no plain host form.
#pragma once
#include "runtime/dispatch.h"
#include "runtime/entry_labels.h"
#include "runtime/guest_args.h"
#include "runtime/guest_bits.h"
#include "runtime/guest_call.h"
#include "runtime/guest_calls.h"
#include "vavodo_names.h"
#include "runtime/guest_context.h"
#include "runtime/guest_divide.h"
#include "runtime/guest_frame.h"
#include "runtime/host_calls.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_mmx.h"
#include "runtime/guest_strings.h"
#include "runtime/log_once.h"
#include "runtime/x87.h"
#include "mods/mods_calls.h"
