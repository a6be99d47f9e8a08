// A voice leaving its processor voice list: the processor's hardware voice
// links and list registers mended around it, and the hand-over of a voice
// that reached its end to the completion processing.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// List 1 of a manager holding voices A (handles 0x50, 0x51), B (0x60) and
// C (0x70, 0x71) in that order; the processor's links run A0 A1 B0 C0 C1.
// The list's registers are planted at odd offsets.
class VoiceList : public DSoundTest {
protected:
    static constexpr uint32_t kTop = 0xFE801234, kCurrent = 0xFE801238, kNext = 0xFE80123C, kList = 1;
    void SetUp() override {
        DSoundTest::SetUp();
        build_list();
    }
    // A fresh manager, descriptor array and three voices, for each case.
    void build_list() {
        voices_.clear();
        ImagePlanter().u32(0x00133F5C + 12 * kList, 0x1234).u32(0x00133F60 + 12 * kList, 0x1238)
            .u32(0x00133F64 + 12 * kList, 0x123C);
        manager_ = heap(0x7E0);
        vavodo_fill(manager_, 0, 0x7E0);
        for (uint32_t k = 0; k < 3; k++) self_link(manager_ + 0x728 + 8 * k);
        self_link(manager_ + 0x740);
        descriptors_ = heap(128 * 256);
        wr32(0x00134860, descriptors_);
        const std::vector<std::vector<uint32_t>> handles{{0x50, 0x51}, {0x60}, {0x70, 0x71}};
        uint32_t previous = 0;
        for (const auto& hs : handles) {
            const uint32_t voice = heap(0x90);
            vavodo_fill(voice, 0, 0x90);
            wr32(voice + 0x08, manager_);
            wr8(voice + 0x64, static_cast<uint8_t>(hs.size()));
            wr8(voice + 0x65, kList);
            for (uint32_t i = 0; i < 3; i++) wr16(voice + 0x0C + 2 * i, i < hs.size() ? hs[i] : 0xFFFF);
            for (uint32_t h : hs) {
                if (previous) wr32(link(previous), 0xABCD0000 | h);
                previous = h;
            }
            const uint32_t playback = heap(64);
            vavodo_fill(playback, 0, 64);
            wr32(voice + 0x68, playback);
            append(manager_ + 0x728 + 8 * kList, voice + 0x4C);
            self_link(voice + 0x54);
            voices_.push_back(voice);
        }
        wr32(link(0x71), 0xABCDFFFF);
    }
    uint32_t link(uint32_t h) const { return descriptors_ + 128 * h + 124; }
    static void self_link(uint32_t entry) {
        wr32(entry, entry);
        wr32(entry + 4, entry);
    }
    static void append(uint32_t head, uint32_t entry) {
        const uint32_t tail = rd32(head + 4);
        wr32(entry, head);
        wr32(entry + 4, tail);
        wr32(tail, entry);
        wr32(head + 4, entry);
    }
    void leave(uint32_t voice, uint32_t notify) { GuestCall(0x0012D830).ecx(voice).args({notify}).pops(4).run(); }

    uint32_t manager_ = 0, descriptors_ = 0;
    std::vector<uint32_t> voices_;  // A, B, C
    ApuRecorder apu_;
};

TEST_F(VoiceList, LinksAndRegistersAreMendedAroundTheLeavingVoice) {
    const struct {
        const char* name;
        uint32_t voice;  // 0 A, 1 B, 2 C
        uint32_t current, next;
        std::vector<std::pair<uint32_t, uint32_t>> links;  // changed links of the others: handle, low half
        Writes writes;
    } cases[] = {
        {"first", 0, 0x60, 0x70, {}, {{kTop, 0x60}}},
        {"middle", 1, 0x50, 0x51, {{0x51, 0x70}}, {}},
        {"last", 2, 0x50, 0x51, {{0x60, 0xFFFF}}, {}},
        {"middle and current", 1, 0x60, 0x70, {{0x51, 0x70}}, {{kCurrent, 0x70}, {kNext, 0x71}}},
        {"last and current", 2, 0x71, 0x50, {{0x60, 0xFFFF}}, {{kCurrent, 0xFFFF}, {kNext, 0x50}}},
        {"first and next", 0, 0x70, 0x51, {}, {{kTop, 0x60}, {kNext, 0x60}}},
        {"last and next", 2, 0x60, 0x70, {{0x60, 0xFFFF}}, {{kNext, 0x50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build_list();
        apu_.values = {{kTop, 0x50}, {kCurrent, c.current}, {kNext, c.next}};
        apu_.log.clear();
        std::vector<uint32_t> before;
        for (uint32_t h : {0x50, 0x51, 0x60, 0x70, 0x71}) before.push_back(rd32(link(h)));
        const uint32_t voice = voices_[c.voice];
        wr16(voice + 0x12, 0x8003);
        leave(voice, 0);
        EXPECT_EQ(apu_.writes(), c.writes);
        size_t k = 0;
        for (uint32_t h : {0x50u, 0x51u, 0x60u, 0x70u, 0x71u}) {
            SCOPED_TRACE(testing::Message() << std::hex << h);
            bool own = false;
            for (uint32_t i = 0; i < rd8(voice + 0x64); i++) own |= rd16(voice + 0x0C + 2 * i) == h;
            uint32_t expected = before[k++];
            if (own) expected = 0xABCD0000 | h;
            for (const auto& l : c.links)
                if (l.first == h) expected = (expected & 0xFFFF0000) | l.second;
            EXPECT_EQ(rd32(link(h)), expected);
        }
        // Out of the manager's list, self-linked, in no list.
        EXPECT_EQ(rd32(voice + 0x4C), voice + 0x4C);
        EXPECT_EQ(rd8(voice + 0x65), 0xFF);
        uint32_t walked = 0;
        for (uint32_t e = rd32(manager_ + 0x728 + 8 * kList); e != manager_ + 0x728 + 8 * kList; e = rd32(e)) {
            EXPECT_NE(e, voice + 0x4C);
            ASSERT_LT(++walked, 3u);
        }
        EXPECT_EQ(walked, 2u);
        // A stopping voice only loses its stopping bit.
        EXPECT_EQ(rd16(voice + 0x12), 0x0003);
        EXPECT_EQ(rd8(rd32(voice + 0x68) + 63), 0);
    }
    // Also with every other flag set.
    build_list();
    apu_.values = {{kTop, 0x50}, {kCurrent, 0x50}, {kNext, 0x51}};
    wr16(voices_[1] + 0x12, 0xFFFF);
    leave(voices_[1], 1);
    EXPECT_EQ(rd16(voices_[1] + 0x12), 0x7FFF);
    EXPECT_EQ(rd8(rd32(voices_[1] + 0x68) + 63), 0);
}

// The low half of a link word alone names the next voice: with C0's link
// 0xABCDFFFF (no next voice in its low half, the high half set), B leaving
// as the current voice makes C0 current and the next register wraps to the
// top. A mask that kept a high bit or lost any of the low sixteen would see
// a next voice there.
TEST_F(VoiceList, TheLowHalfOfALinkAloneEndsTheList) {
    wr32(link(0x70), 0xABCDFFFF);
    apu_.values = {{kTop, 0x50}, {kCurrent, 0x60}, {kNext, 0x70}};
    apu_.log.clear();
    const uint32_t voice = voices_[1];
    wr16(voice + 0x12, 0x8003);
    leave(voice, 0);
    EXPECT_EQ(apu_.writes(), (Writes{{kCurrent, 0x70}, {kNext, 0x50}}));
}

TEST_F(VoiceList, AVoiceAtItsEndGoesToTheCompletionListWhenAsked) {
    const struct {
        const char* name;
        uint32_t notify;
        uint16_t flags;
    } cases[] = {{"notify", 1, 0x0003}, {"no notice", 0, 0x0003}, {"every flag but the stopping one", 1, 0x7FFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build_list();
        SlotFake insert_dpc(kSlotInsertDpc, 12);
        insert_dpc.returns_eax(1);
        wr32(manager_ + 0x758, 0x3);
        const uint32_t voice = voices_[1];
        wr16(voice + 0x12, c.flags);
        leave(voice, c.notify);
        EXPECT_EQ(rd8(rd32(voice + 0x68) + 63), 1);
        EXPECT_EQ(rd16(voice + 0x12), c.flags);
        EXPECT_EQ(rd8(voice + 0x65), 0xFF);
        const uint32_t head = manager_ + 0x740;
        if (c.notify) {
            EXPECT_EQ(rd32(head), voice + 0x54);
            EXPECT_EQ(rd32(head + 4), voice + 0x54);
            EXPECT_EQ(rd32(voice + 0x54), head);
            EXPECT_EQ(rd32(voice + 0x58), head);
            EXPECT_EQ(rd32(manager_ + 0x758), 0x43u);
            ASSERT_EQ(insert_dpc.calls.size(), 1u);
            EXPECT_EQ(insert_dpc.calls[0].args, (std::vector<uint32_t>{manager_ + 0x768, 0, 0}));
        } else {
            EXPECT_EQ(rd32(head), head);
            EXPECT_EQ(rd32(voice + 0x54), voice + 0x54);
            EXPECT_EQ(rd32(manager_ + 0x758), 0x3u);
            EXPECT_TRUE(insert_dpc.calls.empty());
        }
    }
}

}  // namespace
