// The loading screen: the preparation by loading index and screen id (the
// index and record bounds, the package name, the pictures collected and the
// pool selection around it), the two accessors, the pulse at the period and
// midpoint, and the frame's fade limit, background, placed pictures and the
// two passes of each text line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "guest/screens/answered_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens_test::AnsweredFakes;

namespace VAVODO_TEST_FILE {

// Each test plants tables and state words in guest memory, runs a guest routine by its address and
// compares the memory it leaves and the calls it made into fakes. Preparation at 0xCFE40 fills the
// state block at kState, and the frame at 0xD0100 reads the same block, so a wrong offset here
// breaks both groups of tests. LoadingScreen holds the planted constants and the call log, and
// LoadingScreenDraw adds a ready-made screen so that frames can run without preparation. The last
// drawing test clears that screen's record and count and runs preparation and two frames in
// sequence.
constexpr uint32_t kState = 0x4A90F4, kCount = kState, kPictures = kState + 0x14, kRecord = kState + 0x24;
// The four picture slots fill kState + 0x14 to + 0x23, so kRecord is the very next word and a
// fifth stored picture would overwrite it.
constexpr uint32_t kFade = kState + 0x28, kPhase = kState + 0x2C, kFactor = kState + 0x30, kReady = kState + 0x34;
// Records are 24 bytes and ids 4 bytes. Five records take 0x78 bytes, so the record table ends
// exactly where kIds begins.
constexpr uint32_t kRecords = 0x1BB1D8, kIds = 0x1BB250, kTable = 0x4ACC88;
// The limit, midpoint, curve, floor and step are exact binary fractions, which lets the tests
// compare floats for equality. The half in kScale shows that alpha is truncated: 1.0 x 200.5 must
// give 200.
constexpr float kLimit = 1.25f, kMid = 0.625f, kCurve = 3.5f, kFloor = 0.25f, kScale = 200.5f, kStep = 0.0625f;

class LoadingScreen : public GuestCodeTest {
protected:
    // The base SetUp runs first, then the constants are planted over the image. The format string
    // takes five bytes with its terminator, so it stays clear of the fade step at 0x17B6B8.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x18AC38, kLimit)
            .f32(0x18AC34, kMid)
            .f32(0x18AC50, kCurve)
            .f32(0x18AC68, kFloor)
            .f32(0x170458, kScale)
            .f32(0x17B6B8, kStep)
            .cstr(0x17B6B0, "L_%s");  // 8 bytes before the fade step
    }
    // Each entry is an address followed by two numbers for the fake. The last is how many
    // arguments a log row keeps: a row is the address, one further word, then the arguments, so
    // the first argument is at index 2.
    void fakes(std::initializer_list<std::vector<uint32_t>> list) {
        for (const auto& f : list) fakes_.add(f[0], f[1], f[2]);
    }
    // Reduces the log to addresses in call order, so that one comparison covers both which fakes
    // ran and in what sequence.
    std::vector<uint32_t> called() const {
        std::vector<uint32_t> out;
        for (const auto& c : fakes_.log) out.push_back(c[0]);
        return out;
    }
    AnsweredFakes fakes_;
};

TEST_F(LoadingScreen, PrepareByIndexAndScreenId) {
    // Screen ids by index; records with ids 7, 3, 9, 3, 11 and their names.
    const int32_t ids[16] = {9, -1, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11};
    for (uint32_t k = 0; k < 16; k++) wr32(kIds + 4 * k, static_cast<uint32_t>(ids[k]));
    // This id would select record 1, "L_three". Index 16 must give "L_nine" instead, which shows
    // that an index outside 0 to 15 falls back to entry 0.
    wr32(kIds + 64, 3);  // beyond the table: index 16 must read index 0
    // Id 3 appears twice, in records 1 and 3. The case for index 2 expects kRecords + 24, so the
    // first match must win.
    const uint32_t record_ids[5] = {7, 3, 9, 3, 11};
    const char* names[5] = {"seven", "three", "nine", "three b", "eleven"};
    for (uint32_t k = 0; k < 5; k++) {
        const uint32_t name = heap(16);
        ImagePlanter().cstr(name, names[k]);
        wr32(kRecords + 24 * k, record_ids[k]);
        wr32(kRecords + 24 * k + 4, name);
    }
    // The package: pictures at entries 0, 2 and 3 (types 350), others not.
    const uint32_t base = heap(0x100);
    // 349 and 351 sit on either side of 350, so a range test in place of an exact type comparison
    // would collect the wrong entries.
    const uint32_t types[5] = {350, 349, 350, 350, 351};
    const uint32_t directory = heap(12 * 5);
    wr32(kTable, 5);
    wr32(kTable + 8, base);
    wr32(kTable + 12, directory);
    for (uint32_t k = 0; k < 5; k++) {
        wr32(directory + 12 * k, types[k]);
        // The second word of a directory entry is an offset from base. Entries 0, 2 and 3
        // therefore give base + 0x10, + 0x30 and + 0x40.
        wr32(directory + 4 + 12 * k, 0x10 * (k + 1));
    }
    fakes({{0xE94F0, 0, 1}, {0xE9030, 0, 0}, {0xE9040, 0, 0}, {0xE6CC0, 0, 2}, {0xD3C00, 0, 2},
           {0xE2140, 0, 2}, {0xE6DE0, 0, 0}});
    fakes_.answers[0xE9030] = [](const FakeCall&) { return 0x6B2CB8u; };
    fakes_.answers[0xE9040] = [](const FakeCall&) { return 0x300000u; };
    std::vector<uint32_t> pool_records;  // the word each selection's record address holds
    // The word behind the second argument is read during the call, because the address need not
    // hold it afterwards. A zero address is logged as 0 and not read.
    fakes_.answers[0xE6CC0] = [&pool_records](const FakeCall& c) {
        pool_records.push_back(c.arg(1) != 0 ? rd32(c.arg(1)) : 0);
        return 0u;
    };
    std::string loaded;
    // The name is copied while the call is running, so the check does not depend on the caller's
    // buffer outliving it.
    fakes_.answers[0xD3C00] = [&loaded](const FakeCall& c) {
        char text[64];
        vavodo_guest_cstr(text, sizeof text, c.arg(0));
        loaded = text;
        return 1u;
    };
    const struct {
        uint32_t n;
        uint32_t record;  // 0: none
        const char* name;
    } cases[] = {
        {0, kRecords + 48, "L_nine"},  {1, 0, nullptr},
        {2, kRecords + 24, "L_three"}, {3, kRecords, "L_seven"},  // id 5 matches none: record 0
        {15, kRecords + 96, "L_eleven"}, {16, kRecords + 48, "L_nine"},
        {0xFFFFFFFF, kRecords + 48, "L_nine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        fakes_.clear();
        loaded.clear();
        pool_records.clear();
        // Non-zero values go in before each run, so the zeros expected afterwards can only come
        // from the routine. This also keeps one case from passing on what the previous one left.
        wrf(kFade, 0.5f), wrf(kPhase, 0.5f), wrf(kFactor, 0.5f);
        wr8(kReady, 1);
        // Nine is more than the slots can hold. With a record the count must restart and end at 3,
        // and without one it must stay 9, showing that collection was not entered.
        wr32(kCount, 9);
        wr32(kRecord, 0x1234);
        GuestCall(0x000CFE40).args({c.n}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(kRecord), c.record);
        EXPECT_EQ(rd8(kReady), c.record ? 1u : 0u);
        EXPECT_EQ(rdf(kFade), 0.0f);
        EXPECT_EQ(rdf(kPhase), 0.0f);
        EXPECT_EQ(rdf(kFactor), 0.0f);
        // The pool is selected before the record is acted on and selected again with zeros at the
        // end. Both happen even when no record is found, so an early return that skips the second
        // selection fails here.
        std::vector<uint32_t> want = {0xE94F0, 0xE9030, 0xE9040, 0xE6CC0};
        if (c.record) {
            want.push_back(0xD3C00);
            for (int k = 0; k < 3; k++) want.push_back(0xE2140);
            EXPECT_EQ(loaded, c.name);
            EXPECT_EQ(fakes_.calls_to(0xD3C00).at(0)[3], 2u);
            EXPECT_EQ(rd32(kCount), 3u);
            for (uint32_t k = 0; k < 3; k++) {
                // Maps the collected slot to its directory entry: slots 0, 1 and 2 come from
                // entries 0, 2 and 3, hence the multipliers 1, 3 and 4.
                const uint32_t picture = base + 0x10 * (k == 0 ? 1 : k + 2);
                EXPECT_EQ(rd32(kPictures + 4 * k), picture) << k;
                EXPECT_EQ(fakes_.calls_to(0xE2140).at(k), (std::vector<uint32_t>{0xE2140, fakes_.calls_to(0xE2140)[k][1], picture, picture}));
            }
        } else {
            EXPECT_EQ(rd32(kCount), 9u);
        }
        want.push_back(0xE6CC0);
        want.push_back(0xE6DE0);
        EXPECT_EQ(called(), want);
        const auto pools = fakes_.calls_to(0xE6CC0);
        EXPECT_EQ(pools.at(0)[2], 0x6B2CB8u);
        EXPECT_EQ(pool_records, (std::vector<uint32_t>{0x300000, 0}));
        EXPECT_EQ(pools.at(1)[2], 0u);
        EXPECT_EQ(pools.at(1)[3], 0u);
        EXPECT_EQ(fakes_.calls_to(0xE94F0).at(0)[2], 5u);
    }
}

TEST_F(LoadingScreen, PictureCountByPackage) {
    wr32(kIds, 0);
    wr32(kRecords, 0);
    const uint32_t name = heap(16);
    ImagePlanter().cstr(name, "a");
    wr32(kRecords + 4, name);
    fakes({{0xE94F0, 0, 1}, {0xE9030, 0, 0}, {0xE9040, 0, 0}, {0xE6CC0, 0, 2}, {0xD3C00, 0, 2},
           {0xE2140, 0, 2}, {0xE6DE0, 0, 0}});
    const uint32_t base = heap(0x100), directory = heap(12 * 8);
    // The pairs are pictures in the package and pictures kept: none, exactly full, one too many
    // and several too many. The directory has room for eight entries, the largest case plus the
    // leading non-picture.
    for (const auto& [pictures, kept] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {4, 4}, {5, 4}, {7, 4}}) {
        SCOPED_TRACE(pictures);
        fakes_.clear();
        wr32(kTable, pictures + 1);
        wr32(kTable + 8, base);
        wr32(kTable + 12, directory);
        wr32(directory, 700);  // not a picture
        for (uint32_t k = 0; k < pictures; k++) {
            wr32(directory + 12 + 12 * k, 350);
            wr32(directory + 16 + 12 * k, 4 * k);
        }
        // Cleared so that the final check means something: it must end as kRecords, neither zero
        // nor the address of a fifth picture.
        wr32(kRecord, 0);  // the word after the four picture slots
        testing::internal::CaptureStderr();
        GuestCall(0x000CFE40).args({0}).pops(0).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(kCount), kept);
        EXPECT_EQ(fakes_.calls_to(0xE2140).size(), kept);
        EXPECT_EQ(rd32(kRecord), kRecords);
        EXPECT_EQ(rd8(kReady), 1u);
        if (pictures == 5) {
            EXPECT_NE(log.find("[LOADING] more than 4 pictures in the package: kept 4"), std::string::npos);
        }
    }
}

TEST_F(LoadingScreen, Accessors) {
    wr32(kRecord, 0x1234);
    wr8(kReady, 1);
    // The flag comes back in the low byte alone, so the upper bits of eax are masked off. It is
    // read as 1 before the clearing call and as 0 after it.
    EXPECT_EQ(GuestCall(0x000CFFB0).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(GuestCall(0x000CFFA0).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kRecord), 0u);
    EXPECT_EQ(rd8(kReady), 0u);
    EXPECT_EQ(GuestCall(0x000CFFB0).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
}

TEST_F(LoadingScreen, PulseOverItsPeriod) {
    // phase + 0.2 x 1.25 = phase + 0.25; t = 2 phase below the midpoint
    // 0.625, else 1.25 - 2 (phase - 0.625); curve 0.25 + (3.5 - 2t) t t.
    const struct {
        float phase_before, phase, curve;
    } cases[] = {
        {0.0f, 0.25f, 0.875f},     // t 0.5
        {0.375f, 0.625f, 1.8125f}, // at the midpoint: t 1.25
        {0.5f, 0.75f, 1.75f},      // t 1
        {1.0f, 1.25f, 0.25f},      // at the period: kept, t 0
        {1.2f, 0.0f, 0.25f},       // beyond it: back to 0, t 0
    };
    // 0.2f x 1.25 is slightly above 0.25, so the case that lands on the period keeps 1.25 only if
    // the sum is rounded to float before it is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase_before);
        wrf(kPhase, c.phase_before);
        wrf(kFade, 0.8f);
        const GuestCallResult r =
            GuestCall(0x000CFFC0).ecx(kState).args({vavodo_bits(0.2f)}).pops(4).result(Result::X87).run();
        EXPECT_EQ(rdf(kPhase), c.phase);
        // The product is formed in double and rounded once to float. The returned value must equal
        // the stored float, not the unrounded product.
        const float factor = static_cast<float>(static_cast<double>(0.8f) * c.curve);
        EXPECT_EQ(rdf(kFactor), factor);
        EXPECT_EQ(r.st0, static_cast<double>(factor));
    }
}

// Builds a prepared screen by hand: two collected pictures and record 1 with its placement and
// text lists.
class LoadingScreenDraw : public LoadingScreen {
protected:
    void SetUp() override {
        LoadingScreen::SetUp();
        record_ = kRecords + 24;
        picture_a_ = heap(64), picture_b_ = heap(64);
        wr16(picture_a_ + 4, 640), wr16(picture_a_ + 8, 480);
        wr16(picture_b_ + 4, 48), wr16(picture_b_ + 8, 20);
        wr32(kCount, 2);
        wr32(kPictures, picture_a_), wr32(kPictures + 4, picture_b_);
        wr32(kRecord, record_);
        // The low halves are the background's x and y, 8 and 6. The junk above them would show up
        // in the packed corner 0x00060008 if whole words were used.
        wr32(record_ + 16, 0xFFFF0008), wr32(record_ + 20, 0x00010006);  // the high halves are not used
        const uint32_t places = heap(64), texts = heap(128);
        wr32(record_ + 12, places);
        wr32(record_ + 8, texts);
        // Placements are triples of picture number, x and y, ended by number 0. Numbers index the
        // picture slots and slot 0 is the background, so with two collected only number 1 can be
        // drawn.
        const uint32_t p[] = {1, 100, 200, 2, 300, 50, 0, 0, 0};  // number 2 is not collected
        for (uint32_t k = 0; k < 9; k++) wr32(places + 4 * k, p[k]);
        // A text line is eight words: x, y, width, height, two layout words and two text ids,
        // where a second id of 0 means none. A zero in the next line's first word ends the list.
        const uint32_t t[] = {40, 400, 560, 30, 0, 4, 21, 22, 60, 430, 500, 24, 2, 1, 23, 0, 0};
        for (uint32_t k = 0; k < 17; k++) wr32(texts + 4 * k, t[k]);
        fakes({{0x117AD0, 8, 2}, {0xE0D20, 0, 8}, {0xE1660, 0, 0}, {0xE1670, 0, 1}, {0x3ED40, 0, 1},
               {0x3ED50, 0, 1}, {0x3ED90, 0, 0}, {0x3EDB0, 0, 0}, {0x3FA60, 4, 1}, {0x3F1C0, 0, 1},
               {0x3F4A0, 0, 0}, {0x3EDD0, 0, 0}});
        // The set upper bits show that only the low byte is handed back at the end of the frame,
        // as 0x37.
        fakes_.answers[0xE1660] = [](const FakeCall&) { return 0xFFFFFF37u; };
        fakes_.answers[0x3ED50] = [](const FakeCall&) { return 17u; };
        fakes_.answers[0x3FA60] = [](const FakeCall& c) { return 0x80000 + c.arg(0); };
        // The text state is overwritten for every text, so it is sampled at the moment of each
        // draw.
        fakes_.answers[0x3F1C0] = [](const FakeCall& c) {
            text_boxes.push_back({c.arg(0), rd32(0x3A783C), rd32(0x3A7840), rd32(0x3A7844), rd32(0x3A7848),
                                  rd32(0x3A784C), rd32(0x3A7820), rd32(0x3A7824), rd8(0x3A7AE0)});
            return 0u;
        };
        text_boxes.clear();
    }
    // The capture-free lambda above can reach this list because it is static. It outlives a single
    // test, which is why SetUp empties it.
    static inline std::vector<std::vector<uint32_t>> text_boxes;
    uint32_t record_ = 0, picture_a_ = 0, picture_b_ = 0;
};

TEST_F(LoadingScreenDraw, NothingWithoutAScreen) {
    // A zero record must stop the frame before the fade advances, not just before drawing.
    wr32(kRecord, 0);
    wrf(kFade, 0.5f);
    GuestCall(0x000D0100).pops(0).result(Result::None).run();
    EXPECT_TRUE(fakes_.log.empty());
    EXPECT_EQ(rdf(kFade), 0.5f);
}

TEST_F(LoadingScreenDraw, FadeLimit) {
    // A sum equal to the limit is kept, as in 1.1875 + 0.0625 = 1.25. A larger one drops to 1.0,
    // not to the limit: 1.25 + 0.0625 = 1.3125 gives 1.0.
    for (const auto& [before, after] : std::vector<std::pair<float, float>>{
             {0.5f, 0.5625f}, {1.1875f, 1.25f}, {1.25f, 1.0f}, {1.2f, 1.0f}}) {
        SCOPED_TRACE(before);
        wrf(kFade, before);
        GuestCall(0x000D0100).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(kFade), after);
    }
    // At the image's limit 1.0 the fade stays at 1.0 frame after frame.
    ImagePlanter::natural().f32(0x18AC38, 1.0f);
    wrf(kFade, 0.97f);
    for (int frame = 0; frame < 3; frame++) {
        GuestCall(0x000D0100).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(kFade), 1.0f) << frame;
    }
}

TEST_F(LoadingScreenDraw, BackgroundPicturesAndTexts) {
    wrf(kFade, 1.2f);  // becomes 1.0: alpha trunc(200.5) = 200
    wrf(kPhase, 0.0f);  // 1/60 x 1.25 on: the pulse factor below
    testing::internal::CaptureStderr();
    GuestCall(0x000D0100).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LOADING] picture 2 of 2 not collected"), std::string::npos);
    // The factor is read back from the state, so this test checks how it is turned into alpha and
    // leaves its value to the pulse test.
    const uint32_t pulse_alpha = static_cast<uint32_t>(rdf(kFactor) * static_cast<double>(kScale));
    const std::vector<uint32_t> textures = {0x117AD0, 0xE0D20};
    const auto binds = fakes_.calls_to(0x117AD0);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0][2], 0u);
    EXPECT_EQ(binds[0][3], picture_a_ + 44);
    EXPECT_EQ(binds[1][3], picture_b_ + 44);
    const auto quads = fakes_.calls_to(0xE0D20);
    ASSERT_EQ(quads.size(), 2u);
    // Coordinates are packed with y in the high half. The far corner is position plus size: 8 +
    // 640 = 0x288 and 6 + 480 = 0x1E6. Alpha 200 is 0xC8.
    EXPECT_EQ(quads[0], (std::vector<uint32_t>{0xE0D20, quads[0][1], picture_a_, 0x00060008, 0xC8FFFFFF, 0,
                                               0x01E60288, 0xC8FFFFFF, 0x01E00280, 0}));
    const uint32_t pc = pulse_alpha << 24 | 0xFFFFFF;
    // The placed picture takes the pulse alpha where the background takes the fade alpha. Its far
    // corner is 100 + 48 = 0x94 and 200 + 20 = 0xDC.
    EXPECT_EQ(quads[1], (std::vector<uint32_t>{0xE0D20, quads[1][1], picture_b_, 0x00C80064, pc, 0, 0x00DC0094, pc,
                                               0x00140030, 0}));
    // Line 1: white, unshifted; line 2: light blue, raised by 17 / 2 + 1 = 9.
    EXPECT_EQ(text_boxes, (std::vector<std::vector<uint32_t>>{
                              {0x80000 + 21, 0xC8000000, 51, 401, 560, 30, 0, 4, 1},
                              {0x80000 + 22, 0xC8000000, 51, 401, 560, 30, 0, 4, 1},
                              {0x80000 + 21, 0xC8FFFFFF, 50, 400, 560, 30, 0, 4, 1},
                              {0x80000 + 22, 0xC8FFFFFF, 50, 400, 560, 30, 0, 4, 1},
                              {0x80000 + 23, 0xC8000000, 71, 422, 500, 24, 2, 1, 1},
                              {0x80000 + 23, 0xC835D8F6, 70, 421, 500, 24, 2, 1, 1},
                          }));
    for (const auto& v : fakes_.calls_to(0x3ED40)) EXPECT_EQ(v[2], 1u);
    for (const auto& v : fakes_.calls_to(0x3ED50)) EXPECT_EQ(v[2], 1u);
    for (const auto& v : fakes_.calls_to(0x3FA60)) EXPECT_EQ(v[1], 0x3A7B44u);
    const auto flags = fakes_.calls_to(0xE1670);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0][2], 0u);
    EXPECT_EQ(flags[1][2], 0x37u);
    const std::vector<uint32_t> order = called();
    // The flag is fetched before anything else and put back last, so the frame leaves it as found.
    // 0x3F4A0 runs once per pass, four times for two lines.
    EXPECT_EQ(order.front(), 0xE1660u);
    EXPECT_EQ(order.back(), 0xE1670u);
    EXPECT_EQ(std::count(order.begin(), order.end(), 0x3ED90u), 2);
    EXPECT_EQ(std::count(order.begin(), order.end(), 0x3EDD0u), 2);
    EXPECT_EQ(std::count(order.begin(), order.end(), 0x3F4A0u), 4);
}

TEST_F(LoadingScreenDraw, NoPictureWithoutACollectedOne) {
    // With a count of zero the stale addresses still in the slots must not be used, for the
    // background or for placement 1.
    wr32(kCount, 0);
    testing::internal::CaptureStderr();
    GuestCall(0x000D0100).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LOADING] no background picture collected"), std::string::npos);
    EXPECT_TRUE(fakes_.calls_to(0x117AD0).empty());
    EXPECT_TRUE(fakes_.calls_to(0xE0D20).empty());
    EXPECT_EQ(fakes_.calls_to(0x3ED90).size(), 2u);  // the texts still drawn
}

TEST_F(LoadingScreenDraw, PreparedPackageDrawnEndToEnd) {
    // Loading index 5 names screen id 4, record 1 (the fixture's record): its
    // package holds a picture table of three (a text entry between them).
    wr32(kIds + 20, 4);
    wr32(record_, 4);
    const uint32_t name = heap(16);
    ImagePlanter().cstr(name, "dusk");
    wr32(record_ + 4, name);
    const uint32_t base = heap(0x200);
    const uint32_t entries[][2] = {{350, 0x40}, {700, 0x00}, {350, 0x80}, {350, 0xC0}};
    const uint32_t directory = heap(12 * 4);
    wr32(kTable, 4);
    wr32(kTable + 8, base);
    wr32(kTable + 12, directory);
    for (uint32_t k = 0; k < 4; k++) {
        wr32(directory + 12 * k, entries[k][0]);
        wr32(directory + 4 + 12 * k, entries[k][1]);
    }
    const uint16_t sizes[3][2] = {{320, 240}, {64, 32}, {16, 16}};
    for (uint32_t k = 0; k < 3; k++) {
        wr16(base + 0x40 * (k + 1) + 4, sizes[k][0]);
        wr16(base + 0x40 * (k + 1) + 8, sizes[k][1]);
    }
    // These add to the fixture's drawing fakes. The load is faked and supplies no data, so the
    // directory and the picture sizes are planted by hand above.
    fakes({{0xE94F0, 0, 1}, {0xE6DE0, 0, 0}, {0xD3C00, 0, 2}, {0xE2140, 0, 2}});
    // Removes the screen the fixture set up, so that what the frames draw comes from the
    // preparation call.
    wr32(kCount, 0), wr32(kRecord, 0);
    GuestCall(0x000CFE40).args({5}).pops(0).result(Result::None).run();
    ASSERT_EQ(rd8(kReady), 1u);
    ASSERT_EQ(rd32(kRecord), record_);
    EXPECT_EQ(rd32(kCount), 3u);
    // Both frames run before the checks, so the log holds them back to back and frame f starts at
    // quad 3 x f.
    for (int frame = 0; frame < 2; frame++) GuestCall(0x000D0100).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kFade), 0.125f);  // two steps of 0.0625 from 0
    const auto quads = fakes_.calls_to(0xE0D20);
    ASSERT_EQ(quads.size(), 6u);  // per frame: the background, placements 1 and 2
    for (int frame = 0; frame < 2; frame++) {
        EXPECT_EQ(quads[3 * frame][2], base + 0x40);
        EXPECT_EQ(quads[3 * frame][8], 0x00F00140u);  // 320 x 240
        EXPECT_EQ(quads[3 * frame + 1][2], base + 0x80);
        EXPECT_EQ(quads[3 * frame + 1][8], 0x00200040u);  // 64 x 32
        EXPECT_EQ(quads[3 * frame + 2][2], base + 0xC0);
        EXPECT_EQ(quads[3 * frame + 2][3], 0x0032012Cu);  // at (300, 50)
    }
    // alpha trunc(0.0625 x 200.5) = 12, then trunc(0.125 x 200.5) = 25
    EXPECT_EQ(quads[0][4], 0x0CFFFFFFu);
    EXPECT_EQ(quads[3][4], 0x19FFFFFFu);
}

// Googletest runs suites whose names end in DeathTest before the others. This one uses the plain
// base fixture, as it needs no planted constants.
class LoadingScreenDeathTest : public GuestCodeTest {};

TEST_F(LoadingScreenDeathTest, PulseTailIsUnreached) {
    // The address lies 0x4D bytes past the pulse's entry at 0xCFFC0 and before the frame's at
    // 0xD0100.
    expect_unreached({0x000D000D});
}

}  // namespace
