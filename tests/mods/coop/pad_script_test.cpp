// The pad script's parser and its entries on a pad: one table of texts with
// the entries kept and the pad each gives, the bounds of the numbers and of
// the entry count, and a text that fills its whole buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/pad_script_seeds.h"
#include "mods/coop/pad_script.h"

namespace VAVODO_TEST_FILE {

struct Pad {
    uint16_t buttons = 0;
    uint8_t analog[8] = {};
    int16_t sticks[4] = {};
};
Pad pad_at(const std::vector<coop_pad_entry>& entries, uint32_t t) {
    unsigned char raw[kCoopPadBytes] = {};
    coop_pad_apply(entries.data(), static_cast<int>(entries.size()), t, raw);
    Pad p;
    p.buttons = static_cast<uint16_t>(raw[0] | raw[1] << 8);
    std::memcpy(p.analog, raw + 2, 8);
    for (int i = 0; i < 4; i++) p.sticks[i] = static_cast<int16_t>(raw[10 + 2 * i] | raw[11 + 2 * i] << 8);
    return p;
}

std::vector<coop_pad_entry> parse(const std::string& text, int max = kCoopPadEntries) {
    std::vector<coop_pad_entry> out(kCoopPadEntries + 1);
    const int n = coop_pad_parse(text.data(), text.size(), out.data(), max);
    out.resize(static_cast<size_t>(n));
    return out;
}

struct Kept {
    uint32_t start, end;
    const char* control;
    int32_t value;
};

TEST(PadScript, TextsGiveTheirEntries) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Kept> kept;
    } cases[] = {
        {"one entry", "100 200 LX -32768\n", {{100, 200, "LX", -32768}}},
        {"every spacing", " \t\r\n5\t\r\n6 \tA\r\n\t7 \n", {{5, 6, "A", 7}}},
        {"a line end before the control ends it", "0 1 A 1\n0 1\nB 2", {{0, 1, "A", 1}}},
        {"a missing value at the end", "0 10 A 1\n0 10 B\n", {{0, 10, "A", 1}}},
        {"the next line's start read as the value", "0 10 A 1\n0 10 B\n0 10 X 3\n", {{0, 10, "A", 1}, {0, 10, "B", 0}}},
        {"a name for a value ends it", "0 10 A 1 0 10 B LT 3", {{0, 10, "A", 1}}},
        {"a control of 7+ characters is cut", "0 10 STARTED 9 0 10 WHITEST9 1",
         {{0, 10, "STARTED", 9}, {0, 10, "WHITEST", 9}}},  // the rest "9" is the value
        {"the rest of a long control not a number", "0 10 STARTXYZ5", {}},
        {"an 11-digit start", "0 1 A 1 12345678901 2 A 1", {{0, 1, "A", 1}}},
        {"an 11-digit value", "0 1 A 1 0 2 A 12345678901", {{0, 1, "A", 1}}},
        {"the last 32-bit start and end", "4294967295 4294967295 A 1", {{4294967295u, 4294967295u, "A", 1}}},
        {"one above them", "4294967296 1 A 1", {}},
        {"the last values", "0 1 A 2147483647 0 1 B -2147483648",
         {{0, 1, "A", 2147483647}, {0, 1, "B", -2147483647 - 1}}},
        {"one beyond them", "0 1 A 2147483648", {}},
        {"one below them", "0 1 A -2147483649", {}},
        {"a sign on a start", "+1 2 A 1", {}},
        {"a control character stops", "0 1 A 1\x01 0 1 B 2", {{0, 1, "A", 1}}},
        {"a zero ends the text", std::string("0 1 A 1\0 0 1 B 2", 16), {{0, 1, "A", 1}}},
        {"only blanks", "   \t\t  \r\n  ", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<coop_pad_entry> got = parse(c.text);
        ASSERT_EQ(got.size(), c.kept.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].start, c.kept[i].start);
            EXPECT_EQ(got[i].end, c.kept[i].end);
            EXPECT_STREQ(got[i].control, c.kept[i].control);
            EXPECT_EQ(got[i].value, c.kept[i].value);
        }
    }
}

TEST(PadScript, EntriesSetThePadWhileTheyRun) {
    const auto lx = parse("100 200 LX -32768 0 1000 START 1 150 160 LX 5");
    EXPECT_EQ(pad_at(lx, 99).sticks[0], 0);
    EXPECT_EQ(pad_at(lx, 100).sticks[0], -32768);
    EXPECT_EQ(pad_at(lx, 150).sticks[0], 5);  // the later entry wins
    EXPECT_EQ(pad_at(lx, 199).sticks[0], -32768);
    EXPECT_EQ(pad_at(lx, 200).sticks[0], 0);
    EXPECT_EQ(pad_at(lx, 0).buttons, 0x10);  // START is bit 4

    // Every name, each alone, with its place and the value's low bits.
    struct Name {
        const char* control;
        int analog, stick, bit;
    } names[] = {
        {"A", 0, -1, -1},    {"B", 1, -1, -1},     {"X", 2, -1, -1},    {"Y", 3, -1, -1},
        {"BLACK", 4, -1, -1}, {"WHITE", 5, -1, -1}, {"LT", 6, -1, -1},   {"RT", 7, -1, -1},
        {"LX", -1, 0, -1},   {"LY", -1, 1, -1},    {"RX", -1, 2, -1},   {"RY", -1, 3, -1},
        {"UP", -1, -1, 0},   {"DOWN", -1, -1, 1},  {"LEFT", -1, -1, 2}, {"RIGHT", -1, -1, 3},
        {"START", -1, -1, 4}, {"BACK", -1, -1, 5},  {"a", -1, -1, -1},   {"SELECT", -1, -1, -1},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.control);
        const Pad p = pad_at(parse(std::string("0 1 ") + n.control + " 70145"), 0);  // 0x11201
        for (int i = 0; i < 8; i++) EXPECT_EQ(p.analog[i], i == n.analog ? 0x01 : 0);
        for (int i = 0; i < 4; i++) EXPECT_EQ(p.sticks[i], i == n.stick ? 0x1201 : 0);
        EXPECT_EQ(p.buttons, n.bit < 0 ? 0 : 1u << n.bit);
    }
    // Buttons add up.
    EXPECT_EQ(pad_at(parse("0 1 UP 1 0 1 BACK 0"), 0).buttons, 0x21);
}

TEST(PadScript, AtMostTheGivenNumberOfEntriesIsKept) {
    std::string text;
    for (int i = 0; i < kCoopPadEntries + 1; i++) text += std::to_string(i) + " 1 A 1\n";
    EXPECT_EQ(parse(text).size(), static_cast<size_t>(kCoopPadEntries));
    EXPECT_EQ(parse(text, 3).size(), 3u);
}

TEST(PadScript, AFullBufferWithoutAZeroIsReadToItsEndOnly) {
    // 16383 bytes of entries with no terminator: the parse stops at the
    // length, inside the last entry, which does not count.
    std::string text;
    while (text.size() < kCoopPadTextBytes - 1) text += "0 1 A 1 ";
    text.resize(kCoopPadTextBytes - 1);
    std::vector<char> exact(text.begin(), text.end());  // no byte past it
    std::vector<coop_pad_entry> out(kCoopPadEntries);
    const int n = coop_pad_parse(exact.data(), exact.size(), out.data(), kCoopPadEntries);
    EXPECT_EQ(n, kCoopPadEntries);
    // With few entries per buffer the bound comes from the length.
    std::string wide = "0 1 A 1 " + std::string(kCoopPadTextBytes - 12, ' ') + "0 1 B 22";
    wide.resize(kCoopPadTextBytes - 1);
    const auto got = parse(wide);
    ASSERT_EQ(got.size(), 1u);
}

TEST(PadScript, TheFuzzSeedsParse) {
    // The seeds cover every name and the shapes that end a script early.
    const std::vector<std::string> seeds = vavodo_fuzz::pad_script_seeds();
    EXPECT_EQ(parse(seeds[0]).size(), 2u);
    EXPECT_EQ(parse(seeds[1]).size(), 16u);
    EXPECT_EQ(parse(seeds[2]).size(), 0u);
    EXPECT_EQ(parse(seeds[3]).size(), 0u);
    EXPECT_EQ(parse(seeds[4]).size(), 0u);
    EXPECT_EQ(parse(seeds[5]).size(), 1u);
}

}  // namespace VAVODO_TEST_FILE
