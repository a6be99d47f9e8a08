// The container parser of a pass: the header opening over a faked header walk
// and codec set-up, the record's creation and destruction, the format summary,
// the five texts and the duration conversion with its constants planted odd.
#include <gtest/gtest.h>

#include <cstring>

#include "decoder_bench.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Checks the guest code that creates, opens, summarises and destroys the parser record, with the
// header walk, the codec set-up and the memory functions replaced by fakes. open_header runs the
// whole path on a decoder object: a record is created, the walk fills it, the codec is set up from
// its fields and a ten-word summary lands in the decoder. made_parser gives a bare record to tests
// that call one step directly. The fakes read packets, rate, the two results and refuse_parser_
// when they are called, so a test sets these before the guest call they should affect.
class ContainerParser : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        run_real_parser();
        parts_ = std::make_unique<Parts>();
        parts_->alloc.args(1).body([this](const FakeCall& c) {
            if (refuse_parser_) {
                g_eax = 0;
                return;
            }
            g_eax = heap(c.arg(0));
            for (uint32_t i = 0; i < c.arg(0); i++) wr8(g_eax + i, 0xCD);  // the record is zeroed by its creator
        });
        parts_->release.args(1);
        // The header walk fills what a 44.1 kHz stereo container gives.
        parts_->walk.body([this](const FakeCall& c) {
            // The record arrives as the walk's first argument. The fields are written even when
            // walk_result is a failure, so a test of a failing walk depends on the code alone.
            const uint32_t p = c.arg(0);
            wr32(p + cp::kDataStart, 0x1F0);
            wr32(p + cp::kHeaderEnd, 0x1F0);
            wr32(p + cp::kPacketSize, 0x800);
            wr32(p + cp::kPacketCount, packets);
            wr32(p + cp::kDurationMs, 61234);
            wr16(p + cp::kFormatVersion, 2);
            wr32(p + cp::kFormatRate, rate);
            wr32(p + cp::kFormatByteRate, 16000);
            wr32(p + cp::kFormatBlockAlign, 0x800);
            wr16(p + cp::kFormatChannels, 2);
            wr32(p + cp::kFormatBlockSamples, 2048);
            wr16(p + cp::kFormatOptions, 0x0F);
            wr32(p + cp::kAttachedLength, 12);
            g_eax = walk_result;
        });
        parts_->codec.body([this](const FakeCall& c) {
            // The first argument is the address of the codec cell inside the record. It is filled
            // whatever codec_result says.
            wr32(c.arg(0), 0x00310000);
            g_eax = codec_result;
        });
    }
    void TearDown() override {
        parts_.reset();
        DecoderBench::TearDown();
    }
    struct Parts {
        // The second number is the count of argument bytes the function removes itself: 44 for the
        // codec's eleven words, 0 for alloc and release, whose caller cleans up.
        FakeFn alloc{0x001017D0, 0}, release{0x00101725, 0}, walk{0x001518B7, 8}, codec{0x00152122, 44},
            codec_release{0x0015219C, 4};
    };
    Parts& parts() { return *parts_; }
    // The decoder object travels in ecx and nothing is on the stack, hence 0 bytes popped.
    uint32_t open_header(uint32_t object) {
        return GuestCall(0x0014F951).ecx(object).pops(0).result(Result::Eax).run().eax;
    }
    // Creation returns its code in eax and hands the record over through the slot. The record is
    // not opened yet, so a test writes the fields it needs or calls the opening at 0x00150B11
    // itself.
    uint32_t made_parser(uint32_t source = 0x00320000) {
        const uint32_t slot = heap(4);
        EXPECT_EQ(GuestCall(0x00150216).args({slot, source}).pops(8).result(Result::Eax).run().eax, 0u);
        return rd32(slot);
    }

    uint32_t packets = 5, rate = 44100, walk_result = 0, codec_result = 0;
    bool refuse_parser_ = false;

private:
    std::unique_ptr<Parts> parts_;
};

TEST_F(ContainerParser, AHeaderOpeningPublishesTheSummary) {
    const uint32_t o = constructed();
    EXPECT_EQ(open_header(o), 0u);
    const uint32_t p = rd32(o + ad::kParser);
    ASSERT_NE(p, 0u);
    // The flag makes the next request re-synchronise the codec before it asks for frames, as the
    // decode driver tests show.
    EXPECT_EQ(rd32(o + ad::kFlags), decoder_flags::kRestartDecoding);
    EXPECT_EQ(rd32(p + cp::kParseState), 3u);
    EXPECT_EQ(rd32(p + cp::kByteSource), o);
    EXPECT_EQ(rd32(p + cp::kPayloadSource), o);
    EXPECT_EQ(rd32(p + cp::kReadPos), 0x1F0u);
    EXPECT_EQ(rd32(p + cp::kNextPacketPos), 0x1F0u);
    // Four packets lie before the last of the 5, so it starts at 0x1F0 + 0x2000 = 0x21F0.
    EXPECT_EQ(rd32(p + cp::kLastPacketPos), 0x1F0u + 4 * 0x800);
    EXPECT_EQ(rd32(p + cp::kFramesOut), 0u);  // zeroed at creation
    // The 1 asks the walk for the tag table as well.
    EXPECT_EQ(parts().walk.calls[0].args, (std::vector<uint32_t>{p, 1}));
    // After the cell's address, the record and a fixed guest address come version, samples per
    // block, rate, channels, byte rate, block alignment and options, then a 0.
    const std::vector<uint32_t> expected{p + cp::kCodecCell, p, 0x001507DF, 2, 2048, 44100, 2, 16000, 0x800, 0x0F, 0};
    EXPECT_EQ(parts().codec.calls[0].args, expected);
    // In order: version 2, rate code 1 for 44100, 2 channels, duration, packet size, data
    // position, start of the last packet, a 0, the attached length, and 16000 bytes x 8 = 128000
    // bits per second.
    const uint32_t words[] = {2, 1, 2, 61234, 0x800, 0x1F0, 0x1F0 + 4 * 0x800, 0, 12, 128000};
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(rd32(o + ad::kFormatInfo + 4 * i), words[i]) << i;
    // The next opening replaces the record.
    EXPECT_EQ(open_header(o), 0u);
    // The earlier record is destroyed by the second opening, so an address taken before it must
    // not be used afterwards. The one codec release belongs to that record.
    EXPECT_NE(rd32(o + ad::kParser), p);
    EXPECT_EQ(parts().codec_release.calls.size(), 1u);
}

// Every failure gives 0x80004005 and leaves restart decoding clear.
TEST_F(ContainerParser, AFailedOpeningLeavesTheRecordInPlace) {
    struct Row {
        uint32_t walk, codec, rate, state;
    };
    // The last row fails at a later stage than the others: walk and codec succeed and the record
    // reaches state 3, then the summary refuses the rate 24000. A failed walk or codec leaves
    // state 1.
    for (const Row r : {Row{3, 0, 44100, 1}, Row{0, 0x80040000u, 44100, 1}, Row{0, 0x8007000Eu, 44100, 1},
                        Row{0, 0, 24000, 3}}) {
        SCOPED_TRACE(testing::Message() << r.walk << " " << std::hex << r.codec << " " << std::dec << r.rate);
        walk_result = r.walk;
        codec_result = r.codec;
        rate = r.rate;
        const uint32_t o = constructed();
        EXPECT_EQ(open_header(o), 0x80004005u);
        EXPECT_EQ(rd32(o + ad::kFlags), 0u);
        ASSERT_NE(rd32(o + ad::kParser), 0u);
        EXPECT_EQ(rd32(rd32(o + ad::kParser) + cp::kParseState), r.state);
    }
}

TEST_F(ContainerParser, OpeningTheRecordCodes) {
    struct Row {
        uint32_t walk, codec, result;
    };
    // A failed walk comes out as 3 whatever its own code, here 1 and 6. The codec's 0x80040000
    // becomes 7, its two other failures become 1.
    for (const Row r : {Row{1, 0, 3}, Row{6, 0, 3}, Row{0, 0x80040000u, 7}, Row{0, 0x80040001u, 1},
                        Row{0, 0x80004005u, 1}, Row{0, 0, 0}}) {
        walk_result = r.walk;
        codec_result = r.codec;
        const uint32_t p = made_parser();
        EXPECT_EQ(GuestCall(0x00150B11).args({p}).pops(4).result(Result::Eax).run().eax, r.result);
    }
    // The seven values are the fields' low 16 bits.
    walk_result = 0;
    codec_result = 0;
    parts().walk.body([](const FakeCall& c) {
        // Each field gets its own offset in the low half and a marker in the high half. An
        // argument equal to the offset then shows both that the right field was read and that the
        // high half was dropped.
        for (uint32_t f : {cp::kFormatRate, cp::kFormatByteRate, cp::kFormatBlockAlign, cp::kFormatBlockSamples})
            wr32(c.arg(0) + f, 0xABCD0000u | f);
        for (uint32_t f : {cp::kFormatVersion, cp::kFormatChannels, cp::kFormatOptions}) wr32(c.arg(0) + f, 0x99990000u | f);
        g_eax = 0;
    });
    const uint32_t p = made_parser();
    GuestCall(0x00150B11).args({p}).pops(4).result(Result::Eax).run();
    // The calls made by the rows above are still recorded, so the last one is the one to check.
    const FakeCall& c = parts().codec.calls.back();
    EXPECT_EQ(c.arg(3), cp::kFormatVersion);
    EXPECT_EQ(c.arg(4), cp::kFormatBlockSamples);
    EXPECT_EQ(c.arg(5), cp::kFormatRate);
    EXPECT_EQ(c.arg(6), cp::kFormatChannels);
    EXPECT_EQ(c.arg(7), cp::kFormatByteRate);
    EXPECT_EQ(c.arg(8), cp::kFormatBlockAlign);
    EXPECT_EQ(c.arg(9), cp::kFormatOptions);
}

TEST_F(ContainerParser, TheLastPacketPosition) {
    // With 0 packets the position stays at the data start instead of falling below it. 2 packets
    // give 0x1F0 + 0x800 = 0x9F0. For 0x00200001 the distance 0x00200000 x 0x800 is 0x100000000,
    // which leaves 0 in 32 bits, so the result is 0x1F0 again.
    for (const uint32_t count : {0u, 1u, 2u, 0x00200001u}) {
        packets = count;
        const uint32_t p = made_parser();
        GuestCall(0x00150B11).args({p}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(rd32(p + cp::kLastPacketPos), count ? 0x1F0u + (count - 1) * 0x800u : 0x1F0u) << count;
    }
}

TEST_F(ContainerParser, CreationWithoutMemoryLeavesTheSlotEmpty) {
    const uint32_t slot = heap(4);
    // The slot starts with a live record, which creation destroys before it stores anything new.
    // If the slot kept that address after the refusal, a later destruction would free the record
    // twice.
    wr32(slot, made_parser());
    refuse_parser_ = true;
    EXPECT_EQ(GuestCall(0x00150216).args({slot, 7}).pops(8).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(slot), 0u);
    EXPECT_EQ(parts().release.calls.size(), 1u);  // the earlier record went first
}

TEST_F(ContainerParser, TheSummaryCodesEachRate) {
    // The place in this list is the expected code, so the order is part of the check.
    const uint32_t rates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};
    const uint32_t p = made_parser(), info = heap(40);
    // A null record and a null destination are both answered with 2.
    EXPECT_EQ(GuestCall(0x00150262).args({0, info}).pops(8).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(GuestCall(0x00150262).args({p, 0}).pops(8).result(Result::Eax).run().eax, 2u);
    wr16(p + cp::kFormatVersion, 1);
    wr16(p + cp::kFormatChannels, 6);
    for (uint32_t code = 0; code < 7; code++) {
        wr32(p + cp::kFormatRate, rates[code]);
        EXPECT_EQ(GuestCall(0x00150262).args({p, info}).pops(8).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(info + 4), code);
    }
    for (const uint32_t odd : {24000u, 44101u, 0u}) {
        // The pattern shows which words are written before a rate is refused: version and channels
        // are, rate code and duration are not. After result 7 the summary is therefore only partly
        // filled.
        for (uint32_t i = 0; i < 40; i += 4) wr32(info + i, 0x77777777);
        wr32(p + cp::kFormatRate, odd);
        EXPECT_EQ(GuestCall(0x00150262).args({p, info}).pops(8).result(Result::Eax).run().eax, 7u);
        EXPECT_EQ(rd32(info + 0), 1u);
        EXPECT_EQ(rd32(info + 8), 6u);
        EXPECT_EQ(rd32(info + 4), 0x77777777u);
        EXPECT_EQ(rd32(info + 12), 0x77777777u);
    }
}

// The tag copies go entry by entry (value, then name), then the array and
// the table; a table of 0 entries still frees its array.
TEST_F(ContainerParser, DestructionFreesEverythingTheRecordOwns) {
    // The count is taken as signed: -1 frees no entries, like 0, where an unsigned reading would
    // run through 65535 of them.
    for (const int16_t count : {int16_t{2}, int16_t{0}, int16_t{-1}}) {
        SCOPED_TRACE(count);
        // Recorded calls would otherwise run on from row to row, and the list of freed addresses
        // is compared exactly.
        parts().release.calls.clear();
        parts().codec_release.calls.clear();
        const uint32_t slot = heap(4), p = made_parser(), table = heap(8), entries = heap(28);
        wr32(slot, p);
        wr32(p + cp::kAttachedData, 0x00330000);
        wr32(p + cp::kTagTable, table);
        wr16(table, static_cast<uint16_t>(count));
        wr32(table + 2, entries);
        // Mere markers, since the faked release only records them. The name's address is at 2 and
        // the value's at 10 of each 14-byte entry, so the second entry has them at 16 and 24.
        wr32(entries + 2, 0x00340002);
        wr32(entries + 10, 0x0034000A);
        wr32(entries + 14 + 2, 0x00340012);
        wr32(entries + 14 + 10, 0x0034001A);
        EXPECT_EQ(GuestCall(0x0015012F).args({slot}).pops(4).result(Result::Eax).run().eax, 0u);
        ASSERT_EQ(parts().codec_release.calls.size(), 1u);
        EXPECT_EQ(parts().codec_release.calls[0].arg(0), p + cp::kCodecCell);
        std::vector<uint32_t> freed;
        for (const FakeCall& c : parts().release.calls) freed.push_back(c.arg(0));
        std::vector<uint32_t> expected{0x00330000};
        if (count > 0) expected.insert(expected.end(), {0x0034000A, 0x00340002, 0x0034001A, 0x00340012});
        // Each block goes only after the addresses stored in it have been used: entries before
        // their array, the array before the table, the record last.
        expected.insert(expected.end(), {entries, table, p});
        EXPECT_EQ(freed, expected);
        EXPECT_EQ(rd32(slot), 0u);
    }
    // An empty slot counts as success with nothing to do: the one codec release is still that of
    // the last row.
    const uint32_t empty = heap(4);
    EXPECT_EQ(GuestCall(0x0015012F).args({empty}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(parts().codec_release.calls.size(), 1u);
}

// Gives one record five texts from position 0x40 on and a request for them. The request holds five
// 16-bit capacities and, from 10 on, five 32-bit buffer addresses. The guest reads the capacities
// and writes the texts' lengths back over them, so a request has to be filled again before it is
// reused.
class HeaderTexts : public ContainerParser {
protected:
    void SetUp() override {
        ContainerParser::SetUp();
        copy_ = std::make_unique<FakeFn>(0x00150C1E, 16);
        // The chunked copy reads texts laid out from guest kTexts on.
        copy_->body([this](const FakeCall& c) {
            // Arguments 1 to 3 are position, byte count and destination. A request for exactly
            // short_at_ bytes comes back one byte short; the default 0xFFFFFFFF matches no text
            // here.
            const uint32_t n = c.arg(2) == short_at_ ? c.arg(2) - 1 : c.arg(2);
            for (uint32_t i = 0; i < n; i++) wr8(c.arg(3) + i, rd8(kTexts + c.arg(1) + i));
            g_eax = n;
        });
        parser = made_parser();
        // The texts stand without separators, so a position is 0x40 plus the lengths before it:
        // the second text is at 0x45, the fourth at 0x40 + 5 + 6 + 0 = 0x4B.
        const char* texts = "TitleAuthorCopy";  // lengths 5, 6, 0, 4, 0
        for (uint32_t i = 0; i < 15; i++) wr8(kTexts + 0x40 + i, static_cast<uint8_t>(texts[i]));
        wr32(parser + cp::kTextPos, 0x40);
        const uint16_t lengths[] = {5, 6, 0, 4, 0};
        for (uint32_t k = 0; k < 5; k++) wr16(parser + cp::kTextLengths + 2 * k, lengths[k]);
        request = heap(32);
    }
    void TearDown() override {
        copy_.reset();
        ContainerParser::TearDown();
    }
    void ask(uint32_t k, int16_t capacity, uint32_t buffer) {
        wr16(request + 2 * k, static_cast<uint16_t>(capacity));
        wr32(request + 10 + 4 * k, buffer);
    }
    uint32_t read_texts() { return GuestCall(0x0015033D).args({parser, request}).pops(8).result(Result::Eax).run().eax; }
    std::string text_at(uint32_t a, uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; i++) s += static_cast<char>(rd8(a + i));
        return s;
    }
    static constexpr uint32_t kTexts = 0x00350000;
    uint32_t parser = 0, request = 0, short_at_ = 0xFFFFFFFF;
    std::unique_ptr<FakeFn> copy_;
};

TEST_F(HeaderTexts, EachTextIntoItsBufferCutToItsCapacity) {
    const uint32_t b1 = heap(16), b2 = heap(16), b3 = heap(16), b4 = heap(16), b5 = heap(16);
    wr32(b3, 0xFFFFFFFF);
    wr32(b5, 0xFFFFFFFF);
    ask(0, 100, b1);
    ask(1, 3, b2);   // cut to 3
    ask(2, 10, b3);  // empty text: two zero bytes
    ask(3, 0, b4);   // left alone
    ask(4, -5, b5);  // left alone
    EXPECT_EQ(read_texts(), 0u);
    EXPECT_EQ(text_at(b1, 5), "Title");
    EXPECT_EQ(text_at(b2, 3), "Aut");
    EXPECT_EQ(rd32(b3), 0xFFFF0000u);
    // Where the capacity was positive the full length comes back: the second text reports 6
    // although 3 bytes were copied, which lets a caller notice the cut. Capacities 0 and -5 stay
    // as they were, even though the fourth text has 4 bytes.
    const int16_t caps[] = {5, 6, 0, 0, -5};
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(static_cast<int16_t>(rd16(request + 2 * k)), caps[k]) << k;
    EXPECT_EQ(rd32(b5), 0xFFFFFFFFu);
    ASSERT_EQ(copy_->calls.size(), 2u);
    EXPECT_EQ(copy_->calls[1].arg(1), 0x45u);  // the second text after the first
    // A buffer address of 0 asks for the length only; the fourth text lies after the first three.
    ask(0, 0, 0);
    ask(1, 0, 0);
    ask(2, 0, 0);
    ask(3, 100, 0);
    ask(4, 0, 0);
    copy_->calls.clear();
    EXPECT_EQ(read_texts(), 0u);
    EXPECT_EQ(rd16(request + 6), 4u);
    EXPECT_EQ(copy_->calls.size(), 0u);
    // The call before wrote the length 4 over this capacity. The first three texts are not asked
    // for, yet their lengths still move the position.
    ask(3, 100, b4);
    EXPECT_EQ(read_texts(), 0u);
    EXPECT_EQ(copy_->calls[0].arg(1), 0x40u + 11);
    EXPECT_EQ(text_at(b4, 4), "Copy");
}

TEST_F(HeaderTexts, NoTextsShortCopiesAndNullRecords) {
    EXPECT_EQ(GuestCall(0x0015033D).args({0, request}).pops(8).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(GuestCall(0x0015033D).args({parser, 0}).pops(8).result(Result::Eax).run().eax, 2u);
    const uint32_t b = heap(16);
    // Copying 4 bytes brings 3, and the call ends with 3 at once. The second capacity therefore
    // keeps its 9 instead of becoming the length 6.
    ask(0, 4, b);
    ask(1, 9, b);
    short_at_ = 4;
    EXPECT_EQ(read_texts(), 3u);
    EXPECT_EQ(rd16(request + 2), 9u);  // the second text not reached
    // Position 0 means that there are no texts: the record still holds the lengths 5, 6, 0, 4, 0,
    // but each comes back as 0.
    wr32(parser + cp::kTextPos, 0);
    for (uint32_t k = 0; k < 5; k++) ask(k, 7, b);
    EXPECT_EQ(read_texts(), 0u);
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(rd16(request + 2 * k), 0u);
}

// The constants planted odd: the bias 1000 for a negative high word, the
// scale 0.25; the product rounds to single precision and is chopped.
TEST_F(ContainerParser, DurationToMilliseconds) {
    const float bias = 1000.0f, scale = 0.25f;
    uint32_t bits = 0;
    // Guest memory is written as integer words, so the float's bits are carried over unchanged.
    std::memcpy(&bits, &bias, 4);
    wr32(0x00170628, bits);
    std::memcpy(&bits, &scale, 4);
    wr32(0x00185D94, bits);
    struct Row {
        uint32_t low, high, eax, ecx, edx;
    };
    // eax is low / 10000 plus the scaled high word, ecx that scaled part, edx the remainder. Row
    // two: 12345 gives 1 and 2345, and 3 x 0.25 = 0.75 is chopped to 0. Row three: (-1 + 1000) x
    // 0.25 = 249.75 gives 249. Row four: 536870911.75 rounds to 536870912 in single precision. Row
    // five: 4294967295 gives 429496 and 7295, and 8 x 0.25 adds 2.
    for (const Row r : {Row{10000000, 0, 1000, 0, 0}, Row{12345, 3, 1, 0, 2345}, Row{9999, 0xFFFFFFFFu, 249, 249, 9999},
                        Row{0, 0x7FFFFFFF, 536870912, 536870912, 0}, Row{0xFFFFFFFFu, 8, 2 + 429496, 2, 7295}}) {
        SCOPED_TRACE(testing::Message() << r.low << " " << r.high);
        const GuestCallResult g = GuestCall(0x00150BE5).args({r.low, r.high}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(g.eax, r.eax);
        EXPECT_EQ(g.ecx, r.ecx);
        EXPECT_EQ(g.edx, r.edx);
    }
}

}  // namespace
