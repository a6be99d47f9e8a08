#include "platform/system.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

static std::mutex s_env_mutex;
static void (*s_message_box_hook)(const char*, const char*);

uint64_t plat_tick_ms() {
    return GetTickCount64();
}

uint64_t plat_perf_counter() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return static_cast<uint64_t>(v.QuadPart);
}

uint64_t plat_perf_frequency() {
    static const uint64_t f = [] {
        LARGE_INTEGER v;
        QueryPerformanceFrequency(&v);
        return static_cast<uint64_t>(v.QuadPart);
    }();
    return f;
}

uint64_t plat_system_time_100ns() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

plat_time_of_day plat_local_time_of_day() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

uint32_t plat_thread_id() {
    return GetCurrentThreadId();
}

unsigned long plat_thread_last_error() {
    return GetLastError();
}

char* plat_env_get(const char* name) {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    DWORD cap = 256;
    for (;;) {
        char* buf = static_cast<char*>(malloc(cap));
        if (!buf) return nullptr;
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableA(name, buf, cap);
        if (n == 0) {
            // Zero is both "unset" and "set to the empty string".
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                free(buf);
                return nullptr;
            }
            buf[0] = '\0';
            return buf;
        }
        if (n < cap) return buf;
        free(buf);
        cap = n + 1;  // n is the size needed, with the terminator
    }
}

void plat_env_set(const char* name, const char* value) {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    // The C library keeps a copy of its own that getenv reads; keep both in
    // step. It cannot hold an empty value ("" removes the variable there and
    // in the process environment too), so the process environment is written
    // after it.
    _putenv_s(name, value ? value : "");
    SetEnvironmentVariableA(name, value);
}

void plat_exit_now(int code) {
    fflush(stdout);
    fflush(stderr);
    // At once: no atexit handlers, no DLL detach notifications (a thread
    // holding the loader lock would otherwise hang the exit).
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    _exit(code);
}

// Whether a message box can be shown and answered. A service or a
// non-interactive session has an invisible window station; Wine without an
// X or Wayland display has no desktop to put the box on either.
static bool have_desktop() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!station || !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed) ||
        !(flags.dwFlags & WSF_VISIBLE))
        return false;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
        char v[8];
        if (!GetEnvironmentVariableA("DISPLAY", v, sizeof v) && !GetEnvironmentVariableA("WAYLAND_DISPLAY", v, sizeof v))
            return false;
    }
    return true;
}

void plat_message_box(const char* caption, const char* text) {
    if (s_message_box_hook) {
        s_message_box_hook(caption, text);
        return;
    }
    // Always in the log as well: the box may be closed unread or never shown.
    fprintf(stderr, "[%s] %s\n", caption, text);
    fflush(stderr);
    static const bool desktop = have_desktop();
    if (desktop) MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

void plat_set_message_box_hook(void (*hook)(const char*, const char*)) {
    s_message_box_hook = hook;
}
