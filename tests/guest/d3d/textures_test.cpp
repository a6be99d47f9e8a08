// Textures and surfaces: format, size and byte-size words (checked against
// the helper library's own computation wherever their inputs coincide),
// creation with its allocation failures, level location, locks, surface
// headers and level descriptions.
#include "surface_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// The byte total from EAX and the two header words that both size routines store through their
// last two arguments.
struct Sizes {
    uint32_t total, format, size;
};

class Textures : public D3DSurfaceTest {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        // An 8-bit swizzled and a 16-bit linear format, in both tables.
        for (uint32_t table : {0x00122D70u, 0x00128B08u}) {
            wr8(table + kL8, 0x09);
            wr8(table + kLinearR5G6B5, 0x90);
        }
    }
    // SetUp uses this constant above its declaration, which is allowed because member function
    // bodies see the whole class.
    static constexpr uint32_t kL8 = 0x00;

    // Takes the same ten arguments as helper_sizes but calls the library's routine, so equal
    // inputs can be compared result by result. A pitch of 0 leaves the pitch to the routine.
    Sizes library_sizes(uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t code, uint32_t pitch,
                        uint32_t cube, uint32_t volume) {
        const uint32_t out = heap(8);
        const uint32_t total = GuestCall(0x0011C2A0)
                                   .args({w, h, d, levels, code, pitch, cube, volume, out, out + 4})
                                   .pops(40)
                                   .result(Result::Eax)
                                   .run()
                                   .eax;
        return {total, rd32(out), rd32(out + 4)};
    }
    Sizes helper_sizes(uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t code, uint32_t pitch,
                       uint32_t cube, uint32_t volume, uint32_t* ecx = nullptr) {
        const uint32_t out = heap(8);
        // The flag arguments are bytes: garbage above them must not count.
        const GuestCallResult r = GuestCall(0x001275FB)
                                      .args({w, h, d, levels, code, pitch, cube | 0x5A00u, volume | 0xA500u, out, out + 4})
                                      .pops(40)
                                      .result(Result::Regs)
                                      .run();
        // The helper also leaves a pitch in ECX, which is why the whole register set is asked for.
        // Callers that do not need it pass nothing.
        if (ecx != nullptr) *ecx = r.ecx;
        return {r.eax, rd32(out), rd32(out + 4)};
    }
    // The routine gets five result addresses: data, pitch, slice, format and a fifth word that is
    // not handed on. All five are valid guest addresses; the null defaults concern only the
    // host-side pointers.
    uint32_t locate(uint32_t resource, uint32_t face, uint32_t level, uint32_t* pitch = nullptr,
                    uint32_t* slice = nullptr, uint32_t* format = nullptr) {
        const uint32_t out = heap(20);
        GuestCall(0x0011BFC0).args({resource, face, level, out, out + 4, out + 8, out + 12, out + 16}).pops(32).run();
        if (pitch) *pitch = rd32(out + 4);
        if (slice) *slice = rd32(out + 8);
        if (format) *format = rd32(out + 12);
        return rd32(out);
    }
    // A texture header over memory of the test (no allocation).
    uint32_t header(uint32_t format, uint32_t size_word = 0, uint32_t data = 0x00400000) {
        // Five words, of which the one at +8 is not set here. The data address is only a number to
        // compute with: locating and locking do arithmetic on it, so nothing has to be allocated
        // there.
        const uint32_t t = heap(20);
        wr32(t, 0x01040001);
        wr32(t + 4, data);
        wr32(t + 12, format);
        wr32(t + 16, size_word);
        return t;
    }
};

TEST_F(Textures, SizeRowsOfBothComputations) {
    // Levels 0 asks for the full chain, and the format word then carries the real count: 256 x 256
    // has 9 levels and 4 x 87381 = 349524 bytes. Seven block levels give 2048 + 512 + 128 + 32 + 8
    // + 8 + 8 = 2744, since a level never takes less than one 8-byte block. For 640 x 480 at 16
    // bits the pitch is 1280, so the size word is 1280 / 64 - 1 = 0x13, then 479 = 0x1DF and 639 =
    // 0x27F. The cube is six faces of 1024 bytes.
    const struct {
        const char* what;
        uint32_t w, h, d, levels, code, cube, volume;
        Sizes expected;
    } cases[] = {
        {"256x256 32-bit swizzled, full chain", 256, 256, 1, 0, kSwizzledA8R8G8B8, 0, 0,
         {349524, 0x08890029u | kSwizzledA8R8G8B8 << 8, 0}},
        {"64x64 block code 12, 7 levels", 64, 64, 1, 7, kDxt1, 0, 0, {2744, 0x06670029u | kDxt1 << 8, 0}},
        {"256x256 block 4-bit, full chain", 256, 256, 1, 0, kDxt1, 0, 0, {43704, 0x08890029u | kDxt1 << 8, 0}},
        {"640x480 16-bit linear", 640, 480, 1, 0, kLinearR5G6B5, 0, 0,
         {614400, 0x00010029u | kLinearR5G6B5 << 8, 0x131DF27F}},
        {"640x480 32-bit linear", 640, 480, 1, 0, kLinearA8R8G8B8, 0, 0,
         {1228800, 0x00010029u | kLinearA8R8G8B8 << 8, 0x271DF27F}},
        {"64^3 8-bit volume", 64, 64, 64, 0, kL8, 0, 1, {299593, 0x66670039u | kL8 << 8, 0}},
        {"16x16 32-bit cube", 16, 16, 1, 1, kSwizzledA8R8G8B8, 1, 0, {6144, 0x0441002Du | kSwizzledA8R8G8B8 << 8, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The library is held to the fixed numbers and the helper to the library, so a failure
        // shows which of the two moved.
        const Sizes a = library_sizes(c.w, c.h, c.d, c.levels, c.code, 0, c.cube, c.volume);
        EXPECT_EQ(a.total, c.expected.total);
        EXPECT_EQ(a.format, c.expected.format);
        EXPECT_EQ(a.size, c.expected.size);
        const Sizes b = helper_sizes(c.w, c.h, c.d, c.levels, c.code, 0, c.cube, c.volume);
        EXPECT_EQ(b.total, a.total);
        EXPECT_EQ(b.format, a.format);
        EXPECT_EQ(b.size, a.size);
    }
}

TEST_F(Textures, BothComputationsAgreeOverSizesAndFormats) {
    // Widths of 1, 8, 64 and 512 meet heights of 1, 4, 16, 64 and 256, so most images are not
    // square, some are smaller than a 4 x 4 block, and three levels can run past the smallest one.
    // Only agreement is checked here; the absolute values rest on the rows above.
    for (uint32_t code : {kL8, kSwizzledR5G6B5, kSwizzledA8R8G8B8, kDxt1, kDxt3, kLinearR5G6B5, kLinearA8R8G8B8})
        for (uint32_t lw = 0; lw <= 9; lw += 3)
            for (uint32_t lh = 0; lh <= 9; lh += 2)
                for (uint32_t levels : {0u, 1u, 3u})
                    for (uint32_t cube : {0u, 1u}) {
                        SCOPED_TRACE(testing::Message() << "code " << code << " " << (1 << lw) << "x" << (1 << lh)
                                                        << " levels " << levels << " cube " << cube);
                        const Sizes a = library_sizes(1u << lw, 1u << lh, 1, levels, code, 0, cube, 0);
                        const Sizes b = helper_sizes(1u << lw, 1u << lh, 1, levels, code, 0, cube, 0);
                        EXPECT_EQ(a.total, b.total);
                        EXPECT_EQ(a.format, b.format);
                        EXPECT_EQ(a.size, b.size);
                    }
}

TEST_F(Textures, HelperPitchInEcx) {
    uint32_t ecx = 0;
    // 640 texels of 4 bytes are 2560, already a multiple of 64.
    helper_sizes(640, 480, 1, 1, kLinearA8R8G8B8, 0, 0, 0, &ecx);
    EXPECT_EQ(ecx, 2560u) << "linear: the pitch computed";
    helper_sizes(640, 480, 1, 1, kLinearA8R8G8B8, 4096, 0, 0, &ecx);
    EXPECT_EQ(ecx, 4096u);
    helper_sizes(64, 64, 1, 1, kSwizzledA8R8G8B8, 0x777, 0, 0, &ecx);
    EXPECT_EQ(ecx, 0x777u) << "swizzled: the argument unchanged";
    // A given pitch sets the total and the size word of a linear image.
    const Sizes s = library_sizes(100, 10, 1, 1, kLinearA8R8G8B8, 512, 0, 0);
    EXPECT_EQ(s.total, 5120u);
    EXPECT_EQ(s.size, 99u | 9u << 12 | 7u << 24);
}

TEST_F(Textures, HelperFormatQueries) {
    // Bytes per texel through the switch, its cases in a permuted order.
    const uint32_t blocks[4] = {0x00127D07, 0x00127D02, 0x00127CFD, 0x00127CF9};  // 0, 1, 2, 4
    // The jump table's four addresses are followed directly by the byte table: 0x00127D0C + 16 =
    // 0x00127D1C. A code selects a byte, and the byte selects the address to jump to.
    for (uint32_t k = 0; k < 4; k++) wr32(0x00127D0C + 4 * k, blocks[k]);
    // Entries not listed are 0 and lead to the answer 0. Code 6 holds 3, so it goes to 0x00127CF9
    // and gives 4; code 0 holds 1 and gives 1.
    const uint8_t index[66] = {1, 0, 2, 2, 2, 2, 3};
    for (uint32_t code = 0; code < 66; code++) wr8(0x00127D1C + code, index[code]);
    wr8(0x00127D1C + 0x12, 3);
    // 65 is the last code with a table entry; 66 and 0x1000 lie beyond it.
    const struct {
        uint32_t code, bytes;
    } rows[] = {{0, 1}, {1, 0}, {2, 2}, {6, 4}, {0x12, 4}, {65, 0}, {66, 0}, {0x1000, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(GuestCall(0x00127CE2).args({r.code}).pops(4).result(Result::Eax).run().eax, r.bytes) << r.code;
    // Above 65 the tables are not read.
    wr8(0x00127D1C + 66, 3);
    EXPECT_EQ(GuestCall(0x00127CE2).args({66}).pops(4).result(Result::Eax).run().eax, 0u);

    for (uint32_t code : {12u, 14u, 15u}) {
        EXPECT_EQ(GuestCall(0x001275C0).args({code}).pops(4).result(Result::Eax).run().eax, 1u);
        EXPECT_EQ(GuestCall(0x001275E8).args({code}).pops(4).result(Result::Eax).run().eax, 2u);
    }
    EXPECT_EQ(GuestCall(0x001275C0).args({13}).pops(4).result(Result::Eax).run().eax, 0u);
    // Only the low byte of the result is the answer. The bits above it still hold those of the
    // argument, so 0x1234 gives 0x1200 and a caller must test the byte alone.
    EXPECT_EQ(GuestCall(0x001275C0).args({0x1234}).pops(4).result(Result::Eax).run().eax, 0x1200u);
    EXPECT_EQ(GuestCall(0x001275E8).args({6}).pops(4).result(Result::Eax).run().eax, 0u);

    // The argument goes in ECX: 0x40 is 1 << 6, so the lowest set bit is number 6.
    g_ecx = 0x40;
    sub_001275DC();
    EXPECT_EQ(g_eax, 6u);
}

TEST_F(Textures, LowestBitOfZeroKeepsEax) {
    // The pushed word serves as the return address. The routine's return pops it, hence esp + 4 at
    // the end.
    vavodo_push32(0x00012345);
    g_ecx = 0;
    // Zero has no lowest set bit, so there is no position to return; the seeded value shows that
    // EAX is not written at all in that case.
    g_eax = 0xDEADBEEF;
    const uint32_t esp = g_esp;
    sub_001275DC();
    EXPECT_EQ(g_eax, 0xDEADBEEFu);
    EXPECT_EQ(g_esp, esp + 4);
}

TEST_F(Textures, HelperHeaders) {
    // 2D texture with the border-colour usage bit: bit 3 cleared.
    const uint32_t t = heap(20);
    // Seeded so that the 0 expected below proves a store and not a lucky start.
    wr32(t + 8, 0x5555);
    const uint32_t total = GuestCall(0x00127827)
                               .args({256, 256, 0, 0x10000, kSwizzledA8R8G8B8, 7, t, 0x00345000, 0})
                               .pops(36)
                               .result(Result::Eax)
                               .run()
                               .eax;
    EXPECT_EQ(total, 349524u);
    // The helper leaves bit 24 clear, while a texture created through the library carries it:
    // 0x01040001.
    EXPECT_EQ(rd32(t), 0x00040001u);
    EXPECT_EQ(rd32(t + 4), 0x00345000u) << "Data as given";
    EXPECT_EQ(rd32(t + 8), 0u);
    // The low byte goes from 0x29 to 0x21; the level count and sizes are not affected.
    EXPECT_EQ(rd32(t + 12), (0x08890029u | kSwizzledA8R8G8B8 << 8) & ~8u);
    EXPECT_EQ(rd32(t + 16), 0u);
    // Volume texture.
    const uint32_t v = heap(20);
    // The same order of arguments as for the 2D texture, with the depth added after the height.
    EXPECT_EQ(GuestCall(0x00127851)
                  .args({64, 64, 64, 0, 0, kL8, 7, v, 0x00500000, 0})
                  .pops(40)
                  .result(Result::Eax)
                  .run()
                  .eax,
              299593u);
    EXPECT_EQ(rd32(v + 12), 0x66670039u | kL8 << 8);
    // Surface: one level, linear words, Parent 0.
    const uint32_t s = heap(24);
    // A surface has a sixth word, and the stale parent seeded here must be cleared.
    wr32(s + 20, 0x1234);
    EXPECT_EQ(GuestCall(0x001277E6)
                  .args({640, 480, kLinearA8R8G8B8, s, 0x00600000, 0})
                  .pops(24)
                  .result(Result::Eax)
                  .run()
                  .eax,
              1228800u);
    EXPECT_EQ(rd32(s), 0x00050001u);
    EXPECT_EQ(rd32(s + 4), 0x00600000u);
    EXPECT_EQ(rd32(s + 12), 0x00010029u | kLinearA8R8G8B8 << 8);
    EXPECT_EQ(rd32(s + 16), 0x271DF27Fu);
    EXPECT_EQ(rd32(s + 20), 0u);
    // Nine words cleared.
    const uint32_t block = heap(48);
    // Twelve words are filled although nine are cleared, so the last three catch a loop that runs
    // too far. ECX is used up at 0 and EAX returns the block.
    for (uint32_t i = 0; i < 12; i++) wr32(block + 4 * i, 0xFFFFFFFF);
    const GuestCallResult r = GuestCall(0x0012787C).ecx(block).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, block);
    EXPECT_EQ(r.ecx, 0u);
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rd32(block + 4 * i), i < 9 ? 0u : 0xFFFFFFFFu) << i;
}

TEST_F(Textures, CreateAllocatesHeaderAndData) {
    const uint32_t t = texture(256, 256, 0, kSwizzledA8R8G8B8);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(rd32(t), 0x01040001u);
    EXPECT_EQ(rd32(t + 4) & 0xF0000000u, 0u) << "physical address";
    EXPECT_EQ(rd32(t + 4) & 127u, 0u) << "128-byte aligned";
    EXPECT_EQ(rd32(t + 8), 0u);
    EXPECT_EQ(rd32(t + 12), 0x08890029u | kSwizzledA8R8G8B8 << 8);
    EXPECT_EQ(rd32(t + 16), 0u);
    // The level count, the 9 in bits 16-19 of the format word.
    EXPECT_EQ(GuestCall(0x00118930).args({t}).pops(4).result(Result::Eax).run().eax, 9u);
}

TEST_F(Textures, CreateArguments) {
    // Replaces the allocator behind its pointer slot. The address returned has bit 31 set, and the
    // header must store it without that bit.
    SlotFake alloc(kSlotContiguousAlloc, 20);
    alloc.returns_eax(0x80345000);
    const struct {
        uint32_t usage, type, format_bits;
    } cases[] = {{0, 3, 0x29}, {0x10000, 3, 0x21}, {0, 5, 0x2D}, {0, 4, 0x39}};
    // Type 3 is a plain texture, 5 a cube (bit 2 set) and 4 a volume (bit 4 set). Usage 0x10000
    // clears bit 3.
    for (const auto& c : cases) {
        alloc.calls.clear();
        const uint32_t t = GuestCall(0x00118870)
                               .args({16, 16, 1, 1, c.usage, kSwizzledA8R8G8B8, c.type})
                               .pops(28)
                               .result(Result::Eax)
                               .run()
                               .eax;
        ASSERT_NE(t, 0u);
        EXPECT_EQ(rd32(t + 12) & 0xFF, c.format_bits) << c.type;
        EXPECT_EQ(rd32(t + 4), 0x00345000u);
        ASSERT_EQ(alloc.calls.size(), 1u);
        // One 16 x 16 level of 4 bytes is 1024, and the cube needs six of them, 6144. The order is
        // size, lowest address, highest address, alignment and the last word, 0x404.
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{c.type == 5 ? 6144u : 1024u, 0, 0x07FFFFFF, 128, 0x404}));
    }
}

TEST_F(Textures, CreateWithoutAHeader) {
    FakeFn header_alloc(0x000FDDE6, 8);
    // The header is allocated first, so this failure has to end the creation before the data
    // allocator is reached.
    header_alloc.returns_eax(0);
    SlotFake alloc(kSlotContiguousAlloc, 20);
    EXPECT_EQ(GuestCall(0x00118870).args({16, 16, 1, 1, 0, kSwizzledA8R8G8B8, 3}).pops(28).result(Result::Eax).run().eax,
              0u);
    ASSERT_EQ(header_alloc.calls.size(), 1u);
    EXPECT_EQ(header_alloc.calls[0].args, (std::vector<uint32_t>{0x40, 20}));
    EXPECT_TRUE(alloc.calls.empty()) << "no data without a header";
}

TEST_F(Textures, CreateWithoutData) {
    SlotFake alloc(kSlotContiguousAlloc, 20);
    alloc.returns_eax(0);
    // Only records the call, so the header passed to it can be checked; without this release a
    // failed data allocation would lose the header.
    FakeFn free_header(0x000FDE03, 4);
    EXPECT_EQ(GuestCall(0x00118870).args({16, 16, 1, 1, 0, kSwizzledA8R8G8B8, 3}).pops(28).result(Result::Eax).run().eax,
              0u);
    ASSERT_EQ(free_header.calls.size(), 1u) << "the header goes back";
    EXPECT_NE(free_header.calls[0].arg(0), 0u);
}

TEST_F(Textures, LocateLevelsAndFaces) {
    const uint32_t format = 0x08890029u | kSwizzledA8R8G8B8 << 8;
    const uint32_t t = header(format, 0, 0x00400000);
    uint32_t pitch, slice, level_format;
    EXPECT_EQ(locate(t, 0, 0, &pitch, &slice), 0x80400000u);
    EXPECT_EQ(pitch, 1024u);
    EXPECT_EQ(slice, 262144u);
    // Level 2 lies behind levels 0 and 1, 256 x 256 x 4 = 262144 and 128 x 128 x 4 = 65536 bytes.
    EXPECT_EQ(locate(t, 0, 2, &pitch, &slice, &level_format), 0x80400000u + 262144 + 65536);
    EXPECT_EQ(pitch, 256u);
    EXPECT_EQ(slice, 16384u);
    // Only the two log2 fields change, from 8 to 6. The low 20 bits stay, so the level count is
    // still that of the whole texture.
    EXPECT_EQ(level_format, (format & 0x000FFFFF) | 6u << 20 | 6u << 24);
    // Past the smallest level every size stays at 1.
    EXPECT_EQ(locate(t, 0, 9, &pitch, &slice, &level_format), 0x80400000u + 349524);
    EXPECT_EQ(pitch, 4u);
    EXPECT_EQ(level_format >> 20, 0u);
    // Block format: at least one 4 x 4 block per level, pitch of a block row.
    const uint32_t dxt = header(0x06670029u | kDxt1 << 8);
    // The sum covers levels 0 to 5. The 4 x 4 and the 2 x 2 level each take one whole 8-byte
    // block, as does level 6 itself.
    EXPECT_EQ(locate(dxt, 0, 6, &pitch, &slice), 0x80400000u + 2048 + 512 + 128 + 32 + 8 + 8);
    EXPECT_EQ(pitch, 8u);
    EXPECT_EQ(slice, 8u);
    const uint32_t dxt3 = header(0x06670029u | kDxt3 << 8);
    // 64 texels are 16 blocks of 16 bytes.
    locate(dxt3, 0, 0, &pitch);
    EXPECT_EQ(pitch, 256u);
    // Cube: faces of all levels rounded to 128 bytes; 8x8 32-bit, 4 levels:
    // 256 + 64 + 16 + 4 = 340 -> 384.
    const uint32_t cube = header(0x0334002Du | kSwizzledA8R8G8B8 << 8);
    // A face is found by whole rounded chains, 3 x 384 = 1152, and the level offset of 256 is
    // added inside it.
    EXPECT_EQ(locate(cube, 3, 0), 0x80400000u + 3 * 384);
    EXPECT_EQ(locate(cube, 3, 1), 0x80400000u + 3 * 384 + 256);
    // Linear: measures from the size word, face and level unused.
    const uint32_t linear = header(0x00010029u | kLinearR5G6B5 << 8, 0x131DF27F);
    // The pitch is (0x13 + 1) x 64 = 1280 and the height 0x1DF + 1 = 480. The format word comes
    // back as it was, with no level sizes put in.
    EXPECT_EQ(locate(linear, 2, 3, &pitch, &slice, &level_format), 0x80400000u);
    EXPECT_EQ(pitch, 1280u);
    EXPECT_EQ(slice, 480u * 1280);
    EXPECT_EQ(level_format, 0x00010029u | kLinearR5G6B5 << 8);
}

TEST_F(Textures, Locks) {
    FakeFn wait(0x0011AC10, 4);
    const uint32_t t = header(0x08890029u | kSwizzledA8R8G8B8 << 8, 0, 0x00400000);
    // The lock result is two words, the pitch and then the address. Of the rectangle only left and
    // top are set, the two that move the address.
    const uint32_t locked = heap(8), rect = heap(16);
    wr32(rect, 3);       // left
    wr32(rect + 4, 2);   // top
    const struct {
        uint32_t flags, rect;
        bool waits;
        uint32_t address;
    } cases[] = {
        {0, 0, true, 0x80400000},
        {0x20, 0, false, 0x80400000},
        {0x40, 0, true, 0xF0400000},
        {0x20, rect, false, 0x80400000 + 2 * 1024 + 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        wait.calls.clear();
        GuestCall(0x0011C200).args({t, 0, 0, locked, c.rect, c.flags}).pops(24).run();
        EXPECT_EQ(wait.calls.size(), c.waits ? 1u : 0u);
        if (c.waits) {
            EXPECT_EQ(wait.calls[0].arg(0), t);
        }
        EXPECT_EQ(rd32(locked), 1024u);
        EXPECT_EQ(rd32(locked + 4), c.address);
    }
    // The texture and surface entries lock face 0.
    GuestCall(0x001189A0).args({t, 1, locked, 0, 0x20}).pops(20).run();
    EXPECT_EQ(rd32(locked), 512u);
    EXPECT_EQ(rd32(locked + 4), 0x80400000u + 262144);
    const uint32_t s = colour_surface(64, 8);
    GuestCall(0x00118A70).args({s, locked, rect, 0x20}).pops(16).run();
    EXPECT_EQ(rd32(locked), 256u);
    // 64 texels of 4 bytes make a pitch of 256; the rectangle moves the address as it does for a
    // texture.
    EXPECT_EQ(rd32(locked + 4), cpu(s) + 2 * 256 + 12);
}

TEST_F(Textures, SurfaceOfALevelHoldsItsTexture) {
    const uint32_t t = texture(64, 32, 0, kSwizzledA8R8G8B8);
    ASSERT_NE(t, 0u);
    const uint32_t s = GuestCall(0x00118950).args({t, 1}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rd32(s), 0x01050001u);
    // Level 1 starts behind level 0, 64 x 32 x 4 = 8192 bytes in. The surface shares the texture's
    // memory, which is why it has to hold a reference.
    EXPECT_EQ(rd32(s + 4), rd32(t + 4) + 64 * 32 * 4);
    EXPECT_EQ(rd32(s + 8), 0u);
    // 64 x 32 has the logs 6 and 5, and one level down they are 5 and 4.
    EXPECT_EQ(rd32(s + 12), (rd32(t + 12) & 0x000FFFFF) | 5u << 20 | 4u << 24);
    EXPECT_EQ(rd32(s + 16), 0u);
    EXPECT_EQ(rd32(s + 20), t);
    EXPECT_EQ(rd32(t), 0x01040002u) << "a game reference on the texture";
    // The surface's last release gives it back.
    GuestCall(0x00119030).args({s}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(t), 0x01040001u);
    // No header: no surface and no reference.
    FakeFn header_alloc(0x000FDDE6, 8);
    header_alloc.returns_eax(0);
    EXPECT_EQ(GuestCall(0x001189D0).args({0, 0, t, 0}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(t), 0x01040001u);
}

TEST_F(Textures, FillASurfaceHeader) {
    const uint32_t s = heap(24);
    // All ones beforehand, so the zeros expected at +8 and +20 must have been stored.
    for (uint32_t i = 0; i < 6; i++) wr32(s + 4 * i, 0xFFFFFFFF);
    // Takes the header, the format word, the size word and the data address, of which bit 31 is
    // dropped, and returns the header.
    EXPECT_EQ(GuestCall(0x00118A20).args({s, 0x11223344, 0x55667788, 0x83456780}).pops(16).result(Result::Eax).run().eax,
              s);
    EXPECT_EQ(rd32(s), 0x01050001u);
    EXPECT_EQ(rd32(s + 4), 0x03456780u);
    EXPECT_EQ(rd32(s + 8), 0u);
    EXPECT_EQ(rd32(s + 12), 0x11223344u);
    EXPECT_EQ(rd32(s + 16), 0x55667788u);
    EXPECT_EQ(rd32(s + 20), 0u);
}

TEST_F(Textures, LevelDescriptions) {
    const uint32_t t = header(0x08890029u | kSwizzledA8R8G8B8 << 8, 0, 0x00400000);
    const uint32_t frame = colour_surface(640, 480), depth = depth_surface(640, 480);
    // Makes this surface the one whose description takes its fifth word from the device field set
    // next, 0x42; the other resources report 0x11.
    set_field(0x21C0, frame);
    set_field(0x211C, 0x0042);
    const uint32_t desc = heap(28);
    // The words are format code, resource type (3 texture, 1 surface), usage, byte size, the fifth
    // word, width and height. Usage is 1 for a colour format and 2 for a depth format at level 0,
    // and 0 at other levels. Level 3 of the 256 x 256 texture is 256 >> 3 = 32 wide, 32 x 32 x 4 =
    // 4096 bytes. The linear depth surface keeps its measures at level 1, because they come from
    // the size word.
    const struct {
        uint32_t resource, level;
        uint32_t words[7];
    } cases[] = {
        {t, 0, {kSwizzledA8R8G8B8, 3, 1, 262144, 0x11, 256, 256}},
        {t, 3, {kSwizzledA8R8G8B8, 3, 0, 4096, 0x11, 32, 32}},
        {frame, 0, {kLinearA8R8G8B8, 1, 1, 480 * 2560, 0x42, 640, 480}},
        {depth, 0, {kLinearD24S8, 1, 2, 480 * 2560, 0x11, 640, 480}},
        {depth, 1, {kLinearD24S8, 1, 0, 480 * 2560, 0x11, 640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.resource << " level " << c.level);
        // Two entries with the same arguments must give the same seven words. The refill before
        // each call keeps the first one's results from passing for the second's.
        for (uint32_t entry : {0x0011BF00u, 0x00118940u}) {
            for (uint32_t i = 0; i < 7; i++) wr32(desc + 4 * i, 0xCCCCCCCC);
            GuestCall(entry).args({c.resource, c.level, desc}).pops(12).run();
            for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(rd32(desc + 4 * i), c.words[i]) << "word " << i;
        }
    }
    for (uint32_t i = 0; i < 7; i++) wr32(desc + 4 * i, 0xCCCCCCCC);
    // The surface entry takes no level and describes level 0, hence the usage 2.
    GuestCall(0x00118A50).args({depth, desc}).pops(8).run();
    EXPECT_EQ(rd32(desc + 8), 2u);
    EXPECT_EQ(rd32(desc + 20), 640u);
}

}  // namespace
}  // namespace vavodo_test
