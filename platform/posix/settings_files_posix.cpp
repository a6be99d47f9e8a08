/*
 * Tests, renames, deletes and creates files and folders, passing paths through posix_resolve_case
 * before the system calls see them. Whole-file writing goes through a temporary sibling: the data
 * is written under a fresh name and then renamed over the target, so a failed write leaves the old
 * file as it was. A process-wide hook can refuse a rename before it is tried.
 */
#include "platform/settings_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host_files_posix.h"

static std::atomic<bool (*)(const char*, const char*)> s_rename_hook{nullptr};

bool plat_file_exists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return stat(posix_resolve_case(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool plat_folder_exists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return stat(posix_resolve_case(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_file_rename_replace(const char* from, const char* to) {
    if (!from || !to) return false;
    if (auto hook = s_rename_hook.load())
        if (!hook(from, to)) return false;
    return rename(posix_resolve_case(from).c_str(), posix_resolve_case(to).c_str()) == 0;
}

bool plat_file_delete(const char* path) {
    return path && *path && unlink(posix_resolve_case(path).c_str()) == 0;
}

bool plat_make_folder(const char* path) {
    if (!path || !*path) return false;
    std::string p = posix_resolve_case(path);
    if (mkdir(p.c_str(), 0755) == 0) return true;
    struct stat st;
    // A folder that is already there counts as success, but a plain file of that name does not.
    // errno is tested first because stat may overwrite it.
    return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_temp_name_beside(const char* path, char* out, size_t size) {
    static std::atomic<unsigned> s_counter{0};
    if (!path || !out || size == 0) return false;
    // The process id separates running processes and the counter separates calls within one: for
    // "a.ini" in process 42 the first name is "a.ini.~42.1".
    int n = snprintf(out, size, "%s.~%ld.%u", path, static_cast<long>(getpid()), s_counter.fetch_add(1) + 1);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool plat_file_write_replace(const char* path, const void* data, size_t size) {
    if (!path || (!data && size)) return false;
    char tmp[1100];
    if (!plat_temp_name_beside(path, tmp, sizeof tmp)) return false;
    std::string host_tmp = posix_resolve_case(tmp);
    // O_EXCL makes the open fail when the temporary name already exists, so a leftover or foreign
    // file is not overwritten.
    int fd = open(host_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // close can report a write error that was held back until now, so its result decides whether
    // the target may be replaced.
    if (close(fd) != 0) ok = false;
    if (ok && plat_file_rename_replace(tmp, path)) return true;
    unlink(host_tmp.c_str());
    return false;
}

void plat_set_rename_hook(bool (*hook)(const char* from, const char* to)) {
    s_rename_hook.store(hook);
}
