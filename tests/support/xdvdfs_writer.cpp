/*
 * Writes a disc image from a tree of nodes. Writer::directory walks the tree recursively, hands
 * out sectors in rising order and collects every block under its absolute file offset.
 * write_xdvdfs then adds the volume descriptor that names the root directory, writes the blocks
 * out, pads the end and cuts the file if asked. Overrides in the options and nodes replace single
 * stored values without moving anything else. patch_file changes bytes of a file already written.
 */
#include "support/xdvdfs_writer.h"

#include <fstream>
#include <map>

namespace vavodo_test {

namespace {

constexpr uint64_t kSector = 2048;

// Stores the low byte first on any host. Unlike a growing buffer, b must already reach past the
// last byte written.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct Writer {
    const XdvdfsOptions& opt;
    std::vector<XdvdfsPlaced>* placed;
    // The descriptor sits at 0x10000, which is sector 32. Sectors count from the partition's
    // start, not the file's.
    uint64_t next_sector = 33;  // after the volume descriptor
    // Absolute offset -> bytes.
    std::map<uint64_t, std::vector<uint8_t>> blocks;

    uint64_t alloc(uint64_t bytes) {
        const uint64_t s = next_sector;
        // 2048 bytes take one sector and 2049 take two. Zero bytes take none, so the next caller
        // gets the same number.
        next_sector += bytes == 0 ? 0 : (bytes + kSector - 1) / kSector;
        return s;
    }

    // Entry sizes: 14 bytes + name, rounded up to 4; entries never cross a sector.
    static size_t entry_size(const XdvdfsNode& n) { return (14 + n.name.size() + 3) & ~size_t(3); }

    // Lays out one directory; returns its (sector, size).
    std::pair<uint32_t, uint32_t> directory(const XdvdfsNode& dir, const std::string& prefix) {
        // The children are not sorted here: their list order becomes the tree's order, so the
        // caller must give them in the order a search expects.
        const std::vector<XdvdfsNode>& kids = dir.children;
        // An empty folder has no block at all, only sector 0 and size 0 in its parent's entry.
        if (kids.empty()) return {0, 0};
        const size_t n = kids.size();
        // The tree by index; its in-order walk gives list order.
        std::vector<long> L(n, -1), R(n, -1);
        size_t root = 0;
        if (opt.balanced) {
            struct Build {
                std::vector<long>& l;
                std::vector<long>& r;
                long go(long lo, long hi) {
                    if (lo > hi) return -1;
                    // With five entries the root is 2, its left child 0 (whose right child is 1)
                    // and its right child 3 (whose right child is 4).
                    const long mid = (lo + hi) / 2;
                    l[size_t(mid)] = go(lo, mid - 1);
                    r[size_t(mid)] = go(mid + 1, hi);
                    return mid;
                }
            } build{L, R};
            root = size_t(build.go(0, long(n) - 1));
        } else {
            // Without balancing the tree is a chain: entry 0 is the root and each entry's right
            // link names the next.
            for (size_t i = 0; i + 1 < n; i++) R[i] = long(i + 1);
        }
        // The root entry sits at offset 0, the others follow in list order;
        // an entry never crosses a sector boundary (the gap stays 0xFF).
        std::vector<size_t> order{root};
        for (size_t i = 0; i < n; i++)
            if (i != root) order.push_back(i);
        std::vector<size_t> at(n);
        size_t pos = 0;
        for (size_t i : order) {
            const size_t sz = entry_size(kids[i]);
            // A 20-byte entry (a 4-letter name) at 2040 would end at byte 2059, in the next
            // sector, so it moves to 2048.
            if (pos / kSector != (pos + sz - 1) / kSector) pos = (pos / kSector + 1) * kSector;
            at[i] = pos;
            pos += sz;
        }
        const size_t bytes = (pos + kSector - 1) / kSector * kSector;
        std::vector<uint8_t> buf(bytes, 0xFF);
        // Taken before the children are laid out, so a directory always lies before its contents.
        const uint32_t sector = uint32_t(alloc(bytes));
        // Links count in units of 4 bytes, which is why entries are rounded to 4. Zero can mean
        // "none" because only the root sits at offset 0, and no entry has the root as its child.
        std::vector<uint16_t> left(n, 0), right(n, 0);
        for (size_t i = 0; i < n; i++) {
            if (L[i] >= 0) left[i] = uint16_t(at[size_t(L[i])] / 4);
            if (R[i] >= 0) right[i] = uint16_t(at[size_t(R[i])] / 4);
        }
        if (dir.cycle_back && n >= 2) {
            // The last entry in tree order links back to an entry already walked
            // (offset 0 cannot be linked: 0 means none).
            size_t last = root;
            while (R[last] >= 0) last = size_t(R[last]);
            right[last] = uint16_t(at[order[1]] / 4);
        }
        // Sector of the last file in this directory. Folders leave it alone, an empty file sets it
        // to 0, and a sharing file passes it on, so several in a row share the same data while
        // each keeps its own size.
        uint32_t previous_data = 0;
        for (size_t i = 0; i < kids.size(); i++) {
            const XdvdfsNode& k = kids[i];
            const std::string path = prefix.empty() ? k.name : prefix + "/" + k.name;
            uint32_t dsector = 0, dsize = 0;
            if (k.folder) {
                auto [s, z] = directory(k, path);
                dsector = s;
                dsize = z;
            } else {
                dsize = uint32_t(k.data.size());
                dsector = k.data.empty() || k.shares_previous_data ? 0 : uint32_t(alloc(k.data.size()));
                if (k.shares_previous_data) dsector = previous_data;
                previous_data = dsector;
                if (!k.data.empty() && !k.shares_previous_data)
                    blocks[opt.partition_start + dsector * kSector] = std::vector<uint8_t>(k.data.begin(), k.data.end());
            }
            const size_t o = at[i];
            put16(buf, o, k.left_field.value_or(left[i]));
            put16(buf, o + 2, k.right_field.value_or(right[i]));
            put32(buf, o + 4, k.sector_field.value_or(dsector));
            put32(buf, o + 8, k.size_field.value_or(dsize));
            buf[o + 12] = k.folder ? 0x10 : 0x20;
            buf[o + 13] = uint8_t(k.name.size());
            for (size_t c = 0; c < k.name.size(); c++) buf[o + 14 + c] = uint8_t(k.name[c]);
            // The recursion above has already recorded a folder's contents, so they come before
            // the folder's own entry in the list.
            if (placed)
                placed->push_back({path, opt.partition_start + sector * kSector + o,
                                   opt.partition_start + uint64_t(dsector) * kSector});
        }
        blocks[opt.partition_start + sector * kSector] = std::move(buf);
        return {sector, uint32_t(bytes)};
    }
};

}  // namespace

bool write_xdvdfs(const std::filesystem::path& file, const XdvdfsNode& root, const XdvdfsOptions& options,
                  std::vector<XdvdfsPlaced>* placed) {
    Writer w{options, placed, 33, {}};
    auto [sector, size] = w.directory(root, "");
    std::vector<uint8_t> vd(kSector, 0);
    const char magic[] = "MICROSOFT*XBOX*MEDIA";
    for (int i = 0; i < 20; i++) vd[size_t(i)] = options.bad_magic ? 'X' : uint8_t(magic[i]);
    put32(vd, 20, sector);
    put32(vd, 24, options.root_size_field.value_or(size));
    // The second copy fills the sector's last 20 bytes (0x7EC + 20 = 2048) and stays intact under
    // bad_magic, which changes the first copy only.
    for (int i = 0; i < 20; i++) vd[0x7EC + size_t(i)] = uint8_t(magic[i]);
    w.blocks[options.partition_start + 0x10000] = vd;

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    uint64_t end = 0;
    for (const auto& [at, bytes] : w.blocks) {
        // Blocks can lie apart, with the space before the partition the largest gap; seeking past
        // the end leaves zeros there.
        out.seekp(std::streamoff(at));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        end = std::max<uint64_t>(end, at + bytes.size());
    }
    // A whole last sector, as a disc has.
    const uint64_t full = (end + kSector - 1) / kSector * kSector;
    if (full > end) {
        out.seekp(std::streamoff(full - 1));
        out.put('\0');
    }
    // Closing flushes the stream, so a failed last write shows in the test below, and the file is
    // complete before it is resized.
    out.close();
    if (!out) return false;
    if (options.cut_at) {
        std::error_code ec;
        std::filesystem::resize_file(file, *options.cut_at, ec);
        if (ec) return false;
    }
    return true;
}

bool patch_file(const std::filesystem::path& file, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // Opening for both reading and writing keeps the existing bytes and fails on a missing file
    // instead of creating one.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!f) return false;
    f.seekp(std::streamoff(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

}  // namespace vavodo_test
