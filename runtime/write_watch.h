// The write watch (VAVODO_WATCH): reports every change of one guest word with
// the guest call stack. Its page is read-only; a write faults, the handler
// lets that one instruction run under the single-step flag, then compares
// the word and makes the page read-only again.
#pragma once
#include <cstdint>

#include "platform/faults.h"

extern uint32_t g_watch_derefs;  // pointer-chain depth
extern uint32_t g_watch_root;    // chain start
extern uint32_t g_watch_off;     // offset added at the end
extern uint32_t g_watch_va;      // the guest word watched
extern uint32_t g_watch_last;    // its last seen value
extern uint8_t* g_watch_page;    // host address of its 4 KB page; null when nothing is armed
extern plat_fault_registration* g_watch_veh;

// Arms the watch VAVODO_WATCH names; called at the end of the address-space layout.
void xbox_WatchInit();
// 1 when the word at `address` is now watched, 0 when not.
int watch_arm(uint32_t address);
// Resolves the pointer chain until it leads to a mapped word, then arms it.
void watch_resolver();
int watch_veh(plat_fault* fault);
// Stops a running resolver, takes the handler out and makes the page
// writable again (layout shutdown, tests).
void watch_disarm();

// A guest pointer chain as VAVODO_WATCH and VAVODO_PEEK write it: each
// leading "[" one dereference, a number in C notation, any "]", then an
// optional "+" and an offset ("[[0x1234]]+0x10").
struct guest_chain {
    uint32_t derefs;
    uint32_t root;
    uint32_t offset;
};
// Parses one chain from `text`; returns the character after it.
const char* guest_chain_parse(const char* text, guest_chain* out);
// Follows the chain, reading each pointer only where the mapped-window test
// allows. Returns 1 with the final address; 0 when a pointer was unreadable
// or zero, with `address` the value reached there plus the offset.
int guest_chain_resolve(const guest_chain& chain, uint32_t* address);

// Host page bounds of the trap around guest `address` (at least 4 KB: the
// host may change protection only in larger pages).
void trap_page_bounds(uint32_t address, uint8_t** lo, uint64_t* size);
