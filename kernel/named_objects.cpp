#include "kernel/named_objects.h"

#include <mutex>
#include <vector>

#include "kernel/dispatcher_objects.h"
#include "runtime/guest_memory.h"

namespace {

struct named_entry {
    std::string name;
    host_object_kind kind;
    const void* data;                  // the object, as its destroy callback sees it
    std::vector<host_handle> handles;  // every handle handed out for the name
};

std::mutex s_lock;
std::vector<named_entry> s_entries;

named_entry* find_locked(const std::string& name) {
    for (named_entry& e : s_entries)
        if (e.name == name) return &e;
    return nullptr;
}

// A new handle to the entry's object through any of its handles still open.
host_handle reopen_locked(named_entry* e) {
    for (host_handle h : e->handles)
        if (host_handle copy = host_handle_duplicate(h)) return copy;
    return 0;
}

}  // namespace

bool named_object_name(uint32_t attributes, std::string* name) {
    if (!attributes || rd32(attributes) != KERNEL_NAMED_OBJECT_ROOT) return false;
    const uint32_t string = rd32(attributes + 4);
    if (!string) return false;
    const uint32_t length = rd16(string), text = rd32(string + 4);
    if (!length || !text) return false;
    name->clear();
    for (uint32_t i = 0; i < length; i++) name->push_back(static_cast<char>(rd8(text + i)));
    return true;
}

uint32_t named_object_create_or_open(const std::string& name, host_object_kind kind, host_handle* out,
                                     uint32_t (*create)(host_handle* out, uint32_t a, uint32_t b), uint32_t a,
                                     uint32_t b) {
    std::lock_guard<std::mutex> lock(s_lock);
    *out = 0;
    if (named_entry* e = find_locked(name)) {
        if (e->kind != kind) return XSTATUS_OBJECT_TYPE_MISMATCH;
        if (host_handle copy = reopen_locked(e)) {
            e->handles.push_back(copy);
            *out = copy;
            return XSTATUS_OBJECT_NAME_EXISTS;
        }
        // Every handle closed while the object lives on through a reference:
        // the name goes with it, and a new object takes it.
        s_entries.erase(s_entries.begin() + (e - s_entries.data()));
    }
    const uint32_t status = create(out, a, b);
    if (*out) {
        host_object* ref;
        const void* data = sync_object_ref(*out, kind, &ref);
        if (ref) host_object_release(ref);
        if (data) s_entries.push_back({name, kind, data, {*out}});
    }
    return status;
}

void named_object_forget(const void* data) {
    std::lock_guard<std::mutex> lock(s_lock);
    for (size_t i = 0; i < s_entries.size(); i++) {
        if (s_entries[i].data == data) {
            s_entries.erase(s_entries.begin() + static_cast<long>(i));
            return;
        }
    }
}

void named_objects_reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_entries.clear();
}
