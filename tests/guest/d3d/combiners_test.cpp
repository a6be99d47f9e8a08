// The fixed-function combiner set-up: the input byte of one argument, and the
// program written for the texture-stage operations; the argument and
// operation blocks, which only the two routines' switches reach, as traps.
#include <array>

#include "library_fixture.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Tables of code addresses, four bytes an entry, through which the two routines jump. The tests
// overwrite single entries to steer a run into a chosen block.
constexpr uint32_t kArgumentTable = 0x00122774, kOperationTable = 0x00122D04;
constexpr uint32_t kFlags = 0x00124938, kStageTextures = 0x00125468;
constexpr uint32_t kDisable = 1, kSelectArg1 = 2, kModulate = 4, kDotProduct = 22, kBump = 25;
constexpr uint32_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kSpecular = 4;
// The stage words fill 4 x 32 entries from 0x00124190 and end where this array begins:
// stage_slot(4, 0) would equal slot(0).
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
uint32_t stage_slot(uint32_t s, uint32_t i) { return 0x00124190 + 4 * (32 * s + i); }

using Words = std::array<uint32_t, 8>;

// The program as the push buffer carries it.
struct Program {
    // Starts at a value that no test expects, so a run that never sends the combiner count cannot
    // pass for one that does.
    uint32_t n = 0xFFFFFFFF;
    // Zeroed at the start, so an entry for an unused combiner compares equal to zero.
    Words colour_in{}, colour_out{}, alpha_in{}, alpha_out{};
    std::vector<uint32_t> specular;  // the 0x3B8 words
};

Program read_program(uint32_t from, uint32_t to) {
    Program p;
    for (const PbCommand& c : decode_pushbuffer(from, to)) {
        // The 32-byte window keeps the index within the eight words: method 0xAC4 is entry 1 of
        // the colour inputs. The four windows and the count at 0x1E60 do not overlap, so the order
        // of the tests below does not matter.
        const auto in = [&c](uint32_t base) { return c.method >= base && c.method < base + 32; };
        if (c.method == 0x1E60) p.n = c.data;
        else if (in(0xAC0)) p.colour_in[(c.method - 0xAC0) / 4] = c.data;
        else if (in(0x1E40)) p.colour_out[(c.method - 0x1E40) / 4] = c.data;
        else if (in(0x260)) p.alpha_in[(c.method - 0x260) / 4] = c.data;
        else if (in(0xAA0)) p.alpha_out[(c.method - 0xAA0) / 4] = c.data;
        else if (c.method == 0x3B8) p.specular.push_back(c.data);
        else ADD_FAILURE() << "unexpected method " << c;
    }
    return p;
}

class Combiners : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // Every stage disabled and without a texture until a test says.
        for (uint32_t s = 0; s < 4; s++) {
            // The result argument defaults to 1, the current register; a 5 selects the temporary
            // instead.
            stage(s, {kDisable, 0, 0}, {kDisable, 0, 0});
            wr32(kStageTextures + 4 * s, 0);
        }
    }
    // The third argument a0 comes last here so that rows with two arguments can omit it. In guest
    // memory it stands before a1, and stage() does the reordering.
    struct Op {
        uint32_t op, a1, a2, a0 = 0;
    };
    static void stage(uint32_t s, Op colour, Op alpha, uint32_t result = 1) {
        // These nine words land in stage entries 12 to 20: four for colour, four for alpha, then
        // the result argument.
        const uint32_t words[9] = {colour.op, colour.a0, colour.a1, colour.a2, alpha.op, alpha.a0, alpha.a1, alpha.a2, result};
        for (uint32_t i = 0; i < 9; i++) wr32(stage_slot(s, 12 + i), words[i]);
    }
    // One run: the returned dirty word, the program written.
    uint32_t compile(Program& program, uint32_t dirty = 0x800) {
        // The put pointer has to be read before the call, since the program is decoded from there
        // to where the call leaves it.
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x00122790).args({kDevice, dirty}).pops(8).result(Result::Eax).run().eax;
        program = read_program(at, put());
        return eax;
    }
};

TEST_F(Combiners, InputByteOfEachArgumentBlock) {
    // Entry 7 of the table names the block, so the code must follow it.
    const struct {
        const char* name;
        uint32_t block, control, e, argument_bits;
        bool textured;
        uint32_t eax, ecx, edx, flags_added;
    } cases[] = {
        {"texture of stage 2 in slot A", 0x001226FD, 0x30000, 2, 0, true, 0x0A000000, 0x18, 0, 0},
        {"texture missing fills from slot B up", 0x001226FD, 0x20000, 1, 0, false, 0xFFFF0000, 0x10, 0, 0},
        {"factor, alpha and inverted in slot C", 0x00122717, 0x10030, 0, 0, false, 0x3100, 0x08, 0, 0},
        {"specular, signed, complement asked", 0x0012271E, 0x40, 0, 0x10, false, 0x65, 0, 0x40, 0x40},
        {"complement asked and in the control cancel", 0x00122717, 0x10, 0, 0x10, false, 0x01, 0, 0, 0},
        {"temporary on the alpha pass", 0x00122732, 0x30000, 0xE9, 0, false, 0x1D000000, 0x18, 0, 0},
        {"current on the first stage", 0x00122739, 0x30000, 0x10, 0, false, 0x04000000, 0x18, 0, 0},
        {"current on a later stage", 0x00122739, 0x30000, 0x01, 0, false, 0x0C000000, 0x18, 0, 0},
        {"diffuse with its alpha asked", 0x00122743, 0x20000, 0x01, 0x20, false, 0x00140000, 0x10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kArgumentTable + 4 * 7, c.block);
        // The low two bits of E number the stage: 2 reads the texture of stage 2 and gives
        // register 8 + 2, the byte 0x0A.
        wr32(kStageTextures + 4 * (c.e & 3), c.textured ? 0x00340000 : 0);
        // Bits already set show that the specular row adds 0x40 without disturbing the rest of the
        // word.
        wr32(kFlags, 0x00010001);
        // The routine takes its argument in edi, which is set here through the global before the
        // run; it must come back unchanged.
        g_edi = 7 | c.argument_bits;
        const GuestCallResult r = GuestCall(0x001226F0).ecx(c.control).edx(c.e).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.eax);
        EXPECT_EQ(r.ecx, c.ecx);
        EXPECT_EQ(r.edx, c.edx);
        EXPECT_EQ(g_edi, 7 | c.argument_bits);
        EXPECT_EQ(rd32(kFlags), 0x00010001 | c.flags_added);
    }
}

TEST_F(Combiners, Programs) {
    const Words none{};
    // Input words hold slots A to D from the top byte down. In 0x090C0000 A is texture 1 and B is
    // 0x0C, the current result; on the first stage current is diffuse, 0x04. A B of 0x20 is
    // register 0 inverted, which acts as one and passes A through. The output names its register
    // in bits 8 to 11: 0xC00, or 0xD00 for the temporary.
    const struct {
        const char* name;
        uint32_t point_sprites;
        std::vector<std::array<Op, 2>> stages;
        uint32_t result_argument;
        std::vector<uint32_t> textures;
        uint32_t n;
        Words colour_in, colour_out, alpha_in, alpha_out;
    } cases[] = {
        {"first stage disabled", 0, {{Op{kDisable, 0, 0}, Op{kModulate, 2, 0}}}, 1, {}, 1,
         Words{0x04200000}, Words{0xC00}, Words{0x14200000}, Words{0xC00}},
        {"first stage disabled, result in the temporary", 0, {{Op{kDisable, 0, 0}, Op{kDisable, 0, 0}}}, 5, {}, 1,
         Words{0x04200000}, Words{0xD00}, Words{0x14200000}, Words{0xD00}},
        {"two modulate stages then disable: current is diffuse, then spare 0", 0,
         {{Op{kModulate, kTexture, kCurrent}, Op{kSelectArg1, kTexture, 0}},
          {Op{kModulate, kTexture, kCurrent}, Op{kSelectArg1, kTexture, 0}}},
         1, {0, 1}, 2,
         Words{0x08040000, 0x090C0000}, Words{0xC00, 0xC00}, Words{0x18200000, 0x19200000}, Words{0xC00, 0xC00}},
        {"point sprites: stage 3 alone, as combiner 0", 1,
         {{Op{kDisable, 0, 0}, Op{kDisable, 0, 0}}, {}, {},
          {Op{kModulate, kTexture, kDiffuse}, Op{kSelectArg1, kDiffuse, 0}}},
         1, {3}, 1, Words{0x0B040000}, Words{0xC00}, Words{0x14200000}, Words{0xC00}},
        {"no texture: the pass-through words", 0,
         {{Op{kSelectArg1, kTexture, 0}, Op{kSelectArg1, kTexture, 0}},
          {Op{kSelectArg1, kTexture, 0}, Op{kSelectArg1, kTexture, 0}}},
         1, {}, 2, Words{0x04200000, 0x0C200000}, Words{0xC00, 0xC00}, Words{0x14200000, 0x1C200000}, Words{0xC00, 0xC00}},
        {"dot product: alpha words zero", 0, {{Op{kDotProduct, kTexture, kDiffuse}, Op{kModulate, kTexture, kDiffuse}}}, 1,
         {0}, 1, Words{0x48440000}, Words{0x820C0}, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t s = 0; s < 4; s++) {
            // Stages missing from the row, or left as {} with operation 0, are set to disabled, so
            // that nothing carries over from the row before.
            if (s < c.stages.size() && c.stages[s][0].op != 0) stage(s, c.stages[s][0], c.stages[s][1], c.result_argument);
            else stage(s, {kDisable, 0, 0}, {kDisable, 0, 0});
            wr32(kStageTextures + 4 * s, 0);
        }
        // Any non-zero value counts as a bound texture. In the row without textures both stages
        // fall back to passing diffuse, then the current result.
        for (uint32_t t : c.textures) wr32(kStageTextures + 4 * t, 0x00340000 + t);
        // A non-zero point-sprite state skips stages 0 to 2: texture 3 gives the byte 0x0B, but it
        // lands in word 0 and the count is 1.
        wr32(slot(118), c.point_sprites);
        // A bit that the routine has no business with, checked again at the end of the row; the
        // dirty word 0x840 must likewise come back as given.
        set_field(kStateFlags, 0x00000100);
        Program p;
        EXPECT_EQ(compile(p, 0x00000840), 0x00000840u);
        EXPECT_EQ(p.n, c.n);
        EXPECT_EQ(p.colour_in, c.colour_in);
        EXPECT_EQ(p.colour_out, c.colour_out);
        EXPECT_EQ(p.alpha_in, c.alpha_in);
        EXPECT_EQ(p.alpha_out, c.alpha_out);
        EXPECT_TRUE(p.specular.empty());
        EXPECT_EQ(field(kStateFlags), 0x00000100u);
    }
}

TEST_F(Combiners, SpecularUseIsSentWhenItChanges) {
    // The steps depend on their order, because the use bit 0x40 left by one run decides what the
    // next one sends. While state 103 is on, the bit still follows the arguments but no 0x3B8 word
    // goes out.
    const struct {
        const char* name;
        uint32_t argument, state_103;
        std::vector<uint32_t> sent;
        uint32_t flags;
    } steps[] = {
        {"first use", kSpecular, 0, {1}, 0x40},
        {"still used", kSpecular, 0, {}, 0x40},
        {"dropped", kDiffuse, 0, {0}, 0},
        {"used while specular is on", kSpecular, 1, {}, 0x40},
        {"dropped while specular is on", kDiffuse, 1, {}, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        stage(0, {kSelectArg1, s.argument, 0}, {kSelectArg1, kDiffuse, 0});
        wr32(slot(103), s.state_103);
        Program p;
        compile(p);
        EXPECT_EQ(p.specular, s.sent);
        EXPECT_EQ(field(kStateFlags) & 0x40, s.flags);
    }
}

TEST_F(Combiners, BumpStageRaisesTheStagesOnceMoreAfterItGoes) {
    wr32(kStageTextures, 0x00340000);
    // The bump stage adds 0x400F to the dirty word and sets flag 0x10000. The next run finds that
    // flag, raises the same bits once more and clears it, so the third returns the plain 0x800.
    // Reordering the steps breaks this chain.
    const struct {
        const char* name;
        uint32_t op;
        uint32_t returned, flags;
    } steps[] = {
        {"bump stage", kBump, 0x0000480F, 0x10000},
        {"removed: one more run raises them", kModulate, 0x0000480F, 0},
        {"then nothing", kModulate, 0x00000800, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        stage(0, {s.op, kTexture, kDiffuse}, {kSelectArg1, kTexture, 0});
        Program p;
        EXPECT_EQ(compile(p), s.returned);
        EXPECT_EQ(field(kStateFlags) & 0x10000, s.flags);
        EXPECT_EQ(p.n, 1u);
    }
}

TEST_F(Combiners, PixelShaderLeavesEverything) {
    set_field(0x370, 0x00200000);
    // Both flags would be cleared by a normal run with no specular argument and no bump stage, so
    // finding them intact shows that the routine returned early.
    set_field(kStateFlags, 0x10040);
    const uint32_t at = put();
    EXPECT_EQ(GuestCall(0x00122790).args({kDevice, 0x801}).pops(8).result(Result::Eax).run().eax, 0x801u);
    EXPECT_EQ(put(), at);
    EXPECT_EQ(field(kStateFlags), 0x10040u);
}

TEST_F(Combiners, FullBufferMakesSpaceFirst) {
    FakeFn make_space(0x0011ABA0, 0);
    const uint32_t moved = start() + 0x100;
    make_space.returns_eax(moved);
    // With the limit at the put pointer there is no room left, which forces the call to the faked
    // routine; writing then continues at the address it returns.
    set_field(kLimit, put());
    GuestCall(0x00122790).args({kDevice, 0x800}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(make_space.calls.size(), 1u);
    // 38 words are four runs of one header and eight data words, plus a header and the combiner
    // count: 4 x 9 + 2. The size is the same for one stage as for eight combiners.
    EXPECT_EQ(put(), moved + 4 * 38);
    EXPECT_EQ(read_program(moved, put()).n, 1u);
}

// Every operation block, reached by planting entry 13 of the operation table
// with its case address; the register routine faked, each call answering
// one bit, so the input word shows which calls were made and the record
// shows their order, controls and arguments.
TEST_F(Combiners, EveryOperationBlock) {
    FakeFn argument(0x001226F0, 0);
    struct Call {
        uint32_t control, argument;
        bool operator==(const Call& o) const { return control == o.control && argument == o.argument; }
    };
    std::vector<Call> made;
    // Call k answers bit k, so the results combine without overlap. Add smooth makes three calls:
    // 1 | 2 | 4 with its constant 0x200000 gives the input word 0x200007.
    argument.body([&made](const FakeCall& call) {
        made.push_back({call.ecx, call.edi});
        EXPECT_EQ(call.edx & 0xFF, 0x10u) << "E of the first stage's colour pass";
        g_eax = 1u << (made.size() - 1);
    });
    // Three different argument values, so that the record tells which one each call was given.
    // Operation 13 also makes op - 12 equal to 1 in the blend row.
    constexpr uint32_t a0 = 0x21, a1 = 0x22, a2 = 0x23, op = 13;
    // A control's upper half is the slot and its low byte the modifiers. Linear blend thus reads
    // a0 x a1 + (1 - a0) x a2, with 0x10 inverting the second a0. Slots that no call fills come
    // from the block's constant, such as 0x20 in B for a factor of one. Doubling, quadrupling and
    // the signed bias appear as 0x10000, 0x20000 and 0x8000 in the output word.
    const struct {
        const char* name;
        uint32_t block;
        std::vector<Call> calls;
        uint32_t constant, out;
        bool alpha_kept;
    } cases[] = {
        {"select argument 1", 0x00122898, {{0x30000, a1}}, 0x200000, 0xC00, true},
        {"select argument 2", 0x001228B0, {{0, a2}}, 0x2000, 0xC00, true},
        {"modulate", 0x001228F5, {{0x30000, a1}, {0x20000, a2}}, 0, 0xC00, true},
        {"modulate x2", 0x001228EA, {{0x30000, a1}, {0x20000, a2}}, 0, 0x10C00, true},
        {"modulate x4", 0x001228C5, {{0x30000, a1}, {0x20000, a2}}, 0, 0x20C00, true},
        {"add", 0x00122922, {{0x30000, a1}, {0, a2}}, 0x202000, 0xC00, true},
        {"add signed", 0x0012291A, {{0x30000, a1}, {0, a2}}, 0x202000, 0x8C00, true},
        {"add signed x2", 0x0012290F, {{0x30000, a1}, {0, a2}}, 0x202000, 0x18C00, true},
        {"subtract", 0x0012293D, {{0x30000, a1}, {0, a2}}, 0x204000, 0xC00, true},
        {"add smooth", 0x00122958, {{0x30000, a1}, {0x10010, a1}, {0, a2}}, 0x200000, 0xC00, true},
        {"blend by alpha of op - 12", 0x00122984, {{0x30000, a1}, {0x20020, op - 12}, {0x10030, op - 12}, {0, a2}}, 0,
         0xC00, true},
        {"blend by texture alpha, pre-multiplied", 0x001229B5, {{0x30000, a1}, {0x10030, kTexture}, {0, a2}}, 0x200000,
         0xC00, true},
        {"pre-modulate on the first stage", 0x001229DA, {{0x30000, a1}, {0x20000, kTexture}}, 0, 0xC00, true},
        {"modulate alpha, add colour", 0x00122A16, {{0x30000, a1}, {0x10020, a1}, {0, a2}}, 0x200000, 0xC00, true},
        {"modulate inverse alpha, add colour", 0x00122A49, {{0x30000, a1}, {0x10030, a1}, {0, a2}}, 0x200000, 0xC00, true},
        {"modulate colour, add alpha", 0x00122A42, {{0x30000, a1}, {0x20000, a2}, {0x10020, a1}}, 0x20, 0xC00, true},
        {"modulate inverse colour, add alpha", 0x00122A75, {{0x30010, a1}, {0x20000, a2}, {0x10020, a1}}, 0x20, 0xC00,
         true},
        {"bump environment", 0x00122AB3, {{0x30000, kCurrent}}, 0x200000, 0xC00, true},
        {"dot product", 0x00122AE1, {{0x30040, a1}, {0x20040, a2}}, 0, 0x820C0, false},
        {"multiply-add", 0x00122B26, {{0x30000, a0}, {0x10000, a1}, {0, a2}}, 0x200000, 0xC00, true},
        {"linear blend", 0x00122B4F, {{0x30000, a0}, {0x20000, a1}, {0x10010, a0}, {0, a2}}, 0, 0xC00, true},
    };
    // The alpha pass disabled: on the first stage it passes diffuse alpha on
    // without a call of the register routine.
    stage(0, {op, a1, a2, a0}, {kDisable, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kOperationTable + 4 * op, c.block);
        // The answer bits are numbered by the size of the record, so it has to be empty before
        // each run.
        made.clear();
        // Without this reset the flag 0x10000 left by the bump row would make the dot-product row
        // after it return 0x480F instead of 0x800.
        set_field(kStateFlags, 0);
        Program p;
        const uint32_t returned = compile(p);
        // Has to stop the test on a mismatch, because the loop below indexes the expected calls by
        // the number made.
        ASSERT_EQ(made.size(), c.calls.size());
        for (size_t k = 0; k < made.size(); k++) {
            EXPECT_EQ(made[k].control, c.calls[k].control) << "call " << k;
            EXPECT_EQ(made[k].argument, c.calls[k].argument) << "call " << k;
        }
        EXPECT_EQ(p.n, 1u);
        EXPECT_EQ(p.colour_in[0], ((1u << c.calls.size()) - 1) | c.constant);
        EXPECT_EQ(p.colour_out[0], c.out);
        // The disabled alpha pass still writes diffuse alpha times one, except after a dot
        // product, which leaves both alpha words zero.
        EXPECT_EQ(p.alpha_in[0], c.alpha_kept ? 0x14200000u : 0u);
        EXPECT_EQ(p.alpha_out[0], c.alpha_kept ? 0xC00u : 0u);
        EXPECT_EQ(returned, c.block == 0x00122AB3 ? 0x480Fu : 0x800u);
    }
}

// On a later stage the pre-modulate takes no texture, and a disabled alpha
// pass writes nothing.
TEST_F(Combiners, LaterStageOperations) {
    wr32(kStageTextures, 0x00340000);
    wr32(kStageTextures + 4, 0x00340001);
    // Stage 0 must be active, as a disabled first stage would end the program before stage 1 is
    // looked at.
    stage(0, {kModulate, kTexture, kDiffuse}, {kSelectArg1, kDiffuse, 0});
    stage(1, {17, kTexture, 0}, {kDisable, 0, 0});
    Program p;
    compile(p);
    EXPECT_EQ(p.n, 2u);
    // A is texture 1 (0x09) and B the constant 0x20, where the first stage would have asked for a
    // texture in B.
    EXPECT_EQ(p.colour_in[1], 0x09200000u);
    EXPECT_EQ(p.colour_out[1], 0xC00u);
    EXPECT_EQ(p.alpha_in[1], 0u);
    EXPECT_EQ(p.alpha_out[1], 0u);
}

// The DeathTest suffix makes GoogleTest run this suite ahead of the ordinary ones.
class CombinerBlocksDeathTest : public GuestCodeTest {};

TEST_F(CombinerBlocksDeathTest, ArgumentAndOperationBlocksAreUnreached) {
    // Six argument blocks, then the operation blocks. 0x0012284E is the one address among them
    // that the operation table test above does not plant.
    expect_unreached({0x001226FD, 0x00122717, 0x0012271E, 0x00122732, 0x00122739, 0x00122743,  // arguments
                      0x0012284E, 0x00122898, 0x001228B0, 0x001228C5, 0x001228EA, 0x001228F5, 0x0012290F,
                      0x0012291A, 0x00122922, 0x0012293D, 0x00122958, 0x00122984, 0x001229B5, 0x001229DA,
                      0x00122A16, 0x00122A42, 0x00122A49, 0x00122A75, 0x00122AB3, 0x00122AE1, 0x00122B26,
                      0x00122B4F});
}

}  // namespace
}  // namespace vavodo_test
