// The console's dispatcher objects (events, semaphores, mutants, timers).
// Objects the guest keeps in its own memory (the Ke exports) are mirrored by
// host objects found through the shadow table, keyed by guest address; the
// Nt objects are host objects reached through the guest handle table.
#pragma once
#include <cstdint>

#include "kernel/host_objects.h"

struct hs_object;

// Signals the guest KEVENT at `guest_event_address` as KeSetEvent does: its
// shadow (made from the guest header when it has none) is set and, for an
// event in guest RAM, SignalState becomes 1. Zero does nothing.
void xbox_ke_event_set(uint32_t guest_event_address);

// Signals the host event behind an Nt event handle as NtSetEvent does:
// XSTATUS_SUCCESS, or XSTATUS_INVALID_HANDLE when the handle names no event.
int xbox_event_signal_handle(uint32_t guest_handle);

// --- shadow table ------------------------------------------------------------

enum : uint32_t { KE_SHADOW_SLOTS = 4096 };

// Makes `handle` the shadow of the guest object at `address` (an earlier
// shadow of that address is closed). A zero address does nothing; a full
// table logs and closes `handle`.
void ke_shadow_insert(uint32_t address, host_handle handle);
// The shadow of a guest object, or 0. An event in guest RAM without one gets
// one made from its header; with `resync`, an event whose guest SignalState
// is 0 has its host event reset first (the guest may have cleared it).
host_handle ke_event_shadow(uint32_t address, int resync);
// The same shadow as a host synchronisation object, with a counted reference
// in *ref (release it with host_object_release); null when there is none.
hs_object* ke_shadow_ref(uint32_t address, int resync, host_object** ref);
// Guest RAM in which shadows are made on demand (and mapped).
bool ke_in_guest_ram(uint32_t address);

// --- host synchronisation objects behind host handles --------------------

// A host handle owning `object` (of kind HOST_OBJ_EVENT, _SEMAPHORE, _MUTEX
// or _TIMER); 0 when the table is full (the object is then closed).
host_handle sync_handle_create(host_object_kind kind, hs_object* object);
// The synchronisation object behind a host handle, with a counted reference
// in *ref (release it with host_object_release); null when the handle names
// no synchronisation object of `kind` (any synchronisation kind when 0).
hs_object* sync_object_ref(host_handle h, int kind, host_object** ref);

// Guest dispatcher header types.
enum : uint8_t {
    KOBJ_NOTIFICATION_EVENT = 0,
    KOBJ_SYNCHRONIZATION_EVENT = 1,
    KOBJ_NOTIFICATION_TIMER = 8,
    KOBJ_SYNCHRONIZATION_TIMER = 9,
    KOBJ_SEMAPHORE = 18,
    KOBJ_MUTANT = 19,
};

// Tests only: forgets every shadow (closing their handles).
void ke_shadow_reset_for_tests();
