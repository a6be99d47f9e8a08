// Standard error as the program started, kept to hand a redirected error
// output back to (platform/system.h).
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform/system.h"

static HANDLE s_kept;
static bool s_kept_is_file;
static BY_HANDLE_FILE_INFORMATION s_kept_file;

// The handle behind the C library's descriptor 2 (which a redirection
// replaces), or null.
static HANDLE stderr_handle() {
    const intptr_t h = _get_osfhandle(2);
    return h == -1 || h == -2 || h == 0 ? nullptr : reinterpret_cast<HANDLE>(h);
}

static bool file_info(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info);
}

static bool write_all(HANDLE h, const char* bytes, size_t size) {
    while (size > 0) {
        DWORD n = 0;
        if (!WriteFile(h, bytes, static_cast<DWORD>(size > 65536 ? 65536 : size), &n, nullptr) || n == 0) return false;
        bytes += n;
        size -= n;
    }
    return true;
}

void plat_stderr_keep() {
    const HANDLE h = stderr_handle();
    if (s_kept || !h) return;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &s_kept, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        s_kept = nullptr;
        return;
    }
    s_kept_is_file = file_info(h, &s_kept_file);
}

bool plat_stderr_hand_back(const char* preface, size_t limit) {
    fflush(stderr);
    const HANDLE h = stderr_handle();
    BY_HANDLE_FILE_INFORMATION now;
    if (!s_kept || !h || !file_info(h, &now)) return false;
    if (s_kept_is_file && now.dwVolumeSerialNumber == s_kept_file.dwVolumeSerialNumber &&
        now.nFileIndexHigh == s_kept_file.nFileIndexHigh && now.nFileIndexLow == s_kept_file.nFileIndexLow)
        return false;
    // The redirection may be open for writing only: open the file anew.
    char path[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(h, path, sizeof path, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof path) return false;
    const HANDLE in = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{}, start{};
    GetFileSizeEx(in, &size);
    if (static_cast<unsigned long long>(size.QuadPart) > limit)
        start.QuadPart = size.QuadPart - static_cast<LONGLONG>(limit);
    bool ok = SetFilePointerEx(in, start, nullptr, FILE_BEGIN) && write_all(s_kept, preface, strlen(preface));
    char buffer[4096];
    char last = '\n';
    for (DWORD n = 0; ok && ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
        ok = write_all(s_kept, buffer, n);
        last = buffer[n - 1];
    }
    if (ok && last != '\n') write_all(s_kept, "\n", 1);
    CloseHandle(in);
    return true;
}
