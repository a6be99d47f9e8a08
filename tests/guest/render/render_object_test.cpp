// The render object's initialisation, the texture-object bind and the
// constant method: the methods the game reaches through its indirect-call
// path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "guest/render/render_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kCreateVertexShader = 0x00116900, kSetTexture = 0x00117AD0;

class RenderObject : public GuestCodeTest {};

// The object's pointer goes to both words before the shaders are made, its
// two debug switches are cleared after; the bytes around them stay.
TEST_F(RenderObject, InitialisationCreatesTheShaders) {
    const uint32_t object = heap(16) + 4;
    for (uint32_t i = 0; i < 8; i++) wr8(object + i, static_cast<uint8_t>(0x31 + i));
    ImagePlanter().u32(render::kRenderObject, 0x00ABC001).u32(render::kRenderObjectCopy, 0x00ABC002);
    FakeFn create(kCreateVertexShader, 16);
    uint32_t seen_first = 0, seen_copy = 0, seen_switches = 0;
    create.body([&](const FakeCall& call) {
        if (call.arg(2) != render::kVsHandles) return;
        seen_first = rd32(render::kRenderObject);
        seen_copy = rd32(render::kRenderObjectCopy);
        seen_switches = rd8(object + 4) | rd8(object + 5) << 8;
    });
    const GuestCallResult r =
        GuestCall(0x000E2620).ecx(object).args({0xFEEDF00D}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(create.calls.size(), 67u);
    EXPECT_EQ(seen_first, object);
    EXPECT_EQ(seen_copy, object);
    EXPECT_EQ(seen_switches, 0x3635u) << "the switches are cleared after the creation";
    EXPECT_EQ(rd32(render::kRenderObject), object);
    EXPECT_EQ(rd32(render::kRenderObjectCopy), object);
    const uint8_t after[8] = {0x31, 0x32, 0x33, 0x34, 0, 0, 0x37, 0x38};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd8(object + i), after[i]) << "byte " << i;
}

// Stage 0 gets the file's texture header (file + 44); a null object, and an
// object whose file word is 0, bind nothing and answer 0.
TEST_F(RenderObject, TextureObjectBind) {
    struct Case {
        const char* name;
        bool null_object;
        uint32_t file;
        uint32_t header;  // 0: no bind
        uint32_t eax;
    } cases[] = {
        {"a loaded texture object", false, 0x02345670, 0x0234569C, 0x00000777},
        {"a null object", true, 0, 0, 0},
        {"an object without its file", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t object = c.null_object ? 0 : heap(32);
        if (!c.null_object) {
            for (uint32_t i = 0; i < 32; i += 4) wr32(object + i, 0xC0C00000u + i);
            wr32(object + 16, c.file);
        }
        FakeFn set_texture(kSetTexture, 8);
        set_texture.returns_eax(0x00000777);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const GuestCallResult r = GuestCall(0x000E2720).args({object}).pops(4).result(Result::Eax).run();
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.eax, c.eax);
        if (c.header != 0) {
            ASSERT_EQ(set_texture.calls.size(), 1u);
            EXPECT_EQ(set_texture.calls[0].arg(0), 0u);
            EXPECT_EQ(set_texture.calls[0].arg(1), c.header);
            EXPECT_EQ(set_texture.calls[0].ra, 0x000E2721u);
        } else {
            EXPECT_EQ(set_texture.calls.size(), 0u);
        }
        const bool logged = log.find("[RES] texture object") != std::string::npos;
        EXPECT_EQ(logged, !c.null_object && c.file == 0);
    }
}

TEST_F(RenderObject, ConstantMethodPushesTheImageFloat) {
    for (float v : {0.3125f, -1.75e-3f}) {
        SCOPED_TRACE(v);
        ImagePlanter().f32(0x0018AC58, v);  // 0.0 in the image
        const GuestCallResult r =
            GuestCall(0x000E2610).args({0x11111111, 0x22222222}).pops(8).result(Result::X87).run();
        EXPECT_EQ(r.st0, static_cast<double>(v));
    }
}

}  // namespace
