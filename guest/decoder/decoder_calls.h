// What the decoder object's routines share: its re-entrant lock taken through
// the lock holder, the runtime library's allocation and release, and the
// collection of a finished file read.
#pragma once
#include <cstdint>

#include "guest/decoder/decoder_layout.h"
#include "runtime/vavodo.h"

namespace decoder {

// `decoder_lock` held from construction to `leave`: the holder word is a local
// on the guest stack, entered through the holder routine and left with the
// address it stored.
class DecoderLock {
public:
    DecoderLock(uint32_t object, uint32_t return_address) : mark_(g_esp), holder_(vavodo_locals(4, 4)) {
        g_ecx = holder_;
        vavodo_call_args(sub_0014F820, return_address, {object + audio_decoder::kLock});
    }
    void leave(uint32_t return_address) {
        vavodo_kernel_call(kSlotLeaveCs, return_address, {rd32(holder_)});
        vavodo_locals_release(mark_);
    }

private:
    uint32_t mark_, holder_;
};

// The runtime library's allocation (caller pops) and release.
inline uint32_t guest_alloc(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_00107E93, return_address, {bytes});
    return g_eax;
}
inline void guest_free(uint32_t block, uint32_t return_address) {
    vavodo_call_cdecl(sub_000FFDE6, return_address, {block});
}

// The container parser's own allocation (caller pops) and release.
inline uint32_t parser_alloc(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_001017D0, return_address, {bytes});
    return g_eax;
}
inline void parser_free(uint32_t block, uint32_t return_address) {
    vavodo_call_cdecl(sub_00101725, return_address, {block});
}

// The sample rates of the format summary's rate codes 0 to 6.
inline constexpr uint32_t kRateOfCode[7] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};

// The byte window's bytes at a container position for one of the parser's
// sources: the guest pointer, or 0 when fewer than `count` bytes are there.
inline uint32_t window_fetch(uint32_t parser, uint32_t source, uint32_t pos, uint32_t count, uint32_t return_address) {
    const uint32_t mark = g_esp, pointer = vavodo_locals(4, 4);
    wr32(pointer, 0);
    vavodo_call_args(sub_0014FCC5, return_address, {parser, source, pos, count, pointer});
    const uint32_t at = g_eax >= count ? rd32(pointer) : 0;
    vavodo_locals_release(mark);
    return at;
}

// One run of the packet state machine on `parser` (esi, kept): its result.
inline uint32_t run_packet_machine(uint32_t parser, uint32_t return_address) {
    const uint32_t esi = g_esi;
    g_esi = parser;
    vavodo_call(sub_0014FF72, return_address);
    g_esi = esi;
    return g_eax;
}

// Polls of a read in flight before a wait gives up on it.
const uint32_t kReadWaitPolls = 100000;

// Collects the read in flight without waiting: false while it is still
// pending. A read that completed with an error counts as a finished read of
// 0 bytes that ends the reading, so nothing waits on it for ever.
bool collect_read(uint32_t object, uint32_t return_address);

}  // namespace decoder
