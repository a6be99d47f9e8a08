// A stream's segment lists: packets cut into segment entries, lists handed
// to the hardware voices and retired, the service routine and the
// notification handler.
#include <cstdint>
#include <string>
#include <vector>

#include "stream_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how pending packets are cut into segment entries, how two lists take turns on the
// hardware voices, and how played lists are retired. A list holds up to 16 entries, and voice 0x40
// has its list 0 at index 0x800 and list 1 at 0x810. The word at +0x19C counts the lists in
// flight, and +0x198 holds the list whose turn it is to retire. Tests write 1 to a list's notifier
// to report it played, then run the service routine or the handler.
const uint32_t kHigh = 0x00D50000;  // the control word's high half
const uint32_t kFlushed = 0x80004004;

class StreamSegments : public StreamTest {
protected:
    uint32_t first_pending() const { return rd32(voice_ + 0xB0); }
    // Answers the number of bytes placed. The pending list must hold a record, or its head would
    // be passed as one.
    uint32_t place(uint32_t k) { return call(0x0012FC5E, 8, {k, first_pending()}); }
    uint32_t fill(uint32_t k) { return call(0x00130051, 4, {k}); }
    void hand(uint32_t k) { call(0x0012FDBF, 4, {k}); }
    void retire(uint32_t k, uint32_t status) { call(0x0013018A, 8, {k, status}); }
    uint32_t handler() { return call(0x001303DE, 0); }
    static size_t count_of(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

TEST_F(StreamSegments, EntriesEndAtAPhysicalBreak) {
    make_stream(1, 0x0001);
    const uint32_t data = heap(8192, 4096);
    moved_pages_ = {data + 0x1000};
    // 0x100 bytes lie before the page end and 0x100 after it; at 4 bytes a frame that is 0x40
    // frames an entry, and the second address carries the 1 MB shift.
    const uint32_t p = packet(data + 0xF00, 0x200);
    submit(p);
    EXPECT_EQ(segments(), (std::vector<Segment>{{0x800, data + 0xF00, kHigh | 0x40},
                                                {0x801, data + 0x1000 + 0x100000, kHigh | 0x40}}));
    EXPECT_EQ(sent(0x190), (std::vector<uint32_t>{0x800, 0x800}));
    EXPECT_EQ(entries(0), 2u);
    EXPECT_EQ(rd32(list(0) + 12), 0x200u);
    EXPECT_EQ(on_list(list(0)).size(), 1u);
    // The first entry's index shifted left by 8, plus the entry count: 0x800 << 8 | 2.
    EXPECT_EQ(sent(0x320), (std::vector<uint32_t>{0x080002}));
    EXPECT_EQ(notifier(0), 0x80);
    EXPECT_EQ(rd32(voice_ + 0x19C), 1u);
    EXPECT_EQ(rd32(voice_ + 0x198), 0u);
    EXPECT_EQ(scheduled(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(start_->calls.size(), 1u);
}

TEST_F(StreamSegments, EntriesEndAfter0xFFFFFrames) {
    make_stream(1, 0x0001);
    const uint32_t data = heap(0x40000, 4096);
    // 0x40000 bytes are 0x10000 frames, one more than a 16-bit count can hold, so the last frame,
    // at 0xFFFF * 4 = 0x3FFFC, needs its own entry.
    submit(packet(data, 0x40000));
    EXPECT_EQ(segments(), (std::vector<Segment>{{0x800, data, kHigh | 0xFFFF}, {0x801, data + 0x3FFFC, kHigh | 1}}));
}

TEST_F(StreamSegments, ABlockFormatPlacesWholeBlocksOf64Samples) {
    make_stream(1, 0x0001);
    wr16(settings_ + 0x0C, 0x69);
    // One block is 36 bytes and counts as 64 samples, so three blocks give 192.
    wr32(settings_ + 0x14, 36);
    const uint32_t data = heap(4096, 4096);
    submit(packet(data, 36 * 3));
    EXPECT_EQ(segments(), (std::vector<Segment>{{0x800, data, kHigh | 192}}));
}

TEST_F(StreamSegments, APacketOfMoreThan16EntriesCompletesWithTheListHoldingItsEnd) {
    make_stream(1, 0x0001);
    const uint32_t data = heap(20 * 4096, 4096);
    // Moving the odd pages breaks every page boundary, so 20 pages make 20 entries of 4096 / 4 =
    // 1024 frames: 16 fill list 0 and 4 go to list 1.
    for (uint32_t page = 1; page < 20; page += 2) moved_pages_.push_back(data + 4096 * page);
    const uint32_t p = packet(data, 20 * 4096);
    submit(p);
    EXPECT_EQ(entries(0), 16u);
    EXPECT_EQ(entries(1), 4u);
    // The record goes with the list that holds the packet's end, so retiring list 0 must not
    // complete it.
    EXPECT_TRUE(on_list(list(0)).empty());
    EXPECT_EQ(on_list(list(1)).size(), 1u);
    // Progress counts the bytes placed on the earlier list; the final four pages are not added to
    // it.
    EXPECT_EQ(rd32(on_list(list(1))[0] + 0x20), 16u * 4096);
    const std::vector<Segment> s = segments();
    ASSERT_EQ(s.size(), 20u);
    EXPECT_EQ(s[16], (Segment{0x810, data + 16 * 4096, kHigh | 1024}));
    EXPECT_EQ(s[19], (Segment{0x813, data + 19 * 4096 + 0x100000, kHigh | 1024}));
    EXPECT_EQ(rd32(voice_ + 0x19C), 2u);

    set_notifier(0, 1);
    EXPECT_EQ(service(), 1u);
    EXPECT_TRUE(on_list(voice_ + 0xC0).empty());
    EXPECT_EQ(rd32(voice_ + 0x198), 1u);
    set_notifier(1, 1);
    EXPECT_EQ(service(), 1u);
    EXPECT_EQ(on_list(voice_ + 0xC0).size(), 1u);
    call(0x00130133, 0);
    EXPECT_EQ(status_out(p), 0u);
    EXPECT_EQ(size_out(p), 20u * 4096);
}

TEST_F(StreamSegments, OnePacketPerFillWhenTheSettingsAskForIt) {
    for (uint32_t kind : {0x20000000u, 0x40000000u}) {
        make_stream(1, 0x0021);
        // The first row leaves records on these lists, so they are rebuilt for the second.
        self_link(list(0));
        wr32(list(0) + 8, 0);
        self_link(voice_ + 0xB0);
        self_link(voice_ + 0xB8);
        for (uint32_t i = 0; i < kPackets; i++) dsound::append_entry(voice_ + 0xB8, entries_ + 40 * i);
        wr32(settings_ + 0x08, kind);
        const uint32_t data = heap(4096, 4096);
        submit(packet(data, 64));
        submit(packet(data + 64, 64));
        // Both pending packets would fit in 16 entries, so the one left behind shows that the
        // setting ended the fill.
        EXPECT_EQ(fill(0), 1u);
        EXPECT_EQ(on_list(list(0)).size(), 1u) << std::hex << kind;
        EXPECT_EQ(on_list(voice_ + 0xB0).size(), 1u);
        EXPECT_EQ(scheduled().empty(), kind == 0x40000000) << std::hex << kind;
        schedule_->calls.clear();
    }
}

TEST_F(StreamSegments, ThreeHardwareVoicesWaitForRoomForAllTheirWrites) {
    make_stream(3, 0x0021);
    const uint32_t data = heap(4096, 4096);
    submit(packet(data, 48));
    apu_.log.clear();
    apu_.free_space_reads = 0;
    // A frame is 12 bytes, 4 for each voice, so 48 bytes give every voice 4 frames, at addresses 4
    // bytes apart.
    EXPECT_EQ(place(0), 48u);
    // Base index, address and word for each of three voices make nine 4-byte writes; handing over
    // below takes two per voice, hence six.
    EXPECT_EQ(apu_.last_free_space(), 9u * 4);
    EXPECT_EQ(segments(), (std::vector<Segment>{{0x800, data, kHigh | 4},
                                                {0x820, data + 4, kHigh | 4},
                                                {0x840, data + 8, kHigh | 4}}));
    apu_.log.clear();
    apu_.free_space_reads = 0;
    hand(0);
    EXPECT_EQ(apu_.last_free_space(), 6u * 4);
    EXPECT_EQ(sent(0x2F8), (std::vector<uint32_t>{0x40, 0x41, 0x42}));
}

TEST_F(StreamSegments, ListMethodsForAHardwareVoice) {
    // The value is handle * 32 + list * 16, cut to 16 bits, shifted left by 8, plus the count.
    // Handle 0x801 gives 0x10020, cut to 0x0020, so list 0 with 5 entries is 0x002005. Retiring
    // sends the same value with count 0.
    const struct {
        uint16_t h;
        uint32_t list0, list1, retire0, retire1;
    } rows[] = {
        {0x040, 0x080005, 0x081005, 0x080000, 0x081000},
        {0x7F3, 0xFE6005, 0xFE7005, 0xFE6000, 0xFE7000},
        {0x801, 0x002005, 0x003005, 0x002000, 0x003000},
    };
    for (const auto& r : rows) {
        for (uint32_t k = 0; k < 2; k++) {
            make_stream(1, 0x0001);
            wr16(voice_ + 0x0C, r.h);
            wr32(list(k) + 8, 5);
            hand(k);
            const uint32_t method = k == 0 ? 0x320 : 0x35C;
            retire(k, 0);
            EXPECT_EQ(sent(0x2F8), (std::vector<uint32_t>{r.h, r.h})) << std::hex << r.h;
            EXPECT_EQ(sent(method), (std::vector<uint32_t>{k == 0 ? r.list0 : r.list1, k == 0 ? r.retire0 : r.retire1}))
                << std::hex << r.h << " list " << k;
            EXPECT_EQ(rd32(voice_ + 0x19C), 0u);
            EXPECT_EQ(rd32(voice_ + 0x198), 1 - k);
        }
    }
}

TEST_F(StreamSegments, RetiringAnEmptyListChangesNothing) {
    make_stream(1, 0x0003);
    // Without the early exit for an empty list, retiring list 0 would drop this count while
    // another list is in flight.
    wr32(voice_ + 0x19C, 1);
    wr32(voice_ + 0x198, 1);
    retire(0, 0);
    EXPECT_TRUE(apu_.writes().empty());
    EXPECT_EQ(rd32(voice_ + 0x19C), 1u);
    EXPECT_EQ(rd32(voice_ + 0x198), 1u);
}

TEST_F(StreamSegments, NotifierThreeFlushesTheStreamAndIsArmedAgain) {
    make_stream(1, 0x0021);
    const uint32_t p = packet(heap(64), 64);
    submit(p);
    set_notifier(3, 1);
    EXPECT_EQ(handler(), 1u);
    EXPECT_EQ(notifier(3), 0x80);
    EXPECT_EQ(status_out(p), kFlushed);
    EXPECT_TRUE(on_list(voice_ + 0xB0).empty());
}

TEST_F(StreamSegments, TheLastPlayedListStarvesOrStopsTheStream) {
    for (const bool stop_when_drained : {false, true}) {
        make_stream(1, 0x0001);
        // Retiring list 0 in the previous row passed the turn to list 1; it goes back so that the
        // notifier set below matches.
        wr32(voice_ + 0x198, 0);
        vavodo_fill(notifiers_, 0, 64);
        wr32(settings_ + 0x08, 0x40000);
        schedule_->calls.clear();
        submit(packet(heap(4096, 4096), 64));
        EXPECT_EQ(flags() & 3, 3);
        if (stop_when_drained) {
            // Set after the submit, because submitting clears this bit.
            wr16(voice_ + 0x12, flags() | 0x0800);
            wr8(voice_ + 0x65, 0);  // in a processing list: voice-off is sent
        }
        set_notifier(0, 1);
        schedule_->calls.clear();
        apu_.log.clear();
        EXPECT_EQ(handler(), 1u);
        EXPECT_EQ(rd32(voice_ + 0x19C), 0u);
        if (!stop_when_drained) {
            EXPECT_EQ(flags() & 0x0400, 0x0400);
            EXPECT_EQ(sent(0x140), (std::vector<uint32_t>{0x40 | 0x40000}));
            EXPECT_EQ(status(), 0x00060001u);
        } else {
            EXPECT_EQ(flags() & 0x0400, 0);
            EXPECT_EQ(sent(0x128), (std::vector<uint32_t>{0x40}));
            EXPECT_EQ(scheduled(), (std::vector<uint32_t>{0, 1}));
            // Stopping puts the turn back to list 0; retiring alone would have left it at 1.
            EXPECT_EQ(rd32(voice_ + 0x198), 0u);
        }
        // Fresh packet records for the next row.
        self_link(voice_ + 0xB8);
        self_link(voice_ + 0xC0);
        for (uint32_t i = 0; i < kPackets; i++) dsound::append_entry(voice_ + 0xB8, entries_ + 40 * i);
    }
}

TEST_F(StreamSegments, ARemainderShorterThanAFrameWaitsAndIsReportedOnce) {
    make_stream(1, 0x0001);
    testing::internal::CaptureStderr();
    const uint32_t data = heap(4096, 4096);
    const uint32_t odd = packet(data, 6), next = packet(data + 64, 64);
    submit(odd);
    submit(next);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "less than one sample frame"), 1u) << log;
    EXPECT_EQ(segments(), (std::vector<Segment>{{0x800, data, kHigh | 1}}));
    // The 6 bytes hold one 4-byte frame, which is placed, and 2 bytes over. The packet stays first
    // in the queue and holds back the next one until the flush completes both.
    EXPECT_EQ(rd32(first_pending() + 0x20), 4u);
    EXPECT_EQ(on_list(voice_ + 0xB0).size(), 2u);
    call(0x0013024F, 0);
    EXPECT_EQ(status_out(odd), kFlushed);
    EXPECT_EQ(status_out(next), kFlushed);
}

}  // namespace
