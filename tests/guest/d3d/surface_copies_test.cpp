// Surface copies through the blit objects: the surface object's words
// (addresses, colour format, pitches), one image blit per rectangle in
// batches of 16, whole-surface and own-corner defaults, swizzled and block
// sources copied as runs, the use stamps; and, end to end, a copy walked by
// the real front end whose destination then holds the source's pixels.
#include <algorithm>
#include <array>
#include <bit>
#include <tuple>

#include "frontend_walk.h"
#include "surface_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Device field that overrides the copy's colour format; 0 leaves the choice to the surface's bytes
// per pixel.
constexpr uint32_t kCopyColourFormat = 0x20DC;

// The words from `from` to `to` with their subchannel: the blit objects'
// headers carry one, which the shared decoder does not take.
struct Word {
    uint32_t subchannel, method, data;
    // EXPECT_EQ on two vectors of words compares element by element through this operator.
    bool operator==(const Word& o) const {
        return subchannel == o.subchannel && method == o.method && data == o.data;
    }
};
// Lets a failed comparison print readable words. It has to stay in Word's namespace to be found by
// the test library's printer, and it puts the stream back to decimal.
std::ostream& operator<<(std::ostream& os, const Word& w) {
    return os << "{" << w.subchannel << ", 0x" << std::hex << w.method << ", 0x" << w.data << std::dec << "}";
}
// Expands each header into one Word per data word, with the method rising by 4. A header of
// 0x000C4300 has count 3, subchannel 2 and method 0x300, so it yields the methods 0x300, 0x304 and
// 0x308. The range must start on a header.
std::vector<Word> decode(uint32_t from, uint32_t to) {
    std::vector<Word> out;
    for (uint32_t at = from; at < to;) {
        const uint32_t w = rd32(at);
        const uint32_t count = (w >> 18) & 0x7FF;
        EXPECT_EQ(w & 0xE0030003u, 0u) << "not an incrementing method header at " << std::hex << at;
        EXPECT_NE(count, 0u);
        // Stops at a header it cannot take, since the position of the next one would be a guess.
        // The words read so far are returned and the failure is already recorded.
        if ((w & 0xE0030003u) != 0 || count == 0) return out;
        for (uint32_t i = 0; i < count; i++)
            out.push_back({(w >> 13) & 7, (w & 0x1FFC) + 4 * i, rd32(at + 4 + 4 * i)});
        at += 4 + 4 * count;
    }
    return out;
}

// Packs a point or a size the way the blit object takes it, x in the low half and y in the high
// half. Both keep only 16 bits.
uint32_t xy(uint32_t x, uint32_t y) { return y << 16 | (x & 0xFFFF); }

// The surface object's set-up and one blit per (source point, destination
// point, size).
std::vector<Word> setup_words(uint32_t source, uint32_t destination, uint32_t colour, uint32_t ps, uint32_t pd) {
    // In the order the copy writes them: addresses first, then format and pitches. The
    // destination's pitch is in the high half, so 256 and 512 give 0x02000100.
    return {{3, 0x308, source}, {3, 0x30C, destination}, {3, 0x300, colour}, {3, 0x304, pd << 16 | (ps & 0xFFFF)}};
}
void add_blit(std::vector<Word>& v, uint32_t from, uint32_t to, uint32_t size) {
    v.push_back({2, 0x300, from});
    v.push_back({2, 0x304, to});
    v.push_back({2, 0x308, size});
}

// Runs the copy routine against planted tables and decodes what it writes, with no front end
// behind it. The routine at 0x0011A740 is faked for the whole test.
class SurfaceCopies : public D3DSurfaceTest {
protected:
    // A Bpp-1 linear code of the tests' own.
    static constexpr uint32_t kLinearY8 = 0x13;

    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        // Written after the format tables are planted, so that planting cannot overwrite it.
        wr8(d3d_format_flags(kLinearY8), 0x88);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        // The time that the stamp test expects to find on the surfaces.
        set_field(kNextTime, 0x6E5);
    }
    void TearDown() override {
        // The fake goes before the base fixture is taken down; as a member it would otherwise live
        // on until the test object is destroyed.
        kick_.reset();
        D3DSurfaceTest::TearDown();
    }

    // A surface header: linear (Size from the measures, pitch a multiple of
    // 64) or swizzled (log2 sizes in Format, Size 0).
    uint32_t header(uint32_t code, uint32_t width, uint32_t height, uint32_t data, uint32_t pitch = 0) {
        const uint32_t s = heap(24);
        wr32(s, 0x00050001);
        wr32(s + 4, data);
        const bool swizzled = (rd8(d3d_format_flags(code)) & 1) != 0;
        if (swizzled) {
            // Counting trailing zeros gives the log2 only for powers of two: 32 x 8 is stored as 5
            // and 3, whereas 48 would come out as 4.
            wr32(s + 12, code << 8 | static_cast<uint32_t>(std::countr_zero(width)) << 20 |
                             static_cast<uint32_t>(std::countr_zero(height)) << 24);
        } else {
            wr32(s + 12, code << 8);
            // Each measure is stored less one: 64 x 48 with pitch 256 becomes 63, 47 and 3, or
            // 0x0302F03F. A pitch of 0 would wrap and fill the top byte with 0xFF.
            wr32(s + 16, (width - 1) | (height - 1) << 12 | (pitch / 64 - 1) << 24);
        }
        return s;
    }
    // Writes left, top, right, bottom for each rectangle, 16 bytes apiece, and returns the start
    // so the call can be nested around heap().
    static uint32_t rects(std::initializer_list<std::array<uint32_t, 4>> list, uint32_t at) {
        uint32_t p = at;
        for (const auto& r : list)
            for (uint32_t v : r) wr32(p, v), p += 4;
        return at;
    }
    // Zero for r or p means the argument is absent, which selects the routine's defaults.
    static void copy(uint32_t source, uint32_t r, uint32_t n, uint32_t destination, uint32_t p) {
        GuestCall(0x001176A0).args({source, r, n, destination, p}).pops(20).run();
    }

    std::unique_ptr<FakeFn> kick_;
};

struct CountZeroCase {
    const char* name;
    bool given_rects, given_points;
    uint32_t from, to, size;
};

// A count of 0 must act as 1, with and without rectangles and points. The list holds a second
// rectangle that must not appear in the output.
TEST_F(SurfaceCopies, CountZeroCopiesOneRectangle) {
    static const CountZeroCase kCases[] = {
        {"the whole source at its own place", false, false, xy(0, 0), xy(0, 0), xy(64, 48)},
        {"the first rectangle at its corner", true, false, xy(3, 5), xy(3, 5), xy(10, 8)},
        {"the first rectangle at the first point", true, true, xy(3, 5), xy(30, 20), xy(10, 8)},
    };
    const uint32_t source = header(kLinearA8R8G8B8, 64, 48, 0x00120000, 256);
    const uint32_t destination = header(kLinearA8R8G8B8, 128, 64, 0x00130000, 512);
    const uint32_t r = rects({{3, 5, 13, 13}, {1, 1, 2, 2}}, heap(32));
    const uint32_t p = heap(16);
    wr32(p, 30);
    wr32(p + 4, 20);
    for (const CountZeroCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = put();
        copy(source, c.given_rects ? r : 0, 0, destination, c.given_points ? p : 0);
        // The routine pops its five arguments, which leaves them just below the stack pointer:
        // source at -20, rectangles at -16, count at -12. The 1 shows that the routine corrected
        // the count in place.
        EXPECT_EQ(rd32(g_esp - 12), 1u) << "the count's argument slot holds 1";
        std::vector<Word> want = setup_words(0x00120000, 0x00130000, 10, 256, 512);
        add_blit(want, c.from, c.to, c.size);
        EXPECT_EQ(decode(from, put()), want);
    }
}

// Twenty rectangles, more than one batch of 16, each with its own origin and destination so that a
// skipped or repeated entry shows.
class TwentyRectangles : public SurfaceCopies {
protected:
    void SetUp() override {
        SurfaceCopies::SetUp();
        source_ = header(kLinearR5G6B5, 64, 64, 0x00120000, 128);
        destination_ = header(kLinearR5G6B5, 64, 64, 0x00130000, 128);
        r_ = heap(20 * 16);
        p_ = heap(20 * 8);
        for (uint32_t k = 0; k < 20; k++) {
            // Rectangle k is 3 wide and 1 + k % 4 high. For k = 19 it is {19, 38, 22, 42}, still
            // inside the 64 x 64 surface, as is its destination at (21, 26).
            rects({{k, 2 * k, k + 3, 2 * k + 1 + k % 4}}, r_ + 16 * k);
            wr32(p_ + 8 * k, 40 - k);
            wr32(p_ + 8 * k + 4, k + 7);
        }
    }
    uint32_t source_ = 0, destination_ = 0, r_ = 0, p_ = 0;
};

TEST_F(TwentyRectangles, GoInBatchesOfSixteenAndFour) {
    // With the blit writer faked, only the splitting is seen. The second batch starts 16 entries
    // on: 16 x 16 = 256 bytes into the rectangles and 16 x 8 = 128 into the points.
    FakeFn blits(0x001175F0, 12);
    copy(source_, r_, 20, destination_, p_);
    ASSERT_EQ(blits.calls.size(), 2u);
    EXPECT_EQ(blits.calls[0].args, (std::vector<uint32_t>{16, r_, p_}));
    EXPECT_EQ(blits.calls[1].args, (std::vector<uint32_t>{4, r_ + 256, p_ + 128}));
}

TEST_F(TwentyRectangles, WriteOneBlitEach) {
    const uint32_t source = source_, destination = destination_, r = r_, p = p_;
    const uint32_t from = put();
    copy(source, r, 20, destination, p);
    std::vector<Word> want = setup_words(0x00120000, 0x00130000, 4, 128, 128);
    for (uint32_t k = 0; k < 20; k++) add_blit(want, xy(k, 2 * k), xy(40 - k, k + 7), xy(3, 1 + k % 4));
    EXPECT_EQ(decode(from, put()), want);
    // The set-up is two headers and four data words, and each blit one header and three. The total
    // of 344 bytes shows that the set-up is not repeated for the second batch.
    EXPECT_EQ(put() - from, 24u + 20 * 16) << "16 bytes a rectangle after the 24-byte set-up";
}

// One, two and four bytes per pixel give the formats 1, 4 and 10, and a nonzero device format
// replaces that choice. The pitches 64 and 192 differ, so exchanged ones would be noticed.
TEST_F(SurfaceCopies, ColourFormatFromTheBytesPerPixelOrTheDevice) {
    struct Case {
        uint32_t code, device_format, want;
    };
    for (const Case& c : {Case{kLinearY8, 0, 1}, Case{kLinearR5G6B5, 0, 4}, Case{kLinearA1R5G5B5, 0, 4},
                          Case{kLinearA8R8G8B8, 0, 10}, Case{kLinearA8R8G8B8, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.device_format);
        set_field(kCopyColourFormat, c.device_format);
        const uint32_t source = header(c.code, 16, 16, 0x00120000, 64);
        const uint32_t destination = header(c.code, 16, 16, 0x00130000, 192);
        const uint32_t from = put();
        copy(source, 0, 1, destination, 0);
        std::vector<Word> want = setup_words(0x00120000, 0x00130000, c.want, 64, 192);
        add_blit(want, 0, 0, xy(16, 16));
        EXPECT_EQ(decode(from, put()), want);
    }
}

// Swizzled and block sources: one run below 8129 bytes (pitch rounded up
// to 64), rows of 4096 bytes above; the caller's rectangles overwritten.
struct RunCase {
    // The width is counted in the units of the colour format: bytes for format 1, pixels for
    // format 10.
    const char* name;
    uint32_t code, bytes, device_format;
    uint32_t width, rows, pitch, colour;
};

TEST_F(SurfaceCopies, SwizzledAndBlockSourcesAreCopiedAsRuns) {
    // A size of 100 stays one row of 100 bytes with the pitch rounded up to 128, and 65536 becomes
    // 16 rows of 4096. With the device's format 10 the same 4096-byte row is 1024 pixels of 4
    // bytes.
    static const RunCase kCases[] = {
        {"4096 bytes", kSwizzledA8R8G8B8, 4096, 0, 4096, 1, 4096, 1},
        {"65536 bytes", kSwizzledA8R8G8B8, 65536, 0, 4096, 16, 4096, 1},
        {"100 bytes", kSwizzledR5G6B5, 100, 0, 100, 1, 128, 1},
        {"8192 bytes: two rows", kSwizzledA8R8G8B8, 8192, 0, 4096, 2, 4096, 1},
        {"block format", kDxt1, 2048, 0, 2048, 1, 2048, 1},
        {"with the device's format the width in pixels", kSwizzledA8R8G8B8, 65536, 10, 1024, 16, 4096, 10},
    };
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The size routine is faked, so the byte count comes from the case and not from the
        // header's 64 x 32. A new fake per case also starts its call list empty.
        FakeFn size(0x00117520, 4);
        size.returns_eax(c.bytes);
        set_field(kCopyColourFormat, c.device_format);
        const uint32_t source = header(c.code, 64, 32, 0x00120000);
        const uint32_t destination = header(kLinearA8R8G8B8, 64, 64, 0x00130000, 256);
        const uint32_t r = rects({{8, 8, 16, 16}, {1, 2, 3, 4}}, heap(32));
        const uint32_t from = put();
        copy(source, r, 2, destination, 0);
        ASSERT_EQ(size.calls.size(), 1u);
        EXPECT_EQ(size.calls[0].arg(0), source);
        // Both pitches are the run's; the destination's own 256 is not used.
        std::vector<Word> want = setup_words(0x00120000, 0x00130000, c.colour, c.pitch, c.pitch);
        // The points were taken from the rectangles before the overwrite.
        add_blit(want, 0, xy(8, 8), xy(c.width, c.rows));
        add_blit(want, 0, xy(1, 2), xy(c.width, c.rows));
        EXPECT_EQ(decode(from, put()), want);
        // The caller's array itself is changed: both entries now hold {0, 0, width, rows}, so a
        // caller cannot reuse its rectangles after such a copy.
        for (uint32_t k = 0; k < 2; k++) {
            EXPECT_EQ(rd32(r + 16 * k), 0u);
            EXPECT_EQ(rd32(r + 16 * k + 4), 0u);
            EXPECT_EQ(rd32(r + 16 * k + 8), c.width);
            EXPECT_EQ(rd32(r + 16 * k + 12), c.rows);
        }
    }
}

// Here the size routine is not faked, so the byte count has to come from the log sizes 5 and 3 in
// the header's format word.
TEST_F(SurfaceCopies, WholeSwizzledSourceFromItsLogSizes) {
    const uint32_t source = header(kSwizzledA8R8G8B8, 32, 8, 0x00120000);
    const uint32_t destination = header(kLinearA8R8G8B8, 64, 64, 0x00130000, 256);
    const uint32_t from = put();
    copy(source, 0, 1, destination, 0);
    // 32 x 8 x 4 bytes = 1024: one run of 1024 bytes.
    std::vector<Word> want = setup_words(0x00120000, 0x00130000, 1, 1024, 1024);
    add_blit(want, 0, 0, xy(1024, 1));
    EXPECT_EQ(decode(from, put()), want);
}

// The source has a parent, so the stamp goes there and its own word stays 0. The destination has
// none and carries the stamp itself.
TEST_F(SurfaceCopies, BothSurfacesAreStampedOnTheirParentOrThemselves) {
    const uint32_t parent = heap(20);
    const uint32_t source = header(kLinearA8R8G8B8, 16, 16, 0x00120000, 64);
    const uint32_t destination = header(kLinearA8R8G8B8, 16, 16, 0x00130000, 64);
    wr32(source + 20, parent);
    copy(source, 0, 1, destination, 0);
    EXPECT_EQ(rd32(parent + 8), 0x6E5u);
    EXPECT_EQ(rd32(source + 8), 0u);
    EXPECT_EQ(rd32(destination + 8), 0x6E5u);
}

TEST_F(SurfaceCopies, AppendBlitsWritesOneBlitPerEntryAndAnswersZero) {
    // The first left edge has its upper half set: 0x20 - 0xFFFF0010 wraps to 0x10010, of which
    // 0x0010 remains as the width. The points carry 0x10000 above their low half for the same
    // purpose.
    const uint32_t r = rects({{0xFFFF0010, 2, 0x20, 9}, {5, 6, 7, 8}}, heap(32));
    const uint32_t p = heap(16);
    for (uint32_t k = 0; k < 4; k++) wr32(p + 4 * k, 0x10000 + k);
    const uint32_t from = put();
    EXPECT_EQ(GuestCall(0x001175F0).args({2, r, p}).pops(12).result(Result::Eax).run().eax, 0u);
    std::vector<Word> want;
    // Each coordinate and measure keeps its low 16 bits.
    add_blit(want, xy(0x0010, 2), xy(0, 1), (7u << 16) | ((0x20u - 0xFFFF0010u) & 0xFFFF));
    add_blit(want, xy(5, 6), xy(2, 3), xy(2, 2));
    EXPECT_EQ(decode(from, put()), want);
}

// --- end to end ------------------------------------------------------------------

constexpr uint32_t kW = 64, kH = 48;

// Uses real surfaces and lets the front end execute what the copy wrote, in both walk modes. It
// derives from the surface fixture directly, so the fake of SurfaceCopies is not in place here.
class SurfaceCopyEndToEnd : public FrontEndWalk<D3DSurfaceTest, 0x5EB10000u> {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        executor_on();
        start_walk();
    }
    void TearDown() override {
        executor_off();
        D3DSurfaceTest::TearDown();
    }
    // Every pixel of the 64 x 48 surface differs, as x and y each fill a byte of their own. The
    // top byte 0xFF also keeps it apart from the 0x11111111 the destination starts with.
    static uint32_t pattern(uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y << 8 | ((x * 7 + y * 3) & 0xFF); }
};

TEST_P(SurfaceCopyEndToEnd, CopiedRegionsHoldTheSourcePixels) {
    const uint32_t source = colour_surface(kW, kH), destination = colour_surface(kW, kH);
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            // Rows are stepped by each surface's own pitch, which need not be 4 x 64 bytes.
            wr32(cpu(source) + pitch(source) * y + 4 * x, pattern(x, y));
            wr32(cpu(destination) + pitch(destination) * y + 4 * x, 0x11111111);
        }
    // Two rectangles: one moved, one at its own place.
    const uint32_t r = heap(32), p = heap(16);
    // The first is 32 x 16 and goes to (20, 24); the second is 10 x 14 and goes to its own corner
    // (50, 30).
    const uint32_t kRects[2][4] = {{8, 4, 40, 20}, {50, 30, 60, 44}};
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t i = 0; i < 4; i++) wr32(r + 16 * k + 4 * i, kRects[k][i]);
    wr32(p, 20);
    wr32(p + 4, 24);
    wr32(p + 8, 50);
    wr32(p + 12, 30);
    GuestCall(0x001176A0).args({source, r, 2, destination, p}).pops(20).run();
    // A fatal failure inside execute() only leaves that function; this makes the test stop too,
    // before pixels are compared.
    ASSERT_NO_FATAL_FAILURE(execute());

    // The size word of the first blit must have reached the executor, which ties the pixels below
    // to the blit object.
    EXPECT_TRUE(std::find(gpu_test::executed().begin(), gpu_test::executed().end(),
                          gpu_test::Call{2, 0x308, 16u << 16 | 32u}) != gpu_test::executed().end());
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            uint32_t want = 0x11111111;
            // Undoes the move by (12, 20). The two destinations overlap in columns 50 and 51 of
            // rows 30 to 39; the second test comes later and wins, just as the second blit
            // overwrites the first.
            if (x >= 20 && x < 52 && y >= 24 && y < 40) want = pattern(x - 12, y - 20);
            if (x >= 50 && x < 60 && y >= 30 && y < 44) want = pattern(x, y);
            // The counter rises for each wrong pixel, but only the first eight are printed.
            if (pixel(destination, x, y) != want && wrong++ < 8)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixel(destination, x, y)
                              << " want " << want;
        }
    EXPECT_EQ(wrong, 0u);

    // The whole source by default.
    GuestCall(0x001176A0).args({source, 0, 0, destination, 0}).pops(20).run();
    ASSERT_NO_FATAL_FAILURE(execute());
    wrong = 0;
    // Pixels outside the two rectangles still held 0x11111111 after the first copy, so a full
    // match shows that the default covered the whole surface.
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) wrong += pixel(destination, x, y) != pattern(x, y);
    EXPECT_EQ(wrong, 0u);
}

// The flag is the parameter of the front-end walk; the names make the two runs tell apart in the
// report, true as Sync and false as Ring.
INSTANTIATE_TEST_SUITE_P(WalkModes, SurfaceCopyEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
