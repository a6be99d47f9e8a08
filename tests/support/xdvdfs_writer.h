// Xbox disc images (XDVDFS) for tests, built from a tree of names and bytes.
// The game partition can start at any offset: the image file is written with
// seeks, so far partition starts give sparse files. Knobs make the faults a
// reader must survive.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vavodo_test {

struct XdvdfsNode {
    std::string name;  // raw bytes, any of them
    bool folder = false;
    std::string data;  // a file's bytes
    std::vector<XdvdfsNode> children;

    // Faults on this entry.
    std::optional<uint32_t> size_field;    // recorded size instead of the real one
    std::optional<uint32_t> sector_field;  // recorded start sector instead of the real one
    std::optional<uint16_t> left_field;    // recorded links instead of the real ones
    std::optional<uint16_t> right_field;
    bool shares_previous_data = false;  // a file whose data is that of the file before it in its folder
    // Faults on a folder's directory.
    bool cycle_back = false;  // its last entry's right link points back at its first entry

    static XdvdfsNode file(std::string name, std::string data) {
        XdvdfsNode n;
        n.name = std::move(name);
        n.data = std::move(data);
        return n;
    }
    static XdvdfsNode dir(std::string name, std::vector<XdvdfsNode> children) {
        XdvdfsNode n;
        n.name = std::move(name);
        n.folder = true;
        n.children = std::move(children);
        return n;
    }
};

struct XdvdfsOptions {
    uint64_t partition_start = 0;     // 0, 0x18300000, 0x0FD90000 or 0x02080000 for a real disc
    bool balanced = false;            // entries as a balanced tree (left and right links), else a right chain
    bool bad_magic = false;           // no volume descriptor
    std::optional<uint32_t> root_size_field;
    std::optional<uint64_t> cut_at;   // image truncated to this many bytes
};

// Where an entry and its data ended up.
struct XdvdfsPlaced {
    std::string path;        // "/" between components, bytes as written
    uint64_t entry_offset;   // absolute offset of the directory entry
    uint64_t data_offset;    // absolute offset of the file data or directory
};

// Writes `root` (a folder; its name is ignored) as the image `file`. Returns
// false when the file could not be written.
bool write_xdvdfs(const std::filesystem::path& file, const XdvdfsNode& root, const XdvdfsOptions& options = {},
                  std::vector<XdvdfsPlaced>* placed = nullptr);

// Overwrites bytes of an existing file.
bool patch_file(const std::filesystem::path& file, uint64_t offset, const std::vector<uint8_t>& bytes);

}  // namespace vavodo_test
