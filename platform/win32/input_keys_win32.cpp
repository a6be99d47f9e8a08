#include <windows.h>

#include <atomic>

#include "platform/input_keys.h"
#include "front_window_win32.h"

int plat_async_key_down(uint32_t code) {
    if (code >= 256) return 0;
    return (GetAsyncKeyState(static_cast<int>(code)) & 0x8000) ? 1 : 0;
}

namespace {

// Asking the system costs a round trip to the window server on Wine (some
// 100 us), and the input layer asks once a key scan, every frame. The
// answer changes for this process only when one of its windows is activated
// or deactivated, which that window hears: the answer is kept in one word
// with the count of such changes it was asked at (handles are 32-bit values,
// sign-extended), and a word of an older count asks again. A change between
// two other programs' windows goes unheard and changes nothing of use:
// neither is ours.
std::atomic<uint32_t> s_changes{1};  // 31 bits
std::atomic<uint64_t> s_kept{0};     // change count << 33 | ours << 32 | window

}  // namespace

void front_window_changed() {
    s_changes.fetch_add(1);
}

bool front_window_message(uint32_t msg) {
    return msg == WM_ACTIVATE || msg == WM_ACTIVATEAPP || msg == WM_DESTROY;
}

uintptr_t plat_foreground_window(int* ours) {
    const uint32_t changes = s_changes.load() & 0x7FFFFFFFu;
    const uint64_t kept = s_kept.load();
    if (static_cast<uint32_t>(kept >> 33) == changes) {
        if (ours) *ours = static_cast<int>((kept >> 32) & 1u);
        return reinterpret_cast<uintptr_t>(LongToHandle(static_cast<LONG>(static_cast<uint32_t>(kept))));
    }
    HWND w = GetForegroundWindow();
    DWORD pid = 0;
    const int mine = w && GetWindowThreadProcessId(w, &pid) && pid == GetCurrentProcessId() ? 1 : 0;
    s_kept.store(static_cast<uint64_t>(changes) << 33 | static_cast<uint64_t>(mine) << 32 |
                 static_cast<uint32_t>(HandleToLong(w)));
    if (ours) *ours = mine;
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
