// Finding the texture pack, listing its pictures and the build stamp that
// tells whether the pack has to be built again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ultra_build {

// One picture of the pack.
struct PackFile {
    std::string name;    // file name, no folder
    uint32_t width = 0;  // size of the replaced game texture, from the name
    uint32_t height = 0;
    bool png = false;    // "png", else "dds"
    uint64_t bytes = 0;  // size on disk; UINT64_MAX when unreadable
};

// Whole-file read; false leaves `out` as it was (except after a short read).
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out);

// An existing folder with at least 50 entries (files or folders) named "tex1_...".
bool is_pack_dir(const std::filesystem::path& dir);

// First candidate folder under root that is a pack, as written in the table
// ("VANT58", "textures_ultra/VANT58", ...); empty when there is none.
std::string find_pack(const std::filesystem::path& root);

// The pack's usable pictures, sorted byte-wise by name.
std::vector<PackFile> pack_files(const std::filesystem::path& dir);

// The text of textures_ultra/built.txt for this list and pack location.
std::string stamp_for(const std::vector<PackFile>& files, const std::string& pack_rel);

// True when a pack is present and built.txt does not match its stamp.
bool needed(const std::filesystem::path& root);

// A single path component: not empty, not "." or "..", no '/', '\\' or ':'.
// Names that come from outside must pass this before they decide a path.
bool is_plain_name(std::string_view name);

// UTF-8 text <-> path, the same on every host.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

}  // namespace ultra_build
