// Guest handles: 0x48000000 | slot for the slots 1 to 16383 of s_handle_table,
// each holding one host handle. Values outside 0x48000000-0x48FFFFFF are not
// table handles; the fixed ones below name no host object.
#pragma once
#include <cstdint>

#include "kernel/host_objects.h"

enum : uint32_t {
    GUEST_HANDLE_BASE = 0x48000000u,
    GUEST_HANDLE_TABLE_SLOTS = 16384,
    GUEST_HANDLE_SYMLINK = 0xDEAD0001u,    // every symbolic-link open
    GUEST_HANDLE_DIRECTORY = 0xBEEF0010u,  // every directory-object creation
    GUEST_HANDLE_DVD_DEVICE = 0xDECD0001u,
};

// The host handle a guest handle stands for: a value outside the table range
// passes through zero-extended; slot 0, slots past the table and empty slots
// give 0.
host_handle handle_to_host(uint32_t guest);
// The guest handle for a host handle: the slot already holding it, else the
// first empty slot; 0 for 0, all bits set, or a full table (logged).
uint32_t handle_insert(host_handle host);
// Empties the slot of a table handle and returns what it held (0: nothing).
host_handle handle_take(uint32_t guest);
// A counted reference to the host object a guest handle names (of `kind`,
// any when 0): XSTATUS_SUCCESS, or XSTATUS_INVALID_HANDLE when it names none.
uint32_t handle_reference(uint32_t guest, int kind, host_object** out);

// Occupied slots.
uint32_t xbox_bridge_handles_used();

// Files opened for asynchronous I/O (0 = free) and the open movie file.
extern uint32_t g_async_handles[64];
extern uint32_t g_movie_handle;

// Tests only: empties the table (closing nothing).
void handle_table_reset_for_tests();
