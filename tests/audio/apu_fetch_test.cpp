/*
 * Checks how rs_fetch turns guest memory into stereo float frames, for buffer voices read through
 * the scatter-gather table and for streams fed from two lists of segments. A test writes the voice
 * words, tables and samples, then calls fetch, which refills the voice's queue in state->fifo when
 * it has run empty and hands out one frame. The queue runs ahead of playback, so position, voice
 * state and current list change at the refill, while the report that a list was played waits for
 * its frames to leave. ADPCM output is measured against a second decoder written here.
 */
#include <cstring>
#include <vector>

#include "apu_fixture.h"

using apu_test::ApuTest;
using apu_test::kNotifiers;
using apu_test::kSge;
using apu_test::kSsl;

namespace VAVODO_TEST_FILE {

constexpr uint32_t V = 3;
// Page 0 lies above page 1, so a read that simply runs on past the end of page 0 does not arrive
// in page 1.
constexpr uint32_t kPage0 = 0x00402000, kPage1 = 0x00400000;
constexpr uint32_t kFmtPcm16 = 0x50000000;  // 2-byte container, 16-bit samples
constexpr uint32_t kStereo = 1u << 27, kLoop = 1u << 25, kStream = 1u << 24, kPersistent = 1u << 23;

class FetchTest : public ApuTest {
protected:
    void SetUp() override {
        ApuTest::SetUp();
        set_phys32(kSge, kPage0);
        // Table entries are 8 bytes apart, and the first word of an entry holds the page's
        // physical address.
        set_phys32(kSge + 8, kPage1);
    }
    // A buffer voice reading the scatter-gather space from `base`.
    void buffer(uint32_t format, uint32_t base, uint32_t end, uint32_t loop_start = 0) {
        set_word(V, VD_FMT, format);
        set_word(V, VD_STATE, VS_ACTIVE | VS_NEW);
        set_word(V, VD_BASE, base);
        // The end is the number of the last frame, not a count: 9 means ten frames. The base, by
        // contrast, is a byte offset.
        set_word(V, VD_END, end);
        set_word(V, VD_LOOP, loop_start);
        set_word(V, VD_CUR, 0);
    }
    // Returns 1 when f holds a frame and -1 when the voice has none to give. The stream tests also
    // meet 0, for a segment of no frames.
    int fetch(apu_frame* f) { return rs_fetch(state, V, f); }
    // The top byte of this word is the amplitude envelope's level, so it is masked off.
    uint32_t position() { return word(V, VD_CUR) & 0xFFFFFF; }
    bool active() { return word(V, VD_STATE) & VS_ACTIVE; }
};

TEST_F(FetchTest, BufferWithoutLoopEnds) {
    for (int i = 0; i < 10; i++) {
        int16_t s = static_cast<int16_t>(i * 1000 - 4000);
        memcpy(phys(kPage0 + 2 * i), &s, 2);
    }
    buffer(kFmtPcm16, 0, 9);
    apu_frame f;
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(state->fifo[V].count, 10);
    // The voice goes inactive as soon as its last frame is queued. Nine frames are still waiting
    // and come out below before fetch returns -1.
    EXPECT_FALSE(active());
    EXPECT_EQ(position(), 9u);
    EXPECT_EQ(word(V, VD_STATE) & VS_NEW, 0u);
    EXPECT_EQ(f.left, -4000 / 32768.0f);
    EXPECT_EQ(f.right, f.left);
    for (int i = 1; i < 10; i++) {
        ASSERT_EQ(fetch(&f), 1);
        EXPECT_EQ(f.left, (i * 1000 - 4000) / 32768.0f);
    }
    EXPECT_EQ(fetch(&f), -1);
}

TEST_F(FetchTest, BufferWithLoopRestartsAtLoopStart) {
    buffer(kFmtPcm16 | kLoop, 0, 9, 2);
    apu_frame f;
    std::vector<int> refills;
    for (int i = 0; i < 26; i++) {
        ASSERT_EQ(fetch(&f), 1);
        // A read index of 1 means that the frame just handed out was the first of a new fill. The
        // fills are frames 0 to 9 and then 2 to 9 twice, 10 + 8 + 8 = 26 frames.
        if (state->fifo[V].read == 1) refills.push_back(state->fifo[V].count);
    }
    EXPECT_EQ(refills, (std::vector<int>{10, 8, 8}));
    EXPECT_TRUE(active());
}

TEST_F(FetchTest, PausedOrInactiveVoicesYieldNothing) {
    buffer(kFmtPcm16, 0, 9);
    set_word(V, VD_STATE, VS_ACTIVE | VS_PAUSED);
    apu_frame f;
    EXPECT_EQ(fetch(&f), -1);
    set_word(V, VD_STATE, 0);
    EXPECT_EQ(fetch(&f), -1);
    EXPECT_EQ(rs_fetch(state, 256, &f), -1);
}

TEST_F(FetchTest, PcmFormats) {
    // Samples of 8 bits are unsigned around 0x80, so 0xFF gives 127 / 128 = 0.9921875. The wider
    // ones are signed and little-endian, and are divided by their own full scale: 0x400000 in 24
    // bits and 0x40000000 in 32 bits both give 0.5.
    struct {
        uint32_t format;
        std::vector<uint8_t> bytes;
        float left, right;
    } cases[] = {
        {0x00000000 | kStereo | (1u << 16), {0x80, 0xFF}, 0.0f, 0.9921875f},        // 8-bit stereo
        {0x00000000, {0x00}, -1.0f, -1.0f},                                          // 8-bit mono
        {kFmtPcm16 | kStereo | (1u << 16), {0x00, 0x80, 0xFF, 0x7F}, -1.0f, 32767 / 32768.0f},
        {0xE0000000, {0x00, 0x00, 0x80, 0x00}, -1.0f, -1.0f},                        // 24 in 4 bytes
        {0xE0000000, {0x00, 0x00, 0x40, 0x77}, 0.5f, 0.5f},                          // top byte ignored
        {0xF0000000, {0x00, 0x00, 0x00, 0x40}, 0.5f, 0.5f},                          // 32-bit
        {0xF0000000 | kStereo | (1u << 16), {0, 0, 0, 0x80, 0, 0, 0, 0xC0}, -1.0f, -0.5f},
    };
    for (const auto& c : cases) {
        memcpy(phys(kPage0), c.bytes.data(), c.bytes.size());
        buffer(c.format, 0, 0);
        // Starts the row with an empty queue, so the frame checked comes from this row's bytes.
        state->fifo[V] = apu_fifo{};
        apu_frame f;
        ASSERT_EQ(fetch(&f), 1);
        EXPECT_EQ(f.left, c.left) << std::hex << c.format;
        EXPECT_EQ(f.right, c.right) << std::hex << c.format;
    }
}

TEST_F(FetchTest, ScatterGatherPagesAreReadPageByPage) {
    // SG page 0 is physical kPage0, page 1 is kPage1 (below it).
    int16_t a = 111, b = 222, c = 333;
    memcpy(phys(kPage0 + 0xFFC), &a, 2);
    memcpy(phys(kPage0 + 0xFFE), &b, 2);
    memcpy(phys(kPage1), &c, 2);
    // Three frames at offsets 0xFFC, 0xFFE and 0x1000; the last is the first sample of page 1.
    buffer(kFmtPcm16, 0xFFC, 2);
    apu_frame f;
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(f.left, 111 / 32768.0f);
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(f.left, 222 / 32768.0f);
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(f.left, 333 / 32768.0f);
}

TEST_F(FetchTest, FrameStraddlingAPageIsReadOnFromItsFirstByte) {
    int16_t left = 1000, right_linear = 2000, right_sg = 3000;
    memcpy(phys(kPage0 + 0xFFE), &left, 2);
    memcpy(phys(kPage0 + 0x1000), &right_linear, 2);
    memcpy(phys(kPage1), &right_sg, 2);
    // A 4-byte frame at 0xFFE has its left sample in page 0 and its right sample past the end. The
    // address is looked up once for the frame, so the right sample is the 2000 that follows in
    // physical memory, not the 3000 in page 1.
    buffer(kFmtPcm16 | kStereo | (1u << 16), 0xFFE, 0);
    apu_frame f;
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(f.left, 1000 / 32768.0f);
    EXPECT_EQ(f.right, 2000 / 32768.0f);
}

// --- ADPCM ----------------------------------------------------------------------

// A plain IMA ADPCM decoder, written from the format's description: for each
// channel a header word, then eight 4-byte chunks per channel, interleaved.
std::vector<int16_t> ima_reference(const uint8_t* block, int channels, int channel) {
    static const int steps[89] = {
        7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
        107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724,
        796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026,
        4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
        20350, 22385, 24623, 27086, 29794, 32767};
    static const int adjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    const uint8_t* h = block + 4 * channel;
    int predictor = static_cast<int16_t>(h[0] | h[1] << 8);
    // The index byte is signed, so 0x80 and above are negative and clamp to 0.
    int index = static_cast<int8_t>(h[2]);
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    // The header's predictor is itself the first sample; the 64 nibbles that follow bring the
    // total to 65.
    std::vector<int16_t> out{static_cast<int16_t>(predictor)};
    std::vector<int> nibbles;
    for (int chunk = 0; chunk < 8; chunk++) {
        // Skips the headers of all channels, then the earlier chunks. For the second of two
        // channels, chunk 0 starts at 8 + 0 + 4 = 12.
        const uint8_t* p = block + 4 * channels + chunk * 4 * channels + 4 * channel;
        for (int k = 0; k < 4; k++) {
            // The low nibble is the earlier sample.
            nibbles.push_back(p[k] & 15);
            nibbles.push_back(p[k] >> 4);
        }
    }
    for (int n : nibbles) {
        int step = steps[index];
        // The parts are shifted separately, so each is rounded down on its own. Nibble 7 with step
        // 16 gives 2 + 16 + 8 + 4 = 30.
        int delta = step >> 3;
        if (n & 4) delta += step;
        if (n & 2) delta += step >> 1;
        if (n & 1) delta += step >> 2;
        predictor = (n & 8) ? predictor - delta : predictor + delta;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        // Changed only after use: this nibble was decoded with the old step, and the next one gets
        // the new.
        index += adjust[n];
        if (index < 0) index = 0;
        if (index > 88) index = 88;
        out.push_back(static_cast<int16_t>(predictor));
    }
    return out;
}

std::vector<uint8_t> handmade_block(int channels) {
    // Per channel, 4 header bytes and 32 data bytes. The fill comes from a fixed seed, so a
    // failure repeats.
    std::vector<uint8_t> b(36 * channels);
    uint32_t x = 0x1234567;
    for (auto& v : b) {
        x = x * 1103515245 + 12345;
        v = static_cast<uint8_t>(x >> 16);
    }
    // Headers: a predictor near the top to exercise clamping, modest indices.
    b[0] = 0x00; b[1] = 0x7F; b[2] = 40; b[3] = 0xEE;
    if (channels == 2) { b[4] = 0x10; b[5] = 0xC0; b[6] = 10; b[7] = 0; }
    return b;
}

TEST(AdpcmBlock, MatchesPlainImaDecoder) {
    for (int channels : {1, 2}) {
        std::vector<uint8_t> block = handmade_block(channels);
        int16_t out[2][65];
        adpcm_decode_block(block.data(), channels, out);
        for (int c = 0; c < channels; c++) {
            std::vector<int16_t> ref = ima_reference(block.data(), channels, c);
            ASSERT_EQ(ref.size(), 65u);
            for (int i = 0; i < 65; i++) ASSERT_EQ(out[c][i], ref[i]) << channels << " " << c << " " << i;
        }
    }
}

TEST(AdpcmBlock, HeaderIndexIsClamped) {
    // Pairs a header byte with the index it must act as: 0x90 is -112 as a signed byte and becomes
    // 0, 0x60 is 96 and becomes 88, while 0x58 is 88 and stays.
    for (auto [byte, index] : {std::pair{0x90, 0}, std::pair{0x60, 88}, std::pair{0x58, 88}, std::pair{0x00, 0}}) {
        std::vector<uint8_t> block = handmade_block(1);
        block[2] = static_cast<uint8_t>(byte);
        std::vector<uint8_t> plain = block;
        plain[2] = static_cast<uint8_t>(index);
        int16_t a[2][65], b[2][65];
        adpcm_decode_block(block.data(), 1, a);
        adpcm_decode_block(plain.data(), 1, b);
        EXPECT_EQ(memcmp(a[0], b[0], sizeof a[0]), 0) << byte;
    }
}

TEST_F(FetchTest, AdpcmBufferVoicesMonoAndStereo) {
    for (int channels : {1, 2}) {
        std::vector<uint8_t> block = handmade_block(channels);
        memcpy(phys(kPage0 + 0x10), block.data(), block.size());
        uint32_t format = 0x80000000u | (channels == 2 ? kStereo | (1u << 16) : 0);
        // End 63 asks for 64 frames, one fewer than the 65 samples the block decodes to, so the
        // last reference sample is not compared.
        buffer(format, 0x10, 63);
        state->fifo[V] = apu_fifo{};
        std::vector<int16_t> left = ima_reference(block.data(), channels, 0);
        std::vector<int16_t> right = channels == 2 ? ima_reference(block.data(), channels, 1) : left;
        for (int i = 0; i < 64; i++) {
            apu_frame f;
            ASSERT_EQ(fetch(&f), 1);
            EXPECT_EQ(f.left, left[i] / 32768.0f) << channels << " " << i;
            EXPECT_EQ(f.right, right[i] / 32768.0f) << channels << " " << i;
        }
        EXPECT_EQ(state->fifo[V].count, 64);
    }
}

// --- streams --------------------------------------------------------------------

class StreamTest : public FetchTest {
protected:
    void stream(uint32_t flags, uint32_t amp_state) {
        set_word(V, VD_FMT, kFmtPcm16 | kStream | flags);
        // The amplitude envelope's state matters here: a stream without the persistent flag is
        // treated differently once it is in release, state 6.
        set_word(V, VD_STATE, VS_ACTIVE | (amp_state << 28));
        set_word(V, VD_CUR, 0);
    }
    void segment(uint32_t n, uint32_t data, uint32_t frames, uint32_t container = 1) {
        set_phys32(kSsl + 8 * n, data);
        // The length sits in the low 16 bits and the container above it. The bits from 18 up are
        // set on purpose, so a reader that failed to mask them would get wrong values.
        set_phys32(kSsl + 8 * n + 4, frames | (container << 16) | 0xFFFC0000u);
    }
    // Records are 16 bytes and start 32 bytes past the base. The tests look at 4 * V for the
    // voice's list A and 4 * V + 1 for list B.
    uint8_t* notifier(uint32_t i) { return phys(kNotifiers + 32 + 16 * i); }
};

TEST_F(StreamTest, PersistentStreamMovesToListB) {
    int16_t s = 1234;
    // Offset 4 is the third 16-bit frame, the last one of segment 0.
    memcpy(phys(0x00500004), &s, 2);
    segment(0, 0x00500000, 3);
    segment(1, 0x00501000, 2);
    segment(2, 0x00502000, 1);
    // The first pair gives the lists' starting segments and the second their lengths: list A is
    // segments 0 and 1, list B is segment 2.
    state->ssl[V] = apu_voice_ssl{{0, 2}, {2, 1}, 0, 0};
    stream(kPersistent, 2);
    apu_frame f;
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(state->fifo[V].count, 3);
    EXPECT_EQ(state->ssl[V].index, 1);
    EXPECT_EQ(position(), 0u);
    fetch(&f);
    fetch(&f);
    EXPECT_EQ(f.left, 1234 / 32768.0f);
    EXPECT_EQ(notifier(4 * V)[14], 0);
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(state->fifo[V].count, 2);
    // The voice turns to list B as soon as list A's last segment is queued, two frames before list
    // A can be reported.
    EXPECT_EQ(state->ssl[V].in_use, 1);
    EXPECT_EQ(state->ssl[V].index, 0);
    // List A's last two frames are queued, not yet played.
    EXPECT_EQ(notifier(4 * V)[14], 0);
    EXPECT_EQ(reg(APU_ISTS) & 0x60, 0u);
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(notifier(4 * V)[14], 0);
    // The queue has played them: the refill from list B reports list A.
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(state->fifo[V].count, 1);
    EXPECT_EQ(notifier(4 * V)[14], 1);
    EXPECT_EQ(notifier(4 * V)[15], 1);
    EXPECT_EQ(notifier(4 * V + 1)[14], 0);
    EXPECT_EQ(reg(APU_ISTS) & 0x60, 0x60u);
    EXPECT_EQ(state->irq_update_pending.load(), 1);
}

// A list is reported played when the frames fetched from its last segment
// have left the queue: at the next refill, by a voice off, or at once when
// that segment put nothing in the queue. A paused voice keeps it waiting.
TEST_F(StreamTest, ListIsReportedPlayedOnceItsQueuedFramesHaveLeft) {
    enum Then { kRefill, kPausedThenRefill, kVoiceOff };
    for (Then then : {kRefill, kPausedThenRefill, kVoiceOff}) {
        state->fifo[V] = apu_fifo{};
        // Clears the records of both lists, so a report from the previous case cannot pass for
        // this one.
        memset(notifier(4 * V), 0, 32);
        state->regs[APU_ISTS].store(0);
        segment(0, 0x00500000, 256);
        state->ssl[V] = apu_voice_ssl{{0, 1}, {1, 0}, 0, 0};
        stream(kPersistent, 2);
        apu_frame f;
        for (int i = 0; i < 256; i++) {
            ASSERT_EQ(fetch(&f), 1) << then << " " << i;
            ASSERT_EQ(notifier(4 * V)[15], 0) << then << " frame " << i << " is still to be played";
        }
        EXPECT_EQ(state->ssl[V].in_use, 1);
        EXPECT_EQ(reg(APU_ISTS) & 0x60, 0u) << then;
        if (then == kVoiceOff) {
            voice_off(state, V);
        } else {
            if (then == kPausedThenRefill) {
                set_word(V, VD_STATE, word(V, VD_STATE) | VS_PAUSED);
                // The queue is empty by now, but a paused voice does not refill, so the report has
                // to wait for the first fetch after the pause.
                EXPECT_EQ(fetch(&f), -1);
                EXPECT_EQ(notifier(4 * V)[15], 0) << "paused with the queue just emptied";
                set_word(V, VD_STATE, word(V, VD_STATE) & ~VS_PAUSED);
            }
            EXPECT_EQ(fetch(&f), -1);  // list B is empty: the shortage
        }
        EXPECT_EQ(notifier(4 * V)[14], 1) << then;
        EXPECT_EQ(notifier(4 * V)[15], 1) << then;
        EXPECT_EQ(reg(APU_ISTS) & 0x60, 0x60u) << then;
        EXPECT_EQ(state->fifo[V].played_list, 0) << then;
    }
}

// A list set again while its report waits was taken back, and a voice
// started afresh starts its lists afresh: neither reports the old frames.
TEST_F(StreamTest, ListSetAgainOrVoiceStartedAfreshDropsTheWaitingReport) {
    enum Then { kListZeroSetAgain, kListOneSetAgain, kVoiceOn };
    for (Then then : {kListZeroSetAgain, kListOneSetAgain, kVoiceOn}) {
        state->fifo[V] = apu_fifo{};
        memset(notifier(4 * V), 0, 32);
        segment(0, 0x00500000, 4);
        state->ssl[V] = apu_voice_ssl{{0, 1}, {1, 0}, 0, 0};
        stream(kPersistent, 2);
        apu_frame f;
        ASSERT_EQ(fetch(&f), 1);
        // 1 stands for list A waiting to be reported, and 0 for no report waiting.
        ASSERT_EQ(state->fifo[V].played_list, 1) << then;
        // Selects the voice first, since the two list methods below carry no voice number.
        method(0x2F8, V);
        if (then == kListZeroSetAgain) method(0x320, 0);
        if (then == kListOneSetAgain) method(0x35C, 0);
        if (then == kVoiceOn) method(0x124, V);
        // Setting list B again does not touch the waiting report of list A; the other two cases
        // drop it.
        EXPECT_EQ(state->fifo[V].played_list, then == kListOneSetAgain ? 1 : 0) << then;
        EXPECT_EQ(notifier(4 * V)[15], 0) << then;
    }
}

TEST_F(StreamTest, LastSegmentOfNoFramesReportsItsListAtOnce) {
    segment(0, 0x00500000, 0);
    state->ssl[V] = apu_voice_ssl{{0, 1}, {1, 0}, 0, 0};
    stream(kPersistent, 2);
    apu_frame f;
    // Nothing went into the queue, so there are no frames to wait for and the report is made
    // within this same fetch.
    EXPECT_EQ(fetch(&f), 0);
    EXPECT_EQ(state->ssl[V].in_use, 1);
    EXPECT_EQ(notifier(4 * V)[15], 1);
    EXPECT_EQ(notifier(4 * V + 1)[15], 0);
    EXPECT_EQ(reg(APU_ISTS) & 0x60, 0x60u);
}

TEST_F(StreamTest, PersistentStreamWithoutSegmentsReportsShortage) {
    state->ssl[V] = apu_voice_ssl{{0, 0}, {0, 0}, 0, 0};
    stream(kPersistent, 2);
    // A level of 0x55 with position 7: the shortage must clear the position and leave the level
    // alone.
    set_word(V, VD_CUR, 0x55000007);
    // The counter is global and may already hold shortages from earlier tests, so only the
    // difference counts.
    uint32_t before = g_apu_short.load();
    apu_frame f;
    EXPECT_EQ(fetch(&f), -1);
    EXPECT_EQ(fetch(&f), -1);
    EXPECT_EQ(g_apu_short.load() - before, 2u);
    EXPECT_EQ(word(V, VD_CUR), 0x55000000u);
    EXPECT_EQ(notifier(4 * V)[14], 1);
    EXPECT_EQ(reg(APU_ISTS) & 0x60, 0x60u);
    EXPECT_TRUE(active());
}

TEST_F(StreamTest, NonPersistentStreamEnds) {
    segment(0, 0x00500000, 3);
    state->ssl[V] = apu_voice_ssl{{0, 0}, {1, 0}, 0, 0};
    // List A has a segment to play, yet the stream ends, because it is not persistent and its
    // envelope is still in sustain.
    stream(0, 5);  // not yet released
    apu_frame f;
    EXPECT_EQ(fetch(&f), -1);
    EXPECT_FALSE(active());
    state->ssl[V] = apu_voice_ssl{{0, 0}, {0, 0}, 1, 0};
    // In release this time but with both lists empty, so the voice ends too, where a persistent
    // one would stay active.
    stream(0, 6);
    EXPECT_EQ(fetch(&f), -1);
    EXPECT_FALSE(active());
    EXPECT_EQ(state->ssl[V].in_use, 0);
}

TEST_F(StreamTest, SegmentOfZeroFramesEndsAtOnce) {
    int16_t s = -2000;
    memcpy(phys(0x00501000), &s, 2);
    segment(0, 0x00500000, 0);
    segment(1, 0x00501000, 2);
    state->ssl[V] = apu_voice_ssl{{0, 0}, {2, 0}, 0, 0};
    stream(kPersistent, 2);
    apu_frame f;
    // A refill takes one segment, so the empty one costs a fetch that yields no frame, and the
    // next fetch goes on to segment 1.
    EXPECT_EQ(fetch(&f), 0);
    EXPECT_EQ(state->ssl[V].index, 1);
    ASSERT_EQ(fetch(&f), 1);
    EXPECT_EQ(f.left, -2000 / 32768.0f);
}

TEST_F(StreamTest, AdpcmSegment) {
    std::vector<uint8_t> block = handmade_block(1);
    memcpy(phys(0x00500000), block.data(), block.size());
    // Container 2 marks the segment as ADPCM. It decides over the voice's own format word, which
    // stream sets to 16-bit PCM.
    segment(0, 0x00500000, 64, 2);
    state->ssl[V] = apu_voice_ssl{{0, 0}, {1, 0}, 0, 0};
    stream(kPersistent, 2);
    std::vector<int16_t> ref = ima_reference(block.data(), 1, 0);
    for (int i = 0; i < 64; i++) {
        apu_frame f;
        ASSERT_EQ(fetch(&f), 1);
        ASSERT_EQ(f.left, ref[i] / 32768.0f) << i;
    }
}

}  // namespace
