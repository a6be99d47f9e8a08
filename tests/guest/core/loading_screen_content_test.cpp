// The loading screen's content: the section loaders (copies, the data offset
// cleared, and a missing section or failed allocation refused), the picture
// strip and its state writes, the model's angle and matrices, and the notice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "call_order.h"
#include "core_recorders.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the loading screen's guest routines with their callees faked and checks what they write
// and in which order they call. SectionFakes scripts a section's way through find, size, load,
// allocate and unload, and the loader tests compare the call order and the copied bytes. The
// picture, state and angle tests share one routine, 0xE7410, which draws the picture strip and
// ends with the model, so each of them fakes the calls of both halves. Fakes must be in place
// before the guest call.
const uint32_t kBlock = 0x6B2000, kAngle = 0x6B2750, kPictureHeader = 0x6B1DF8;
const uint32_t kFindSection = 0x000F9C3B, kSectionSize = 0x000F9D17, kLoadSection = 0x000F9CA2,
               kUnloadSection = 0x000F9CC3, kAllocate = 0x000F89F0, kLoadBank = 0x0003D560, kRegister = 0x000E2140;
const uint32_t kName = 0x17C700, kHandle = 0x00C0FFE4, kSection = 0x00500000, kBlockMemory = 0x00600000,
               kTarget = 0x00400000;

// The sections' fakes: the handle, the size and the address of the section
// and the physical block each answers.
class SectionFakes {
public:
    // The answers are fixed for the object's lifetime, so a test picks the failing step by passing
    // 0 for the handle, the loaded address or the memory. The optional at_register runs inside the
    // registration call and can check guest memory as it is at that moment.
    SectionFakes(uint32_t handle, uint32_t size, uint32_t memory,
                 std::function<void(const FakeCall&)> at_register = {}, uint32_t loaded_at = kSection) {
        order.fake(kFindSection, 4).returns_eax(handle);
        order.fake(kSectionSize, 4).returns_eax(size);
        order.fake(kLoadSection, 4).returns_eax(loaded_at);
        order.fake(kUnloadSection, 4);
        allocate = &order.fake(kAllocate, 16).returns_eax(memory);
        order.fake(kLoadBank, 4);
        registration = &order.fake(kRegister, 0, 0, std::move(at_register)).args(2);
    }
    // The two pointers below refer to fakes made through this object, so they are of use only
    // while it lives.
    CallOrder order;
    FakeFn* allocate;
    FakeFn* registration;
};

class LoadingContent : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().cstr(kName, "lsdata");
        // The factor 13 is odd, so 256 neighbouring bytes differ from one another and a copy from
        // a slightly shifted address would not match: byte 0 is 5, byte 1 is 18.
        for (uint32_t i = 0; i < 0x400; i++) wr8(kSection + i, static_cast<uint8_t>(i * 13 + 5));
        // Marks the 128 header bytes as untouched, which the failure cases rely on.
        for (uint32_t i = 0; i < 128; i++) wr8(kTarget + i, 0xEE);
    }
};

// The bytes have to be copied after the allocation and before the unload, and the bank is loaded
// once the section has been released.
TEST_F(LoadingContent, BankFromASection) {
    SectionFakes fakes(kHandle, 0x300, kBlockMemory);
    GuestCall(0x000E7260).args({kTarget, kName}).pops(0).result(Result::None).run();
    EXPECT_EQ(fakes.order.addresses(),
              (std::vector<uint32_t>{kFindSection, kSectionSize, kLoadSection, kAllocate, kUnloadSection, kLoadBank}));
    const std::vector<CallOrder::Entry> calls = fakes.order.entries();
    EXPECT_EQ(fakes.allocate->calls.at(0).args, (std::vector<uint32_t>{0x300, 0xFFFFFFFF, 4096, 4}));
    for (uint32_t i = 0; i < 0x300; i++) ASSERT_EQ(rd8(kBlockMemory + i), rd8(kSection + i)) << i;
    // One byte more would bring in 5, the pattern's value at offset 0x300.
    EXPECT_EQ(rd8(kBlockMemory + 0x300), 0) << "the section's size and no more";
    EXPECT_EQ(calls.back().ecx, kTarget) << "the bank is this";
}

TEST_F(LoadingContent, ResourceFromASection) {
    // The section is a 128-byte header followed by the data. This word and the next replace part
    // of SetUp's pattern, so the loader reads a data size of 0x120.
    wr32(kSection + 64, 0x120);  // the data's size
    wr32(kSection + 48, 0x77);   // its offset, cleared once loaded
    // The size answer of 0 has no effect: this loader takes the size from the header and does not
    // ask for the section's.
    SectionFakes fakes(kHandle, 0, kBlockMemory, [](const FakeCall&) {
        EXPECT_EQ(rd32(kTarget + 48), 0u) << "the offset is cleared before the registration";
    });
    GuestCall(0x000E72C0).args({kTarget, kName}).pops(0).result(Result::None).run();
    EXPECT_EQ(fakes.order.addresses(), (std::vector<uint32_t>{kFindSection, kLoadSection, kAllocate, kRegister, kUnloadSection}));
    EXPECT_EQ(fakes.registration->calls.at(0).args, (std::vector<uint32_t>{kBlockMemory, kTarget}));
    EXPECT_EQ(fakes.allocate->calls.at(0).args, (std::vector<uint32_t>{0x120, 0xFFFFFFFF, 4096, 4}));
    // Bytes 48 to 51 are the offset word, the one part of the header that must differ from the
    // section.
    for (uint32_t i = 0; i < 128; i++)
        if (i < 48 || i >= 52) {
            ASSERT_EQ(rd8(kTarget + i), rd8(kSection + i)) << i;
        }
    EXPECT_EQ(rd32(kTarget + 48), 0u);
    for (uint32_t i = 0; i < 0x120; i++) ASSERT_EQ(rd8(kBlockMemory + i), rd8(kSection + 128 + i)) << i;
    EXPECT_EQ(rd8(kBlockMemory + 0x120), 0);
}

// A section that is not found (0, or the library's 0xFFFFFFFF), that does
// not load, or no physical memory: nothing is copied to or from address 0,
// nothing is loaded or registered, and the header stays.
TEST_F(LoadingContent, MissingSectionOrMemoryLoadsNothing) {
    // A case names the routine, the three answers that can fail and the calls still expected. A
    // loaded section is unloaded even when the allocation fails, while one that did not load is
    // not.
    struct Case {
        const char* name;
        uint32_t routine, handle, loaded_at, memory;
        std::vector<uint32_t> order;
    } cases[] = {
        {"bank, no section", 0x000E7260, 0, kSection, kBlockMemory, {kFindSection}},
        {"bank, the library's no section", 0x000E7260, 0xFFFFFFFF, kSection, kBlockMemory, {kFindSection}},
        {"bank, not loaded", 0x000E7260, kHandle, 0, kBlockMemory, {kFindSection, kSectionSize, kLoadSection}},
        {"bank, no memory", 0x000E7260, kHandle, kSection, 0,
         {kFindSection, kSectionSize, kLoadSection, kAllocate, kUnloadSection}},
        {"resource, no section", 0x000E72C0, 0, kSection, kBlockMemory, {kFindSection}},
        {"resource, the library's no section", 0x000E72C0, 0xFFFFFFFF, kSection, kBlockMemory, {kFindSection}},
        {"resource, not loaded", 0x000E72C0, kHandle, 0, kBlockMemory, {kFindSection, kLoadSection}},
        {"resource, no memory", 0x000E72C0, kHandle, kSection, 0,
         {kFindSection, kLoadSection, kAllocate, kUnloadSection}},
    };
    // The resource loader reads its data size from here, so its case without memory gets as far as
    // the allocation.
    wr32(kSection + 64, 0x120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, so that a stray write is caught in the case that made it.
        vavodo_fill(kBlockMemory, 0x3C, 0x1000);
        SectionFakes fakes(c.handle, 0x300, c.memory, {}, c.loaded_at);
        // The captured text is dropped: the test makes no claim about messages.
        testing::internal::CaptureStderr();
        GuestCall(c.routine).args({kTarget, kName}).pops(0).result(Result::None).run();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fakes.order.addresses(), c.order);
        for (uint32_t i = 0; i < 128; i++) ASSERT_EQ(rd8(kTarget + i), 0xEE) << i;
        for (uint32_t i = 0; i < 0x1000; i++) ASSERT_EQ(rd8(kBlockMemory + i), 0x3C) << i;
    }
}

// The picture's placement: its lower right corner at (530, 441), the
// integers converted as the guest does (signed, plus the planted 2^32 when
// negative), with z, rhw, colour and texture corners.
TEST_F(LoadingContent, PictureStrip) {
    // For 100 by 61 the corners are (430, 380) and (530, 441). For a width of 600 the left edge is
    // 530 - 600 = -70, which converts to -70 + 1500000 = 1499930, and the right edge becomes
    // 1500530.
    struct Case {
        const char* name;
        uint32_t width, height;
    } cases[] = {{"full size", 530, 441}, {"smaller", 100, 61}, {"wider than the corner", 600, 20}};
    const float two_to_32 = 1.5e6f;  // odd: the image holds 2^32
    ImagePlanter().f32(0x170628, two_to_32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallOrder order;
        for (uint32_t a : {0x000E1DE0u, 0x0001FED0u}) order.fake(a, 0);
        FakeFn& bind = order.fake(0x00117AD0, 8);
        FakeFn& format = order.fake(0x000E2000, 0).args(1);
        // These calls and the next belong to the model that the same routine draws; this test
        // checks only the picture.
        for (uint32_t a : {0x00025800u, 0x0001FF40u}) order.fake(a, 12);
        order.fake(0x0003E070, 20);
        DrawRecorder draws;
        StateRecorder states;
        // The picture is reached through the pointer at 0x6B1FF8, and its header has the width at
        // +4 and the height at +8.
        ImagePlanter().u32(0x6B1FF8, kPictureHeader).u32(kPictureHeader + 4, c.width).u32(kPictureHeader + 8, c.height);
        GuestCall(0x000E7410).ecx(kBlock).pops(0).result(Result::None).run();

        auto convert = [two_to_32](int32_t v) {
            return static_cast<float>(static_cast<double>(v) + (v < 0 ? static_cast<double>(two_to_32) : 0.0));
        };
        const float x0 = convert(530 - static_cast<int32_t>(c.width)), y0 = convert(441 - static_cast<int32_t>(c.height));
        // The right and lower edges are built from the converted corner, so a negative corner
        // carries the added constant over to them.
        const float x1 = static_cast<float>(static_cast<double>(x0) + convert(static_cast<int32_t>(c.width)));
        const float y1 = static_cast<float>(static_cast<double>(y0) + convert(static_cast<int32_t>(c.height)));
        ASSERT_EQ(draws.draws.size(), 1u);
        const RecordedDraw& d = draws.draws[0];
        EXPECT_EQ(d.primitive, 6u);
        EXPECT_EQ(d.stride, 28u);
        ASSERT_EQ(d.vertices.size(), 4u);
        // Strip order: upper left, lower left, upper right, lower right. The first three vertices
        // make one triangle and the last three the other.
        const float want[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(d.vertices[i].x, want[i][0]) << i;
            EXPECT_EQ(d.vertices[i].y, want[i][1]) << i;
            EXPECT_EQ(d.vertices[i].z, 1.0f);
            EXPECT_EQ(d.vertices[i].rhw, 1.0f);
            EXPECT_EQ(d.vertices[i].colour, 0xFFFFFFFFu);
            EXPECT_EQ(d.vertices[i].u, want[i][2]);
            EXPECT_EQ(d.vertices[i].v, want[i][3]);
        }
        // At 530 by 441 the upper left corner is exactly 0, which does not count as negative, so
        // no constant is added.
        if (c.width == 530) {
            EXPECT_EQ(d.vertices[0].x, 0.0f);
            EXPECT_EQ(d.vertices[0].y, 0.0f);
        }
        EXPECT_EQ(bind.calls.at(0).args, (std::vector<uint32_t>{0, kPictureHeader + 44}));
        EXPECT_EQ(format.calls.at(0).arg(0), 38u);
    }
}

// The states around the draw, their cached copies and the texture-stage
// words: set for the picture, restored after it.
TEST_F(LoadingContent, StateWritesAndTheirRestoration) {
    CallOrder order;
    for (uint32_t a : {0x000E1DE0u, 0x0001FED0u, 0x000E2000u}) order.fake(a, 0);
    order.fake(0x00117AD0, 8);
    for (uint32_t a : {0x00025800u, 0x0001FF40u}) order.fake(a, 12);
    order.fake(0x0003E070, 20);
    StateRecorder states;
    std::vector<uint32_t> at_draw;
    FakeFn draw(0x001181A0, 16);
    // The words are sampled inside the draw because the routine overwrites several of them before
    // it returns.
    draw.body([&at_draw](const FakeCall&) {
        for (uint32_t a : {0x124490u, 0x124474u, 0x12447Cu, 0x124190u, 0x124194u, 0x124198u, 0x12419Cu, 0x1241A0u,
                           0x1241A4u, 0x12418Cu})
            at_draw.push_back(rd32(a));
        wr32(0x12418C, 0x40);  // the library's flush clears the dirty word
    });
    // The routine writes values other than 9 to these words, so a word it did not set would still
    // show 9.
    for (uint32_t a = 0x124190; a <= 0x1241A4; a += 4) wr32(a, 9);
    ImagePlanter().u32(0x12418C, 0x80).u32(0x6B1FF8, kPictureHeader);
    GuestCall(0x000E7410).ecx(kBlock).pops(0).result(Result::None).run();
    // The first three writes match the cached copies seen at the draw, the last three those left
    // at the end: 0x4035C, for example, goes to 0 and then back to 1.
    EXPECT_EQ(states.pairs, (std::vector<StateWrite>{{0x4035C, 0}, {0x40354, 0x207}, {0x40304, 1}, {0x40354, 0x206},
                                                     {0x4035C, 1}, {0x40304, 0}}));
    EXPECT_EQ(at_draw, (std::vector<uint32_t>{0, 0x207, 1, 3, 3, 3, 2, 2, 0, 0x81}));
    EXPECT_EQ(rd32(0x124490), 1u);
    EXPECT_EQ(rd32(0x124474), 0x206u);
    EXPECT_EQ(rd32(0x12447C), 0u);
    // These end at 1 and not at the 9 planted before the call: the routine writes fixed values
    // instead of saving the old ones and putting them back.
    for (uint32_t a : {0x124190u, 0x124194u, 0x124198u}) EXPECT_EQ(rd32(a), 1u);
    EXPECT_EQ(rd32(0x12419C), 2u);
    EXPECT_EQ(rd32(0x1241A4), 0u);
    // The draw left 0x40 and bit 0 is set again after it, with the other bit kept. Before the draw
    // 0x80 had become 0x81 in the same way.
    EXPECT_EQ(rd32(0x12418C), 0x41u);
}

// The angle's step and wrap, and the model's matrices: the placement, the
// three rotations with products in double rounded once, the lift and the
// model's draw.
TEST_F(LoadingContent, AngleAndModelMatrices) {
    // A float holds these three values exactly, so the sums have no rounding: 6.125 + 0.375 is
    // exactly 6.5 and tests equality with the limit.
    const float step = 0.375f, limit = 6.5f, turn = 6.25f;
    const float unit = 0.3125f, scale = 1.0625f, tilt_x = -0.7f, tilt_zero = 0.1f, tilt_y = 2.3f;
    ImagePlanter()
        .f32(0x17C6E0, step)
        .f32(0x170570, limit)
        .f32(0x1705C0, turn)
        .f32(0x17C6D4, unit)
        .f32(0x17056C, scale)
        .f32(0x1707A8, tilt_x)
        .f32(0x18AC58, tilt_zero)
        .f32(0x17C6DC, tilt_y)
        .u32(0x6B1FF8, kPictureHeader);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Above the limit, 6.25 + 0.375 = 6.625 exceeds 6.5, and taking off a turn of 6.25 leaves
    // 0.375. A comparison with NaN is false, so that case does not wrap.
    struct Case {
        const char* name;
        float before, after;
    } cases[] = {
        {"below the limit", 1.0f, 1.375f},
        {"equal to the limit stays", 6.125f, 6.5f},
        {"above the limit wraps", 6.25f, static_cast<float>(6.625 - 6.25)},
        {"not a number stays", nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallOrder order;
        for (uint32_t a : {0x000E1DE0u, 0x000E2000u, 0x001181A0u}) order.fake(a, a == 0x001181A0u ? 16 : 0);
        order.fake(0x00117AD0, 8);
        StateRecorder states;
        FakeFn& identity = order.fake(0x0001FED0, 0);
        FakeFn& rotate = order.fake(0x00025800, 12);
        FakeFn& translate = order.fake(0x0001FF40, 12);
        FakeFn& model = order.fake(0x0003E070, 20);
        wrf(kAngle, c.before);
        GuestCall(0x000E7410).ecx(kBlock).pops(0).result(Result::None).run();
        const float angle = rdf(kAngle);
        // NaN is unequal to itself, so a plain comparison would fail even for the right result.
        if (std::isnan(c.after)) EXPECT_TRUE(std::isnan(angle));
        else EXPECT_EQ(angle, c.after);

        // Here k is 0.3125 * 1.0625 = 0.33203125. Rounding to float in between could change the
        // last bit, and the arguments are compared as bit patterns.
        const double k = static_cast<double>(unit) * static_cast<double>(scale);
        auto bits = [k](float a) { return std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(a) * k)); };
        ASSERT_EQ(identity.calls.size(), 2u);
        ASSERT_EQ(translate.calls.size(), 2u);
        ASSERT_EQ(rotate.calls.size(), 3u);
        // The guest chooses where the two matrices lie, so their addresses are taken from the
        // identity calls: the first is the placement, the second the model's rotation matrix.
        const uint32_t placement = identity.calls[0].ecx, matrix = identity.calls[1].ecx;
        EXPECT_NE(placement, matrix);
        EXPECT_EQ(translate.calls[0].ecx, placement);
        EXPECT_EQ(translate.calls[0].args,
                  (std::vector<uint32_t>{std::bit_cast<uint32_t>(242.0f), std::bit_cast<uint32_t>(168.0f), 0}));
        for (const FakeCall& r : rotate.calls) EXPECT_EQ(r.ecx, matrix);
        EXPECT_EQ(rotate.calls[0].args, (std::vector<uint32_t>{bits(tilt_x), 0, 0}));
        // The second rotation uses the angle after its step. The word from 0x18AC58 is planted
        // nonzero, so that its use shows.
        EXPECT_EQ(rotate.calls[1].args, (std::vector<uint32_t>{bits(tilt_zero), 0, bits(angle)}));
        EXPECT_EQ(rotate.calls[2].args, (std::vector<uint32_t>{0, bits(tilt_y), 0}));
        EXPECT_EQ(translate.calls[1].ecx, matrix);
        EXPECT_EQ(translate.calls[1].args, (std::vector<uint32_t>{0, std::bit_cast<uint32_t>(280.0f), 0}));
        EXPECT_EQ(model.calls.at(0).ecx, 0x6B1D50u);
        EXPECT_EQ(model.calls[0].args, (std::vector<uint32_t>{kBlock + 0x30, matrix, placement, 0x6B1D70, 0x6B1F78}));
        EXPECT_EQ(order.addresses().back(), 0x0003E070u);
    }
}

// The notice: a list screen whose record carries string 301's text.
TEST_F(LoadingContent, NoticeRecord) {
    // Filling with 0xCC gives the zero checks below their meaning: a zero there has to come from a
    // write made during the call.
    vavodo_fill(0x01190000, 0xCC, 0xFF00);  // the stack below the caller, where the record lies
    CallOrder order;
    FakeFn& reset = order.fake(0x000D0450, 0);
    FakeFn& lookup = order.fake(0x0003FB20, 4).returns_eax(0x00345670);
    FakeFn& format = order.fake(0x000F8A60, 0).args(2);
    // The byte at +0x1CC must already be clear at this second reset. By the draw, the word at
    // +0x1C8 is 0 as well and +0x1D4 points at the record's own text buffer at +0x1D8.
    FakeFn& reset_again = order.fake(0x000D04B0, 0, 0, [](const FakeCall& c) {
        EXPECT_EQ(rd8(c.ecx + 0x1CC), 0);
    });
    FakeFn& draw = order.fake(0x000C9B60, 0, 0, [](const FakeCall& c) {
        EXPECT_EQ(rd32(c.ecx + 0x1C8), 0u);
        EXPECT_EQ(rd8(c.ecx + 0x1CC), 0);
        EXPECT_EQ(rd32(c.ecx + 0x1D4), c.ecx + 0x1D8);
    });
    GuestCall(0x000E79A0).pops(0).result(Result::None).run();
    EXPECT_EQ(order.addresses(),
              (std::vector<uint32_t>{0x000D0450, 0x0003FB20, 0x000F8A60, 0x000D04B0, 0x000C9B60}));
    const uint32_t record = reset.calls.at(0).ecx;
    EXPECT_EQ(lookup.calls.at(0).ecx, 0x3A7B44u);
    EXPECT_EQ(lookup.calls[0].arg(0), 301u);
    // The address answered by the lookup goes on as the second argument, with the buffer inside
    // the record as the first.
    EXPECT_EQ(format.calls.at(0).args, (std::vector<uint32_t>{record + 0x1D8, 0x00345670}));
    EXPECT_EQ(reset_again.calls.at(0).ecx, record);
    EXPECT_EQ(draw.calls.at(0).ecx, record);
    // 984 is 0x3D8, which leaves 0x200 bytes from the text buffer at +0x1D8 to the end. That end
    // may reach 0x0119FFEC at most.
    EXPECT_LE(record + 984, 0x0119FFF0u - 4) << "the record lies below the return address";
}

}  // namespace
