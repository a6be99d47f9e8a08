// Wave format records into SoundFormat, and the PCM and ADPCM builders.
#include <array>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plants the two 16-byte sub-format ids that the extensible conversion compares with. Each dword
// differs from the others, so a match has to come from the right id and the right position.
class WaveFormats : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        ImagePlanter().words(kPcmId, {0x11111111, 0x22222222, 0x33333333, 0x44444444});
        ImagePlanter().words(kAdpcmId, {0x55555555, 0x66666666, 0x77777777, 0x88888888});
    }
    static const uint32_t kPcmId = 0x00133360, kAdpcmId = 0x00133350;
};

// The inputs of one case, not the guest layout: the test writes each field to its own offset, with
// the mask at +20 and the sub-format at +24.
struct Record {
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t block, bits;
    uint32_t mask;
    uint32_t sub_format;  // guest address of 16 bytes to copy, or 0
    uint32_t last_word;   // replaces the sub-format's last dword when non-zero
};

// The expected SoundFormat, 12 bytes in the guest: tag at +0, channels at +2, bits at +3, rate at
// +4 and block at +8.
struct Sound {
    uint16_t tag;
    uint8_t channels, bits;
    uint32_t rate, block;
};

// Channels and the PCM block size keep only their low byte: 300 channels become 44 and a block of
// 0x0104 becomes 4. ADPCM gets 4 bits whatever the record says. The extensible path returns the
// channel mask, even for an unknown sub-format, which leaves the output as it was.
TEST_F(WaveFormats, ConversionsByTag) {
    const Sound untouched = {0xAAAA, 0xAA, 0xAA, 0xAAAAAAAA, 0xAAAAAAAA};
    const struct {
        const char* name;
        uint32_t routine;
        Record record;
        uint32_t eax;  // 1: the SoundFormat address
        Sound sound;
    } cases[] = {
        {"pcm", 0x0012BD04, {1, 2, 44100, 0x0104, 16, 0, 0, 0}, 0, {1, 2, 16, 44100, 4}},
        {"adpcm", 0x0012BD04, {0x69, 1, 22050, 36, 0, 0, 0, 0}, 0, {0x69, 1, 4, 22050, 36}},
        {"300 channels", 0x0012BD04, {1, 300, 8000, 2, 8, 0, 0, 0}, 0, {1, 44, 8, 8000, 2}},
        {"extensible pcm", 0x0012BD04, {0xFFFE, 6, 48000, 12, 16, 0x3F, kPcmId, 0}, 0x3F, {1, 6, 16, 48000, 12}},
        {"extensible adpcm", 0x0012BD04, {0xFFFE, 2, 44100, 72, 4, 0x3, kAdpcmId, 0}, 0x3, {0x69, 2, 4, 44100, 72}},
        {"extensible, unknown", 0x0012BD04, {0xFFFE, 2, 44100, 4, 16, 0x33, kPcmId, 0x44444445}, 0x33, untouched},
        {"other tag", 0x0012BD04, {2, 2, 44100, 4, 16, 0, 0, 0}, 0, untouched},
        {"extensible direct", 0x0012BCBB, {0xFFFE, 2, 44100, 4, 16, 0x5, kAdpcmId, 0}, 0x5, {0x69, 2, 4, 44100, 4}},
        {"pcm direct, tag not read", 0x0012BC6B, {0x69, 2, 11025, 4, 16, 0, 0, 0}, 1, {1, 2, 16, 11025, 4}},
        {"adpcm direct", 0x0012BC94, {1, 2, 11025, 72, 16, 0, 0, 0}, 1, {0x69, 2, 4, 11025, 72}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t wave = heap(40), sound = heap(12);
        wr16(wave, c.record.tag);
        wr16(wave + 2, c.record.channels);
        wr32(wave + 4, c.record.rate);
        // A byte rate that fits no case, to show that it does not influence the result.
        wr32(wave + 8, 0x12345678);
        wr16(wave + 12, c.record.block);
        wr16(wave + 14, c.record.bits);
        wr32(wave + 20, c.record.mask);
        if (c.record.sub_format)
            for (uint32_t k = 0; k < 16; k += 4) wr32(wave + 24 + k, rd32(c.record.sub_format + k));
        // Must follow the copy, which would overwrite it. Changing 0x44444444 to 0x44444445 makes
        // an id that differs in its last dword only, so a comparison that stops early would
        // wrongly accept it.
        if (c.record.last_word) wr32(wave + 36, c.record.last_word);
        // The same pattern as in the untouched entry, so any byte written for a rejected format
        // shows up.
        vavodo_fill(sound, 0xAA, 12);
        const GuestCallResult r = GuestCall(c.routine).args({sound, wave}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax == 1 ? sound : c.eax);
        EXPECT_EQ(rd16(sound), c.sound.tag);
        EXPECT_EQ(rd8(sound + 2), c.sound.channels);
        EXPECT_EQ(rd8(sound + 3), c.sound.bits);
        EXPECT_EQ(rd32(sound + 4), c.sound.rate);
        EXPECT_EQ(rd32(sound + 8), c.sound.block);
    }
}

// Two channels of 16 bits give a block of 4 bytes, and 44100 * 4 is 176400. The 0xAAAA left at +18
// shows that the builder writes no further than the 18 bytes of the record.
TEST_F(WaveFormats, PcmBuilderFillsTheRecordAndReturnsTheByteRate) {
    const uint32_t record = heap(20);
    vavodo_fill(record, 0xAA, 20);
    const GuestCallResult r =
        GuestCall(0x0012BBDE).args({2, 44100, 16, record}).pops(16).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 176400u);
    EXPECT_EQ(rd16(record), 1u);
    EXPECT_EQ(rd16(record + 2), 2u);
    EXPECT_EQ(rd32(record + 4), 44100u);
    EXPECT_EQ(rd32(record + 8), 176400u);
    EXPECT_EQ(rd16(record + 12), 4u);
    EXPECT_EQ(rd16(record + 14), 16u);
    EXPECT_EQ(rd16(record + 16), 0u);
    EXPECT_EQ(rd16(record + 18), 0xAAAAu);
}

// The byte rate is 689 * 36 = 24804 for one channel and for two, where 689 is 44100 / 64 rounded
// down. The block size does follow the channels, 36 or 72. The word at +16 counts the two extra
// bytes that hold the 64 at +18.
TEST_F(WaveFormats, AdpcmBuilderIgnoresTheChannelsInTheByteRate) {
    for (uint32_t channels : {1u, 2u}) {
        const uint32_t record = heap(20);
        const GuestCallResult r =
            GuestCall(0x0012BC28).args({channels, 44100, record}).pops(12).result(Result::Eax).run();
        EXPECT_EQ(r.eax, record);
        EXPECT_EQ(rd16(record), 0x69u);
        EXPECT_EQ(rd16(record + 2), channels);
        EXPECT_EQ(rd32(record + 4), 44100u);
        EXPECT_EQ(rd32(record + 8), 689u * 36);
        EXPECT_EQ(rd16(record + 12), 36 * channels);
        EXPECT_EQ(rd16(record + 14), 4u);
        EXPECT_EQ(rd16(record + 16), 2u);
        EXPECT_EQ(rd16(record + 18), 64u);
    }
}

}  // namespace
