// Windows: XInput from the system folder only, SDL2 from the program's
// folder only, so a library planted in the current folder is never run.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/input_pads.h"

plat_library* plat_pads_open_sdl() {
    // The full path of the program folder's copy; its own dependencies come
    // from that folder or the system folder.
    std::vector<wchar_t> buffer(32768);
    wchar_t* path = buffer.data();
    DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    if (!n || n >= 32768) return nullptr;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return nullptr;
    size_t room = 32768 - static_cast<size_t>(slash + 1 - path);
    if (wcslen(L"SDL2.dll") + 1 > room) return nullptr;
    wcscpy(slash + 1, L"SDL2.dll");
    return reinterpret_cast<plat_library*>(
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}
