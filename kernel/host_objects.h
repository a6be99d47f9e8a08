// The runtime's own host objects (files, folders, events, semaphores,
// mutexes, timers, threads) and the opaque 64-bit host handles that name
// them. A host handle is never an operating-system value: it is a slot of
// this table plus a generation, so a stale or foreign value names nothing.
#pragma once
#include <cstdint>

enum host_object_kind : uint8_t {
    HOST_OBJ_FILE = 1,
    HOST_OBJ_DIRECTORY,
    HOST_OBJ_EVENT,
    HOST_OBJ_SEMAPHORE,
    HOST_OBJ_MUTEX,
    HOST_OBJ_TIMER,
    HOST_OBJ_THREAD,
};

typedef uint64_t host_handle;  // 0: none
struct host_object;

enum : uint32_t { HOST_HANDLE_SLOTS = 16384 };

// A new object of `kind` owning `data` (given to `destroy`, which may be null,
// when its last handle and reference are gone) and its first handle; 0 when
// the table is full (the data is then not taken).
host_handle host_object_create(host_object_kind kind, void* data, void (*destroy)(void* data));
// A second handle to the object behind `h`; 0 when `h` is not open or the table is full.
host_handle host_handle_duplicate(host_handle h);
// Closes a handle; 1 when it was open, 0 otherwise (nothing happens).
int host_handle_close(host_handle h);
int host_handle_is_open(host_handle h);

// A counted reference to the object behind `h`, of `kind` (any kind when
// `kind` is 0); null for a handle that is not open or of another kind.
host_object* host_object_reference(host_handle h, int kind);
void host_object_release(host_object* o);
void* host_object_data(const host_object* o);
host_object_kind host_object_kind_of(const host_object* o);

// Handles open now.
uint32_t host_handles_open();
