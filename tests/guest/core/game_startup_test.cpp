// The game start-up: its callees in order (the resource factory's slot 1
// between the render device and the pools), the x87 control words, the sine
// table against a reference with odd planted constants, the final jump into
// the film player's start-up; and the resource factory's constructor and
// destructors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "call_order.h"
#include "guest/xapi/xapi_calls.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_context.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "support/crt_fakes.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"
#include "support/xbe_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kTable = 0x8D2978, kReady = 0x8D397A, kFoundWord = 0x8D2970, kSetWord = 0x8D3978;
const uint32_t kFactory = 0x8D2428, kFactoryWord = 0x4B8328, kFactoryVtable = 0x184308, kBaseVtable = 0x1842C8;
const uint32_t kFakeVtable = 0x00300000;
// The slot-1 call's mark in the order (it is reached through a planted code address).
const uint32_t kSlotOne = 0xF0000001;

// Odd constants of the table: the first angle and the step's two factors.
const float kFirst = -0.3125f, kStepA = 0.01171875f, kStepB = 1.0625f;

class GameStartup : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x18AC58, kFirst).f32(0x184BA0, kStepA).f32(0x184BA8, kStepB);
    }
    void TearDown() override {
        g_fp_control_word = 0x037F;
        GuestCodeTest::TearDown();
    }

    // The table's 512 pairs against sine and cosine of the angles summed in
    // double from the planted start and step.
    static void expect_table() {
        double angle = static_cast<double>(kFirst);
        const double step = static_cast<double>(kStepA) * static_cast<double>(kStepB);
        for (uint32_t k = 0; k < 512; k++) {
            ASSERT_EQ(rdf(kTable + 8 * k), static_cast<float>(rc_sin(angle))) << k;
            ASSERT_EQ(rdf(kTable + 8 * k + 4), static_cast<float>(rc_cos(angle))) << k;
            angle += step;
        }
        EXPECT_EQ(rd8(kReady), 1);
    }
};

TEST_F(GameStartup, CallsInOrderWithTheTableAndTheControlWords) {
    CallOrder order;
    FakeFn& pads = order.fake(0x0016989A, 8, 0, [](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 2u);
        EXPECT_EQ(rd32(c.arg(1)), 0x168634u);
        EXPECT_EQ(rd32(c.arg(1) + 4), 4u);
        EXPECT_EQ(rd32(c.arg(1) + 8), 0x1686E0u);
        EXPECT_EQ(rd32(c.arg(1) + 12), 0u);
        EXPECT_EQ(rd8(kReady), 0) << "the controllers start before the table";
    });
    const std::vector<uint32_t> plain = {0x000E3240, 0x000E4160, 0x000E06F0, 0x000E56B0, 0x000E4570, 0x000E45C0,
                                         0x000E3BD0, 0x000E3AC0, 0x000E47E0, 0x000E03B0, 0x000E1880, 0x0004B6E0,
                                         0x00036520, 0x000E7B10, 0x000E6FE0, 0x000E6E00, 0x000E6AE0, 0x00046EA0,
                                         0x000E7230, 0x000E82E0, 0x00020010, 0x000E9510, 0x000E9050};
    for (uint32_t a : plain) order.fake(a, 0);
    FakeFn& console = order.fake(0x000E73A0, 0).args(1);
    FakeFn& start = order.fake(0x000E7340, 0).args(1);
    FakeFn& slot_one = order.fake(0, 4, kSlotOne, [](const FakeCall& c) {
        EXPECT_EQ(rd32(kFactoryWord), kFactory) << "the factory's word is stored first";
        EXPECT_EQ(c.ecx, kFactory);
    });
    FakeVtable(kFakeVtable).slot(4, slot_one);
    wr32(kFactory, kFakeVtable);
    g_fp_control_word = 0x0F7F;

    GuestCall(0x000F1110).pops(0).result(Result::None).run();

    EXPECT_EQ(order.addresses(),
              (std::vector<uint32_t>{0x0016989A, 0x000E3240, 0x000E4160, 0x000E06F0, kSlotOne,   0x000E56B0,
                                     0x000E4570, 0x000E45C0, 0x000E3BD0, 0x000E3AC0, 0x000E47E0, 0x000E03B0,
                                     0x000E1880, 0x0004B6E0, 0x00036520, 0x000E7B10, 0x000E73A0, 0x000E6FE0,
                                     0x000E6E00, 0x000E6AE0, 0x00046EA0, 0x000E7340, 0x000E7230, 0x000E82E0,
                                     0x00020010, 0x000E9510, 0x000E9050}));
    EXPECT_EQ(slot_one.calls.at(0).arg(0), 0u);
    EXPECT_EQ(console.calls.at(0).arg(0), 0u);
    EXPECT_EQ(start.calls.at(0).arg(0), 1u);
    EXPECT_EQ(pads.calls.size(), 1u);
    EXPECT_EQ(rd16(kFoundWord), 0x0F7Fu);
    EXPECT_EQ(rd16(kSetWord), 0x0C7Fu);
    EXPECT_EQ(g_fp_control_word & 0xFFFF, 0x0C7Fu);
    expect_table();
}

// The film player's start-up is entered with the start-up's own frame gone:
// it returns to the start-up's caller.
TEST_F(GameStartup, EndsInTheFilmPlayersStartUp) {
    CallOrder order;
    for (uint32_t a : {0x000E3240u, 0x000E4160u, 0x000E06F0u, 0x000E56B0u, 0x000E4570u, 0x000E45C0u, 0x000E3BD0u,
                       0x000E3AC0u, 0x000E47E0u, 0x000E03B0u, 0x000E1880u, 0x0004B6E0u, 0x00036520u, 0x000E7B10u,
                       0x000E6FE0u, 0x000E6E00u, 0x000E6AE0u, 0x00046EA0u, 0x000E7230u, 0x000E82E0u, 0x00020010u,
                       0x000E9510u})
        order.fake(a, 0);
    order.fake(0x0016989A, 8);
    order.fake(0x000E73A0, 0);
    order.fake(0x000E7340, 0);
    FakeFn& slot_one = order.fake(0, 4, kSlotOne);
    FakeVtable(kFakeVtable).slot(4, slot_one);
    wr32(kFactory, kFakeVtable);
    FakeFn& film = order.fake(0x000E9050, 0);
    GuestCall(0x000F1110).ra(0x00054321).pops(0).result(Result::None).run();
    ASSERT_EQ(film.calls.size(), 1u);
    EXPECT_EQ(film.calls[0].ra, 0x00054321u);
    EXPECT_EQ(film.calls[0].esp, 0x0119FFF0u - 4) << "the start-up's frame is removed first";
}

TEST_F(GameStartup, SineTableAlone) {
    g_fp_control_word = 0x037F;
    EXPECT_EQ(GuestCall(0x000F89C0).pops(0).result(Result::Eax).run().eax, 0x8D397Cu);
    EXPECT_EQ(rd16(kFoundWord), 0x037Fu);
    EXPECT_EQ(rd16(kSetWord), 0x007Fu);
    EXPECT_EQ(g_fp_control_word & 0xFFFF, 0x007Fu);
    expect_table();
    EXPECT_EQ(rd32(kTable - 4), 0u) << "nothing before the table";
}

TEST_F(GameStartup, ResourceFactoryConstructorAndDestructors) {
    const uint32_t object = heap(16);
    EXPECT_EQ(GuestCall(0x000F1090).ecx(object).pops(0).result(Result::Eax).run().eax, object);
    EXPECT_EQ(rd32(object), kFactoryVtable);

    // The body: the empty routine runs between the two stores.
    {
        FakeFn empty(0x000D3BA0, 0);
        empty.body([object](const FakeCall& c) {
            EXPECT_EQ(c.ecx, object);
            EXPECT_EQ(rd32(object), kFactoryVtable);
        });
        wr32(object, 0x11111111);
        GuestCall(0x000F10A0).ecx(object).pops(0).result(Result::None).run();
        EXPECT_EQ(empty.calls.size(), 1u);
        EXPECT_EQ(rd32(object), kBaseVtable);
    }
    wr32(object, 0x11111111);
    GuestCall(0x000F1060).ecx(object).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(object), kBaseVtable);

    // The deleting destructors free only for flag bit 0.
    struct Case {
        uint32_t routine, flags;
        bool body_call, freed;
    } cases[] = {{0x000F10F0, 0, true, false}, {0x000F10F0, 1, true, true}, {0x000F10F0, 2, true, false},
                 {0x000F10F0, 3, true, true},  {0x000F1070, 0, false, false}, {0x000F1070, 1, false, true},
                 {0x000F1070, 0xFFFFFFFE, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " flags " << c.flags);
        FakeFn empty(0x000D3BA0, 0);
        FakeFn release(0x000FFDE6, 0);
        release.args(1);
        wr32(object, 0x11111111);
        EXPECT_EQ(GuestCall(c.routine).ecx(object).args({c.flags}).pops(4).result(Result::Eax).run().eax, object);
        EXPECT_EQ(rd32(object), kBaseVtable);
        EXPECT_EQ(empty.calls.size(), c.body_call ? 1u : 0u);
        ASSERT_EQ(release.calls.size(), c.freed ? 1u : 0u);
        if (c.freed) {
            EXPECT_EQ(release.calls[0].arg(0), object);
        }
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The start-up end to end: this start-up, the loading screen and its content
// loaders, the frame clock, the debug console, the text overlay and its font,
// the debug tree and the pools are the real ones, over the real system
// library and kernel with the content's sections in the image. Faked: the
// routines of later subsystems, the thread creation, the factory's slot 1 and
// the graphics library's font texture.
const uint32_t kSectionBase = 0x00900000;
const uint32_t kMainPool = 0x6B1CE0, kContiguousPool = 0x6B1D08, kPoolLocked = 0x0C, kPoolBase = 0x1C;
const uint32_t kFonts = 0x4CAE70, kFontBytes = 5148, kFontLoaded = 5144;
const uint32_t kStripWidth = 0x1C3834, kStripHeight = 0x1C3838, kStripFormat = 0x1C383C, kStripMips = 0x1C3848,
               kStripDataSize = 0x1C3870, kStripPixels = 0x1C38B0;
const uint32_t kConsoleLineHeight = 0x4BB448, kTreeNodes = 0x4D4650, kTreeState = 0x4D9650;

// A resource section: its 128-byte header (tag, version 5, a size, an
// offset the loader clears) and `data` bytes behind it.
std::vector<uint8_t> resource_section(uint32_t width, uint32_t height, uint32_t data, uint8_t fill) {
    std::vector<uint8_t> raw(128 + data, fill);
    auto word = [&raw](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) raw[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    raw[0] = 'x';
    raw[1] = 'b';
    raw[2] = 5;
    raw[3] = 0;
    word(4, width);
    word(8, height);
    word(48, 0x1234);
    word(64, data);
    return raw;
}

class GameStartupEndToEnd : public GameStartup {
protected:
    void SetUp() override {
        GameStartup::SetUp();
        // The pools take 33 MB of the 64 MB contiguous window, which outlives
        // the guest machine's reset: start from an empty one.
        xbox_ContiguousReset();
        const ImportSlotTable slots = ImportSlotTable::system_library();
        XbeBuilder image = system_library_image(slots);
        image.section("lsbank", kSectionBase, 0x1000, std::vector<uint8_t>(0x600, 0xB5));
        image.section("lsmodel", kSectionBase + 0x1000, 0x1000, resource_section(0, 0, 0x200, 0x3E));
        image.section("lsshadow", kSectionBase + 0x2000, 0x1000, resource_section(0, 0, 0x100, 0x5D));
        image.section("lspict", kSectionBase + 0x3000, 0x1000, resource_section(64, 32, 0x300, 0x7C));
        imports_ = std::make_unique<BoundImports>(slots, image);
        // What the entry point stores before any library call.
        wr32(0x008D69B8, static_cast<uint32_t>(-static_cast<int32_t>(g_tls_total / 4)));
        wr32(0x008D91E0, g_tls_total);
        wr32(0x001D80C0, 0x001D80C0);
        wr32(0x001D80C4, 0x001D80C0);
        vavodo_kernel_call(0x0016FFA8, 0x00012345, {0x001D80A4});
        frames_ = std::make_unique<CrtFrameFakes>();
        ImagePlanter().f32(0x18AC58, kFirst);  // the image is laid out over the planted constants
        ImagePlanter().f32(0x184BA0, kStepA).f32(0x184BA8, kStepB);
        ImagePlanter()
            .cstr(0x17C700, "lsbank")
            .cstr(0x17C6F8, "lsmodel")
            .cstr(0x17C6EC, "lsshadow")
            .cstr(0x17C6E4, "lspict")
            .cstr(0x17C708, "lsevent");
        plant_font_strip();
    }
    void TearDown() override {
        // The contiguous window outlives the guest machine's reset: the
        // pools' and the content's blocks go back to it.
        xbox_ContiguousReset();
        frames_.reset();
        imports_.reset();
        GameStartup::TearDown();
    }

    // A small font strip of one-byte pixels: a band of two glyphs, 4 lines high.
    static void plant_font_strip() {
        const std::vector<std::string> rows = {"................", "#.....#...##....", "................",
                                               "................", "................", ".#.............."};
        const uint32_t width = static_cast<uint32_t>(rows[0].size()), height = static_cast<uint32_t>(rows.size());
        ImagePlanter().u32(kStripWidth, width).u32(kStripHeight, height).u32(kStripFormat, 14);
        ImagePlanter().u32(kStripMips, 1).u32(kStripDataSize, width * height);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                wr8(kStripPixels + y * width + x, rows[y][x] == '#' ? 0xFF : 0x7F);
    }

    std::unique_ptr<BoundImports> imports_;
    std::unique_ptr<CrtFrameFakes> frames_;
};

TEST_F(GameStartupEndToEnd, GameReadyToRun) {
    CallOrder later;
    for (uint32_t a : {0x000E06F0u, 0x000E56B0u, 0x000E3AC0u, 0x000E03B0u, 0x000E1880u, 0x0004B6E0u, 0x00036520u,
                       0x00046EA0u, 0x000E7230u, 0x000E82E0u, 0x00020010u, 0x000E9510u, 0x000E9050u, 0x000E0460u,
                       0x0004F310u, 0x000DFE60u})
        later.fake(a, 0);
    later.fake(0x0004F110, 4);
    later.fake(0x0004E890, 16);
    later.fake(0x0004E7C0, 12);
    FakeFn& bank = later.fake(0x0003D560, 4);
    FakeFn& registration = later.fake(0x000E2140, 0).args(2);
    later.fake(0x000F9F56, 24).returns_eax(0x0000D0D4);
    later.fake(0x000F9D59, 8).returns_eax(1);
    later.fake(0x00119200, 8).returns_eax(0x00680000);  // the font texture's memory
    later.fake(0x00128159, 32);
    later.fake(0x00127827, 36);
    FakeFn& slot_one = later.fake(0, 4, kSlotOne);
    FakeVtable(kFakeVtable).slot(4, slot_one);
    wr32(kFactory, kFakeVtable);

    testing::internal::CaptureStderr();
    GuestCall(0x000F1110).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();

    // Both pools exist and are unlocked after the reset.
    for (uint32_t pool : {kMainPool, kContiguousPool}) {
        EXPECT_NE(rd32(pool + kPoolBase), 0u) << std::hex << pool << "\n" << log;
        EXPECT_EQ(rd8(pool + kPoolLocked), 0) << std::hex << pool;
    }
    // The overlay's font 1 is loaded; the console is laid out from it; the
    // debug tree is clear.
    const uint32_t font1 = kFonts + kFontBytes;
    EXPECT_EQ(rd8(font1 + kFontLoaded), 1);
    EXPECT_EQ(rd32(kConsoleLineHeight), rd32(font1));
    EXPECT_EQ(rd32(kTreeNodes + 60), 0u);
    EXPECT_EQ(rd32(kTreeState), 0u);
    // The loading screen runs in mode 1 with its console byte cleared.
    EXPECT_EQ(rd32(0x6B2000), 1u);
    EXPECT_EQ(rd8(0x6B2720), 1);
    EXPECT_EQ(rd8(0x6B2722), 0);
    EXPECT_EQ(rd32(0x6B1D68), 0x0000D0D4u);
    EXPECT_NE(rd32(0x6B1DF0), 0u) << "the event exists";
    // The content came out of its sections: the bank's block and the three
    // headers with their data registered.
    ASSERT_EQ(bank.calls.size(), 1u);
    EXPECT_EQ(bank.calls[0].ecx, 0x6B1D50u);
    for (uint32_t i = 0; i < 0x600; i++) ASSERT_EQ(rd8(bank.calls[0].arg(0) + i), 0xB5) << i;
    ASSERT_EQ(registration.calls.size(), 3u);
    const struct {
        uint32_t header, data;
        uint8_t fill;
    } resources[] = {{0x6B1D70, 0x200, 0x3E}, {0x6B1F78, 0x100, 0x5D}, {0x6B1DF8, 0x300, 0x7C}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const uint32_t header = resources[i].header;
        EXPECT_EQ(registration.calls[i].arg(1), header);
        EXPECT_EQ(rd8(header), 'x');
        EXPECT_EQ(rd8(header + 1), 'b');
        EXPECT_EQ(rd32(header + 48), 0u);
        EXPECT_EQ(rd32(header + 64), resources[i].data);
        const uint32_t data = registration.calls[i].arg(0);
        for (uint32_t k = 0; k < resources[i].data; k++) ASSERT_EQ(rd8(data + k), resources[i].fill) << k;
    }
    EXPECT_EQ(rd32(0x6B1DF8 + 4), 64u);
    EXPECT_EQ(rd32(0x6B1FF8), 0x6B1DF8u);
    // The table, and the film player's start-up last.
    expect_table();
    EXPECT_EQ(later.addresses().back(), 0x000E9050u);
    EXPECT_EQ(log.find("[STUB]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[LOADSCR]"), std::string::npos) << log;
}

}  // namespace
