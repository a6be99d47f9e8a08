// Notification requests, the music stop, id positions and the two queues of
// requests made before the engine is enabled.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "engine_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;
using namespace sound;

namespace {

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class SoundMusicQueues : public EngineBench {
protected:
    uint32_t name(const std::string& text) {
        const uint32_t at = heap(static_cast<uint32_t>(text.size()) + 1);
        for (size_t i = 0; i < text.size(); i++) wr8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
        return at;
    }
    uint8_t queue_music(uint32_t name_at, uint32_t a1 = 0x101, uint32_t a5 = 0x201) {
        return static_cast<uint8_t>(GuestCall(0x000EB450)
                                        .ecx(kEngine)
                                        .args({a1, 0x02000040, name_at, 77, a5, 1})
                                        .pops(24)
                                        .result(Result::Al)
                                        .run()
                                        .eax);
    }
};

TEST_F(SoundMusicQueues, NotificationRequests) {
    FakeFn notify(0x00134AF8, 0);
    std::vector<std::vector<uint32_t>> requests;
    notify.args(2).returns_eax(0x31).body([&requests](const FakeCall& c) {
        std::vector<uint32_t> r;
        for (uint32_t k = 0; k < 24; k += 4) r.push_back(rd32(c.arg(1) + k));
        requests.push_back(r);
    });
    wr32(kEngine + engine::kSoundBank, 0x02AB0000);
    EXPECT_EQ(GuestCall(0x000EB2F0).ecx(kEngine).args({9}).pops(4).result(Result::Eax).run().eax, 0x31u);
    GuestCall(0x000EB340).ecx(kEngine).args({12}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(notify.calls[0].arg(0), kContext);
    EXPECT_EQ(requests[0], (std::vector<uint32_t>{0x00020001, 0x02AB0000, 9, 0, 0, 0}));
    EXPECT_EQ(requests[1], (std::vector<uint32_t>{0x00020000, 0x02AB0000, 12, 0, 0, 0}));
}

TEST_F(SoundMusicQueues, StopTheMusic) {
    FakeFn flush(0x00134B72, 0), stop_all(0x00134C45, 0), print(0x000E3CA0, 0);
    flush.args(2).returns_eax(0);
    stop_all.args(4).returns_eax(0x66);
    print.args(1);
    wr8(kEngine + engine::kMusicHold, 1);
    wr32(kEngine + engine::kHeldMusic, 5);
    // Before the start-up: the hold cleared, nothing stopped.
    EXPECT_EQ(GuestCall(0x000EB3F0).ecx(kEngine).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 0u);
    EXPECT_EQ(stop_all.calls.size(), 0u);
    wr32(kEngine + engine::kSoundBankBlock, 0x02100000);
    wr32(kEngine + engine::kSoundBank, 0x02AB0000);
    EXPECT_EQ(GuestCall(0x000EBE50).pops(0).result(Result::Eax).run().eax, 0x66u);
    EXPECT_EQ(stop_all.calls[0].args, (std::vector<uint32_t>{0x02AB0000, 0xFFFFFFFF, 2, 0}));
    EXPECT_EQ(flush.calls[1].args, (std::vector<uint32_t>{kContext, 0}));
    // A failed flush prints and keeps the hold.
    flush.returns_eax(0x80000000);
    wr8(kEngine + engine::kMusicHold, 1);
    GuestCall(0x000EB3F0).ecx(kEngine).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 1u);
    ASSERT_EQ(print.calls.size(), 1u);
    EXPECT_EQ(print.calls[0].arg(0), 0x17D2B0u);
    EXPECT_EQ(stop_all.calls.size(), 1u);
}

TEST_F(SoundMusicQueues, IdPositions) {
    const uint32_t list = heap(8 * 3), out = heap(4);
    const uint32_t ids[3][2] = {{40, 3}, {41, 0x34}, {42, 0x33}};
    for (uint32_t k = 0; k < 3; k++) {
        wr32(list + 8 * k, ids[k][0]);
        wr32(list + 8 * k + 4, ids[k][1]);
    }
    wr32(kEngine + engine::kIdListFirst, list);
    wr32(kEngine + engine::kIdListCount, 3);
    wr32(kEngine + engine::kSoundCount, 0x34);
    auto find = [&](uint32_t id) {
        return GuestCall(0x000EAA30).ecx(kEngine).args({id, out}).pops(8).result(Result::Al).run().eax & 0xFF;
    };
    EXPECT_EQ(find(40), 1u);
    EXPECT_EQ(rd32(out), 3u);
    EXPECT_EQ(find(42), 1u);  // the last valid position, 0x33
    EXPECT_EQ(rd32(out), 0x33u);
    EXPECT_EQ(find(41), 0u);  // at the count: outside the sound table
    EXPECT_EQ(rd32(out), 0xFFFFFFFFu);
    EXPECT_EQ(find(43), 0u);
    EXPECT_EQ(find(0xFFFFFFFF), 0u);
    wr32(kEngine + engine::kIdListCount, 2);
    EXPECT_EQ(find(42), 0u);  // past the list's count
}

TEST_F(SoundMusicQueues, MusicQueueHoldsFourAndRefusesTheFifth) {
    const uint32_t piece = name("MUSIC_A");
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(queue_music(piece), 1u) << k;
    const uint32_t record = kEngine + engine::kMusicQueue + 272 * 3;
    EXPECT_EQ(rd8(record), 1u);  // the byte arguments' low bytes
    EXPECT_EQ(rd32(record + 4), 0x02000040u);
    EXPECT_EQ(rd8(record + 8), 'M');
    EXPECT_EQ(rd8(record + 8 + 7), 0u);
    EXPECT_EQ(rd32(record + 0x108), 77u);
    EXPECT_EQ(rd8(record + 0x10C), 1u);
    EXPECT_EQ(rd8(record + 0x10D), 1u);
    EXPECT_EQ(rd32(kEngine + engine::kMusicQueueCount), 4u);
    // The fifth would write over the count and the direct flag.
    wr8(kEngine + engine::kDirect, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(queue_music(piece), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SOUND] music request queue full\n");
    EXPECT_EQ(rd32(kEngine + engine::kMusicQueueCount), 4u);
    EXPECT_EQ(rd8(kEngine + engine::kDirect), 0u);
}

TEST_F(SoundMusicQueues, MusicRequestNameIsCutAtTheRecord) {
    struct Case {
        size_t length, kept;
    };
    for (const Case c : {Case{254, 254}, Case{255, 255}, Case{256, 255}, Case{400, 255}}) {
        wr32(kEngine + engine::kMusicQueueCount, 0);
        wr32(kEngine + engine::kMusicQueue + 272, 0x5A5A5A5A);  // the next record stays
        queue_music(name(std::string(c.length, 'N')));
        const uint32_t text = kEngine + engine::kMusicQueue + 8;
        size_t n = 0;
        while (n < 300 && rd8(text + static_cast<uint32_t>(n))) n++;
        EXPECT_EQ(n, c.kept) << c.length;
        EXPECT_EQ(rd32(kEngine + engine::kMusicQueue + 0x108), 77u) << c.length;
        EXPECT_EQ(rd32(kEngine + engine::kMusicQueue + 272), 0x5A5A5A5Au);
    }
}

TEST_F(SoundMusicQueues, RampQueueHoldsThirtyTwo) {
    auto queue = [](uint32_t which) {
        GuestCall(0x000EB390).ecx(kEngine).args({bits(0.5f), bits(2.0f), 1, which}).pops(16).result(Result::None).run();
    };
    for (uint32_t k = 0; k < 32; k++) queue(k);
    const uint32_t last = kEngine + engine::kRampQueue + 16 * 31;
    EXPECT_EQ(rdf(last), 0.5f);
    EXPECT_EQ(rdf(last + 4), 2.0f);
    EXPECT_EQ(rd32(last + 8), 1u);
    EXPECT_EQ(rd32(last + 12), 31u);
    EXPECT_EQ(rd32(kEngine + engine::kRampQueueCount), 32u);
    testing::internal::CaptureStderr();
    queue(99);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SOUND] ramp request queue full\n");
    EXPECT_EQ(rd32(kEngine + engine::kRampQueueCount), 32u);
    EXPECT_EQ(rd32(kEngine + engine::kEnvironment), 0xFFFFFFFFu);  // the next field untouched
}

}  // namespace

// Reserved names answer from the image table without the sound bank; other
// names go to the bank, whose failure leaves -1 even where it wrote.
TEST_F(SoundMusicQueues, SoundIndexOfAName) {
    FakeFn find(0x00134BD8, 0);
    find.args(3).body([](const FakeCall& c) {
        wr32(c.arg(2), 0x1234);
        g_eax = rd8(c.arg(1)) == 'g' ? 0 : 0x80004005u;
    });
    std::vector<uint32_t> reserved;
    for (uint32_t k = 0; k < 6; k++) {
        reserved.push_back(name("res" + std::to_string(k)));
        ImagePlanter().words(0x1D7D78 + 8 * k, {reserved.back(), 0x701 + 3 * k});
    }
    wr32(kEngine + engine::kSoundBank, 0x02AB0000);
    const uint32_t out = heap(4);
    struct Case {
        std::string text;
        uint8_t al;
        uint32_t index;
        size_t bank_calls;
    };
    const Case cases[] = {
        {"res0", 1, 0x701, 0}, {"res5", 1, 0x710, 0}, {"res", 0, 0xFFFFFFFFu, 1},
        {"res50", 0, 0xFFFFFFFFu, 1}, {"good", 1, 0x1234, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        find.calls.clear();
        wr32(out, 0x55);
        const uint32_t al =
            GuestCall(0x000EA990).ecx(kEngine).args({name(k.text), out}).pops(8).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, k.al);
        EXPECT_EQ(rd32(out), k.index);
        ASSERT_EQ(find.calls.size(), k.bank_calls);
        if (k.bank_calls != 0) {
            EXPECT_EQ(find.calls[0].arg(0), 0x02AB0000u);
            EXPECT_EQ(find.calls[0].arg(2), out);
        }
    }
}
