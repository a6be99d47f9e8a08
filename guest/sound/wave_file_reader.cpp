// The wave file reader: one read of a wave source's file at a position past
// its base offset, left in flight when the caller gives the overlapped record,
// waited for otherwise.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;

namespace {

const uint32_t kErrorIoPending = 997;
const uint32_t kOverlappedBytes = 20, kOverlappedOffset = 8;

// A last-error code as a result: facility 7 for positive codes.
uint32_t error_result(uint32_t error) {
    return static_cast<int32_t>(error) <= 0 ? error : (0x80070000u | (error & 0xFFFF));
}

}  // namespace

// ecx the source, stack (buffer, count, an unused word, overlapped record or
// 0); eax an HRESULT. The synchronous form writes the bytes transferred into
// its own fourth argument's word.
void sub_001372E4() {
    const uint32_t self = g_ecx, buffer = vavodo_arg(0), count = vavodo_arg(1), given = vavodo_arg(3);
    const uint32_t fourth_word = g_esp + 16;
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(kOverlappedBytes, 4);
    for (uint32_t i = 0; i < kOverlappedBytes; i += 4) wr32(local + i, 0);
    const uint32_t record = given != 0 ? given : local;
    const uint32_t handle = rd32(self + wave_source::kFile);
    wr32(record + kOverlappedOffset, rd32(record + kOverlappedOffset) + rd32(self + wave_source::kBaseOffset));
    uint32_t result = 0;
    vavodo_call_args(sub_000F95E9, 0x001372E5, {handle, buffer, count, 0, record});
    if (g_eax == 0) {
        vavodo_call(sub_000F9FD1, 0x001372E6);
        if (g_eax != kErrorIoPending) result = error_result(g_eax);
    }
    if (static_cast<int32_t>(result) >= 0 && given == 0) {
        vavodo_call_args(sub_000FA03E, 0x001372E7, {handle, local, fourth_word, 1});
        if (g_eax == 0) {
            vavodo_call(sub_000F9FD1, 0x001372E8);
            result = error_result(g_eax);
        }
    }
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(16);
}
