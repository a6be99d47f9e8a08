// SHA-256 through the system's cryptography: CNG (BCrypt) on Windows,
// OpenSSL's libcrypto on Linux. Streamed, so a large file never has to be
// held in memory to be hashed.
#pragma once
#include <cstddef>
#include <cstdint>

struct plat_sha256;

// A new hash; null when the system's provider cannot be opened.
plat_sha256* plat_sha256_begin();
// Adds bytes (any length; 64-bit sizes are fed to the provider in pieces).
// False when the provider failed; the hash is then unusable but must still be
// ended or freed.
bool plat_sha256_update(plat_sha256* h, const void* data, size_t size);
// Writes the 32-byte digest and frees the hash. False when the provider failed
// (the digest is then zeros).
bool plat_sha256_end(plat_sha256* h, uint8_t digest[32]);
// Frees a hash without finishing it (null is fine).
void plat_sha256_free(plat_sha256* h);

// Test seam: while set, plat_sha256_begin asks the hook and fails when it
// answers false (a provider that cannot be opened).
void plat_sha256_set_hook(bool (*hook)());
