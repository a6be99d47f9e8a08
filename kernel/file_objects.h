// Open host files and folders behind guest file handles.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "kernel/host_objects.h"

struct plat_file;

struct kfile {
    plat_file* file;
    std::u16string path;  // the host path it was opened by
    bool folder;
    std::mutex lock;  // the position, and one transfer at a time
    uint64_t position;
};

// A host handle (of kind HOST_OBJ_FILE, or HOST_OBJ_DIRECTORY for a folder)
// owning `file`; 0 when the table is full (the file is then closed).
host_handle kfile_create(plat_file* file, const std::u16string& path, bool folder);

// A counted reference to the open file or folder behind a guest handle,
// released at the end of the scope; get() is null when the handle names none.
class kfile_ref {
public:
    explicit kfile_ref(uint32_t guest_handle);
    explicit kfile_ref(host_handle host);
    ~kfile_ref();
    kfile_ref(const kfile_ref&) = delete;
    kfile_ref& operator=(const kfile_ref&) = delete;
    kfile* get() const { return file_; }

private:
    void take(host_handle host);
    host_object* ref_ = nullptr;
    kfile* file_ = nullptr;
};
