// The keystream that turns the stored signal-processor program images back
// into plain bytes: a 64-bit shift register at 0x134828 (low dword first)
// that shifts right by one, its new top bit the XOR of four of its bits.
#include <cstdint>

#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kState = 0x00134828;

// The seed the library loads at start-up and the four bits that feed back.
// The values the stored images were made with are not known; these stand in
// for them. Nothing emulates the signal processors, so the output only has
// to be the same on every run and every platform.
const uint32_t kSeedLow = 0x5A17C3E9, kSeedHigh = 0x2D6B9F41;
const int kTaps[4] = {0, 1, 3, 4};

void step(uint32_t seed_low, uint32_t seed_high, uint32_t destination, uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_00131063, return_address, {seed_low, seed_high, destination, bytes});
}

}  // namespace

// Step the register (seed low, seed high, destination or 0, bytes): a
// non-zero seed replaces the state first; then the first bytes of the new
// state go to the destination.
void sub_00131063() {
    const uint32_t seed_low = vavodo_arg(0), seed_high = vavodo_arg(1);
    const uint32_t destination = vavodo_arg(2), bytes = vavodo_arg(3);
    if (seed_low != 0 || seed_high != 0) {
        wr32(kState, seed_low);
        wr32(kState + 4, seed_high);
    }
    const uint64_t state = uint64_t{rd32(kState + 4)} << 32 | rd32(kState);
    uint64_t feedback = 0;
    for (int tap : kTaps) feedback ^= state >> tap;
    const uint64_t next = state >> 1 | (feedback & 1) << 63;
    wr32(kState, static_cast<uint32_t>(next));
    wr32(kState + 4, static_cast<uint32_t>(next >> 32));
    // The guest copies from the state's own address onward.
    if (destination != 0)
        for (uint32_t i = 0; i < bytes; i++) wr8(destination + i, rd8(kState + i));
    vavodo_ret(16);
}

// Keystream start-up (address of 8 bytes for the base key): the library
// seed, then 80 steps each copied to the key.
void sub_001310DC() {
    const uint32_t key = vavodo_arg(0);
    step(kSeedLow, kSeedHigh, 0, 0, 0x001310DD);
    for (int i = 0; i < 80; i++) step(0, 0, key, 8, 0x001310DE);
    vavodo_ret(4);
}

// Descramble a block (block key address or 0, source, bytes, destination,
// header flag). With the header the block key is the source's first 8 bytes
// unscrambled (stored at the key address when given); without it the key
// address must be given, else eax = -1. Byte by byte, so in place works.
void sub_00131109() {
    const uint32_t key_at = vavodo_arg(0);
    uint32_t source = vavodo_arg(1);
    int32_t bytes = static_cast<int32_t>(vavodo_arg(2));
    const uint32_t destination = vavodo_arg(3), header = vavodo_arg(4);
    g_esp -= 8;  // the base key, where the start-up writes it
    const uint32_t base_key = g_esp;
    vavodo_call_args(sub_001310DC, 0x0013110A, {base_key});
    uint8_t k[8], s[8];
    for (int j = 0; j < 8; j++) k[j] = rd8(base_key + j);
    if (header != 0) {
        for (int j = 0; j < 8; j++) s[j] = static_cast<uint8_t>(rd8(source + j) ^ k[j]);
        if (key_at != 0)
            for (int j = 0; j < 8; j++) wr8(key_at + j, s[j]);
    } else {
        if (key_at == 0) {
            g_esp += 8;
            g_eax = 0xFFFFFFFF;
            vavodo_ret(20);
            return;
        }
        for (int j = 0; j < 8; j++) s[j] = rd8(key_at + j);
    }
    step(rd32(base_key), rd32(base_key + 4), 0, 0, 0x0013110B);
    if (header != 0) {
        source += 8;
        bytes -= 8;
    }
    for (int32_t i = 0; i < bytes; i++) {
        const uint32_t j = static_cast<uint32_t>(i) % 8;
        const uint8_t t = static_cast<uint8_t>(rd8(source + i) - k[j] * s[j]);
        step(0, 0, 0, 0, 0x0013110C);
        const uint8_t z = rd8(kState);
        wr8(destination + i, static_cast<uint8_t>(z ^ k[j] ^ t));
    }
    g_esp += 8;
    g_eax = 0;
    vavodo_ret(20);
}
