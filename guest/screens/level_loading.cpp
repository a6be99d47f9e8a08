// Small pieces of the level start: the fresh checkpoint record, the script
// film request, the loading-screen draw callback and the loading finish step
// that keeps the controllers read for a moment after the load.
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kCheckpointWords = 12;
constexpr uint32_t kFilmRequest = 0x00435F90, kFilmRequestBytes = 32, kFilmNotify = 0x00435FB4;
constexpr uint32_t kPrimaryPort = 0x001CB8B4, kFrameSeconds = 0x004B8BC0, kSettleSeconds = 0x00170448;
constexpr uint32_t kNoPort = 0xFFFFFFFF, kPortKept = 3;

constexpr uint32_t kFinishRa = 0x0007C1D1;  // placeholder return addresses, + the call's index

}  // namespace

// ecx record: id 0, both restore words -1, the rest 0; eax the record.
void sub_0007C280() {
    const uint32_t record = g_ecx;
    for (uint32_t i = 0; i < kCheckpointWords; i++) wr32(record + 4 * i, i == 1 || i == 2 ? 0xFFFFFFFF : 0);
    g_eax = record;
    vavodo_ret();
}

// (name, object), the caller pops: the name kept for the frame render, which
// notifies the object after playing it; eax the object. A name that does not
// fit the buffer is cut to it.
void sub_0007C1A0() {
    const uint32_t name = vavodo_arg(0), object = vavodo_arg(1);
    uint32_t n = 0;
    while (n + 1 < kFilmRequestBytes && rd8(name + n) != 0) {
        wr8(kFilmRequest + n, rd8(name + n));
        n++;
    }
    wr8(kFilmRequest + n, 0);
    if (rd8(name + n) != 0) VAVODO_LOG_ONCE("[PLAY] script film name longer than %u bytes cut\n", kFilmRequestBytes - 1);
    wr32(kFilmNotify, object);
    g_eax = object;
    vavodo_ret();
}

// The loading screen's draw.
void sub_0007C270() {
    vavodo_call(sub_000D0100, 0x0007C271);
    vavodo_ret();
}

// When the level load has finished: the loading screen asked to stop and the
// controllers read until the settle time has passed; then, always, the
// loading screen ended and its state cleared.
void sub_0007C1D0() {
    vavodo_call(sub_000E7400, kFinishRa + 0);
    const bool drawing = (g_eax & 0xFF) != 0;
    bool loaded = false;
    if (!drawing) {
        vavodo_call(sub_000CFFB0, kFinishRa + 1);
        loaded = (g_eax & 0xFF) != 0;
    }
    if (loaded) {
        vavodo_call(sub_000E73B0, kFinishRa + 2);
        const uint32_t port = rd32(kPrimaryPort);
        vavodo_call(sub_000E3540, kFinishRa + 3);
        vavodo_call(sub_000E8B20, kFinishRa + 4);
        float t = 0.0f;
        while (!(t > rdf(kSettleSeconds))) {
            if (port == kNoPort) {
                vavodo_call_cdecl(sub_000E8740, kFinishRa + 5, {1});
            } else {
                vavodo_call_cdecl(sub_000E8470, kFinishRa + 6, {port});
                if (g_eax == kPortKept)
                    vavodo_call_cdecl(sub_000E8AA0, kFinishRa + 7, {port});
                else
                    vavodo_call_cdecl(sub_000E8740, kFinishRa + 8, {1});
            }
            vavodo_call(sub_000E3540, kFinishRa + 9);
            t = t + rdf(kFrameSeconds);
            vavodo_call(sub_000E8B20, kFinishRa + 10);
        }
    }
    vavodo_call(sub_000E7940, kFinishRa + 11);
    vavodo_call_cdecl(sub_000E73F0, kFinishRa + 12, {0});
    vavodo_call(sub_000CFFA0, kFinishRa + 13);
    vavodo_ret();
}
