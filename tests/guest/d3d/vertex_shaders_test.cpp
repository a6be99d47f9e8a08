// Vertex shaders: creation with its block and allocation, declarations and
// their constant loads, the vertex-format conversion, selection, loading
// and the shadow copy of program memory.
#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
// Format codes have no record of their own: their conversion fills this one, and selecting such a
// code points field 0x380 at it.
constexpr uint32_t kFvf = 0x00124800;
using Commands = std::vector<PbCommand>;
// An attribute that a test expects to be present. Registers not listed must come out with format
// 2.
struct Attribute {
    uint32_t r, offset, format;
};

// The records used here share one layout: flags at + 4, the length of the command block in words
// at + 12, the sizes of the coordinate sets at + 16, sixteen attributes of 16 bytes from + 20 and
// the command block from + 276, ended by a zero word. Tests either plant such records in scratch
// memory or let the guest routines build them and read them back.
class VertexShaders : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        scratch_ = contiguous(0x2000);
    }
    // The field offsets within an attribute are 0 for the stream, 4 for the offset and 8 for the
    // format.
    static uint32_t attr(uint32_t record, uint32_t r, uint32_t field) { return rd32(record + 20 + 16 * r + field); }
    // Words at `at`, returning the address after them.
    static uint32_t words(uint32_t at, std::initializer_list<uint32_t> w) {
        for (uint32_t x : w) wr32(at, x), at += 4;
        return at;
    }
    uint32_t scratch_ = 0;
};

TEST_F(VertexShaders, VertexFormatConversion) {
    const struct {
        const char* name;
        // sizes holds one component count per byte, with set 0 lowest. Each set has a two-bit code
        // from bit 16 of the format code, where 0 means 2 components, 1 means 3, 2 means 4 and 3
        // means 1. The codes 1, 2 and 3 thus give 0x010403.
        uint32_t code, size, flags, sizes;
        std::vector<Attribute> present;
    } cases[] = {
        {"position, normal, diffuse, one 2D set", 0x152, 36, 0x400, 0x2, {{0, 0, 0x32}, {2, 12, 0x32}, {3, 24, 0x40}, {9, 28, 0x22}}},
        {"pre-transformed with specular", 0x084, 20, 0x802, 0, {{0, 0, 0x42}, {4, 16, 0x40}}},
        {"one blend weight", 0x006, 16, 0, 0, {{0, 0, 0x32}, {1, 12, 0x12}}},
        {"three blend weights", 0x00A, 24, 0, 0, {{0, 0, 0x32}, {1, 12, 0x32}}},
        {"sets of 3, 4 and 1 components", 0x0082 | 0x300 | (1u << 16) | (2u << 18) | (3u << 20), 12 + 4 + 12 + 16 + 4, 0x800, 0x010403,
         {{0, 0, 0x32}, {4, 12, 0x40}, {9, 16, 0x32}, {10, 28, 0x42}, {11, 44, 0x12}}},
        {"no position", 0x040, 4, 0x400, 0, {{3, 0, 0x40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stale values in the flags and sizes show whether the routine assigns these words or
        // merely adds bits to them.
        wr32(kFvf + 4, 0xFFFF);
        wr32(kFvf + 16, 0xFFFF);
        const GuestCallResult r = GuestCall(0x00116400).args({kFvf, c.code}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(r.eax, kFvf);
        EXPECT_EQ(r.edx, c.size);
        EXPECT_EQ(rd32(kFvf + 4), c.flags);
        EXPECT_EQ(rd32(kFvf + 16), c.sizes);
        for (uint32_t reg = 0; reg < 16; reg++) {
            SCOPED_TRACE(reg);
            uint32_t format = 2, offset = 0;
            for (const auto& a : c.present)
                if (a.r == reg) format = a.format, offset = a.offset;
            EXPECT_EQ(attr(kFvf, reg, 8), format);
            // The offset is compared only for attributes that are present; for the others the
            // format 2 is what counts.
            if (format != 2) { EXPECT_EQ(attr(kFvf, reg, 4), offset); }
            EXPECT_EQ(attr(kFvf, reg, 0), 0u) << "stream words are never written";
        }
    }
}

TEST_F(VertexShaders, TooManyCoordinateSetsStopAtFour) {
    std::vector<uint32_t> behind;
    // Nine sets from register 9 would run past register 15, the last attribute. The words from the
    // end of the attributes on are noted here and compared after the call.
    for (uint32_t a = kFvf + 276; a < kDevice + 0x40; a += 4) behind.push_back(rd32(a));
    testing::internal::CaptureStderr();
    const GuestCallResult r = GuestCall(0x00116400).args({kFvf, 0x902}).pops(8).result(Result::Regs).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("texture-coordinate sets"), std::string::npos);
    // 12 bytes of position and four sets of two floats give 44, so the size counts only the sets
    // that were converted.
    EXPECT_EQ(r.edx, 12u + 4 * 8);
    for (uint32_t k = 9; k < 13; k++) EXPECT_EQ(attr(kFvf, k, 8), 0x22u);
    for (uint32_t k = 13; k < 16; k++) EXPECT_EQ(attr(kFvf, k, 8), 2u);
    std::vector<uint32_t> after;
    for (uint32_t a = kFvf + 276; a < kDevice + 0x40; a += 4) after.push_back(rd32(a));
    EXPECT_EQ(after, behind) << "the command block, the tracked-object list head and the device record";
}

TEST_F(VertexShaders, ConstantLoadsOfADeclaration) {
    const uint32_t decl = scratch_;
    // A constant token holds the register in its low bits and the number of registers from bit 25:
    // 0x84000005 loads two registers from 5 on, so eight data words follow it.
    uint32_t at = words(decl, {0x20000000, 0x84000005});
    for (uint32_t k = 0; k < 8; k++) at = words(at, {0xD0 + k});
    at = words(at, {0x40020000, 0x82000006, 0xE0, 0xE1, 0xE2, 0xE3, 0x82000010, 0xF0, 0xF1, 0xF2, 0xF3, 0xFFFFFFFF});
    const uint32_t out = scratch_ + 0x400;
    // With no output address the routine only counts. The second call must return the same number,
    // so a caller can size the block first and fill it afterwards.
    const GuestCallResult count = GuestCall(0x00116800).args({decl, 0}).pops(8).result(Result::Regs).run();
    EXPECT_EQ(count.eax, 2u + 9 + 5 + 2 + 5);
    EXPECT_EQ(count.ecx, 0xFFFFFFFFu);
    EXPECT_EQ(GuestCall(0x00116800).args({decl, out}).pops(8).result(Result::Regs).run().eax, count.eax);
    Commands expected{{0x1EA4, 5}};
    for (uint32_t k = 0; k < 8; k++) expected.push_back({0xB80 + 4 * k, 0xD0 + k});
    for (uint32_t k = 0; k < 4; k++) expected.push_back({0xB80 + 4 * k, 0xE0 + k});
    expected.push_back({0x1EA4, 0x10});
    for (uint32_t k = 0; k < 4; k++) expected.push_back({0xB80 + 4 * k, 0xF0 + k});
    EXPECT_EQ(decode_pushbuffer(out, out + 4 * count.eax), expected);
    // The header behind the two-word register command covers both registers of the first load: 8
    // << 18 is 0x00200000.
    EXPECT_EQ(rd32(out + 8), 0x00200B80u);
}

TEST_F(VertexShaders, DeclarationLayout) {
    const uint32_t record = scratch_ + 0x800;
    // The record is cleared first, so the zeros expected below for stream, kind and source do not
    // depend on old memory.
    for (uint32_t k = 0; k < 280; k += 4) wr32(record + k, 0);
    const uint32_t decl = scratch_;
    // A 0x2 token picks a stream and restarts the offset at 0. A 0x4 token has the format in bits
    // 16 to 23 and the register at the bottom. 0x50020000 skips 2 words and 0x54030000 skips 3
    // bytes, so register 9 lands at 12 + 4 + 8 + 3 = 27. The eight words behind 0x84000005 are
    // data and must not be read as tokens.
    words(decl, {0x20000001, 0x40320000, 0x40400003, 0x10000000, 0x50020000, 0x54030000, 0x40220009, 0x20000002, 0x4016000A,
                 0x84000005, 1, 2, 3, 4, 5, 6, 7, 8, 0x60500004, 0x7030000B, 0xFFFFFFFF});
    const uint32_t eax = GuestCall(0x00116660).args({record, decl, 1}).pops(12).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, 0xFFFFFFFFu);
    // Registers 4 and 11 come from the 0x6 and 0x7 tokens. They read no stream, so their format is
    // 2, and they carry a kind and a source register instead: 0x60500004 gives register 4 the
    // source 5.
    const struct {
        uint32_t r, stream, offset, format, kind, source;
    } expected[] = {
        {0, 1, 0, 0x32, 0, 0},   {3, 1, 12, 0x40, 0, 0},  {9, 1, 4 * 4 + 8 + 3, 0x22, 0, 0},
        {10, 2, 0, 0x16, 0, 0},  {4, 0, 0, 2, 1, 5},      {11, 0, 0, 2, 2, 3},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.r);
        EXPECT_EQ(attr(record, e.r, 0), e.stream);
        EXPECT_EQ(attr(record, e.r, 4), e.offset);
        EXPECT_EQ(attr(record, e.r, 8), e.format);
        EXPECT_EQ(rd8(record + 20 + 16 * e.r + 12), e.kind);
        EXPECT_EQ(rd8(record + 20 + 16 * e.r + 13), e.source);
    }
    // Only register 3, read from a stream, adds a flag here. Register 4 is made from another
    // register and does not bring the 0x800 that a format code with specular gets.
    EXPECT_EQ(rd32(record + 4), 0x400u);
    EXPECT_EQ(rd32(record + 16), 0x0302u) << "set 0: 2 components, set 1: the packed normal's 3";
}

TEST_F(VertexShaders, Creation) {
    const uint32_t program = scratch_, decl = scratch_ + 0x400, handle = scratch_ + 0x800;
    wr16(program + 2, 9);  // the instruction count beside the kind
    // Nine instructions of four words each make 36 words.
    for (uint32_t k = 0; k < 36; k++) wr32(program + 4 + 4 * k, 0x9000 + k);
    words(decl, {0x20000000, 0x40320000, 0x82000005, 0xA0, 0xA1, 0xA2, 0xA3, 0xFFFFFFFF});
    const uint32_t heap = contiguous(0x1000);
    FakeFn alloc(0x000FDDE6, 8);
    // The same block is handed out for each case, so the last one has to replace the 9 that
    // earlier cases left at + 8 with 0.
    alloc.body([&](const FakeCall&) { g_eax = heap; });
    const struct {
        const char* name;
        uint16_t kind;
        bool with_program, with_decl;
        // The 36 program words need two headers, since one covers at most 32, which makes 38. The
        // declaration adds 2 words for the register command and 5 for the header and its data, 7
        // in all.
        uint32_t usage, flags, block_words;
    } cases[] = {
        {"program", 0xFFFE, true, false, 0x20, 0x31, 38},
        {"state-program kind", 0x7378, true, false, 0, 0x19, 38},
        {"kind 0x2078 writes no constants", 0x2078, true, false, 0, 0x10, 38},
        {"program and declaration", 0xFFFE, true, true, 0, 0x11, 38 + 7},
        {"declaration only", 0, false, true, 0, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr16(program, c.kind);
        alloc.calls.clear();
        const uint32_t eax = GuestCall(0x00116900)
                                 .args({c.with_decl ? decl : 0, c.with_program ? program : 0, handle, c.usage})
                                 .pops(16)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(eax, 0u);
        ASSERT_EQ(alloc.calls.size(), 1u);
        // The size is in bytes: 276 up to the block, the block itself and 4 for the zero word that
        // ends it.
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0, 280 + 4 * c.block_words}));
        // A handle is the record's address with bit 0 set, so the bit must be masked off before
        // the record is read through it.
        EXPECT_EQ(rd32(handle), heap | 1);
        EXPECT_EQ(rd32(heap), 1u);
        EXPECT_EQ(rd32(heap + 4), c.usage | c.flags);
        EXPECT_EQ(rd32(heap + 8), c.with_program ? 9u : 0u);
        EXPECT_EQ(rd32(heap + 12), c.block_words);
        EXPECT_EQ(rd32(heap + 276 + 4 * c.block_words), 0u);
        Commands expected;
        // The program words come first in the block and the constants of the declaration after
        // them. The method starts again at 0xB00 with word 32.
        if (c.with_program)
            for (uint32_t k = 0; k < 36; k++) expected.push_back({0xB00 + 4 * (k % 32), 0x9000 + k});
        if (c.with_decl) {
            expected.push_back({0x1EA4, 5});
            for (uint32_t k = 0; k < 4; k++) expected.push_back({0xB80 + 4 * k, 0xA0 + k});
        }
        EXPECT_EQ(decode_pushbuffer(heap + 276, heap + 276 + 4 * c.block_words), expected);
        EXPECT_EQ(attr(heap, 0, 8), c.with_decl ? 0x32u : 2u);
        EXPECT_EQ(attr(heap, 5, 8), 2u);
    }
}

TEST_F(VertexShaders, CreationOutOfMemory) {
    FakeFn alloc(0x000FDDE6, 8);
    alloc.returns_eax(0);
    const uint32_t program = scratch_, handle = scratch_ + 0x800;
    // The count of 2 sits in the upper half of the word and the kind in the lower half is 0.
    wr32(program, 2u << 16);
    wr32(handle, 0x5555);
    // The result is E_OUTOFMEMORY, and the caller's handle must keep its old value.
    EXPECT_EQ(GuestCall(0x00116900).args({0, program, handle, 0}).pops(16).result(Result::Eax).run().eax, 0x8007000Eu);
    EXPECT_EQ(rd32(handle), 0x5555u);
}

TEST_F(VertexShaders, ShadowCopyOfACommandBlock) {
    const uint32_t record = scratch_;
    // The block mixes its targets: 0x00080B00 carries two program words, 0x00041EA4 sets the
    // constant register to 7 and 0x00080B80 carries two constant words. The walk has to tell them
    // apart by method and stop at the zero.
    uint32_t at = words(record + 276, {0x00080B00, 0x11, 0x12, 0x00041EA4, 7, 0x00080B80, 0x21, 0x22, 0x00080B00, 0x13, 0x14, 0});
    (void)at;
    // This old value lies where the third program word belongs, so it must be replaced by 0x13.
    set_field(0x1858 + 16 * 3 + 8, 0x77);
    GuestCall(0x00116540).args({record, 3}).pops(8).run();
    EXPECT_EQ(field(0x1858 + 16 * 3), 0x11u);
    EXPECT_EQ(field(0x1858 + 16 * 3 + 4), 0x12u);
    EXPECT_EQ(field(0x1858 + 16 * 3 + 8), 0x13u) << "program words continue after the constants";
    EXPECT_EQ(field(0x1858 + 16 * 3 + 12), 0x14u);
    EXPECT_EQ(field(0xC58 + 16 * 7), 0x21u);
    EXPECT_EQ(field(0xC58 + 16 * 7 + 4), 0x22u);
}

// Selection with the viewport routines faked: 0x001156F0 writes a marker
// pair at edx.
class SelectShader : public VertexShaders {
protected:
    void SetUp() override {
        VertexShaders::SetUp();
        clip_ = std::make_unique<FakeFn>(0x001156F0, 0);
        // 0x00040394 is a header for one word at method 0x394, so the marker decodes like a real
        // command and its place in the list shows when the routine was called. Returning edx + 8
        // makes the caller go on behind it.
        clip_->body([](const FakeCall& call) {
            wr32(call.edx, 0x00040394);
            wr32(call.edx + 4, 0xC0DE);
            g_eax = call.edx + 8;
        });
        program_ = std::make_unique<FakeFn>(0x00116F20, 0);
        // This record plays the shader selected before the call. Its flags and sizes are what the
        // new shader is compared with, and they decide which further dirty bits are raised.
        current_ = scratch_ + 0x1000;
        set_field(0x380, current_);
    }
    void TearDown() override {
        clip_.reset();
        program_.reset();
        VertexShaders::TearDown();
    }
    std::unique_ptr<FakeFn> clip_, program_;
    uint32_t current_ = 0;
};

TEST_F(SelectShader, FixedFunctionFormats) {
    const struct {
        const char* name;
        // Colours the format lacks are replaced by constants: 0x112 has neither, so 0x194C gets
        // all ones and 0x1950 zero, while 0x0C4 has both and gets neither command. Changed flags
        // add 0x1600 to the dirty bits; changed sizes alone add 0x400.
        uint32_t code, old_flags, old_sizes, dirty;
        Commands sent;
    } cases[] = {
        {"no diffuse", 0x112, 0x400, 2, 0x70 | 0x1600,
         {{0x194C, 0xFFFFFFFF}, {0x1950, 0}, {0x195C, 0xFFFFFFFF}, {0x1960, 0}, {0x1E94, 4}, {0x394, 0xC0DE}}},
        {"diffuse, same flags and sizes", 0x152, 0x400, 2, 0x70,
         {{0x1950, 0}, {0x195C, 0xFFFFFFFF}, {0x1960, 0}, {0x1E94, 4}, {0x394, 0xC0DE}}},
        {"other coordinate sizes", 0x152, 0x400, 3, 0x70 | 0x400,
         {{0x1950, 0}, {0x195C, 0xFFFFFFFF}, {0x1960, 0}, {0x1E94, 4}, {0x394, 0xC0DE}}},
        {"screen space", 0x0C4, 0xC02, 0, 0x70,
         {{0x195C, 0xFFFFFFFF}, {0x1960, 0}, {0x1EA0, 0}, {0x1E94, 6}, {0x1E98, 0}, {0x394, 0xC0DE}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left field 0x380 at the format record, so the old shader has to be put
        // back before each call.
        set_field(0x380, current_);
        wr32(current_ + 4, c.old_flags);
        wr32(current_ + 16, c.old_sizes);
        set_field(0x388, 0x99);
        wr32(kDirtyWord, 0);
        program_->calls.clear();
        const uint32_t at = put();
        GuestCall(0x00117020).args({c.code}).pops(4).run();
        EXPECT_EQ(decode_pushbuffer(at, put()), c.sent);
        EXPECT_EQ(rd32(kDirtyWord), c.dirty);
        EXPECT_EQ(field(0x380), kFvf);
        EXPECT_EQ(field(0x384), c.code);
        EXPECT_EQ(field(0x388), 0u);
        // Only a pre-transformed position, 4 under the mask 0xE, leads to the call of 0x00116F20.
        EXPECT_EQ(program_->calls.size(), (c.code & 0xE) == 4 ? 1u : 0u);
    }
}

TEST_F(SelectShader, ProgramsLoadAndSelect) {
    const uint32_t record = scratch_ + 0x1400;
    wr32(record + 4, 0x11);
    // Three words: the header and the two program words behind it. The zero that ends the block is
    // not counted.
    wr32(record + 12, 3);
    words(record + 276, {0x00080B00, 0x51, 0x52, 0});
    wr32(current_ + 4, 0x11);
    wr32(kDirtyWord, 0);
    const uint32_t at = put();
    // Bit 0 marks the argument as a handle and not a format code.
    GuestCall(0x00117020).args({record | 1}).pops(4).run();
    // The program is loaded at 0 before the mode is switched, and the start is set last, after the
    // viewport words.
    EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x1E9C, 0},
                                                      {0xB00, 0x51},
                                                      {0xB04, 0x52},
                                                      {0x1E94, 6},
                                                      {0x1E98, 1},
                                                      {0x394, 0xC0DE},
                                                      {0x1EA0, 0}}));
    EXPECT_EQ(rd32(kDirtyWord), 0x1070u);
    EXPECT_EQ(field(0x380), record);
    EXPECT_EQ(field(0x384), record | 1);
    EXPECT_EQ(field(0x1858), 0x51u) << "the shadow of program memory";

    const uint32_t before = put();
    // The second argument is the start, kept in field 0x388. Handle 0 leaves the selected record
    // as it is and loads nothing.
    GuestCall(0x00116D60).args({0, 0x40}).pops(8).run();
    EXPECT_EQ(decode_pushbuffer(before, put()), (Commands{{0x1EA0, 0x40}})) << "handle 0: only the start";
    EXPECT_EQ(field(0x388), 0x40u);
    EXPECT_EQ(field(0x380), record);
}

TEST_F(VertexShaders, LoadWithoutShadowAndRawProgram) {
    const uint32_t record = scratch_;
    wr32(record + 12, 3);
    words(record + 276, {0x00080B00, 0x61, 0x62, 0});
    // Flag 0x10 switches off the shadow copy of the program, as it does for the constants, but the
    // commands are still sent.
    set_field(kStateFlags, 0x10);
    set_field(0x1858 + 16 * 5, 0x5A);
    uint32_t at = put();
    GuestCall(0x00116D00).args({record | 1, 5}).pops(8).run();
    EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x1E9C, 5}, {0xB00, 0x61}, {0xB04, 0x62}}));
    EXPECT_EQ(field(0x1858 + 16 * 5), 0x5Au) << "shadow copies off";
    words(scratch_ + 0x100, {0x71, 0x72, 0x73});
    at = put();
    // A raw program is bare words without a header or a record, so the routine itself adds the
    // load position 0 and the header for the three words.
    GuestCall(0x00116EE0).args({scratch_ + 0x100, 3}).pops(8).run();
    EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x1E9C, 0}, {0xB00, 0x71}, {0xB04, 0x72}, {0xB08, 0x73}}));
}

}  // namespace
}  // namespace vavodo_test
