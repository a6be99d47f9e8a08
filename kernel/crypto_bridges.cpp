// The crypto exports: guest contexts and buffers, range-checked, handed to
// the host forms.
#include "kernel/bridge.h"
#include "kernel/crypto.h"

namespace {

// Host pointer of a guest span, or null when the span is not wholly inside
// the window (or the address is 0).
uint8_t* span(uint32_t address, uint64_t bytes) {
    return bridge_range_ok(address, bytes ? bytes : 1) ? vavodo_host(address) : nullptr;
}

}  // namespace

// (context)
void bridge_XcSHAInit() {
    xbox_XcSHAInit(span(bridge_arg(0), XC_SHA_CONTEXT_BYTES));
    g_eax = 0;
}

// (context, data, length)
void bridge_XcSHAUpdate() {
    uint32_t length = bridge_arg(2);
    xbox_XcSHAUpdate(span(bridge_arg(0), XC_SHA_CONTEXT_BYTES), span(bridge_arg(1), length), length);
    g_eax = 0;
}

// (context, digest)
void bridge_XcSHAFinal() {
    xbox_XcSHAFinal(span(bridge_arg(0), XC_SHA_CONTEXT_BYTES), span(bridge_arg(1), XC_SHA_DIGEST_BYTES));
    g_eax = 0;
}

// (key, key length, data 1, length 1, data 2, length 2, digest)
void bridge_XcHMAC() {
    uint32_t key_length = bridge_arg(1), length1 = bridge_arg(3), length2 = bridge_arg(5);
    const uint8_t* data1 = span(bridge_arg(2), length1);
    const uint8_t* data2 = span(bridge_arg(4), length2);
    xbox_XcHMAC(span(bridge_arg(0), key_length), key_length, data1, data1 ? length1 : 0, data2, data2 ? length2 : 0,
                span(bridge_arg(6), XC_SHA_DIGEST_BYTES));
    g_eax = 0;
}

// (state, key length, key)
void bridge_XcRC4Key() {
    uint32_t key_length = bridge_arg(1);
    xbox_XcRC4Key(span(bridge_arg(0), XC_RC4_STATE_BYTES), key_length, span(bridge_arg(2), key_length));
    g_eax = 0;
}

// (state, length, data)
void bridge_XcRC4Crypt() {
    uint32_t length = bridge_arg(1);
    xbox_XcRC4Crypt(span(bridge_arg(0), XC_RC4_STATE_BYTES), length, span(bridge_arg(2), length));
    g_eax = 0;
}

// (public key, input, output)
void bridge_XcPKEncPublic() {
    g_eax = xbox_XcPKEncPublic(nullptr, nullptr, nullptr);
}

// (private key, input, output)
void bridge_XcPKDecPrivate() {
    g_eax = xbox_XcPKDecPrivate(nullptr, nullptr, nullptr);
}

// (public key)
void bridge_XcPKGetKeyLen() {
    g_eax = xbox_XcPKGetKeyLen(nullptr);
}

// (signature, public key, digest)
void bridge_XcVerifyPKCS1Signature() {
    g_eax = xbox_XcVerifyPKCS1Signature(nullptr, nullptr, nullptr);
}

// (a, b, c, d, words)
void bridge_XcModExp() {
    g_eax = xbox_XcModExp(nullptr, nullptr, nullptr, nullptr, 0);
}

void bridge_XcDESKeyParity() {
    xbox_XcDESKeyParity(nullptr, 0);
    g_eax = 0;
}

void bridge_XcKeyTable() {
    xbox_XcKeyTable(0, nullptr, nullptr);
    g_eax = 0;
}

void bridge_XcBlockCrypt() {
    xbox_XcBlockCrypt(0, nullptr, nullptr, nullptr, 0);
    g_eax = 0;
}

void bridge_XcBlockCryptCBC() {
    xbox_XcBlockCryptCBC(0, 0, nullptr, nullptr, nullptr, 0, nullptr);
    g_eax = 0;
}

void bridge_XcCryptService() {
    xbox_XcCryptService(0, nullptr);
    g_eax = 0;
}

void bridge_XcUpdateCrypto() {
    xbox_XcUpdateCrypto(nullptr, nullptr);
    g_eax = 0;
}
