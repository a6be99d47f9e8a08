/*
 * Builds small texture folders on disk, has the library list their pictures as entries, and checks
 * the index.bin written from that list. Fixture lays out a pack with made pictures around it;
 * pack_files lists the pack, index_entries turns that list and the neighbouring folders into
 * entries, and write_index stores them. parse_index then decodes the bytes by hand instead of
 * through the library, so a layout mistake in the writer cannot cancel itself out. Each test
 * declares its own TempDir or Fixture, so none depends on files left by another.
 */
#include "ultra_build/pack_index.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ultra_build/pack_files.h"
#include "ultra_build/signatures.h"

namespace fs = std::filesystem;
namespace ub = ultra_build;

namespace VAVODO_TEST_FILE {

using Px = std::array<uint8_t, 4>;

struct TempDir : vavodo_test::TempDir {
    TempDir() : vavodo_test::TempDir("ub_pack_index") {}
};

// Creates the parent folders first, because an ofstream does not. The stream is a temporary that
// closes at the end of the statement, so the bytes are flushed before the code under test opens
// the file.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Uses EXPECT rather than ASSERT because gtest's fatal checks only work in functions returning
// void. After a failed read the caller still gets a vector, so the tests compare sizes or contents
// themselves.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::vector<uint8_t> v;
    EXPECT_TRUE(ub::read_file(p, v)) << p;
    return v;
}

// Overwrites four bytes in place, lowest byte first, so at + 3 must already lie inside f. Writing
// 124 at offset 4 gives the bytes 7C 00 00 00.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

// Low byte first: the bytes 45 23 read as 0x2345.
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

std::array<uint8_t, 16> solid_block(Px c) {
    return vavodo_test::bc7_solid_block(c);
}

// A BC7 DX10 DDS file of one colour with a full mip chain.
std::vector<uint8_t> make_dds(uint32_t w, uint32_t h, uint32_t format, Px colour) {
    // 148 bytes are the 4-byte magic, the 124-byte DDS header and the 20-byte DX10 extension.
    // Pixel data is appended after them, so the header fields can still be patched by fixed
    // offset.
    std::vector<uint8_t> f(148, 0);
    std::memcpy(f.data(), "DDS ", 4);
    put32(f, 4, 124);
    // Height comes before width in a DDS header.
    put32(f, 12, h);
    put32(f, 16, w);
    std::memcpy(f.data() + 84, "DX10", 4);
    put32(f, 128, format);
    put32(f, 132, 3);
    put32(f, 140, 1);
    uint32_t levels = 0;
    const auto blk = solid_block(colour);
    // The loop has no condition of its own: it stores a level first and leaves only after 1 x 1.
    // Clamping to 1 keeps the short side alive, so 100 x 60 goes 50 x 30, 25 x 15, 12 x 7, 6 x 3,
    // 3 x 1, 1 x 1, seven levels in all.
    for (uint32_t lw = w, lh = h;; lw = std::max(1u, lw / 2), lh = std::max(1u, lh / 2)) {
        // BC7 stores 4 x 4 pixel blocks of 16 bytes, so partial blocks round up: 100 x 60 needs 25
        // * 15 = 375 blocks, and a 1 x 1 level still takes one.
        const uint64_t blocks = uint64_t((lw + 3) / 4) * ((lh + 3) / 4);
        for (uint64_t i = 0; i < blocks; ++i) f.insert(f.end(), blk.begin(), blk.end());
        ++levels;
        if (lw == 1 && lh == 1) break;
    }
    // Written last because the level count is known only once the loop has ended.
    put32(f, 28, levels);
    return f;
}

// The signature expected for a picture of one colour: 16 x 16 cells of four channel bytes, where
// every cell's mean is that colour.
std::array<uint8_t, 1024> solid_sig(Px c) {
    std::array<uint8_t, 1024> s{};
    for (size_t i = 0; i < s.size(); ++i) s[i] = c[i % 4];
    return s;
}

const std::string kHex = "0123456789abcdef";
// Decoded cells are compared with these values exactly, so a replacement must be a colour that the
// BC7 block helper can store without loss.
const Px kRed{200, 10, 20, 254}, kGreen{10, 200, 20, 254}, kBlue{10, 20, 200, 254}, kGrey{100, 100, 100, 100};

struct Record {
    std::string name;
    uint32_t w, h, sw, sh;
    std::array<uint8_t, 1024> sig;
};

// Layout: the magic "MKU1", a 32-bit record count, then records of 1152 bytes, each holding a
// 120-byte name, four 16-bit sizes and a 1024-byte signature. Numbers are stored low byte first.
std::vector<Record> parse_index(const std::vector<uint8_t>& f) {
    std::vector<Record> out;
    EXPECT_GE(f.size(), 8u);
    // EXPECT_GE records the failure but carries on, so this return is what keeps the header reads
    // below inside the buffer.
    if (f.size() < 8) return out;
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "MKU1");
    const uint32_t n = uint32_t(f[4]) | uint32_t(f[5]) << 8 | uint32_t(f[6]) << 16 | uint32_t(f[7]) << 24;
    EXPECT_EQ((f.size() - 8) % 1152, 0u);
    EXPECT_EQ(n, (f.size() - 8) / 1152);
    // Checks the file size as well as the stored count, so a count that is too large fails the
    // comparison above without reading past the end.
    for (uint32_t i = 0; i < n && 8 + (i + 1) * 1152 <= f.size(); ++i) {
        const uint8_t* r = f.data() + 8 + size_t(i) * 1152;
        Record rec;
        const uint8_t* nul = std::find(r, r + 120, uint8_t(0));
        EXPECT_NE(nul, r + 120) << "name field without a NUL";
        rec.name.assign(r, nul);
        // The padding after the name must be zero too; stray bytes there would make two builds of
        // the same pack differ.
        EXPECT_TRUE(std::all_of(nul, r + 120, [](uint8_t b) { return b == 0; })) << rec.name;
        rec.w = get16(r + 120);
        rec.h = get16(r + 122);
        rec.sw = get16(r + 124);
        rec.sh = get16(r + 126);
        std::copy(r + 128, r + 1152, rec.sig.begin());
        out.push_back(rec);
    }
    return out;
}

// A root folder with a pack, made pictures, ui and alphafix folders.
struct Fixture {
    // Members are initialised in declaration order: t must come before root, which takes its path,
    // and root before pack.
    TempDir t;
    fs::path root = t.path();
    fs::path pack = root / "VANT58";
    std::string png_a = "tex1_32x16_" + kHex + "_1.png";      // converted, 64 x 32 file
    std::string png_b = "tex1_8x8_" + kHex + "_2.png";        // converted file missing
    std::string dds_ok = "tex1_64x32_" + kHex + "_3.dds";     // 100 x 60
    std::string dds_odd = "tex1_64x32_" + kHex + "_4.dds";    // 100 x 62: no entry
    std::string dds_srgb = "tex1_16x16_m_" + kHex + "_5.dds"; // format 99
    std::string dds_bc3 = "tex1_16x16_" + kHex + "_6.dds";    // DXGI 77: no entry

    Fixture() {
        // These bytes are not a real PNG. That is enough because the tests pass either no decoder
        // or a fake one, and the contents only serve to recognise which file was read.
        write_bytes(pack / png_a, {1, 2, 3});
        write_bytes(pack / png_b, {4, 5, 6});
        write_bytes(pack / dds_ok, make_dds(100, 60, 98, kRed));
        // Differs from dds_ok only in its height, 62 against 60, which is not a multiple of 4.
        write_bytes(pack / dds_odd, make_dds(100, 62, 98, kRed));
        write_bytes(pack / dds_srgb, make_dds(16, 16, 99, kBlue));
        write_bytes(pack / dds_bc3, make_dds(16, 16, 77, kBlue));
        const fs::path out = root / "textures_ultra";
        // The made picture shares its stem with png_a, and only the extension changes. png_b gets
        // no counterpart here, which is why it yields no entry.
        write_bytes(out / "png" / ("tex1_32x16_" + kHex + "_1.dds"), make_dds(64, 32, 98, kGreen));
        write_bytes(out / "ui" / "b.dds", make_dds(128, 64, 98, kGrey));
        write_bytes(out / "ui" / "a.dds", make_dds(8, 4, 99, kGrey));
        // One byte shorter than the 148-byte header. This file, CAPS.DDS, ".dds" and c.dds.txt
        // must all be absent from the list, so the extension match is case-sensitive and needs a
        // name in front of it.
        write_bytes(out / "ui" / "short.dds", std::vector<uint8_t>(147, 0));
        write_bytes(out / "ui" / "CAPS.DDS", make_dds(8, 8, 98, kGrey));
        write_bytes(out / "ui" / ".dds", make_dds(8, 8, 98, kGrey));  // name of 4 characters
        write_bytes(out / "ui" / "c.dds.txt", make_dds(8, 8, 98, kGrey));
        write_bytes(out / "alphafix" / "z.dds", make_dds(12, 20, 98, kGrey));
        // Just enough "tex1_" entries for find_pack.
        for (int i = 0; i < 50; ++i) fs::create_directories(pack / ("tex1_dir" + std::to_string(i)));
    }
};

TEST(IndexEntries, OrderFormsAndAcceptedFiles) {
    Fixture fx;
    ASSERT_EQ(ub::find_pack(fx.root), "VANT58");
    const auto files = ub::pack_files(fx.pack);
    // The fifty tex1_dir folders help find_pack recognise the pack but are not files, so only the
    // six pictures are listed.
    ASSERT_EQ(files.size(), 6u);
    const auto entries = ub::index_entries(fx.root, files, "VANT58", fx.pack, nullptr);

    // Entries from ui and alphafix come first, in that folder order and sorted by name within
    // each, with source size 1 x 0 as their mark. For pack pictures the source size is read from
    // the file name and the size from the DDS itself: dds_ok is named 64x32 but holds 100 x 60.
    struct Want {
        std::string name;
        uint32_t w, h, sw, sh;
    } want[] = {
        {"textures_ultra/ui/a.dds", 8, 4, 1, 0},
        {"textures_ultra/ui/b.dds", 128, 64, 1, 0},
        {"textures_ultra/alphafix/z.dds", 12, 20, 1, 0},
        // Pack list order: "..._16x16_0..." (not BC7) < "..._16x16_m_..." < "_32x16_" < "_64x32_" < "_8x8_".
        {"VANT58/" + fx.dds_srgb, 16, 16, 16, 16},
        {"textures_ultra/png/tex1_32x16_" + kHex + "_1.dds", 64, 32, 32, 16},
        {"VANT58/" + fx.dds_ok, 100, 60, 64, 32},
    };
    // Has to be fatal, since the loop below indexes entries by the length of want.
    ASSERT_EQ(entries.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(entries[i].name, want[i].name) << i;
        EXPECT_EQ(entries[i].width, want[i].w) << want[i].name;
        EXPECT_EQ(entries[i].height, want[i].h) << want[i].name;
        EXPECT_EQ(entries[i].src_width, want[i].sw) << want[i].name;
        EXPECT_EQ(entries[i].src_height, want[i].sh) << want[i].name;
        // The first three are the ui and alphafix entries, which carry an all-zero signature even
        // though their files contain a colour.
        if (i < 3) {
            EXPECT_TRUE(std::all_of(entries[i].sig.begin(), entries[i].sig.end(), [](uint8_t b) { return b == 0; }));
        }
    }

    // Signatures come from the files when no PNG decoder is given.
    for (const auto& e : entries) {
        if (e.name == "VANT58/" + fx.dds_ok) {
            EXPECT_EQ(e.sig, solid_sig(kRed));
        }
        if (e.name == "VANT58/" + fx.dds_srgb) {
            EXPECT_EQ(e.sig, solid_sig(kBlue));
        }
        if (e.name.find("textures_ultra/png/") == 0) {
            EXPECT_EQ(e.sig, solid_sig(kGreen));
        }
    }
}

TEST(IndexEntries, PngPicturesCarryTheSourceSignature) {
    Fixture fx;
    const auto files = ub::pack_files(fx.pack);
    ub::Img src;
    src.width = 5;
    src.height = 3;
    // Fifteen pixels fill the 5 x 3 picture; i * 16 reaches 224 at most, so no value wraps.
    for (int i = 0; i < 15; ++i) src.rgba.insert(src.rgba.end(), {uint8_t(i * 16), uint8_t(255 - i), 7, 255});
    std::array<uint8_t, 1024> want{};
    // The expected value comes from src_sig itself, so this test only proves which picture was
    // signed. The signature maths is checked in the signature tests.
    ub::src_sig(src, want.data());

    std::vector<std::vector<uint8_t>> seen;
    const auto ok = [&](const std::vector<uint8_t>& png, ub::Img& out) {
        seen.push_back(png);
        out = src;
        return true;
    };
    const auto png_name = "textures_ultra/png/tex1_32x16_" + kHex + "_1.dds";
    bool found = false;
    for (const auto& e : ub::index_entries(fx.root, files, "VANT58", fx.pack, ok))
        if (e.name == png_name) {
            found = true;
            EXPECT_EQ(e.sig, want);
            EXPECT_EQ(e.width, 64u);  // sizes still come from the made file
        }
    EXPECT_TRUE(found);
    // Only the picture whose DDS exists was decoded, from the pack's own PNG file.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<uint8_t>{1, 2, 3}));

    // When decoding fails the entry is kept and its signature falls back to the made DDS, which is
    // green.
    const auto fails = [](const std::vector<uint8_t>&, ub::Img&) { return false; };
    for (const auto& e : ub::index_entries(fx.root, files, "VANT58", fx.pack, fails))
        if (e.name == png_name) {
            EXPECT_EQ(e.sig, solid_sig(kGreen));
        }
}

// The pack sits inside textures_ultra with no ui, alphafix or png folder beside it. Missing
// folders are skipped without an error, and the pack name, slash included, becomes the prefix of
// the entry name.
TEST(IndexEntries, MissingFoldersGiveOnlyPackPictures) {
    TempDir t;
    const fs::path pack = t.path() / "textures_ultra" / "VANT58";
    const std::string name = "tex1_4x4_" + kHex + "_0.dds";
    write_bytes(pack / name, make_dds(4, 4, 98, kRed));
    const auto entries = ub::index_entries(t.path(), ub::pack_files(pack), "textures_ultra/VANT58", pack, nullptr);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "textures_ultra/VANT58/" + name);

    // A folder argument that is not a plain name reads nothing.
    std::vector<ub::Entry> list;
    fs::create_directories(t.path() / "x");
    write_bytes(t.path() / "x" / "a.dds", make_dds(8, 8, 98, kRed));
    // Seen from textures_ultra, "../x" leads to a folder that exists and holds a valid DDS. An
    // empty list therefore shows that the name was refused, not that nothing was found.
    ub::hash_only(t.path(), "../x", list);
    ub::hash_only(t.path(), "..", list);
    EXPECT_TRUE(list.empty());
}

TEST(HashOnly, SortsNamesByteWise) {
    TempDir t;
    const fs::path ui = t.path() / "textures_ultra" / "ui";
    // UTF-8 bytes (0xC3...) sort after ASCII; a name sorts before a longer one it begins.
    const std::vector<std::string> want = {"a.dds", "a.dds.dds", "z.dds", "\xC3\xA9.dds"};
    // Files are created in reverse order, so creation order cannot pass for sorting.
    for (auto it = want.rbegin(); it != want.rend(); ++it) write_bytes(ui / ub::utf8_path(*it), make_dds(4, 4, 98, kRed));
    std::vector<ub::Entry> list;
    ub::hash_only(t.path(), "ui", list);
    ASSERT_EQ(list.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(list[i].name, "textures_ultra/ui/" + want[i]);
}

TEST(WriteIndex, RecordLayoutAndRepeatability) {
    Fixture fx;
    const auto files = ub::pack_files(fx.pack);
    const auto entries = ub::index_entries(fx.root, files, "VANT58", fx.pack, nullptr);
    // Starts at a value the call should not produce, so reading 0 afterwards proves that
    // write_index stored the count.
    size_t skipped = 99;
    ASSERT_TRUE(ub::write_index(fx.root, entries, &skipped));
    EXPECT_EQ(skipped, 0u);
    const fs::path index = fx.root / "textures_ultra" / "index.bin";
    // No partial file may remain beside the index once the write has succeeded.
    EXPECT_FALSE(fs::exists(fx.root / "textures_ultra" / "index.bin.part"));
    const auto first = read_bytes(index);
    EXPECT_EQ(first.size(), 8 + 1152 * entries.size());

    const auto recs = parse_index(first);
    ASSERT_EQ(recs.size(), entries.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].name, entries[i].name);
        EXPECT_EQ(recs[i].w, entries[i].width);
        EXPECT_EQ(recs[i].h, entries[i].height);
        EXPECT_EQ(recs[i].sw, entries[i].src_width);
        EXPECT_EQ(recs[i].sh, entries[i].src_height);
        EXPECT_EQ(recs[i].sig, entries[i].sig);
    }
    EXPECT_EQ(recs[0].name, "textures_ultra/ui/a.dds");
    EXPECT_EQ(recs[0].sw, 1u);
    EXPECT_EQ(recs[0].sh, 0u);

    // A second build of the same pack gives the same bytes, replacing the old file.
    const auto again = ub::index_entries(fx.root, ub::pack_files(fx.pack), "VANT58", fx.pack, nullptr);
    // The count pointer is optional; this call leaves it out.
    ASSERT_TRUE(ub::write_index(fx.root, again));
    EXPECT_EQ(read_bytes(index), first);
}

TEST(WriteIndex, SizesKeepTheirLow16BitsAndNamesAreNeverCut) {
    TempDir t;
    fs::create_directories(t.path() / "textures_ultra");
    std::vector<ub::Entry> in(5);
    // 119 characters and the NUL fill the 120-byte name field exactly.
    in[0].name = std::string(119, 'a');  // fits with its NUL
    in[1].name = std::string(120, 'b');  // would have to be cut: left out
    in[2].name = std::string(300, 'c');
    // The explicit length keeps the NUL and the "e"; built from the literal alone, the string
    // would end after "d".
    in[3].name = std::string("d\0e", 3);  // a NUL inside would shorten it
    in[4].name = "e";
    // Only the low 16 bits fit a record: 0x12345 is stored as 0x2345 and 0x10000 as 0, while
    // 0xFFFF and 16384 survive unchanged.
    in[4].width = 0x12345;
    in[4].height = 16384;
    in[4].src_width = 0xFFFF;
    in[4].src_height = 0x10000;
    in[4].sig.fill(0x5A);
    size_t skipped = 0;
    ASSERT_TRUE(ub::write_index(t.path(), in, &skipped));
    // Entries 1, 2 and 3 are left out, yet the call still succeeds. Callers learn about dropped
    // names only through this count.
    EXPECT_EQ(skipped, 3u);
    const auto recs = parse_index(read_bytes(t.path() / "textures_ultra" / "index.bin"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].name, std::string(119, 'a'));
    EXPECT_EQ(recs[1].name, "e");
    EXPECT_EQ(recs[1].w, 0x2345u);
    EXPECT_EQ(recs[1].h, 16384u);
    EXPECT_EQ(recs[1].sw, 0xFFFFu);
    EXPECT_EQ(recs[1].sh, 0u);
    EXPECT_EQ(recs[1].sig, in[4].sig);

    // An empty list is a valid index of 8 bytes.
    ASSERT_TRUE(ub::write_index(t.path(), {}));
    EXPECT_EQ(read_bytes(t.path() / "textures_ultra" / "index.bin"), (std::vector<uint8_t>{'M', 'K', 'U', '1', 0, 0, 0, 0}));
}

// write_index does not create the folder it writes into, so callers must have textures_ultra in
// place first.
TEST(WriteIndex, FailsWhenTheFolderIsMissing) {
    TempDir t;
    EXPECT_FALSE(ub::write_index(t.path() / "nowhere", {}));
    EXPECT_FALSE(fs::exists(t.path() / "nowhere"));
}

}  // namespace
