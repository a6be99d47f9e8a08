// The effect surface composite on a library-made device: the texture header
// it builds over the surface's memory, the states and the strip read back
// from the push buffer, the cache and stage-0 words, and the unbind at the
// end. The game's render-state reset and shader cache are faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/d3d/surface_fixture.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/pushbuffer_decoder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kComposite = 0x000362B0, kReset = 0x000E1DE0, kVertexShader = 0x000E2000,
                   kSetTexture = 0x00117AD0;
constexpr uint32_t kDirtyWord = 0x0012418C;
constexpr uint32_t kTexelBytesTable = 0x00127D0C, kTexelBytesIndex = 0x00127D1C;
// The four size blocks of the texel-bytes switch (4, 2, 1, 0 bytes).
constexpr uint32_t kFourBytes = 0x00127CF9, kTwoBytes = 0x00127CFD, kOneByte = 0x00127D02, kNoBytes = 0x00127D07;

struct Bind {
    uint32_t stage, texture;
    std::vector<uint32_t> header;  // the five words at the call
};

class SurfaceComposite : public D3DSurfaceTest {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        ASSERT_EQ(create_through_library(), 0u);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        reset_ = std::make_unique<FakeFn>(kReset, 0);
        shader_ = std::make_unique<FakeFn>(kVertexShader, 0);
        shader_->args(1).body([this](const FakeCall&) {
            at_shader_.clear();
            for (uint32_t w : kStageWords) at_shader_.push_back(rd32(w));
            at_shader_.push_back(rd32(kDirtyWord));
            // The screen shader's copy plan, as binding it would leave it:
            // six dwords a vertex, one run.
            set_field(0x778, 6);
            set_field(0x77C, 0);
            set_field(0x780, static_cast<uint32_t>(-24));
            set_field(0x784, 6);
            set_field(0x788, 0);
            set_field(0x804, 1);
        });
        // The bind recorded, then the library's own work on its own frame.
        bind_ = std::make_unique<FakeFn>(kSetTexture, 8);
        bind_->body([this](const FakeCall& c) {
            Bind b{c.arg(0), c.arg(1), {}};
            for (uint32_t i = 0; c.arg(1) != 0 && i < 5; i++) b.header.push_back(rd32(c.arg(1) + 4 * i));
            binds_.push_back(b);
            vavodo_push32(c.arg(1));
            vavodo_push32(c.arg(0));
            vavodo_push32(c.ra);
            sub_00117AD0_gen();
        });
        // Texel bytes by format: the blocks in a permuted order.
        const uint32_t blocks[4] = {kOneByte, kNoBytes, kFourBytes, kTwoBytes};
        for (uint32_t k = 0; k < 4; k++) wr32(kTexelBytesTable + 4 * k, blocks[k]);
        for (uint32_t code = 0; code < 66; code++) wr8(kTexelBytesIndex + code, 0);
        wr8(kTexelBytesIndex + kLinearA8R8G8B8, 2);
    }
    void TearDown() override {
        bind_.reset();
        shader_.reset();
        reset_.reset();
        kick_.reset();
        D3DSurfaceTest::TearDown();
    }
    // The composite with the state caches and stage words holding patterns.
    std::vector<PbCommand> run(uint32_t surface) {
        for (uint32_t w : kCacheWords) wr32(w, 0xA5000000u | w);
        for (uint32_t w : kStageWords) wr32(w, 0xA5000000u | w);
        wr32(kDirtyWord, 0x10);
        const uint32_t from = put();
        GuestCall(kComposite).eax(surface).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
    // The dwords of the strip drawn: (6 begin) inline words (0 end).
    static std::vector<uint32_t> strip(const std::vector<PbCommand>& sent) {
        std::vector<uint32_t> words;
        bool in = false;
        for (const PbCommand& c : sent) {
            if (c.method == 0x17FC) in = c.data == 6;
            else if (in && c.method == 0x1818) words.push_back(c.data);
        }
        return words;
    }
    static std::vector<uint32_t> floats(std::initializer_list<float> v) {
        std::vector<uint32_t> out;
        for (float f : v) out.push_back(vavodo_bits(f));
        return out;
    }

    static constexpr uint32_t kCacheWords[8] = {0x0012447C, 0x00124488, 0x0012448C, 0x00124480,
                                                0x00124478, 0x00124484, 0x00124474, 0x00124490};
    static constexpr uint32_t kStageWords[4] = {0x00124190, 0x00124194, 0x001241C0, 0x001241D0};
    std::unique_ptr<FakeFn> kick_, reset_, shader_, bind_;
    std::vector<Bind> binds_;
    std::vector<uint32_t> at_shader_;
};

TEST_F(SurfaceComposite, DrawsTheSurfaceOverTheScreen) {
    struct Case {
        const char* name;
        uint32_t width, height;
        bool listed;
    } cases[] = {
        {"256 x 256", 256, 256, true},
        {"128 x 64", 128, 64, true},
        {"a format the size table does not list: pitch 0, still drawn", 128, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        binds_.clear();
        reset_->calls.clear();
        shader_->calls.clear();
        if (!c.listed) wr8(kTexelBytesIndex + kLinearA8R8G8B8, 1);
        const uint32_t surface = colour_surface(c.width, c.height);
        const std::vector<PbCommand> sent = run(surface);

        // The states in order among what the library writes besides.
        const std::vector<PbCommand> states = {{0x304, 1},     {0x344, 1}, {0x348, 0x302}, {0x300, 1},
                                               {0x33C, 0x206}, {0x340, 0}, {0x308, 0},     {0x354, 0x207},
                                               {0x35C, 0}};
        size_t next = 0;
        for (const PbCommand& cmd : sent)
            if (next < states.size() && cmd == states[next]) next++;
        EXPECT_EQ(next, states.size()) << "state " << next << " missing or out of order";

        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        const std::vector<uint32_t> expected = floats({0, 0, 0, 1, 0, 0,      0, 480, 0, 1, 0, h,
                                                       640, 0, 0, 1, w, 0,    640, 480, 0, 1, w, h});
        EXPECT_EQ(strip(sent), expected) << "a four-vertex strip";

        const uint32_t cache[8] = {1, 1, 0x302, 1, 0x206, 0, 0x207, 0};
        for (int i = 0; i < 8; i++) EXPECT_EQ(rd32(kCacheWords[i]), cache[i]) << std::hex << kCacheWords[i];
        ASSERT_EQ(at_shader_.size(), 5u);
        EXPECT_EQ(std::vector<uint32_t>(at_shader_.begin(), at_shader_.begin() + 4), (std::vector<uint32_t>{3, 3, 2, 2}))
            << "stage 0's words";
        EXPECT_EQ(at_shader_[4] & 0x811u, 0x811u) << "0x801 raised, the other dirty bits kept";

        ASSERT_EQ(reset_->calls.size(), 1u);
        ASSERT_EQ(shader_->calls.size(), 1u);
        EXPECT_EQ(shader_->calls[0].arg(0), 37u);
        EXPECT_LT(reset_->calls[0].seq, shader_->calls[0].seq);
        ASSERT_EQ(binds_.size(), 2u);
        EXPECT_EQ(binds_[0].stage, 0u);
        ASSERT_EQ(binds_[0].header.size(), 5u);
        EXPECT_EQ(binds_[0].header[1], rd32(surface + 4)) << "the surface's memory";
        const uint32_t pitch = c.listed ? 4 * c.width : 0;
        if (c.listed) {
            EXPECT_EQ(binds_[0].header[4], (c.width - 1) | (c.height - 1) << 12 | (pitch / 64 - 1) << 24)
                << "the size word with the pitch";
        }
        EXPECT_EQ(binds_[1].stage, 0u);
        EXPECT_EQ(binds_[1].texture, 0u) << "stage 0 unbound at the end";
    }
}

}  // namespace
