// The bounded waits on the audio processor and the voice configuration
// methods: their record updates and the exact method sequences per number
// of hardware voices.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "voice_fixture.h"
#include "guest/dsound/apu_waits.h"
#include "runtime/clock.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// A millisecond clock that moves on by g_tick_step at every reading.
uint64_t g_ticks = 0, g_tick_step = 7;
// The step is added before the value is returned, so every reading is already one step on. g_ticks
// is not put back between tests, so only differences between readings mean anything.
uint64_t advancing_ticks() { return g_ticks += g_tick_step; }

// Runs the waits against a recorded processor and a driven clock, so a time limit passes without
// real waiting. Since several tests count lines that may be printed only once, each one starts
// from apu_waits_reset_for_tests().
class ApuWaits : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_waits_reset_for_tests();
        // A test below sets the step to 0, and a clock left standing would keep later waits from
        // ever reaching their time limit.
        g_tick_step = 7;
        mk_clock_override_for_tests(advancing_ticks);
    }
    void TearDown() override {
        // The override is global, so leaving it set would drive the clock of tests outside this
        // fixture.
        mk_clock_override_for_tests(nullptr);
        DSoundTest::TearDown();
    }
    ApuRecorder apu_;
};

// The flag selects the unit of the bound: 76 with false is 76 bytes, while 6 with true is 6
// methods of 4 bytes, so that wait ends at 24. The return value is the free space last seen.
TEST_F(ApuWaits, FreeSpaceWaitEndsOnItsBoundInBytesOrMethods) {
    apu_.rising_free_space = true;
    g_tick_step = 0;  // time stands still: only the space ends these waits
    EXPECT_EQ(wait_free_space(76, false), 76u);
    // Restarts the recorder's count of free space reads, so the second wait does not begin where
    // the first one ended.
    apu_.free_space_reads = 0;
    EXPECT_EQ(wait_free_space(6, true), 24u);
}

// Both units are tried without a processor. The whole log is compared, so a second line from the
// second wait would fail the test, and the empty record shows that not even the free space
// register was read.
TEST_F(ApuWaits, WithoutAProcessorTheWaitReturnsAtOnceAndSaysSoOnce) {
    apu_.processor = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wait_free_space(4, false), 0u);
    EXPECT_EQ(wait_free_space(9, true), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(apu_.log.empty());
    EXPECT_EQ(log, "[DSOUND] no audio processor: sound is silent\n");
}

TEST_F(ApuWaits, AFullFrontEndEndsTheWaitAfterTheBoundWithOneLine) {
    // The 8 free bytes lie below the 3 methods asked for, which need 12, yet above 3. The wait
    // would end at once if it took the count for bytes.
    apu_.values[kFreeSpaceRegister] = 8;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wait_free_space(3, true), 8u);
    // Taken before the second wait, whose own readings would otherwise be counted against the
    // limits below.
    const size_t reads = apu_.log.size();
    EXPECT_EQ(wait_free_space(3, true), 8u);
    const std::string log = testing::internal::GetCapturedStderr();
    // 100 ms at 7 ms a reading: the bound, not the first reading, ends it.
    EXPECT_GE(reads, 14u);
    // 100 / 7 is a little over 14, so the fifteenth step passes the limit. The range of 14 to 16
    // leaves room for the reading that starts the wait and the one that ends it.
    EXPECT_LE(reads, 16u);
    EXPECT_NE(log.find("front end stays full"), std::string::npos);
    // The first and the last match are the same position only if the text occurs once. The check
    // above rules out the case where both are npos.
    EXPECT_EQ(log.find("front end stays full"), log.rfind("front end stays full"));
}

// A non-zero word is a command not yet taken. Nothing in this test clears it, so the wait has to
// run out and write the 0 itself.
TEST_F(ApuWaits, MailboxIsCompletedAfterTheBoundWithOneLine) {
    const uint32_t word = heap(4);
    wr32(word, 3);
    testing::internal::CaptureStderr();
    wait_mailbox(word, 3);
    EXPECT_EQ(rd32(word), 0u);
    wait_mailbox(word, 3);  // already taken: no wait, no line
    // This wait runs out like the first one, but the log must still equal the single line built
    // below.
    wr32(word, 3);
    wait_mailbox(word, 3);
    const std::string log = testing::internal::GetCapturedStderr();
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "[DSOUND] effects processor did not take command 3 at 0x%08X; completing it\n", word);
    EXPECT_EQ(log, expected);
}

// Each routine runs with one, two and three hardware voices, and its writes must match the table
// in value and order. The sequence column is symbolic and is turned into real words after the run.
TEST_F(VoiceMethods, EachRoutineSendsItsSequenceToEveryHardwareVoice) {
    const uint32_t osc = heap(24), env = heap(40), filter = heap(24);
    // Word 0 selects the oscillator, here 0. The other words are distinct, so that a field stored
    // in the wrong place shows up.
    const uint32_t osc_words[] = {0, 0x123, 0x2AB, 0x11, 0x22, 0x33};
    for (uint32_t k = 0; k < 6; k++) wr32(osc + 4 * k, osc_words[k]);
    const uint32_t env_words[] = {1, 3, 0x456, 0x789, 0xABC, 0xDEF, 0x321, 0x44, 0x55, 0x66};
    for (uint32_t k = 0; k < 10; k++) wr32(env + 4 * k, env_words[k]);
    const uint32_t filter_words[] = {2, 5, 0x1111, 0x2222, 0x3333, 0x4444};
    for (uint32_t k = 0; k < 6; k++) wr32(filter + 4 * k, filter_words[k]);

    // Full programming takes its handles from the manager (faked: the
    // planted ones stay) and arms the notifiers of hardware voice 0.
    FakeFn take(0x0012C51F, 4);
    // Gives the notifiers 256 bytes of guest memory to be armed in.
    ImagePlanter().u32(0x00134870, heap(16 * 16));
    // Pins the routing, volume and pitch words to constants, so this test checks where they are
    // sent and not how they are computed.
    fake_words();

    // The words sent per hardware voice i: record words by offset, the
    // handle as kHandle, the format with bit 22 past the first as kFormat,
    // the computed words as kRouting, kVolume + k (method 0x360 + 4k) and
    // kPitch, literal values for the lock and "no HRTF entry".
    const uint32_t kHandle = 0x1000, kFormat = 0x1001, kPaused = 0x1002, kRouting = 0x1003, kVolume = 0x1004,
                   kPitch = 0x1007, kNoHrtf = 0x1008;
    // In each pair the first number is the method and the second its value. The placeholders start
    // at 0x1000, well above any record offset used here, so one column can hold both kinds.
    const std::vector<std::pair<uint32_t, uint32_t>> routing = {
        {0x2F8, kHandle}, {0x2FC, 1}, {0x300, kRouting}, {0x304, kFormat}, {0x360, kVolume}, {0x364, kVolume + 1},
        {0x368, kVolume + 2}, {0x2FC, 0}};
    std::vector<std::pair<uint32_t, uint32_t>> routing_pitch = routing;
    // Inserted before the last element, so the pitch goes out before the closing {0x2FC, 0}. That
    // makes 9 methods, the count the two submix rows ask room for.
    routing_pitch.insert(routing_pitch.end() - 1, {0x37C, kPitch});
    const std::vector<std::pair<uint32_t, uint32_t>> volumes = {
        {0x2F8, kHandle}, {0x2FC, 1}, {0x360, kVolume}, {0x364, kVolume + 1}, {0x368, kVolume + 2}, {0x2FC, 0}};
    const std::vector<std::pair<uint32_t, uint32_t>> pitch = {{0x2F8, kHandle}, {0x37C, kPitch}};
    const struct {
        const char* name;
        // pops is the number of argument bytes the routine takes off the stack, 4 for each entry
        // of args.
        uint32_t routine, pops;
        std::vector<uint32_t> args;
        uint16_t flags;
        uint32_t per_voice;  // methods per hardware voice the wait asks room for
        bool raw_each;       // full programming: a raw bound before each hardware voice instead
        bool routed;
        // Apart from the placeholders and the values of 0x2FC, a second number is an offset into
        // the voice record: {0x350, 0x2C} sends the record word at 0x2C.
        std::vector<std::pair<uint32_t, uint32_t>> sequence;
    } cases[] = {
        {"format", 0x0012D2B9, 0, {}, 0x0001, 2, false, false, {{0x2F8, kHandle}, {0x304, kFormat}}},
        {"release", 0x0012DA7C, 0, {}, 0x0003, 3, false, false,
         {{0x2F8, kHandle}, {0x304, kFormat}, {0x12C, kHandle}}},
        {"pause", 0x0012DB5A, 4, {0x0004}, 0x0003, 1, false, false, {{0x140, kPaused}}},
        {"oscillator", 0x0012DD45, 4, {osc}, 0x0001, 7, false, false,
         {{0x2F8, kHandle}, {0x2FC, 1}, {0x318, 0x18}, {0x350, 0x2C}, {0x36C, 0x30}, {0x370, 0x34}, {0x2FC, 0}}},
        {"envelope", 0x0012DE74, 4, {env}, 0x0001, 9, false, false,
         {{0x2F8, kHandle}, {0x2FC, 1}, {0x318, 0x18}, {0x308, 0x1C}, {0x30C, 0x20}, {0x310, 0x24}, {0x314, 0x28},
          {0x36C, 0x30}, {0x2FC, 0}}},
        {"filter", 0x0012E006, 4, {filter}, 0x0001, 6, false, false,
         {{0x2F8, kHandle}, {0x2FC, 1}, {0x318, 0x18}, {0x374, 0x38}, {0x378, 0x3C}, {0x2FC, 0}}},
        {"full programming", 0x0012E389, 0, {}, 0x0000, 18, true, false,
         {{0x2F8, kHandle}, {0x304, kFormat}, {0x318, 0x18}, {0x308, 0x1C}, {0x30C, 0x20}, {0x310, 0x24},
          {0x314, 0x28}, {0x350, 0x2C}, {0x36C, 0x30}, {0x370, 0x34}, {0x374, 0x38}, {0x378, 0x3C},
          {0x300, kRouting}, {0x360, kVolume}, {0x364, kVolume + 1}, {0x368, kVolume + 2}, {0x37C, kPitch},
          {0x31C, kNoHrtf}}},
        {"mix bins, format, volumes", 0x0012E505, 0, {}, 0x0001, 8, false, false, routing},
        {"volumes", 0x0012E5C6, 0, {}, 0x0001, 6, false, false, volumes},
        {"pitch", 0x0012E65E, 0, {}, 0x0001, 2, false, false, pitch},
        {"change mask: volumes", 0x0012E70C, 12, {0x01, 0, 0}, 0x0001, 6, false, false, volumes},
        {"change mask: pitch", 0x0012E70C, 12, {0x10, 0, 0}, 0x0001, 2, false, false, pitch},
        {"submix attach", 0x0012E9E3, 0, {}, 0x0001, 9, false, true, routing_pitch},
        {"submix detach", 0x0012E164, 0, {}, 0x0001, 9, false, true, routing_pitch},
    };
    for (const auto& c : cases) {
        for (uint32_t voices = 1; voices <= 3; voices++) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << voices << " hardware voices");
            // A new voice for every run, because the routines change the record and the flags that
            // the next run starts from.
            make_voice(voices, c.flags);
            if (c.routed) {
                const uint32_t target = route_to_submix();
                if (c.routine == 0x0012E164) {  // linked into the target's list first
                    // These four writes form a ring of two nodes, the head at target + 0x44 and
                    // the voice's links at + 0x5C, each pointing to the other in both directions.
                    wr32(target + 0x44, voice_ + 0x5C);
                    wr32(target + 0x48, voice_ + 0x5C);
                    wr32(voice_ + 0x5C, target + 0x44);
                    wr32(voice_ + 0x60, target + 0x44);
                }
            }
            const uint32_t eax = run_row(c.routine, c.pops, c.args);
            // Where a routine has no result, eax holds leftovers and is not compared.
            if (!returns_nothing(c.routine)) {
                EXPECT_EQ(eax, 0u);
            }
            // Built after the run, since word() reads the record as the routine left it. The
            // comparison therefore also shows that the words sent are the words stored.
            Writes expected;
            // The whole sequence is finished for one hardware voice before the next one begins.
            for (uint32_t i = 0; i < voices; i++)
                for (const auto& m : c.sequence) {
                    // For the second hardware voice (i = 1) the handle is 0x41, the format word
                    // gains 0x400000, and kVolume + 2 becomes kVolumeWord + 3 * 2 + 1. With three
                    // volumes and up to three voices the nine volume words all differ, so a swap
                    // cannot pass.
                    uint32_t v = m.second;
                    if (v == kHandle) v = 0x40 + i;
                    else if (v == kFormat) v = word(0x14) + (i > 0 ? 0x400000 : 0);
                    else if (v == kPaused) v = (0x40 + i) | 0x40000;
                    else if (v == kRouting) v = kRoutingWord;
                    else if (v >= kVolume && v < kVolume + 3) v = kVolumeWord + 3 * (v - kVolume) + i;
                    else if (v == kPitch) v = kPitchWord;
                    else if (v == kNoHrtf) v = 0xFFFF;
                    else if (m.first != 0x2FC) v = word(v);
                    expected.emplace_back(0xFE820000 + m.first, v);
                }
            EXPECT_EQ(apu_.writes(), expected);
            if (c.raw_each) {
                // The first wait ends on the raw bound; each hardware voice's
                // selection follows a wait of its own.
                EXPECT_EQ(apu_.log.at(18).value, 72u);
                // Starts at 1 because the entry before each selection is inspected. That entry
                // must be a read showing at least 72 bytes, the room for 18 methods of 4 bytes.
                for (size_t k = 1; k < apu_.log.size(); k++)
                    if (apu_.log[k].write && apu_.log[k].address == 0xFE8202F8) {
                        EXPECT_FALSE(apu_.log[k - 1].write);
                        EXPECT_GE(apu_.log[k - 1].value, 72u);
                    }
                // The row started with flags 0x0000, so full programming itself sets bit 0.
                EXPECT_EQ(flags(), 0x0001);
            } else {
                // One wait covers all hardware voices together: the format row with three voices
                // needs 4 * 2 * 3 = 24 bytes.
                EXPECT_EQ(apu_.last_free_space(), 4 * c.per_voice * voices);
            }
            expect_guarded();
        }
    }
}

// make_voice(1, 0) leaves flag bit 0 clear. The routines then still succeed and update the record,
// but neither wait for space nor send a method.
TEST_F(VoiceMethods, WithoutHardwareVoicesOnlyTheRecordChanges) {
    const uint32_t osc = heap(24), env = heap(40), filter = heap(24);
    // All fields but one are 0, so the expected word shows both where that field lands and which
    // record bits around it survive.
    vavodo_fill(osc, 0, 24);
    wr32(osc + 4, 0x7ABC);  // oscillator 0, delay
    vavodo_fill(env, 0, 40);
    wr32(env + 12, 0x5A5);  // envelope 0, attack
    vavodo_fill(filter, 0, 24);
    wr32(filter + 8, 0x1234);
    const struct {
        uint32_t routine, pops, arg, offset, value;
    } cases[] = {
        {0x0012DD45, 4, osc, 0x2C, 0x01027ABC},   // delay into bits 0-14
        {0x0012DE74, 4, env, 0x24, 0x000005A5},   // attack into the low 12 bits, the rest 0
        {0x0012E006, 4, filter, 0x38, 0x00001234},
        {0x0012D2B9, 0, 0, 0x14, 0x5AA1F3C1},     // 16-bit PCM, 2 channels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        make_voice(1, 0);
        // The list must agree with pops: the format routine takes no argument and gets an empty
        // one.
        EXPECT_EQ(run(c.routine, c.pops, c.pops ? std::initializer_list<uint32_t>{c.arg} : std::initializer_list<uint32_t>{}), 0u);
        EXPECT_EQ(word(c.offset), c.value);
        EXPECT_TRUE(apu_.log.empty());
    }
}

// Bits 16 to 20 hold channels - 1 and the top four bits carry the size code. Two channels of 16
// bits turn 0x12A5F3C1 into 0x5AA1F3C1, while no channels wraps to 0x1F. The count is half the
// channels, rounded up.
TEST_F(VoiceMethods, FormatWordFollowsTheSettingsFormat) {
    const struct {
        uint16_t tag;
        uint8_t channels, bits;
        uint8_t count;
        uint32_t format;
    } cases[] = {
        {1, 6, 16, 3, 0x5AA5F3C1},      // six-channel PCM: count 3, channels 5, bit 27
        {1, 1, 8, 1, 0x02A0F3C1},       // mono 8-bit: code 0, no bit 27
        {1, 2, 24, 1, 0xEAA1F3C1},
        {1, 2, 32, 1, 0xFAA1F3C1},
        {1, 2, 12, 1, 0x1AA1F3C1},      // other sizes keep the code
        {0x69, 1, 4, 1, 0xA2A0F3C1},    // ADPCM
        {2, 2, 16, 1, 0x1AA1F3C1},      // other tags keep it too
        {1, 0, 16, 0, 0x5ABFF3C1},      // no channels: no hardware voice
    };
    for (const auto& c : cases) {
        // Without the int casts the 8-bit numbers would be printed as characters.
        SCOPED_TRACE(testing::Message() << c.tag << " " << int{c.channels} << " " << int{c.bits});
        // Starts from two hardware voices, a count no row expects, so a count that was not updated
        // cannot pass.
        make_voice(2, 0);
        wr16(settings_ + 0x0C, c.tag);
        wr8(settings_ + 0x0E, c.channels);
        wr8(settings_ + 0x0F, c.bits);
        EXPECT_EQ(run(0x0012D2B9, 0), 0u);
        EXPECT_EQ(rd8(voice_ + 0x64), c.count);
        EXPECT_EQ(word(0x14), c.format);
    }
    // Another count while hardware voices are held: refused, nothing changed.
    make_voice(1, 0x0001);
    // Six channels need three hardware voices, but this voice holds one.
    wr8(settings_ + 0x0E, 6);
    EXPECT_EQ(run(0x0012D2B9, 0), 0x88780032u);
    EXPECT_EQ(rd8(voice_ + 0x64), 1);
    EXPECT_EQ(word(0x14), 0x12A5F3C1u);
    EXPECT_TRUE(apu_.log.empty());
    // The refused call must also leave the interrupt level at 0.
    EXPECT_EQ(irql(), 0);
}

// Flag bit 1 decides. With 0x0001 nothing is touched or sent, while 0x0003 gains 0x0008 and
// becomes 0x000B.
TEST_F(VoiceMethods, ReleaseOfAVoiceThatIsNotPlayingDoesNothing) {
    make_voice(2, 0x0001);
    run(0x0012DA7C, 0);
    EXPECT_EQ(flags(), 0x0001);
    EXPECT_EQ(word(0x14), 0x12A5F3C1u);
    EXPECT_TRUE(apu_.log.empty());
    make_voice(2, 0x0003);
    run(0x0012DA7C, 0);
    EXPECT_EQ(flags(), 0x000B);
    EXPECT_EQ(word(0x14), 0x1225F3C1u);  // bit 23 cleared
}

// The manager word at 0x7DC counts hardware voices reserved through bit 0x40, at most 29. With
// three voices 26 + 3 = 29 fits, but 27 + 3 = 30 does not: the count stays at 27 and the call
// reports failure, yet the flags change and the methods go out.
TEST_F(VoiceMethods, PauseReservationIsLimitedAndTheOtherBitsStillChange) {
    const struct {
        const char* name;
        uint16_t flags;
        uint32_t reserved, bits;
        uint32_t result, reserved_after;
        uint16_t flags_after;
        // Methods are sent only when a started voice goes from paused to running or back, one per
        // hardware voice. Exchanging 0x04 for 0x400 leaves it paused and sends none.
        size_t writes;
    } cases[] = {
        {"0x40 on three voices past 29", 0x0003, 27, 0x0444, 0x88780032, 27, 0x0447, 3},
        {"0x40 within the limit", 0x0003, 26, 0x0040, 0, 29, 0x0043, 3},
        {"0x40 taken away", 0x0043, 10, 0x0000, 0, 7, 0x0003, 3},
        {"from one pause bit to another", 0x0007, 0, 0x0400, 0, 0, 0x0403, 0},
        {"not started: no method", 0x0001, 0, 0x0004, 0, 0, 0x0005, 0},
        {"unchanged", 0x0007, 5, 0x0004 | 0x1000, 0, 5, 0x0007, 0},
        // Each pause bit alone pauses a started voice.
        {"0x04 alone", 0x0003, 5, 0x0004, 0, 5, 0x0007, 3},
        {"0x400 alone", 0x0003, 5, 0x0400, 0, 5, 0x0403, 3},
        {"every other flag kept", 0xFBBB, 5, 0x0444, 0, 8, 0xFFFF, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_voice(3, c.flags);
        wr32(manager_ + 0x7DC, c.reserved);
        EXPECT_EQ(run(0x0012DB5A, 4, {c.bits}), c.result);
        EXPECT_EQ(rd32(manager_ + 0x7DC), c.reserved_after);
        EXPECT_EQ(flags(), c.flags_after);
        EXPECT_EQ(apu_.writes().size(), c.writes);
    }
    // Resuming clears bit 18 in the handles sent.
    make_voice(1, 0x0007);
    // The handle goes out as plain 0x40, where a pause would send 0x40040.
    run(0x0012DB5A, 4, {0});
    EXPECT_EQ(apu_.writes(), (Writes{{0xFE820140, 0x40}}));
}

// HRTF loads: tables of 32 bytes, left i and right 0x80 + i.
class HrtfLoad : public VoiceMethods {
protected:
    // Byte i of table t is 0x40 * t + i, so a coefficient names its table. Tables 0 and 1 become
    // the source's left and right, 2 and 3 the default pair, and 2.5 is the distance at which the
    // delay changes sides.
    void SetUp() override {
        VoiceMethods::SetUp();
        for (uint32_t t = 0; t < 4; t++) {
            tables_[t] = heap(32);
            for (uint32_t i = 0; i < 32; i++) wr8(tables_[t] + i, static_cast<uint8_t>(0x40 * t + i));
        }
        ImagePlanter().u32(0x00133FA0, tables_[2]).u32(0x00133FA4, tables_[3]).f32(0x0018AC58, 2.5f);
        wr32(source_ + 68, tables_[0]);
        wr32(source_ + 72, tables_[1]);
        make_voice(1, 0x0001);
        // Must follow make_voice, which sets up the record. Handle 0x21 leads to the entries 0x42
        // and 0x43, twice the handle plus 0 or 1.
        wr16(voice_ + 0x0C, 0x21);
    }
    uint32_t tables_[4] = {};
};

// One load is 19 methods, or 76 bytes: the entry, 15 full coefficient words, a last word with the
// delay, the voice selection and the entry again. The voice is told of the entry only after its
// coefficients are written.
TEST_F(HrtfLoad, TwoLoadsAlternateEntriesAndSendTheCoefficients) {
    wrf(source_ + 16, 3.0f);  // at or past the split: the left delay
    run(0x0012DC40, 0);
    EXPECT_EQ(apu_.last_free_space(), 76u);
    run(0x0012DC40, 0);
    const Writes w = apu_.writes();
    ASSERT_EQ(w.size(), 2u * 19);
    for (uint32_t load = 0; load < 2; load++) {
        SCOPED_TRACE(load);
        const size_t at = 19 * load;
        EXPECT_EQ(w[at], std::make_pair(0xFE820160u, 0x42u + load));
        for (uint32_t k = 0; k < 15; k++) {
            // Each word packs two coefficients of both sides, left in the lower byte of each half.
            // For k = 1 this gives 0x43034202.
            const uint32_t l0 = 2 * k, l1 = 2 * k + 1, r0 = 0x40 + 2 * k, r1 = 0x41 + 2 * k;
            EXPECT_EQ(w[at + 1 + k], std::make_pair(0xFE820400 + 4 * k, l0 | r0 << 8 | l1 << 16 | r1 << 24)) << k;
        }
        // The last word holds coefficient 30 of each side and, from bit 25 up, byte 31 of the left
        // table as the delay.
        EXPECT_EQ(w[at + 16], std::make_pair(0xFE82043Cu, 30u | 0x5Eu << 8 | 31u << 25));
        EXPECT_EQ(w[at + 17], std::make_pair(0xFE8202F8u, 0x21u));
        EXPECT_EQ(w[at + 18], std::make_pair(0xFE82031Cu, 0x42u + load));
    }
    expect_guarded();
}

// A NaN distance fails every ordered comparison and so lands on the same side as a short one. If
// either table is missing, both are replaced, never just one.
TEST_F(HrtfLoad, DelayAndTablePairChoice) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float distance;
        uint32_t mode3d, left, right;
        uint32_t table_l, table_r;  // which tables the coefficients came from
        // Only the low 7 bits survive the shift by 25. The negated 0x5F is 0xA1 as a byte and
        // arrives as 0x21.
        uint32_t delay;
    } cases[] = {
        {"below the split: negated right delay", 1.0f, 0, 1, 1, 0, 1, static_cast<uint8_t>(-0x5F)},
        {"NaN takes the negation too", nan, 0, 1, 1, 0, 1, static_cast<uint8_t>(-0x5F)},
        {"3D off: the default pair", 3.0f, 2, 1, 1, 2, 3, 0x9F},
        {"no left table: the default pair", 3.0f, 0, 0, 1, 2, 3, 0x9F},
        {"no right table: the default pair", 3.0f, 0, 1, 0, 2, 3, 0x9F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The voice is kept across the rows, so the earlier writes have to go for the indices
        // below to start at this load.
        apu_.log.clear();
        wrf(source_ + 16, c.distance);
        wr32(params3d_ + 60, c.mode3d);
        wr32(source_ + 68, c.left ? tables_[0] : 0);
        wr32(source_ + 72, c.right ? tables_[1] : 0);
        run(0x0012DC40, 0);
        const Writes w = apu_.writes();
        ASSERT_EQ(w.size(), 19u);
        const uint32_t l = 0x40 * c.table_l, r = 0x40 * c.table_r;
        EXPECT_EQ(w[1].second, l | r << 8 | (l + 1) << 16 | (r + 1) << 24);
        EXPECT_EQ(w[16].second, (l + 30) | (r + 30) << 8 | c.delay << 25);
    }
}

// Values wider than their fields show the masking. Oscillator 1 puts 0x9ABC into the upper half of
// word 0x2C as 0x1ABC, and 0x3FF into the top ten bits of word 0x30.
TEST_F(VoiceMethods, OscillatorAndEnvelopeFieldsLandInTheirBits) {
    make_voice(1, 0);
    const uint32_t osc = heap(24);
    const uint32_t osc1[] = {1, 0x9ABC, 0x3FF, 0x77, 0x88, 0x99};
    for (uint32_t k = 0; k < 6; k++) wr32(osc + 4 * k, osc1[k]);
    run(0x0012DD45, 4, {osc});
    EXPECT_EQ(word(0x18), 0x0001F0F0u | 0x8000);
    EXPECT_EQ(word(0x2C), 0x1ABC0304u);
    EXPECT_EQ(word(0x30), 0xFFC60708u);
    EXPECT_EQ(word(0x34), 0x770B0C0Du);
    wr32(osc, 7);  // another number changes nothing
    run(0x0012DD45, 4, {osc});
    EXPECT_EQ(word(0x34), 0x770B0C0Du);

    const uint32_t env = heap(40);
    // Times are cut to 12 bits and packed in pairs below a byte: 0x8D, 0x1234 and 0x5678 become
    // 0x8D234678 in word 0x24.
    const uint32_t env0[] = {0, 0xB, 0x1234, 0x5678, 0x9ABC, 0xDEF1, 0x2345, 0x6B, 0x7C, 0x8D};
    for (uint32_t k = 0; k < 10; k++) wr32(env + 4 * k, env0[k]);
    run(0x0012DE74, 4, {env});
    EXPECT_EQ(word(0x40) & 0x0F000000, 0x0B000000u);
    EXPECT_EQ(word(0x18) & 0xFFF, 0x345u);
    EXPECT_EQ(word(0x1C) >> 24, 0x7Cu);  // envelope 0's pitch scale
    EXPECT_EQ(word(0x24), 0x8D234678u);
    EXPECT_EQ(word(0x28), 0x6BABCEF1u);
}

// The mode takes bits 16 and 17 of word 0x18 and the second filter word the three bits above, so 6
// with mode 3 gives 0x1B. Word 0x3C comes from the low halves of the filter object, not from the
// last two filter words.
TEST_F(VoiceMethods, FilterOfA3dVoiceComesFromItsFilterObject) {
    const struct {
        const char* name;
        uint32_t mode3d, source204;
        uint32_t mode_in, mode_bits;
        uint32_t word_b;
    } cases[] = {
        {"mode 0 becomes 3; +12 in both halves", 0, 1, 0, 3, 0xAAAA | 0xAAAAu << 16},
        {"+204 clear: +16 in the high half", 0, 0, 1, 1, 0xAAAA | 0xBBBBu << 16},
        {"3D off: zero", 2, 1, 2, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_voice(1, 0);
        wr32(settings_ + 0x08, 0x10);
        wr32(params3d_ + 60, c.mode3d);
        wr32(source_ + 204, c.source204);
        wr32(filter3d_ + 12, 0x1234AAAA);
        wr32(filter3d_ + 16, 0x5678BBBB);
        const uint32_t filter = heap(24);
        const uint32_t words[] = {c.mode_in, 6, 0xFFFF8001, 0x7FFF, 0x1, 0x2};
        for (uint32_t k = 0; k < 6; k++) wr32(filter + 4 * k, words[k]);
        run(0x0012E006, 4, {filter});
        EXPECT_EQ((word(0x18) >> 16) & 0x1F, (6u << 2 & 0x1C) | c.mode_bits);
        EXPECT_EQ(word(0x38), 0x7FFF8001u);
        EXPECT_EQ(word(0x3C), c.word_b);
    }
    // Without a description the record's own words go out again.
    make_voice(1, 0x0001);
    wr32(settings_ + 0x08, 0);
    // Plants a recognisable filter field, since with neither a description nor an argument the
    // routine must leave these bits as they are.
    wr32(voice_ + 0x18, 0x001D0000);
    run(0x0012E006, 4, {0});
    EXPECT_EQ(word(0x18) & 0x1F0000, 0x1D0000u);
    EXPECT_EQ(word(0x38), 0x0E0F1011u);
    EXPECT_EQ(word(0x3C), 0x12131415u);
}

// Index 5 selects the settings byte at 0x14 + 5 and the method 0x200 + 4 * 5. Only three bits are
// sent: 0xFE gives 6 and 0x1D gives 5.
TEST_F(VoiceMethods, HeadroomSetters) {
    const uint32_t device_settings = heap(0x40);
    wr32(manager_ + 0x0C, device_settings);
    wr8(device_settings + 0x14 + 5, 0xFE);
    EXPECT_EQ(GuestCall(0x0012CA68).ecx(manager_).args({5}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(apu_.last_free_space(), 4u);
    // Starts the free space over, so that the second setter is also seen to wait for a single
    // method of 4 bytes.
    apu_.free_space_reads = 0;
    EXPECT_EQ(GuestCall(0x0012CA31).ecx(manager_).args({0x1D}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(apu_.writes(), (Writes{{0xFE820214, 6}, {0xFE820280, 5}}));
    EXPECT_EQ(apu_.last_free_space(), 4u);
    expect_guarded();
}

}  // namespace
