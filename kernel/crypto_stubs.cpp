// Public-key, block-cipher and key-table services: answered without work
// (there is no online service to talk to, and every kernel key is zero).
#include "kernel/crypto.h"
#include "kernel/kernel_log.h"

// Touches none of its arguments, so the output buffer keeps its old contents, and the return value
// is 0 for any input.
uint32_t xbox_XcPKEncPublic(const uint8_t*, const uint8_t*, uint8_t*) {
    xbox_log(XBOX_LOG_WARN, "CRYPTO", "XcPKEncPublic: stubbed (no Xbox Live)");
    return 0;
}

uint32_t xbox_XcPKDecPrivate(const uint8_t*, const uint8_t*, uint8_t*) {
    xbox_log(XBOX_LOG_WARN, "CRYPTO", "XcPKDecPrivate: stubbed (no Xbox Live)");
    return 0;
}

// Gives length 0 for any key without reading it, and leaves no log line.
uint32_t xbox_XcPKGetKeyLen(const uint8_t*) {
    return 0;
}

uint32_t xbox_XcVerifyPKCS1Signature(const uint8_t*, const uint8_t*, const uint8_t*) {
    return 1;
}

// The result array is not written; a caller that reads it finds what it held before.
uint32_t xbox_XcModExp(uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t) {
    xbox_log(XBOX_LOG_WARN, "CRYPTO", "XcModExp: stubbed");
    return 0;
}

// These six do nothing, so the buffers passed to them stay as the caller left them.
void xbox_XcDESKeyParity(uint8_t*, uint32_t) {}
void xbox_XcKeyTable(uint32_t, uint8_t*, const uint8_t*) {}
void xbox_XcBlockCrypt(uint32_t, uint8_t*, const uint8_t*, const uint8_t*, uint32_t) {}
void xbox_XcBlockCryptCBC(uint32_t, uint32_t, uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*) {}
void xbox_XcCryptService(uint32_t, void*) {}
void xbox_XcUpdateCrypto(void*, void*) {}
