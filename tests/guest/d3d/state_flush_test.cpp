// The deferred state flush: which handlers run in which order and what is
// stored back; the point parameters and the texture-shader program word.
#include <cmath>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
uint32_t stage_slot(uint32_t s, uint32_t i) { return 0x00124190 + 4 * (32 * s + i); }
using Commands = std::vector<PbCommand>;

class StateFlush : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        plant_library_tables();
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
    }
    void TearDown() override {
        kick_.reset();
        D3DTest::TearDown();
    }
    std::unique_ptr<FakeFn> kick_;
};

TEST_F(StateFlush, HandlersInOrderAndTheFinalStore) {
    std::vector<uint32_t> order;
    uint32_t combiner_adds = 0;
    struct Handler {
        uint32_t address, pops;
    };
    const Handler handlers[] = {{0x0011EF70, 4}, {0x00122790, 8}, {0x0011F0E0, 4}, {0x0011F240, 8},
                                {0x0011F430, 4}, {0x0011F610, 4}, {0x0011FDB0, 4}, {0x001200F0, 8}};
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (const auto& h : handlers) {
        fakes.push_back(std::make_unique<FakeFn>(h.address, h.pops));
        const uint32_t address = h.address;
        fakes.back()->body([&, address](const FakeCall& call) {
            order.push_back(address);
            EXPECT_EQ(call.arg(0), kDevice);
            if (address == 0x00122790) g_eax = call.arg(1) | combiner_adds;
            if (address == 0x0011F240 || address == 0x001200F0) EXPECT_NE(call.arg(1), 0u) << "the current F";
        });
    }
    const struct {
        const char* name;
        uint32_t dirty, adds;
        std::vector<uint32_t> calls;
        uint32_t stored;
    } cases[] = {
        {"nothing dirty", 0, 0, {}, 0},
        {"vertex-format bits stay", 0x70, 0, {}, 0x70},
        {"every handler",
         0xC0007F7F,
         0,
         {0x0011EF70, 0x00122790, 0x0011F0E0, 0x0011F240, 0x0011F430, 0x0011F610, 0x0011FDB0, 0x001200F0},
         0xC0000070},
        {"a bump stage: the combiners raise the stages and the program", 0x840, 0x400F,
         {0x00122790, 0x0011F0E0, 0x0011F240}, 0x40},
        {"typical", 0x4F & ~0x800u, 0, {0x0011F240}, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        combiner_adds = c.adds;
        wr32(kDirtyWord, c.dirty);
        GuestCall(0x001202F0).changes(kEbx | kEsi).run();
        EXPECT_EQ(order, c.calls);
        EXPECT_EQ(rd32(kDirtyWord), c.stored);
    }
}

TEST_F(StateFlush, PointParameters) {
    ImagePlanter().f32(0x0018AC34, 0.5f).f32(0x001711FC, 2.0f).f32(0x00124094, 64.0f);
    wrf(kDevice + 0x520, 1.5f);
    const auto f = [](float x) { return vavodo_bits(x); };
    const struct {
        const char* name;
        float size, minimum, maximum;
        uint32_t word;
    } cases[] = {
        {"in range", 10.0f, 1.0f, 100.0f, static_cast<uint32_t>(0.5 + 2.0 * 15.0)},
        {"below the minimum", 0.5f, 4.0f, 100.0f, 8},
        {"above the maximum", 50.0f, 1.0f, 20.0f, 40},
        {"above the limit", 300.0f, 1.0f, 1000.0f, 128},
        {"NaN", std::nanf(""), 1.0f, 100.0f, 511},
        {"huge limit", 1000.0f, 1.0f, 1e6f, 511},
    };
    wr32(slot(119), 0);
    wr32(slot(118), 0x77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "huge limit") ImagePlanter().f32(0x00124094, 1e6f);
        wr32(slot(116), f(c.size));
        wr32(slot(117), f(c.minimum));
        wr32(slot(123), f(c.maximum));
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x0011EF70).args({kDevice}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, c.word);
        EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x318, 0}, {0x31C, 0x77}, {0x43C, c.word}}));
    }
}

TEST_F(StateFlush, ScaledPointParameters) {
    ImagePlanter().f32(0x0018AC34, 0.5f).f32(0x001711FC, 2.0f).f32(0x00124094, 64.0f).f32(0x00170628, 4294967296.0f);
    set_field(0xA9C, 480);
    wr32(slot(119), 1);
    wr32(slot(118), 0);
    const float a = 2.0f, b = 4.0f, d = 10.0f;
    wrf(0x00124390 + 4 * 117, a);
    wrf(0x00124390 + 4 * 116, b);
    wrf(0x00124390 + 4 * 123, d);
    for (uint32_t n = 120; n <= 122; n++) wrf(0x00124390 + 4 * n, 0.25f * static_cast<float>(n - 119));
    const uint32_t at = put();
    GuestCall(0x0011EF70).args({kDevice}).pops(4).result(Result::Eax).run();
    const float delta = d - a;
    const double k = (delta / (480.0 * b)) * (delta / (480.0 * b));
    const float words[8] = {static_cast<float>(0.25 * k), static_cast<float>(0.5 * k), static_cast<float>(0.75 * k), delta, delta,
                            delta, static_cast<float>(-static_cast<double>(a) / delta), a};
    Commands expected;
    for (uint32_t i = 0; i < 8; i++) expected.push_back({0xA30 + 4 * i, vavodo_bits(words[i])});
    expected.insert(expected.end(), {{0x318, 1}, {0x31C, 0}, {0x43C, 8}});
    EXPECT_EQ(decode_pushbuffer(at, put()), expected);
}

TEST_F(StateFlush, TextureShaderProgramWord) {
    const struct {
        const char* name;
        uint32_t pixel_shader, mapping, program;
        uint32_t t[4];
        uint32_t op0, op1;
        uint32_t word;
    } cases[] = {
        {"fixed function", 0, 0, 0, {0x00000004, 0x40000000, 0x30, 0x80000000}, 0, 0, 3 | (2 << 5) | (2 << 10) | (0 << 15)},
        {"2D textures", 0, 0, 0, {0x10, 0x10, 0x10, 0x10}, 0, 0, 1 | (1 << 5) | (1 << 10) | (1 << 15)},
        {"bump after stage 0 and 1", 0, 0, 0, {0x10, 0x10, 0x10, 0x10}, 25, 26, 1 | (6 << 5) | (7 << 10) | (1 << 15)},
        {"pixel shader, no mapping", 0x1234, 0, 0xABCDE, {0x80000000, 0, 0, 0}, 0, 0, 0xABCDE},
        {"pixel shader, mapping", 0x1234, 1, 4 | (2 << 5) | (13 << 10) | (9 << 15), {0x80000000, 0x4, 0x4, 0x80000000}, 0, 0,
         4 | (3 << 5) | (14 << 10) | (0 << 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0x370, c.pixel_shader);
        set_field(0x378, c.mapping);
        set_field(0x37C, c.program);
        for (uint32_t s = 0; s < 4; s++) set_field(0xC + 4 * s, c.t[s]);
        wr32(stage_slot(0, 12), c.op0);
        wr32(stage_slot(1, 12), c.op1);
        for (uint32_t entry : {0x0011F0E0u, 0x0011F0DCu}) {
            const uint32_t at = put();
            GuestCall(entry).args({kDevice}).pops(4).run();
            EXPECT_EQ(decode_pushbuffer(at, put()), (Commands{{0x1E70, c.word}})) << std::hex << entry;
        }
    }
}

}  // namespace
}  // namespace vavodo_test
