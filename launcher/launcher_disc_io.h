// Reading and writing whole ranges of files for the installer, over the
// platform's host files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace disc_io {

inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kShareRead = 1;

// A file opened for reading (or, with `write`, created empty); closed on scope end.
struct File {
    plat_file* f = nullptr;
    uint32_t error = 0;
    explicit File(const std::filesystem::path& path, bool write = false) {
        f = write ? plat_file_open(path.u16string().c_str(), kGenericWrite, 0, PLAT_CREATE_ALWAYS, 0, &error)
                  : plat_file_open(path.u16string().c_str(), kGenericRead, kShareRead, PLAT_OPEN_EXISTING, 0, &error);
    }
    ~File() {
        if (f) plat_file_close(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    uint64_t size() const {
        plat_file_info info{};
        uint32_t e = 0;
        return f && plat_file_query(f, &info, &e) ? info.size : 0;
    }
};

// Reads exactly `size` bytes at `offset`; false on any shortfall.
inline bool readAt(plat_file* f, uint64_t offset, void* buffer, uint32_t size) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        uint32_t error = 0;
        int64_t n = plat_file_pread(f, p + done, size - done, offset + done, &error);
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

enum class HashResult { Ok, Unreadable, HasherFailed };

// The SHA-256 digest (64 lower-case hex digits) of `size` bytes at `offset`,
// read through `buffer` in chunks.
HashResult hashRange(plat_file* f, uint64_t offset, uint64_t size, std::vector<uint8_t>& buffer, std::string* out);

}  // namespace disc_io
