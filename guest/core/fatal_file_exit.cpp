// The fatal file error exit: when the game cannot read a file it needs it
// does not try to go on. A file of the disc sends the console back to the
// system's own menu; otherwise, while the loading screen runs, its notice
// goes up and the calling thread sleeps for ever so that the notice stays.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// The word that points at the text marking the disc's paths.
const uint32_t kDiscPathMark = 0x1B0938;
// The launch-data block handed to the system's default image.
const uint32_t kLaunchBlockBytes = 3072;
// The loading screen's active and notice bytes; the loading thread reads
// the notice on every frame.
const uint32_t kLoadingActive = 0x6B2720, kLoadingNotice = 0x6B2721;
const uint32_t kForever = 0xFFFFFFFF;

uint8_t loading_byte(uint32_t address) {
    return __atomic_load_n(gptr<uint8_t>(address), __ATOMIC_ACQUIRE);
}

}  // namespace

// (path): returns (al = the active byte, 0) only when it neither left the
// game nor put the thread to sleep; the caller removes the argument.
void sub_000E78D0() {
    const uint32_t path = vavodo_arg(0);
    const uint32_t mark = g_esp;
    vavodo_call_cdecl(crt_strstr, 0x000E78D1, {path, rd32(kDiscPathMark)});
    if (g_eax) {
        const uint32_t block = vavodo_locals(kLaunchBlockBytes, 4);
        vavodo_fill(block, 0, kLaunchBlockBytes);
        wr32(block + 0, 1);
        wr32(block + 8, 1);
        vavodo_call_args(sub_000F8B9B, 0x000E78D2, {0, block});
        vavodo_locals_release(mark);
    }
    if (loading_byte(kLoadingActive)) {
        __atomic_store_n(gptr<uint8_t>(kLoadingNotice), uint8_t{1}, __ATOMIC_RELEASE);
        vavodo_call_args(sub_000F8F31, 0x000E78D3, {kForever});
    }
    vavodo_set_al(loading_byte(kLoadingActive));
    vavodo_ret();
}
