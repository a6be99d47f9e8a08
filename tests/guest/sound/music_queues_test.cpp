// Notification requests, the music stop, id positions and the two queues of
// requests made before the engine is enabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <string>

#include "engine_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Base fixture for the queue tests and, through inheritance, for the set-load and music-request
// fixtures below, which reuse its name helper and extend its SetUp.
class SoundMusicQueues : public EngineBench {
protected:
    // Copies the text into guest memory and returns its address. The block is one byte longer than
    // the text and that byte is not written, so the string ends properly only because the bench's
    // heap hands out zeroed memory.
    uint32_t name(const std::string& text) {
        const uint32_t at = heap(static_cast<uint32_t>(text.size()) + 1);
        for (size_t i = 0; i < text.size(); i++) wr8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
        return at;
    }
    // Makes one music request and returns al. The defaults 0x101 and 0x201 carry bits above the
    // low byte on purpose: the record must keep just the low byte of each, which is 1 in both
    // cases. Six argument words make the 24 bytes the callee pops.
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
    FakeFn notify(0x00134AF8, 8);
    std::vector<std::vector<uint32_t>> requests;
    // The six request words are copied out while the call runs, because the recorded arguments
    // hold just the request's address and its memory may be reused once the call returns.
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
    // The two entries differ in the first word, 0x00020001 against 0x00020000. Both put the sound
    // bank in the second word and the caller's argument in the third, and leave the rest zero.
    EXPECT_EQ(requests[0], (std::vector<uint32_t>{0x00020001, 0x02AB0000, 9, 0, 0, 0}));
    EXPECT_EQ(requests[1], (std::vector<uint32_t>{0x00020000, 0x02AB0000, 12, 0, 0, 0}));
}

TEST_F(SoundMusicQueues, StopTheMusic) {
    FakeFn flush(0x00134B72, 8), stop_all(0x00134C45, 16), print(0x000E3CA0, 0);
    flush.args(2).returns_eax(0);
    stop_all.args(4).returns_eax(0x66);
    print.args(1);
    wr8(kEngine + engine::kMusicHold, 1);
    wr32(kEngine + engine::kHeldMusic, 5);
    // Before the start-up: the hold cleared, nothing stopped.
    EXPECT_EQ(GuestCall(0x000EB3F0).ecx(kEngine).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 0u);
    EXPECT_EQ(stop_all.calls.size(), 0u);
    // The block and the bank are set together, so this test does not tell which of the two the
    // stop looks at before it goes on.
    wr32(kEngine + engine::kSoundBankBlock, 0x02100000);
    wr32(kEngine + engine::kSoundBank, 0x02AB0000);
    // This entry takes no ecx and finds the engine itself. It hands back the result of the stop
    // call, 0x66 from the fake.
    EXPECT_EQ(GuestCall(0x000EBE50).pops(0).result(Result::Eax).run().eax, 0x66u);
    EXPECT_EQ(stop_all.calls[0].args, (std::vector<uint32_t>{0x02AB0000, 0xFFFFFFFF, 2, 0}));
    // Index 1 asks for a second flush by now: the stop before the start-up flushes too, although
    // it has no bank to stop.
    EXPECT_EQ(flush.calls[1].args, (std::vector<uint32_t>{kContext, 0}));
    // A failed flush prints and keeps the hold.
    flush.returns_eax(0x80000000);
    // The hold is set again because the earlier stops cleared it; without this the check that a
    // failed flush keeps it could not pass.
    wr8(kEngine + engine::kMusicHold, 1);
    GuestCall(0x000EB3F0).ecx(kEngine).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 1u);
    ASSERT_EQ(print.calls.size(), 1u);
    EXPECT_EQ(print.calls[0].arg(0), 0x17D2B0u);
    // Still one call, the one from the successful stop: the flush comes first, and its failure
    // ends the stop before the bank is touched.
    EXPECT_EQ(stop_all.calls.size(), 1u);
}

TEST_F(SoundMusicQueues, IdPositions) {
    const uint32_t list = heap(8 * 3), out = heap(4);
    // Each list entry is two words, an id and its position in the sound table. With a count of
    // 0x34 the valid positions run from 0 to 0x33, so id 42 sits on the last valid one and id 41
    // just past it.
    const uint32_t ids[3][2] = {{40, 3}, {41, 0x34}, {42, 0x33}};
    for (uint32_t k = 0; k < 3; k++) {
        wr32(list + 8 * k, ids[k][0]);
        wr32(list + 8 * k + 4, ids[k][1]);
    }
    wr32(kEngine + engine::kIdListFirst, list);
    wr32(kEngine + engine::kIdListCount, 3);
    wr32(kEngine + engine::kSoundCount, 0x34);
    // Returns al for a lookup that leaves the position in out. The same out word serves each call,
    // so the -1 read after a refused id must have been written over the 0x33 of the lookup before.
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
    // The third pair stays in memory, so the shorter count alone must hide id 42, which was found
    // a moment ago.
    wr32(kEngine + engine::kIdListCount, 2);
    EXPECT_EQ(find(42), 0u);  // past the list's count
}

TEST_F(SoundMusicQueues, MusicQueueHoldsFourAndRefusesTheFifth) {
    const uint32_t piece = name("MUSIC_A");
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(queue_music(piece), 1u) << k;
    // The fourth record, at index 3. A record is 272 (0x110) bytes: the first byte argument at 0,
    // a word at 4, the name from 8 up to 0x108, a word at 0x108 and two byte arguments at 0x10C
    // and 0x10D.
    const uint32_t record = kEngine + engine::kMusicQueue + 272 * 3;
    EXPECT_EQ(rd8(record), 1u);  // the byte arguments' low bytes
    EXPECT_EQ(rd32(record + 4), 0x02000040u);
    EXPECT_EQ(rd8(record + 8), 'M');
    // "MUSIC_A" has seven characters, so its terminator is at offset 7 of the name field.
    EXPECT_EQ(rd8(record + 8 + 7), 0u);
    EXPECT_EQ(rd32(record + 0x108), 77u);
    EXPECT_EQ(rd8(record + 0x10C), 1u);
    EXPECT_EQ(rd8(record + 0x10D), 1u);
    EXPECT_EQ(rd32(kEngine + engine::kMusicQueueCount), 4u);
    // The fifth would write over the count and the direct flag.
    wr8(kEngine + engine::kDirect, 0);
    // The capture goes round the refused call alone. Comparing the whole captured text also shows
    // that the call printed nothing else.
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
    // The name field is 256 bytes, 0x108 less 8, so it holds 255 characters and a terminator.
    // Lengths 254 and 255 are kept whole; 256 and 400 are both cut to 255.
    for (const Case c : {Case{254, 254}, Case{255, 255}, Case{256, 255}, Case{400, 255}}) {
        // With the count back at zero each case writes record 0, the record the checks below read.
        wr32(kEngine + engine::kMusicQueueCount, 0);
        wr32(kEngine + engine::kMusicQueue + 272, 0x5A5A5A5A);  // the next record stays
        queue_music(name(std::string(c.length, 'N')));
        const uint32_t text = kEngine + engine::kMusicQueue + 8;
        // The scan stops at 300, beyond the field, so a lost terminator shows up as a wrong length
        // and not as an endless read.
        size_t n = 0;
        while (n < 300 && rd8(text + static_cast<uint32_t>(n))) n++;
        EXPECT_EQ(n, c.kept) << c.length;
        // This word lies right behind the name field, so an overlong copy or a terminator written
        // one byte too far would change it.
        EXPECT_EQ(rd32(kEngine + engine::kMusicQueue + 0x108), 77u) << c.length;
        EXPECT_EQ(rd32(kEngine + engine::kMusicQueue + 272), 0x5A5A5A5Au);
    }
}

TEST_F(SoundMusicQueues, RampQueueHoldsThirtyTwo) {
    // The requests differ in their last argument alone, so that word tells which request landed in
    // which record.
    auto queue = [](uint32_t which) {
        GuestCall(0x000EB390).ecx(kEngine).args({bits(0.5f), bits(2.0f), 1, which}).pops(16).result(Result::None).run();
    };
    for (uint32_t k = 0; k < 32; k++) queue(k);
    // Records are 16 bytes: two floats and two words. The last is at index 31 and must carry 31,
    // which shows that requests are stored in the order they came.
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

// Reserved names answer from the image table without the sound bank; other
// names go to the bank, whose failure leaves -1 even where it wrote.
TEST_F(SoundMusicQueues, SoundIndexOfAName) {
    FakeFn find(0x00134BD8, 12);
    // The fake bank writes 0x1234 in either case but succeeds just for names that begin with 'g'.
    // A failed lookup must therefore replace the written index with -1 to pass.
    find.args(3).body([](const FakeCall& c) {
        wr32(c.arg(2), 0x1234);
        g_eax = rd8(c.arg(1)) == 'g' ? 0 : 0x80004005u;
    });
    std::vector<uint32_t> reserved;
    for (uint32_t k = 0; k < 6; k++) {
        reserved.push_back(name("res" + std::to_string(k)));
        // The image table has six entries of 8 bytes, a name address and an index. Indexes go up
        // by 3 from 0x701, so entry 5 holds 0x701 + 15 = 0x710.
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
    // "res" is a prefix of the reserved names and "res50" begins with one. Both must go to the
    // bank, which shows that a reserved name is matched whole.
    const Case cases[] = {
        {"res0", 1, 0x701, 0}, {"res5", 1, 0x710, 0}, {"res", 0, 0xFFFFFFFFu, 1},
        {"res50", 0, 0xFFFFFFFFu, 1}, {"good", 1, 0x1234, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        find.calls.clear();
        // 0x55 is none of the expected indexes nor -1, so a lookup that left the output alone
        // would be noticed.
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

// The sound-set load over faked audio streams and files.
class SoundSetLoad : public SoundMusicQueues {
protected:
    static constexpr uint32_t kFile = 0x0000F11E;
    struct Fakes {
        FakeFn flush{0x00134B72, 8}, stop_all{0x00134C45, 16}, release_bank{0x00134BAD, 4},
            release_wave{0x00134A1F, 8}, close{0x000F9C1D, 4}, open{0x000F9A92, 28}, stream{0x001349E0, 12},
            read{0x000EAA90, 0}, create{0x0013499D, 16}, work{0x00135CAB, 0}, notify{0x00134AF8, 8},
            take{0x00134B33, 12}, rebuild{0x000E9C20, 0}, leave{0x000E78D0, 0}, print{0x000E3CA0, 0};
    };
    std::unique_ptr<Fakes> fk;  // made after the fixture has cleared the test overrides
    std::vector<std::string> opened;
    int pending = 0;  // notifications failing before one is taken

    void SetUp() override {
        SoundMusicQueues::SetUp();
        fk = std::make_unique<Fakes>();
        // The set name goes into these formats. For "level" they give the wave-bank path
        // d:\w_level.bin, the sound-bank path d:\b_level.bin and the table key klevel.
        ImagePlanter()
            .cstr(0x17D244, "d:\\w_%s.bin")
            .cstr(0x17D22C, "d:\\b_%s.bin")
            .cstr(0x17D078, "k%s");
        // Zero is the success result for these calls. The open, the read and the ready check get
        // bodies of their own below, because they must hand back a handle, a size or a changing
        // result.
        for (FakeFn* f : {&fk->flush, &fk->stop_all, &fk->release_bank, &fk->release_wave, &fk->close,
                          &fk->stream, &fk->create, &fk->work, &fk->notify, &fk->rebuild, &fk->leave, &fk->print})
            f->returns_eax(0);
        fk->flush.args(2);
        fk->stop_all.args(4);
        fk->release_bank.args(1);
        fk->release_wave.args(2);
        fk->stream.args(3);
        // The read reports its size through the third argument and success in al. The size 0x2A00
        // comes back later as the third argument of the bank's creation.
        fk->read.args(3).body([](const FakeCall& c) {
            wr32(c.arg(2), 0x2A00);
            g_eax = 1;
        });
        fk->create.args(4);
        fk->notify.args(2);
        fk->leave.args(1);
        fk->print.args(2);
        fk->open.args(7).body([this](const FakeCall& c) {
            opened.push_back(text(c.arg(0)));
            g_eax = kFile;
        });
        // With pending at 3 the first three calls fail and the fourth succeeds; from then on the
        // counter is at or below zero and each further call succeeds.
        fk->take.args(3).body([this](const FakeCall&) { g_eax = pending-- > 0 ? 0x80004005u : 0; });
        wr32(kEngine + engine::kSoundBankBlock, 0x02EE0000);
        wr32(kEngine + engine::kIdListBlock, 0x02ED0000);
        wr32(kEngine + engine::kWorkBlock, 0x02F80000);
        wr32(0x1D7E84, 0);
        // Fills the 15 entries of the set table with a name no test loads, so a set matches only
        // where a test plants its key.
        for (uint32_t k = 0; k < 15; k++) ImagePlanter().words(0x1D6378 + 12 * k, {name("other"), 1, 2});
    }
    static std::string text(uint32_t at) {
        std::string s;
        for (uint8_t c; (c = rd8(at)) != 0; at++) s += static_cast<char>(c);
        return s;
    }
    uint8_t load(const std::string& set) {
        return static_cast<uint8_t>(
            GuestCall(0x000EAC20).ecx(kEngine).args({name(set)}).pops(4).result(Result::Al).run().eax);
    }
};

// After a start-up without its work memory no set loads and nothing is read.
TEST_F(SoundSetLoad, WithoutWorkMemoryNothingLoads) {
    for (uint32_t at : {engine::kIdListBlock, engine::kSoundBankBlock, engine::kWorkBlock}) {
        // Each block is put back after its round, so exactly one is missing at a time and each is
        // shown to be needed by itself.
        const uint32_t kept = rd32(kEngine + at);
        wr32(kEngine + at, 0);
        EXPECT_EQ(load("level"), 0u) << std::hex << at;
        EXPECT_EQ(GuestCall(0x000EBEC0).args({name("level")}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        wr32(kEngine + at, kept);
    }
    EXPECT_EQ(fk->flush.calls.size() + fk->open.calls.size(), 0u);
}

TEST_F(SoundSetLoad, LoadsOnceAndPicksTheLaterSetEntry) {
    // Two entries carry the same key, at index 3 and at index 9. The load must end with the values
    // of the later one, 7 and 0x02550000.
    ImagePlanter().words(0x1D6378 + 12 * 3, {name("klevel"), 5, 0x02440000});
    ImagePlanter().words(0x1D6378 + 12 * 9, {name("klevel"), 7, 0x02550000});
    // Made-up handles of an earlier set. With them in place the load has something to release and
    // close before it opens the new files.
    wr32(kEngine + engine::kSoundBank, 0x02990000);  // a previous set
    wr32(kEngine + engine::kWaveBank, 0x02980000);
    wr32(kEngine + engine::kStreaming, 0x0000F00D);
    wr8(kEngine + engine::kMusicHold, 1);
    EXPECT_EQ(load("level"), 1);
    // The old set is stopped, released and closed before the new file opens. The work call runs
    // once after the bank's creation and again before the ready check, and the two rebuilds come
    // last.
    EXPECT_EQ(call_order({&fk->flush, &fk->stop_all, &fk->release_bank, &fk->release_wave, &fk->close, &fk->open,
                          &fk->stream, &fk->read, &fk->create, &fk->work, &fk->notify, &fk->take, &fk->rebuild}),
              (std::vector<uint32_t>{0x00134B72, 0x00134C45, 0x00134BAD, 0x00134A1F, 0x000F9C1D, 0x000F9A92,
                                     0x001349E0, 0x000EAA90, 0x0013499D, 0x00135CAB, 0x00134AF8, 0x00135CAB,
                                     0x00134B33, 0x000E9C20, 0x000E9C20}));
    EXPECT_EQ(fk->close.calls[0].arg(0), 0x0000F00Du);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "d:\\w_level.bin");
    // The first argument is compared with itself, since it is a guest address that the test cannot
    // know; the path behind it is checked as text above.
    EXPECT_EQ(fk->open.calls[0].args,
              (std::vector<uint32_t>{fk->open.calls[0].arg(0), 0x80000000u, 1, 0, 3, 0x60000000u, 0}));
    EXPECT_EQ(text(fk->read.calls[0].arg(0)), "d:\\b_level.bin");
    EXPECT_EQ(fk->create.calls[0].arg(1), 0x02EE0000u);
    EXPECT_EQ(fk->create.calls[0].arg(2), 0x2A00u);
    EXPECT_EQ(rd32(kEngine + engine::kStreaming), kFile);
    EXPECT_EQ(rd32(kEngine + engine::kStreaming + 8), 100u);
    EXPECT_EQ(rd32(kEngine + engine::kStreaming + 12), 50u);
    EXPECT_EQ(fk->rebuild.calls[0].ecx, 0x6B2D60u);
    EXPECT_EQ(fk->rebuild.calls[1].ecx, 0x6B3234u);
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 0);
    EXPECT_EQ(rd32(0x1D7E38), 7u);
    EXPECT_EQ(rd32(0x6B2D10), 0x02550000u);
    EXPECT_EQ(rdf(0x1D7E84), 1.0f);
    EXPECT_EQ(text(kEngine + engine::kWaveBankPath), "d:\\w_level.bin");
    // The same set again: nothing is called.
    fk->flush.calls.clear();
    EXPECT_EQ(load("level"), 0);
    EXPECT_TRUE(fk->flush.calls.empty());
    // Another set, absent from the table: no stream names.
    EXPECT_EQ(load("town"), 1);
    EXPECT_EQ(rd32(0x1D7E38), 0u);
    EXPECT_EQ(rd32(0x6B2D10), 0u);
}

// A wave bank that never reports ready holds the load for 10,000 work
// steps after the first, then the load carries on.
TEST_F(SoundSetLoad, ReadyWaitIsBounded) {
    for (int fails : {3, 10000, 1 << 30}) {
        SCOPED_TRACE(fails);
        // The load recognises a set by this stored path. Emptying it makes "level" count as new;
        // otherwise the second round would return 0 without doing anything.
        wr8(kEngine + engine::kWaveBankPath, 0);
        pending = fails;
        fk->take.calls.clear();
        fk->rebuild.calls.clear();
        EXPECT_EQ(load("level"), 1);
        // Three failures take 4 checks and 10,000 take 10,001, the last one successful. With 1 <<
        // 30 all 10,001 checks fail, yet the load still returns 1.
        EXPECT_EQ(fk->take.calls.size(), static_cast<size_t>(std::min(fails, 10000) + 1));
        EXPECT_EQ(fk->rebuild.calls.size(), 2u);
    }
}

TEST_F(SoundSetLoad, FatalSteps) {
    // One step to fail, the address of the text it prints and the path given to the leave call:
    // the sound bank's when leaves_with_b is set, the wave bank's otherwise. The printed path is
    // the wave bank's in each of the three cases.
    struct Case {
        FakeFn* failing;
        uint32_t text;
        bool leaves_with_b;
    };
    const Case cases[] = {{&fk->stream, 0x17D128, false}, {&fk->create, 0x17D0D8, true}, {&fk->notify, 0x17D080, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        wr8(kEngine + engine::kWaveBankPath, 0);
        k.failing->returns_eax(0x80004005u);
        fk->print.calls.clear();
        fk->leave.calls.clear();
        fk->rebuild.calls.clear();
        EXPECT_EQ(load("level"), 0);
        // Back to success before the next case, so that each case fails at its own step and not at
        // an earlier one.
        k.failing->returns_eax(0);
        ASSERT_EQ(fk->print.calls.size(), 1u);
        EXPECT_EQ(fk->print.calls[0].arg(0), k.text);
        EXPECT_EQ(text(fk->print.calls[0].arg(1)), "d:\\w_level.bin");
        ASSERT_EQ(fk->leave.calls.size(), 1u);
        EXPECT_EQ(text(fk->leave.calls[0].arg(0)), k.leaves_with_b ? "d:\\b_level.bin" : "d:\\w_level.bin");
        EXPECT_TRUE(fk->rebuild.calls.empty());
        // A failed load must leave no path behind, or a second try at the same set would be taken
        // for one already loaded.
        EXPECT_EQ(text(kEngine + engine::kWaveBankPath), "");
    }
    // The sound-bank file not read: the bank's failure, and no bank made of
    // what the block held before.
    wr8(kEngine + engine::kWaveBankPath, 0);
    fk->read.body([](const FakeCall& c) {
        wr32(c.arg(2), 0);
        // The upper bits are set while al is 0, so a load that tested the whole of eax would
        // wrongly take this for success.
        g_eax = 0x2A00;  // al 0
    });
    fk->create.calls.clear();
    fk->print.calls.clear();
    fk->leave.calls.clear();
    EXPECT_EQ(load("level"), 0);
    EXPECT_TRUE(fk->create.calls.empty());
    ASSERT_EQ(fk->print.calls.size(), 1u);
    EXPECT_EQ(fk->print.calls[0].arg(0), 0x17D0D8u);
    EXPECT_EQ(text(fk->leave.calls.at(0).arg(0)), "d:\\b_level.bin");
    EXPECT_EQ(text(kEngine + engine::kWaveBankPath), "");
    // The open fails: text and leave with the wave-bank path; the flush fails: text only.
    fk->open.body([](const FakeCall&) { g_eax = 0xFFFFFFFFu; });
    fk->print.calls.clear();
    fk->leave.calls.clear();
    EXPECT_EQ(load("level"), 0);
    ASSERT_EQ(fk->print.calls.size(), 1u);
    EXPECT_EQ(fk->print.calls[0].arg(0), 0x17D188u);
    EXPECT_EQ(text(fk->leave.calls.at(0).arg(0)), "d:\\w_level.bin");
    // The path is not reset here. Reaching the flush at all shows that the failed open left none
    // stored, and since the flush runs before the open, the failing open does not get in the way.
    fk->flush.returns_eax(0x80000000u);
    fk->print.calls.clear();
    fk->leave.calls.clear();
    EXPECT_EQ(load("level"), 0);
    ASSERT_EQ(fk->print.calls.size(), 1u);
    EXPECT_EQ(fk->print.calls[0].arg(0), 0x17D1D8u);
    EXPECT_TRUE(fk->leave.calls.empty());
}

// The engine's own load: the same body on the engine at 0x6B4550.
TEST_F(SoundSetLoad, PlainLoadUsesTheEngine) {
    EXPECT_EQ(GuestCall(0x000EBEC0).args({name("level")}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(text(kEngine + engine::kWaveBankPath), "d:\\w_level.bin");
    // The second call finds the path stored by the first and returns 0, so both calls worked on
    // the same engine.
    EXPECT_EQ(GuestCall(0x000EBEC0).args({name("level")}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
}

// The music request over a faked sound bank: names found by the built index
// lookup, starts and notifications faked.
class SoundMusicRequest : public SoundMusicQueues {
protected:
    struct Fakes {
        FakeFn find{0x00134BD8, 12}, start{0x00134C0B, 20}, notify{0x00134AF8, 8}, print{0x000E3CA0, 0};
    };
    std::unique_ptr<Fakes> fk;
    std::vector<std::string> looked_up;
    // The names the faked bank knows, with their indexes; a name missing here fails the lookup
    // with -1.
    std::map<std::string, uint32_t> sounds;
    uint32_t bank = 0;

    void SetUp() override {
        SoundMusicQueues::SetUp();
        fk = std::make_unique<Fakes>();
        // The reserved-name table is filled with a name no request uses, so each lookup reaches
        // the faked bank and is recorded in looked_up.
        for (uint32_t k = 0; k < 6; k++) ImagePlanter().words(0x1D7D78 + 8 * k, {name("reserved"), 0});
        ImagePlanter().cstr(0x17D3C4, "_m").cstr(0x17D3B8, "_secondopt").cstr(0x17D300, "_seconds");
        fk->find.args(3).body([this](const FakeCall& c) {
            std::string s;
            for (uint32_t at = c.arg(1); rd8(at) != 0; at++) s += static_cast<char>(rd8(at));
            looked_up.push_back(s);
            const auto it = sounds.find(s);
            wr32(c.arg(2), it != sounds.end() ? it->second : 0xFFFFFFFFu);
            g_eax = it != sounds.end() ? 0 : 0x80004005u;
        });
        fk->start.args(5).returns_eax(0);
        fk->notify.args(2).returns_eax(0);
        fk->print.args(2);
        bank = heap(0x4D4);
        wr32(kEngine + engine::kSoundBank, 0x02AB0000);
    }
    // Makes a request with ten argument words, 40 bytes for the callee to pop. The fixed 44 turns
    // up again as the third argument of the main part's start.
    uint8_t request(uint32_t base, uint32_t a1, uint32_t a5, uint32_t a6, uint32_t out7, uint32_t out8) {
        return static_cast<uint8_t>(GuestCall(0x000EBF10)
                                        .ecx(kEngine)
                                        .args({a1, bank, base, 44, a5, a6, out7, out8, 0, 0})
                                        .pops(40)
                                        .result(Result::Al)
                                        .run()
                                        .eax);
    }
};

TEST_F(SoundMusicRequest, QueuedModeFillsBothIndexes) {
    sounds = {{"tune_m", 31}, {"tune_secondopt", 32}};
    wr8(kEngine + engine::kDirect, 0);
    const uint32_t out7 = heap(4), out8 = heap(4);
    // With a1 and a5 at 1 the names looked up are "tune_m" and "tune_secondopt". The call returns
    // 0 although the request was queued, so the result says whether music started, not whether the
    // request was taken.
    EXPECT_EQ(request(name("tune"), 1, 1, 1, out7, out8), 0);
    EXPECT_EQ(rd32(kEngine + engine::kMusicQueueCount), 1u);
    EXPECT_EQ(rd32(out7), 31u);
    EXPECT_EQ(rd32(out8), 32u);
    EXPECT_TRUE(fk->start.calls.empty());
}

TEST_F(SoundMusicRequest, DirectModeStartsBothPartsAndHoldsKindTwo) {
    sounds = {{"tune", 5}, {"tune_seconds", 6}};
    wr8(kEngine + engine::kDirect, 1);
    // The word at 0x48 is the kind that brings the hold into play. The fields at 0x191 and 0x198
    // start out nonzero so that their clearing can be seen.
    wr32(bank + 0x48, 2);
    wr8(bank + 0x191, 1);
    wr32(bank + 0x198, 77);
    const uint32_t out7 = heap(4), out8 = heap(4);
    EXPECT_EQ(request(name("tune"), 0, 0, 1, out7, out8), 1);
    ASSERT_EQ(fk->start.calls.size(), 2u);
    // The second part starts first, with 0 as its third argument, and the main part follows with
    // 44. With a1 and a5 at 0 the names are the plain base and the base with "_seconds".
    EXPECT_EQ(fk->start.calls[0].args, (std::vector<uint32_t>{0x02AB0000, 6, 0, 1, 0}));
    EXPECT_EQ(fk->start.calls[1].args, (std::vector<uint32_t>{0x02AB0000, 5, 44, 1, 0}));
    EXPECT_EQ(rd32(out7), 5u);
    EXPECT_EQ(rd32(out8), 6u);
    EXPECT_EQ(fk->notify.calls.size(), 4u);
    EXPECT_EQ(rd8(bank + 0x191), 0);
    EXPECT_EQ(rd32(bank + 0x198), 0u);
    EXPECT_EQ(rd8(kEngine + engine::kMusicHold), 1);
    EXPECT_EQ(rd32(kEngine + engine::kHeldMusic), 5u);
    EXPECT_EQ(rd32(kEngine + 0x2EA0), bank);
    // Held: the next request for a kind-2 bank does nothing.
    fk->start.calls.clear();
    EXPECT_EQ(request(name("tune"), 0, 0, 1, out7, out8), 0);
    EXPECT_TRUE(fk->start.calls.empty());
    // A failing main start prints its text.
    wr8(kEngine + engine::kMusicHold, 0);
    fk->start.returns_eax(0x80000000u);
    // With a6 at 0 no second part is asked for, so the one printed text belongs to the main part.
    EXPECT_EQ(request(name("tune"), 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(fk->print.calls.size(), 1u);
    EXPECT_EQ(fk->print.calls[0].arg(0), 0x17D30Cu);
}

// Names are built in 128-byte buffers: at most 127 characters with the
// suffix, the base cut first.
TEST_F(SoundMusicRequest, LongNamesAreCutAtTheBuffer) {
    wr8(kEngine + engine::kDirect, 1);
    // "_m" takes two characters: a base of 125 gives exactly 127 and stays whole, while 126 and
    // 200 are cut to 125 so that the suffix survives.
    for (size_t length : {125u, 126u, 200u}) {
        SCOPED_TRACE(length);
        looked_up.clear();
        const std::string base(length, 'q');
        // No sounds are planted, so the lookup fails and the request returns 0; the name that was
        // looked up is what counts here.
        EXPECT_EQ(request(name(base), 1, 1, 0, 0, 0), 0);
        ASSERT_EQ(looked_up.size(), 1u);
        const std::string want = length + 2 <= 127 ? base + "_m" : base.substr(0, 125) + "_m";
        EXPECT_EQ(looked_up[0], want);
    }
}

}  // namespace
