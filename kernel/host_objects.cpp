// Host handle table: slot index + generation, under one lock; objects carry
// a reference count (one per open handle plus the temporary references).
#include "kernel/host_objects.h"

#include <atomic>
#include <mutex>
#include <new>

// Handles lead to entries, and entries point to reference-counted objects. Creating or duplicating
// a handle places the object in a free entry, closing empties the entry, and drop runs the destroy
// callback once the last handle or temporary reference is gone. s_lock guards the entries, the
// search position and the open count, while the reference counts are atomic because drop runs
// outside the lock.
struct host_object {
    host_object_kind kind;
    std::atomic<uint32_t> refs;
    void* data;
    void (*destroy)(void*);
};

struct handle_entry {
    uint32_t generation;  // bumped at every close, so old values stay invalid
    host_object* object;
};

static std::mutex s_lock;
static handle_entry s_entries[HOST_HANDLE_SLOTS];
static uint32_t s_next_free;
static uint32_t s_open;

static host_handle make_handle(uint32_t index) {
    // Adding 1 keeps the low half nonzero: index 0 at generation 1 gives 0x0000000100000001.
    return (uint64_t{s_entries[index].generation} << 32) | (index + 1u);
}

// The entry a handle names while it is open (lock held), else null.
static handle_entry* entry_of(host_handle h) {
    // A low half of 0 wraps to 0xFFFFFFFF here and fails the range check below.
    uint32_t index = static_cast<uint32_t>(h) - 1u;
    uint32_t generation = static_cast<uint32_t>(h >> 32);
    if (index >= HOST_HANDLE_SLOTS || generation == 0) return nullptr;
    handle_entry* e = &s_entries[index];
    return e->object && e->generation == generation ? e : nullptr;
}

// A free entry for `o` (lock held); 0 when the table is full.
static host_handle place(host_object* o) {
    // The search starts after the entry filled last and wraps round, so a slot just closed is
    // usually not the next one reused.
    for (uint32_t n = 0; n < HOST_HANDLE_SLOTS; n++) {
        uint32_t index = (s_next_free + n) % HOST_HANDLE_SLOTS;
        handle_entry* e = &s_entries[index];
        if (e->object) continue;
        if (e->generation == 0) e->generation = 1;
        e->object = o;
        s_next_free = (index + 1) % HOST_HANDLE_SLOTS;
        s_open++;
        return make_handle(index);
    }
    return 0;
}

static void drop(host_object* o) {
    // fetch_sub returns the count before the decrement, so 1 marks the last holder, which alone
    // destroys the object.
    if (o->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (o->destroy) o->destroy(o->data);
    delete o;
}

host_handle host_object_create(host_object_kind kind, void* data, void (*destroy)(void*)) {
    host_object* o = new (std::nothrow) host_object;
    if (!o) return 0;
    o->kind = kind;
    o->refs.store(1, std::memory_order_relaxed);
    o->data = data;
    o->destroy = destroy;
    host_handle h;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        h = place(o);
    }
    // Deletes the object without calling destroy, because on failure the data still belongs to the
    // caller.
    if (!h) delete o;
    return h;
}

host_handle host_handle_duplicate(host_handle h) {
    std::lock_guard<std::mutex> lock(s_lock);
    handle_entry* e = entry_of(h);
    if (!e) return 0;
    host_object* o = e->object;
    host_handle copy = place(o);
    // The count may rise after placing, since the lock keeps the original handle from being closed
    // in between.
    if (copy) o->refs.fetch_add(1, std::memory_order_relaxed);
    return copy;
}

int host_handle_close(host_handle h) {
    host_object* o;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        handle_entry* e = entry_of(h);
        if (!e) return 0;
        o = e->object;
        e->object = nullptr;
        // Wraps from 0xFFFFFFFF to 1, skipping 0, which entry_of rejects.
        e->generation = e->generation == 0xFFFFFFFFu ? 1 : e->generation + 1;
        s_open--;
    }
    // Runs after the lock is released, so a destroy callback may itself use this table; s_lock is
    // not recursive.
    drop(o);
    return 1;
}

int host_handle_is_open(host_handle h) {
    std::lock_guard<std::mutex> lock(s_lock);
    return entry_of(h) != nullptr;
}

host_object* host_object_reference(host_handle h, int kind) {
    std::lock_guard<std::mutex> lock(s_lock);
    handle_entry* e = entry_of(h);
    if (!e || (kind && e->object->kind != kind)) return nullptr;
    // Counting under the lock stops a concurrent close from freeing the object between lookup and
    // increment.
    e->object->refs.fetch_add(1, std::memory_order_relaxed);
    return e->object;
}

void host_object_release(host_object* o) {
    if (o) drop(o);
}

void* host_object_data(const host_object* o) {
    return o->data;
}

host_object_kind host_object_kind_of(const host_object* o) {
    return o->kind;
}

uint32_t host_handles_open() {
    std::lock_guard<std::mutex> lock(s_lock);
    // Counts handles, not objects: one object with a duplicate counts as 2.
    return s_open;
}
