// textures_ultra/index.bin: the list of high-resolution pictures the game
// program matches its textures against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ultra_build/pack_files.h"
#include "ultra_build/picture_ops.h"

namespace ultra_build {

// One index entry.
struct Entry {
    std::string name;         // DDS path relative to the root, forward slashes
    uint32_t width = 0;       // DDS level 0
    uint32_t height = 0;
    uint32_t src_width = 0;   // replaced game texture; 1 x 0 for hash-only entries
    uint32_t src_height = 0;
    std::array<uint8_t, 1024> sig{};  // all zero for hash-only entries
};

constexpr size_t kIndexNameField = 120;  // name bytes + at least one NUL
constexpr size_t kIndexRecordBytes = 1152;

// Decodes a PNG file's bytes to 8-bit RGBA; false on failure.
using PngDecoder = std::function<bool(const std::vector<uint8_t>& png, Img& out)>;

// Appends the name-only entries of textures_ultra/<folder>, sorted by file name.
void hash_only(const std::filesystem::path& root, const char* folder, std::vector<Entry>& list);

// The whole entry list: ui, then alphafix, then the pack's pictures in list
// order. PNG pictures carry the signature of their source when decode_png is
// given and succeeds, else that of the made file.
std::vector<Entry> index_entries(const std::filesystem::path& root, const std::vector<PackFile>& files,
                                 const std::string& pack_rel, const std::filesystem::path& pack_dir,
                                 const PngDecoder& decode_png);

// Writes textures_ultra/index.bin through a ".part" file. Entries whose name
// does not fit the record (or holds a NUL) are left out, never cut; their
// number goes to *skipped when given. True when the index stands complete.
bool write_index(const std::filesystem::path& root, const std::vector<Entry>& entries, size_t* skipped = nullptr);

}  // namespace ultra_build
