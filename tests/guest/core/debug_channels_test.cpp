// Debug channels: set-up from a planted channel table, prints into the ring
// (and the text below the entry stack pointer the replacement reads), items,
// the panel's queued lines, the toggle, the per-frame fade and the panel's
// background. The overlay, the render code and the Direct3D library are
// faked: the queue fake records each line's position, format and values.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core_recorders.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The three words and eight more bytes lead up to the first channel record at 0x4D9688. Ten
// records of 3276 bytes take 0x7FF8 bytes, so they end exactly at 0x4E1680: the background byte
// sits where an eleventh record would begin.
const uint32_t kState = 0x4D9678, kCurrent = 0x4D967C, kFade = 0x4D9680, kBackground = 0x4E1680;
// The table lies at its place in the guest image, while the other three are scratch addresses for
// the strings the tests plant.
const uint32_t kTable = 0x1C35A0, kFormat = 0x00300000, kValue = 0x00300400, kNames = 0x00301000;

// A record holds, in order: the item count at 0, the fixed-line count at 4, the shown ring lines
// at 8, a print counter at 12, the write index at 16, the name at 20, items of 40 bytes from 52,
// fixed lines from 972 and the ring from 2252. No bound is checked here, so n must be 0 to 9 to
// stay inside the records.
uint32_t record(uint32_t n) {
    return 0x4D9688 + 3276 * n;
}
// Sixteen lines of 64 bytes fill the record to its end, 2252 + 1024 = 3276, so k = 16 would
// already be the next record's item count.
uint32_t ring_line(uint32_t n, uint32_t k) {
    return record(n) + 2252 + 64 * k;
}

// One queued overlay line as the queue fake saw it.
struct Queued {
    uint32_t x, y, format;
    std::vector<uint32_t> values;
};

class DebugChannels : public GuestCodeTest {
protected:
    // The base set-up has to run first, because it clears the test overrides and would remove a
    // fake made before it. That is also why the fake is held by pointer and not built with the
    // fixture.
    void SetUp() override {
        GuestCodeTest::SetUp();
        queue_ = std::make_unique<FakeFn>(0x000E4600, 0);
        // The routine takes a variable number of arguments, so twelve words are recorded for each
        // call: x, y, the format and nine value words. Words beyond those the caller pushed are
        // whatever the stack held, so a test may compare only the values its format uses.
        queue_->args(12).body([this](const FakeCall& c) {
            lines.push_back({c.arg(0), c.arg(1), c.arg(2), std::vector<uint32_t>(c.args.begin() + 3, c.args.end())});
        });
    }

    // Channel table entries (number, name, lines), the closing one last.
    static void plant_table(const std::vector<std::tuple<uint32_t, std::string, uint32_t>>& entries) {
        // Each name gets 64 bytes, which leaves room for the 40-character name that the set-up
        // test wants to see cut.
        uint32_t text = kNames;
        for (size_t i = 0; i < entries.size(); i++) {
            const auto& [number, name, count] = entries[i];
            // An entry is three words, 12 bytes: the channel number, the address of the name and
            // the line count.
            ImagePlanter().words(kTable + 12 * static_cast<uint32_t>(i), {number, text, count}).cstr(text, name);
            text += 64;
        }
    }

    static void print(uint32_t channel, const std::string& text) {
        // The text goes through "%s", so a percent sign in it would not be read as a conversion.
        ImagePlanter().cstr(kFormat, "%s").cstr(kValue, text);
        GuestCall(0x000E5220).args({channel, kFormat, kValue}).pops(0).result(Result::None).run();
    }

    std::unique_ptr<FakeFn> queue_;
    std::vector<Queued> lines;
};

// Runs the set-up over leftovers from an earlier use. The entry numbered 10 closes the table, and
// its name and line count go to the channels that no other entry names, here 1 and 9.
TEST_F(DebugChannels, SetUpFollowsTheChannelTable) {
    plant_table({{2, std::string(40, 'w'), 20}, {0, "zero", 5}, {10, "closing", 3}});
    FakeFn lookup(0x000E3AF0, 0);
    lookup.args(1);
    const uint32_t setting = heap(4);
    // A lookup that finds nothing (answer 0) leaves the background on. If an address comes back,
    // the word there decides: 0 turns it off, 5 turns it on.
    const struct {
        uint32_t answer, value;
        uint8_t background;
    } settings[] = {{0, 0, 1}, {setting, 0, 0}, {setting, 5, 1}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.answer + s.value);
        // Everything the set-up must reset is made dirty first, in each round, so a value left
        // over from the round before cannot pass for a fresh one.
        for (uint32_t k = 0; k < 16; k++) wr8(ring_line(1, k), 'x');
        ImagePlanter().u32(kState, 1).u32(kCurrent, 4).f32(kFade, 0.5f).u32(setting, s.value);
        wr32(record(0) + 12, 9);
        wr32(record(0), 9);
        lookup.returns_eax(s.answer);
        GuestCall(0x000E56B0).pops(0).result(Result::None).run();
        EXPECT_EQ(lookup.calls.back().arg(0), 0x17C274u);
        EXPECT_EQ(rd8(kBackground), s.background);
        // State 3 is the hidden state, in which the per-frame routine draws no panel, so the panel
        // starts hidden.
        EXPECT_EQ(rd32(kState), 3u);
        EXPECT_EQ(rd32(kCurrent), 0u);
        // The fade is read as a raw word here; all zero bits are 0.0f.
        EXPECT_EQ(rd32(kFade), 0u);
        // The write index starts at the last shown line, one less than the count: 5 gives 4, 3
        // gives 2, and 20 is first cut to 16 and gives 15. Names keep 31 characters, because the
        // field from 20 to 52 has to hold the terminator too.
        const struct {
            uint32_t n;
            std::string name;
            uint32_t shown, write;
        } want[] = {{0, "zero", 5, 4}, {1, "closing", 3, 2}, {2, std::string(31, 'w'), 16, 15}, {9, "closing", 3, 2}};
        for (const auto& w : want) {
            EXPECT_EQ(guest_text(record(w.n) + 20), w.name) << w.n;
            EXPECT_EQ(rd32(record(w.n) + 8), w.shown) << w.n << ": 20 lines are clamped to the ring's 16";
            EXPECT_EQ(rd32(record(w.n) + 16), w.write) << w.n;
        }
        EXPECT_EQ(rd32(record(0) + 12), 0u);
        EXPECT_EQ(rd32(record(0)), 0u);
        for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd8(ring_line(1, k)), 0) << k;
    }
    GuestCall(0x000E50A0).pops(0).result(Result::None).run();
}

TEST_F(DebugChannels, PrintsWrapTheRingAndCutAt63) {
    plant_table({{0, "zero", 5}, {10, "closing", 3}});
    FakeFn lookup(0x000E3AF0, 0);
    lookup.returns_eax(0);
    GuestCall(0x000E50A0).pops(0).result(Result::None).run();
    print(0, "first");
    print(0, "second");
    EXPECT_EQ(guest_text(ring_line(0, 4)), "first");
    EXPECT_EQ(guest_text(ring_line(0, 5)), "second");
    EXPECT_EQ(rd32(record(0) + 16), 6u);
    EXPECT_EQ(rd32(record(0) + 12), 2u);
    wr32(record(0) + 16, 15);
    wr32(record(0) + 12, 15);
    print(0, std::string(70, 'L'));
    // A slot has 64 bytes: 63 of the 70 characters and the terminator.
    EXPECT_EQ(guest_text(ring_line(0, 15)), std::string(63, 'L'));
    EXPECT_EQ(rd32(record(0) + 16), 0u) << "from 15 to 0";
    EXPECT_EQ(rd32(record(0) + 12), 0u);
    print(0, "wrapped");
    EXPECT_EQ(guest_text(ring_line(0, 0)), "wrapped");

    // Channel numbers outside 0..9 write nothing.
    std::vector<uint8_t> before(3276 * 10 + 16);
    // The copy starts at the state word, 16 bytes before the first record, and covers all ten
    // records, so a stray write into a neighbouring channel shows up as well.
    for (uint32_t i = 0; i < before.size(); i++) before[i] = rd8(0x4D9678 + i);
    // 10 is the first number past the end, and 0xFFFFFFFF is -1 when taken as signed, which a
    // signed check of the upper bound alone would let through.
    for (uint32_t n : {10u, 0xFFFFFFFFu}) print(n, "stray");
    for (uint32_t i = 0; i < before.size(); i++) ASSERT_EQ(rd8(0x4D9678 + i), before[i]) << i;
}

// The formatted text occupies the 256 bytes that end at the entry stack pointer, and it is still
// readable there after the return as long as nothing else uses that stack. Code that replaces the
// routine reads it from there, so its place is part of the contract.
TEST_F(DebugChannels, PrintTextLiesBelowTheEntryStackPointer) {
    // GuestCall pushes three arguments and the return address.
    const uint32_t entry = g_esp - 16;
    // These bytes belong to the caller, above the three arguments. They must survive a text longer
    // than the buffer.
    for (uint32_t i = 0; i < 32; i++) wr8(g_esp + i, 0xA5);
    print(3, std::string(300, 'v'));
    std::string text;
    for (uint32_t a = entry - 256; rd8(a); a++) text += static_cast<char>(rd8(a));
    EXPECT_EQ(text, std::string(255, 'v'));
    // Of 300 characters 255 are kept, and the terminator takes the last byte below the entry stack
    // pointer.
    EXPECT_EQ(rd8(entry - 1), 0);
    // The word at the entry stack pointer is the return address, so the first argument, channel 3,
    // is 4 bytes above it.
    EXPECT_EQ(rd32(entry + 4), 3u) << "the caller's arguments unchanged";
    for (uint32_t i = 0; i < 32; i++) ASSERT_EQ(rd8(g_esp + i), 0xA5) << i;
    // A short text begins at the same address, entry - 256; it is not moved up against the stack
    // pointer.
    print(3, "short");
    EXPECT_EQ(guest_text(entry - 256), "short");
}

// Adds 25 items to channel 7, which has room for 23: 52 + 23 * 40 = 972, where the fixed lines
// begin. A 24th item would overwrite the first of them.
TEST_F(DebugChannels, ItemsAndFixedLineClearing) {
    ImagePlanter().cstr(kValue, std::string(40, 'b'));
    for (uint32_t i = 0; i < 25; i++) {
        const uint32_t entry = i % 2 ? 0x000E51A4 : 0x000E51B0;  // the filler bytes fall into the routine
        GuestCall(entry).args({7, kValue, i + 1, 0x00500000 + i}).pops(0).result(Result::None).run();
    }
    EXPECT_EQ(rd32(record(7)), 23u) << "beyond the 23rd nothing happens";
    // The last item kept is the one added with i = 22, so its type is 23 and its variable is
    // 0x00500000 + 22 = 0x00500016. The type is stored as given, although item drawing knows only
    // 1 to 9.
    const uint32_t item = record(7) + 52 + 40 * 22;
    // The label field is 32 bytes, so 31 characters and the terminator fit before the type at 32
    // and the variable's address at 36.
    EXPECT_EQ(guest_text(item), std::string(31, 'b'));
    EXPECT_EQ(rd32(item + 32), 23u);
    EXPECT_EQ(rd32(item + 36), 0x00500016u);
    EXPECT_EQ(rd32(record(8)), 0u);
    GuestCall(0x000E51B0).args({12, kValue, 1, 0}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(record(9) + 3276), 0u) << "past the ten records";

    // Clearing only needs to set the fixed-line count to zero.
    wr32(record(7) + 4, 6);
    GuestCall(0x000E5200).args({7}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(record(7) + 4), 0u);
    // This is where the count of a channel 10 would lie. The planted 6 has to survive, which shows
    // that the number is checked before the write.
    wr32(record(9) + 3276 + 4, 6);
    GuestCall(0x000E5200).args({10}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(record(9) + 3276 + 4), 6u);
}

// The toggle acts only in the two resting states: 1, shown, begins the fade out (2), and 3,
// hidden, begins the fade in (0). During a fade it changes nothing. The value left in eax is the
// state less 3 for states 0, 2 and 3, and 0 for state 1.
TEST_F(DebugChannels, ToggleInEachState) {
    const struct {
        uint32_t state, after, eax;
    } cases[] = {{0, 0, 0xFFFFFFFD}, {1, 2, 0}, {2, 2, 0xFFFFFFFF}, {3, 0, 0}};
    for (const auto& c : cases) {
        wr32(kState, c.state);
        EXPECT_EQ(GuestCall(0x000E5180).pops(0).result(Result::Eax).run().eax, c.eax) << c.state;
        EXPECT_EQ(rd32(kState), c.after) << c.state;
    }
}

// Runs the panel on a record filled by hand, with a font height of 10. The name stands at y 32,
// the two items at 46 and 56, the fixed line at 66 and the ring lines from 80 on, so a gap of 4
// follows the name and another the fixed lines.
TEST_F(DebugChannels, PanelQueuesNameItemsFixedAndTheLastRingLines) {
    FakeFn reset(0x000E45C0, 0), height(0x000E4220, 0), item(0x000E52A0, 8), draw(0x000E4270, 0);
    height.returns_eax(10);
    const uint32_t r = record(4);
    wr32(r, 2);       // items
    wr32(r + 4, 1);   // fixed lines
    wr32(r + 8, 5);   // shown ring lines
    wr32(r + 16, 2);  // write index: the last five are 13, 14, 15, 0, 1
    GuestCall(0x000E5400).ecx(r).pops(0).result(Result::None).run();
    EXPECT_EQ(reset.calls.size(), 1u);
    // The item routine is faked, so its lines do not reach the queue. What is checked is the
    // item's address in ecx and the x and y it is handed.
    ASSERT_EQ(item.calls.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(item.calls[i].ecx, r + 52 + 40 * i);
        EXPECT_EQ(item.calls[i].arg(0), 320u);
        EXPECT_EQ(item.calls[i].arg(1), 46 + 10 * i);
    }
    // Nine lines: the one that selects colour '7', the name, one fixed line, five ring lines and a
    // closing line at x 0.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].format, 0x17C2ECu);
    EXPECT_EQ(lines[0].values[0], uint32_t('7'));
    EXPECT_EQ(lines[1].x, 320u);
    EXPECT_EQ(lines[1].y, 32u);
    EXPECT_EQ(lines[1].format, 0x17C2E0u);
    EXPECT_EQ(lines[1].values[0], r + 20);
    EXPECT_EQ(lines[2].y, 66u);
    EXPECT_EQ(lines[2].format, 0x1702F4u);
    EXPECT_EQ(lines[2].values[0], r + 972);
    // The oldest shown line is the write index less the count, modulo 16: 2 - 5 + 16 = 13. From
    // there the order runs on to 1, the line just before the write index.
    const uint32_t ring[] = {13, 14, 15, 0, 1};
    for (uint32_t j = 0; j < 5; j++) {
        EXPECT_EQ(lines[3 + j].x, 320u);
        EXPECT_EQ(lines[3 + j].y, 80 + 10 * j);
        EXPECT_EQ(lines[3 + j].values[0], r + 2252 + 64 * ring[j]) << j;
    }
    EXPECT_EQ(lines[8].x, 0u);
    EXPECT_EQ(lines[8].format, 0x17C1C8u);
    EXPECT_EQ(draw.calls.size(), 1u);
}

// The routine jumps through a table of nine addresses in guest memory, indexed by type - 1.
// Planting them in another order proves that the table is read and that no fixed meaning is tied
// to a type number. Type 1, for example, reaches cases[3].
TEST_F(DebugChannels, ItemLinesFollowThePlantedCaseTable) {
    // The nine cases in a permuted order: type t reaches cases[order[t - 1]].
    const uint32_t cases[] = {0xE52B4, 0xE52D6, 0xE52E7, 0xE5308, 0xE532E, 0xE5362, 0xE539F, 0xE53AE, 0xE53CA};
    const uint32_t order[] = {3, 0, 8, 5, 1, 7, 4, 6, 2};
    for (uint32_t t = 0; t < 9; t++) wr32(0xE53D0 + 4 * t, cases[order[t]]);
    const uint32_t item = heap(40), variable = heap(16);
    ImagePlanter().cstr(item, "label").f32(variable, 1.25f).f32(variable + 4, -2.5f).f32(variable + 8, 0.1f);
    // Only the lowest byte of 1.25f is replaced, which turns 0x3FA00000 into 0x3FA000F0. With its
    // top bit set, 0xF0 tells a sign-extended byte, 0xFFFFFFF0, from a zero-extended one, 0xF0.
    wr8(variable, 0xF0);  // also the byte and word cases' value
    const uint32_t bits = rd32(variable);
    // A float passed to a routine with variable arguments is widened to double and takes two stack
    // words, the low one first: -2.5f becomes 0 and 0xC0040000.
    auto halves = [](float f) {
        const uint64_t d = std::bit_cast<uint64_t>(static_cast<double>(f));
        return std::vector<uint32_t>{static_cast<uint32_t>(d), static_cast<uint32_t>(d >> 32)};
    };
    // Taken from the word as it now stands, because the byte written above changed the float a
    // little.
    const float first = std::bit_cast<float>(bits);
    // Three doubles make six words; with the label's address in front that is seven, within the
    // nine that the queue fake records.
    std::vector<uint32_t> three = halves(first);
    for (float f : {-2.5f, 0.1f}) {
        const std::vector<uint32_t> h = halves(f);
        three.insert(three.end(), h.begin(), h.end());
    }
    struct Want {
        uint32_t format;
        std::vector<uint32_t> values;
    };
    // Indexed by the case, in the order of the addresses in cases, and not by the type. The last
    // one queues nothing.
    const Want by_case[] = {
        {0x17C2D8, {0xFFFFFFF0}},          {0x17C2D8, {bits}},       {0x17C2CC, {bits}},
        {0x17C2C4, halves(first)},         {0x17C2AC, three},        {0x17C2A4, {variable}},
        {0x17C290, {0xF0}},                {0x17C288, {variable}},   {0, {}},
    };
    wr32(item + 36, variable);
    // Types 0 and 10 lie just outside the table and must queue nothing.
    for (uint32_t t = 0; t <= 10; t++) {
        SCOPED_TRACE(t);
        lines.clear();
        wr32(item + 32, t);
        GuestCall(0x000E52A0).ecx(item).args({320, 77}).pops(8).result(Result::None).run();
        // The two outer types have to be tested first: order[t - 1] would be read outside the
        // array for them.
        if (t == 0 || t == 10 || cases[order[t - 1]] == 0xE53CA) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        const Want& w = by_case[order[t - 1]];
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].x, 320u);
        EXPECT_EQ(lines[0].y, 77u);
        EXPECT_EQ(lines[0].format, w.format);
        // The label is the item's first field, so its address is the item's own.
        EXPECT_EQ(lines[0].values[0], item);
        for (size_t i = 0; i < w.values.size(); i++) EXPECT_EQ(lines[0].values[1 + i], w.values[i]) << i;
    }
    // The flag case with a zero byte takes the other text and no value.
    lines.clear();
    wr32(0xE53D0, 0xE5362);
    wr32(item + 32, 1);
    wr8(variable, 0);
    GuestCall(0x000E52A0).ecx(item).args({1, 2}).pops(8).result(Result::None).run();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].format, 0x17C298u);
    // A target the description does not list goes through the indirect path.
    FakeFn elsewhere(0x0016F100, 8);
    wr32(0xE53D0, 0x0016F100);
    GuestCall(0x000E52A0).ecx(item).args({1, 2}).pops(8).result(Result::None).run();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, item);
}

// Runs one frame for each state. With speed 2.5 and a frame time of 0.1 the fade moves by 0.25:
// from 0.25 up to 0.5 the state stays 0, while 0.6 would pass the planted limit of 0.75, so the
// fade stops there and the state becomes 1. Going down, 0.5 gives 0.25 in state 2, and 0.2 falls
// below zero and ends at 0 in state 3. States 1 and 3 leave the fade alone.
TEST_F(DebugChannels, FadeMovesThePanelAndSetsColourSeven) {
    ImagePlanter().f32(0x17C270, 2.5f).f32(0x17C26C, 0.75f).f32(0x18AC58, 0.03125f).f32(0x170458, 255.5f);
    FakeFn panel(0x000E5400, 0), background(0x000E5520, 0), height(0x000E4220, 0);
    background.args(1);
    height.returns_eax(12);
    struct Case {
        uint32_t state;
        float fade, dt;
        uint32_t state_after;
        float fade_after;
        bool drawn;
    } cases[] = {
        {0, 0.25f, 0.1f, 0, 0, true},  {0, 0.6f, 0.1f, 1, 0.75f, true}, {1, 0.5f, 0.1f, 1, 0.5f, true},
        {2, 0.5f, 0.1f, 2, 0, true},   {2, 0.2f, 0.1f, 3, 0.0f, false},  {3, 0.5f, 0.1f, 3, 0.5f, false},
    };
    // Fading in and out compute fade +- speed * dt in double, stored once.
    cases[0].fade_after = static_cast<float>(static_cast<double>(0.25f) + static_cast<double>(2.5f) * 0.1f);
    cases[3].fade_after = static_cast<float>(static_cast<double>(0.5f) - static_cast<double>(2.5f) * 0.1f);
    wr32(kCurrent, 2);
    wr32(record(2), 3);
    wr32(record(2) + 4, 1);
    wr32(record(2) + 8, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.fade);
        panel.calls.clear();
        background.calls.clear();
        // The word for colour '7' is cleared in each round, so that a frame without a panel can be
        // seen to leave it alone.
        ImagePlanter().u32(kState, c.state).f32(kFade, c.fade).f32(0x4B8BC0, c.dt).u32(0x4CEB2C, 0);
        wr8(kBackground, 1);
        GuestCall(0x000E56C0).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(kState), c.state_after);
        EXPECT_EQ(rdf(kFade), c.fade_after);
        EXPECT_EQ(panel.calls.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) {
            EXPECT_EQ(rd32(0x4CEB2C), 0u);
            continue;
        }
        EXPECT_EQ(panel.calls[0].ecx, record(2));
        // The product is cut and not rounded: 0.75 * 255.5 = 191.625 gives 191, so the colour is
        // 0xBFFFFFFF.
        const uint32_t alpha = static_cast<uint32_t>(static_cast<double>(c.fade_after) * 255.5);
        EXPECT_EQ(rd32(0x4CEB2C), alpha << 24 | 0xFFFFFF) << "colour '7': white at the fade's alpha";
        ASSERT_EQ(background.calls.size(), 1u);
        // The bottom edge comes from the current channel's counts: 3 items, 1 fixed line, 5 ring
        // lines and the name at 12 each, plus 42, make 162.
        EXPECT_EQ(background.calls[0].arg(0), 12u * (3 + 1 + 5 + 1) + 42);
    }
    // Without the background byte only the panel is drawn.
    background.calls.clear();
    ImagePlanter().u32(kState, 1);
    wr8(kBackground, 0);
    GuestCall(0x000E56C0).pops(0).result(Result::None).run();
    EXPECT_TRUE(background.calls.empty());
}

TEST_F(DebugChannels, BackgroundStatesAndStripInTwoRoundingModes) {
    FakeFn format(0x000E2000, 0);
    format.args(1);
    StateRecorder states;
    DrawRecorder draws;
    ImagePlanter().f32(kFade, 0.5f).f32(0x170458, 101.5f);  // alpha 50.75
    const uint16_t saved = static_cast<uint16_t>(g_fp_control_word);
    for (const auto& [mode, alpha] : {std::pair{0u, 51u}, std::pair{3u, 50u}}) {
        SCOPED_TRACE(mode);
        states.pairs.clear();
        // Bits 10 and 11 hold the rounding mode. The saved word is put back right after the call,
        // so that the mode affects nothing but the routine.
        g_fp_control_word = (saved & ~0xC00u) | mode << 10;
        // The word starts with other bits set, and 0x811 afterwards shows that 0x800 was added
        // without clearing them.
        ImagePlanter().u32(0x12418C, 0x11);
        GuestCall(0x000E5520).args({300}).pops(0).result(Result::None).run();
        g_fp_control_word = saved;
        // The order counts as well, since the whole list is compared.
        const std::vector<StateWrite> want = {{0x40344, 0x302}, {0x40348, 0x303}, {0x40300, 0}, {0x40354, 0x207}};
        EXPECT_EQ(states.pairs, want);
        // The routine keeps guest copies of the render states it sets; a write to the library
        // alone would leave them out of date.
        EXPECT_EQ(rd32(0x124488), 0x302u);
        EXPECT_EQ(rd32(0x12448C), 0x303u);
        EXPECT_EQ(rd32(0x124474), 0x207u);
        EXPECT_EQ(format.calls.back().arg(0), 36u);
        EXPECT_EQ(rd32(0x1241C0), 2u);
        EXPECT_EQ(rd32(0x1241D0), 2u);
        EXPECT_EQ(rd32(0x12418C), 0x811u);
        ASSERT_FALSE(draws.draws.empty());
        const RecordedDraw& d = draws.draws.back();
        EXPECT_EQ(d.primitive, 6u);
        EXPECT_EQ(d.count, 4u);
        EXPECT_EQ(d.stride, 20u);
        ASSERT_EQ(d.vertices.size(), 4u);
        // The strip runs from x 317, three pixels left of the panel's text, to the right edge at
        // 640, and from y 28 down to the argument, 300.
        const float xy[][2] = {{317, 28}, {317, 300}, {640, 28}, {640, 300}};
        // Only the left edge has the fade's alpha. The right edge has alpha 0, so the background
        // thins out across the panel.
        const uint32_t colour[] = {alpha << 24 | 0x60, alpha << 24 | 0x60, 0x60, 0x60};
        for (uint32_t v = 0; v < 4; v++) {
            EXPECT_EQ(d.vertices[v].x, xy[v][0]) << v;
            EXPECT_EQ(d.vertices[v].y, xy[v][1]) << v;
            EXPECT_EQ(d.vertices[v].z, 1.0f);
            EXPECT_EQ(d.vertices[v].rhw, 1.0f);
            EXPECT_EQ(d.vertices[v].colour, colour[v]) << v;
        }
    }
}

}  // namespace
