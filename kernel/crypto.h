// The kernel's crypto library: SHA-1, HMAC-SHA-1 and RC4 done exactly on
// contexts the game keeps in its own memory; the public-key and block-cipher
// services answer without doing any work.
#pragma once
#include <cstdint>

// SHA-1 context layout (92 bytes, little-endian words): five chaining words
// at +0, the message length in bits (low word at +20, high word at +24), the
// 64-byte block buffer at +28.
enum : uint32_t {
    XC_SHA_CONTEXT_BYTES = 92,
    XC_SHA_DIGEST_BYTES = 20,
    XC_SHA_BLOCK_BYTES = 64,
    XC_RC4_STATE_BYTES = 258,  // permutation, then i at +256 and j at +257
};

// Host forms on host pointers (the bridges pass guest memory).
void xbox_XcSHAInit(uint8_t* context);
void xbox_XcSHAUpdate(uint8_t* context, const uint8_t* data, uint32_t length);
void xbox_XcSHAFinal(uint8_t* context, uint8_t* digest);
// One compression of a 64-byte block into the context's chaining words.
void sha1_transform(uint8_t* context, const uint8_t* block);

void xbox_XcHMAC(const uint8_t* key, uint32_t key_length, const uint8_t* data1, uint32_t length1,
                 const uint8_t* data2, uint32_t length2, uint8_t* digest);

void xbox_XcRC4Key(uint8_t* state, uint32_t key_length, const uint8_t* key);
void xbox_XcRC4Crypt(uint8_t* state, uint32_t length, uint8_t* data);

uint32_t xbox_XcPKEncPublic(const uint8_t* public_key, const uint8_t* input, uint8_t* output);
uint32_t xbox_XcPKDecPrivate(const uint8_t* private_key, const uint8_t* input, uint8_t* output);
uint32_t xbox_XcPKGetKeyLen(const uint8_t* public_key);
uint32_t xbox_XcVerifyPKCS1Signature(const uint8_t* signature, const uint8_t* public_key, const uint8_t* digest);
uint32_t xbox_XcModExp(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d, uint32_t words);
void xbox_XcDESKeyParity(uint8_t* key, uint32_t key_length);
void xbox_XcKeyTable(uint32_t cipher, uint8_t* key_table, const uint8_t* key);
void xbox_XcBlockCrypt(uint32_t cipher, uint8_t* output, const uint8_t* input, const uint8_t* key_table,
                       uint32_t operation);
void xbox_XcBlockCryptCBC(uint32_t cipher, uint32_t input_length, uint8_t* output, const uint8_t* input,
                          const uint8_t* key_table, uint32_t operation, uint8_t* feedback);
void xbox_XcCryptService(uint32_t operation, void* arguments);
void xbox_XcUpdateCrypto(void* new_functions, void* rom_functions);

void bridge_XcSHAInit();
void bridge_XcSHAUpdate();
void bridge_XcSHAFinal();
void bridge_XcHMAC();
void bridge_XcRC4Key();
void bridge_XcRC4Crypt();
void bridge_XcPKEncPublic();
void bridge_XcPKDecPrivate();
void bridge_XcPKGetKeyLen();
void bridge_XcVerifyPKCS1Signature();
void bridge_XcModExp();
void bridge_XcDESKeyParity();
void bridge_XcKeyTable();
void bridge_XcBlockCrypt();
void bridge_XcBlockCryptCBC();
void bridge_XcCryptService();
void bridge_XcUpdateCrypto();
