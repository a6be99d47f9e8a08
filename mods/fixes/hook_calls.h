// The hooks' one way to call a guest function from host code: through the
// dispatch (so an override of the target, wrappers included, runs), with
// the caller's registers back afterwards and the callee's eax answered.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/guest_call.h"
#include "runtime/host_calls.h"

// The return address a hook's guest call stores: the game's own call site
// where the hook makes a call the game would make there (the callee may
// tell its callers apart by it), kHostCallReturn (the GameApp frame's site,
// which the overrides recognise as a call made by the host), or
// kNoCallReturn where the callee reads none.
enum : uint32_t { kHostCallReturn = VAVODO_GCALL_RETURN, kNoCallReturn = 0 };

// Calls the guest function at `target` (a fixed address or one held in
// data) with ecx = `self` and the stack words `args`, args.begin() lowest.
inline uint32_t hook_call_guest(uint32_t target, uint32_t return_address, uint32_t self,
                                std::initializer_list<uint32_t> args) {
    return mk_gcall_at(target, return_address, self, static_cast<int>(args.size()), args.begin());
}
