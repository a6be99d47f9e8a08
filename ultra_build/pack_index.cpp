/*
 * Collects the high-resolution pictures into a list of entries and writes it as a binary index: an
 * 8-byte head followed by fixed-size records. index_entries takes the ui and alphafix folders
 * through hash_only, which reads just the DDS headers, then adds the pack's pictures with their
 * signatures. write_index packs the entries into one buffer and swaps the finished file into
 * place. The DDS files made from PNG pictures must be on disk before index_entries runs, because a
 * picture whose DDS cannot be read is left out.
 */
#include "ultra_build/pack_index.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "ultra_build/signatures.h"

namespace ultra_build {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderBytes = 148;

bool fits_record(const std::string& name) {
    // Strictly less than the field, so the zero fill leaves a closing NUL: 119 bytes fit, 120 do
    // not.
    return name.size() < kIndexNameField && name.find('\0') == std::string::npos;
}

// Stores the low 16 bits, low byte first: 1024 becomes the bytes 00 04.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool byte_less(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

}  // namespace

void hash_only(const fs::path& root, const char* folder, std::vector<Entry>& list) {
    if (!folder || !is_plain_name(folder)) return;
    const fs::path dir = root / "textures_ultra" / utf8_path(folder);
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return;
    while (it != end) {
        std::string name = path_utf8(it->path().filename());
        // The comparison is case-sensitive, so ".DDS" is passed over, and a bare ".dds" is too
        // short.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dds") == 0 && is_plain_name(name))
            names.push_back(std::move(name));
        it.increment(ec);
        if (ec) break;
    }
    std::sort(names.begin(), names.end(), byte_less);
    for (const std::string& name : names) {
        std::ifstream in(dir / utf8_path(name), std::ios::binary);
        uint8_t head[kHeaderBytes];
        // A file shorter than the header fails this read and is skipped; the others in the folder
        // still get their entries.
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) continue;
        uint32_t w = 0, h = 0, mips = 0;
        if (!bc7_dds_header(head, sizeof head, w, h, mips)) continue;
        Entry e;
        e.name = std::string("textures_ultra/") + folder + "/" + name;
        e.width = w;
        e.height = h;
        e.src_width = 1;
        e.src_height = 0;
        list.push_back(std::move(e));
    }
}

std::vector<Entry> index_entries(const fs::path& root, const std::vector<PackFile>& files, const std::string& pack_rel,
                                 const fs::path& pack_dir, const PngDecoder& decode_png) {
    std::vector<Entry> list;
    hash_only(root, "ui", list);
    hash_only(root, "alphafix", list);
    for (const PackFile& f : files) {
        // At least four characters, or size() - 4 below would wrap around.
        if (!is_plain_name(f.name) || f.name.size() < 4) continue;
        Entry e;
        // "a.png" becomes "textures_ultra/png/a.dds", the file made from it; a DDS picture is used
        // where it lies in the pack.
        e.name = f.png ? "textures_ultra/png/" + f.name.substr(0, f.name.size() - 4) + ".dds"
                       : pack_rel + "/" + f.name;
        std::vector<uint8_t> file;
        if (!read_file(root / utf8_path(e.name), file)) continue;
        Dds d;
        d.offset = kHeaderBytes;
        // Besides checking the file, this supplies the signature that stays in force when the PNG
        // source below is not read or decoded.
        if (!dds_sig(file, d, e.sig.data())) continue;
        // BC7 works in blocks of 4 x 4 pixels; pictures with other sides get no entry.
        if (d.width % 4 != 0 || d.height % 4 != 0) continue;
        if (f.png && decode_png) {
            std::vector<uint8_t> png;
            Img src;
            if (read_file(pack_dir / utf8_path(f.name), png) && decode_png(png, src)) src_sig(std::move(src), e.sig.data());
        }
        e.width = d.width;
        e.height = d.height;
        e.src_width = f.width;
        e.src_height = f.height;
        list.push_back(std::move(e));
    }
    return list;
}

bool write_index(const fs::path& root, const std::vector<Entry>& entries, size_t* skipped) {
    size_t dropped = 0;
    // Bytes 4 to 7 are reserved for the record count, which is known only after unfit names have
    // been dropped.
    std::vector<uint8_t> bytes(8, 0);
    std::memcpy(bytes.data(), "MKU1", 4);
    uint32_t count = 0;
    for (const Entry& e : entries) {
        // A cut name would name another file (or none); leave the entry out.
        if (!fits_record(e.name)) {
            ++dropped;
            continue;
        }
        const size_t at = bytes.size();
        bytes.resize(at + kIndexRecordBytes, 0);
        // Taken anew after each resize, since growing the vector may move its bytes. The record
        // holds the name from 0, four 16-bit sizes from 120 and the signature from 128 to 1151.
        uint8_t* r = bytes.data() + at;
        std::memcpy(r, e.name.data(), e.name.size());
        put16(r + 120, e.width);
        put16(r + 122, e.height);
        put16(r + 124, e.src_width);
        put16(r + 126, e.src_height);
        std::memcpy(r + 128, e.sig.data(), e.sig.size());
        ++count;
    }
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(count >> (8 * i));
    // Set before any file work, so the caller learns the number even when writing fails.
    if (skipped) *skipped = dropped;

    const fs::path final_path = root / "textures_ultra" / "index.bin";
    fs::path part = final_path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes what is still buffered, so a full disk may show up only now; the stream
        // is tested again before the rename.
        out.close();
        if (!out) return false;  // the .part stays; the next build overwrites it
    }
    std::error_code ec;
    fs::rename(part, final_path, ec);
    return !ec;
}

}  // namespace ultra_build
