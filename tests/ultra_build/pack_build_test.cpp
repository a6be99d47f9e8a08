/*
 * Runs whole texture builds on made-up packs in scratch folders and checks the files, index, stamp
 * and progress reports they leave, along with the helper functions a build relies on. make_pack
 * writes the source pictures, run_build calls the build and records its reports, and read_index
 * and dds_level0 parse the results back for comparison with the sources. A folder counts as a pack
 * only from 50 listed pictures on, so tests that expect a finished build prepare at least that
 * many. Recipe and mask files have to be written before run_build, because the build reads them
 * from the output folder.
 */
#include "ultra_build/pack_build.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <lodepng.h>

#include "ultra_build/dds_writer.h"
#include "ultra_build/pack_files.h"
#include "ultra_build/pack_index.h"
#include "ultra_build/picture_ops.h"
#include "ultra_build/png_decode.h"
#include "ultra_build/signatures.h"

namespace fs = std::filesystem;
namespace ub = ultra_build;

namespace VAVODO_TEST_FILE {

// Both messages are compared in full with the build's error text, so a change of wording there has
// to be repeated here.
constexpr const char* kNoPack = "The VANT58 texture pack is not in the game's folder.";
constexpr const char* kNoIndex = "Could not write textures_ultra/index.bin.";

struct TempDir : vavodo_test::TempDir {
    TempDir() : vavodo_test::TempDir("ub_pack_build") {}
};

// Creates the parent folders first, so tests can write to deep paths directly. The temporary
// stream is closed at the end of its statement, which puts the bytes on disk before the function
// returns.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const fs::path& p, const std::string& text) {
    write_bytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// A read failure is recorded without stopping the test, so callers that index into the result
// check its size first.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::vector<uint8_t> v;
    EXPECT_TRUE(ub::read_file(p, v)) << p;
    return v;
}

std::string read_text(const fs::path& p) {
    const std::vector<uint8_t> v = read_bytes(p);
    return std::string(v.begin(), v.end());
}

// Reads four bytes with no length check, so callers make sure the buffer reaches that far.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// "tex1_<w>x<h>_<16 hex digits>_<n>.<ext>", a name the pack lists.
std::string pack_name(uint32_t w, uint32_t h, uint64_t hash, const std::string& ext) {
    static const char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    // Fills from the last digit backwards and leaves leading zeros in place: 0xa becomes fifteen
    // zeros and an "a".
    for (int i = 15; i >= 0; --i, hash >>= 4) hex[size_t(i)] = digits[hash & 15];
    return "tex1_" + std::to_string(w) + "x" + std::to_string(h) + "_" + hex + "_12." + ext;
}

// A picture whose pixels depend on the seed; the left third is transparent
// when `holes` is set, so that the bleed has something to do.
ub::Img picture(uint32_t w, uint32_t h, uint32_t seed, bool holes = true) {
    ub::Img img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.rgba.data() + (size_t(y) * w + x) * 4;
            // The casts keep the low 8 bits, so larger seeds and coordinates wrap around and do
            // not saturate.
            p[0] = uint8_t(seed * 37 + x * 16);
            p[1] = uint8_t(seed * 11 + y * 16);
            p[2] = uint8_t(seed * 5 + (x ^ y) * 8);
            // The division rounds down: a width of 12 clears columns 0 to 3, a width of 8 only
            // columns 0 and 1, and a width below 3 none.
            p[3] = holes && x < w / 3 ? 0 : 255;
        }
    return img;
}

std::vector<uint8_t> png_bytes(const ub::Img& img) {
    std::vector<unsigned char> out;
    EXPECT_EQ(lodepng::encode(out, img.rgba, img.width, img.height, LCT_RGBA, 8), 0u);
    return out;
}

std::vector<uint8_t> grey_png_bytes(const std::vector<uint8_t>& grey, uint32_t w, uint32_t h) {
    std::vector<unsigned char> out;
    EXPECT_EQ(lodepng::encode(out, grey, w, h, LCT_GREY, 8), 0u);
    return out;
}

void write_png(const fs::path& p, const ub::Img& img) { write_bytes(p, png_bytes(img)); }

// A BC7 DDS file of the picture, made by the writer itself.
std::vector<uint8_t> dds_bytes(const ub::Img& img, const fs::path& scratch) {
    EXPECT_TRUE(ub::bc7_write(scratch, img, 1, nullptr));
    std::vector<uint8_t> bytes = read_bytes(scratch);
    // Removed at once, so the scratch file is not among the files a later check lists.
    fs::remove(scratch);
    return bytes;
}

// A DDS file in another format (DXT1, no DX10 extension).
std::vector<uint8_t> dxt1_bytes(uint32_t w, uint32_t h) {
    // Has the plain 128-byte header, 8 bytes per block and level 0 only: 16 x 16 gives 128 + 16 x
    // 8 = 256 bytes. The blocks stay zero, since the test needs the format mark and not a picture.
    std::vector<uint8_t> f(128 + size_t((w + 3) / 4) * ((h + 3) / 4) * 8, 0);
    std::memcpy(f.data(), "DDS ", 4);
    f[4] = 124;
    // Stores a value lowest byte first, the order le32 reads.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(12, h);
    put(16, w);
    put(76, 32);
    put(80, 4);
    std::memcpy(f.data() + 84, "DXT1", 4);
    return f;
}

// Level 0 of a BC7 DDS file written by the build.
ub::Img dds_level0(const fs::path& p) {
    const std::vector<uint8_t> f = read_bytes(p);
    ub::Img img;
    // The length is checked before the header is read, because le32 does no check of its own. The
    // caller then gets an empty picture and a recorded failure.
    if (f.size() < 148) {
        ADD_FAILURE() << p << " is too short";
        return img;
    }
    ub::Dds d;
    d.width = le32(f.data() + 16);
    d.height = le32(f.data() + 12);
    // Blocks start after the 128-byte header and the 20-byte DX10 extension.
    d.offset = 148;
    EXPECT_TRUE(ub::dds_level(f, d, 0, img)) << p;
    return img;
}

// One index entry. Width and height belong to the picture the entry names, the src_ pair to the
// original it stands in for, and sig holds 1024 bytes.
struct Record {
    std::string name;
    uint32_t width, height, src_width, src_height;
    std::vector<uint8_t> sig;
};

// Parses index.bin: 4 magic bytes, a 32-bit count, then records of 1152 bytes, made of 128 bytes
// of name and sizes and 1024 of signature. For 53 records the file is 8 + 61056 = 61064 bytes.
std::vector<Record> read_index(const fs::path& root) {
    const std::vector<uint8_t> f = read_bytes(root / "textures_ultra" / "index.bin");
    std::vector<Record> out;
    if (f.size() < 8 || std::memcmp(f.data(), "MKU1", 4) != 0) {
        ADD_FAILURE() << "index.bin has no header";
        return out;
    }
    const uint32_t n = le32(f.data() + 4);
    EXPECT_EQ(f.size(), 8 + size_t(n) * 1152);
    // The second condition stops at the last whole record, so a count larger than the file fails
    // the size check above without reading past the buffer.
    for (uint32_t i = 0; i < n && 8 + size_t(i + 1) * 1152 <= f.size(); ++i) {
        const uint8_t* r = f.data() + 8 + size_t(i) * 1152;
        Record rec;
        // strnlen keeps to the 120-byte name field, which may be full and have no terminating
        // zero.
        rec.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 120));
        rec.width = le16(r + 120);
        rec.height = le16(r + 122);
        rec.src_width = le16(r + 124);
        rec.src_height = le16(r + 126);
        rec.sig.assign(r + 128, r + 1152);
        out.push_back(std::move(rec));
    }
    return out;
}

// Lists folders as well as files, at all depths, and gives an empty list for a folder that does
// not exist. Sorting makes two listings comparable, since directory iteration has no fixed order.
std::vector<fs::path> files_under(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Finds temporary files that were not renamed or removed. A finished build, and a rerun with
// nothing to do, should show none.
std::vector<fs::path> part_files(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const fs::path& p : files_under(dir))
        if (p.extension() == ".part") out.push_back(p);
    return out;
}

// One build with every report recorded.
struct BuildRun {
    bool failed = false;
    std::string error;
    std::vector<std::pair<double, std::string>> reports;

    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& r : reports) m.push_back(r.second);
        return m;
    }
    // Gives an empty string when nothing was reported, so a comparison fails cleanly where back()
    // on an empty vector would be undefined.
    std::string last() const { return reports.empty() ? std::string() : reports.back().second; }
};

// build returns true on failure, so its result goes straight into failed. The optional callback
// lets a test look at the disk in the middle of a build.
BuildRun run_build(const fs::path& root, int threads = 2,
              const std::function<void(double, const std::string&)>& also = nullptr) {
    BuildRun run;
    run.failed = ub::build(
        root,
        [&](double f, const std::string& m) {
            // The list is appended to without a lock, so this recorder relies on reports not
            // arriving from two threads at once.
            run.reports.emplace_back(f, m);
            if (also) also(f, m);
        },
        run.error, threads);
    return run;
}

// Fractions never go back, stay at 0.999 or below until the summary, which
// comes last at exactly 1.
void expect_progress_rules(const BuildRun& run) {
    // A fatal check leaves only this helper, and the calling test carries on. gtest allows it here
    // because the function returns void.
    ASSERT_FALSE(run.reports.empty());
    double last = 0.0;
    for (size_t i = 0; i < run.reports.size(); ++i) {
        const double f = run.reports[i].first;
        EXPECT_GE(f, last) << "report " << i << " " << run.reports[i].second;
        if (i + 1 < run.reports.size()) {
            EXPECT_LE(f, 0.999) << "report " << i;
            EXPECT_GE(f, 0.0);
        }
        last = f;
    }
    // Compared exactly, because the summary has to carry 1.0 itself and not a rounded quotient.
    EXPECT_EQ(run.reports.back().first, 1.0);
}

// The synthetic pack: PNG pictures of assorted sizes (some not multiples of
// 4), a few BC7 DDS pictures, and names the pack does not list.
struct Pack {
    fs::path root;
    fs::path dir;
    std::vector<std::string> pngs;
    std::vector<std::string> ddss;
    std::map<std::string, ub::Img> sources;
};

// Returns the names it wrote in sorted order, with the source pixels of the PNG pictures kept for
// later comparison.
Pack make_pack(const fs::path& root, int png_count, int dds_count) {
    Pack pack;
    pack.root = root;
    pack.dir = root / "VANT58";
    fs::create_directories(pack.dir);
    for (int i = 0; i < png_count; ++i) {
        const uint32_t w = 8 + uint32_t(i % 4) * 6;  // 8, 14, 20, 26
        const uint32_t h = 8 + uint32_t(i % 3) * 5;  // 8, 13, 18
        // The size in the name is made up apart from the real pixel size, so a test can tell which
        // of the two the code used. The hash part differs for each i, which keeps the names
        // distinct.
        const std::string name = pack_name(uint32_t(64 + i), uint32_t(32 + i % 5), 0x1000 + uint64_t(i) * 7919, "png");
        const ub::Img img = picture(w, h, uint32_t(i), i % 2 == 0);
        write_png(pack.dir / name, img);
        pack.pngs.push_back(name);
        pack.sources[name] = img;
    }
    for (int i = 0; i < dds_count; ++i) {
        const std::string name = pack_name(16, 16, 0xabc000 + uint64_t(i), "dds");
        // The encoder's scratch file lies in the root, outside the pack folder, so it cannot be
        // taken for a picture.
        write_bytes(pack.dir / name, dds_bytes(picture(16, 8 + 4 * uint32_t(i), uint32_t(100 + i)), root / "scratch.dds"));
        pack.ddss.push_back(name);
    }
    // Not listed: a suffix after the number, and an upper-case extension.
    write_png(pack.dir / "tex1_8x8_0000000000000001_1_extra.png", picture(8, 8, 1));
    write_png(pack.dir / "tex1_8x8_0000000000000002_1.PNG", picture(8, 8, 2));
    // Creation order is not name order: from i = 36 on the names start with "tex1_100x" or higher
    // and sort before "tex1_64x". The expected messages follow the sorted order.
    std::sort(pack.pngs.begin(), pack.pngs.end());
    std::sort(pack.ddss.begin(), pack.ddss.end());
    return pack;
}

// Swaps the four characters ".png" for ".dds", so it must be given a name with an extension of
// that length.
fs::path png_output(const fs::path& root, const std::string& name) {
    return root / "textures_ultra" / "png" / (name.substr(0, name.size() - 4) + ".dds");
}

// ---------------------------------------------------------------------------

TEST(PackBuild, BuildsEveryPictureIndexAndStamp) {
    TempDir t;
    // 52 PNG pictures and 3 DDS pictures make the total of 55. The two unlisted files written by
    // make_pack must not raise it.
    const Pack pack = make_pack(t.path(), 52, 3);
    const BuildRun run = run_build(t.path());
    ASSERT_FALSE(run.failed) << run.error;
    EXPECT_TRUE(run.error.empty());
    expect_progress_rules(run);

    std::vector<std::string> want;
    for (const std::string& n : pack.pngs) want.push_back("Converting " + n);
    want.push_back("Writing the index");
    want.push_back("Ultra textures ready: 55 pictures");
    // Compares the full sequence, so the reports have to come in name order even though two
    // threads do the work.
    EXPECT_EQ(run.messages(), want);

    const fs::path out = t.path() / "textures_ultra";
    for (const std::string& n : pack.pngs) {
        const fs::path dds = png_output(t.path(), n);
        ASSERT_TRUE(fs::exists(dds)) << dds;
        const std::vector<uint8_t> f = read_bytes(dds);
        ASSERT_GE(f.size(), 148u);
        const ub::Img& src = pack.sources.at(n);
        // Rounds up to a multiple of 4, as the writer does: 14 becomes 16, 18 becomes 20 and 26
        // becomes 28.
        EXPECT_EQ(le32(f.data() + 16), (src.width + 3) / 4 * 4) << n;
        EXPECT_EQ(le32(f.data() + 12), (src.height + 3) / 4 * 4) << n;
    }
    EXPECT_TRUE(part_files(out).empty());
    // Both folders are expected even though this pack has no recipe and nothing is put in them.
    EXPECT_TRUE(fs::is_directory(out / "bleed"));
    EXPECT_TRUE(fs::is_directory(out / "alphafix"));

    // The index names every picture in pack order; PNG pictures carry the
    // signature of their source.
    const std::vector<ub::PackFile> listed = ub::pack_files(pack.dir);
    ASSERT_EQ(listed.size(), 55u);
    const std::vector<Record> index = read_index(t.path());
    ASSERT_EQ(index.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const ub::PackFile& f = listed[i];
        const Record& r = index[i];
        if (f.png) {
            EXPECT_EQ(r.name, "textures_ultra/png/" + f.name.substr(0, f.name.size() - 4) + ".dds");
            const ub::Img& src = pack.sources.at(f.name);
            EXPECT_EQ(r.width, (src.width + 3) / 4 * 4);
            std::vector<uint8_t> sig(1024);
            // The signature is computed from the original pixels, not from the encoded output, so
            // coding loss does not enter into it.
            ub::src_sig(src, sig.data());
            EXPECT_EQ(r.sig, sig) << f.name;
        } else {
            EXPECT_EQ(r.name, "VANT58/" + f.name);
            EXPECT_EQ(r.width, 16u);
        }
        EXPECT_EQ(r.src_width, f.width);
        EXPECT_EQ(r.src_height, f.height);
    }

    // The stamp is derived from the pack's file list, and a matching one is what lets needed()
    // answer false.
    EXPECT_EQ(read_text(out / "built.txt"), ub::stamp_for(listed, "VANT58"));
    EXPECT_FALSE(ub::needed(t.path()));
}

// A second run must skip finished pictures yet give the same messages, index and stamp. File times
// serve as evidence of what was rewritten.
TEST(PackBuild, RerunKeepsEveryPictureAndRewritesTheSameIndex) {
    TempDir t;
    const Pack pack = make_pack(t.path(), 50, 2);
    const BuildRun first = run_build(t.path());
    ASSERT_FALSE(first.failed) << first.error;
    const fs::path out = t.path() / "textures_ultra";
    const std::vector<uint8_t> index1 = read_bytes(out / "index.bin");
    const std::string stamp1 = read_text(out / "built.txt");

    // Give every output a time of its own: a rewritten file would get the
    // current one.
    const auto kept_time = fs::last_write_time(pack.dir / pack.pngs[0]) + std::chrono::hours(1);
    std::vector<fs::path> outputs;
    for (const std::string& n : pack.pngs) {
        outputs.push_back(png_output(t.path(), n));
        fs::last_write_time(outputs.back(), kept_time);
    }

    size_t part_seen = 0;
    // Looks for temporary files at every report, because one that was written and renamed within
    // the run would be gone by the end.
    const BuildRun second = run_build(t.path(), 2, [&](double, const std::string&) { part_seen += part_files(out).size(); });
    ASSERT_FALSE(second.failed) << second.error;
    expect_progress_rules(second);
    // Skipped pictures are still announced as "Converting", so the progress text does not show
    // whether work was done.
    EXPECT_EQ(second.messages(), first.messages());
    EXPECT_EQ(second.last(), "Ultra textures ready: 52 pictures");
    EXPECT_EQ(part_seen, 0u);
    EXPECT_TRUE(part_files(out).empty());
    for (const fs::path& p : outputs) EXPECT_EQ(fs::last_write_time(p), kept_time) << p;
    EXPECT_EQ(read_bytes(out / "index.bin"), index1);
    EXPECT_EQ(read_text(out / "built.txt"), stamp1);

    // An output older than its source is made again.
    const fs::path stale = outputs[3];
    // outputs was filled in the order of pngs, so index 3 is the same picture in both.
    fs::last_write_time(stale, fs::last_write_time(pack.dir / pack.pngs[3]) - std::chrono::hours(1));
    // Read back from the disk, since the file system may store a rounded time that differs from
    // the one just set.
    const auto stale_time = fs::last_write_time(stale);
    const BuildRun third = run_build(t.path());
    ASSERT_FALSE(third.failed) << third.error;
    EXPECT_NE(fs::last_write_time(stale), stale_time);
    // Its neighbour keeps the marked time, which shows that one stale output does not cause the
    // others to be rebuilt.
    EXPECT_EQ(fs::last_write_time(outputs[4]), kept_time);
    EXPECT_EQ(read_bytes(out / "index.bin"), index1);
}

// DDS pictures go into the index as they are, so without PNG pictures or a recipe the build has
// nothing to convert. The index report is then 0 / 1 = 0, and the summary is the only other
// report.
TEST(PackBuild, DdsOnlyPackHasNoJobsAndReportsTheIndexAtZero) {
    TempDir t;
    make_pack(t.path(), 0, 50);
    const BuildRun run = run_build(t.path());
    ASSERT_FALSE(run.failed) << run.error;
    ASSERT_EQ(run.reports.size(), 2u);
    EXPECT_EQ(run.reports[0], std::make_pair(0.0, std::string("Writing the index")));
    EXPECT_EQ(run.reports[1], std::make_pair(1.0, std::string("Ultra textures ready: 50 pictures")));
    EXPECT_EQ(read_index(t.path()).size(), 50u);
}

TEST(PackBuild, RecipeJobsBleedAndAlpha) {
    TempDir t;
    const Pack pack = make_pack(t.path(), 0, 50);
    const fs::path out = t.path() / "textures_ultra";
    // A: alpha 200 everywhere; B: a third transparent.
    ub::Img a = picture(16, 16, 7, false);
    // Starts at byte 3 and steps by 4, which touches alpha alone. With 200 everywhere, a mask
    // value of 255 changes nothing and one of 40 lowers the result, so both sides of the minimum
    // are tested.
    for (size_t i = 3; i < a.rgba.size(); i += 4) a.rgba[i] = 200;
    const std::string an = pack_name(32, 32, 0xa, "png");
    const std::string bn = pack_name(32, 32, 0xb, "png");
    write_png(pack.dir / an, a);
    write_png(pack.dir / bn, picture(12, 12, 9, true));

    // Mask: left half 255, right half 40, at half the picture's size.
    std::vector<uint8_t> mask(8 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) mask[y * 8 + x] = x < 4 ? 255 : 40;
    write_bytes(out / "masks" / "fixed.png", grey_png_bytes(mask, 8, 8));
    // This mask exists, so the missing x..y.dds later shows that the name itself was refused and
    // not that its mask was absent.
    write_bytes(out / "masks" / "x..y.png", grey_png_bytes(mask, 8, 8));
    write_bytes(out / "masks" / "evil.png", grey_png_bytes(mask, 8, 8));

    // Three lines become jobs: the first bleed, "fixed" and "nomask". "nomask" is a valid name
    // that fails later for want of a mask file, while the others are dropped while reading because
    // of an unknown picture, a capital keyword, a missing word or a path in the name. The mixed
    // line ends check that "\r" does not stick to the picture name.
    write_text(out / "recipe.txt",
               "bleed " + bn + "\r\n"
               "bleed " + pack_name(1, 1, 0xffff, "png") + "\n"
               "Bleed " + bn + "\n"
               "alpha " + an + "\n"
               "alpha fixed " + an + "\r\n"
               "alpha nomask " + an + "\n"
               "alpha ../evil " + an + "\n"
               "alpha a/evil " + an + "\n"
               "alpha a\\evil " + an + "\n"
               "alpha c:evil " + an + "\n"
               "alpha .. " + an + "\n"
               "alpha x..y " + an + "\n");

    const BuildRun run = run_build(t.path());
    ASSERT_FALSE(run.failed) << run.error;
    expect_progress_rules(run);
    // Dropped recipe lines give no message, but "nomask" is announced before it fails, hence the
    // second transparency line. The bleed output does not add to the picture count.
    const std::vector<std::string> want = {
        "Converting " + an,
        "Converting " + bn,
        "Softening the edges of " + bn,
        "Fixing the transparency of " + an,
        "Fixing the transparency of " + an,
        "Writing the index",
        // 50 DDS + 2 converted + alphafix/fixed.dds
        "Ultra textures ready: 53 pictures (1 could not be made)",
    };
    EXPECT_EQ(run.messages(), want);

    EXPECT_TRUE(fs::exists(out / "bleed" / bn));
    // The bleed output keeps the source's name, ".png" included, but its content is a DDS file, so
    // it is read with the DDS helper.
    EXPECT_EQ(dds_level0(out / "bleed" / bn).width, 12u);
    EXPECT_FALSE(fs::exists(out / "alphafix" / "nomask.dds"));
    EXPECT_FALSE(fs::exists(out / "alphafix" / "x..y.dds"));
    EXPECT_FALSE(fs::exists(out / "evil.dds"));
    EXPECT_FALSE(fs::exists(out / "alphafix" / "evil.dds"));
    const std::vector<fs::path> made = files_under(out / "alphafix");
    EXPECT_EQ(made, std::vector<fs::path>{out / "alphafix" / "fixed.dds"});
    EXPECT_TRUE(part_files(t.path()).empty());

    // alpha = min(alpha, resized mask), up to the block coding's error.
    const std::vector<uint8_t> resized = ub::bicubic_resize(mask, 8, 8, 16, 16);
    const ub::Img fixed = dds_level0(out / "alphafix" / "fixed.dds");
    ASSERT_EQ(fixed.width, 16u);
    ASSERT_EQ(fixed.height, 16u);
    double err = 0;
    for (size_t i = 0; i < 256; ++i) {
        const int want_alpha = std::min<int>(200, resized[i]);
        const int got = fixed.rgba[i * 4 + 3];
        // Single pixels near the mask's edge may be off by up to 12, while the average limit of 3
        // below rejects an error spread over the whole picture.
        EXPECT_NEAR(got, want_alpha, 12) << "pixel " << i;
        err += std::abs(got - want_alpha);
    }
    EXPECT_LT(err / 256, 3.0);
    // Columns 1 and 14 lie well away from the edge at column 8, so the plain values 200 and 40 are
    // expected there with a tighter limit.
    EXPECT_NEAR(fixed.rgba[(5 * 16 + 1) * 4 + 3], 200, 4);
    EXPECT_NEAR(fixed.rgba[(5 * 16 + 14) * 4 + 3], 40, 4);

    // The hash-only entry of the alpha output leads the index.
    const std::vector<Record> index = read_index(t.path());
    ASSERT_EQ(index.size(), 53u);
    EXPECT_EQ(index[0].name, "textures_ultra/alphafix/fixed.dds");
    EXPECT_EQ(index[0].src_width, 1u);
    EXPECT_EQ(index[0].src_height, 0u);
}

// The alpha job cannot succeed on any host: where the path can be formed, the mask is still
// missing because this test writes none. The bleed line after it must be carried out all the same.
TEST(PackBuild, OutputNameTheHostCannotUseFailsOnlyThatJob) {
    TempDir t;
    const Pack pack = make_pack(t.path(), 0, 50);
    const std::string an = pack_name(32, 32, 0xa, "png");
    write_png(pack.dir / an, picture(8, 8, 5));
    // Not UTF-8: some hosts cannot even form the path.
    write_text(t.path() / "textures_ultra" / "recipe.txt", "alpha \xff\xfe" + std::string("out ") + an + "\nbleed " + an + "\n");

    const BuildRun run = run_build(t.path());
    ASSERT_FALSE(run.failed) << run.error;
    expect_progress_rules(run);
    // 50 DDS pictures and the converted PNG give 51.
    EXPECT_EQ(run.last(), "Ultra textures ready: 51 pictures (1 could not be made)");
    EXPECT_TRUE(fs::exists(t.path() / "textures_ultra" / "bleed" / an));
    EXPECT_TRUE(files_under(t.path() / "textures_ultra" / "alphafix").empty());
}

// One recipe text with the jobs it must give, in order. The label is printed when the comparison
// fails.
struct RecipeCase {
    const char* label;
    std::string text;
    std::vector<ub::Job> jobs;
};

TEST(PackBuild, RecipeLines) {
    const std::set<std::string> names = {"P", "Q.png"};
    // As long as the longest word the parser takes. In the case that uses it, the 200 characters
    // split after 199, and the leftover "P" is read as the picture name, which leaves "zzz" as an
    // ignored extra word.
    const std::string long_name(199, 'n');
    // For a bleed job the second field is the picture and the third is empty. For an alpha job
    // they are the output name and the source picture. A keyword is cut at 15 characters, so four
    // times "bleed" is read as three times "bleed", which is no keyword. Repeated lines are kept
    // as separate jobs.
    const std::vector<RecipeCase> cases = {
        {"bleed", "bleed P", {{ub::kJobBleed, "P", ""}}},
        {"trailing CR", "bleed P\r", {{ub::kJobBleed, "P", ""}}},
        {"blanks and a third word", "  bleed\tP  extra", {{ub::kJobBleed, "P", ""}}},
        {"not in the pack", "bleed R", {}},
        {"capital keyword", "Bleed P", {}},
        {"one word", "bleed", {}},
        {"alpha", "alpha out Q.png", {{ub::kJobAlpha, "out", "Q.png"}}},
        {"alpha with two words", "alpha Q.png", {}},
        {"alpha source not in the pack", "alpha out R", {}},
        {"capital alpha", "ALPHA out P", {}},
        {"parent folder", "alpha ../out P", {}},
        {"slash", "alpha a/out P", {}},
        {"backslash", "alpha a\\out P", {}},
        {"colon", "alpha c:out P", {}},
        {"dot dot", "alpha .. P", {}},
        {"dot dot inside", "alpha x..y P", {}},
        {"dot", "alpha . P", {}},
        {"long word cut at 199", "alpha " + long_name + "P zzz", {{ub::kJobAlpha, long_name, "P"}}},
        {"first word cut at 15", "bleedbleedbleedbleed P", {}},
        {"repeated lines", "bleed P\nbleed P\n", {{ub::kJobBleed, "P", ""}, {ub::kJobBleed, "P", ""}}},
        {"mixed lines", "alpha o P\r\n\n# note\nbleed Q.png", {{ub::kJobAlpha, "o", "P"}, {ub::kJobBleed, "Q.png", ""}}},
        {"empty", "", {}},
    };
    for (const RecipeCase& c : cases) EXPECT_EQ(ub::recipe_jobs(c.text, names), c.jobs) << c.label;
}

TEST(PackBuild, NoPackCreatesNothing) {
    TempDir t;
    // 49 "tex1_" entries do not make a pack.
    for (int i = 0; i < 49; ++i) write_text(t.path() / "VANT58" / pack_name(8, 8, uint64_t(i), "png"), "x");
    // Taken before the run and compared afterwards, so a stray file or folder anywhere under the
    // root fails the test.
    const std::vector<fs::path> before = files_under(t.path());
    const BuildRun run = run_build(t.path());
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.error, kNoPack);
    EXPECT_TRUE(run.reports.empty());
    EXPECT_EQ(files_under(t.path()), before);
    EXPECT_FALSE(fs::exists(t.path() / "textures_ultra"));
}

TEST(PackBuild, IndexThatCannotBeWrittenFailsTheBuildWithoutStamp) {
    TempDir t;
    const Pack pack = make_pack(t.path(), 50, 0);
    const fs::path out = t.path() / "textures_ultra";
    // A valid stamp from an earlier build is put in place first. The build has to remove it, or
    // needed() would still answer false after the failure.
    write_text(out / "built.txt", ub::stamp_for(ub::pack_files(pack.dir), "VANT58"));
    // A folder stands where the index goes.
    write_text(out / "index.bin" / "keep", "x");

    const BuildRun run = run_build(t.path());
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.error, kNoIndex);
    // The summary must not follow a failed index, so the list of reports ends here and never
    // reaches 1.
    EXPECT_EQ(run.last(), "Writing the index");
    EXPECT_FALSE(fs::exists(out / "built.txt"));
    EXPECT_TRUE(ub::needed(t.path()));
    // The pictures made so far stay for the next build.
    for (const std::string& n : pack.pngs) EXPECT_TRUE(fs::exists(png_output(t.path(), n))) << n;
}

TEST(PackBuild, OtherDdsFormatInBleedLineFailsOnlyThatJob) {
    TempDir t;
    const Pack pack = make_pack(t.path(), 50, 0);
    const std::string dxt = pack_name(16, 16, 0xd71, "dds");
    write_bytes(pack.dir / dxt, dxt1_bytes(16, 16));
    // The line that fails comes first, so the second shows that the build goes on after it.
    write_text(t.path() / "textures_ultra" / "recipe.txt", "bleed " + dxt + "\nbleed " + pack.pngs[0] + "\n");

    const BuildRun run = run_build(t.path());
    ASSERT_FALSE(run.failed) << run.error;
    expect_progress_rules(run);
    // The 50 PNG pictures count as ready. The DXT1 picture does not, and the one failure is its
    // bleed job.
    EXPECT_EQ(run.last(), "Ultra textures ready: 50 pictures (1 could not be made)");
    EXPECT_FALSE(fs::exists(t.path() / "textures_ultra" / "bleed" / dxt));
    // The stamp still covers the DXT1 file, so its presence does not make the next start ask for
    // another build.
    EXPECT_TRUE(fs::exists(t.path() / "textures_ultra" / "bleed" / pack.pngs[0]));
    // The DXT file is listed by the pack but left out of the index.
    EXPECT_EQ(read_text(t.path() / "textures_ultra" / "built.txt"), ub::stamp_for(ub::pack_files(pack.dir), "VANT58"));
}

TEST(PackBuild, DamagedAndGiantPngsAreNotMade) {
    TempDir t;
    const Pack pack = make_pack(t.path(), 50, 0);

    // Fourth byte not "G".
    std::vector<uint8_t> damaged = png_bytes(picture(8, 8, 3));
    // The PNG signature has its "G" at index 3, so the file fails at the signature although the
    // rest of it is intact.
    damaged[3] = 'X';
    const std::string dn = pack_name(8, 8, 0xdead, "png");
    write_bytes(pack.dir / dn, damaged);

    // A valid header (CRC included) that declares 70000 x 70000.
    std::vector<uint8_t> giant = png_bytes(picture(8, 8, 4));
    // PNG stores width at byte 16 and height at byte 20, highest byte first: 0x00011170 is 70000.
    for (size_t at : {16u, 20u}) {
        giant[at] = 0;
        giant[at + 1] = 0x01;
        giant[at + 2] = 0x11;
        giant[at + 3] = 0x70;
    }
    // The checksum covers the chunk's 4 type bytes and 13 data bytes, 17 from byte 12, and is
    // stored right after them at byte 29. Without a new one the picture would be rejected as
    // damaged and the size limit would go untested.
    const unsigned crc = lodepng_crc32(giant.data() + 12, 17);
    for (int i = 0; i < 4; ++i) giant[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    uint32_t gw = 0, gh = 0;
    // Reading the size and allowing it are separate steps: the header parses, and the limit then
    // refuses it before memory for 70000 x 70000 pixels is asked for.
    ASSERT_TRUE(ub::png_header_size(giant, gw, gh));
    EXPECT_EQ(gw, 70000u);
    EXPECT_EQ(gh, 70000u);
    EXPECT_FALSE(ub::png_size_allowed(giant));
    ub::Img untouched = picture(2, 2, 0);
    EXPECT_FALSE(ub::decode_png_rgba(giant, untouched));
    // A refused picture leaves the caller's image as it was.
    EXPECT_EQ(untouched.width, 2u);
    const std::string gn = pack_name(8, 8, 0x61a7, "png");
    write_bytes(pack.dir / gn, giant);

    const BuildRun run = run_build(t.path());
    ASSERT_FALSE(run.failed) << run.error;
    expect_progress_rules(run);
    EXPECT_EQ(run.last(), "Ultra textures ready: 50 pictures (2 could not be made)");
    EXPECT_FALSE(fs::exists(png_output(t.path(), dn)));
    EXPECT_FALSE(fs::exists(png_output(t.path(), gn)));
    // A file whose size cannot be read gets the weight of a 512 x 512 picture, 1048576 / 3 + 1 =
    // 349526.
    EXPECT_EQ(ub::job_weight(pack.dir / dn), 512u * 512u * 4 / 3 + 1);
    // A side above 16384 is counted as 16384, so one absurd header cannot outweigh the rest of the
    // build beyond that.
    EXPECT_EQ(ub::job_weight(pack.dir / gn), uint64_t(16384) * 16384 * 4 / 3 + 1);
}

TEST(PackBuild, PngDecoding) {
    const ub::Img img = picture(5, 3, 2);
    // PNG is lossless, so the decoded pixels are compared exactly, including the colour under
    // transparent ones.
    const std::vector<uint8_t> png = png_bytes(img);
    ub::Img out;
    ASSERT_TRUE(ub::decode_png_rgba(png, out));
    EXPECT_EQ(out.width, 5u);
    EXPECT_EQ(out.height, 3u);
    EXPECT_EQ(out.rgba, img.rgba);

    const std::vector<uint8_t> grey = {0, 50, 100, 150, 200, 250};
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(ub::decode_png_grey(grey_png_bytes(grey, 3, 2), w, h, back));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(back, grey);

    // Cut short, or not a PNG at all.
    std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
    EXPECT_FALSE(ub::decode_png_rgba(cut, out));
    // Long enough to hold a header, so it is the wrong signature that gets it refused and not its
    // length.
    EXPECT_FALSE(ub::decode_png_rgba(std::vector<uint8_t>(40, 7), out));
    // 20 bytes end just after the width, so the height is missing and no size may be reported.
    EXPECT_FALSE(ub::png_header_size(std::vector<uint8_t>(png.begin(), png.begin() + 20), w, h));
}

TEST(PackBuild, ThreadCount) {
    struct Case {
        int requested;
        unsigned hardware;
        int want;
    };
    // Zero or a negative request means one thread fewer than the hardware has, with a minimum of
    // 1, which also covers a hardware count of 0. A positive request is taken as given, even above
    // the hardware count.
    const Case cases[] = {
        {0, 2, 1}, {0, 8, 7}, {0, 3, 2}, {0, 1, 1}, {0, 0, 1}, {-5, 8, 7}, {1, 8, 1}, {4, 2, 4}, {16, 0, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ub::thread_count(c.requested, c.hardware), c.want) << c.requested << " on " << c.hardware;

    // An automatic count on a two-thread machine builds like any other.
    TempDir t;
    make_pack(t.path(), 50, 0);
    BuildRun run;
    // The null callback shows that reports are optional. Request 0 on 2 hardware threads resolves
    // to 1 worker.
    run.failed = ub::build(t.path(), nullptr, run.error, 0, 2);
    EXPECT_FALSE(run.failed) << run.error;
    EXPECT_FALSE(ub::needed(t.path()));
}

// The step is a fiftieth of the total, at least 1. The fraction is done / (total + step), so
// finished jobs stop short of 1 and leave room for the index: 1000 of 1000 with step 20 gives 1000
// / 1020. The divisor is never 0, even without jobs.
TEST(PackBuild, ProgressArithmetic) {
    EXPECT_EQ(ub::progress_step(0), 1u);
    EXPECT_EQ(ub::progress_step(49), 1u);
    EXPECT_EQ(ub::progress_step(50), 1u);
    EXPECT_EQ(ub::progress_step(100), 2u);
    EXPECT_EQ(ub::progress_step(1000), 20u);
    EXPECT_EQ(ub::progress_fraction(0, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(ub::progress_fraction(10, 10, 1), 10.0 / 11.0);
    EXPECT_DOUBLE_EQ(ub::progress_fraction(1000, 1000, 20), 1000.0 / 1020.0);
    // 5000 / 1020 would pass 1, so it is held at 0.999 and the summary remains the only report at
    // 1.
    EXPECT_EQ(ub::progress_fraction(5000, 1000, 20), 0.999);

    TempDir t;
    const fs::path png = t.path() / "a.png";
    write_png(png, picture(16, 8, 1));
    // The weight is the pixel count times 4/3, about the whole mip chain, plus 1. Integer division
    // gives 512 / 3 = 170, so 171 here.
    EXPECT_EQ(ub::job_weight(png), 16u * 8 * 4 / 3 + 1);
    const fs::path dds = t.path() / "a.dds";
    write_bytes(dds, dds_bytes(picture(32, 16, 1), t.path() / "s.dds"));
    EXPECT_EQ(ub::job_weight(dds), 32u * 16 * 4 / 3 + 1);
    // A missing file gets the default weight and no error, and so does the two-byte file below,
    // which is too short for a header.
    EXPECT_EQ(ub::job_weight(t.path() / "missing.png"), 512u * 512 * 4 / 3 + 1);
    write_text(t.path() / "short", "DD");
    EXPECT_EQ(ub::job_weight(t.path() / "short"), 512u * 512 * 4 / 3 + 1);
}

TEST(PackBuild, UpToDate) {
    TempDir t;
    const fs::path src = t.path() / "src.png";
    const fs::path out = t.path() / "out.dds";
    const fs::path small = t.path() / "small.dds";
    write_text(src, "source");
    // 149 bytes is one more than the header, the smallest size that can count as an output with
    // content.
    write_bytes(out, std::vector<uint8_t>(149, 1));
    write_bytes(small, std::vector<uint8_t>(148, 1));
    const auto now = fs::last_write_time(src);
    fs::last_write_time(out, now);
    // An hour newer than the source, so its size alone can make it out of date.
    fs::last_write_time(small, now + std::chrono::hours(1));

    EXPECT_TRUE(ub::up_to_date(out, src));  // same time counts
    EXPECT_FALSE(ub::up_to_date(small, src));  // a bare header
    EXPECT_FALSE(ub::up_to_date(t.path() / "missing.dds", src));
    // Without a source there is no time to compare with, and the answer is false here too.
    EXPECT_FALSE(ub::up_to_date(out, t.path() / "missing.png"));
    fs::last_write_time(out, now - std::chrono::seconds(2));
    EXPECT_FALSE(ub::up_to_date(out, src));
    fs::last_write_time(out, now + std::chrono::seconds(2));
    EXPECT_TRUE(ub::up_to_date(out, src));
}

// Throws from the progress callback, which build calls in the middle of its work. The exception
// must not leave build: its text is appended to a fixed sentence in error, and the result is a
// failure.
TEST(PackBuild, ExceptionsEndTheBuildAsAFailure) {
    TempDir t;
    make_pack(t.path(), 50, 0);
    std::string error;
    bool failed = false;
    EXPECT_NO_THROW(failed = ub::build(
                        t.path(), [](double, const std::string&) { throw std::runtime_error("window gone"); }, error, 1));
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, "The texture build stopped with an error: window gone");
    // Without a stamp the interrupted build is not taken for a finished one at the next start.
    EXPECT_FALSE(fs::exists(t.path() / "textures_ultra" / "built.txt"));
}

}  // namespace
