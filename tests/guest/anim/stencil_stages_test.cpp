// The shadow pass's three stencil stages against a recording of the
// library and render-pass calls: the set-up in both render-flag modes, the
// restore, and the darkening quad (its colour word from the pass's colour
// bytes and the alpha's low byte, its vertices, both blend sequences), with
// the cached words each state write stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Lines = std::vector<std::string>;

// Upper-case digits with no prefix and no padding, so the expected lines must drop leading zeros:
// 0 prints as "0" and 0x01000000 as "1000000". Eight digits and the terminator fit the 16-byte
// buffer.
std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}

// Each fake appends one line to the shared ev_, so comparing that list checks the order of calls
// across different routines as well as their arguments. The cached words are read from guest
// memory separately, because a state call's line does not show them.
class StencilStages : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Installs one fake that drops `pops` bytes of stack on return and exposes `nargs` stack
        // arguments. The line maker is captured by value because the fake runs long after SetUp
        // has returned.
        auto rec = [this](std::unique_ptr<FakeFn>& f, uint32_t address, uint32_t pops, uint32_t nargs,
                          std::function<std::string(const FakeCall&)> line) {
            f = std::make_unique<FakeFn>(address, pops);
            f->args(nargs).body([this, line](const FakeCall& c) { ev_.push_back(line(c)); });
        };
        // Builds a line from the name and the declared stack arguments only. A routine declared
        // with none, such as "mode", leaves just its name.
        auto named = [](const char* name) {
            return [name](const FakeCall& c) {
                std::string s = name;
                for (uint32_t a : c.args) s += " " + hex(a);
                return s;
            };
        };
        // The state write takes its arguments in registers. Only the low 16 bits of ecx reach the
        // line, then edx, so "364 207" is state 0x364 set to 0x207.
        rec(state_, 0x00114AF0, 0, 0, [](const FakeCall& c) { return hex(c.ecx & 0xFFFF) + " " + hex(c.edx); });
        rec(vs_, 0x000E2000, 0, 1, named("vs"));
        rec(ps_, 0x000E1FC0, 0, 1, named("ps"));
        rec(mode_, 0x000E1C10, 0, 0, named("mode"));
        // Fills the caller's vector with 0.5, 1.5, 2.5 and 3.5. Four different values let the
        // constant upload below show that it received this vector.
        rec(vector_, 0x000E1C20, 0, 1, [](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, 0.5f + float(i));
            return std::string("mode vector");
        });
        // Reads the second float of the vector at edx: 1.5 is 3FC00000. The slot is printed in
        // decimal, unlike the other numbers in these lines.
        rec(constant_, 0x00116A40, 0, 0,
            [](const FakeCall& c) { return "slot " + std::to_string(c.ecx) + " " + hex(rd32(c.edx + 4)); });
        // From here a nonzero pop count is 4 bytes for each argument, for routines that clear
        // their own stack. A wrong count would leave the guest stack unbalanced after the call.
        rec(stencil_, 0x00115FF0, 4, 1, named("stencil"));
        rec(depth_, 0x00115F60, 4, 1, named("depth"));
        rec(fail_, 0x00116080, 4, 1, named("fail"));
        rec(clear_, 0x00118A90, 24, 6, named("clear"));
        rec(cull_, 0x00114F20, 4, 1, named("cull"));
        rec(factor_, 0x00115010, 4, 1, named("factor"));
        rec(reset_, 0x000E1DE0, 0, 0, named("reset"));
        // Writes three different colour bytes through the pointers, so a swapped channel would
        // change the factor word 5A112233.
        rec(bytes_, 0x000E19A0, 0, 3, [](const FakeCall& c) {
            wr8(c.arg(0), 0x11);
            wr8(c.arg(1), 0x22);
            wr8(c.arg(2), 0x33);
            return std::string("rgb");
        });
        // The vertices are read during the call, while the caller's array is still valid: 16
        // floats, four for each of four vertices. The third argument is their address, so it is
        // followed and not printed.
        rec(draw_, 0x001181A0, 16, 4, [](const FakeCall& c) {
            std::string s = "draw " + hex(c.arg(0)) + " " + hex(c.arg(1)) + " " + hex(c.arg(3));
            for (uint32_t k = 0; k < 16; k++) {
                char b[16];
                snprintf(b, sizeof b, " %g", double(rdf(c.arg(2) + 4 * k)));
                s += b;
            }
            return s;
        });
    }
    void flag(uint8_t v) { wr8(0x4B817C, v); }

    Lines ev_;
    std::unique_ptr<FakeFn> state_, vs_, ps_, mode_, vector_, constant_, stencil_, depth_, fail_, clear_, cull_,
        factor_, reset_, bytes_, draw_;
};

// The part of the set-up that does not depend on the render flag. The test appends it to each
// case's own head.
const Lines kCounting = {"364 207", "374 1E00", "fail 1E00", "368 1", "36C FFFFFFFF", "360 FFFFFFFF", "354 201"};

// With the flag clear the mode is not asked for and shader 3D is chosen. With it set, mode 0 gives
// 3E and mode 2 gives 3F, and the clear and blend states are added.
TEST_F(StencilStages, SetUp) {
    struct Case {
        const char* name;
        uint8_t flag;
        uint32_t mode;
        Lines head;
    };
    const Case cases[] = {
        {"render flag clear: colour writes off", 0, 0, {"vs 3D", "ps 0", "35C 0", "stencil 1", "358 0"}},
        {"render flag, mode 0", 1, 0,
         {"mode", "vs 3E", "mode vector", "slot 100 3FC00000", "ps 0", "35C 0", "stencil 1", "358 1000000",
          "clear 0 0 80 0 0 0", "304 1", "350 8008", "344 1", "348 1"}},
        {"render flag, mode 2", 1, 2,
         {"mode", "vs 3F", "mode vector", "slot 100 3FC00000", "ps 0", "35C 0", "stencil 1", "358 1000000",
          "clear 0 0 80 0 0 0", "304 1", "350 8008", "344 1", "348 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ev_.clear();
        flag(c.flag);
        mode_->returns_eax(c.mode);
        GuestCall(0x0002F7A0).pops(0).result(Result::None).run();
        Lines want = c.head;
        want.insert(want.end(), kCounting.begin(), kCounting.end());
        EXPECT_EQ(ev_, want);
    }
    // Each state's cached copy.
    EXPECT_EQ(rd32(0x1244A8), 0x207u);
    // These checks run once, after the loop, so they hold the last case's values. The word at
    // 0x12449C shows it: 0x01000000 comes from the flag-set path, while the flag-clear path writes
    // 0 to state 358.
    EXPECT_EQ(rd32(0x1244A0), 0x1E00u);
    EXPECT_EQ(rd32(0x1244AC), 1u);
    EXPECT_EQ(rd32(0x1244B0), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(0x1244B4), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(0x124474), 0x201u);
    EXPECT_EQ(rd32(0x124490), 0u);
    EXPECT_EQ(rd32(0x12449C), 0x01000000u);
    EXPECT_EQ(rd32(0x1244B8), 0x8008u);
    EXPECT_EQ(rd32(0x12447C), 1u);
    EXPECT_EQ(rd32(0x124488), 1u);
    EXPECT_EQ(rd32(0x12448C), 1u);
}

// The stencil and cull changes go through routines of their own and appear only as lines. The five
// words below belong to the plain state writes.
TEST_F(StencilStages, Restore) {
    GuestCall(0x0002F970).pops(0).result(Result::None).run();
    EXPECT_EQ(ev_, (Lines{"304 0", "350 8006", "35C 1", "stencil 0", "358 1010101", "cull 0", "354 206"}));
    EXPECT_EQ(rd32(0x12447C), 0u);
    EXPECT_EQ(rd32(0x1244B8), 0x8006u);
    EXPECT_EQ(rd32(0x124490), 1u);
    EXPECT_EQ(rd32(0x12449C), 0x01010101u);
    EXPECT_EQ(rd32(0x124474), 0x206u);
}

// The quad's corners come in the order top left, bottom left, top right, bottom right of a 640 by
// 480 area, each with 1 1 after its position.
TEST_F(StencilStages, DarkeningQuad) {
    const std::string quad = " 0 0 1 1 0 480 1 1 640 0 1 1 640 480 1 1";
    // Head and tail surround the draws in both flag modes, so a case lists only what lies between
    // them.
    const Lines head = {"rgb", "reset", "304 1", "374 1E00", "fail 1E00", "378 1E00", "stencil 1", "depth 0",
                        "354 207", "35C 0", "cull 0", "364 205", "368 0", "vs 24"};
    const Lines tail = {"304 0", "stencil 0", "depth 1", "35C 1", "358 1010101"};
    struct Case {
        const char* name;
        uint8_t flag;
        uint32_t alpha;
        Lines body;
    };
    // The factor is the alpha's low byte above the three colour bytes. 90 is 0x5A and gives
    // 5A112233; 260 is 0x104, so only 04 is left and the unpadded line reads 4112233.
    const Case cases[] = {
        {"default strength: alpha 90", 0, 90,
         {"factor 5A112233", "350 8006", "344 0", "348 302", "draw 6 4 10" + quad}},
        {"strength 130: only the low byte of 260", 0, 260,
         {"factor 4112233", "350 8006", "344 0", "348 302", "draw 6 4 10" + quad}},
        {"render flag: two draws", 1, 90,
         {"358 10101", "factor 5A112233", "350 800B", "344 305", "348 1", "draw 6 4 10" + quad, "374 0", "fail 0",
          "378 0", "factor 5A112233", "350 8006", "344 305", "348 302", "draw 6 4 10" + quad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ev_.clear();
        flag(c.flag);
        // Seeds that differ from the expected results, planted again for each case so that an
        // earlier run cannot satisfy the checks. The first must come out as 0x3801: its bit 0 is
        // kept and 0x3800 is added.
        wr32(0x12418C, 0x1);
        wr32(0x124500, 7);
        wr32(0x12452C, 7);
        GuestCall(0x0002FFD0).args({c.alpha}).pops(0).result(Result::None).run();
        Lines want = head;
        want.insert(want.end(), c.body.begin(), c.body.end());
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(ev_, want);
        EXPECT_EQ(rd32(0x12418C), 0x3801u);
        EXPECT_EQ(rd32(0x124500), 1u);
        EXPECT_EQ(rd32(0x12452C), 0u);
        EXPECT_EQ(rd32(0x1241C0), 2u);
        EXPECT_EQ(rd32(0x1241C8), 3u);
        EXPECT_EQ(rd32(0x1241D0), 3u);
        EXPECT_EQ(rd32(0x1241DC), 3u);
        EXPECT_EQ(rd32(0x1244A8), 0x205u);
        EXPECT_EQ(rd32(0x1244AC), 0u);
        // The two-draw path sets state 374 to 0 before its second draw and does not put 1E00 back,
        // so the cached word differs between the modes.
        EXPECT_EQ(rd32(0x1244A4), c.flag ? 0u : 0x1E00u);
    }
}

}  // namespace
