// Ke dispatcher objects in guest memory and their host shadows. The guest
// header is written in the console layout and an event's SignalState follows
// the host event where the guest can see it, because guest code reads and
// clears it directly; the host object is the authority for every wait.
#include "kernel/dispatcher_objects.h"

#include <cstdio>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/handles.h"
#include "kernel/named_objects.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"

// --- host handles of synchronisation objects -------------------------------------

static void close_sync(void* data) {
    // The name is dropped first, while the pointer still refers to a live object; hs_close ends
    // it.
    named_object_forget(data);
    hs_close(static_cast<hs_object*>(data));
}

// Takes ownership of `object` whatever happens: the handle closes it through close_sync, or it is
// closed here when no handle can be made. A null object gives 0, so the result of an hs_*_create
// call can be passed in unchecked, as shadow_ref does.
host_handle sync_handle_create(host_object_kind kind, hs_object* object) {
    if (!object) return 0;
    host_handle h = host_object_create(kind, object, close_sync);
    if (!h) hs_close(object);
    return h;
}

static bool is_sync_kind(int kind) {
    return kind == HOST_OBJ_EVENT || kind == HOST_OBJ_SEMAPHORE || kind == HOST_OBJ_MUTEX || kind == HOST_OBJ_TIMER;
}

hs_object* sync_object_ref(host_handle h, int kind, host_object** ref) {
    *ref = nullptr;
    // Kind 0 means any synchronisation kind. Any other value must be one of the four, so a caller
    // cannot ask for some other object type and get its data cast to hs_object.
    if (!h || (kind && !is_sync_kind(kind))) return nullptr;
    host_object* o = host_object_reference(h, kind);
    if (!o) return nullptr;
    // With kind 0 the reference may have landed on an object that is no synchronisation object at
    // all. Its data must not be cast, and the reference just taken has to be given back.
    if (!is_sync_kind(host_object_kind_of(o))) {
        host_object_release(o);
        return nullptr;
    }
    *ref = o;
    return static_cast<hs_object*>(host_object_data(o));
}

// --- shadow table -------------------------------------------------------------------

struct ke_shadow_entry {
    uint32_t address;
    host_handle handle;
    // Kept apart from `handle` because a slot can be in use with handle 0, when an initialiser
    // could not get a host handle. Slots are given back only by ke_shadow_reset_for_tests.
    uint32_t in_use;
};

static std::mutex g_ke_shadow_cs;
static ke_shadow_entry g_ke_shadow[KE_SHADOW_SLOTS];

// The range test comes first, so an address such as 0x0000F000 is refused without asking about its
// mapping. Callers rely on a true result before they read the type byte or SignalState.
bool ke_in_guest_ram(uint32_t address) {
    bool range = (address >= 0x10000u && address < 0x04000000u) || (address >= 0x80000000u && address < 0x88000000u);
    // The header's first two words must be readable as well.
    return range && xbox_IsMappedWord(address) && xbox_IsMappedWord(address + 4);
}

// The caller holds g_ke_shadow_cs and must not use the entry after letting go of it. Addresses are
// compared exactly as given, with no folding of one address range onto another.
static ke_shadow_entry* find_locked(uint32_t address) {
    for (ke_shadow_entry& e : g_ke_shadow)
        if (e.in_use && e.address == address) return &e;
    return nullptr;
}

// Runs under the table lock, so it closes nothing itself: the handle that lost its place goes to
// *to_close, for the caller to close after unlocking. That is the replaced handle, or `handle`
// itself when no slot is free. Inserting the same handle again closes nothing.
static void insert_locked(uint32_t address, host_handle handle, host_handle* to_close) {
    if (ke_shadow_entry* e = find_locked(address)) {
        if (e->handle != handle) *to_close = e->handle;
        e->handle = handle;
        return;
    }
    for (ke_shadow_entry& e : g_ke_shadow) {
        if (e.in_use) continue;
        e = {address, handle, 1};
        return;
    }
    fprintf(stderr, "  [KERNEL] Ke shadow table full; dropping VA 0x%08X\n", address);
    fflush(stderr);
    *to_close = handle;
}

void ke_shadow_insert(uint32_t address, host_handle handle) {
    if (!address) return;
    host_handle to_close = 0;
    {
        std::lock_guard<std::mutex> lock(g_ke_shadow_cs);
        insert_locked(address, handle, &to_close);
    }
    // Closed outside the lock, since closing can run close_sync and whatever that calls.
    if (to_close) host_handle_close(to_close);
}

static host_handle lookup(uint32_t address) {
    std::lock_guard<std::mutex> lock(g_ke_shadow_cs);
    ke_shadow_entry* e = find_locked(address);
    return e ? e->handle : 0;
}

static bool is_event_type(uint8_t type) {
    return type == KOBJ_NOTIFICATION_EVENT || type == KOBJ_SYNCHRONIZATION_EVENT;
}

// The shadow of `address` with a counted reference (see ke_shadow_ref).
static hs_object* shadow_ref(uint32_t address, int resync, bool create, host_object** ref) {
    *ref = nullptr;
    if (!address) return nullptr;
    // Outside guest RAM there is no header that may be read, so only a shadow inserted earlier can
    // be found; none is made.
    if (!ke_in_guest_ram(address)) {
        return sync_object_ref(lookup(address), 0, ref);
    }
    uint8_t type = rd8(address);
    bool event = is_event_type(type);
    host_handle to_close = 0;
    hs_object* o = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_ke_shadow_cs);
        ke_shadow_entry* e = find_locked(address);
        // An entry with handle 0 counts as having no shadow, so an event may still get one below,
        // in the same slot.
        if (e && e->handle) {
            // The reference is taken while the table is locked, so another thread cannot replace
            // and close this handle between finding it and counting it.
            o = sync_object_ref(e->handle, 0, ref);
            // Resync goes one way: a guest word of 0 resets the host event, but a nonzero word
            // never sets it.
            if (o && event && resync && rd32(address + 4) == 0) hs_event_reset(o);
        } else if (event && create) {
            // The new host event starts in the state the header shows: type 0 with SignalState 1
            // gives a notification event that is already signalled. If creation fails,
            // sync_handle_create turns the null into 0 and the result is null.
            hs_object* made = hs_event_create(type == KOBJ_NOTIFICATION_EVENT, rd32(address + 4) != 0);
            host_handle h = sync_handle_create(HOST_OBJ_EVENT, made);
            if (h) {
                insert_locked(address, h, &to_close);
                // When the table was full, insert_locked handed `h` back in to_close. It is closed
                // below, so no reference to it may be returned.
                if (to_close != h) o = sync_object_ref(h, 0, ref);
            }
        }
    }
    if (to_close) host_handle_close(to_close);
    return o;
}

hs_object* ke_shadow_ref(uint32_t address, int resync, host_object** ref) {
    return shadow_ref(address, resync, true, ref);
}

host_handle ke_event_shadow(uint32_t address, int resync) {
    host_object* ref;
    if (!shadow_ref(address, resync, true, &ref)) return 0;
    host_object_release(ref);
    // Only the handle is returned, without a reference, so it stays good only as long as the table
    // keeps it.
    return lookup(address);
}

void ke_shadow_reset_for_tests() {
    ke_shadow_entry copy[KE_SHADOW_SLOTS];
    {
        std::lock_guard<std::mutex> lock(g_ke_shadow_cs);
        // Entries are copied and cleared under the lock, then closed from the copy, so no handle
        // is closed while the table is locked.
        for (uint32_t i = 0; i < KE_SHADOW_SLOTS; i++) copy[i] = g_ke_shadow[i];
        for (ke_shadow_entry& e : g_ke_shadow) e = {};
    }
    for (const ke_shadow_entry& e : copy)
        if (e.in_use && e.handle) host_handle_close(e.handle);
}

// --- initialisers -------------------------------------------------------------------------

static void write_header(uint32_t object, uint8_t type, uint8_t size, uint8_t inserted, uint32_t signal_state) {
    wr8(object + 0, type);
    wr8(object + 1, 0);
    wr8(object + 2, size);
    wr8(object + 3, inserted);
    wr32(object + 4, signal_state);
    wr32(object + 8, 0);
    wr32(object + 12, 0);
}

// KeInitializeEvent(Event, Type, State)
void bridge_KeInitializeEvent() {
    uint32_t event = bridge_arg(0), type = bridge_arg(1), state = bridge_arg(2);
    g_eax = 0;
    if (!event) return;
    // Type 0 is a notification event; every other value makes a synchronisation event, here and in
    // the header. On failure the function returns before write_header, so the guest's memory stays
    // as it was.
    hs_object* o = hs_event_create(type == 0, state != 0);
    if (!o) {
        fprintf(stderr, "  [KERNEL] KeInitializeEvent: CreateEventW failed (error %u)\n", hs_last_error());
        fflush(stderr);
        return;
    }
    ke_shadow_insert(event, sync_handle_create(HOST_OBJ_EVENT, o));
    write_header(event, type == 0 ? KOBJ_NOTIFICATION_EVENT : KOBJ_SYNCHRONIZATION_EVENT, 16, 1, state != 0);
}

// KeInitializeMutant(Mutant, InitialOwner)
void bridge_KeInitializeMutant() {
    uint32_t mutant = bridge_arg(0), owner = bridge_arg(1);
    g_eax = 0;
    if (!mutant) return;
    hs_object* o = hs_mutex_create(owner != 0);
    if (!o) {
        fprintf(stderr, "  [KERNEL] KeInitializeMutant: CreateMutexW failed (error %u)\n", hs_last_error());
        fflush(stderr);
        return;
    }
    ke_shadow_insert(mutant, sync_handle_create(HOST_OBJ_MUTEX, o));
    write_header(mutant, KOBJ_MUTANT, 16, 1, owner != 0);
}

// KeInitializeSemaphore(Semaphore, Count, Limit)
void bridge_KeInitializeSemaphore() {
    uint32_t semaphore = bridge_arg(0);
    // Both are read as signed: 0xFFFFFFFF reaches the host call as -1, not as a huge count.
    int32_t count = static_cast<int32_t>(bridge_arg(1)), limit = static_cast<int32_t>(bridge_arg(2));
    g_eax = 0;
    if (!semaphore) return;
    hs_object* o = hs_semaphore_create(count, limit);
    if (!o) {
        fprintf(stderr, "  [KERNEL] KeInitializeSemaphore: CreateSemaphoreW failed (error %u)\n", hs_last_error());
        fflush(stderr);
        return;
    }
    ke_shadow_insert(semaphore, sync_handle_create(HOST_OBJ_SEMAPHORE, o));
    write_header(semaphore, KOBJ_SEMAPHORE, 16, 1, static_cast<uint32_t>(count));
}

// --- events -------------------------------------------------------------------------------

// The host object KeSetEvent signals: the shadow, else what the value names
// as a handle.
static hs_object* set_target(uint32_t event, host_object** ref) {
    hs_object* o = ke_shadow_ref(event, 0, ref);
    // Reached when the value has no shadow and none could be made, for instance when it is a guest
    // handle and not an address. Only event handles are accepted here.
    if (!o) o = sync_object_ref(handle_to_host(event), HOST_OBJ_EVENT, ref);
    return o;
}

static uint32_t ke_set_event(uint32_t event) {
    host_object* ref;
    // The target is resolved before SignalState is written, so a shadow made on demand starts from
    // the old state.
    hs_object* o = set_target(event, &ref);
    uint32_t previous = 0;
    if (ke_in_guest_ram(event) && is_event_type(rd8(event))) {
        previous = rd32(event + 4);
        // Written before the host event is set. The other way round, a woken waiter could clear
        // the word and then have this 1 written over it. With SignalState 0 the call returns 0 and
        // leaves 1.
        wr32(event + 4, 1);
    }
    if (o) {
        hs_event_set(o);
        host_object_release(ref);
    }
    return previous;
}

void xbox_ke_event_set(uint32_t guest_event_address) {
    if (guest_event_address) ke_set_event(guest_event_address);
}

// KeSetEvent(Event, Increment, Wait)
void bridge_KeSetEvent() {
    g_eax = ke_set_event(bridge_arg(0));
}

static void reset_or_pulse(uint32_t event, bool pulse) {
    // Cleared before the shadow is looked up, so one made at this point starts unsignalled. After
    // a pulse the guest also sees 0.
    if (ke_in_guest_ram(event)) wr32(event + 4, 0);
    host_object* ref;
    hs_object* o = ke_shadow_ref(event, 0, &ref);
    if (!o) return;
    if (pulse)
        hs_event_pulse(o);
    else
        hs_event_reset(o);
    host_object_release(ref);
}

// KeResetEvent(Event)
void bridge_KeResetEvent() {
    reset_or_pulse(bridge_arg(0), false);
    g_eax = 0;
}

// KePulseEvent(Event, Increment, Wait)
void bridge_KePulseEvent() {
    reset_or_pulse(bridge_arg(0), true);
    g_eax = 0;
}

// KeSetEventBoostPriority(Event, Thread*): an existing shadow only.
void bridge_KeSetEventBoostPriority() {
    host_object* ref;
    if (hs_object* o = shadow_ref(bridge_arg(0), 0, false, &ref)) {
        hs_event_set(o);
        host_object_release(ref);
    }
    g_eax = 0;
}

// KeReleaseMutant(Mutant, Increment, Abandoned, Wait): an existing shadow only.
void bridge_KeReleaseMutant() {
    host_object* ref;
    if (hs_object* o = shadow_ref(bridge_arg(0), 0, false, &ref)) {
        hs_mutex_release(o);
        host_object_release(ref);
    }
    g_eax = 0;
}

// KeReleaseSemaphore(Semaphore, Increment, Adjustment, Wait): an existing shadow only.
void bridge_KeReleaseSemaphore() {
    host_object* ref;
    if (hs_object* o = shadow_ref(bridge_arg(0), 0, false, &ref)) {
        // The amount is the third argument; the second is the priority increment, which is not
        // used.
        hs_semaphore_release(o, static_cast<int32_t>(bridge_arg(2)), nullptr);
        host_object_release(ref);
    }
    g_eax = 0;
}

int xbox_event_signal_handle(uint32_t guest_handle) {
    host_object* ref;
    // Asking for HOST_OBJ_EVENT refuses semaphore, mutant and timer handles, which kind 0 would
    // let through.
    hs_object* o = sync_object_ref(handle_to_host(guest_handle), HOST_OBJ_EVENT, &ref);
    if (!o) return static_cast<int>(XSTATUS_INVALID_HANDLE);
    bool ok = hs_event_set(o);
    host_object_release(ref);
    return ok ? static_cast<int>(XSTATUS_SUCCESS) : static_cast<int>(XSTATUS_INVALID_HANDLE);
}
