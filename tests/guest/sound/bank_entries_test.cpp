// Starting and stopping bank entries, and the bank's wave source of a wave
// reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Lays out a small sound bank by hand in guest memory and runs the guest's start, stop and wave
// source routines on it, with the routines they call replaced by recording fakes. The fixture
// writes the bank, its data and one sound; each test adjusts a few fields, calls a routine through
// GuestCall, then checks the result, the memory and the fakes' arguments. Order between callees is
// checked through the seq numbers of their calls. StartFakes answers with success by default, so a
// test overrides just the callee whose failure or answer it is about.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kBank = 0x00352000, kData = 0x00353000, kSound = 0x00354000, kOut = 0x00351000;
const uint32_t kTarget = 0x00356000, kTargetBuffer = 0x00356800, kPlayer = 0x00357000, kDevice = 0x00358000;
// The 16-byte entries begin 48 bytes into the data and the 20-byte records follow them directly,
// so changing kEntries moves each record. With 4 entries the records begin at kData + 112.
const uint32_t kEntries = 4, kRecords = kData + 48 + 16 * kEntries, kParams = 0x600;

uint32_t entry(uint32_t i) { return kData + 48 + 16 * i; }
uint32_t record(uint32_t i) { return kRecords + 20 * i; }

// The start's callees faked; the lock is the real one's, its leave recorded.
struct StartFakes {
    // The second number is the byte size of the stack arguments, 4 for each: the rule's 20 bytes
    // are arg(0) to arg(4), and the start's 0 means it works from ecx alone.
    FakeFn pick{0x00135FD4, 4}, player{0x00136023, 4}, restart{0x00136B94, 12}, target{0x00138753, 4},
        rule{0x00135B9A, 20}, create{0x00136046, 12}, start{0x00139B93, 0}, volume{0x0013907B, 0},
        play{0x00139DE7, 4}, stop{0x00139E53, 4};
    // Numbered in the order the start calls them, which is not address order: s3 lies below s2.
    FakeFn s1{0x0012ADFE, 16}, s2{0x0012AE57, 12}, s3{0x0012AE22, 20}, s4{0x0012AE77, 12}, s5{0x0012AE9B, 12},
        s6{0x0012AEBF, 12}, s7{0x0012AEDF, 12}, s8{0x0012AF03, 12}, s9{0x0012AF27, 12}, commit{0x0012AD92, 4};
    // Both halves of the section faked: a real enter left unbalanced would
    // stay held for the tests after.
    SlotFake enter{0x0016FFA4, 4}, leave{0x0016FFA0, 4};
    StartFakes() {
        // 0 means no running player, so by default the start goes on to create a sound.
        player.returns_eax(0);
        rule.returns_eax(0);
        // The creation hands its sound back through its third argument and its status in eax; the
        // fake must supply both for the start to go on to play kSound.
        create.body([](const FakeCall& c) {
            wr32(c.arg(2), kSound);
            g_eax = 0;
        });
        start.returns_eax(0);
        play.returns_eax(0);
        restart.returns_eax(0);
    }
    // Kept in call order, since the output parameter test matches this list index by index with
    // its expected arguments.
    std::vector<FakeFn*> setters() { return {&s1, &s2, &s3, &s4, &s5, &s6, &s7, &s8, &s9, &commit}; }
};

class BankEntries : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kRuntime + 0x10, kDevice);
        // The start links waiting sounds into the list at kRuntime + 0x54, and the stop walks the
        // one at kBank + 20, so the lists need valid empty heads before a call.
        empty_lists({kRuntime + 0x54, kBank + 20, kBank + 28});
        wr32(kBank + 4, kData);
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
        wr16(kData + 28, kEntries);
        wr32(kData + 16, kParams);
        for (uint32_t i = 0; i < kEntries; i++) {
            // By default an entry has no stored record index (0xFFFF) and no variation table
            // (0xFFFFFFFF), which leaves it without a sound to start.
            wr16(entry(i) + 2, 0xFFFF);
            wr32(entry(i) + 8, 0xFFFFFFFF);
        }
        // Entry 1 is the plain case: a fixed record, 2, and no table, so nothing is drawn.
        wr16(entry(1) + 2, 2);
        // Clear first, then set up the list node at + 8; the other way round the clearing would
        // wipe the node's links.
        for (uint32_t k = 0; k < 60; k += 4) wr32(kSound + k, 0);
        audio_runtime::list_init(kSound + 8);
        wr32(kTarget + 28, kTargetBuffer);
        // The mix bit is 0x02. Setting the other seven shows that the start tests that bit and not
        // merely a nonzero byte.
        wr8(kTarget + 40, 0xFD);  // every flag but the mix target's
    }
    static uint32_t start_entry(uint32_t index, uint32_t target, uint32_t flags, uint32_t out = kOut) {
        return GuestCall(0x00136540).args({kBank, index, target, flags, out}).pops(20).result(Result::Eax).run().eax;
    }
};

// The start's cases in one table: the variation choice by the flags, an entry
// without a sound, a running player restarted, a target without the mix
// bit, no out.
TEST_F(BankEntries, TheStartsCases) {
    // stored is the entry's record index before the call and stored_after the one expected after
    // it; target and out are passed as they stand, 0 meaning none.
    struct Row {
        const char* name;
        uint32_t index, flags, target, out;
        uint16_t stored;
        bool with_table, player_running;
        uint32_t result, out_after;
        uint16_t stored_after;
        bool picked, created;
    };
    // A marker that tells an *out left alone from one cleared to 0.
    const uint32_t untouched = 0xA5A5A5A5;
    // In the first row the table at 0x300 is drawn from and the drawn variation names record 3, so
    // the stored index goes from 1 to 3. Flag 0x10 keeps a stored 1 without a draw, but 0xFFFF is
    // no index to keep, so the third row draws all the same. Flag 0x100 makes a new sound even
    // though a player is running.
    const Row rows[] = {
        {"flags 0 choose", 2, 0, 0, kOut, 1, true, false, 0, kSound, 3, true, true},
        {"0x10 keeps", 2, 0x10, 0, kOut, 1, true, false, 0, kSound, 1, false, true},
        {"0x10 first", 2, 0x10, 0, kOut, 0xFFFF, true, false, 0, kSound, 3, true, true},
        {"no sound", 3, 0, 0, kOut, 0xFFFF, false, false, 0x80004005, 0, 0xFFFF, false, false},
        {"player", 1, 0, kTarget, kOut, 2, false, true, 0, untouched, 2, false, false},
        {"player not looked for", 1, 0x100, 0, kOut, 2, false, true, 0, kSound, 2, false, true},
        {"no out", 1, 0, kTarget, 0, 2, false, false, 0, untouched, 2, false, true},
        {"entry past the count", 4, 0, 0, kOut, 2, false, false, 0x80004005, 0, 0xFFFF, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Entry 4 would lie at kData + 112, which is record 0, so the row past the count must not
        // write there.
        if (r.index < kEntries) {
            wr16(entry(r.index) + 2, r.stored);
            wr32(entry(r.index) + 8, r.with_table ? 0x300 : 0xFFFFFFFF);
        }
        wr32(kOut, untouched);
        // The drawn variation begins with its 16-bit record index, here 3; the faked draw returns
        // this address.
        wr16(kData + 0x700, 3);
        StartFakes f;
        f.pick.returns_eax(kData + 0x700);
        if (r.player_running) f.player.returns_eax(kPlayer);
        EXPECT_EQ(start_entry(r.index, r.target, r.flags, r.out), r.result);
        EXPECT_EQ(rd32(kOut), r.out_after);
        if (r.index < kEntries) { EXPECT_EQ(rd16(entry(r.index) + 2), r.stored_after); }
        ASSERT_EQ(f.pick.calls.size(), r.picked ? 1u : 0u);
        if (r.picked) {
            EXPECT_EQ(f.pick.calls[0].ecx, kBank);
            EXPECT_EQ(f.pick.calls[0].arg(0), 0x300u);
        }
        ASSERT_EQ(f.create.calls.size(), r.created ? 1u : 0u);
        ASSERT_EQ(f.restart.calls.size(), r.player_running && (r.flags & 0x100) == 0 ? 1u : 0u);
        if (!f.restart.calls.empty()) {
            EXPECT_EQ(f.restart.calls[0].args, (std::vector<uint32_t>{kPlayer, kTarget, 0}));
            // A restarted player ends the start early: the rule is not asked and no sound is made.
            EXPECT_EQ(f.rule.calls.size(), 0u);
        }
        if (r.created) {
            EXPECT_EQ(f.create.calls[0].ecx, kBank);
            EXPECT_EQ(f.create.calls[0].arg(0), r.index);
            EXPECT_EQ(f.create.calls[0].arg(1), r.target);
            ASSERT_EQ(f.rule.calls.size(), 1u);
            EXPECT_EQ(f.rule.calls[0].ecx, kRuntime);
            EXPECT_EQ(f.rule.calls[0].arg(0), entry(r.index));
            // The rule gets the record of the index after the draw, so the choice is stored before
            // the rule is asked.
            EXPECT_EQ(f.rule.calls[0].arg(1), record(r.stored_after));
            ASSERT_EQ(f.play.calls.size(), 1u);
            EXPECT_EQ(f.play.calls[0].ecx, kSound);
            EXPECT_EQ(f.play.calls[0].arg(0), r.flags);
            EXPECT_LT(f.rule.calls[0].seq, f.create.calls[0].seq);
            EXPECT_LT(f.create.calls[0].seq, f.play.calls[0].seq);
        }
        // The target has no mix bit: no setter, no volume.
        for (FakeFn* s : f.setters()) EXPECT_EQ(s->calls.size(), 0u);
        EXPECT_EQ(f.volume.calls.size(), 0u);
        // Holds for the failing rows and the restarted player too, so each way out of the start
        // has to leave the section.
        EXPECT_EQ(f.leave.calls.size(), 1u) << "the lock left once";
    }
}

// A mix target with its mix bit and a record asking for the output
// parameters: the ten setters in order with the planted values, then the
// volume; the start rule may replace the target.
TEST_F(BankEntries, TheOutputParametersGoToTheTargetsBuffer) {
    // Parameter blocks are 40 bytes each, counted from the offset at data + 16; block 5 begins at
    // 0x600 + 200, or kData + 0x6C8.
    const uint32_t p = kData + kParams + 40 * 5;
    // Bit 0 of the record's byte 11 asks for the parameters, and the 16-bit word at + 12 picks the
    // block.
    wr8(record(2) + 11, 0x01);
    wr16(record(2) + 12, 5);
    wr16(p + 8, 0x1111);
    wr16(p + 10, 0x2222);
    // A negative value, because this field must reach its setter sign-extended to 32 bits; a
    // positive one would not show the difference.
    wr16(p + 12, static_cast<uint16_t>(-300));
    wr16(p + 14, 0x4444);
    // Each word carries its own offset in its low bits, so a setter given the wrong field shows
    // which one it got. The fourth setter takes + 20 and the fifth + 16, for example.
    for (uint32_t k = 16; k <= 32; k += 4) wr32(p + k, 0x40000000 + k);
    // The caller passes kTarget, which lacks the mix bit, while this one has just that bit. The
    // setters therefore run only if the start checks the target after the rule has replaced it.
    const uint32_t other = 0x00359000;
    wr32(other + 28, kTargetBuffer);
    wr8(other + 40, 0x02);
    StartFakes f;
    // The rule gets pointers to the start's target and flags, so what it writes there is what the
    // creation and the play later receive.
    f.rule.body([other](const FakeCall& c) {
        wr32(c.arg(2), other);
        wr32(c.arg(3), rd32(c.arg(3)) | 0x20);
        g_eax = 0;
    });
    EXPECT_EQ(start_entry(1, kTarget, 0), 0u);
    const std::vector<std::vector<uint32_t>> expected = {
        {kTargetBuffer, 0x1111, 0x2222, 1},
        {kTargetBuffer, static_cast<uint32_t>(-300), 1},
        {kTargetBuffer, 0x3F800000, 0, 0, 1},
        {kTargetBuffer, 0x40000000 + 20, 1},
        {kTargetBuffer, 0x40000000 + 16, 1},
        {kTargetBuffer, 0x4444, 1},
        {kTargetBuffer, 0x40000000 + 24, 1},
        {kTargetBuffer, 0x40000000 + 32, 1},
        {kTargetBuffer, 0x40000000 + 28, 1},
        {kDevice},
    };
    const std::vector<FakeFn*> setters = f.setters();
    for (size_t i = 0; i < setters.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(setters[i]->calls.size(), 1u);
        EXPECT_EQ(setters[i]->calls[0].args, expected[i]);
        if (i > 0) { EXPECT_LT(setters[i - 1]->calls[0].seq, setters[i]->calls[0].seq); }
    }
    ASSERT_EQ(f.volume.calls.size(), 1u);
    EXPECT_EQ(f.volume.calls[0].ecx, kSound);
    EXPECT_LT(setters.back()->calls[0].seq, f.volume.calls[0].seq);
    EXPECT_EQ(f.create.calls[0].arg(1), other);
    EXPECT_EQ(f.play.calls[0].arg(0), 0x20u) << "the flags as the rule left them";
    // Without the record's bit: the volume only.
    wr8(record(2) + 11, 0xFE);
    StartFakes g;
    EXPECT_EQ(start_entry(1, other, 0), 0u);
    for (FakeFn* s : g.setters()) EXPECT_EQ(s->calls.size(), 0u);
    EXPECT_EQ(g.volume.calls.size(), 1u);
    // The parameters at the bank's last bytes are taken; one byte past, the
    // volume only (logged).
    wr8(record(2) + 11, 0x01);
    // Block 5 covers data bytes 1736 to 1775. A size of 1776 just holds it and sets everything;
    // 1775 cuts off the last byte, so no setter may run, yet the start still succeeds.
    for (const uint32_t size : {p + 40 - kData, p + 39 - kData}) {
        SCOPED_TRACE(size);
        wr32(kBank + 8, size);
        StartFakes h;
        testing::internal::CaptureStderr();
        EXPECT_EQ(start_entry(1, other, 0), 0u);
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t set = size == p + 40 - kData ? 1 : 0;
        for (FakeFn* s : h.setters()) EXPECT_EQ(s->calls.size(), set);
        EXPECT_EQ(h.volume.calls.size(), 1u);
        if (set == 0) {
            EXPECT_NE(log.find("[AUDIO] output parameters 5 outside their bank"), std::string::npos) << log;
        }
    }
}

// Reuse, waiting, player attachment; failures stopping the sound made so far
// with 3, or clearing *out when none was.
TEST_F(BankEntries, ReusedSoundsWaitingPlayersAndTheCleanUp) {
    {
        // With flag 0x4 the start takes the sound already in *out: it is given the target and
        // started, with no creation or play. Flag 0x1 is added to the sound's own flags, 0x200
        // becoming 0x201, while 0x4 is not.
        wr32(kOut, kSound);
        wr32(kSound + 40, 0x200);
        StartFakes f;
        EXPECT_EQ(start_entry(1, kTarget, 0x4 | 0x1), 0u);
        EXPECT_EQ(rd32(kSound + 40), 0x201u);
        ASSERT_EQ(f.target.calls.size(), 1u);
        EXPECT_EQ(f.target.calls[0].ecx, kSound);
        EXPECT_EQ(f.target.calls[0].arg(0), kTarget);
        EXPECT_EQ(f.create.calls.size() + f.play.calls.size(), 0u);
        ASSERT_EQ(f.start.calls.size(), 1u);
        EXPECT_EQ(rd32(f.rule.calls[0].arg(4)), kSound) << "the rule leaves the reused sound alone";
        EXPECT_EQ(rd32(kOut), kSound);
    }
    {
        wr32(kOut, kSound);
        StartFakes f;
        EXPECT_EQ(start_entry(1, 0, 0x4 | 0x80), 0u);
        EXPECT_EQ(f.start.calls.size(), 0u) << "a waiting reused sound is not restarted";
        // The waiting list links sounds through their node at + 8, so its head points there and
        // not at the sound's start.
        EXPECT_EQ(rd32(kRuntime + 0x54), kSound + 8);
        // The next block uses kSound again, so it must not stay linked in the waiting list.
        audio_runtime::list_unlink(kSound + 8);
    }
    {
        StartFakes f;
        f.player.returns_eax(kPlayer);
        // Cleared so that the check below proves the start wrote the link; sound and player end up
        // pointing at each other.
        wr32(kPlayer + 12, 0);
        EXPECT_EQ(start_entry(1, 0, 0x100), 0u);
        EXPECT_EQ(rd32(kSound + 56), kPlayer);
        EXPECT_EQ(rd32(kPlayer + 12), kSound);
        EXPECT_EQ(f.restart.calls.size(), 0u);
        EXPECT_LT(f.player.calls[0].seq, f.play.calls[0].seq);
    }
    struct Failure {
        const char* name;
        int step;  // 0 the rule, 1 the creation, 2 the play
    };
    for (const Failure& x : {Failure{"rule", 0}, Failure{"create", 1}, Failure{"play", 2}}) {
        SCOPED_TRACE(x.name);
        wr32(kOut, 0xA5A5A5A5);
        StartFakes f;
        if (x.step == 0) f.rule.returns_eax(0x80004005);
        // Fails without writing a sound, so there is nothing to stop, and the start must return
        // this very code rather than a general one.
        if (x.step == 1) f.create.body([](const FakeCall&) { g_eax = 0x8007000E; });
        if (x.step == 2) f.play.returns_eax(0x80004005);
        EXPECT_EQ(start_entry(1, 0, 0), x.step == 1 ? 0x8007000Eu : 0x80004005u);
        ASSERT_EQ(f.stop.calls.size(), x.step == 2 ? 1u : 0u);
        if (x.step == 2) {
            EXPECT_EQ(f.stop.calls[0].ecx, kSound);
            EXPECT_EQ(f.stop.calls[0].arg(0), 3u);
            // The creation had already handed over kSound, so the marker still being here shows
            // that *out is written only once the play has succeeded.
            EXPECT_EQ(rd32(kOut), 0xA5A5A5A5u) << "*out keeps its value";
        } else {
            EXPECT_EQ(rd32(kOut), 0u);
        }
    }
}

// A variation table whose ranges leave the draw uncovered: no sound, the
// stored index unchanged.
TEST_F(BankEntries, AVariationGapStartsNothing) {
    wr16(entry(2) + 2, 1);
    wr32(entry(2) + 8, 0x300);
    wr32(kOut, 0xA5A5A5A5);
    StartFakes f;
    // 0 stands for a draw that no variation covers. The start must give up before the rule and
    // before overwriting the stored index 1.
    f.pick.returns_eax(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(start_entry(2, 0, 0), 0x80004005u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[AUDIO] play entry 2: no variation covers the draw\n"),
              std::string::npos);
    EXPECT_EQ(rd32(kOut), 0u);
    EXPECT_EQ(rd16(entry(2) + 2), 1u);
    EXPECT_EQ(f.rule.calls.size() + f.create.calls.size(), 0u);
}

// Stop: one sound, or the entry's (every sound for 0xFFFFFFFF), each with
// bit 0 set; the last stop's result.
TEST_F(BankEntries, StoppingEntries) {
    const uint32_t sounds[] = {0x00354000, 0x00354100, 0x00354200};
    const uint16_t indexes[] = {1, 2, 1};
    for (int i = 0; i < 3; i++) {
        // The entry index sits at sound + 32, and the bank's list links sounds through their node
        // at + 16.
        wr16(sounds[i] + 32, indexes[i]);
        list_append(kBank + 20, sounds[i] + 16);
    }
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn stop(0x00139E53, 4);
    uint32_t n = 0;
    stop.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 0x3u);
        // The walk must fetch the next node before it stops a sound, or it would follow links that
        // the stop has just changed.
        audio_runtime::list_unlink(c.ecx + 16);  // a stopped sound may leave the list
        // Each stop gives a different result, 0x10, 0x11 and so on, which shows whose result comes
        // back: entry 1 has two sounds, so its run returns 0x11.
        g_eax = 0x10 + n++;
    });
    auto run = [](uint32_t index, uint32_t flags, uint32_t sound) {
        return GuestCall(0x00136137).args({kBank, index, flags, sound}).pops(16).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(run(1, 2, 0), 0x11u);
    ASSERT_EQ(stop.calls.size(), 2u);
    EXPECT_EQ(stop.calls[0].ecx, sounds[0]);
    EXPECT_EQ(stop.calls[1].ecx, sounds[2]);
    // No sound belongs to entry 7, so nothing is stopped and the result is 0.
    EXPECT_EQ(run(7, 2, 0), 0u);
    EXPECT_EQ(run(0xFFFFFFFF, 3, 0), 0x12u);
    EXPECT_EQ(stop.calls[2].ecx, sounds[1]);
    EXPECT_EQ(run(0xFFFFFFFF, 2, 0), 0u) << "an empty bank";
    stop.body([](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 0x81u);
        g_eax = 0x55;
    });
    // A sound given outright is stopped whatever the index says: sounds[1] belongs to entry 2 and
    // has already left the list.
    EXPECT_EQ(run(1, 0x80, sounds[1]), 0x55u);
    EXPECT_EQ(stop.calls.back().ecx, sounds[1]);
    // One leave for each of the five runs, including those that stopped nothing.
    EXPECT_EQ(leave.calls.size(), 5u);
}

// The wave source of a reference: asked once by its name, cached (0 too,
// asked again); a reference past the bank's count finds nothing.
TEST_F(BankEntries, TheWaveSourceOfAReference) {
    const uint32_t cache = 0x00359000, names = 0x400;
    wr32(kBank + 48, cache);
    wr16(kData + 30, 3);
    wr32(kData + 8, names);
    // One slot more than the count of 3, so a write for the refused reference 3 would show.
    for (uint32_t i = 0; i < 4; i++) wr32(cache + 4 * i, 0);
    FakeFn find(0x00135343, 8);
    uint32_t answer = 0x0035A000;
    find.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, kRuntime);
        // The finder's out value must be 0 before the call, so that a failed search cannot pass
        // off a leftover value as a source.
        EXPECT_EQ(rd32(c.arg(1)), 0u);
        wr32(c.arg(1), answer);
        g_eax = answer != 0 ? 0 : 0x80004005;
    });
    auto lookup = [](uint32_t i) {
        return GuestCall(0x001360E5).ecx(kBank).args({i}).pops(4).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(lookup(2), 0x0035A000u);
    ASSERT_EQ(find.calls.size(), 1u);
    // Names are 16 bytes each, so reference 2 has its name at names + 32.
    EXPECT_EQ(find.calls[0].arg(0), kData + names + 32);
    EXPECT_EQ(rd32(cache + 8), 0x0035A000u);
    EXPECT_EQ(lookup(2), 0x0035A000u);
    EXPECT_EQ(find.calls.size(), 1u) << "the second lookup is cached";
    // A cached 0 looks the same as a slot not yet asked for, so a failed search is repeated: one
    // call for reference 2 and two for reference 0 make three.
    answer = 0;
    EXPECT_EQ(lookup(0), 0u);
    EXPECT_EQ(rd32(cache), 0u);
    EXPECT_EQ(lookup(0), 0u);
    EXPECT_EQ(find.calls.size(), 3u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(3), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AUDIO] wave reference 3 of 3\n");
    EXPECT_EQ(rd32(cache + 12), 0u);
    EXPECT_EQ(find.calls.size(), 3u);
}

}  // namespace
