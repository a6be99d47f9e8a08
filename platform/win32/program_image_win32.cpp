#include "platform/program_image.h"

#include <windows.h>

#include <cstring>

const plat_program_image& plat_program_image_info() {
    static const plat_program_image image = [] {
        plat_program_image result{};
        auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
        if (!base) return result;
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        result.base = reinterpret_cast<uint64_t>(base);
        result.size = nt->OptionalHeader.SizeOfImage;
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
            if (section->Characteristics & IMAGE_SCN_CNT_CODE) {
                result.code_lo = result.base + section->VirtualAddress;
                result.code_hi = result.code_lo + section->Misc.VirtualSize;
                break;
            }
        }
        return result;
    }();
    return image;
}

bool plat_module_of_address(uint64_t address, char* name, size_t name_size, uint64_t* module_base) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(address), &module) ||
        !module)
        return false;
    if (name && name_size) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) path[0] = 0;
        const char* file = path;
        for (const char* p = path; *p; ++p)
            if (*p == '\\' || *p == '/') file = p + 1;
        strncpy(name, file, name_size - 1);
        name[name_size - 1] = 0;
    }
    if (module_base) *module_base = reinterpret_cast<uint64_t>(module);
    return true;
}

bool plat_program_path(char* out, size_t out_size) {
    if (!out || out_size < 2) return false;
    DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(out_size));
    return n > 0 && n < out_size;
}
