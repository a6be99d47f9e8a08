// The settings file through the system's profile functions. Writes go to a
// copy beside the file that then replaces it, so a failed or interrupted write
// never leaves a half-written settings file.
#include "platform/profile.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/settings_files.h"

static std::mutex s_write_lock;
static std::atomic<void (*)(const char*, const char*, const char*)> s_read_hook{nullptr};

static void tell_read(const char* section, const char* key, const char* path) {
    if (auto hook = s_read_hook.load()) hook(section, key, path);
}

static DWORD clamp_size(size_t size) {
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
}

size_t plat_profile_get_string(const char* section, const char* key, const char* def, char* out, size_t size,
                               const char* path) {
    if (!out || size == 0) return 0;
    tell_read(section, key, path);
    // A null section or key would list names instead of reading one value.
    if (!section || !key || !path) {
        size_t n = 0;
        for (const char* d = def ? def : ""; d[n] && n + 1 < size; n++) out[n] = d[n];
        while (n > 0 && out[n - 1] == ' ') n--;
        out[n] = '\0';
        return n;
    }
    return GetPrivateProfileStringA(section, key, def ? def : "", out, clamp_size(size), path);
}

int plat_profile_get_int(const char* section, const char* key, int def, const char* path) {
    tell_read(section, key, path);
    if (!section || !key || !path) return def;
    return static_cast<int>(GetPrivateProfileIntA(section, key, def, path));
}

size_t plat_profile_get_section(const char* section, char* out, size_t size, const char* path) {
    if (!out || size == 0) return 0;
    tell_read(section, nullptr, path);
    out[0] = '\0';
    if (size > 1) out[1] = '\0';
    if (!section || !path) return 0;
    return GetPrivateProfileSectionA(section, out, clamp_size(size), path);
}

bool plat_profile_write(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !key || !value || !path) return false;
    std::lock_guard<std::mutex> lock(s_write_lock);
    char tmp[1100];
    if (!plat_temp_name_beside(path, tmp, sizeof tmp)) return false;
    // The copy keeps a read-only attribute, so a read-only file fails below.
    if (plat_file_exists(path) && !CopyFileA(path, tmp, TRUE)) return false;
    bool ok = WritePrivateProfileStringA(section, key, value, tmp) != 0;
    if (ok) {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, tmp);  // flush any cached copy
        ok = plat_file_rename_replace(tmp, path);
    }
    if (!ok) {
        SetFileAttributesA(tmp, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(tmp);
    }
    return ok;
}

size_t plat_profile_parse_count() {
    return 0;  // the system's functions read the file
}

void plat_set_profile_read_hook(void (*hook)(const char* section, const char* key, const char* path)) {
    s_read_hook.store(hook);
}
