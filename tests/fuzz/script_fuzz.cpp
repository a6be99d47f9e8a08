// Fuzz target of the script images: the input's image at the top of guest
// RAM (a read past it faults) noted with its size, as the level build notes
// its chunk, and loaded by the image loader, which checks it, relocates it
// in place and makes it the current state. The bytes below the image are
// filled with a pattern: a load that writes outside the image changes them.
//
// The first call into the loaded state is left out: a damaged image's words
// that its relocation list does not name are pointers the interpreter
// follows as they stand.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "guest/script/script_layout.h"
#include "guest/script/script_state.h"
#include "guest_fuzz.h"
#include "runtime/vavodo.h"
#include "script_seeds.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace {

const uint32_t kMaxImage = 1u << 20, kPatternBytes = 4096;
const uint8_t kPattern = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const std::string image = input.rest(kMaxImage);
    const uint32_t bytes = static_cast<uint32_t>(image.size());
    const uint32_t at = vavodo_fuzz::plant_at_ram_end(image, 4);
    vavodo_fill(at - kPatternBytes, kPattern, kPatternBytes);
    FakeFn debugger(0x0009F0C0, 0);
    debugger.returns_eax(1);

    script::script_image_extent(at, bytes);
    GuestCall(0x0009F1A0).args({at}).pops(0).result(Result::Eax).run();
    const uint32_t state = rd32(script::g_script_state);
    if (state != 0 && (state < at || state - at > bytes)) {
        fprintf(stderr, "[FUZZ] the state %08X lies outside the image %08X+%u\n", state, at, bytes);
        __builtin_trap();
    }
    for (uint32_t k = 0; k < kPatternBytes; k++)
        if (rd8(at - kPatternBytes + k) != kPattern) {
            fprintf(stderr, "[FUZZ] the load wrote %08X, below the image at %08X\n", at - kPatternBytes + k, at);
            __builtin_trap();
        }
    return 0;
}
