// The picture pages screen: constructor, init, leave and draw; the enter by
// the level status through the permuted case table, the pictures by key and
// the table cleared either way of the direction flag; the frame update's
// paging at both ends and at the stick threshold, the panel, the confirm and
// the finish after the confirmation sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "start_screen_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens_test::StartScreenBench;

namespace VAVODO_TEST_FILE {

// Offsets into the screen object. The fade at 0x10 starts with a state word, followed by floats at
// 4 and 8 bytes further on; the panel is an object embedded at 0x28, so its calls are recognised
// by self_ + kPanel in ecx.
constexpr uint32_t kFade = 0x10, kPage = 0x20, kHandle = 0x24, kPanel = 0x28, kShown = 0x200;
// Eleven picture words, ending at 0x437754. Three 220-byte records start at 0x437758, one word
// later, so a store for key 11 would land in the gap between them.
constexpr uint32_t kPictures = 0x437728;

class PicturePages : public StartScreenBench {};

TEST_F(PicturePages, ConstructorInitLeaveAndDraw) {
    // Each entry gives the address, the bytes the callee pops and the number of argument words
    // logged. A log row holds the address, then ecx, then those arguments, so index 2 is the first
    // argument throughout these tests.
    fakes({{0x6DE80, 0, 0}, {0xD0450, 0, 0}, {0xC88A0, 0, 4}, {0xE7340, 0, 1}, {0xC4010, 0, 0},
           {0xC8940, 0, 0}, {0xC9B60, 0, 0}});
    EXPECT_EQ(GuestCall(0x0007F400).ecx(self_).pops(0).result(Result::Eax).run().eax, self_);
    EXPECT_EQ(rd32(self_), 0x1740D0u);
    EXPECT_EQ(fakes_.log, (std::vector<std::vector<uint32_t>>{{0x6DE80, self_}, {0xD0450, self_ + kPanel}}));

    fakes_.clear();
    // A nonzero state is planted first, so that the zero found afterwards proves init wrote it.
    wr32(self_ + kFade, 2);
    GuestCall(0x0007F380).ecx(self_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(self_ + kFade), 0u);
    // The last two arguments are the record count and size. They agree with the addresses draw
    // uses: 0x437758 + 220 is 0x437834, and another 220 gives 0x437910.
    EXPECT_EQ(fakes_.calls_to(0xC88A0), (std::vector<std::vector<uint32_t>>{{0xC88A0, self_, 0x1B0948, 0x437758, 3, 220}}));

    fakes_.clear();
    GuestCall(0x0007F3B0).ecx(self_).pops(0).result(Result::None).run();
    EXPECT_EQ(called(), (std::vector<uint32_t>{0xE7340, 0xC4010}));
    EXPECT_EQ(fakes_.calls_to(0xE7340).at(0)[2], 1u);

    // 0x80 is tried as well as 1 because a nonzero byte of either kind must show the panel; a
    // check of the lowest bit alone would miss it.
    for (uint8_t shown : {0, 1, 0x80}) {
        SCOPED_TRACE(shown);
        fakes_.clear();
        wr8(self_ + kShown, shown);
        GuestCall(0x0007F3C0).ecx(self_).pops(0).result(Result::None).run();
        std::vector<std::vector<uint32_t>> want = {{0xC8940, 0x437758}, {0xC8940, 0x437834}, {0xC8940, 0x437910}};
        if (shown) want.push_back({0xC9B60, self_ + kPanel});
        EXPECT_EQ(fakes_.log, want);
        // The three equal return addresses show that one call site in a loop draws all the
        // records.
        EXPECT_EQ(fakes_.ras[0xC8940], (std::vector<uint32_t>{0x7F3D7, 0x7F3D7, 0x7F3D7}));
    }
}

// Stands in for the loaded package: the count, data, key and type queries are answered from
// entries_, so a test describes the package contents by filling that vector.
class PicturePagesEnter : public PicturePages {
protected:
    struct Entry {
        uint32_t data, key, type;
    };
    void SetUp() override {
        PicturePages::SetUp();
        // The case table planted permuted: status k runs the block of name word (k + 2) % 4.
        ImagePlanter().words(0x7F584, {0x7F478, 0x7F483, 0x7F466, 0x7F46D})
            .words(0x1B0BDC, {0x1111, 0x2222, 0x3333, 0x4444})
            .f32(0x1740C4, 1.875f);
        fakes({{0xD2900, 0, 0}, {0xD3C00, 0, 2}, {0xD3A10, 0, 1}, {0xD3BB0, 0, 2}, {0xD3B00, 0, 2},
               {0xD3B50, 0, 2}, {0xC3610, 0, 0}, {0xC32F0, 0, 2}, {0x3FA60, 4, 1}, {0xC9240, 4, 1},
               {0x3EBE0, 12, 3}, {0xE32A0, 0, 0}, {0xE7940, 0, 0}});
        const uint32_t object = heap(16), vtable = heap(0x40);
        wr32(object, vtable);
        // The object pointer is planted where the routine looks it up, and the slot at 0x2C leads
        // to a fake logged under 0x102C, a made-up key that stands for the virtual call.
        wr32(0x4B8328, object);
        FakeVtable(vtable).slot(0x2C, fakes_.add(0, 12, 3, 0x102C));
        // The handle carries its input, so a stored picture can be traced to its entry: data 0x100
        // becomes 0x900100.
        answer(0x102C, [](const FakeCall& c) { return 0x900000 + c.arg(0); });
        answer(0x3FA60, [](const FakeCall& c) { return 0x60000 + c.arg(0); });
        // The entry fakes read entries_ when called and not when set up, so a test may fill it
        // after SetUp. An index past the end throws from at().
        answer(0xD3A10, [this](const FakeCall&) { return static_cast<uint32_t>(entries_.size()); });
        answer(0xD3BB0, [this](const FakeCall& c) { return entries_.at(c.arg(0)).data; });
        answer(0xD3B00, [this](const FakeCall& c) { return entries_.at(c.arg(0)).key; });
        answer(0xD3B50, [this](const FakeCall& c) { return entries_.at(c.arg(0)).type; });
    }
    // Empty unless a test fills it, in which case the load loop finds nothing to store.
    std::vector<Entry> entries_;
};

TEST_F(PicturePagesEnter, PackageByStatusAndPicturesByKey) {
    // Only type 350 is loaded, so 351 and 349 must leave their keys at zero. Keys 0, 9 and 10
    // cover both ends of the table, and 11 is one past it. The entries are out of key order, so
    // storing by position would fail.
    entries_ = {{0x100, 0, 350}, {0x200, 10, 350}, {0x300, 3, 351}, {0x400, 9, 350}, {0x500, 11, 350}, {0x600, 1, 349}};
    const struct {
        uint32_t status, package;
    } cases[] = {{0, 0x3333}, {1, 0x4444}, {2, 0x1111}, {3, 0x2222}, {4, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fakes_.clear();
        answer(0xD2900, c.status);
        // The table is filled with junk to prove it is cleared, and the words on either side hold
        // 0x5555 to catch a store outside it.
        for (uint32_t k = 0; k < 11; k++) wr32(kPictures + 4 * k, 0xEEEE);
        wr32(kPictures - 4, 0x5555);
        wr32(kPictures + 44, 0x5555);
        for (uint32_t off : {4u, kPage, kHandle}) wr32(self_ + off, 7);
        wr8(self_ + kShown, 1);
        testing::internal::CaptureStderr();
        GuestCall(0x0007F450).ecx(self_).args({5}).pops(4).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.status == 0) {  // once a process
            EXPECT_NE(log.find("[SCREEN] picture key 11 beyond the eleven-word table"), std::string::npos);
        }
        const auto loads = fakes_.calls_to(0xD3C00);
        if (c.package) {
            ASSERT_EQ(loads.size(), 1u);
            EXPECT_EQ(loads[0][2], c.package);
            // The 3 passed with the name is the number that the count, data, key and type queries
            // must repeat below.
            EXPECT_EQ(loads[0][3], 3u);
        } else {
            EXPECT_TRUE(loads.empty());
        }
        const uint32_t want[11] = {0x900100, 0, 0, 0, 0, 0, 0, 0, 0, 0x900400, 0x900200};
        for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(rd32(kPictures + 4 * k), want[k]) << k;
        EXPECT_EQ(rd32(kPictures - 4), 0x5555u);
        EXPECT_EQ(rd32(kPictures + 44), 0x5555u);
        // Four pictures are created although only three are stored: the one with key 11 is made
        // and then not written to the table.
        EXPECT_EQ(fakes_.calls_to(0x102C).size(), 4u);
        for (const auto& v : fakes_.calls_to(0x102C)) {
            EXPECT_EQ(v[3], 0u);
            EXPECT_EQ(v[4], 0u);
        }
        // The count query takes the number as its first argument. The other three take the entry
        // index first, which moves the number to index 3 of the row.
        for (uint32_t q : {0xD3A10u, 0xD3BB0u, 0xD3B00u, 0xD3B50u})
            for (const auto& v : fakes_.calls_to(q)) EXPECT_EQ(v[q == 0xD3A10 ? 2 : 3], 3u);
        // The count is asked again at every loop test, so six entries give seven calls.
        EXPECT_EQ(fakes_.calls_to(0xD3A10).size(), entries_.size() + 1);
        // This is 184 bytes into the second record, which gets picture 10. The next line checks
        // the same offset in the first record, which gets picture 0, the opening page.
        EXPECT_EQ(rd32(0x4378EC), 0x900200u);
        EXPECT_EQ(rd32(0x437810), 0x900100u);
        EXPECT_EQ(rd32(0x437944), 0x60002u);
        EXPECT_EQ(fakes_.calls_to(0x3FA60).at(0)[1], 0x3A7B44u);
        // ecx is copied from the logged call itself, so only the two arguments are really compared
        // here.
        EXPECT_EQ(fakes_.calls_to(0xC32F0).at(0), (std::vector<uint32_t>{0xC32F0, fakes_.calls_to(0xC32F0)[0][1], 1, 1}));
        EXPECT_EQ(fakes_.calls_to(0xC9240).at(0), (std::vector<uint32_t>{0xC9240, self_ + kPanel, 9}));
        EXPECT_EQ(fakes_.calls_to(0x3EBE0).at(0), (std::vector<uint32_t>{0x3EBE0, self_ + kFade, 0, 0, 0}));
        EXPECT_EQ(rd32(self_ + 4), 0u);
        EXPECT_EQ(rd32(self_ + kPage), 0u);
        EXPECT_EQ(rd32(self_ + kHandle), 0u);
        EXPECT_EQ(rd8(self_ + kShown), 0u);
        // The fade starts in state 1 from 0.0, with the planted 1.875 in the float after it.
        EXPECT_EQ(rd32(self_ + kFade), 1u);
        EXPECT_EQ(rdf(self_ + kFade + 4), 0.0f);
        EXPECT_EQ(rdf(self_ + kFade + 8), 1.875f);
        const std::vector<uint32_t> order = called();
        EXPECT_EQ(order.front(), 0xD2900u);
        // Only the first call and the last two are held to an order; the calls between them are
        // checked by content.
        EXPECT_EQ(std::vector<uint32_t>(order.end() - 2, order.end()), (std::vector<uint32_t>{0xE32A0, 0xE7940}));
    }
}

// On x86 a set direction flag makes string stores step downward, so the same eleven-word clear
// runs from the table's first word towards lower addresses. Status 4 and an empty entries_ keep
// later stores out of the table, leaving only the clear to be seen.
TEST_F(PicturePagesEnter, TableClearedDownwardWithTheDirectionFlagSet) {
    // The level status query leaves the flag set; the sound call after the
    // store clears it again.
    answer(0xD2900, [](const FakeCall&) {
        g_df = 1;
        return 4u;
    });
    answer(0xC3610, [](const FakeCall&) {
        g_df = 0;
        return 0u;
    });
    for (uint32_t k = 0; k < 22; k++) wr32(kPictures - 40 + 4 * k, 0xEEEE);
    GuestCall(0x0007F450).ecx(self_).args({5}).pops(4).result(Result::None).run();
    // Word k = 10 is kPictures itself, since -40 + 4 * 10 is 0. The clear covers it and the ten
    // words below, while the other ten table words and the one after them keep their junk.
    for (uint32_t k = 0; k < 22; k++) EXPECT_EQ(rd32(kPictures - 40 + 4 * k), k <= 10 ? 0u : 0xEEEEu) << k;
}

// Isolates the frame update by faking everything it calls, including the screen's own draw at
// 0x7F3C0, which the first test covers. Only the place of the draw in the call order matters here.
class PicturePagesUpdate : public PicturePages {
protected:
    void SetUp() override {
        PicturePages::SetUp();
        fakes({{0xE00E0, 0, 0}, {0xE01E0, 0, 0}, {0xE0370, 0, 4}, {0xE3540, 0, 0}, {0xE8B20, 0, 0},
               {0xE8510, 0, 2}, {0xE8360, 0, 0}, {0x3EC40, 4, 1}, {0xE86D0, 0, 4}, {0xE89B0, 0, 4},
               {0xC3640, 0, 6}, {0xE8960, 0, 2}, {0xC3680, 0, 7}, {0xE8460, 0, 0}, {0xE8A20, 0, 1},
               {0xC36F0, 0, 1}, {0xE0280, 0, 0}, {0xE08D0, 0, 0}, {0xC4010, 0, 0}, {0xE6AE0, 0, 0},
               {0xE7340, 0, 1}, {0x7F3C0, 0, 0}, {0x3ECD0, 0, 0}});
        answer(0xE8460, 0x42);
        answer(0xC3640, 0x7707);
        // Each page gets its own picture value, so the word copied on a page turn reveals which
        // page was used. Pages run from 0 to 9, so the table's eleventh word is left alone.
        for (uint32_t k = 0; k < 10; k++) wr32(kPictures + 4 * k, 0xA000 + k);
    }
};

// Every case starts with the same six calls, and its tail lists what should follow. Input is taken
// only with the fade in state 2 and the panel hidden; a page turn or opening the panel skips the
// checks after it, and the frame still draws. In state 0 the update waits for the confirm sound to
// end, then finishes with 1 and does not draw.
TEST_F(PicturePagesUpdate, Frames) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint32_t> work = {0xE00E0, 0xE01E0, 0xE0370, 0xE3540, 0xE8B20, 0xE8510};
    const std::vector<uint32_t> draw = {0x7F3C0, 0x3ECD0, 0xE0280};
    const std::vector<uint32_t> sticks = {0xE86D0, 0xE86D0};
    struct Case {
        const char* name;
        uint32_t fade_state = 2;
        uint8_t shown = 0;
        // When the hide control fires, the primary port is not asked, so that tail lacks 0xE8360.
        // The case with primary at 0x100 has a zero low byte and must count as no port, which
        // shows that only the byte is tested.
        uint32_t hide_control = 0, primary = 1;
        float stick = kZero;
        uint32_t fires = 0;  // the control whose query fires, 0 none
        bool panel_press = false, confirm = false, playing = false;
        int32_t page = 4;
        // after
        int32_t page_after = 4;
        // 0xA8D is heard when the page changes, 0xA95 when it is already at the first or last
        // page, and 0xA91 on confirm.
        uint32_t sound = 0;  // the page or confirm sound played
        uint8_t shown_after = 0, done = 0;
        uint32_t fade_after = 2, next_after = 0;
        std::vector<uint32_t> tail = {};
    };
    const std::vector<uint32_t> panel_and_confirm = {0xE8960, 0xE8460, 0xE8A20};
    auto cat = [](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Sticks at 0.3124 and 0.3126 fall on either side of the threshold and turn the page back and
    // forward. At the threshold, or with NaN, neither comparison holds and the frame goes on to
    // the panel and confirm checks. Control 4 is asked before 5, so paging back shows one query
    // and paging forward two.
    const Case cases[] = {
        {.name = "previous page", .fires = 4, .page = 1, .page_after = 0, .sound = 0xA8D,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xC3640}, draw})},
        {.name = "previous from page 0", .fires = 4, .page = 0, .page_after = 0, .sound = 0xA95,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xC3640}, draw})},
        {.name = "stick below: previous", .stick = 0.3124f, .page = 5, .page_after = 4, .sound = 0xA8D,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xC3640}, draw})},
        {.name = "next page to 9", .fires = 5, .page = 8, .page_after = 9, .sound = 0xA8D,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0, 0xC3640}, draw})},
        {.name = "next from page 9", .fires = 5, .page = 9, .page_after = 9, .sound = 0xA95,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0, 0xC3640}, draw})},
        {.name = "stick above: next", .stick = 0.3126f, .page = 2, .page_after = 3, .sound = 0xA8D,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0, 0xC3640}, draw})},
        {.name = "stick at the threshold", .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0}, panel_and_confirm, draw})},
        {.name = "NaN stick", .stick = nan, .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0}, panel_and_confirm, draw})},
        {.name = "panel", .panel_press = true, .shown_after = 1,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0, 0xE8960, 0xC3680}, draw})},
        {.name = "confirm", .confirm = true, .sound = 0xA91, .fade_after = 3, .next_after = 1,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0}, panel_and_confirm, {0xC3640}, draw})},
        {.name = "panel shown: no input", .shown = 1, .fires = 4, .shown_after = 1,
         .tail = cat({{0xE8360, 0x3EC40}, draw})},
        {.name = "panel hidden by its control", .shown = 1, .hide_control = 1,
         .tail = cat({{0x3EC40}, sticks, {0xE89B0, 0xE89B0}, panel_and_confirm, draw})},
        {.name = "panel hidden without a primary port", .shown = 1, .primary = 0x100,
         .tail = cat({{0xE8360, 0x3EC40}, sticks, {0xE89B0, 0xE89B0}, panel_and_confirm, draw})},
        {.name = "fade moving", .fade_state = 3, .fires = 4, .fade_after = 3, .tail = cat({{0xE8360, 0x3EC40}, draw})},
        {.name = "fade out, sound playing", .fade_state = 0, .playing = true, .fade_after = 0,
         .tail = cat({{0xE8360, 0x3EC40, 0xC36F0}, draw})},
        {.name = "fade out, sound ended", .fade_state = 0, .done = 1, .fade_after = 0,
         .tail = {0xE8360, 0x3EC40, 0xC36F0, 0xE0280, 0xE08D0, 0xC4010, 0xE6AE0, 0xE7340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear();
        answer(0xE8510, c.hide_control);
        answer(0xE8360, c.primary);
        answer(0xE86D0, [&c](const FakeCall& f) {
            // The -7.0 lies far below the threshold, so if control 10 had any effect the cases
            // that expect no movement would page back.
            const float v = f.arg(1) == 9 ? c.stick : -7.0f;  // control 10 is read and dropped
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            return bits;
        });
        answer(0xE89B0, [&c](const FakeCall& f) { return f.arg(1) == c.fires ? 1u : 0u; });
        answer(0xE8960, c.panel_press ? 1u : 0u);
        answer(0xE8A20, c.confirm ? 1u : 0u);
        // Only the low byte carries the answer. The ones above it would make a test of the whole
        // register see the sound as playing forever.
        answer(0xC36F0, c.playing ? 0xFFFFFF01u : 0xFFFFFF00u);
        wr32(self_ + kPage, static_cast<uint32_t>(c.page));
        wr8(self_ + kShown, c.shown);
        fade(kFade, c.fade_state, 0.5f);
        // A handle is planted for the fade-out cases to ask about. It must survive every frame
        // except confirm, which replaces it with the 0x7707 returned for the new sound.
        wr32(self_ + kHandle, 0x3131);
        wr32(self_ + 4, 0);
        wr32(0x437810, 0xBEEF);
        wr32(0x4AB450, 0x77);
        const uint8_t done =
            static_cast<uint8_t>(GuestCall(0x0007F5A0).ecx(self_).pops(0).result(Result::Al).run().eax);
        EXPECT_EQ(done, c.done);
        std::vector<uint32_t> want = work;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(called(), want);
        EXPECT_EQ(static_cast<int32_t>(rd32(self_ + kPage)), c.page_after);
        // The picture is copied even when the page can't move: a next from page 9 plays 0xA95 and
        // writes 0xA009 again. Without a page sound, the planted 0xBEEF must remain.
        EXPECT_EQ(rd32(0x437810), c.sound == 0xA8D || c.sound == 0xA95 ? 0xA000u + c.page_after : 0xBEEFu);
        const auto sounds = fakes_.calls_to(0xC3640);
        if (c.sound) {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0], (std::vector<uint32_t>{0xC3640, sounds[0][1], c.sound, 0x3F800000, 0, 0, 0x3F800000, 0}));
        }
        EXPECT_EQ(rd32(self_ + kHandle), c.sound == 0xA91 ? 0x7707u : 0x3131u);
        EXPECT_EQ(rd8(self_ + kShown), c.shown_after);
        EXPECT_EQ(rd32(self_ + kFade), c.fade_after);
        // Confirm moves the fade from state 2 to 3 and restarts its float at 1.0. The case that
        // begins in state 3 is left out, because no new fade starts there.
        if (c.fade_after == 3 && c.fade_state != 3) { EXPECT_EQ(rdf(self_ + kFade + 4), 1.0f); }
        EXPECT_EQ(rd32(self_ + 4), c.next_after);
        EXPECT_EQ(rd32(0x4AB450), c.done ? 0u : 0x77u);
        for (const auto& v : fakes_.calls_to(0xC3680))
            EXPECT_EQ(v, (std::vector<uint32_t>{0xC3680, v[1], 0xA94, 0x3F800000, 0, 0, 0x3F800000, 0, 1}));
        for (const auto& v : fakes_.calls_to(0xE8510)) {
            EXPECT_EQ(v[2], 0u);
            EXPECT_EQ(v[3], 13u);
        }
        for (const auto& v : fakes_.calls_to(0xE8960)) {
            EXPECT_EQ(v[2], 0u);
            EXPECT_EQ(v[3], 13u);
        }
        for (const auto& v : fakes_.calls_to(0xE8A20)) EXPECT_EQ(v[2], 0x42u);
        for (const auto& v : fakes_.calls_to(0xC36F0)) EXPECT_EQ(v[2], 0x3131u);
        for (const auto& v : fakes_.calls_to(0xE7340)) EXPECT_EQ(v[2], 1u);
        for (const auto& v : fakes_.calls_to(0x3EC40)) EXPECT_EQ(v, (std::vector<uint32_t>{0x3EC40, self_ + kFade, rd32(0x4B8BA0)}));
        // The list is empty when the panel or the fade blocks input, so each query is checked only
        // if it was made.
        const auto q = fakes_.calls_to(0xE89B0);
        if (!q.empty()) { EXPECT_EQ(q[0][3], 4u); }
        if (q.size() > 1) { EXPECT_EQ(q[1][3], 5u); }
        for (const auto& v : fakes_.calls_to(0x3ECD0)) EXPECT_EQ(v[1], self_ + kFade);
    }
}

// Built on the plain guest fixture because the check calls no routine and needs none of the
// bench's fakes.
class PicturePagesDeathTest : public GuestCodeTest {};

TEST_F(PicturePagesDeathTest, PanelSoundEntryIsUnreached) {
    // The address lies 0x11C bytes past the entry that the frame tests call.
    expect_unreached({0x0007F6BC});
}

}  // namespace
