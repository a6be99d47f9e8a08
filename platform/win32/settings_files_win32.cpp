#include "platform/settings_files.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

static std::atomic<bool (*)(const char*, const char*)> s_rename_hook{nullptr};

bool plat_file_exists(const char* path) {
    if (!path || !*path) return false;
    DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool plat_folder_exists(const char* path) {
    if (!path || !*path) return false;
    DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool plat_file_rename_replace(const char* from, const char* to) {
    if (!from || !to) return false;
    if (auto hook = s_rename_hook.load())
        if (!hook(from, to)) return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool plat_file_delete(const char* path) {
    return path && *path && DeleteFileA(path) != 0;
}

bool plat_make_folder(const char* path) {
    if (!path || !*path) return false;
    if (CreateDirectoryA(path, nullptr)) return true;
    DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool plat_temp_name_beside(const char* path, char* out, size_t size) {
    static std::atomic<unsigned> s_counter{0};
    if (!path || !out || size == 0) return false;
    int n = snprintf(out, size, "%s.~%lu.%u", path, static_cast<unsigned long>(GetCurrentProcessId()),
                     s_counter.fetch_add(1) + 1);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool plat_file_write_replace(const char* path, const void* data, size_t size) {
    if (!path || (!data && size) || size > 0xFFFFFFFFu) return false;
    char tmp[1100];
    if (!plat_temp_name_beside(path, tmp, sizeof tmp)) return false;
    HANDLE h = CreateFileA(tmp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = size == 0 || (WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size);
    if (!CloseHandle(h)) ok = false;
    if (ok && plat_file_rename_replace(tmp, path)) return true;
    DeleteFileA(tmp);
    return false;
}

void plat_set_rename_hook(bool (*hook)(const char* from, const char* to)) {
    s_rename_hook.store(hook);
}
