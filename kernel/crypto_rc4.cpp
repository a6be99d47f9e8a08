// The RC4 stream cipher on the 258-byte state.
#include "kernel/crypto.h"

namespace {
// The two stream positions sit right behind the 256-byte permutation, so a stream goes on from one
// call to the next.
const uint32_t kOffI = 256;
const uint32_t kOffJ = 257;
}  // namespace

void xbox_XcRC4Key(uint8_t* state, uint32_t key_length, const uint8_t* key) {
    // A zero length must stop here, since i % key_length below would divide by zero.
    if (!state || !key || !key_length) return;
    for (int i = 0; i < 256; i++) state[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (uint32_t i = 0; i < 256; i++) {
        j = static_cast<uint8_t>(j + state[i] + key[i % key_length]);
        uint8_t t = state[i];
        state[i] = state[j];
        state[j] = t;
    }
    state[kOffI] = 0;
    state[kOffJ] = 0;
}

// Works in place, and a second run from the same starting state restores the data. Crypting 10
// bytes and then 6 gives the same result as 16 at once.
void xbox_XcRC4Crypt(uint8_t* state, uint32_t length, uint8_t* data) {
    if (!state || !data || !length) return;
    uint8_t i = state[kOffI], j = state[kOffJ];
    for (uint32_t n = 0; n < length; n++) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state[i]);
        uint8_t t = state[i];
        state[i] = state[j];
        state[j] = t;
        data[n] ^= state[static_cast<uint8_t>(state[i] + state[j])];
    }
    state[kOffI] = i;
    state[kOffJ] = j;
}
