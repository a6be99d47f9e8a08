/*
 * Loads DLLs through one helper that converts a UTF-8 name to UTF-16 and gives LoadLibraryExW an
 * explicit set of places to search, which leaves out the current folder and PATH. The openers
 * choose the places, and the handle they return is the HMODULE under another type, so lookup and
 * closing simply cast it back.
 */
#include "platform/dynlib.h"

#include <windows.h>

namespace {

plat_library* load(const char* name, DWORD places) {
    if (!name) return nullptr;
    wchar_t wide[MAX_PATH];
    // Malformed UTF-8 fails here, as does a name that doesn't fit MAX_PATH with its terminator.
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH)) return nullptr;
    return reinterpret_cast<plat_library*>(LoadLibraryExW(wide, nullptr, places));
}

}  // namespace

plat_library* plat_library_open_system(const char* name) {
    return load(name, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

plat_library* plat_library_open(const char* name) {
    return load(name, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

plat_library* plat_library_open_path(const char* full_path) {
    // Only "X:\..." or "\\server\..." paths: a relative one would be looked
    // for in the current folder.
    if (!full_path) return nullptr;
    // "C:\a.dll" passes, while "C:a.dll" is refused because it depends on that drive's current
    // folder. The tests stop at the first mismatch, so a short string isn't read past its
    // terminator.
    const bool drive = full_path[0] && full_path[1] == ':' && (full_path[2] == '\\' || full_path[2] == '/');
    const bool share = full_path[0] == '\\' && full_path[1] == '\\';
    if (!drive && !share) return nullptr;
    return load(full_path, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* plat_library_symbol(plat_library* library, const char* name) {
    if (!library || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void plat_library_close(plat_library* library) {
    if (library) FreeLibrary(reinterpret_cast<HMODULE>(library));
}
