#include <windows.h>

#include "platform/input_keys.h"

int plat_async_key_down(uint32_t code) {
    if (code >= 256) return 0;
    return (GetAsyncKeyState(static_cast<int>(code)) & 0x8000) ? 1 : 0;
}

uintptr_t plat_foreground_window(int* ours) {
    HWND w = GetForegroundWindow();
    if (ours) {
        DWORD pid = 0;
        *ours = w && GetWindowThreadProcessId(w, &pid) && pid == GetCurrentProcessId() ? 1 : 0;
    }
    return reinterpret_cast<uintptr_t>(w);
}

int plat_is_wine() {
    static const int wine = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") ? 1 : 0;
    }();
    return wine;
}

void plat_async_key_set(uint32_t, int) {
}

void plat_foreground_set(uintptr_t, int) {
}
