// Save-data signatures: HMAC-SHA1 over the kernel's SHA-1 routines, keyed
// with the title's signature key or an alternate identifier's key, and for
// signatures bound to this console a second HMAC under the console's key.
#include "guest/xapi/xapi_calls.h"

namespace {

// The kernel's SHA-1 routines and keys, each through its import slot.
enum : uint32_t {
    kShaUpdate = 0x001700A0,  // (state, data, length)
    kShaInit = 0x001700A4,    // (state)
    kShaFinal = 0x001700A8,   // (state, 20-byte output)
    kConsoleKey = 0x001700AC,
    kTitleKey = 0x001700B0,
    kAlternateKeys = 0x001700B4,
};

// The signature context on the process heap.
enum : uint32_t { kContextFlags = 0, kContextKey = 4, kContextState = 8, kContextBytes = 124 };

// The image's certificate: its title identifier and alternate identifiers.
constexpr uint32_t kCertificateAddress = 0x00010118;
enum : uint32_t { kCertTitleId = 8, kCertAlternateIds = 0x5C, kAlternateIdCount = 16 };

constexpr uint32_t kPadBytes = 64;
constexpr uint32_t kKeyBytes = 16;
constexpr uint32_t kDigestBytes = 20;

uint32_t process_heap() {
    return rd32(0x008D91D0);
}

// A pad on the stack: the key zero-extended to 64 bytes, each word XORed.
void build_pad(uint32_t pad, uint32_t key, uint32_t key_length, uint32_t mask) {
    vavodo_fill(pad, 0, kPadBytes);
    xapi_move_bytes(key, pad, key_length);
    for (uint32_t i = 0; i < kPadBytes; i += 4) wr32(pad + i, rd32(pad + i) ^ mask);
}

// The key length capped at 64; the capped value goes back into its slot.
uint32_t capped_length(uint32_t slot) {
    if (rd32(slot) > kPadBytes) wr32(slot, kPadBytes);
    return rd32(slot);
}

}  // namespace

// HMAC start: (key, key length, hash state): starts the inner hash with
// the inner pad; pops 12.
void sub_000FA96A() {
    const uint32_t key = vavodo_arg(0), state = vavodo_arg(2);
    const uint32_t length = capped_length(g_esp + 8);
    const uint32_t mark = g_esp;
    const uint32_t pad = vavodo_locals(kPadBytes, 4);
    build_pad(pad, key, length, 0x36363636);
    vavodo_kernel_call(kShaInit, 0x000FA96B, {state});
    vavodo_kernel_call(kShaUpdate, 0x000FA96C, {state, pad, kPadBytes});
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// HMAC finish: (hash state, key, key length, output): the inner digest,
// then the outer hash over the outer pad and that digest in one update;
// pops 16.
void sub_000FA9CC() {
    const uint32_t state = vavodo_arg(0), key = vavodo_arg(1), out = vavodo_arg(3);
    const uint32_t length = capped_length(g_esp + 12);
    const uint32_t mark = g_esp;
    const uint32_t pad = vavodo_locals(kPadBytes + kDigestBytes, 4);
    build_pad(pad, key, length, 0x5C5C5C5C);
    vavodo_kernel_call(kShaFinal, 0x000FA9CD, {state, pad + kPadBytes});
    vavodo_kernel_call(kShaInit, 0x000FA9CE, {state});
    vavodo_kernel_call(kShaUpdate, 0x000FA9CF, {state, pad, kPadBytes + kDigestBytes});
    vavodo_kernel_call(kShaFinal, 0x000FA9D0, {state, out});
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// Console binding: (context, 20 input bytes, output): the HMAC of the input
// under the console's key, or under the settings block's bytes 0x36 to 0x45
// when that key is all zero; 1. Pops 12.
void sub_000FAA3E() {
    const uint32_t context = vavodo_arg(0), input = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t settings = vavodo_locals(256, 4);
    const uint32_t type = vavodo_locals(4, 4);
    const uint32_t written = vavodo_locals(4, 4);
    uint32_t key = rd32(kConsoleKey);
    bool absent = true;
    for (uint32_t i = 0; i < kKeyBytes; i++) absent = absent && rd8(key + i) == 0;
    if (absent) {
        vavodo_call_args(sub_000FA65E, 0x000FAA3F, {0xFFFF, type, settings, 256, written});
        key = settings + 0x36;
    }
    const uint32_t state = context + kContextState;
    vavodo_call_args(sub_000FA96A, 0x000FAA40, {key, kKeyBytes, state});
    vavodo_kernel_call(kShaUpdate, 0x000FAA41, {state, input, kDigestBytes});
    vavodo_call_args(sub_000FA9CC, 0x000FAA42, {state, key, kKeyBytes, out});
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(12);
}

// Begin for an identifier: (flags, title identifier): a signature handle,
// or -1 with the last error set (8: no memory, 5: not this title's nor one
// of its alternate identifiers). Pops 8.
void sub_000FAAB3() {
    const uint32_t flags = vavodo_arg(0), id = vavodo_arg(1);
    vavodo_call_args(sub_000FCCD2, 0x000FAAB4, {process_heap(), 0, kContextBytes});
    const uint32_t context = g_eax;
    if (context == 0) {
        vavodo_call_args(sub_000F9FF9, 0x000FAAB5, {8});
        g_eax = 0xFFFFFFFF;
        vavodo_ret(8);
        return;
    }
    wr32(context + kContextFlags, flags);
    const uint32_t certificate = rd32(kCertificateAddress);
    uint32_t key = 0;
    bool found = id == rd32(certificate + kCertTitleId);
    if (found) {
        key = rd32(kTitleKey);
    } else {
        for (uint32_t i = 0; i < kAlternateIdCount; i++) {
            const uint32_t alternate = rd32(certificate + kCertAlternateIds + 4 * i);
            if (alternate == 0) break;
            if (alternate == id) {
                key = rd32(kAlternateKeys) + kKeyBytes * i;
                found = true;
                break;
            }
        }
        if (!found) {
            vavodo_call_args(sub_000FD489, 0x000FAAB6, {process_heap(), 0, context});
            vavodo_call_args(sub_000F9FF9, 0x000FAAB7, {5});
            g_eax = 0xFFFFFFFF;
            vavodo_ret(8);
            return;
        }
    }
    wr32(context + kContextKey, key);
    vavodo_call_args(sub_000FA96A, 0x000FAAB8, {key, kKeyBytes, context + kContextState});
    g_eax = context;
    vavodo_ret(8);
}

// Update: (handle, data, length in bytes): 0; pops 12.
void sub_000FAB30() {
    const uint32_t context = vavodo_arg(0), data = vavodo_arg(1), length = vavodo_arg(2);
    vavodo_kernel_call(kShaUpdate, 0x000FAB31, {context + kContextState, data, length});
    g_eax = 0;
    vavodo_ret(12);
}

// End: (handle, 20 output bytes or 0): the signature into the output when
// there is one; the handle is freed in every case; 0. Pops 8.
void sub_000FAB4A() {
    const uint32_t context = vavodo_arg(0), out = vavodo_arg(1);
    if (out != 0) {
        const uint32_t state = context + kContextState, key = rd32(context + kContextKey);
        if (!(rd32(context + kContextFlags) & 1)) {
            vavodo_call_args(sub_000FA9CC, 0x000FAB4B, {state, key, kKeyBytes, out});
        } else {
            const uint32_t mark = g_esp;
            const uint32_t digest = vavodo_locals(kDigestBytes, 4);
            vavodo_call_args(sub_000FA9CC, 0x000FAB4C, {state, key, kKeyBytes, digest});
            vavodo_call_args(sub_000FAA3E, 0x000FAB4D, {context, digest, out});
            vavodo_locals_release(mark);
        }
    }
    vavodo_call_args(sub_000FD489, 0x000FAB4E, {process_heap(), 0, context});
    g_eax = 0;
    vavodo_ret(8);
}

// Begin: (flags): begin for the certificate's own title identifier; pops 4.
void sub_000FABA7() {
    const uint32_t flags = vavodo_arg(0);
    vavodo_call_args(sub_000FAAB3, 0x000FABA8, {flags, rd32(rd32(kCertificateAddress) + kCertTitleId)});
    vavodo_ret(4);
}
