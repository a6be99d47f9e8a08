// The saved-game rows: the progress text id by the slot's completed bytes
// and banked levels, the row label with the date from a faked formatter or
// the empty-slot text, and a slot's options applied with the scale planted.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/saved_games.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using app::SaveSlot;
using app::SaveTable;

namespace VAVODO_TEST_FILE {

const uint32_t kTexts = 0x2700000;  // text id n at kTexts + 0x100 n

class SaveSlotLabels : public GuestCodeTest {
protected:
    std::unique_ptr<FakeFn> strings_, date_;
    void SetUp() override {
        GuestCodeTest::SetUp();
        wr32(SaveTable::kMarker, SaveTable::kSlots);
        strings_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        strings_->body([](const FakeCall& c) { g_eax = kTexts + 0x100 * c.arg(0); });
        date_ = std::make_unique<FakeFn>(0x000E3680, 0);
        date_->args(3).body([](const FakeCall& c) {
            const std::u16string t = u"D" + std::u16string(1, char16_t(u'0' + (c.arg(1) & 7))) + u"/" +
                                     std::u16string(1, char16_t(u'0' + (c.arg(2) & 7)));
            for (uint32_t i = 0; i <= t.size(); i++) wr16(c.arg(0) + 2 * i, i < t.size() ? t[i] : 0);
            g_eax = c.arg(0);
        });
    }
    static uint32_t progress_id(uint32_t s) {
        return GuestCall(0x0007D330).args({s}).pops(0).result(Result::Eax).run().eax;
    }
    std::u16string label(uint32_t s) {
        const uint32_t out = heap(512);
        for (uint32_t i = 0; i < 256; i++) wr16(out + 2 * i, u'#');
        GuestCall(0x0007D6B0).args({s, out}).pops(0).result(Result::None).run();
        uint16_t units[256] = {};
        vavodo_guest_wstr(units, 256, out);
        return std::u16string(reinterpret_cast<const char16_t*>(units));
    }
};

TEST_F(SaveSlotLabels, ProgressTextId) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> completed;  // (hero, level)
        std::vector<uint32_t> banked;                          // heroes with a banked level
        uint32_t id;
    } cases[] = {
        {"nothing", {}, {}, 0},
        {"hero 4 level 12", {{4, 12}, {1, 11}}, {1}, 130},
        {"hero 4 level 11 does not count", {{4, 11}}, {4}, 0},
        {"hero 2 level 11 banked", {{2, 11}}, {2}, 97},
        {"hero 3 level 11 not banked", {{3, 11}}, {1}, 86 + 11},
        {"hero 1 level 0", {{1, 0}}, {}, 86},
        {"highest of heroes 1..3", {{1, 3}, {3, 7}, {2, 5}}, {}, 86 + 7},
        {"level 12 of hero 1", {{1, 12}}, {}, 0},
        {"levels 13 and 14", {{1, 13}, {2, 14}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuestCall(0x000D0BD0).pops(0).result(Result::None).run();
        const uint32_t slot = SaveTable::slot(6);
        for (const auto& [h, j] : c.completed) wr8(slot + SaveSlot::completed(h, j), 0x40);
        for (uint32_t h : c.banked) wr32(slot + SaveSlot::hero_word(SaveSlot::kBankedLevel, h), 0x100);
        EXPECT_EQ(progress_id(6), c.id);
    }
}

TEST_F(SaveSlotLabels, RowLabel) {
    GuestCall(0x000D0BD0).pops(0).result(Result::None).run();
    ImagePlanter().wstr(kTexts + 0x100 * 93, u"Level 7").wstr(kTexts + 0x100 * 230, u"Empty");
    const uint32_t slot = SaveTable::slot(2);
    wr8(slot + SaveSlot::completed(2, 7), 1);
    wr32(slot + SaveSlot::kSaveTime, 0x13);
    wr32(slot + SaveSlot::kSaveTime + 4, 0x26);
    EXPECT_EQ(label(2), u"Empty");  // not valid yet
    wr8(slot + SaveSlot::kValid, 1);
    EXPECT_EQ(label(2), u"Level 7 - D3/6");
    wr32(SaveTable::kMarker, 0);  // no table: an empty slot
    EXPECT_EQ(label(2), u"Empty");
    wr32(SaveTable::kMarker, SaveTable::kSlots);
    ImagePlanter().wstr(kTexts + 0x100 * 230, u"");
    EXPECT_EQ(label(3), u"");
}

// A date block without a terminator is cut at its 40 bytes.
TEST_F(SaveSlotLabels, DateCutAtItsBlock) {
    date_->body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 30; i++) wr16(c.arg(0) + 2 * i, u'x');
    });
    GuestCall(0x000D0BD0).pops(0).result(Result::None).run();
    ImagePlanter().wstr(kTexts, u"P");
    wr8(SaveTable::slot(0) + SaveSlot::kValid, 1);
    EXPECT_EQ(label(0), u"P - " + std::u16string(20, u'x'));
}

class SlotOptions : public GuestCodeTest {
protected:
    struct Fakes {
        FakeFn music{0x000C3140, 0}, effects{0x000C3150, 0}, effects2{0x000C3100, 0}, third{0x000C35A0, 0},
            feedback{0x0001F840, 0}, flag{0x000D2360, 0}, difficulty{0x000D2380, 0};
    };
    std::unique_ptr<Fakes> f_;
    void SetUp() override {
        GuestCodeTest::SetUp();
        f_ = std::make_unique<Fakes>();
        for (FakeFn* f : {&f_->music, &f_->effects2, &f_->feedback}) f->args(2);
        for (FakeFn* f : {&f_->effects, &f_->third, &f_->flag, &f_->difficulty}) f->args(1);
        ImagePlanter().f32(0x18AC68, 0.3f);
    }
};

TEST_F(SlotOptions, AppliesTheSlotBytes) {
    struct Case {
        const char* name;
        uint32_t n;
        std::vector<uint8_t> bytes;  // +0x320..+0x326
        bool applied;
        uint32_t option, feedback;
    } cases[] = {
        {"slot 9", 9, {7, 9, 0x85, 2, 0x10, 0x6D, 2}, true, 1, 1},
        {"zero bytes", 0, {0, 0, 0, 0, 0, 0, 0}, true, 0, 0},
        {"slot 10", 10, {7, 9, 1, 1, 1, 1, 1}, false, 0, 0},
        {"slot 0xFFFFFFFF", 0xFFFFFFFF, {7, 9, 1, 1, 1, 1, 1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (FakeFn* f : {&f_->music, &f_->effects, &f_->effects2, &f_->third, &f_->feedback, &f_->flag, &f_->difficulty})
            f->calls.clear();
        const uint32_t slot = SaveTable::slot(c.n < 10 ? c.n : 9);
        for (uint32_t i = 0; i < 7; i++) wr8(slot + 0x320 + i, c.bytes[i]);
        wr8(0x4ACF98, 0x55);
        GuestCall(0x000782A0).ecx(0x4B0000).args({c.n}).pops(4).result(Result::None).run();
        if (!c.applied) {
            EXPECT_EQ(f_->music.calls.size() + f_->flag.calls.size() + f_->feedback.calls.size(), 0u);
            EXPECT_EQ(rd8(0x4ACF98), 0x55u);
            continue;
        }
        ASSERT_EQ(f_->music.calls.size(), 1u);
        EXPECT_EQ(f_->music.calls[0].args, (std::vector<uint32_t>{vavodo_bits(vavodo_f32(c.bytes[0] * double(0.3f))), 1}));
        EXPECT_EQ(f_->effects.calls[0].arg(0), vavodo_bits(vavodo_f32(c.bytes[1] * double(0.3f))));
        EXPECT_EQ(f_->effects2.calls[0].args, (std::vector<uint32_t>{vavodo_bits(vavodo_f32(c.bytes[1] * double(0.3f))), 1}));
        EXPECT_EQ(f_->third.calls[0].arg(0), c.bytes[2]);
        EXPECT_EQ(rd8(0x4ACF98), c.option);
        EXPECT_EQ(f_->feedback.calls[0].args, (std::vector<uint32_t>{0xFFFFFFFF, c.feedback}));
        EXPECT_EQ(f_->flag.calls[0].arg(0), c.bytes[5]);
        EXPECT_EQ(f_->difficulty.calls[0].arg(0), c.bytes[6]);
        EXPECT_LT(f_->music.calls[0].seq, f_->effects.calls[0].seq);
        EXPECT_LT(f_->effects.calls[0].seq, f_->effects2.calls[0].seq);
        EXPECT_LT(f_->effects2.calls[0].seq, f_->third.calls[0].seq);
        EXPECT_LT(f_->third.calls[0].seq, f_->feedback.calls[0].seq);
        EXPECT_LT(f_->feedback.calls[0].seq, f_->flag.calls[0].seq);
        EXPECT_LT(f_->flag.calls[0].seq, f_->difficulty.calls[0].seq);
    }
}

// The date entry inside the slot-line builder: nothing enters the routine there.
class SaveSlotLabelsDeathTest : public GuestCodeTest {};

TEST_F(SaveSlotLabelsDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x0007D727}); }

}  // namespace
