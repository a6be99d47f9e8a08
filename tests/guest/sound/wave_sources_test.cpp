// Wave sources: construction, entries and formats, packet sizes, buffers,
// attached sounds, the notification record and destruction.
#include <gtest/gtest.h>

#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Calls the smaller routines of a wave source one at a time on a source whose header is already
// parsed, with their callees replaced by fakes that record arguments. Lookups start from three
// pointers in the source: header at + 24, format block at + 28, entry table at + 32. The packet
// size builds on the entry lookup and its format record. Attached sounds hold references on the
// source, and the last release runs the destructor, which steps the source until its header is in
// before it frees anything.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kSource = 0x00352000, kHeader = 0x00360000, kFormat = kHeader + 0x40, kTable = kHeader + 0x100;
const uint32_t kRecord = 0x00354000;

class WaveSources : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        empty_lists({kSource + 64, kSource + 72, kSource + 80, kSource + 88});
        wr32(kSource + 24, kHeader);
        wr32(kSource + 28, kFormat);
        wr32(kSource + 32, kTable);
        wr32(kFormat + 4, 3);     // entries
        // With a stride of 28, a lookup that used the 24-byte entry size would land on the wrong
        // entry.
        wr32(kFormat + 24, 28);   // a stride other than the entry's 24 bytes
        wr32(kFormat + 32, 2000); // block size
    }
    static uint32_t entry_at(uint32_t i) { return kTable + 28 * i; }
    // Packs a format word: kind in bits 0-1, channels in 2-4, rate in 5-30, and bit 31 for 16-bit
    // samples. Two channels at 44100 Hz with 16 bits and kind 0 give 0x80158888.
    static uint32_t format(uint32_t kind, uint32_t channels, uint32_t rate, bool sixteen) {
        return kind | (channels << 2) | (rate << 5) | (sixteen ? 0x80000000u : 0);
    }
};

TEST_F(WaveSources, ConstructorHoldsTheRuntime) {
    FakeFn reference(0x00134DA9, 4);
    // Moved away from the fixture's value, so the constructor has to read the runtime from the
    // instance word.
    wr32(kInstance, 0x00350800);
    EXPECT_EQ(GuestCall(0x00137204).ecx(kSource).pops(0).result(Result::Eax).run().eax, kSource);
    // A new source starts with one reference, its creator's.
    EXPECT_EQ(rd32(kSource), 1u);
    for (uint32_t head : {64u, 72u, 80u, 88u}) EXPECT_EQ(rd32(kSource + head), kSource + head);
    ASSERT_EQ(reference.calls.size(), 1u);
    EXPECT_EQ(reference.calls[0].arg(0), 0x00350800u);
}

TEST_F(WaveSources, EntryAndFormatRecord) {
    FakeFn pcm(0x00128CF3, 16), adpcm(0x00128CF8, 12);
    struct Row {
        uint32_t format;
        bool hardware;
        uint32_t channels, rate, bits;
    };
    // Kind 1 goes to the ADPCM routine, which takes no sample width; kinds 0, 2 and 3 go to the
    // PCM one with 8 or 16. Seven channels and a rate of 0x03FFFFFF fill their fields, so a mask
    // that is too narrow or too wide shows.
    const Row rows[] = {
        {format(0, 2, 44100, true), false, 2, 44100, 16},   {format(0, 1, 22050, false), false, 1, 22050, 8},
        {format(1, 4, 48000, false), true, 4, 48000, 0},    {format(2, 7, 0x03FFFFFF, true), false, 7, 0x03FFFFFF, 16},
        {format(3, 6, 1, false), false, 6, 1, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        wr32(entry_at(2) + 4, r.format);
        // The fakes live through all the rows, so a row compares against the counts from before
        // its own call.
        const size_t before_pcm = pcm.calls.size(), before_adpcm = adpcm.calls.size();
        EXPECT_EQ(GuestCall(0x0013740F).ecx(kSource).args({2, kRecord}).pops(8).result(Result::Eax).run().eax,
                  entry_at(2));
        if (r.hardware) {
            ASSERT_EQ(adpcm.calls.size(), before_adpcm + 1);
            EXPECT_EQ(adpcm.calls.back().args, (std::vector<uint32_t>{r.channels, r.rate, kRecord}));
        } else {
            ASSERT_EQ(pcm.calls.size(), before_pcm + 1);
            EXPECT_EQ(pcm.calls.back().args, (std::vector<uint32_t>{r.channels, r.rate, r.bits, kRecord}));
        }
    }
    const size_t calls = pcm.calls.size() + adpcm.calls.size();
    // With no record to fill, only the entry's address is returned and neither format routine is
    // called.
    EXPECT_EQ(GuestCall(0x0013740F).ecx(kSource).args({0, 0}).pops(8).result(Result::Eax).run().eax, kTable);
    // The last entry and the first index past them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x0013740F).ecx(kSource).args({3, kRecord}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AUDIO] wave source 00352000: entry 3 of 3\n");
    EXPECT_EQ(pcm.calls.size() + adpcm.calls.size(), calls);
}

// The format record answered by a fake: tag, channels, bytes per second.
TEST_F(WaveSources, PacketSizesRoundUpToTheReadGranule) {
    // The second argument picks the duration: 0 the stream packet, 1 the preload.
    wr32(kSource + 12, 100);  // stream packet ms
    wr32(kSource + 16, 250);  // preload ms
    struct Row {
        uint16_t tag, channels;
        uint32_t bytes_per_second, which, size;
    };
    // The size is bytes per second times milliseconds over 1000, rounded up to a granule of one,
    // three or nine 2000-byte blocks. 176400 at 250 ms is 44100, up to 46000. 40010 at 100 ms is
    // 4001: 6000 with one or three blocks, 18000 with nine.
    const Row rows[] = {
        {1, 2, 176400, 0, 18000},    // 17640 up to 2000s
        {1, 2, 176400, 1, 44100 + 1900},
        {1, 2, 40000, 0, 4000},      // exactly two blocks
        {1, 2, 40010, 0, 6000},      // 4001 bytes: one more block
        {1, 2, 0, 0, 0},
        {1, 6, 40010, 0, 6000},      // three blocks a granule
        {1, 6, 60010, 0, 12000},
        {105, 2, 40010, 0, 18000},   // nine blocks a granule
        {105, 6, 40010, 0, 6000},    // six channels take the place of the tag
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.tag << " " << r.channels << " " << r.bytes_per_second);
        FakeFn pcm(0x00128CF3, 16);
        pcm.body([&](const FakeCall& c) {
            wr16(c.arg(3), r.tag);
            wr16(c.arg(3) + 2, r.channels);
            wr32(c.arg(3) + 8, r.bytes_per_second);
        });
        // The entry stays kind 0, so the PCM fake is the one asked in every row. The tag and
        // channels that set the granule come from the record it fills, not from the entry.
        wr32(entry_at(1) + 4, format(0, 2, 44100, true));
        EXPECT_EQ(GuestCall(0x0013752B).ecx(kSource).args({1, r.which}).pops(8).result(Result::Eax).run().eax,
                  r.size);
    }
    // An index past the entries gives a size of 0.
    EXPECT_EQ(GuestCall(0x0013752B).ecx(kSource).args({3, 0}).pops(8).result(Result::Eax).run().eax, 0u);
}

TEST_F(WaveSources, DataAreaOffsetAndBuffers) {
    wr32(kSource + 8, 0x10000);
    wr32(kHeader + 32, 0x600);
    wr32(kHeader + 36, 0x9000);
    // Argument 0 adds the source's base offset, 0x10000 + 0x600, for a place in the file; argument
    // 1 leaves it out, for a place relative to the header.
    EXPECT_EQ(GuestCall(0x00137396).ecx(kSource).args({0}).pops(4).result(Result::Eax).run().eax, 0x10600u);
    EXPECT_EQ(GuestCall(0x00137396).ecx(kSource).args({1}).pops(4).result(Result::Eax).run().eax, 0x600u);
    const uint32_t buffer = 0x00370000, entry = entry_at(1);
    wr32(entry + 8, 0x120);
    wr32(entry + 12, 0x340);
    // Failure is told by the sign, as with any HRESULT: 1 is still a success and goes on to the
    // selection, while 0x80004005 is returned at once.
    for (uint32_t given : {0u, 1u, 0x80004005u}) {
        SCOPED_TRACE(given);
        FakeFn attach(0x0012B4EA, 12), select(0x0012AF4B, 12);
        attach.returns_eax(given);
        select.returns_eax(7);
        EXPECT_EQ(GuestCall(0x0013728A).ecx(kSource).args({buffer, entry}).pops(8).result(Result::Eax).run().eax,
                  given == 0x80004005u ? given : 7u);
        ASSERT_EQ(attach.calls.size(), 1u);
        // The buffer is given the whole data area in memory, and the entry's offset and length are
        // then selected within it.
        EXPECT_EQ(attach.calls[0].args, (std::vector<uint32_t>{buffer, kHeader + 0x600, 0x9000}));
        ASSERT_EQ(select.calls.size(), given == 0x80004005u ? 0u : 1u);
        if (!select.calls.empty()) {
            EXPECT_EQ(select.calls[0].args, (std::vector<uint32_t>{buffer, 0x120, 0x340}));
        }
    }
}

TEST_F(WaveSources, PrefetchNodeOfAnEntry) {
    const uint32_t a = 0x00371000, b = 0x00371100, c = 0x00371200, d = 0x00371300;
    wr32(a + 12, 1);
    wr32(b + 12, 2);
    wr32(c + 12, 2);
    wr32(d + 12, 3);
    list_append(kSource + 64, a);
    list_append(kSource + 64, b);
    list_append(kSource + 72, c);
    list_append(kSource + 72, d);
    struct Row {
        uint32_t entry, node;
    };
    // Entry 2 has a node on both lists, and the one on the pending list is found first. Entry 4
    // has none and gives 0.
    for (const Row& r : {Row{1, a}, Row{2, c}, Row{3, d}, Row{4, 0}}) {
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(GuestCall(0x001372AF).ecx(kSource).args({r.entry}).pops(4).result(Result::Eax).run().eax, r.node);
    }
}

TEST_F(WaveSources, AttachingDetachingAndStoppingSounds) {
    const uint32_t node = 0x00372000, sound = 0x00373000, other = 0x00373100;
    wr32(kSource, 1);
    {
        FakeFn alloc(0x00137197, 8);
        // A failed allocation returns 0 and must not take a reference, or the source could not
        // reach its last release.
        alloc.returns_eax(0);
        EXPECT_EQ(GuestCall(0x001373AC).ecx(kSource).args({sound}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(kSource), 1u);
        alloc.returns_eax(node);
        EXPECT_EQ(GuestCall(0x001373AC).ecx(kSource).args({sound}).pops(4).result(Result::Eax).run().eax, node);
        // The 12 bytes are two link words and the sound's address at 8.
        EXPECT_EQ(alloc.calls[1].args, (std::vector<uint32_t>{0x4000000E, 12}));
    }
    EXPECT_EQ(rd32(kSource), 2u);
    EXPECT_EQ(rd32(node + 8), sound);
    EXPECT_EQ(rd32(kSource + 80), node);
    FakeFn stop(0x00139E53, 4);
    // Stopping passes 3 to the attached sound and leaves its node on the list.
    GuestCall(0x001373F1).ecx(kSource).pops(0).result(Result::None).run();
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].ecx, sound);
    EXPECT_EQ(stop.calls[0].arg(0), 3u);
    FakeFn free_block(0x001371E1, 8), release(0x00137965, 4);
    // A sound that is not attached changes nothing: no node is freed and no reference given back.
    GuestCall(0x0013797D).ecx(kSource).args({other}).pops(4).result(Result::None).run();
    EXPECT_EQ(free_block.calls.size() + release.calls.size(), 0u);
    EXPECT_EQ(rd32(kSource + 80), node);
    // Detaching undoes the attach: the node is unlinked and freed, and the reference it stood for
    // is released.
    GuestCall(0x0013797D).ecx(kSource).args({sound}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(kSource + 80), kSource + 80);
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x4000000E, node}));
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].arg(0), kSource);
}

TEST_F(WaveSources, NotificationRecordOfAKind) {
    const uint32_t record = 0x00374000;
    for (uint32_t i = 0; i < 24; i += 4) wr32(record + i, 0x100 + i);
    // 35 is 32 + 3, so the bit above the kind has to be masked off before the shift.
    wr8(record, 35);  // kind 3: the low five bits
    wr32(kSource + 36, 0x1);
    GuestCall(0x0013723C).ecx(kSource).args({record, 1}).pops(8).result(Result::None).run();
    // Registering adds 1 << 3 to the mask, which already had bit 0: 1 + 8 = 9. The 24 bytes of the
    // record are copied to source + 40.
    EXPECT_EQ(rd32(kSource + 36), 0x9u);
    EXPECT_EQ(rd32(kSource + 40), rd32(record));
    EXPECT_EQ(rd32(kSource + 60), 0x114u);
    wr8(record, 31);
    GuestCall(0x0013723C).ecx(kSource).args({record, 1}).pops(8).result(Result::None).run();
    EXPECT_EQ(rd32(kSource + 36), 0x80000009u);
    wr8(record, 3);
    // The second argument 0 removes the kind: only its bit is cleared, and bits 0 and 31 stay.
    GuestCall(0x0013723C).ecx(kSource).args({record, 0}).pops(8).result(Result::None).run();
    EXPECT_EQ(rd32(kSource + 36), 0x80000001u);
    EXPECT_EQ(rd8(kSource + 40), 31u);  // the stored record stays
}

// Destruction: with and without a kept voice; a streamed source drains and
// frees its header, an in-memory one keeps it, one without a format block
// has neither.
TEST_F(WaveSources, Destruction) {
    const uint32_t voice = 0x00375000;
    // The voice's word at 28 is the buffer that must be detached from the wave data before the
    // voice is released.
    wr32(voice + 28, 0x00376000);
    struct Row {
        uint32_t format_flags;
        bool has_format, has_voice, frees;
    };
    // Bit 0 of the format flags decides: set for a streamed source, clear in 0xFFFFFFFE for one in
    // memory.
    const Row rows[] = {{1, true, true, true}, {0xFFFFFFFE, true, false, false}, {0, false, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.format_flags << " " << r.has_format << " " << r.has_voice);
        wr32(kFormat, r.format_flags);
        wr32(kSource + 28, r.has_format ? kFormat : 0);
        wr32(kSource + 20, r.has_voice ? voice : 0);
        wr8(kSource + 96, 0);
        FakeFn release_runtime(0x00135E0F, 4), detach(0x0012B4EA, 12), release_voice(0x001370E2, 4),
            step(0x00137813, 0), drain(0x0013747F, 0), free_block(0x001371E1, 8);
        // The destructor steps until bit 4 of the state is set. The fake sets it on its first
        // call, so one step is expected; without it the wait would not end.
        step.body([](const FakeCall&) { wr8(kSource + 96, 4); });
        GuestCall(0x001378DB).ecx(kSource).pops(0).result(Result::None).run();
        ASSERT_EQ(release_runtime.calls.size(), 1u);
        EXPECT_EQ(release_runtime.calls[0].arg(0), kRuntime);
        ASSERT_EQ(detach.calls.size(), r.has_voice ? 1u : 0u);
        ASSERT_EQ(release_voice.calls.size(), r.has_voice ? 1u : 0u);
        if (r.has_voice) {
            EXPECT_EQ(detach.calls[0].args, (std::vector<uint32_t>{0x00376000, 0, 0}));
            EXPECT_EQ(release_voice.calls[0].arg(0), voice);
        }
        EXPECT_EQ(step.calls.size(), 1u);
        ASSERT_EQ(drain.calls.size(), r.frees ? 1u : 0u);
        ASSERT_EQ(free_block.calls.size(), r.frees ? 1u : 0u);
        if (r.frees) {
            EXPECT_EQ(drain.calls[0].ecx, kSource);
            // The header's read must be over before the drain and the free, since until then it
            // may still write into the block.
            EXPECT_LT(step.calls[0].seq, drain.calls[0].seq);
            EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x40000006, kHeader}));
        }
        // The reference count's word now holds 0x40000002, the same value the deleting release
        // passes as the class of the source's own block.
        EXPECT_EQ(rd32(kSource), 0x40000002u);
    }
}

TEST_F(WaveSources, ReleaseDeletesWithTheLastReference) {
    FakeFn body(0x001378DB, 0), free_block(0x001371E1, 8);
    // Leaves the first word as the real destructor does.
    body.body([](const FakeCall& c) { wr32(c.ecx, 0x40000002); });
    wr32(kSource, 2);
    // The return value is the number of references left; the destructor runs only when it reaches
    // 0.
    EXPECT_EQ(GuestCall(0x00137965).args({kSource}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(body.calls.size(), 0u);
    EXPECT_EQ(GuestCall(0x00137965).args({kSource}).pops(4).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(body.calls.size(), 1u);
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x40000002, kSource}));
    // The deleting destructor without bit 0 frees nothing.
    EXPECT_EQ(GuestCall(0x00137948).ecx(kSource).args({0xFFFFFFFE}).pops(4).result(Result::Eax).run().eax, kSource);
    // The destructor body has run again but the block was kept: bit 0 of the argument asks for the
    // free, and the other bits do not count.
    EXPECT_EQ(body.calls.size(), 2u);
    EXPECT_EQ(free_block.calls.size(), 1u);
}

}  // namespace
