// Moving a game between the progress block and a slot: the store and load
// over every hero field with the upgrade routines faked, the settings
// bytes, and the save into a slot with the space check, the table reset,
// the level name index and the file layer's write faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/app/game_progress.h"
#include "guest/app/saved_games.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using app::GameProgress;
using app::HeroProgress;
using app::SaveSlot;
using app::SaveTable;

namespace VAVODO_TEST_FILE {

// Checks how a game moves between the progress block and an 808-byte slot, in both directions, and
// how a save hands the slot to the file layer. The fixtures stack up: SavedGameStore fakes the
// three upgrade routines, SavedGameSettings adds the sources of the settings bytes, and
// SaveIntoSlot adds the room check, the clock, the text and the file calls. Each SetUp runs its
// base first, so a save test has the whole chain of fakes in place. The fakes log their calls, and
// the logs pile up over a test's cases unless the case loop clears them.
const uint32_t kLoader = 0x6B9AC0, kSaveData = kLoader + 0x21882C, kSaveSize = kLoader + 0x218830;

// The upgrade routines get the address of a hero's upgrades in ECX; this finds the hero by trying
// each address. An unknown address gives 0, which no hero uses.
uint32_t hero_of(uint32_t upgrades) {
    for (uint32_t h = 1; h <= 4; h++)
        if (GameProgress::hero_upgrades(h) == upgrades) return h;
    return 0;
}
// About a third of the 40 upgrades are on: for hero 1 those with u % 3 == 2, for hero 2 remainder
// 1, for hero 3 remainder 0. Hero 4 gives 28 + u and so has the same set as hero 1.
bool upgrade_on(uint32_t h, uint32_t u) {
    return (h * 7 + u) % 3 == 0;
}

class SavedGameStore : public GuestCodeTest {
protected:
    struct Fakes {
        FakeFn test{0x0009CAB0, 4}, set{0x0009CB10, 4}, clear{0x0009CB30, 4};
    };
    std::unique_ptr<Fakes> u_;
    std::vector<std::pair<uint32_t, uint32_t>> set_, cleared_;  // (hero, upgrade)
    void SetUp() override {
        GuestCodeTest::SetUp();
        u_ = std::make_unique<Fakes>();
        // Bits above AL are set, so a caller that tested all of EAX would see every upgrade as on.
        u_->test.body([](const FakeCall& c) { g_eax = 0xAB00 | (upgrade_on(hero_of(c.ecx), c.arg(0)) ? 1 : 0); });
        u_->set.body([this](const FakeCall& c) { set_.push_back({hero_of(c.ecx), c.arg(0)}); });
        u_->clear.body([this](const FakeCall& c) { cleared_.push_back({hero_of(c.ecx), c.arg(0)}); });
    }
    static void plant_block() {
        wr32(GameProgress::kNameFlagsLow, 0x0A0B0C0D);
        wr32(GameProgress::kNameFlagsHigh, 0x1A1B1C1D);
        for (uint32_t h = 1; h <= 4; h++) {
            for (uint32_t j = 0; j < 15; j++) {
                wr8(GameProgress::completed(h, j), static_cast<uint8_t>(h * 16 + j));
                wr32(GameProgress::record(h, j), 0x1000 * h + j);
                wr32(GameProgress::record(h, j) + 4, 0x2000 * h + j);
            }
            wr32(GameProgress::kHeroWords + 4 * (h - 1), 0x3000 + h);
            const uint32_t p = GameProgress::hero_progress(h);
            wr32(p + 0x06C, 0x4000 + h);
            wr32(p + HeroProgress::kBankedPoints, 0x5000 + h);
            wr32(p + HeroProgress::kBankedLevel, 0x6000 + h);
            wr32(p + 0x070, 0x7000 + h);
        }
    }
    // Flattens the block into 2 + 4 * (15 * 3 + 5) = 202 values in a fixed order, so two states
    // compare in one step. The upgrades are not in it; they pass through the fakes.
    static std::vector<uint32_t> block_words() {
        std::vector<uint32_t> v{rd32(GameProgress::kNameFlagsLow), rd32(GameProgress::kNameFlagsHigh)};
        for (uint32_t h = 1; h <= 4; h++) {
            for (uint32_t j = 0; j < 15; j++) {
                v.push_back(rd8(GameProgress::completed(h, j)));
                v.push_back(rd32(GameProgress::record(h, j)));
                v.push_back(rd32(GameProgress::record(h, j) + 4));
            }
            const uint32_t p = GameProgress::hero_progress(h);
            for (uint32_t a : {GameProgress::kHeroWords + 4 * (h - 1), p + 0x06C, p + 0x064, p + 0x074, p + 0x070})
                v.push_back(rd32(a));
        }
        return v;
    }
};

TEST_F(SavedGameStore, StoreThenLoadRestoresTheBlock) {
    plant_block();
    const std::vector<uint32_t> planted = block_words();
    const uint32_t slot = SaveTable::slot(3);
    GuestCall(0x000D2130).args({3}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(slot + SaveSlot::kValid), 1u);
    EXPECT_EQ(rd32(slot), 0x0A0B0C0Du);
    EXPECT_EQ(rd32(slot + 4), 0x1A1B1C1Du);
    for (uint32_t h = 1; h <= 4; h++) {
        SCOPED_TRACE(h);
        // The last level is the tightest check of the layout: for hero 4 it lies at 0x58 + 45 + 14
        // = 0x93, right before the records at 0x94.
        EXPECT_EQ(rd8(slot + 0x58 + 15 * (h - 1) + 14), h * 16 + 14);
        EXPECT_EQ(rd32(slot + 0x94 + 120 * (h - 1) + 8 * 14), 0x1000 * h + 14);
        EXPECT_EQ(rd32(slot + 0x98 + 120 * (h - 1)), 0x2000 * h);
        EXPECT_EQ(rd32(slot + 0x08 + 4 * (h - 1)), 0x4000 + h);
        EXPECT_EQ(rd32(slot + 0x18 + 4 * (h - 1)), 0x5000 + h);
        EXPECT_EQ(rd32(slot + 0x28 + 4 * (h - 1)), 0x6000 + h);
        EXPECT_EQ(rd32(slot + 0x38 + 4 * (h - 1)), 0x3000 + h);
        EXPECT_EQ(rd32(slot + 0x48 + 4 * (h - 1)), 0x7000 + h);
        for (uint32_t u = 0; u < 40; u++)
            ASSERT_EQ(rd8(slot + 0x274 + 40 * (h - 1) + u), upgrade_on(h, u) ? 1u : 0u) << u;
    }
    EXPECT_EQ(u_->test.calls.size(), 160u);
    EXPECT_EQ(rd8(SaveTable::slot(2) + SaveSlot::kBytes - 1), 0u);  // slot 2 untouched
    EXPECT_EQ(rd8(SaveTable::slot(4)), 0u);

    // Spoils what the load should bring back, so a field it skips reads as 0xEE bytes and not as
    // its old, correct value.
    for (uint32_t a = GameProgress::kAddress; a < GameProgress::kAddress + GameProgress::kBytes; a += 4) wr32(a, 0xEEEEEEEE);
    for (uint32_t h = 1; h <= 4; h++)
        for (uint32_t off : {0x06Cu, 0x064u, 0x074u, 0x070u}) wr32(GameProgress::hero_progress(h) + off, 0xEEEEEEEE);
    wr8(GameProgress::kHero, 3);
    wr8(GameProgress::kDifficulty, 2);
    // The slot says 0 and the block says 2, so a load that did restore the difficulty would leave
    // 0.
    wr8(slot + SaveSlot::kDifficulty, 0);
    GuestCall(0x000D2000).args({3}).pops(0).result(Result::None).run();
    EXPECT_EQ(block_words(), planted);
    EXPECT_EQ(rd8(GameProgress::kHero), 1u);
    EXPECT_EQ(rd8(GameProgress::kDifficulty), 2u);  // not restored
    // An upgrade that is off is cleared, not skipped, so the two logs together hold 4 * 40 calls;
    // by the pattern 53 are set and 107 cleared.
    ASSERT_EQ(set_.size() + cleared_.size(), 160u);
    for (const auto& [h, u] : set_) EXPECT_TRUE(upgrade_on(h, u)) << h << " " << u;
    for (const auto& [h, u] : cleared_) EXPECT_FALSE(upgrade_on(h, u)) << h << " " << u;
    // For hero 1 upgrades 0 and 1 give 7 and 8, which 3 does not divide, so the first one set is
    // upgrade 2 with 9.
    EXPECT_EQ(set_.front(), (std::pair<uint32_t, uint32_t>{1, 2}));
}

class SavedGameSettings : public SavedGameStore {
protected:
    struct SettingFakes {
        FakeFn first{0x000C3130, 0}, second{0x000C30E0, 0}, third{0x000C3590, 0}, feedback{0x0001F870, 0};
    };
    std::unique_ptr<SettingFakes> s_;
    void SetUp() override {
        SavedGameStore::SetUp();
        s_ = std::make_unique<SettingFakes>();
        // Float results come back on the FPU stack. 7.9 must become 7 and -0.9 must become 0: both
        // are cut toward zero, where rounding would give 8 and -1.
        s_->first.body([](const FakeCall&) { vavodo_fpush(7.9); });
        s_->second.body([](const FakeCall&) { vavodo_fpush(-0.9); });
        s_->third.returns_eax(0x1234);
        s_->feedback.args(1).body([](const FakeCall& c) { g_eax = 0xFF00 | (c.arg(0) + 0x40); });
        wr32(0x1CB8B4, 3);
        wr8(0x4ACF98, 0x9C);
        wr32(GameProgress::kFlag, 0x0000016D);
        wr8(GameProgress::kDifficulty, 2);
        wr32(GameProgress::kNameFlagsLow, 0x31323334);
        wr32(GameProgress::kNameFlagsHigh, 0x41424344);
    }
};

TEST_F(SavedGameSettings, SettingsBytes) {
    const uint32_t slot = SaveTable::slot(5);
    // The last of the eight bytes is expected as 0, so the planted 0xEE shows whether the routine
    // wrote it.
    for (uint32_t i = 0x320; i < 0x328; i++) wr8(slot + i, 0xEE);
    GuestCall(0x000D0C30).args({slot}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(slot), 0x31323334u);
    EXPECT_EQ(rd32(slot + 4), 0x41424344u);
    const std::vector<uint32_t> want{7, 0, 0x34, 0x9C, 0x43, 0x6D, 2, 0};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd8(slot + 0x320 + i), want[i]) << i;
    EXPECT_EQ(s_->feedback.calls[0].arg(0), 3u);
}

class SaveIntoSlot : public SavedGameSettings {
protected:
    struct SaveFakes {
        FakeFn room{0x000D1030, 0}, clock{0x000E3620, 0}, text{0x0007D6B0, 0}, level{0x0007CFD0, 0},
            prepare{0x000EF740, 12}, select{0x000EFC10, 4}, write{0x000F0180, 0};
    };
    std::unique_ptr<SaveFakes> f_;
    uint32_t level_record_ = 0;
    struct Write {
        uint32_t selected, data, size;
        uint8_t valid, difficulty;
    };
    std::vector<Write> writes_;
    uint32_t selected_ = 0xFFFFFFFF;
    void SetUp() override {
        SavedGameSettings::SetUp();
        f_ = std::make_unique<SaveFakes>();
        f_->clock.body([](const FakeCall&) {
            g_eax = 0x89ABCDEF;
            g_edx = 0x01234567;
        });
        f_->text.args(2).body([](const FakeCall& c) { wr16(c.arg(1), u'S'); });
        f_->level.args(1).body([this](const FakeCall&) { g_eax = level_record_; });
        f_->select.body([this](const FakeCall& c) { selected_ = c.arg(0); });
        // Copies the state at the moment of the write: by then the data address and size must be
        // in the loader, and the slot's valid and settings bytes must be done. Reading them after
        // the save would not prove that order.
        f_->write.body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, kLoader);
            const uint32_t data = rd32(kSaveData);
            writes_.push_back({selected_, data, rd32(kSaveSize), rd8(data + SaveSlot::kValid),
                               rd8(data + SaveSlot::kDifficulty)});
            g_eax = 0xFFFFFF01;
        });
    }
    static uint32_t save(uint32_t s) { return GuestCall(0x000D1500).args({s}).pops(0).result(Result::Al).run().eax & 0xFF; }
};

TEST_F(SaveIntoSlot, NeedsRoomOnlyForANewSavedGame) {
    struct Case {
        const char* name;
        uint32_t room;
        uint8_t valid;
        uint32_t answer;
        size_t writes;
    } cases[] = {
        {"new, no room", 0xFFFFFF00, 0, 0, 0},
        {"existing, no room", 0, 1, 1, 1},
        {"new, room", 1, 0, 1, 1},
        {"existing, room", 0x101, 0x40, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writes_.clear();
        // 0xFFFFFF00 has a zero low byte and so means no room, although the word is nonzero.
        f_->room.returns_eax(c.room);
        // With the read byte set the save leaves the other slots and the marker as they are, so
        // the valid byte planted next still decides between a new and an existing game.
        wr8(SaveTable::kRead, 1);
        wr8(SaveTable::slot(3) + SaveSlot::kValid, c.valid);
        wr32(SaveTable::slot(3) + SaveSlot::kSaveTime, 0x5555);
        EXPECT_EQ(save(3), c.answer);
        ASSERT_EQ(writes_.size(), c.writes);
        if (c.writes == 0) {
            EXPECT_EQ(rd32(SaveTable::slot(3) + SaveSlot::kSaveTime), 0x5555u);
            // This log is not cleared between cases; the check holds because the refused case runs
            // first.
            EXPECT_EQ(f_->prepare.calls.size(), 0u);
            continue;
        }
        const uint32_t slot = SaveTable::slot(3);
        EXPECT_EQ(writes_[0].selected, 3u);
        EXPECT_EQ(writes_[0].data, slot);
        EXPECT_EQ(writes_[0].size, 808u);
        EXPECT_EQ(writes_[0].valid, 1u);
        EXPECT_EQ(writes_[0].difficulty, 2u);  // the settings are in before the write
        EXPECT_EQ(rd32(slot + 0x315), 0x89ABCDEFu);
        EXPECT_EQ(rd32(slot + 0x319), 0x01234567u);
        const FakeCall& prepare = f_->prepare.calls.back();
        EXPECT_EQ(prepare.ecx, kLoader);
        // The buffer that the text routine filled for this slot number is the one passed on as the
        // first argument.
        EXPECT_EQ(prepare.arg(0), f_->text.calls.back().arg(1));
        EXPECT_EQ(f_->text.calls.back().arg(0), 3u);
        EXPECT_EQ(prepare.arg(1), 808u);
    }
}

TEST_F(SaveIntoSlot, FirstSaveWithoutAReadResetsTheTable) {
    f_->room.returns_eax(1);
    // With the read byte 0 the save resets the table first, then fills slot 4 and leaves that
    // slot's address in the marker. The order matters: a reset after the store would clear slot
    // 4's valid byte as it does slot 5's.
    for (uint8_t read : {0, 1}) {
        SCOPED_TRACE(int(read));
        wr8(SaveTable::kRead, read);
        wr32(SaveTable::kMarker, 0);
        wr8(SaveTable::slot(5) + SaveSlot::kValid, 1);
        wr32(SaveTable::slot(5) + SaveSlot::record(2, 2), 0x77);
        EXPECT_EQ(save(4), 1u);
        EXPECT_EQ(rd32(SaveTable::kMarker), read ? 0u : SaveTable::slot(4));
        EXPECT_EQ(rd8(SaveTable::slot(5) + SaveSlot::kValid), read ? 1u : 0u);
        // The reset writes starting values and not just zeros: this record comes out as 3.
        EXPECT_EQ(rd32(SaveTable::slot(5) + SaveSlot::record(2, 2)), read ? 0x77u : 3u);
        EXPECT_EQ(rd8(SaveTable::slot(4) + SaveSlot::kValid), 1u);
    }
}

TEST_F(SaveIntoSlot, LevelNameIndex) {
    const uint32_t record = heap(32), block = heap(64);
    // The display pointer takes two steps: the word at record + 16 leads to the block, and the
    // pointer passed on is 44 bytes into it. When the lookup answers 0, the pointer passed is 0
    // too.
    wr32(record + 16, block);
    struct Case {
        const char* name;
        int32_t furthest;  // -1: nothing completed
        // One past the furthest completed level, so 0 gives 1 and 10 gives 11, but 11 and 12 give
        // themselves. With nothing completed it is 0.
        uint32_t index;
        uint32_t record, display;
    } cases[] = {
        {"none", -1, 0, 0, 0},
        {"level 0", 0, 1, record, block + 44},
        {"level 9", 9, 10, record, block + 44},
        {"level 10", 10, 11, 0, 0},
        {"level 11 stays", 11, 11, record, block + 44},
        {"level 12 stays", 12, 12, record, block + 44},
    };
    f_->room.returns_eax(1);
    wr8(SaveTable::kRead, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t a = GameProgress::kCompleted; a < GameProgress::kCompleted + 60; a++) wr8(a, 0);
        // Stays set in every case, so the first case shows that a completed level 14 alone still
        // gives index 0.
        wr8(GameProgress::completed(3, 14), 1);  // levels 13 and 14 do not count
        if (c.furthest >= 0) wr8(GameProgress::completed(2, static_cast<uint32_t>(c.furthest)), 1);
        level_record_ = c.record;
        EXPECT_EQ(save(8), 1u);
        EXPECT_EQ(f_->level.calls.back().arg(0), c.index);
        EXPECT_EQ(f_->prepare.calls.back().arg(2), c.display);
    }
}

// The entries inside the progress load's loops: nothing enters the routine there.
class SavedGameLoopsDeathTest : public GuestCodeTest {};

// These lie 0x45, 0x50 and 0x78 bytes into the load at 0x000D2000 that the store test calls.
TEST_F(SavedGameLoopsDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x000D2045, 0x000D2050, 0x000D2078}); }

}  // namespace
