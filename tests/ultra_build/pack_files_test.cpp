/*
 * Exercises the picture pack functions against small throwaway folders on the real file system.
 * Each test fills a temporary folder with files whose names, count and sizes are known exactly,
 * calls one function and compares the result. The later tests chain the functions: the list from
 * pack_files goes into stamp_for, and the text that comes out is stored as
 * textures_ultra/built.txt, which needed compares with the pack found at that moment. No real
 * pictures are used, because names, entry counts and byte sizes decide the results here.
 */
#include "ultra_build/pack_files.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ub = ultra_build;

namespace VAVODO_TEST_FILE {

// A fresh folder under the temp directory, removed at the end of the test.
struct TempDir : vavodo_test::TempDir {
    TempDir() : vavodo_test::TempDir("ub_pack_files") {}
};

// Parent folders are made first because ofstream does not create them. Binary mode keeps LF as one
// byte on Windows, so file sizes and the stamp text stay exact. An existing file is truncated, and
// the temporary stream closes at the end of the statement, so the next line already sees the full
// content.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Fills a string of 16 zeros from the right with lower-case digits and stops once the number is
// used up: 999 gives "00000000000003e7", and 0 leaves all zeros.
std::string hex16(unsigned i) {
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int k = 15; k >= 0 && i; --k, i >>= 4) s[k] = digits[i & 15];
    return s;
}

// A folder that passes is_pack_dir: `count` entries named "tex1_...".
void fill_pack(const fs::path& dir, int count) {
    // The names also satisfy the stricter pattern of pack_files. Sizes cycle through 10, 11 and 12
    // bytes, so 50 entries total 17*10 + 17*11 + 16*12 = 549 bytes.
    for (int i = 0; i < count; ++i) write(dir / ("tex1_32x32_" + hex16(i) + "_0.png"), std::string(10 + i % 3, 'x'));
}

TEST(ReadFile, ReadsWholeFilesAndLeavesTheVectorOnFailure) {
    TempDir t;
    // The explicit length keeps the zero byte and the "c" after it; a plain literal would end at
    // "ab".
    write(t.path() / "a.bin", std::string("ab\0c", 4));
    write(t.path() / "empty.bin", "");
    // Longer than the 4-byte file, so old elements left behind by a read would show up in the
    // comparison.
    std::vector<uint8_t> v{9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(ub::read_file(t.path() / "a.bin", v));
    EXPECT_EQ(v, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));
    ASSERT_TRUE(ub::read_file(t.path() / "empty.bin", v));
    EXPECT_TRUE(v.empty());
    v = {1, 2};
    EXPECT_FALSE(ub::read_file(t.path() / "missing.bin", v));
    EXPECT_EQ(v, (std::vector<uint8_t>{1, 2}));
}

// Counts directory entries whose name starts with "tex1_", whatever follows and whether file or
// folder. The rows sit on both sides of the limit: 30 + 20 = 50 passes, while 30 + 19 = 49 fails
// even with 5 "tex2_" files beside them.
TEST(IsPackDir, FiftyTex1EntriesMakeAPack) {
    struct Case {
        int files, folders, non_matching_tex1, other;
        bool want;
    } cases[] = {
        {49, 0, 0, 10, false},
        {50, 0, 0, 0, true},
        {40, 10, 0, 0, true},   // folders count
        {30, 0, 20, 0, true},   // "tex1_" alone is enough, the full pattern is not needed
        {30, 0, 19, 5, false},
        {0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new folder for each row, since entries left from the row before would add to the
        // count.
        TempDir t;
        fill_pack(t.path(), c.files);
        for (int i = 0; i < c.folders; ++i) fs::create_directories(t.path() / ("tex1_folder" + std::to_string(i)));
        for (int i = 0; i < c.non_matching_tex1; ++i) write(t.path() / ("tex1_junk" + std::to_string(i) + ".txt"), "j");
        for (int i = 0; i < c.other; ++i) write(t.path() / ("tex2_" + std::to_string(i)), "o");
        EXPECT_EQ(ub::is_pack_dir(t.path()), c.want)
            << c.files << " files, " << c.folders << " folders, " << c.non_matching_tex1 << " other tex1_";
    }
    TempDir t;
    EXPECT_FALSE(ub::is_pack_dir(t.path() / "missing"));
    write(t.path() / "plain_file", "x");
    EXPECT_FALSE(ub::is_pack_dir(t.path() / "plain_file"));
}

// The result is the path relative to the root, with forward slashes, or an empty string when no
// candidate is a pack. In the "VANT58/VANT58" row the outer folder exists too, but its single
// entry does not make it a pack, so the search goes on to the inner one.
TEST(FindPack, PrefersEarlierCandidates) {
    struct Case {
        std::vector<std::string> packs;
        std::string want;
    } cases[] = {
        {{"VANT58", "textures_ultra/VANT58"}, "VANT58"},
        {{"textures_ultra/VANT58"}, "textures_ultra/VANT58"},
        {{"User/Load/Textures/VANT58", "Load/Textures/VANT58"}, "Load/Textures/VANT58"},
        {{"VANT58/VANT58", "textures_ultra/VANT58"}, "VANT58/VANT58"},
        {{"User/Load/Textures/VANT58"}, "User/Load/Textures/VANT58"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        TempDir t;
        for (const std::string& p : c.packs) fill_pack(t.path() / p, 50);
        EXPECT_EQ(ub::find_pack(t.path()), c.want);
    }
    // A VANT58 folder that is not a pack is passed over.
    TempDir t;
    fill_pack(t.path() / "VANT58", 49);
    fill_pack(t.path() / "textures_ultra" / "VANT58", 50);
    EXPECT_EQ(ub::find_pack(t.path()), "textures_ultra/VANT58");
}

// A listed name yields its width, height, type and size. One hex group is left out only in
// combination with "_14" and without "m_"; the last two rows show that changing either part brings
// the file back.
TEST(PackFiles, NameTable) {
    const std::string h = "0123456789abcdef";
    struct Case {
        std::string name;
        bool listed;
        uint32_t w = 0, h = 0;
        bool png = false;
    } cases[] = {
        {"tex1_64x64_m_" + h + "_14.dds", true, 64, 64, false},
        {"tex1_128x32_" + h + "_0.png", true, 128, 32, true},
        {"tex1_4294967295x1_" + h + "_2.png", true, 4294967295u, 1, true},
        {"tex1_4294967296x1_" + h + "_2.png", false},  // does not fit 32 bits
        {"tex1_64x64_" + h + "_14_x.dds", false},      // suffix after group 5
        {"tex1_64x64_" + h + "_14.png.dds", false},
        {"tex1_64x64_" + h + "_1a.dds", false},
        {"tex1_64x64_0123456789ABCDEF_14.dds", false},  // upper-case hex
        {"tex1_64x64_" + h + "_14.DDS", false},
        {"tex1_64x64_" + h + "_14.PNG", false},
        {"tex1_64x64_" + h + "_14.jpg", false},
        {"tex1_64x64_" + h.substr(1) + "_14.dds", false},  // 15 digits
        {"tex1_64x64_M_" + h + "_14.dds", false},
        {"Tex1_64x64_" + h + "_14.dds", false},
        {"xtex1_64x64_" + h + "_14.dds", false},
        {"tex1_64x64_86315efe98503949_14.dds", false},  // never listed
        {"tex1_64x64_86315efe98503949_14.png", false},
        {"tex1_64x64_m_86315efe98503949_14.png", true, 64, 64, true},
        {"tex1_64x64_86315efe98503949_15.png", true, 64, 64, true},
    };
    TempDir t;
    for (const Case& c : cases) write(t.path() / c.name, "12345");
    const std::vector<ub::PackFile> list = ub::pack_files(t.path());
    size_t listed = 0;
    for (const Case& c : cases) {
        const ub::PackFile* f = nullptr;
        for (const ub::PackFile& p : list)
            if (p.name == c.name) f = &p;
        EXPECT_EQ(f != nullptr, c.listed) << c.name;
        // Skips the field checks for names rightly absent, and avoids a null pointer when an
        // expected name is missing.
        if (!f || !c.listed) continue;
        ++listed;
        EXPECT_EQ(f->width, c.w) << c.name;
        EXPECT_EQ(f->height, c.h) << c.name;
        EXPECT_EQ(f->png, c.png) << c.name;
        EXPECT_EQ(f->bytes, 5u) << c.name;
    }
    // Catches duplicates and entries outside the table, which the search by name would not notice.
    EXPECT_EQ(list.size(), listed);
}

// Plain byte order, not numeric order: "." sorts before "0", so "_1.dds" precedes "_10.dds", and
// "_10" precedes "_2".
TEST(PackFiles, SortsByteWiseAndListsFoldersWithoutSize) {
    TempDir t;
    const std::string h = "0123456789abcdef";
    const std::vector<std::string> want = {
        "tex1_10x10_" + h + "_1.dds",  "tex1_10x10_" + h + "_10.dds", "tex1_10x10_" + h + "_2.png",
        "tex1_10x9_" + h + "_1.png",   "tex1_1x1_" + h + "_1.dds",    "tex1_9x9_" + h + "_1.dds",
    };
    // Written in reverse, so creation order cannot pass for sorting.
    for (auto it = want.rbegin(); it != want.rend(); ++it) write(t.path() / *it, "abc");
    // A folder with a valid name is an entry too; its size cannot be read.
    const std::string folder = "tex1_10x10_m_" + h + "_0.dds";
    fs::create_directories(t.path() / folder);
    const std::vector<ub::PackFile> list = ub::pack_files(t.path());
    ASSERT_EQ(list.size(), want.size() + 1);
    // "m" sorts after the digits of the other 10x10 names, "10x10" before "10x9".
    std::vector<std::string> order = want;
    order.insert(order.begin() + 3, folder);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list[i].name, order[i]) << i;
    // UINT64_MAX marks an entry whose size could not be read.
    EXPECT_EQ(list[3].bytes, UINT64_MAX);
    EXPECT_EQ(list[0].bytes, 3u);
    EXPECT_TRUE(ub::pack_files(t.path() / "missing").empty());
}

// The last line holds the entry count and the byte total: 10 + 20 + 4000000000 = 4000000030, more
// than a signed 32-bit sum can hold.
TEST(Stamp, ExactText) {
    std::vector<ub::PackFile> files(3);
    files[0].bytes = 10;
    files[1].bytes = 20;
    files[2].bytes = 4000000000ull;
    EXPECT_EQ(ub::stamp_for(files, "VANT58"), "MKU-BUILT 2\nVANT58\n3 4000000030\n");
    EXPECT_EQ(ub::stamp_for({}, "textures_ultra/VANT58"), "MKU-BUILT 2\ntextures_ultra/VANT58\n0 0\n");
}

TEST(Needed, ComparesBuiltTxtWithTheStamp) {
    TempDir t;
    const fs::path root = t.path();
    EXPECT_FALSE(ub::needed(root));  // no pack: nothing to build

    const fs::path pack = root / "textures_ultra" / "VANT58";
    fill_pack(pack, 50);
    // Both packs have the same count and sizes, so their stamps differ only in the path line. The
    // root's VANT58 is the earlier candidate and is the one needed looks at.
    fill_pack(root / "VANT58", 50);
    const fs::path built = root / "textures_ultra" / "built.txt";
    EXPECT_TRUE(ub::needed(root));  // no stamp yet

    const std::string stamp = ub::stamp_for(ub::pack_files(root / "VANT58"), "VANT58");
    // The cases below cut the stamp at offset 19, which is 12 characters for the first line plus 7
    // for "VANT58" and its LF. What remains is "50 549" and an LF.
    ASSERT_EQ(stamp.rfind("MKU-BUILT 2\nVANT58\n50 ", 0), 0u) << stamp;
    struct Case {
        const char* what;
        std::string text;
        bool want;
    } cases[] = {
        {"equal", stamp, false},
        {"CR LF line ends", "MKU-BUILT 2\r\nVANT58\r\n" + stamp.substr(19, stamp.size() - 20) + "\r\n", false},
        {"stray CRs anywhere", "\rMKU-BUILT 2\n\rVANT58\r\r\n" + stamp.substr(19), false},
        {"extra line", stamp + "x\n", true},
        {"extra empty line", stamp + "\n", true},
        {"no last LF", stamp.substr(0, stamp.size() - 1), true},
        {"other pack path", "MKU-BUILT 2\ntextures_ultra/VANT58\n" + stamp.substr(19), true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        write(built, c.text);
        EXPECT_EQ(ub::needed(root), c.want) << c.what;
    }
}

TEST(Needed, OnlyCountAndSizesMatter) {
    TempDir t;
    const fs::path root = t.path();
    const fs::path pack = root / "VANT58";
    fill_pack(pack, 50);
    const fs::path built = root / "textures_ultra" / "built.txt";
    // Stands in for a finished build by recording the pack's present state.
    auto build = [&] { write(built, ub::stamp_for(ub::pack_files(pack), "VANT58")); };
    const fs::path pic = pack / ("tex1_32x32_" + hex16(0) + "_0.png");  // 10 bytes
    ASSERT_EQ(fs::file_size(pic), 10u);

    build();
    EXPECT_FALSE(ub::needed(root));
    write(pic, std::string(10, 'y'));  // replaced by a file of the same size
    fs::last_write_time(pic, fs::last_write_time(pic) + std::chrono::hours(1));  // touched
    EXPECT_FALSE(ub::needed(root));

    write(pic, std::string(11, 'y'));  // another size
    EXPECT_TRUE(ub::needed(root));
    build();
    EXPECT_FALSE(ub::needed(root));

    // The byte total stays the same, so only the count, now 51, can reveal the new file.
    write(pack / ("tex1_32x32_" + hex16(999) + "_0.dds"), "");  // an added picture, even empty
    EXPECT_TRUE(ub::needed(root));
    build();
    EXPECT_FALSE(ub::needed(root));

    write(pack / "readme.txt", "not a picture");  // unlisted files do not matter
    EXPECT_FALSE(ub::needed(root));

    fs::remove(pic);
    EXPECT_TRUE(ub::needed(root));
}

// Dots are refused only when they form the whole name "." or "..". Backslash and colon are refused
// along with the slash.
TEST(PlainName, RefusesAnythingThatLeavesTheFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"a.dds", true}, {"..a.dds", true}, {"a..dds", true}, {"", false},       {".", false},
        {"..", false},   {"a/b.dds", false}, {"a\\b.dds", false}, {"c:a.dds", false}, {"/a.dds", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ub::is_plain_name(c.name), c.ok) << c.name;
    // Kept out of the table because its const char* names would end at the zero byte and test just
    // "a".
    EXPECT_FALSE(ub::is_plain_name(std::string("a\0b", 3)));
}

}  // namespace
