/*
 * Finds where the running executable is mapped and which loaded module an address belongs to. The
 * segment table of the first object the loader reports is reduced to one address range plus one
 * executable segment, computed on first use and then kept for the life of the process. The address
 * lookup falls back on that range, together with the /proc/self/exe link, when the loader gives an
 * empty path.
 */
#include "platform/program_image.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

static int find_main_program(dl_phdr_info* info, size_t, void* data) {
    // The first object reported is the program itself.
    auto* image = static_cast<plat_program_image*>(data);
    uint64_t lo = ~uint64_t{0}, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uint64_t start = info->dlpi_addr + ph.p_vaddr;
        uint64_t end = start + ph.p_memsz;
        if (start < lo) lo = start;
        if (end > hi) hi = end;
        // code_hi is still zero until an executable segment has been taken, so the first one wins
        // and later ones only widen the overall range.
        if ((ph.p_flags & PF_X) && image->code_hi == 0) {
            image->code_lo = start;
            image->code_hi = end;
        }
    }
    if (hi > lo) {
        image->base = lo;
        image->size = hi - lo;
    }
    return 1;
}

const plat_program_image& plat_program_image_info() {
    static const plat_program_image image = [] {
        plat_program_image result{};
        dl_iterate_phdr(find_main_program, &result);
        return result;
    }();
    return image;
}

bool plat_module_of_address(uint64_t address, char* name, size_t name_size, uint64_t* module_base) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_fbase) return false;
    const char* path = info.dli_fname ? info.dli_fname : "";
    const plat_program_image& self = plat_program_image_info();
    char own[1024];
    if (!*path && address >= self.base && address < self.base + self.size && plat_program_path(own, sizeof own))
        path = own;
    const char* slash = strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    if (name && name_size) {
        strncpy(name, file, name_size - 1);
        name[name_size - 1] = 0;
    }
    if (module_base) *module_base = reinterpret_cast<uint64_t>(info.dli_fbase);
    return true;
}

bool plat_program_path(char* out, size_t out_size) {
    if (!out || out_size < 2) return false;
    ssize_t n = readlink("/proc/self/exe", out, out_size - 1);
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // space is refused: with out_size 1024, at most 1022 characters are accepted.
    if (n <= 0 || static_cast<size_t>(n) >= out_size - 1) return false;
    out[n] = 0;
    return true;
}
