// The container header walk over files laid out by the ContainerBuilder in a
// decoder's ring (the whole file read, the last read issued, so that reads
// past its end come back short): one table of valid and damaged files, then
// the tag table and attached data cases.
#include <gtest/gtest.h>

#include "container_builder.h"
#include "decoder_bench.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;
namespace cp = decoder::container_parser;
using CB = ContainerBuilder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Runs the guest's header walk on container files built in memory and compares its return code and
// the parser fields it fills. Each test builds bytes with CB, hands them to over for a parser and
// then calls walk on that parser, which returns 0 for success and otherwise a number for the kind
// of refusal. The walk's allocations pass through one fake, which counts them and can refuse a
// chosen one. That counter runs on across the walks of a test, so a test sets it back to 0 before
// it refuses a particular allocation.
class ContainerHeader : public DecoderBench {
protected:
    void SetUp() override {
        DecoderBench::SetUp();
        CB::plant_identifiers();
        parser_alloc_ = std::make_unique<FakeFn>(0x001017D0, 0);
        parser_alloc_->args(1).body([this](const FakeCall& c) {
            allocations++;
            // The count goes up first, so the default refusal number 0 matches no call. A request
            // for 0 bytes gets 4, because address 0 would look like a refusal.
            g_eax = allocations == refuse_parser_alloc ? 0 : heap(c.arg(0) ? c.arg(0) : 4);
        });
    }
    void TearDown() override {
        parser_alloc_.reset();
        DecoderBench::TearDown();
    }
    uint32_t over(const CB::Bytes& file) { return parser_over(file); }
    // With tags 0 the walk succeeds without making a tag table, as TagTables checks. The guest
    // function removes its two arguments itself, hence the 8 bytes popped.
    uint32_t walk(uint32_t p, uint32_t tags = 1) {
        return GuestCall(0x001518B7).args({p, tags}).pops(8).result(Result::Eax).run().eax;
    }
    static CB::Bytes valid_inner_layout() { return CB::packet_layout(3, 0x800, 0x800); }

    uint32_t allocations = 0, refuse_parser_alloc = 0;

private:
    std::unique_ptr<FakeFn> parser_alloc_;
};

TEST_F(ContainerHeader, AValidFileFillsTheParser) {
    CB::Format f;
    const CB::Bytes file =
        CB::file({CB::packet_layout(3, 0x800, 0x800, 12345, 2), CB::stream(f), CB::texts({"Ti", "Au", "", "C", ""})},
                 3, 0x800);
    const uint32_t p = over(file);
    ASSERT_EQ(walk(p), 0u);
    // The file ends with 50 bytes that open the packet area and 3 packets of 0x800, 6144 bytes.
    // Taking both away gives the end of the header objects; the data start expected below is 50
    // bytes further on.
    const uint32_t header = static_cast<uint32_t>(file.size()) - 3 * 0x800 - 50;
    EXPECT_EQ(rd32(p + cp::kDataStart), header + 50);
    EXPECT_EQ(rd32(p + cp::kHeaderEnd), header + 50);
    // The walk leaves the position at the end of the file, 6144 bytes beyond kDataStart, so
    // packets cannot simply be read on from kReadPos.
    EXPECT_EQ(rd32(p + cp::kReadPos), static_cast<uint32_t>(file.size()));  // past the packet area's opening
    EXPECT_EQ(rd32(p + cp::kPacketSize), 0x800u);
    EXPECT_EQ(rd32(p + cp::kPacketCount), 3u);
    EXPECT_EQ(rd32(p + cp::kLeadTime), 3000u);
    EXPECT_EQ(rd16(p + cp::kFormatVersion), 2u);
    EXPECT_EQ(rd16(p + cp::kFormatChannels), 2u);
    EXPECT_EQ(rd32(p + cp::kFormatRate), 44100u);
    EXPECT_EQ(rd32(p + cp::kFormatByteRate), 16000u);
    EXPECT_EQ(rd32(p + cp::kFormatBlockAlign), 2048u);
    EXPECT_EQ(rd32(p + cp::kFormatBlockSamples), 2048u);
    EXPECT_EQ(rd16(p + cp::kFormatOptions), 0x0Fu);
    EXPECT_EQ(rd16(p + cp::kStreamNumber), 1u);
    EXPECT_EQ(rd32(p + cp::kSpanOutputBytes), 8192u);  // one span of 2048: 1 block x 2 channels x 2048 x 2
    // An empty text keeps its place with length 0, so the five lengths always match the five texts
    // by index.
    const uint16_t lengths[] = {2, 2, 0, 1, 0};
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(rd16(p + cp::kTextLengths + 2 * k), lengths[k]);
    EXPECT_NE(rd32(p + cp::kTextPos), 0u);
    // The text position is added to the ring's address as it is, which works because the file lies
    // in the ring from its start.
    EXPECT_EQ(rd8(rd32(rd32(p + cp::kByteSource) + ad::kReadRing) + rd32(p + cp::kTextPos)), 'T');
}

// The table of damaged and unsupported files: the walk's code.
TEST_F(ContainerHeader, DamagedAndUnsupportedFiles) {
    CB::Format v1;
    v1.code = 352;
    v1.bytes = 22;
    CB::Format v1_short = v1;
    // One byte under the limit: code 352 passes with 22 bytes and fails with 21.
    v1_short.bytes = 21;
    CB::Format v2_short;
    v2_short.bytes = 27;
    CB::Format odd;
    odd.code = 354;
    CB::Format zero_block;
    zero_block.block = 0;
    CB::Format f;
    struct Row {
        const char* what;
        CB::Bytes file;
        uint32_t result;
    };
    // The codes separate the causes: 1 for a layout or format that is not supported, 3 for an
    // object whose size or data does not add up, 4 for a refused opening, 7 for attached data
    // longer than its object. The two huge sizes follow from the first object starting at 30: 30 +
    // 0xFFFFFFE2 is 0x100000000, which wraps to 0, while 30 + 0xFFFFFFE1 is 0xFFFFFFFF and still
    // fits.
    const Row rows[] = {
        {"valid v1 of 22 bytes", CB::file({valid_inner_layout(), CB::stream(v1)}, 1, 0x800), 0},
        {"v1 of 21 bytes", CB::file({CB::stream(v1_short)}, 1, 0x800), 1},
        {"v2 of 27 bytes", CB::file({CB::stream(v2_short)}, 1, 0x800), 1},
        {"format code 354", CB::file({CB::stream(odd)}, 1, 0x800), 1},
        {"block size 0", CB::file({CB::stream(zero_block)}, 1, 0x800), 1},
        {"another correction kind", CB::file({CB::stream(f, CB::kAudioKind, CB::kStream)}, 1, 0x800), 1},
        {"span count 2", CB::file({CB::stream(f, CB::kAudioKind, CB::kCorrection8, {2, 0, 8, 0, 0, 0, 0, 0})}, 1, 0x800), 1},
        {"nine-byte correction", CB::file({CB::stream(f, CB::kAudioKind, CB::kCorrection9, {0, 0x10, 0, 0, 0, 0, 0, 0, 0})}, 1, 0x800), 0},
        {"correction past the object", CB::file({CB::stream(f, CB::kAudioKind, CB::kCorrection9, {0, 0x10})}, 1, 0x800), 3},
        {"packet sizes differ", CB::file({CB::packet_layout(3, 2048, 2049)}, 1, 0x800), 1},
        {"no packets", CB::file({CB::packet_layout(0, 0x800, 0x800)}, 1, 0x800), 1},
        {"packet count only in its high half", CB::file({CB::packet_layout(0, 0x800, 0x800, 1, 0, 0, 1)}, 1, 0x800), 0},
        {"packet layout too short", CB::file({CB::object(CB::kPacketLayout, CB::Bytes(79, 0))}, 1, 0x800), 3},
        {"object of size 0", CB::file({CB::object(CB::kUnknown, {}, 0)}, 1, 0x800), 3},
        {"object of size 23", CB::file({CB::object(CB::kUnknown, {}, 23)}, 1, 0x800), 3},
        {"object of size 24", CB::file({CB::object(CB::kUnknown, {}, 24), valid_inner_layout()}, 1, 0x800), 0},
        // Found by the fuzz target: the read position wrapped back into the header, for ever.
        {"object ending past the 32-bit positions", CB::file({CB::object(CB::kUnknown, {}, 0xFFFFFFE2)}, 1, 0x800), 3},
        {"object ending at the last 32-bit position", CB::file({CB::object(CB::kUnknown, {}, 0xFFFFFFE1)}, 1, 0x800), 0},
        {"byte 29 is 3", CB::file({}, 1, 0x800, 1, 3), 4},
        {"byte 28 is 0", CB::file({}, 1, 0x800, 0, 2), 4},
        {"text lengths too short", CB::file({CB::object(CB::kTextLengths, CB::Bytes(9, 0))}, 1, 0x800), 3},
        {"attached data longer than its object", CB::file({CB::attached({1, 2, 3}, 4)}, 1, 0x800), 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(walk(over(r.file)), r.result);
    }
    // An object that reaches past the data: the fetch comes back short.
    CB::Bytes cut = CB::file({valid_inner_layout()}, 0, 0);
    // 60 bytes keep the 30-byte opening, the 24-byte object header and 6 bytes of the body, so the
    // object's size is readable but promises more than the file holds.
    cut.resize(60);
    EXPECT_EQ(walk(over(cut)), 3u);
    // Null parser.
    EXPECT_EQ(walk(0), 2u);
}

// The walk takes in the 30 opening bytes before it judges them, so the position is already past
// them when byte 29 is refused.
TEST_F(ContainerHeader, TheOpeningMovesReadPosEvenWhenItFails) {
    const uint32_t p = over(CB::file({}, 1, 0x800, 1, 3));
    EXPECT_EQ(walk(p), 4u);
    EXPECT_EQ(rd32(p + cp::kReadPos), 30u);
}

TEST_F(ContainerHeader, OtherStreamsChangeOnlyTheReadPosition) {
    CB::Format f;
    // A valid layout follows the unknown stream, so result 0 also shows that the walk steps over
    // the whole object and finds the next one.
    const uint32_t p = over(CB::file({CB::stream(f, CB::kUnknown), valid_inner_layout()}, 1, 0x800));
    EXPECT_EQ(walk(p), 0u);
    EXPECT_EQ(rd16(p + cp::kFormatVersion), 0u);
    EXPECT_EQ(rd16(p + cp::kStreamNumber), 0u);
    // The second identifier reads as a stream too; the last audio stream wins.
    CB::Format g;
    g.rate = 22050;
    // The order of the streams matters: the second carries rate 22050 and number 5, and both
    // replace what the first one left.
    const uint32_t q = over(CB::file({CB::stream(f), CB::stream(g, CB::kAudioKind, CB::kCorrection8, {1, 0, 8, 0, 0, 0, 0, 0}, 0x05, CB::kStream2)}, 1, 0x800));
    EXPECT_EQ(walk(q), 0u);
    EXPECT_EQ(rd32(q + cp::kFormatRate), 22050u);
    EXPECT_EQ(rd16(q + cp::kStreamNumber), 5u);
}

TEST_F(ContainerHeader, WithoutCorrectionDataTheSpanFieldIsConverted) {
    CB::Format f;
    // Without correction bytes there is no span to multiply, so the field ends at 0 where the
    // valid file gives 8192, and the stream is still accepted.
    const uint32_t p = over(CB::file({CB::stream(f, CB::kAudioKind, CB::kCorrection8, {})}, 1, 0x800));
    EXPECT_EQ(walk(p), 0u);
    EXPECT_EQ(rd32(p + cp::kSpanOutputBytes), 0u);
}

TEST_F(ContainerHeader, TagTables) {
    const std::string long_name(200, 'n');
    const uint32_t p = over(CB::file({CB::tags({{"Artist", "Someone", 0}, {long_name, "v", 3}}),
                                      CB::tags({{"Second", "table", 0}})},
                                     1, 0x800));
    ASSERT_EQ(walk(p), 0u);
    // The table is a 16-bit count followed at 2 by the address of its entries. An entry takes 14
    // bytes: name length at 0, name address at 2, type at 6, value length at 8 and value address
    // at 10. The second entry is therefore read from entries + 14.
    const uint32_t table = rd32(p + cp::kTagTable);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(rd16(table), 2u);
    const uint32_t entries = rd32(table + 2);
    EXPECT_EQ(rd16(entries), 6u);
    EXPECT_EQ(rd8(rd32(entries + 2)), 'A');
    EXPECT_EQ(rd16(entries + 8), 7u);
    EXPECT_EQ(rd8(rd32(entries + 10) + 6), 'e');
    EXPECT_EQ(rd16(entries + 14), 200u);
    EXPECT_EQ(rd8(rd32(entries + 14 + 2) + 199), 'n');
    EXPECT_EQ(rd16(entries + 14 + 6), 3u);  // the type from the last 4 of the 204 bytes
    EXPECT_EQ(rd16(entries + 14 + 8), 1u);
    // One table, one array, and a name and a value for each of the 2 entries make 6.
    EXPECT_EQ(allocations, 1u + 1 + 2 * 2);  // the second table was skipped

    // A tag object without entries still produces a table, so a reader has to look at the count
    // and not just at the table's address.
    const uint32_t q = over(CB::file({CB::tags({})}, 1, 0x800));
    EXPECT_EQ(walk(q), 0u);
    EXPECT_NE(rd32(q + cp::kTagTable), 0u);
    EXPECT_EQ(rd16(rd32(q + cp::kTagTable)), 0u);

    const uint32_t r = over(CB::file({CB::tags({{"A", "B", 0}})}, 1, 0x800));
    EXPECT_EQ(walk(r, 0), 0u);
    EXPECT_EQ(rd32(r + cp::kTagTable), 0u);

    // A name longer than what is left of the object: data missing.
    CB::Bytes bad = CB::tags({{"Artist", "Someone", 0}});
    // The byte lies behind the 24-byte object header and 2 bytes of body, in the first name's
    // length.
    bad[24 + 2] = 60;
    EXPECT_EQ(walk(over(CB::file({bad}, 1, 0x800))), 3u);
    // One entry needs 1 + 1 + 2 = 4 allocations, so refusing numbers 1 to 4 tries each of them in
    // turn.
    for (uint32_t refuse = 1; refuse <= 4; refuse++) {
        SCOPED_TRACE(refuse);
        allocations = 0;
        refuse_parser_alloc = refuse;
        EXPECT_EQ(walk(over(CB::file({CB::tags({{"Artist", "Someone", 0}})}, 1, 0x800))), 5u);
    }
}

TEST_F(ContainerHeader, AttachedData) {
    const CB::Bytes data{9, 8, 7, 6, 5};
    const uint32_t p = over(CB::file({CB::attached(data)}, 1, 0x800));
    ASSERT_EQ(walk(p), 0u);
    EXPECT_EQ(rd32(p + cp::kAttachedLength), 5u);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd8(rd32(p + cp::kAttachedData) + i), data[i]);
    const uint32_t q = over(CB::file({CB::attached({})}, 1, 0x800));
    EXPECT_EQ(walk(q), 0u);
    // Empty attached data has length 0 but a non-zero address, so the address alone does not say
    // whether there are bytes to read.
    EXPECT_EQ(rd32(q + cp::kAttachedLength), 0u);
    EXPECT_NE(rd32(q + cp::kAttachedData), 0u);
    // No memory for the copy: 5, nothing copied.
    allocations = 0;
    // The copy is the first allocation of this walk, so refusing number 1 hits it.
    refuse_parser_alloc = 1;
    const uint32_t r = over(CB::file({CB::attached(data)}, 1, 0x800));
    EXPECT_EQ(walk(r), 5u);
    EXPECT_EQ(rd32(r + cp::kAttachedData), 0u);
}

}  // namespace
