// Guest-address dispatch: the table from guest addresses to host functions,
// the lookups every indirect call makes, and the calling protocol helpers
// that translated code and hand-written overrides use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

// Every translated or replacing function has this type: it works only on the
// thread's guest registers and guest memory.
typedef void (*vavodo_fn)(void);

struct vavodo_entry {
    uint32_t address;
    uint32_t zero;
    vavodo_fn fn;
};

// The dispatch table in force: sorted by address, no duplicates. The game
// program binds its generated table at start-up; tests bind small ones.
extern const vavodo_entry* g_vavodo_table;
extern size_t g_vavodo_table_count;

// The flat form: one slot per guest address from VAVODO_FLAT_BASE.
enum : uint32_t {
    VAVODO_FLAT_BASE = 0x00012000,
    VAVODO_FLAT_COUNT = 0x008DEE92,
};
extern vavodo_fn* g_flat_table;

// What the table lookup reads: the bound table's own entries, one slot per
// guest address from VAVODO_FLAT_BASE, and how many slots it may read
// (VAVODO_FLAT_COUNT once the flat table is built, 0 before: so the lookup's
// one bounds test also sends every address to the binary search until then).
// The slots are the flat table's own unless a manual entry changed one; then
// a second lazily zeroed table of the table's entries alone (only the pages
// the entries touch are committed: for the game's table, whose entries but
// three lie below 0x00170000, under 11.5 MB).
struct vavodo_flat_lookup {
    vavodo_fn* slots;
    uint32_t count;
};
extern vavodo_flat_lookup g_flat_lookup;

// Binds a table (must stay alive). Drops a flat table built from an earlier one.
void vavodo_set_table(const vavodo_entry* entries, size_t count);
// Checks that a table is sorted with no duplicate addresses; prints the first
// offending pair and returns 0 otherwise.
int vavodo_table_is_valid(const vavodo_entry* entries, size_t count);

// The entry at exactly `address` of a sorted table, or null.
vavodo_fn vavodo_table_find(const vavodo_entry* entries, size_t count, uint32_t address);

// Builds the flat table from the bound table with the manual entries folded
// in (a manual entry wins), so that an indirect call resolves with one load.
int vavodo_dispatch_init();
void vavodo_dispatch_shutdown();
// The bound table's entry for a guest address, or null.
vavodo_fn vavodo_lookup_slow(uint32_t address);
// One bounds test and one load once the flat table exists.
inline vavodo_fn vavodo_lookup(uint32_t address) {
    const uint32_t index = address - VAVODO_FLAT_BASE;
    const vavodo_flat_lookup flat = g_flat_lookup;
    if (__builtin_expect(index < flat.count, 1)) return flat.slots[index];
    return vavodo_lookup_slow(address);
}
// The manual table in force: host functions that win over the dispatch
// table's entry at their address (sorted by address, no duplicates; must stay
// alive). Bound with the translated game (vavodo_bind_program); empty in
// programs without it; tests bind small ones. Drops a flat table built
// without it.
extern const vavodo_entry* g_vavodo_manual;
extern size_t g_vavodo_manual_count;
void vavodo_set_manual(const vavodo_entry* entries, size_t count);
// The manual table's entry for a guest address, or null (noted by the call tracer).
vavodo_fn vavodo_lookup_manual(uint32_t address);
vavodo_fn vavodo_lookup_kernel(uint32_t address);
size_t vavodo_get_count();
size_t vavodo_call_all();
uint64_t vavodo_dispatch_flat_bytes();

// The record of indirect calls is in runtime/icall_record.h.

// Guest code range, set by the image loader; g_xbox_code_hi 0 means unknown.
extern uint32_t g_xbox_code_lo;
extern uint32_t g_xbox_code_hi;

void vavodo_icall_fail_log(uint32_t address);
void vavodo_icall_not_code_log(uint32_t address);
void vavodo_unimpl(const char* text, uint32_t address);
// A guest entry that no code reaches was reached through the dispatch table:
// reported and logged (the first few with the stack's code addresses), then
// refused as an unresolved target is: it returns to the caller with eax 0
// and the arguments left on the stack.
void vavodo_unreached_entry(uint32_t address);

// Checked calls (runtime/checked_calls.h): the switch and the out-of-line path.
extern int g_vavodo_checked;
void vavodo_checked_run(vavodo_fn fn, uint32_t address);

// --- calling protocol --------------------------------------------------------

inline void vavodo_push32(uint32_t v) {
    g_esp -= 4;
    wr32(g_esp, v);
}

inline uint32_t vavodo_pop32() {
    uint32_t v = rd32(g_esp);
    g_esp += 4;
    return v;
}

// Direct call: push the guest return address and call; the callee pops it.
inline void vavodo_call(vavodo_fn f, uint32_t return_address) {
    vavodo_push32(return_address);
    if (__builtin_expect(g_vavodo_checked, 0))
        vavodo_checked_run(f, 0);
    else
        f();
}

// Direct tail jump: the current routine ends in a jump into `f`, which
// returns to this routine's caller (nothing pushed). Checked as a call of
// `f`: its row's pops and result, the (return address, callee) pair, a test
// override. The body returns right after it: `vavodo_jump(sub_X); return;`.
inline void vavodo_jump(vavodo_fn f) {
    if (__builtin_expect(g_vavodo_checked, 0))
        vavodo_checked_run(f, 0);
    else
        f();
}

// Guest `ret n`: removes the return address and n argument bytes.
inline void vavodo_ret(uint32_t arg_bytes = 0) {
    g_esp += 4 + arg_bytes;
}

// What an indirect call or jump to `target` runs: a test override (checked
// calls only), else the first of the manual entry, the table entry and the
// kernel step; null when none answers.
vavodo_fn vavodo_resolve(uint32_t target);

// Indirect call to `target` from the instruction before `return_address`.
// Unresolvable or non-code targets are reported and skipped with eax = 0 and
// the stack as before the call.
void vavodo_icall(uint32_t target, uint32_t return_address);

// Indirect jump through a table: the current function's body ends with this
// call followed by `return`. A miss returns from the current function.
void vavodo_ijump(uint32_t target);

// What an indirect call to `target` runs: a test override, the manual table,
// the dispatch table or a kernel slot, in that order; null when none.
vavodo_fn vavodo_resolve(uint32_t target);

// Calls a guest function with a chosen return address, as the guest library's
// own code would at that call site. Arguments are pushed by the caller; the
// callee's register and stack effects stay in place. Returns 0 when the target
// does not resolve (nothing pushed), else 1.
int vavodo_call_guest(uint32_t target, uint32_t return_address);
