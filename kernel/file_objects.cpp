/*
 * Ties an open platform file to a counted host object and turns handles back into it. kfile_create
 * owns the file from the call on, even when it fails, and destroy_kfile closes it with the object.
 * A kfile_ref holds one count for its scope, so the kfile stays alive while a caller uses it.
 */
#include "kernel/file_objects.h"

#include <new>

#include "kernel/directory_search.h"
#include "kernel/handles.h"
#include "platform/host_files.h"

namespace {

// The last handle is gone: end its folder searches, then close the host file.
void destroy_kfile(void* data) {
    kfile* f = static_cast<kfile*>(data);
    dir_search_release(f);
    plat_file_close(f->file);
    delete f;
}

}  // namespace

host_handle kfile_create(plat_file* file, const std::u16string& path, bool folder) {
    kfile* f = new (std::nothrow) kfile;
    if (!f) {
        plat_file_close(file);
        return 0;
    }
    f->file = file;
    f->path = path;
    f->folder = folder;
    f->position = 0;
    host_handle h = host_object_create(folder ? HOST_OBJ_DIRECTORY : HOST_OBJ_FILE, f, destroy_kfile);
    if (!h) {
        plat_file_close(file);
        delete f;
    }
    return h;
}

kfile_ref::kfile_ref(uint32_t guest_handle) {
    take(handle_to_host(guest_handle));
}

kfile_ref::kfile_ref(host_handle host) {
    take(host);
}

void kfile_ref::take(host_handle host) {
    host_object* o = host_object_reference(host, 0);
    if (!o) return;
    host_object_kind kind = host_object_kind_of(o);
    // Only these two kinds carry a kfile, so the cast below depends on this test.
    if (kind != HOST_OBJ_FILE && kind != HOST_OBJ_DIRECTORY) {
        host_object_release(o);
        return;
    }
    ref_ = o;
    file_ = static_cast<kfile*>(host_object_data(o));
}

kfile_ref::~kfile_ref() {
    host_object_release(ref_);
}
