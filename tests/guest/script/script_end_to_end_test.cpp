// A script image from a level package through the loader, then host calls
// into it: a global C closure called under protection reads its arguments
// and answers two results through the interface functions, and a second
// one raises an error that unwinds to the protected call.
#include <memory>

#include "guest/core/level_bench.h"
#include "script_image_builder.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// The package load's other callees, faked as on the level bench.
const Callee kLoadCallees[] = {
    {0x000E6DB0, 0, 0}, {0x000E3CA0, 0, 1}, {0x000D2520, 0, 2}, {0x00043120, 0, 1}, {0x000447E0, 0, 1},
    {0x00042AB0, 0, 0}, {0x00042600, 0, 0}, {0x0004DF10, 0, 0}, {0x00036740, 0, 1},
    {0x0003F180, 0, 3}, {0x0006BE20, 0, 0}, {0x0006C1F0, 0, 0}, {0x0006CD50, 0, 0}, {0x0006D970, 0, 0},
    {0x0006BF00, 0, 1}, {0x0006C270, 0, 1}, {0x0006CE30, 0, 1}, {0x0006D9F0, 0, 1}, {0x0005DC10, 4, 1},
    {0x0006D220, 0, 0}, {0x0006D2A0, 0, 1}, {0x0006D480, 0, 0}, {0x0006D490, 0, 1}, {0x0006D730, 0, 0},
    {0x0006D7B0, 0, 1}, {0x0004DF40, 0, 2}, {0x000DB940, 8, 2}, {0x00052E90, 0, 0}, {0x00099000, 4, 1},
    {0x000C5E20, 4, 1}, {0x00068920, 0, 0}, {0x000F2160, 0, 0}, {0x000F5530, 8, 2}, {0x000F5BC0, 8, 2},
};

class ScriptEndToEnd : public LevelBench {
protected:
    uint32_t text(const std::string& s) {
        const uint32_t a = heap(static_cast<uint32_t>(s.size()) + 1, 4);
        for (size_t i = 0; i < s.size(); i++) wr8(a + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
        return a;
    }
    static uint32_t bits(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
};

TEST_F(ScriptEndToEnd, LevelScriptAnswersAHostCall) {
    ImagePlanter().cstr(0x0017A860, "%.*s").f32(0x0018AC58, -1.25f);
    FakeSet fakes(kLoadCallees);
    fakes[0x000E6DB0].returns_eax(0x02ABC000);
    serve_directory();
    resource_factory();

    // Two C functions at planted code addresses.
    const uint32_t cells = heap(8, 4);
    FakeFn add(0, 0), fail(0, 0);
    FakeVtable(cells).slot(0, add);
    FakeVtable(cells + 4).slot(0, fail);
    add.args(1).body([](const FakeCall& c) {
        const uint32_t s = c.arg(0);
        const double a = GuestCall(0x0009F2A0).args({s, 1}).pops(0).result(Result::X87).run().st0;
        const double b = GuestCall(0x0009F2A0).args({s, 2}).pops(0).result(Result::X87).run().st0;
        GuestCall(0x0009F350).args({s, vavodo_bits(static_cast<float>(a + b))}).pops(0).run();
        GuestCall(0x0009F350).args({s, vavodo_bits(static_cast<float>(a * b))}).pops(0).run();
        g_eax = 2;
    });
    const uint32_t format = text("bad argument <%s>"), which = text("speed");
    // It raises: the break skips this host frame, so it records nothing and
    // calls without a GuestCall (no allocation left behind).
    fail.args(0).body([&](const FakeCall& c) {
        vavodo_call_cdecl(sub_000B47C0, 0x00012345, {rd32(c.esp + 4), format, which});
        g_eax = 0;
    });

    ScriptImageBuilder b(32, 8, 8);
    const Ref add_name = b.string("add"), fail_name = b.string("fail");
    b.set_node(b.globals(), test_name_hash("add") & 7, Value::string(add_name), Value::function(b.c_closure(rd32(cells))));
    b.set_node(b.globals(), test_name_hash("fail") & 7, Value::string(fail_name),
               Value::function(b.c_closure(rd32(cells + 4))));
    ASSERT_NE(test_name_hash("add") & 7, test_name_hash("fail") & 7);
    const uint32_t image = heap(b.relocatable_bytes(), 4);
    b.relocatable(image);
    chunks = {{400, image, 0, b.relocatable_bytes()}};
    GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();
    const uint32_t state = rd32(g_script_state);
    ASSERT_EQ(state, b.base());
    const uint32_t func = rd32(state + 4);

    GuestCall(0x0009F3D0).args({state, text("add")}).pops(0).run();
    GuestCall(0x0009F350).args({state, bits(3.0f)}).pops(0).run();
    GuestCall(0x0009F350).args({state, bits(4.0f)}).pops(0).run();
    EXPECT_EQ(GuestCall(0x000A05E0).args({state, 2, 0xFFFFFFFF}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(state), func + 16);
    EXPECT_EQ(rd32(func + 4), bits(7.0f));
    EXPECT_EQ(rd32(func + 12), bits(12.0f));
    EXPECT_EQ(rd32(state + 16), func);  // the C base back where it was

    GuestCall(0x0009F220).args({state, 0}).pops(0).run();
    GuestCall(0x0009F3D0).args({state, text("fail")}).pops(0).run();
    GuestCall(0x0009F350).args({state, bits(1.0f)}).pops(0).run();
    const uint32_t count = rd32(g_script_error_buffer_count);
    EXPECT_EQ(GuestCall(0x000A05E0).args({state, 1, 0xFFFFFFFF}).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(state), func);  // the function and its argument dropped
    EXPECT_EQ(rd32(g_script_error_buffer_count), count + 1);
    const uint32_t message = GuestCall(0x0009FF20).args({count}).pops(0).result(Result::Eax).run().eax;
    std::string got;
    for (uint32_t p = message; rd8(p); p++) got.push_back(static_cast<char>(rd8(p)));
    EXPECT_EQ(got, "bad argument <speed>");
    EXPECT_EQ(rd32(state + 20), 0u);
}

}  // namespace
