// The handler chain of the fault layer, the same on both tiers: each tier
// hooks the system's exception delivery in and translates thread contexts.
#pragma once
#include "platform/faults.h"

// Per tier, called with the chain lock held: hooks the system in (once) so
// the chain runs; false when it cannot.
bool fault_install_locked();
// Per tier, called with the chain lock held before a last handler is set:
// hooks in whatever runs it; false when it cannot (the handler is not set).
bool fault_install_unhandled_locked();

bool fault_chain_empty();
// Runs the chain in order until a handler continues execution; true then.
bool fault_run_chain(plat_fault* f);
bool fault_has_unhandled();
// Runs the last handler, if one is set; true when it continues execution.
bool fault_run_unhandled(plat_fault* f);
