// Right-to-left lines: the reordering into visual order (Latin runs kept,
// neutrals between two Latin units joining them, brackets mirrored outside
// Latin runs), the line bounds, and the line put back after the draw.
#include <memory>
#include <string>

#include "lang_pack_test.h"
#include "runtime/guest_memory.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Distinct right-to-left letters, so that a reversed line can be told from an unchanged one.
constexpr char16_t kAlef = 0x05D0, kBet = 0x05D1, kGimel = 0x05D2;
// Guest address of each planted line. The longest one, 2049 units, takes 4098 bytes from here, up
// to 0x00201002.
constexpr uint32_t kLine = 0x00200000;

class RtlLines : public GuestCodeTest {
protected:
    // The pack goes first, while the fixture is still up: its destructor resets the language
    // tables, MK_LANG and the program folder.
    void TearDown() override {
        pack_.reset();
        GuestCodeTest::TearDown();
    }
    // A pack in use, right to left or not.
    void use_pack(const char* code, bool rtl) {
        // Call this once per test. A second call would build the new pack before the old one is
        // destroyed, and the old destructor would then clear MK_LANG and put the folder back under
        // the new pack. A further language goes through pack_->use.
        pack_ = std::make_unique<PlantedPack>(code);
        if (rtl) write_all(pack_->folder() / "info.txt", "rtl=1\n");
        // info.txt is written after the constructor's own resets, so one more is needed for the
        // next lookup to read it.
        lang_reset_for_tests();
    }
    void rtl_pack() { use_pack("he", true); }
    static void plant(uint32_t at, const std::u16string& units) {
        for (size_t i = 0; i < units.size(); i++) wr16(at + 2 * uint32_t(i), units[i]);
    }
    static std::u16string read(uint32_t at, size_t n) {
        std::u16string s;
        for (size_t i = 0; i < n; i++) s += char16_t(rd16(at + 2 * uint32_t(i)));
        return s;
    }
    // The line laid out for drawing (the guest's units while it is drawn);
    // the memory is checked back to its old units afterwards.
    std::u16string drawn(const std::u16string& line) {
        plant(kLine, line);
        // The end is exclusive and in bytes, two per unit.
        const uint32_t end = kLine + 2 * uint32_t(line.size());
        uint32_t a = 0, b = 0;
        const int laid = mk_lang_line(kLine, end, &a, &b);
        const std::u16string during = read(kLine, line.size());
        if (laid) {
            EXPECT_EQ(a, kLine);
            EXPECT_EQ(b, end);
        }
        // Called for refused lines too, where it must leave the memory as it was.
        mk_lang_line_back();
        EXPECT_EQ(read(kLine, line.size()), line) << "the line is put back";
        return laid ? during : u"(not laid out)";
    }
    std::unique_ptr<PlantedPack> pack_;
};

TEST_F(RtlLines, LinesAreDrawnInVisualOrder) {
    rtl_pack();
    // In the first case the whole line is reversed but "ABC 12" is kept as one run; the space
    // between kBet and A is right to left, so it lands after the 2. In the bracket case plain
    // reversal gives ")", kBet, "(", kAlef, and mirroring turns the brackets round.
    struct Case {
        const char* what;
        std::u16string line, shown;
    } cases[] = {
        {"a Latin run keeps its order and its inner space", std::u16string{kAlef, kBet} + u" ABC 12",
         std::u16string(u"ABC 12 ") + kBet + kAlef},
        {"a space between a right-to-left letter and a Latin one is right to left", std::u16string{kAlef} + u" AB",
         std::u16string(u"AB ") + kAlef},
        {"brackets in right-to-left text are mirrored", std::u16string{kAlef} + u"(" + kBet + u")",
         std::u16string(u"(") + kBet + u")" + kAlef},
        {"brackets inside a Latin run stay", std::u16string{kAlef} + u" A(x)B", std::u16string(u"A(x)B ") + kAlef},
        {"angle and square brackets and guillemets", std::u16string{kAlef} + u"<[" + char16_t(0xAB) + kBet,
         std::u16string{kBet, char16_t(0xBB)} + u"]>" + kAlef},
        {"braces are not mirrored", std::u16string{kAlef} + u"{" + kBet + u"}", std::u16string(u"}") + kBet + u"{" + kAlef},
        {"private-use letters are not Latin: the space beside one is right to left", u"A \xE000",
         std::u16string(u"\xE000 A")},
        {"0xC0 to 0xFF are Latin but the multiplication and division signs",
         std::u16string{kGimel} + u" \u00C0\u00FF\u00D7", std::u16string(u"\u00D7\u00C0\u00FF ") + kGimel},
        {"one unit", std::u16string{kAlef}, std::u16string{kAlef}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.line), c.shown) << c.what;
}

TEST_F(RtlLines, OnlyLinesOfOneTo2048UnitsOfARightToLeftPackAreLaidOut) {
    rtl_pack();
    std::u16string longest(2048, u'x');
    // The 2047 x units form one Latin run and keep their order, so the move of this letter from
    // first to last is what shows the reordering.
    longest[0] = kAlef;
    std::u16string reversed(longest.rbegin(), longest.rend());
    const std::u16string laid = drawn(longest);
    EXPECT_EQ(laid.substr(0, 2047), std::u16string(2047, u'x'));
    EXPECT_EQ(laid.back(), kAlef);
    EXPECT_EQ(drawn(longest + u'x'), u"(not laid out)");

    plant(kLine, u"AB");
    uint32_t a = 7, b = 7;
    // 4097 bytes halve to 2048 whole units, still within the limit.
    EXPECT_EQ(mk_lang_line(kLine, kLine + 4097, &a, &b), 1) << "an odd byte after 2048 units";
    mk_lang_line_back();
    // Set again because the accepted call may have written them; the 7s then show that refused
    // calls leave both bounds alone.
    a = b = 7;
    EXPECT_EQ(mk_lang_line(kLine, kLine + 1, &a, &b), 0);
    EXPECT_EQ(mk_lang_line(kLine, kLine, &a, &b), 0);
    EXPECT_EQ(mk_lang_line(kLine + 4, kLine, &a, &b), 0);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
}

TEST_F(RtlLines, LeftToRightPacksAndEnglishLeaveLinesAlone) {
    use_pack("de", false);
    EXPECT_EQ(drawn(std::u16string{kAlef, kBet}), u"(not laid out)");
    // The same planted pack moves to a new folder, which has no info.txt either.
    pack_->use("en");
    EXPECT_EQ(drawn(std::u16string{kAlef, kBet}), u"(not laid out)");
}

TEST_F(RtlLines, PuttingBackWithNothingSavedChangesNothing) {
    rtl_pack();
    plant(kLine, std::u16string{kAlef, kBet});
    mk_lang_line_back();
    EXPECT_EQ(read(kLine, 2), (std::u16string{kAlef, kBet}));
    uint32_t a = 0, b = 0;
    ASSERT_EQ(mk_lang_line(kLine, kLine + 4, &a, &b), 1);
    mk_lang_line_back();
    // Different units are planted after the first put-back, so a repeated restore would show as
    // the Hebrew letters.
    plant(kLine, u"zz");
    mk_lang_line_back();
    EXPECT_EQ(read(kLine, 2), u"zz") << "a second put-back writes nothing";
}

}  // namespace VAVODO_TEST_FILE
