// Checked calls: with g_vavodo_checked on, every call through vavodo_call,
// vavodo_icall, vavodo_ijump, vavodo_call_guest and mk_gcall takes one
// out-of-line path that substitutes test overrides, compares what the callee
// removed from the stack and the x87 stack with its manifest row, and records
// each (return address, callee) pair. Off, a call costs one predictable branch.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/dispatch.h"

// On in every test program (the harness sets it); in the game program only
// with VAVODO_ABI_CHECK=1.
extern int g_vavodo_checked;

// Runs `fn`, whose return address is already on the guest stack; `address` is
// the callee's guest address, 0 when only the host function is known.
void vavodo_checked_run(vavodo_fn fn, uint32_t address);

// Test overrides by guest address (consulted only while checked calls are on).
int vavodo_test_override_set(uint32_t address, vavodo_fn fn);
vavodo_fn vavodo_test_override(uint32_t address);
void vavodo_test_overrides_clear();
// Removes every override that `fn` answers (a fake that goes away).
void vavodo_test_overrides_remove(vavodo_fn fn);

// Mismatch reports, the first per address: "[ABI] ..." lines. The hook, when
// set, receives the line instead of standard error.
extern void (*g_vavodo_abi_report)(const char* line);
void vavodo_abi_reports_clear();

// A call that reached no routine: an indirect target that does not resolve or
// is not code ("[ICALL] ..."), a kernel slot with no bridge ("[KERNEL] ...").
// Standard error has the full report (once, or every tenfold); the hook above,
// when set, also receives this one line at every occurrence, so a test sees
// the calls its routine lost.
void vavodo_unresolved_report(const char* line);

struct vavodo_call_pair {
    uint32_t return_address;
    uint32_t callee;
    // Whether the callee's own host function ran at least once for this pair
    // (0 while a test override stood in for it at every call).
    uint32_t body_ran;
};
// The distinct pairs seen so far (up to a fixed number), in first-seen order.
size_t vavodo_call_pairs(const vavodo_call_pair** pairs);
void vavodo_call_pairs_clear();
// Records a call made outside the checked path (a test's own call of a routine).
void vavodo_call_pair_note(uint32_t return_address, uint32_t callee, int body_ran);
