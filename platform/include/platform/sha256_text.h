// SHA-256 digests as text: 64 lower-case hexadecimal digits, the form a
// build is given a release's digest in (sha256sum's output).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The 32-byte digest as 64 lower-case hex digits.
std::string plat_sha256_text(const uint8_t digest[32]);
// The digest of `size` bytes as text; empty when the system's hashing failed.
std::string plat_sha256_of(const void* data, size_t size);
