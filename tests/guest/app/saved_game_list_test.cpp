// The saved-game table against a faked file layer: the reset, the list
// state, the listing steps and the room fallback, the furthest level, and
// reading one or all saved games into their slots.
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

using namespace vavodo_test;
using app::GameProgress;
using app::SaveSlot;
using app::SaveTable;

namespace VAVODO_TEST_FILE {

// Tests the table of ten save slots with the file layer faked. Listing asks the loader to list and
// then to step. Reading selects a saved game, points the loader's data and size words at a slot
// and starts the read, so those words and the selection must be in place before the read call. The
// read-all routine first resets the table and afterwards sets the byte at kRead, which the list
// routines clear again. The furthest-level search works on the slots' completed bytes.
const uint32_t kLoader = 0x6B9AC0, kSaveData = kLoader + 0x21882C, kSaveSize = kLoader + 0x218830;

class SavedGameList : public GuestCodeTest {
protected:
    struct Fakes {
        FakeFn list{0x000EFD70, 4}, step{0x000EFB50, 0}, enumerate{0x000EF9A0, 0}, select{0x000EFC10, 4},
            read{0x000EFFF0, 4}, room{0x000D1030, 0};
    };
    std::unique_ptr<Fakes> f_;
    // The loader's state at the moment of one read. It has to be captured inside the fake, because
    // the next read overwrites the same words.
    struct Read {
        uint32_t selected, data, size, difficulty9;
    };
    std::vector<Read> reads_;
    uint32_t selected_ = 0xFFFFFFFF;
    void SetUp() override {
        GuestCodeTest::SetUp();
        f_ = std::make_unique<Fakes>();
        f_->enumerate.args(1);
        f_->select.body([this](const FakeCall& c) { selected_ = c.arg(0); });
        f_->read.body([this](const FakeCall& c) {
            EXPECT_NE(c.arg(0), 0u);
            // The byte at 0x326 in slot 9 is 1 after a reset and 0xA5 after fill_table, so it
            // tells whether the reset came before this read.
            reads_.push_back({selected_, rd32(kSaveData), rd32(kSaveSize), rd8(SaveTable::slot(9) + 0x326)});
            g_eax = 0x77;
        });
    }
    // Calls with arguments that the caller cleans up. For Result::Al the upper 24 bits are masked
    // off, because such a routine may leave anything in them.
    static uint32_t call(uint32_t address, std::vector<uint32_t> args = {}, Result r = Result::Eax) {
        const uint32_t v = GuestCall(address).args(args).pops(0).result(r).run().eax;
        return r == Result::Al ? (v & 0xFF) : v;
    }
    // Fills the slots with a value that a reset never leaves, so a byte the reset skips is
    // noticed.
    static void fill_table() {
        for (uint32_t i = 0; i < SaveSlot::kBytes * SaveTable::kCount; i++) wr8(SaveTable::kSlots + i, 0xA5);
    }
    // A reset slot is zero apart from the difficulty, which is 1, and the records, where the first
    // byte of each 8 is 3: a little-endian word 3 followed by a zero word.
    static void expect_reset() {
        for (uint32_t s = 0; s < SaveTable::kCount; s++)
            for (uint32_t off = 0; off < SaveSlot::kBytes; off++) {
                uint32_t want = 0;
                if (off == SaveSlot::kDifficulty) want = 1;
                if (off >= SaveSlot::kRecords && off < SaveSlot::kUpgrades && (off - SaveSlot::kRecords) % 8 == 0) want = 3;
                ASSERT_EQ(rd8(SaveTable::slot(s) + off), want) << "slot " << s << " +" << std::hex << off;
            }
    }
};

TEST_F(SavedGameList, ResetMakesEverySlotInvalid) {
    fill_table();
    wr8(SaveTable::slot(9) + SaveSlot::kBytes, 0x3C);  // the word past the table stays
    call(0x000D0BD0, {}, Result::None);
    expect_reset();
    EXPECT_EQ(rd8(SaveTable::slot(9) + SaveSlot::kBytes), 0x3Cu);
}

TEST_F(SavedGameList, ListState) {
    // 0x81 shows that the byte is returned as it stands, not turned into 0 or 1.
    wr8(SaveTable::kRead, 0x81);
    EXPECT_EQ(call(0x000D0B40, {}, Result::Al), 0x81u);
    wr32(SaveTable::kListWord, 0xFFFFFFFF);
    EXPECT_EQ(call(0x000D0B30), 0u);
    EXPECT_EQ(rd8(SaveTable::kRead), 0u);
    EXPECT_EQ(rd32(SaveTable::kListWord), 0u);
    EXPECT_EQ(call(0x000D0B40, {}, Result::Al), 0u);

    wr8(SaveTable::kRead, 1);
    f_->step.returns_eax(0x55);
    // This entry steps without listing first. It clears the read byte, sets the marker and returns
    // the step's answer.
    EXPECT_EQ(call(0x000D0B70), 0x55u);
    EXPECT_EQ(rd8(SaveTable::kRead), 0u);
    EXPECT_EQ(rd32(SaveTable::kMarker), 0x4A9170u);
    ASSERT_EQ(f_->step.calls.size(), 1u);
    EXPECT_EQ(f_->step.calls[0].ecx, kLoader);
    EXPECT_EQ(f_->list.calls.size(), 0u);

    f_->step.returns_eax(0x66);
    // This entry lists with argument 1 and then steps; the order is checked by sequence number.
    EXPECT_EQ(call(0x000D0B50), 0x66u);
    ASSERT_EQ(f_->list.calls.size(), 1u);
    EXPECT_EQ(f_->list.calls[0].ecx, kLoader);
    EXPECT_EQ(f_->list.calls[0].arg(0), 1u);
    ASSERT_EQ(f_->step.calls.size(), 2u);
    EXPECT_LT(f_->list.calls[0].seq, f_->step.calls[1].seq);
}

TEST_F(SavedGameList, StorageOpensOrHasRoom) {
    // A nonzero step answer is enough, and the room test is then not called. The step is tested as
    // a whole word, since 0x100 counts although its low byte is 0, while the room answer counts by
    // its low byte, so 0xFFFFFF00 means no room. The result is always 0 or 1.
    struct Case {
        const char* name;
        uint32_t step, room, answer;
        size_t room_calls;
    } cases[] = {
        {"listed", 1, 0, 1, 0},
        {"listed, any nonzero", 0x100, 0, 1, 0},
        {"not listed, room", 0, 1, 1, 1},
        {"not listed, room in al only", 0, 0xFFFFFF01, 1, 1},
        {"not listed, no room", 0, 0xFFFFFF00, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f_->room.calls.clear();
        f_->list.calls.clear();
        f_->step.returns_eax(c.step);
        f_->room.returns_eax(c.room);
        EXPECT_EQ(call(0x000D11C0, {0xDEAD}), c.answer);
        EXPECT_EQ(f_->room.calls.size(), c.room_calls);
        ASSERT_EQ(f_->list.calls.size(), 1u);
        EXPECT_EQ(f_->list.calls[0].arg(0), 1u);
    }
}

TEST_F(SavedGameList, FurthestLevel) {
    // The answer is the highest level from 0 to 12 completed by any of the four heroes, or -1 for
    // none. Levels 13 and 14 are ignored, so {2, 5}, {3, 10}, {1, 14} gives 10.
    struct Case {
        const char* name;
        uint32_t s;
        std::vector<std::pair<uint32_t, uint32_t>> completed;  // (hero, level)
        int32_t furthest;
    } cases[] = {
        {"none", 4, {}, -1},
        {"only 13 and 14", 4, {{1, 13}, {2, 14}, {4, 13}}, -1},
        {"hero 1 level 0", 4, {{1, 0}}, 0},
        {"hero 4 level 12", 4, {{4, 12}, {1, 3}}, 12},
        {"the highest of all heroes", 4, {{2, 5}, {3, 10}, {1, 14}}, 10},
        {"slot 9", 9, {{3, 11}}, 11},
        {"slot 10 is none", 10, {{1, 2}}, -1},
        {"slot 0xFFFFFFFF is none", 0xFFFFFFFF, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call(0x000D0BD0, {}, Result::None);
        // For a slot number past 9 the bytes go into slot 9. A routine that clamped the number
        // would then find level 2 for slot 10 instead of -1.
        const uint32_t slot = SaveTable::slot(c.s <= 9 ? c.s : 9);
        // 0x80 rather than 1 shows that any nonzero byte counts as completed.
        for (const auto& [h, j] : c.completed) wr8(slot + SaveSlot::completed(h, j), 0x80);
        EXPECT_EQ(static_cast<int32_t>(call(0x000D1210, {c.s})), c.furthest);
    }
}

TEST_F(SavedGameList, ReadsEverySavedGameIntoItsSlot) {
    // The counts lie around the table's limit of 10. 0xFFFFFFFF must act as a large unsigned count
    // and give 10 reads, not as -1 and give none.
    for (uint32_t n : {0u, 1u, 3u, 10u, 11u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        fill_table();
        reads_.clear();
        f_->select.calls.clear();
        wr8(SaveTable::kRead, 0);
        // A different size is planted so that the 808 seen by each read must have been written by
        // the routine.
        wr32(kSaveSize, 8192);
        f_->enumerate.returns_eax(n);
        EXPECT_EQ(call(0x000D1260), 1u);
        EXPECT_EQ(rd8(SaveTable::kRead), 1u);
        ASSERT_EQ(f_->enumerate.calls.size() >= 1, true);
        EXPECT_EQ(f_->enumerate.calls.back().ecx, kLoader);
        EXPECT_EQ(f_->enumerate.calls.back().arg(0), 0u);
        const uint32_t kept = n < 10 ? n : 10;
        ASSERT_EQ(reads_.size(), kept);
        for (uint32_t i = 0; i < kept; i++) {
            EXPECT_EQ(reads_[i].selected, i);
            EXPECT_EQ(reads_[i].data, SaveTable::slot(i));
            EXPECT_EQ(reads_[i].size, 808u);
            EXPECT_EQ(reads_[i].difficulty9, 1u);  // reset before the reads
            EXPECT_EQ(f_->select.calls[i].ecx, kLoader);
        }
        // With no saved games the reset still has to happen, and the read byte is set to 1 all the
        // same.
        if (n == 0) expect_reset();
    }
}

TEST_F(SavedGameList, ReadsOneSavedGame) {
    wr32(kSaveSize, 8192);
    // Reading a single game returns the file layer's own answer, 0x77 from the fake, while reading
    // them all returns 1.
    EXPECT_EQ(call(0x000D0B90, {6}), 0x77u);
    ASSERT_EQ(reads_.size(), 1u);
    EXPECT_EQ(reads_[0].selected, 6u);
    EXPECT_EQ(reads_[0].data, SaveTable::slot(6));
    EXPECT_EQ(reads_[0].size, 808u);
    EXPECT_EQ(f_->read.calls[0].ecx, kLoader);
}

TEST_F(SavedGameList, ProgressNameFlags) {
    const uint32_t out = heap(8);
    // Two different words show that the pair is copied with the low word first.
    wr32(GameProgress::kNameFlagsLow, 0x0F1E2D3C);
    wr32(GameProgress::kNameFlagsHigh, 0x4B5A6978);
    call(0x000D2820, {out}, Result::None);
    EXPECT_EQ(rd32(out), 0x0F1E2D3Cu);
    EXPECT_EQ(rd32(out + 4), 0x4B5A6978u);
}

}  // namespace
