/*
 * Sends single methods to the APU front end and checks what each one leaves in guest memory, in
 * the registers and in the state object. A test first sets descriptor words or registers, because
 * many methods take their target from there: APU_FECV names the current voice for descriptor
 * stores, and APU_FEAV the list or the voice that a started voice is linked into. No frame pass
 * runs here, so a result is the method's own work, and a wanted interrupt update shows only as
 * irq_update_pending.
 */
#include "apu_fixture.h"

using apu_test::ApuTest;
using apu_test::kNotifiers;
using apu_test::kSge;
using apu_test::kSsl;

namespace VAVODO_TEST_FILE {

TEST_F(ApuTest, VoiceOnWithAttackStart) {
    set_word(5, VD_STATE, 0);
    set_word(5, VD_COUNTERS, 0x1234ABCD);
    set_word(5, VD_CUR, 0x7F123456);
    state->regs[APU_FEAV] = 0x10000;  // 2D list
    // The low bits name voice 5, the top digit 2 is the start phase of the amplitude envelope, and
    // the 0 after it is that of the pitch envelope.
    method(0x124, 0x20000005);
    // The two start digits land in the top byte of the state, and 0x00200000 marks the voice
    // active.
    EXPECT_EQ(word(5, VD_STATE), 0x20200000u);
    EXPECT_EQ(word(5, VD_COUNTERS) & 0xFFFF, 0u);
    EXPECT_EQ(word(5, VD_COUNTERS) >> 16, 0x1234u);  // pitch start 0 keeps its counter
    // Only the low 24 bits, the play position, go back to 0; the top byte belongs to something
    // else and is kept.
    EXPECT_EQ(word(5, VD_CUR), 0x7F000000u);
    EXPECT_EQ(state->voice_lock_bits[0], 0u);  // locked for the method only
}

TEST_F(ApuTest, VoiceOnStartCounters) {
    struct {
        // Start 1 loads the field from bit 12 up of the first envelope word, times 16: 0x123
        // becomes 0x1230. Start 3 does the same with the second word, 2 loads 0, and 0 and 4 keep
        // the old counter.
        uint32_t start, expected;
    } cases[] = {{1, 0x123 * 16}, {2, 0}, {3, 0x456 * 16}, {4, 0x7777}, {0, 0x7777}};
    for (const auto& c : cases) {
        set_word(3, VD_ENV0, 0x00123000);
        set_word(3, VD_ENVA, 0x00456000);
        set_word(3, VD_PENV0, 0x00123000);
        set_word(3, VD_PENVA, 0x00456000);
        set_word(3, VD_COUNTERS, 0x77777777);
        state->regs[APU_FEAV] = 0x10000;
        // The same start digit goes to both envelopes, so the low half of the counters (amplitude)
        // and the high half (pitch) must come out equal.
        method(0x124, (c.start << 28) | (c.start << 24) | 3);
        EXPECT_EQ(word(3, VD_COUNTERS) & 0xFFFF, c.expected) << c.start;
        EXPECT_EQ(word(3, VD_COUNTERS) >> 16, c.expected) << c.start;
        EXPECT_EQ(word(3, VD_STATE) >> 24, (c.start << 4) | c.start);
    }
}

TEST_F(ApuTest, VoiceOnIntoListHeads) {
    for (int list = 1; list <= 3; list++) {
        uint32_t top = voice_list_regs[list - 1][0];
        EXPECT_EQ(reg(top), 0xFFFFu);
        // Bits 16 and up choose list 1, 2 or 3; 0 would mean linking after a voice instead.
        state->regs[APU_FEAV] = static_cast<uint32_t>(list) << 16;
        method(0x124, 10 + list);
        EXPECT_EQ(reg(top), 10u + list);
        EXPECT_EQ(word(10 + list, VD_NEXT) & 0xFFFF, 0xFFFFu);
        method(0x124, 20 + list);
        EXPECT_EQ(reg(top), 20u + list);
        // A new voice goes in at the head and takes the old head as its next: on list 1, voice 21
        // now leads to voice 11, which ends the list.
        EXPECT_EQ(word(20 + list, VD_NEXT) & 0xFFFF, 10u + list);
    }
}

TEST_F(ApuTest, VoiceOnAfterAntecedent) {
    set_word(7, VD_NEXT, 0xABCD0009);
    state->regs[APU_FEAV] = 7;  // list 0: after voice 7
    set_word(8, VD_NEXT, 0x55550000);
    method(0x124, 8);
    // The chain 7 to 9 becomes 7 to 8 to 9. The links are only the low halves, so 0xABCD and
    // 0x5555 above them must survive.
    EXPECT_EQ(word(7, VD_NEXT), 0xABCD0008u);
    EXPECT_EQ(word(8, VD_NEXT), 0x55550009u);
}

TEST_F(ApuTest, VoiceOnAfterAntecedentFFFFIsRefused) {
    // Descriptor 0xFFFF would lie 8 MB past the voice array.
    uint32_t beyond = apu_test::kVoices + 0xFFFF * 128 + VD_NEXT;
    // A marker at the very address that an unchecked link would write to.
    set_phys32(beyond, 0x12345678);
    set_word(8, VD_NEXT, 0x00000003);
    state->regs[APU_FEAV] = 0xFFFF;
    ::testing::internal::CaptureStderr();
    method(0x124, 8);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(phys32(beyond), 0x12345678u);
    // The refusal covers both halves of the link: voice 8 keeps its own next voice too.
    EXPECT_EQ(word(8, VD_NEXT), 3u);
    EXPECT_NE(log.find("link refused"), std::string::npos);
    EXPECT_EQ(word(8, VD_STATE) & VS_ACTIVE, VS_ACTIVE);  // the voice still starts
}

TEST_F(ApuTest, MaskedDescriptorStores) {
    state->regs[APU_FECV] = 4;
    set_word(4, VD_NEXT, 0x0000BEEF);
    method(0x37C, 0x12345678);
    // This method replaces the upper half and keeps the link in the lower one; 0x3A0 below
    // replaces the low 24 bits and keeps the top byte.
    EXPECT_EQ(word(4, VD_NEXT), 0x1234BEEFu);
    set_word(4, VD_BASE, 0xCD000000);
    method(0x3A0, 0xAB123456);
    EXPECT_EQ(word(4, VD_BASE), 0xCD123456u);
    method(0x31C, 0xFFFF1234);
    EXPECT_EQ(word(4, VD_HRTF) & 0xFFFF, 0x1234u);
    struct {
        // These store the whole word, at the method number minus 0x300 within the descriptor.
        uint32_t method, offset;
    } full[] = {{0x300, 0x00}, {0x318, 0x18}, {0x360, 0x60}, {0x36C, 0x6C}, {0x378, 0x78}};
    for (const auto& c : full) {
        // The value contains the method number, so a word stored by the wrong method would show.
        method(c.method, 0xF00D0000 | c.method);
        EXPECT_EQ(word(4, c.offset), 0xF00D0000u | c.method);
    }
}

TEST_F(ApuTest, StreamAndScatterGatherTables) {
    // Selects entry 3. Entries are 8 bytes, so the methods from 0x600 on write from byte 24, and
    // 0x800 lies 0x200 further in the same window.
    method(0x190, 3);
    method(0x600, 0x11111111);
    method(0x604, 0x22222222);
    method(0x800, 0x33333333);
    EXPECT_EQ(phys32(kSsl + 24), 0x11111111u);
    EXPECT_EQ(phys32(kSsl + 28), 0x22222222u);
    EXPECT_EQ(phys32(kSsl + 24 + 0x200), 0x33333333u);
    method(0x804, 5);
    // Table entries hold page addresses, so the low 12 bits are dropped: 0x01234ABC becomes
    // 0x01234000. Entry 5 begins at byte 40.
    method(0x808, 0x01234ABC);
    EXPECT_EQ(phys32(kSge + 40), 0x01234000u);
    // A second pair of methods with an index of its own, writing to the same table: entry 6 begins
    // at byte 48.
    method(0x1800, 6);
    method(0x1808, 0x00FFFFFF);
    EXPECT_EQ(phys32(kSge + 48), 0x00FFF000u);
}

TEST_F(ApuTest, StreamListsOfTheCurrentVoice) {
    state->regs[APU_FECV] = 9;
    // The low byte is the count and the bits above it the base: 0x00012303 gives base 0x123 and
    // count 3. 0x320 sets the first list, 0x35C the second.
    method(0x320, 0x00012303);
    method(0x35C, 0x00045602);
    EXPECT_EQ(state->ssl[9].base[0], 0x123u);
    EXPECT_EQ(state->ssl[9].count[0], 3);
    EXPECT_EQ(state->ssl[9].base[1], 0x456u);
    EXPECT_EQ(state->ssl[9].count[1], 2);
}

TEST_F(ApuTest, RingSkipsLockVolumeAndIdleMethods) {
    state->regs[APU_FECV] = 2;
    for (uint32_t m : {0x2FCu, 0x360u, 0x364u, 0x368u, 0x8000u}) {
        uint32_t before = g_apu_mn.load();
        method(m, 0);
        EXPECT_EQ(g_apu_mn.load(), before) << std::hex << m;
        // These methods stay out of the ring, but the register with the last decoded method still
        // follows them.
        EXPECT_EQ(reg(APU_FEDECMETH), m);
    }
    for (uint32_t m : {0x130u, 0x370u, 0x36Cu, 0x2F8u}) {
        uint32_t before = g_apu_mn.load();
        method(m, 0xAA00 | m);
        ASSERT_EQ(g_apu_mn.load(), before + 1) << std::hex << m;
        // The count taken before the method is the index of its entry, wrapped at the 64 entries
        // of the ring.
        const apu_method_entry& e = g_apu_mring[before % 64];
        EXPECT_EQ(e.method, m);
        EXPECT_EQ(e.argument, 0xAA00u | m);
        EXPECT_EQ(reg(APU_FEDECPARAM), 0xAA00u | m);
    }
}

TEST_F(ApuTest, IdleReport) {
    // With APU_FETFORCE1 still clear, the idle method changes nothing.
    method(0x8000, 0);
    EXPECT_EQ(reg(APU_FECTL), 0u);
    EXPECT_EQ(state->irq_update_pending.load(), 0);
    state->regs[APU_FETFORCE1] = 0x8000;
    state->regs[APU_FECTL] = 0x1;
    method(0x8000, 0);
    // 0xFE0 is added and the 1 that was there stays.
    EXPECT_EQ(reg(APU_FECTL), 0xFE1u);
    EXPECT_EQ(state->irq_update_pending.load(), 1);
}

TEST_F(ApuTest, ReleaseAndPause) {
    set_word(6, VD_AREL, 0x00000010);
    set_word(6, VD_PREL, 0x00030020);
    set_word(6, VD_STATE, 0x33200000);
    method(0x12C, 6);
    // Both release rates are multiplied by 16: 0x10 gives 0x100 in the low half and 0x20 gives
    // 0x200 in the high half. The 3 above the pitch rate takes no part.
    EXPECT_EQ(word(6, VD_COUNTERS), (0x20u * 16) << 16 | 0x10u * 16);
    // Both phase digits in the top byte go from 3 to 6, and the voice stays active while it
    // releases.
    EXPECT_EQ(word(6, VD_STATE), 0x66200000u);
    // Bit 18 of the argument is the pause flag and goes to the same bit of the state; without it
    // the voice resumes.
    method(0x140, 0x40006);
    EXPECT_EQ(word(6, VD_STATE), 0x66240000u);
    method(0x140, 6);
    EXPECT_EQ(word(6, VD_STATE), 0x66200000u);
}

TEST_F(ApuTest, VoiceOffCompletesTheNotifierOfTheListInUse) {
    struct {
        uint32_t format;
        int in_use;
        // Voice 6 owns the records from 4 * 6 = 24. The list in use moves this on to 25 only when
        // bit 24 of the format is set; otherwise it is ignored.
        uint32_t record;
    } cases[] = {{0, 1, 4 * 6}, {1u << 24, 0, 4 * 6}, {1u << 24, 1, 4 * 6 + 1}};
    for (const auto& c : cases) {
        // Cleared for each case, because the first two use the same record and old values would
        // satisfy the checks.
        memset(phys(kNotifiers), 0, 0x1000);
        state->regs[APU_ISTS] = 0;
        set_word(6, VD_FMT, c.format);
        set_word(6, VD_STATE, VS_ACTIVE | 0x50000000);
        state->ssl[6].in_use = c.in_use;
        method(0x128, 6);
        EXPECT_EQ(word(6, VD_STATE), 0x50000000u);
        uint8_t* rec = phys(kNotifiers + 32 + 16 * c.record);
        EXPECT_EQ(rec[14], 1);
        EXPECT_EQ(rec[15], 1);
        EXPECT_EQ(rec[13], 0);
        EXPECT_EQ(reg(APU_ISTS), 0x60u);
        EXPECT_EQ(state->irq_update_pending.load(), 1);
    }
}

TEST_F(ApuTest, VoiceLockMethodSetsAndClearsTheBit) {
    state->regs[APU_FECV] = 37;
    uint32_t before = state->work_signals.load();
    method(0x2FC, 1);
    // Voice 37 is bit 5 of word 1, as 37 = 32 + 5.
    EXPECT_EQ(state->voice_lock_bits[1], 1u << 5);
    method(0x2FC, 0);
    EXPECT_EQ(state->voice_lock_bits[1], 0u);
    // Locking and unlocking each signal work once.
    EXPECT_EQ(state->work_signals.load() - before, 2u);
}

TEST_F(ApuTest, HeadroomMethods) {
    method(0x204, 0xF);
    method(0x27C, 5);
    method(0x280, 9);
    method(0x2C0, 0xFF3F2120);
    // Headrooms keep three bits, so 0xF becomes 7, and 9 becomes 1 for the HRTF one. 0x204 is
    // submix 1 and 0x27C submix 31, at four bytes a method.
    EXPECT_EQ(state->submix_headroom[1], 7);
    EXPECT_EQ(state->submix_headroom[31], 5);
    EXPECT_EQ(state->hrtf_headroom, 1);
    // Four bins packed lowest byte first, with five bits kept of each: 0x20 gives 0 and 0xFF gives
    // 0x1F.
    EXPECT_EQ(state->hrtf_bins[0], 0x00);
    EXPECT_EQ(state->hrtf_bins[1], 0x01);
    EXPECT_EQ(state->hrtf_bins[2], 0x1F);
    EXPECT_EQ(state->hrtf_bins[3], 0x1F);
}

}  // namespace
