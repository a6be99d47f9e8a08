#include "runtime/pushbuffer_override.h"

#include <cstdlib>

#include "kernel/timer_thread.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/pool_overrides.h"
#include "runtime/vavodo.h"

void (*g_pushbuffer_body_for_tests)();

namespace {

constexpr uint32_t kGameBufferSite = 0x000E089C;  // return address of the game's push-buffer creation
constexpr uint32_t kGameBufferSize = 0x300000;
constexpr uint32_t kDefaultMb = 8;
// Push-buffer object fields.
enum : uint32_t { kData = 4, kAllocatedSize = 16 };

int s_mb = -1;

// MK_PBMB in MB, read once. 0 would leave the game a buffer of no bytes
// (every recording overflowing at once, its limit below its start), so 0
// and anything that is not a number of MB take the default.
uint32_t buffer_mb() {
    if (s_mb < 0) {
        const char* v = mk_getenv("MK_PBMB");
        s_mb = kDefaultMb;
        if (v && *v) {
            char* end = nullptr;
            const long mb = std::strtol(v, &end, 10);
            if (end != v && *end == '\0' && mb > 0 && mb <= 4095)
                s_mb = static_cast<int>(mb);
            else
                mk_dbg("[PB] MK_PBMB=%s is not a size in MB; the push buffer takes %u MB\n", v, kDefaultMb);
        }
    }
    return static_cast<uint32_t>(s_mb);
}

bool keep_game_buffer() {
    const char* v = mk_getenv("MK_PB3MB");
    return v && *v && *v != '0';
}

}  // namespace

void pushbuffer_override_reset_for_tests() {
    s_mb = -1;
    g_pushbuffer_body_for_tests = nullptr;
}

// (size, flag): the library's push-buffer object; the game's own 3 MB
// buffer moves above the window when that memory is there. eax = the
// object or 0. Pops 8.
void sub_0011AF30() {
    const uint32_t caller = vavodo_caller_ra(), size = vavodo_arg(0), flag = vavodo_arg(1);
    if (g_pushbuffer_body_for_tests)
        g_pushbuffer_body_for_tests();
    else
        sub_0011AF30_gen();
    const uint32_t object = g_eax;
    if (caller != kGameBufferSite || size != kGameBufferSize || flag != 0) return;
    if (object < 0x10000 || object > 0x87FFFFFF || rd32(object + kAllocatedSize) != kGameBufferSize) return;
    if (keep_game_buffer()) return;
    const uint32_t bytes = buffer_mb() << 20;
    const uint32_t address = pool_high_claim(bytes);
    if (address == 0) return;
    vavodo_fill(address, 0, bytes);
    const uint32_t old = rd32(object + kData);
    if (old >= 0x80000000 && old <= 0x83FFFFFF) xbox_ContiguousFree(old);
    wr32(object + kData, address);
    wr32(object + kAllocatedSize, bytes);
    mk_dbg("[PB] the game's push buffer %08X: %u MB at %08X (was 3 MB at %08X)\n", object, bytes >> 20, address, old);
    const uint32_t high = xbox_ContiguousHigh(nullptr);
    xbox_PbRange2(high - 0x80000000u, address + bytes - 0x80000000u);
}
