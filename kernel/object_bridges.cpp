// Closing and duplicating handles, and the object-manager exports (objects
// carry no reference counts the guest can see, so most are inert).
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/handles.h"
#include "kernel/host_objects.h"
#include "kernel/kernel_binding.h"

// NtClose(handle)
void bridge_NtClose() {
    uint32_t handle = bridge_arg(0);
    if (kernel_log_within_budget()) {
        fprintf(stderr, "  [KERNEL] NtClose: handle=0x%08X\n", handle);
        fflush(stderr);
    }
    g_eax = XSTATUS_SUCCESS;
    for (uint32_t& h : g_async_handles) {
        if (h == handle) {
            h = 0;
            break;
        }
    }
    if (handle == 0) return;
    if (handle == g_movie_handle) g_movie_handle = 0;
    if (handle == GUEST_HANDLE_DIRECTORY || handle == GUEST_HANDLE_SYMLINK) return;
    // A second close finds the slot empty; a folder search's state lives in
    // its host object and goes with the last handle.
    host_handle host = handle_take(handle);
    if (host != 0 && host != ~host_handle{0}) host_handle_close(host);
}

// NtDuplicateObject(source, guest pointer to the new handle, options)
void bridge_NtDuplicateObject() {
    uint32_t source = bridge_arg(0);
    uint32_t target = bridge_arg(1);
    uint32_t options = bridge_arg(2);
    host_handle host = handle_to_host(source);
    if (!target) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    if (!host_handle_is_open(host)) {
        g_eax = XSTATUS_INVALID_HANDLE;
        return;
    }
    host_handle copy = host_handle_duplicate(host);
    if (!copy) {
        g_eax = XSTATUS_UNSUCCESSFUL;
        return;
    }
    if (options & 1u) {  // close the source
        if (handle_to_host(source) == host) handle_take(source);
        host_handle_close(host);
    }
    uint32_t guest = handle_insert(copy);
    if (!guest) host_handle_close(copy);  // table full: the guest gets 0, nothing stays open for it
    wr32(target, guest);
    g_eax = XSTATUS_SUCCESS;
}

// ObReferenceObjectByHandle(handle, type, guest pointer to the object): a
// thread's object is its handle (this kernel keeps no thread objects in
// guest memory; the thread calls take it back as a handle); any other
// object is 0.
void bridge_ObReferenceObjectByHandle() {
    uint32_t handle = bridge_arg(0), object = bridge_arg(2);
    uint32_t answer = 0;
    if (host_object* ref = host_object_reference(handle_to_host(handle), HOST_OBJ_THREAD)) {
        answer = handle;
        host_object_release(ref);
    }
    if (object) wr32(object, answer);
    g_eax = XSTATUS_SUCCESS;
}

// ObReferenceObjectByName(name, attributes, type, parse context, guest pointer to the object)
void bridge_ObReferenceObjectByName() {
    uint32_t name = bridge_arg(0);
    uint32_t object = bridge_arg(4);
    if (!name) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    uint16_t length = rd16(name);
    uint32_t buffer = rd32(name + 4);
    if (buffer && bridge_range_ok(buffer, length))
        xbox_log(XBOX_LOG_WARN, "OB", "ObReferenceObjectByName: '%.*s' (not found - stubbed)", static_cast<int>(length),
                 reinterpret_cast<const char*>(vavodo_host(buffer)));
    else
        xbox_log(XBOX_LOG_WARN, "OB", "ObReferenceObjectByName: '%.*s' (not found - stubbed)", 6, "<null>");
    if (object) wr32(object, 0);
    g_eax = XSTATUS_NAME_NOT_FOUND;
}

void bridge_ObfReferenceObject() {
    g_eax = 0;
}

void bridge_ObfDereferenceObject() {
    g_eax = 0;
}

void bridge_ObCreateObject() {
    g_eax = 0;
}

void bridge_ObInsertObject() {
    g_eax = 0;
}

void bridge_ObMakeTemporaryObject() {
    g_eax = 0;
}

void bridge_ObOpenObjectByName() {
    g_eax = 0;
}

void bridge_ObOpenObjectByPointer() {
    g_eax = 0;
}

void bridge_ObReferenceObjectByPointer() {
    g_eax = 0;
}
