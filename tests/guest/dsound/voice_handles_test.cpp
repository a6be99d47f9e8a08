// Hardware voice handles: allocation by kind, freeing, the reservation
// count, and freeing a voice's hardware voices with their descriptors.
#include <cstdint>
#include <string>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// The status that allocation and reservation both answer when they refuse a voice; a success
// answers 0.
const uint32_t kNoVoices = 0x88780032;

// A manager with its two free counts (192 2D, 64 3D) and an empty owner
// table, and a voice of c hardware voices on 2D or 3D settings.
class VoiceHandles : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        fresh_manager();
    }
    // A new manager and descriptor array, for each case of a table.
    void fresh_manager() {
        // The owner table starts at +0x328 with one 4-byte entry per handle, so 256 handles end at
        // +0x728, where the manager's voice lists begin.
        manager_ = heap(0x7E0);
        // A zero owner entry marks a free handle, so clearing the block frees the whole table.
        vavodo_fill(manager_, 0, 0x7E0);
        free2d_ = heap(4);
        free3d_ = heap(4);
        wr32(free2d_, 192);
        wr32(free3d_, 64);
        // The manager reaches its free counts through pointers, which lets a test set a count that
        // disagrees with the owner table.
        wr32(manager_ + 0x2F8, free2d_);
        wr32(manager_ + 0x2FC, free3d_);
        // One 128-byte descriptor for each of the 256 handles, found through a global pointer
        // rather than through the manager.
        descriptors_ = heap(128 * 256);
        wr32(0x00134860, descriptors_);
    }
    uint32_t make_voice(uint32_t count, bool three_d) {
        const uint32_t settings = heap(0xC0), voice = heap(0x90);
        vavodo_fill(settings, 0, 0xC0);
        // Bit 0x10 in this settings word makes the voice 3D; the 2D settings carry another bit and
        // leave that one clear.
        wr32(settings + 8, three_d ? 0x10 : 0x2000);
        vavodo_fill(voice, 0, 0x90);
        wr32(voice + 0x08, manager_);
        wr32(voice + 0x78, settings);
        wr8(voice + 0x64, static_cast<uint8_t>(count));
        // 0xFFFF means no handle. Zero would not do, because 0 is the first 3D handle.
        for (uint32_t i = 0; i < 3; i++) wr16(voice + 0x0C + 2 * i, 0xFFFF);
        return voice;
    }
    uint32_t allocate(uint32_t voice) {
        return GuestCall(0x0012C51F).ecx(manager_).args({voice}).pops(4).result(Result::Eax).run().eax;
    }
    void free_handles(uint32_t voice) { GuestCall(0x0012C5B3).ecx(manager_).args({voice}).pops(4).run(); }
    // An entry holds the address of the voice that owns the handle, or 0 when it is free.
    uint32_t owner(uint32_t h) const { return rd32(manager_ + 0x328 + 4 * h); }
    uint16_t handle(uint32_t voice, uint32_t i) const { return rd16(voice + 0x0C + 2 * i); }

    uint32_t manager_ = 0, free2d_ = 0, free3d_ = 0, descriptors_ = 0;
};

// 3D voices draw from handles 0 to 63 and 2D voices from 64 to 255. With one 2D handle owned, a
// voice of three gets 65, 66 and 67.
TEST_F(VoiceHandles, EachKindTakesTheLowestFreeHandlesOfItsRange) {
    const struct {
        const char* name;
        bool three_d;
        uint32_t count, taken_before;  // handles of the range already owned
        uint32_t first;                // the first handle given
    } cases[] = {
        {"3D, one voice", true, 1, 0, 0},
        {"3D, three voices after two owned", true, 3, 2, 2},
        {"2D, two voices", false, 2, 0, 64},
        {"2D, three voices after one owned", false, 3, 1, 65},
        {"3D, its last handle", true, 1, 63, 63},
        {"2D, its last handle", false, 1, 191, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_manager();
        const uint32_t start = c.three_d ? 0 : 64, other = make_voice(1, c.three_d);
        // Only the table is filled here and the free count stays at its full value, so the count
        // checks below compare with the value read before allocation. With 63 entries owned, the
        // 3D count still goes from 64 to 63.
        for (uint32_t k = 0; k < c.taken_before; k++) wr32(manager_ + 0x328 + 4 * (start + k), other);
        const uint32_t counter = c.three_d ? free3d_ : free2d_, before = rd32(counter);
        const uint32_t voice = make_voice(c.count, c.three_d);
        EXPECT_EQ(allocate(voice), 0u);
        for (uint32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(handle(voice, i), c.first + i) << i;
            EXPECT_EQ(owner(c.first + i), voice) << i;
        }
        for (uint32_t i = c.count; i < 3; i++) EXPECT_EQ(handle(voice, i), 0xFFFF) << i;
        EXPECT_EQ(rd32(counter), before - c.count);
        EXPECT_EQ(rd32(manager_ + 0x324), 0u);  // busy count back
        EXPECT_EQ(irql(), 0);

        // Freeing must undo all that allocation did: the voice's handle slots, the owner entries
        // and the count of its own kind.
        free_handles(voice);
        for (uint32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(handle(voice, i), 0xFFFF) << i;
            EXPECT_EQ(owner(c.first + i), 0u) << i;
        }
        EXPECT_EQ(rd32(counter), before);
        EXPECT_EQ(rd32(c.three_d ? free2d_ : free3d_), c.three_d ? 192u : 64u) << "the other kind's count";
    }
}

TEST_F(VoiceHandles, TooFewFreeOrATableThatDisagreesChangesNothing) {
    const struct {
        const char* name;
        bool three_d;
        uint32_t free_count;
        bool table_full;  // every entry of the range owned but one, whatever the count says
    } cases[] = {
        {"3D count too low", true, 2, false},
        {"2D count too low", false, 0, false},
        {"3D table full, count says 64", true, 64, true},
        {"2D table full, count says 192", false, 192, true},
    };
    std::string logs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_manager();
        const uint32_t counter = c.three_d ? free3d_ : free2d_;
        wr32(counter, c.free_count);
        const uint32_t other = make_voice(1, c.three_d), start = c.three_d ? 0 : 64, end = c.three_d ? 64 : 256;
        // Together with the write below, this leaves just the last handle of the range free, 63
        // for 3D or 255 for 2D, while the count still promises enough for three.
        if (c.table_full)
            for (uint32_t h = start; h < end; h++) wr32(manager_ + 0x328 + 4 * h, other);
        // Leave one free entry so a partial take has something to give back.
        if (c.table_full) wr32(manager_ + 0x328 + 4 * (end - 1), 0);
        // This word directly follows the last owner entry, so a search that ran past handle 255
        // and stored an owner there would change it.
        const uint32_t list_head = rd32(manager_ + 0x728);
        // Three handles are wanted. In the full-table cases one can be taken before the search
        // fails, and it has to be returned.
        const uint32_t voice = make_voice(3, c.three_d);
        // A flag set beforehand shows that a refusal leaves the voice's flags alone.
        wr16(voice + 0x12, 0x0010);
        testing::internal::CaptureStderr();
        EXPECT_EQ(allocate(voice), kNoVoices);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(counter), c.free_count);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(handle(voice, i), 0xFFFF) << i;
        EXPECT_EQ(owner(end - 1), 0u);  // a partial take was given back
        EXPECT_EQ(rd16(voice + 0x12), 0x0010);
        EXPECT_EQ(rd32(manager_ + 0x728), list_head);  // nothing written past the table
        EXPECT_EQ(rd32(manager_ + 0x324), 0u);
        // A count that is too low is an ordinary refusal and logs nothing; just the disagreement
        // between count and table is reported.
        if (!c.table_full) { EXPECT_EQ(log.find("[DSOUND]"), std::string::npos) << log; }
        logs += log;
    }
    // The disagreement is reported once in the process.
    const std::string line = "[DSOUND] hardware voice table holds fewer free 3D handles than its count says; none given\n";
    // The expected line names 3D because the full 3D table comes before the full 2D one in the
    // cases; swapping them would matter here.
    EXPECT_NE(logs.find(line), std::string::npos) << logs;
    // First and last occurrence at the same position means the report appears a single time across
    // the joined logs.
    EXPECT_EQ(logs.find("[DSOUND] hardware voice table"), logs.rfind("[DSOUND] hardware voice table")) << logs;
}

// The count at +0x7DC grows by the voice's number of hardware voices and may reach 29 but not pass
// it: 26 + 3 is accepted, while 27 + 3 would make 30 and leaves 27.
TEST_F(VoiceHandles, ReservationStopsAtTwentyNine) {
    const struct {
        uint32_t reserved, count;
        uint32_t eax, after;
    } cases[] = {
        {26, 3, 0, 29},
        {27, 3, kNoVoices, 27},
        {0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reserved << " + " << c.count);
        wr32(manager_ + 0x7DC, c.reserved);
        const uint32_t voice = make_voice(c.count, false);
        EXPECT_EQ(GuestCall(0x0012CAAD).ecx(manager_).args({voice}).pops(4).result(Result::Eax).run().eax, c.eax);
        EXPECT_EQ(rd32(manager_ + 0x7DC), c.after);
        // The release subtracts without asking whether the reservation succeeded, so the refused
        // case drops from 27 to 24. Callers must pair it with a successful reservation.
        GuestCall(0x0012CAD4).ecx(manager_).args({voice}).pops(4).run();
        EXPECT_EQ(rd32(manager_ + 0x7DC), c.after - c.count);
    }
}

// Flag bit 0x0001 marks a voice that holds hardware voices. Without it the routine changes
// nothing, even though this voice does own handles 64 and 65.
TEST_F(VoiceHandles, FreeingHardwareVoicesClearsTheirDescriptorsAndLinksThemToThemselves) {
    const struct {
        const char* name;
        uint16_t flags;
        bool freed;
    } cases[] = {
        {"held stream voice", 0x8013, true},
        {"held, started", 0x0203, true},
        {"not held", 0x0012, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_manager();
        const uint32_t voice = make_voice(2, false);
        ASSERT_EQ(allocate(voice), 0u);
        // Three descriptors are filled for two handles; the third, handle 66, is a guard against
        // clearing too far.
        vavodo_fill(descriptors_ + 128 * 64, 0x5A, 128 * 3);
        wr16(voice + 0x12, c.flags);
        wr32(voice + 0x68, 0x01234567);
        wr32(voice + 0x6C, 0x89ABCDEF);
        GuestCall(0x0012D3CC).ecx(voice).run();
        EXPECT_EQ(irql(), 0);
        for (uint32_t h = 64; h < 66; h++) {
            // The first 31 words are cleared; the last one, at +124, is the link and is checked
            // apart. It must hold the handle itself, since a zero there would name handle 0.
            for (uint32_t k = 0; k < 31; k++)
                ASSERT_EQ(rd32(descriptors_ + 128 * h + 4 * k), c.freed ? 0u : 0x5A5A5A5Au) << h << " " << k;
            EXPECT_EQ(rd32(descriptors_ + 128 * h + 124), c.freed ? h : 0x5A5A5A5Au) << h;
        }
        EXPECT_EQ(rd32(descriptors_ + 128 * 66), 0x5A5A5A5Au);  // the next descriptor untouched
        // Of the flags, 0x0010 alone survives the freeing: 0x8013 becomes 0x0010 and 0x0203
        // becomes 0.
        EXPECT_EQ(rd16(voice + 0x12), c.freed ? c.flags & 0x0010 : c.flags);
        EXPECT_EQ(rd32(voice + 0x68), c.freed ? 0u : 0x01234567u);
        EXPECT_EQ(rd32(voice + 0x6C), c.freed ? 0u : 0x89ABCDEFu);
        EXPECT_EQ(handle(voice, 0), c.freed ? 0xFFFF : 64);
        EXPECT_EQ(owner(64), c.freed ? 0u : voice);
        // Both handles return to the count when freed; otherwise it stays at 192 - 2 = 190.
        EXPECT_EQ(rd32(free2d_), c.freed ? 192u : 190u);
    }
}

}  // namespace
