/*
 * Keeps one set of per-player variables live at fixed addresses and swaps whole sets in and out by
 * copying bytes. One list of pieces fixes the layout that saving, loading and peeking share. The
 * blocks are made once, at start-up, from the state as it then stands; a switch saves the live
 * bytes before it loads the new slot's. While a slot is live its own block is stale, and only the
 * live bytes are current.
 */
#include "mods/coop/coop_slots.h"

#include <cstring>
#include <new>

#include "mods/coop/coop_pp.h"
#include "mods/mods_calls.h"

unsigned char coop_snap[2][1280];
unsigned char coop_csnap[2][768];
int coop_down[2];
int coop_down_t[2];
int coop_upwatch[2];
int coop_herohits[2];
int coop_hpmax_set[2];
unsigned char coop_sk[2][48];

unsigned char* coop_slot_mem[3];
unsigned char* coop_slot_init;
int coop_slot_cur;
int coop_slot_sp;
int coop_slot_ret[8];

namespace {

struct piece {
    unsigned char* live;
    size_t bytes;
};

// The pieces of a slot in block order.
enum { kPieces = 9 };
struct piece_list {
    piece p[kPieces];
};
// A piece's offset in a block is the sum of the sizes before it: coop_down[1] lies at the
// section's size + 1280 + 768. Only [1] halves are listed, so player 1's values stay put in a
// switch.
piece_list pieces() {
    return {{
        {coop_pp_begin(), static_cast<size_t>(coop_pp_end() - coop_pp_begin())},
        {coop_snap[1], sizeof coop_snap[1]},
        {coop_csnap[1], sizeof coop_csnap[1]},
        {reinterpret_cast<unsigned char*>(&coop_down[1]), sizeof(int)},
        {reinterpret_cast<unsigned char*>(&coop_down_t[1]), sizeof(int)},
        {reinterpret_cast<unsigned char*>(&coop_upwatch[1]), sizeof(int)},
        {reinterpret_cast<unsigned char*>(&coop_herohits[1]), sizeof(int)},
        {reinterpret_cast<unsigned char*>(&coop_hpmax_set[1]), sizeof(int)},
        {coop_sk[1], sizeof coop_sk[1]},
    }};
}

void save_live(unsigned char* block) {
    for (const piece& p : pieces().p) {
        std::memcpy(block, p.live, p.bytes);
        block += p.bytes;
    }
}

void load_live(const unsigned char* block) {
    for (const piece& p : pieces().p) {
        std::memcpy(p.live, block, p.bytes);
        block += p.bytes;
    }
}

// Allocates the pristine block from the live state and the three slot
// blocks as its copies; false when memory ran out (nothing switches then).
bool ensure_blocks() {
    if (coop_slot_init) return true;
    const size_t n = coop_slot_state_bytes();
    unsigned char* blocks[4];
    // All four are tried before the test: delete[] ignores null, so a partial failure frees what
    // it got, and a later call tries again.
    for (unsigned char*& b : blocks) b = new (std::nothrow) unsigned char[n];
    if (!blocks[0] || !blocks[1] || !blocks[2] || !blocks[3]) {
        for (unsigned char* b : blocks) delete[] b;
        return false;
    }
    save_live(blocks[3]);
    for (int i = 0; i < 3; i++) {
        std::memcpy(blocks[i], blocks[3], n);
        coop_slot_mem[i] = blocks[i];
    }
    coop_slot_init = blocks[3];
    return true;
}

// Before any other constructor of the program may change a per-player variable.
__attribute__((constructor(101))) void take_pristine_state() {
    coop_slot_ctor();
}

}  // namespace

size_t coop_slot_state_bytes() {
    size_t n = 0;
    for (const piece& p : pieces().p) n += p.bytes;
    return n;
}

void coop_slot_ctor() {
    ensure_blocks();
}

void coop_slot_set(int n) {
    const unsigned slot = static_cast<unsigned>(n);
    if (slot >= 3 || n == coop_slot_cur) return;
    if (!ensure_blocks()) return;
    // The live bytes are the only current copy of the old slot's values, so they are saved before
    // the load overwrites them.
    save_live(coop_slot_mem[coop_slot_cur]);
    load_live(coop_slot_mem[slot]);
    coop_slot_cur = n;
    mk_heroes_coop_slot(n);
}

void coop_slot_fresh(int n) {
    if (static_cast<unsigned>(n) >= 3 || !ensure_blocks()) return;
    // The live slot's block stays stale here; the next switch away rewrites it from the live
    // bytes.
    if (n == coop_slot_cur)
        load_live(coop_slot_init);
    else
        std::memcpy(coop_slot_mem[n], coop_slot_init, coop_slot_state_bytes());
}

void coop_slot_peek(int n, const void* source, void* destination, size_t length) {
    const unsigned char* from = static_cast<const unsigned char*>(source);
    const unsigned slot = static_cast<unsigned>(n);
    if (slot < 3 && n != coop_slot_cur && coop_slot_mem[slot]) {
        size_t offset = 0;
        for (const piece& p : pieces().p) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(from), lo = reinterpret_cast<uintptr_t>(p.live);
            // The offset is tested first so that the subtraction after it can't wrap. Four bytes
            // at coop_down[1] fit their piece; eight don't, and the live bytes are copied instead.
            if (a >= lo && a - lo <= p.bytes && length <= p.bytes - (a - lo)) {
                from = coop_slot_mem[slot] + offset + (a - lo);
                break;
            }
            offset += p.bytes;
        }
    }
    std::memmove(destination, from, length);
}

void coop_slot_push(int slot) {
    if (coop_slot_sp <= 7) coop_slot_ret[coop_slot_sp++] = slot;
}

void coop_slot_pop() {
    if (coop_slot_sp < 1) return;
    // With 0 pushed before a switch to slot 2, this makes slot 0 live again; popping an empty
    // stack changes nothing.
    const int v = coop_slot_ret[--coop_slot_sp];
    if (v >= 0) coop_slot_set(v);
}
