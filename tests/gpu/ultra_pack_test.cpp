// The high-resolution pack as the game reads it: index and pairings files
// (outside input), run-time pairings, matching by look, the picture loader
// and the build watch. Packs are made with the pack builder's own writers.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/ultra_dds.h"
#include "gpu/ultra_link.h"
#include "gpu/ultra_pack.h"
#include "input/gfx_settings.h"
#include "platform/hostsync.h"
#include "platform/process.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/test_files.h"
#include "ultra_build/dds_writer.h"
#include "ultra_build/pack_index.h"
#include "ultra_build/signatures.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::TempDir;
namespace fs = std::filesystem;

// The settings row the fixture switches: SetUp puts it at 1, and
// SwitchingTheOptionRaisesTheTextureRevision logs 1 as on and 0 as off.
constexpr int kUltraRow = 25;

// The fake clock's time in milliseconds. The clock override and the process-start fake are lambdas
// without captures, so what they read or write has to sit at namespace scope, here and in
// g_started.
uint64_t g_ms;
// Command line and folder of each start the build watch asked for. The fake records them and
// launches nothing.
std::vector<std::pair<std::string, std::string>> g_started;

// Low byte first, whatever the host's byte order: 70000 (0x11170) is appended as 70 11 01 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
}

// A record as the index holds it.
std::string raw_record(const std::string& name, uint16_t w, uint16_t h, uint8_t fill = 0) {
    // The fill byte ends up in everything but the name and the two shape numbers, so a test can
    // give a record a signature far from its texture's.
    std::string r(ULTRA_RECORD_BYTES, static_cast<char>(fill));
    memset(&r[0], 0, ULTRA_NAME_BYTES);
    // A longer name is cut to the field. One of exactly 124 characters leaves no zero byte,
    // because the width follows at byte 124; the name test relies on that.
    memcpy(&r[0], name.data(), std::min(name.size(), ULTRA_NAME_BYTES));
    r[124] = static_cast<char>(w);
    r[125] = static_cast<char>(w >> 8);
    r[126] = static_cast<char>(h);
    r[127] = static_cast<char>(h >> 8);
    return r;
}

// Replaces a file already there. The stream is a temporary that closes at the end of its
// statement, so the bytes can be read as soon as the call returns.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A flat picture of one colour (0xAARRGGBB).
ultra_build::Img flat(uint32_t w, uint32_t h, uint32_t argb) {
    // Bytes are stored red, green, blue, alpha: 0xFFC02020 becomes C0 20 20 FF.
    ultra_build::Img img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (size_t i = 0; i < size_t{w} * h; i++) {
        img.rgba[4 * i] = static_cast<uint8_t>(argb >> 16);
        img.rgba[4 * i + 1] = static_cast<uint8_t>(argb >> 8);
        img.rgba[4 * i + 2] = static_cast<uint8_t>(argb);
        img.rgba[4 * i + 3] = static_cast<uint8_t>(argb >> 24);
    }
    return img;
}

// The way back from flat: C0 20 20 FF becomes the word 0xFFC02020, the form ultra_sig and
// ultra_lookup are given. Alpha is widened to unsigned before its shift by 24, which would
// otherwise reach the sign bit of an int.
std::vector<uint32_t> texels_of(const ultra_build::Img& img) {
    std::vector<uint32_t> t(size_t{img.width} * img.height);
    for (size_t i = 0; i < t.size(); i++)
        t[i] = static_cast<uint32_t>(img.rgba[4 * i + 2]) | img.rgba[4 * i + 1] << 8 | img.rgba[4 * i] << 16 |
               static_cast<uint32_t>(img.rgba[4 * i + 3]) << 24;
    return t;
}

// The picture's own size and signature come from shape_of, while sw and sh give the size of the
// texture it stands for. Tests that do not want a match by look pass a height of 0.
ultra_build::Entry entry(const std::string& name, const ultra_build::Img& shape_of, uint32_t sw, uint32_t sh) {
    ultra_build::Entry e;
    e.name = name;
    e.width = shape_of.width;
    e.height = shape_of.height;
    e.src_width = sw;
    e.src_height = sh;
    ultra_build::img_sig(shape_of, e.sig.data());
    return e;
}

// Gives each test an empty pack root, the option on, a GPU that reports itself on, a recorded
// process start and a fixed clock. The index is looked for at the first ultra_on, so a test writes
// its files before that call.
class UltraPack : public ::testing::Test {
public:
    TempDir dir;
    void SetUp() override {
        ultra_link_reset_for_tests();
        mk_setenv("VAVODO_ULTRA_ROOT", dir.path().string().c_str());
        for (const char* v : {"VAVODO_ULTRA_BUILDER", "VAVODO_ULTRA_SKIP", "VAVODO_ULTRA_LOG", "VAVODO_ULTRA_ADDCLEAR"})
            mk_setenv(v, nullptr);
        // Follows the changes of the environment, here and in the tests that set the builder, so
        // that no value read earlier stays in use.
        mk_env_reset_for_tests();
        // The setting is not part of the temporary folder, so its value is kept and put back in
        // TearDown.
        saved_ = xbox_GfxIndex(kUltraRow);
        gfx_set(kUltraRow, 1);
        ultra_link_fakes f{};
        // 1 stands for the hardware renderer; SoftwareModeFreesLoadedPicturesAndQueuesNothing
        // answers 0 instead.
        f.gpu_on = [] { return 1; };
        ultra_link_set_fakes_for_tests(f);
        g_started.clear();
        ultra_set_process_start_for_tests([](const char* line, const char* folder) {
            g_started.emplace_back(line, folder);
            return true;
        });
        g_ms = 1000000;
        mk_clock_override_for_tests([] { return g_ms; });
    }
    void TearDown() override {
        ultra_link_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        gfx_set(kUltraRow, saved_);
        for (const char* v : {"VAVODO_ULTRA_ROOT", "VAVODO_ULTRA_BUILDER", "VAVODO_ULTRA_SKIP", "VAVODO_ULTRA_LOG",
                              "VAVODO_ULTRA_ADDCLEAR"})
            mk_setenv(v, nullptr);
        mk_env_reset_for_tests();
    }
    // ultra_on with its log.
    std::string on(int* result = nullptr) {
        // GoogleTest allows one stderr capture at a time, so a test must end its own capture
        // before it calls this.
        testing::internal::CaptureStderr();
        const int r = ultra_on();
        if (result) *result = r;
        return testing::internal::GetCapturedStderr();
    }
    void write_pack(const std::vector<ultra_build::Entry>& entries) {
        fs::create_directories(dir.path() / "textures_ultra");
        // An ASSERT in a helper leaves the helper alone; the test that called it goes on, with the
        // failure recorded.
        ASSERT_TRUE(ultra_build::write_index(dir.path(), entries));
    }
    fs::path index_path() const { return dir.path() / "textures_ultra" / "index.bin"; }
    void pairs(const std::string& text) { write_file(dir.path() / "textures_ultra" / "pairs.txt", text); }
    int saved_ = 0;
};

// Each row is a run of its own. The outcome of the first ultra_on is kept, so without the reset
// the later rows would see the first row's answer.
TEST_F(UltraPack, IndexFilesThatAreNotIndexesTurnReplacementOffForTheRun) {
    const std::string none = "  [ULTRA] no texture pack index (" + dir.path().string() + "/textures_ultra/index.bin)";
    const std::string not_index = dir.path().string() + "/textures_ultra/index.bin: not an index";
    std::string two_records = "MKU1";
    put32(two_records, 2);
    two_records += raw_record("a.dds", 4, 4) + raw_record("b.dds", 4, 4);
    std::string huge = "MKU1";
    put32(huge, 0xFFFFFFFFu);
    huge += raw_record("a.dds", 4, 4);
    // The count still says 2, but the second record is one byte short, so the whole file is turned
    // down and the intact first record is not used.
    std::string truncated = two_records.substr(0, two_records.size() - 1);
    struct {
        const char* name;
        bool present;
        std::string bytes;
        std::string line;
        int result;
    } rows[] = {
        {"no index", false, "", none, 0},
        {"short header", true, "MKU1\x02", not_index, 0},
        {"another magic", true, "MKU2" + two_records.substr(4), not_index, 0},
        {"count far above the records", true, huge, not_index, 0},
        {"truncated", true, truncated, not_index, 0},
        {"two records", true, two_records, "  [ULTRA] texture pack index: 2 pictures, 0 pairings checked by eye", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The fakes are installed again after the reset, in the same order as in SetUp.
        ultra_link_reset_for_tests();
        ultra_link_fakes f{};
        f.gpu_on = [] { return 1; };
        ultra_link_set_fakes_for_tests(f);
        // Clears the row before, so that "no index" really finds no file; write_file makes the
        // folder again for the others.
        fs::remove_all(dir.path() / "textures_ultra");
        if (r.present) write_file(index_path(), r.bytes);
        int result = -1;
        const std::string log = on(&result);
        EXPECT_NE(log.find(r.line), std::string::npos) << log;
        EXPECT_EQ(result, r.result);
        // Never retried.
        int again = -1;
        // The second call must add no line and give the same result, for a good index as well as
        // for a bad one.
        EXPECT_EQ(on(&again), "");
        EXPECT_EQ(again, r.result);
    }
}

// The count is cut to 65,536 before it is compared with the file's length. A claim of 70,000 with
// one record present falls short of the cap and is refused; the same claim with 65,536 records
// present is read up to the cap.
TEST_F(UltraPack, RecordCountsAreCappedBeforeAnythingIsAllocated) {
    std::string bytes = "MKU1";
    put32(bytes, 70000);
    std::vector<ultra_record> records;
    write_file(index_path(), bytes + raw_record("a.dds", 4, 4));
    EXPECT_EQ(ultra_read_index(index_path().string(), &records), ULTRA_INDEX_NOT_INDEX);
    EXPECT_TRUE(records.empty());
    // 65,536 records of an index claiming more are read.
    std::string full = "MKU1";
    put32(full, 70000);
    const std::string one = raw_record("x.dds", 4, 4);
    // Reserved once, so that the loop does not move a growing buffer again and again.
    full.reserve(full.size() + 65536 * one.size());
    for (int i = 0; i < 65536; i++) full += one;
    write_file(index_path(), full);
    EXPECT_EQ(ultra_read_index(index_path().string(), &records), ULTRA_INDEX_OK);
    EXPECT_EQ(records.size(), 65536u);
}

// Names are judged part by part, with both kinds of slash as separators: ".." as a whole part is
// refused, while "a..b" is an ordinary folder name. Absolute, server and drive paths are refused
// too.
TEST_F(UltraPack, PictureNamesThatLeaveTheRootAreRefused) {
    struct {
        std::string name;
        bool safe;
    } rows[] = {
        {"VANT58/a.dds", true},     {"textures_ultra/ui/b.dds", true}, {"a..b/c.dds", true},
        {"../x.dds", false},        {"VANT58/../../x.dds", false},     {"VANT58\\..\\x.dds", false},
        {"/etc/passwd", false},     {"\\\\server\\x.dds", false},      {"C:/x.dds", false},
        {"VANT58/..", false},       {"", false},
    };
    std::string bytes = "MKU1";
    put32(bytes, static_cast<uint32_t>(std::size(rows)));
    for (const auto& r : rows) {
        // The rule is tried directly first, then through the index reader with the same names.
        EXPECT_EQ(ultra_name_safe(r.name.c_str()), r.safe) << r.name;
        bytes += raw_record(r.name, 4, 4);
    }
    write_file(index_path(), bytes);
    std::vector<ultra_record> records;
    testing::internal::CaptureStderr();
    ASSERT_EQ(ultra_read_index(index_path().string(), &records), ULTRA_INDEX_OK);
    const std::string log = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < std::size(rows); i++) {
        if (rows[i].safe) {
            // A refused record keeps its place with an empty name, so record i still belongs to
            // row i. Pairings and lookups address records by position, and dropping one would
            // shift those behind it.
            EXPECT_STREQ(records[i].name, rows[i].name.c_str());
        } else {
            EXPECT_STREQ(records[i].name, "") << rows[i].name;
            // The row that was empty from the start has nothing to refuse, so neither a log line
            // nor a cleared height is expected for it.
            if (!rows[i].name.empty()) {
                EXPECT_EQ(records[i].shape_h, 0) << "never matched by look";
                EXPECT_NE(log.find("\"" + rows[i].name + "\" refused"), std::string::npos);
            }
        }
    }
    // A name filling its whole field ends at 123 characters.
    std::string unterminated = "MKU1";
    put32(unterminated, 1);
    unterminated += raw_record(std::string(124, 'n'), 4, 4);
    write_file(index_path(), unterminated);
    ASSERT_EQ(ultra_read_index(index_path().string(), &records), ULTRA_INDEX_OK);
    EXPECT_EQ(strlen(records[0].name), 123u);
}

// The numbers expected below are positions in this index. Of the seven lines after the comment
// line, four are kept, in file order: the unknown name, the key that is not hexadecimal and the
// key of 17 digits are dropped, while a short key with spaces around the line is fine.
TEST_F(UltraPack, PairingsFromTheFileComeFirstAndResolveToRecords) {
    std::string bytes = "MKU1";
    put32(bytes, 4);
    // Record 0 is filled with 0xFF so that its signature is far from the opaque black texture
    // looked up at the end. Records 1 and 2 share a file name, and the pairing for wall.dds must
    // pass over the one in textures_ultra/ and take 2.
    bytes += raw_record("VANT58/sub/rock.dds", 4, 4, 0xFF) + raw_record("textures_ultra/VANT58/wall.dds", 4, 4) +
             raw_record("pack/VANT58/deep/wall.dds", 4, 4) + raw_record("lang_cache/x.dds", 1, 0);
    write_file(index_path(), bytes);
    std::string text =
        "# a comment line\n"
        "00ABCDEF VANT58/sub/rock.dds\n"
        "12345678 -\n"
        "0000BEEF VANT58/wall.dds\n"  // the same file name elsewhere, not in textures_ultra/
        "DEADBEEF missing.dds\n"
        "nothex VANT58/sub/rock.dds\n"
        "1234567890ABCDEF0 VANT58/sub/rock.dds\n"
        "  0C lang_cache/x.dds  \n";
    pairs(text);
    const std::string log = on();
    EXPECT_NE(log.find("  [ULTRA] texture pack index: 4 pictures, 4 pairings checked by eye"), std::string::npos) << log;
    struct {
        uint32_t key;
        int32_t index;
    } want[] = {{0x00ABCDEF, 0}, {0x12345678, -1}, {0x0000BEEF, 2}, {0x0C, 3}};
    // Stops here on another count, since the loop reads four entries. The "-" line counts as a
    // pairing and is held with index -1.
    ASSERT_EQ(g_upn, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_up[i].key, want[i].key) << i;
        EXPECT_EQ(g_up[i].index, want[i].index) << i;
    }
    // "-": never replaced, even when a picture would match by look.
    std::vector<uint32_t> grey(64 * 64, 0xFF000000u);
    EXPECT_EQ(ultra_lookup(0x12345678, grey.data(), 64, 64), -1);
    // The pairing is asked before any matching by look; by look, record 0 would be far off.
    EXPECT_EQ(ultra_lookup(0x00ABCDEF, grey.data(), 64, 64), 0);
}

// The decimal numbers are read as hexadecimal keys and remain 5000 different ones, so it is the
// limit that stops the parser and not repeats. The output has room for exactly ULTRA_MAX_PAIRS.
TEST_F(UltraPack, PairingsStopAt4096) {
    std::vector<ultra_record> records(1);
    snprintf(records[0].name, sizeof records[0].name, "a.dds");
    std::string text;
    for (int i = 0; i < 5000; i++) text += std::to_string(i) + " a.dds\n";
    std::vector<ultra_pair> out(ULTRA_MAX_PAIRS);
    EXPECT_EQ(ultra_parse_pairs(text, records.data(), 1, out.data()), ULTRA_MAX_PAIRS);
}

// xbox_UltraAddPair leaves its pairings waiting, and the next ultra_on applies them together: the
// names are checked there, new names get records after those of the index, and the texture
// revision rises by one for the whole batch.
TEST_F(UltraPack, RunTimePairingsAreCheckedAppliedAndRebuildTheCache) {
    std::string bytes = "MKU1";
    put32(bytes, 1);
    bytes += raw_record("VANT58/known.dds", 4, 4);
    write_file(index_path(), bytes);
    on();
    ultra_map_store(0x10, 0);  // a cached match the next pairing replaces
    ultra_map_store(0x20, 0);  // one that stays
    ultra_map_store(0x30, -1);  // a cached miss: dropped
    xbox_UltraAddPair(0x10, "lang_cache/new.dds");
    xbox_UltraAddPair(0x10, "lang_cache/new.dds");  // an exact repeat
    // 120 characters are too many and 119 are accepted, so the names that survive become records 1
    // (key 0x10) and 2 (key 0x12), behind record 0 of the index.
    xbox_UltraAddPair(0x11, std::string(120, 'x').c_str());
    xbox_UltraAddPair(0x12, std::string(119, 'y').c_str());
    xbox_UltraAddPair(0x13, nullptr);
    xbox_UltraAddPair(0x14, "../escape.dds");
    const uint32_t rev = xbox_tex_rev;
    const std::string log = on();
    // One step for two accepted pairings, not one for each.
    EXPECT_EQ(xbox_tex_rev, rev + 1);
    EXPECT_NE(log.find("\"../escape.dds\" refused"), std::string::npos) << log;
    EXPECT_EQ(ultra_known(0x10), 1) << "an appended record";
    EXPECT_EQ(ultra_known(0x12), 2);
    EXPECT_EQ(ultra_known(0x11), -1);
    EXPECT_EQ(ultra_known(0x14), -1);
    int32_t r;
    EXPECT_FALSE(ultra_map_find(0x10, &r)) << "the newly paired key left the cache";
    ASSERT_TRUE(ultra_map_find(0x20, &r));
    EXPECT_EQ(r, 0);
    // A miss found earlier may have an answer now that records were added, so it has to be looked
    // up afresh.
    EXPECT_FALSE(ultra_map_find(0x30, &r));
    ultra_entry* e = ultra_entry_at(1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "lang_cache/new.dds");
    // Nothing new: nothing changes.
    EXPECT_EQ(on(), "");
    EXPECT_EQ(xbox_tex_rev, rev + 1);

    // The 4097th is logged once.
    testing::internal::CaptureStderr();
    // 4100 different keys come on top of the pairings made above, so the limit is passed several
    // times over and a line for each refusal would show up twice.
    for (uint32_t k = 0; k < 4100; k++) xbox_UltraAddPair(0x1000 + k, "lang_cache/n.dds");
    const std::string full = testing::internal::GetCapturedStderr();
    const std::string line = "  [ULTRA] too many of the title's pictures paired (4096)";
    ASSERT_NE(full.find(line), std::string::npos);
    EXPECT_EQ(full.find(line, full.find(line) + 1), std::string::npos);
}

// Matching by look.
TEST_F(UltraPack, OnlyTexturesOfAtLeast64PixelsAndSidesAbove3AreMatchedByLook) {
    const ultra_build::Img red = flat(16, 64, 0xFFC02020u);
    write_pack({entry("VANT58/red4x16.dds", red, 4, 16), entry("VANT58/red3x64.dds", red, 3, 64)});
    ASSERT_EQ(ultra_on(), 1);
    const std::vector<uint32_t> t4 = texels_of(flat(4, 16, 0xFFC02020u));
    const std::vector<uint32_t> t3 = texels_of(flat(3, 64, 0xFFC02020u));
    // Different keys, so that no answer comes out of the lookup cache for another texture.
    EXPECT_EQ(ultra_lookup(1, t4.data(), 4, 16), 0);
    EXPECT_EQ(ultra_lookup(2, t3.data(), 3, 64), -1);
    EXPECT_EQ(ultra_lookup(3, t4.data(), 4, 8), -1) << "32 pixels";
}

// Records whose signature is a texture's shifted by a given distance.
TEST_F(UltraPack, AcceptanceFollowsTheThresholdTable) {
    struct {
        const char* name;
        bool spread;     // a texture with colour spread (σ ≥ 6), else flat
        float best;      // distance of the closest record
        float other;     // distance of a clearly different second one (0: none)
        bool taken;
    } rows[] = {
        {"flat, close", false, 2.5f, 0, true},
        {"flat, not close enough", false, 3.5f, 0, false},
        {"spread, under 6", true, 5.5f, 0, true},
        {"spread, under 10 with a far second", true, 8.0f, 17.0f, true},
        {"spread, under 10 with a near second", true, 8.0f, 15.0f, false},
        {"spread, under 12 with a far second", true, 11.0f, 34.0f, true},
        {"spread, under 12 with a near second", true, 11.0f, 32.0f, false},
        {"spread, 12 or more", true, 12.5f, 0, false},
        {"spread, under 10 and no second", true, 9.0f, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // 256 cells of four values, with alpha last.
        float sig[1024];
        for (int c = 0; c < 256; c++) {
            // The spread values run from 20 to 219, so the largest step below, 35, ends at 254 and
            // cannot wrap the record's byte.
            const float v = r.spread ? static_cast<float>((c * 37) % 200 + 20) : 100.0f;
            sig[c * 4] = sig[c * 4 + 1] = sig[c * 4 + 2] = v;
            sig[c * 4 + 3] = 255;
        }
        // A record at distance d: every red cell moved by d × 784 / 256.
        auto record_at = [&](float d, const char* name) {
            ultra_record rec{};
            snprintf(rec.name, sizeof rec.name, "%s", name);
            rec.shape_w = rec.shape_h = 1;
            for (int c = 0; c < 256; c++) {
                for (int k = 0; k < 4; k++) rec.sig[c * 4 + k] = static_cast<uint8_t>(sig[c * 4 + k]);
            }
            // Spread the total over the colour bytes in whole steps.
            int left = static_cast<int>(d * 784.0f + 0.5f);
            for (int c = 0; c < 256 * 4 && left > 0; c++) {
                // Alpha stays as it is, so that transparency has no say in these rows.
                if (c % 4 == 3) continue;
                const int step = std::min(left, 35);
                rec.sig[c] = static_cast<uint8_t>(rec.sig[c] + step);
                left -= step;
            }
            return rec;
        };
        std::vector<ultra_record> recs{record_at(r.best, "best")};
        // The changes are laid down from the first byte on, so the second record holds the best
        // one's changes and more: at 8 and 17 the two records are 9 apart from each other.
        if (r.other > 0) {
            ultra_record o = record_at(r.other, "other");
            recs.push_back(o);
        }
        EXPECT_EQ(ultra_match(sig, 64, 64, recs.data(), static_cast<int>(recs.size())), r.taken ? 0 : -1);
    }
}

TEST_F(UltraPack, AnOpaqueTextureIsNotReplacedByASeeThroughPicture) {
    // The picture: the texture's grey, but its top row of cells see-through.
    const ultra_build::Img opaque = flat(32, 32, 0xFF808080u);
    ultra_build::Img holed = opaque;
    // Two rows of 32 pixels: a cell of the 16×16 grid covers 2×2 pixels here. The colours stay the
    // same, so alpha alone tells the two pictures apart.
    for (size_t i = 0; i < 32 * 2; i++) holed.rgba[4 * i + 3] = 100;
    // The same picture goes in twice, and the second, under textures_ultra/, stands for a 16×8
    // texture. The two shapes differ, so the records do not compete for one lookup.
    write_pack({entry("VANT58/holed.dds", holed, 32, 32), entry("textures_ultra/ui/holed.dds", holed, 16, 8)});
    ASSERT_EQ(ultra_on(), 1);
    const std::vector<uint32_t> t = texels_of(opaque);
    float sig[1024];
    ultra_sig(t.data(), 32, 32, sig);
    uint8_t picture[1024];
    ultra_build::img_sig(holed, picture);
    // Shows the reason for the -1 that the lookup returns next.
    EXPECT_FALSE(ultra_alpha_agrees(sig, picture));
    EXPECT_EQ(ultra_lookup(7, t.data(), 32, 32), -1) << "close by look, kept out by transparency";
    // The separately built pictures are not checked.
    const std::vector<uint32_t> small = texels_of(flat(16, 8, 0xFF808080u));
    EXPECT_EQ(ultra_lookup(8, small.data(), 16, 8), 1);
    uint8_t same[1024];
    ultra_build::img_sig(opaque, same);
    // The counter-check: the same grey without holes is accepted, so the refusal above comes from
    // the holes.
    EXPECT_TRUE(ultra_alpha_agrees(sig, same));
}

// The last argument of ultra_best8 lets it leave a record before all its bytes are summed. That
// may save time but must not change the result, so both ways run on the same data. The seed is
// fixed, so a failing trial can be repeated.
TEST_F(UltraPack, EarlyGiveUpKeepsTheSameBestEight) {
    std::mt19937 rng(1234);
    std::vector<ultra_record> recs(3000);
    for (auto& r : recs) {
        snprintf(r.name, sizeof r.name, "r");
        r.shape_w = r.shape_h = 1;
        for (auto& b : r.sig) b = static_cast<uint8_t>(rng() % 256);
    }
    for (int trial = 0; trial < 20; trial++) {
        float sig[1024];
        for (float& v : sig) v = static_cast<float>(rng() % 256);
        // Some records near the texture, so the eighth best is tight.
        for (int k = 0; k < 12; k++) {
            auto& r = recs[rng() % recs.size()];
            // At most 7 above the texture's value in each byte, held at 255 so that it does not
            // wrap round to a small number and become a far record.
            for (int c = 0; c < 1024; c++) r.sig[c] = static_cast<uint8_t>(std::min(255.0f, sig[c] + rng() % 8));
        }
        const auto early = ultra_best8(sig, 64, 64, recs.data(), static_cast<int>(recs.size()), true);
        const auto full = ultra_best8(sig, 64, 64, recs.data(), static_cast<int>(recs.size()), false);
        ASSERT_EQ(early.size(), 8u);
        EXPECT_EQ(early, full) << trial;
    }
}

// The builder stores whole bytes where the game keeps fractions, so a value may differ by half a
// step, plus a little for float sums. At 48×20 and 100×37 the sides do not all divide by 16, which
// puts cell borders inside pixels.
TEST_F(UltraPack, SignatureAgreesWithTheBuildersUpToItsRounding) {
    std::mt19937 rng(99);
    for (auto size : {std::pair<uint32_t, uint32_t>{64, 64}, {48, 20}, {16, 16}, {100, 37}}) {
        ultra_build::Img img{size.first, size.second, std::vector<uint8_t>(size_t{size.first} * size.second * 4)};
        for (auto& b : img.rgba) b = static_cast<uint8_t>(rng() % 256);
        uint8_t want[1024];
        ultra_build::img_sig(img, want);
        float got[1024];
        const std::vector<uint32_t> t = texels_of(img);
        ultra_sig(t.data(), img.width, img.height, got);
        // ASSERT stops at the first value that is off instead of reporting up to 1024 of them.
        for (int i = 0; i < 1024; i++) ASSERT_NEAR(got[i], want[i], 0.5f + 1e-3f) << size.first << "x" << size.second << " " << i;
    }
}

// The loader.
std::string dds_header(uint32_t w, uint32_t h, uint32_t mips, uint32_t format = 98, const char* magic = "DDS ",
                       const char* dx10 = "DX10") {
    // Only the fields the tests vary, and the header's own size, are filled in; the rest stays
    // zero. Numbers are stored low byte first, as DDS has them.
    std::string hdr(ULTRA_DDS_HEADER, '\0');
    memcpy(&hdr[0], magic, 4);
    auto at = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++) hdr[off + i] = static_cast<char>(v >> (8 * i));
    };
    at(4, 124);
    at(12, h);
    at(16, w);
    at(28, mips);
    memcpy(&hdr[84], dx10, 4);
    // The pixel format sits in the DX10 extension behind the 128 bytes of magic and basic header;
    // 98 is BC7, the one the loader takes.
    at(128, format);
    return hdr;
}

// BC7 uses 16 bytes for a block of 4×4 pixels, and a smaller level still takes a whole block. 16×8
// with three levels is 8, 2 and 1 blocks: 128 + 32 + 16 bytes. 8×4 ends at 1×1 after four levels,
// so a count of 12 is cut to 4. 16388 and 0 divide by 4, so those rows test the range alone.
TEST_F(UltraPack, DdsHeadersAreCheckedAndLevelsCountedAsTheSizeAllows) {
    struct {
        const char* name;
        std::string header;
        const char* why;  // null: taken
        uint32_t levels;
        uint64_t bytes;
    } rows[] = {
        {"one level for a count of 0", dds_header(1024, 512, 0), nullptr, 1, 524288},
        {"three levels", dds_header(16, 8, 3), nullptr, 3, 128 + 32 + 16},
        {"more levels than the size has", dds_header(8, 4, 12), nullptr, 4, 32 + 16 + 16 + 16},
        {"wrong magic", dds_header(8, 8, 1, 98, "DDT "), "not a DDS file", 0, 0},
        {"no DX10", dds_header(8, 8, 1, 98, "DDS ", "DXT5"), "no DX10 header", 0, 0},
        {"another format", dds_header(8, 8, 1, 71), "not BC7", 0, 0},
        {"side not a multiple of 4", dds_header(6, 8, 1), "a side not a multiple of 4 in 4 to 16384", 0, 0},
        {"side above 16384", dds_header(16388, 4, 1), "a side not a multiple of 4 in 4 to 16384", 0, 0},
        {"zero side", dds_header(0, 4, 1), "a side not a multiple of 4 in 4 to 16384", 0, 0},
        {"short header", dds_header(8, 8, 1).substr(0, 100), "too short for a DDS header", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ultra_dds_info info{};
        // Returns null for a header it takes, else the reason. Just the header is passed in, so a
        // file too short for its levels is found later, by the loader.
        const char* why = ultra_dds_check(reinterpret_cast<const uint8_t*>(r.header.data()), r.header.size(), &info);
        if (!r.why) {
            ASSERT_EQ(why, nullptr) << why;
            EXPECT_EQ(info.levels, r.levels);
            EXPECT_EQ(info.bytes, r.bytes);
        } else {
            ASSERT_NE(why, nullptr);
            EXPECT_STREQ(why, r.why);
        }
    }
}

TEST_F(UltraPack, TheLoaderReadsTheBleedFolderFirstAndFailsCleanly) {
    std::string bytes = "MKU1";
    put32(bytes, 4);
    bytes += raw_record("VANT58/a.dds", 1, 0) + raw_record("VANT58/short.dds", 1, 0) +
             raw_record("VANT58/missing.dds", 1, 0) + raw_record("VANT58/bad.dds", 1, 0);
    write_file(index_path(), bytes);
    const std::string blocks(128, 'x');
    // The bleed folder holds pictures by file name alone, without VANT58/. This one is 16×8 and
    // the one in VANT58 is 8×8, so the loaded width tells which was read.
    write_file(dir.path() / "textures_ultra" / "bleed" / "a.dds", dds_header(16, 8, 1) + blocks);
    write_file(dir.path() / "VANT58" / "a.dds", dds_header(8, 8, 1) + std::string(64, 'y'));
    // One byte less than the 128 that a 16×8 level needs.
    write_file(dir.path() / "VANT58" / "short.dds", dds_header(16, 8, 1) + std::string(127, 'z'));
    write_file(dir.path() / "VANT58" / "bad.dds", dds_header(16, 8, 1, 71) + blocks);
    fs::create_directories(dir.path() / "textures_ultra");
    write_file(dir.path() / "textures_ultra" / "built.txt", "");  // no build watch
    ASSERT_EQ(ultra_on(), 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; i++) ultra_request(i);
    for (int i = 0; i < 4; i++) {
        ultra_entry* e = ultra_entry_at(i);
        // Requests are answered in the background: 0 and 1 mean not finished, 2 loaded and -1
        // failed. The limit of 20,000 short sleeps turns a loader that hangs into a failed test
        // instead of an endless wait.
        for (int k = 0; k < 20000 && (e->state.load() == 1 || e->state.load() == 0); k++) hs_sleep(1, false);
    }
    // Taken after all four waits, so that the lines of the failed loads are in it.
    const std::string log = testing::internal::GetCapturedStderr();
    ultra_entry* a = ultra_entry_at(0);
    // The checks after this read the picture's data, so the test must end here if it did not load.
    ASSERT_EQ(a->state.load(), 2);
    EXPECT_EQ(a->width, 16u) << "the bleed folder's picture";
    EXPECT_EQ(a->size, 128u);
    EXPECT_EQ(a->levels, 1u);
    EXPECT_EQ(memcmp(a->data, blocks.data(), 128), 0);
    EXPECT_EQ(ultra_entry_at(1)->state.load(), -1);
    EXPECT_EQ(ultra_entry_at(2)->state.load(), -1);
    EXPECT_EQ(ultra_entry_at(3)->state.load(), -1);
    EXPECT_NE(log.find("  [ULTRA] cannot open VANT58/missing.dds"), std::string::npos) << log;
    EXPECT_NE(log.find("short.dds: shorter than its levels"), std::string::npos) << log;
    EXPECT_NE(log.find("bad.dds: not BC7"), std::string::npos) << log;
    // Asked again: nothing (loaded at most once).
    ultra_request(0);
    EXPECT_EQ(a->state.load(), 2);
    // Frees the picture and clears the pointer, so nothing may use the data after this.
    ultra_release_data(a);
    EXPECT_EQ(a->data, nullptr);
}

// The mode changes during a run: one picture is loaded with the GPU on, then the GPU goes off. The
// freeing happens in the next ultra_on.
TEST_F(UltraPack, SoftwareModeFreesLoadedPicturesAndQueuesNothing) {
    std::string bytes = "MKU1";
    put32(bytes, 2);
    bytes += raw_record("VANT58/a.dds", 1, 0) + raw_record("VANT58/b.dds", 1, 0);
    write_file(index_path(), bytes);
    write_file(dir.path() / "VANT58" / "a.dds", dds_header(8, 8, 1) + std::string(64, 'y'));
    write_file(dir.path() / "VANT58" / "b.dds", dds_header(8, 8, 1) + std::string(64, 'y'));
    write_file(dir.path() / "textures_ultra" / "built.txt", "");
    ASSERT_EQ(ultra_on(), 1);
    ultra_request(0);
    ultra_entry* a = ultra_entry_at(0);
    for (int k = 0; k < 20000 && a->state.load() != 2; k++) hs_sleep(1, false);
    ASSERT_EQ(a->state.load(), 2);
    // Static, because a lambda without captures can read it and still serve as the plain function
    // the fake needs.
    static int mode;
    mode = 0;
    ultra_link_fakes f{};
    f.gpu_on = [] { return mode; };
    ultra_link_set_fakes_for_tests(f);
    ultra_on();
    // Back to 0 and not to -1: the picture counts as not loaded, not as failed.
    EXPECT_EQ(a->state.load(), 0);
    EXPECT_EQ(a->data, nullptr);
    ultra_request(1);
    EXPECT_EQ(ultra_entry_at(1)->state.load(), 0) << "nothing queued";
}

// The build watch.
TEST_F(UltraPack, TheBuilderStartsOncePerRunAndItsIndexIsTakenOverWhenItOnlyAppends) {
    const ultra_build::Img red = flat(16, 16, 0xFFC02020u);
    write_pack({entry("textures_ultra/ui/a.dds", red, 1, 0)});
    fs::create_directories(dir.path() / "VANT58");
    mk_setenv("VAVODO_ULTRA_BUILDER", "\"C:\\Games\\MG\\launcher.exe\" --build-ultra");
    mk_env_reset_for_tests();
    std::string log = on();
    EXPECT_NE(log.find("  [ULTRA] the VANT58 pack is not made ready yet: \"C:\\Games\\MG\\launcher.exe\" --build-ultra"),
              std::string::npos)
        << log;
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_EQ(g_started[0].second, dir.path().string());
    on();
    EXPECT_EQ(g_started.size(), 1u) << "once per run";

    // The builder appends a record and says it is done; polled every 2000 ms.
    write_pack({entry("textures_ultra/ui/a.dds", red, 1, 0), entry("VANT58/b.dds", red, 16, 16)});
    // The index is written before built.txt, because the mark says that the index is complete.
    write_file(dir.path() / "textures_ultra" / "built.txt", "");
    // The last look was at 1,000,000, so 1,001,999 is one millisecond early and 1,002,000 is due.
    g_ms += 1999;
    EXPECT_EQ(on().find("ready"), std::string::npos);
    // Put in the cache shortly before the new index arrives, to show that the takeover empties it.
    ultra_map_store(0x55, 0);
    const uint32_t rev = xbox_tex_rev;
    g_ms += 1;
    log = on();
    EXPECT_NE(log.find("  [ULTRA] the texture pack is ready: 2 pictures, 0 pairings checked by eye"), std::string::npos)
        << log;
    EXPECT_GT(xbox_tex_rev, rev);
    int32_t r;
    EXPECT_FALSE(ultra_map_find(0x55, &r)) << "the lookup cache cleared";
    const std::vector<uint32_t> t = texels_of(red);
    // Record 1 is the appended one and is found at once. The index may be swapped during a run
    // because its old names are unchanged, so positions already handed out still mean the same
    // pictures.
    EXPECT_EQ(ultra_lookup(0x66, t.data(), 16, 16), 1);
}

TEST_F(UltraPack, ABuildWhoseFirstNamesDifferIsUsedFromTheNextStart) {
    const ultra_build::Img red = flat(16, 16, 0xFFC02020u);
    write_pack({entry("textures_ultra/ui/a.dds", red, 1, 0)});
    // Another place where the picture folder is found, besides VANT58 directly under the root.
    fs::create_directories(dir.path() / "User" / "Load" / "Textures" / "VANT58");
    mk_setenv("VAVODO_ULTRA_BUILDER", "builder");
    mk_env_reset_for_tests();
    on();
    ASSERT_EQ(g_started.size(), 1u);
    // The first name is now z.dds where a.dds was. Position 0 would mean another picture to
    // whoever already holds it, so the new index is left alone and entry 1 stays empty.
    write_pack({entry("textures_ultra/ui/z.dds", red, 1, 0), entry("VANT58/b.dds", red, 16, 16)});
    write_file(dir.path() / "textures_ultra" / "built.txt", "");
    g_ms += 2000;
    const std::string log = on();
    EXPECT_NE(log.find("  [ULTRA] the texture pack is ready: it is used from the next start"), std::string::npos) << log;
    EXPECT_EQ(ultra_entry_at(1)->name[0], '\0');
}

// Two conditions, each enough to hold the builder back: first no picture folder, then a folder
// with built.txt. The builder command stays set throughout, so it is not the cause.
TEST_F(UltraPack, NoBuilderWithBuiltTxtOrWithoutThePictureFolder) {
    const ultra_build::Img red = flat(16, 16, 0xFFC02020u);
    write_pack({entry("textures_ultra/ui/a.dds", red, 1, 0)});
    mk_setenv("VAVODO_ULTRA_BUILDER", "builder");
    mk_env_reset_for_tests();
    on();
    EXPECT_TRUE(g_started.empty()) << "no picture folder";
    // A fresh run for the second case, as the builder is considered once per run. The fakes and
    // the recorded process start are put back after it.
    ultra_link_reset_for_tests();
    ultra_link_fakes f{};
    f.gpu_on = [] { return 1; };
    ultra_link_set_fakes_for_tests(f);
    ultra_set_process_start_for_tests([](const char* line, const char* folder) {
        g_started.emplace_back(line, folder);
        return true;
    });
    fs::create_directories(dir.path() / "VANT58");
    write_file(dir.path() / "textures_ultra" / "built.txt", "");
    on();
    EXPECT_TRUE(g_started.empty()) << "built.txt";
}

TEST_F(UltraPack, SwitchingTheOptionRaisesTheTextureRevision) {
    // An index with a count of 0 is valid: the option can be on without a single picture.
    write_file(index_path(), std::string("MKU1") + std::string(4, '\0'));
    EXPECT_NE(on().find("  [ULTRA] Ultra textures on"), std::string::npos);
    const uint32_t rev = xbox_tex_rev;
    gfx_set(kUltraRow, 0);
    EXPECT_NE(on().find("  [ULTRA] Ultra textures off"), std::string::npos);
    // The revision rises by one for each change of the option, off as well as on, and the change
    // is noticed in ultra_on.
    EXPECT_EQ(xbox_tex_rev, rev + 1);
    gfx_set(kUltraRow, 1);
    on();
    EXPECT_EQ(xbox_tex_rev, rev + 2);
}

// Quotes hold spaces together and are dropped from the argument, while backslashes stay. Several
// spaces, or spaces at the end, make no empty argument; a quoted nothing does. A null line gives
// an empty list.
TEST(CommandLine, SplitsOnSpacesAndKeepsQuotedArguments) {
    struct {
        const char* line;
        std::vector<std::string> args;
    } rows[] = {
        {"launcher --build-ultra", {"launcher", "--build-ultra"}},
        {"\"C:\\Program Files\\MG\\launcher.exe\"  --build-ultra ", {"C:\\Program Files\\MG\\launcher.exe", "--build-ultra"}},
        {"a \"\" b", {"a", "", "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(plat_split_command_line(r.line), r.args) << r.line;
    EXPECT_TRUE(plat_split_command_line(nullptr).empty());
}

}  // namespace
