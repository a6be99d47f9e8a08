// The type set-up's random model scale with both constants planted odd, the
// extent scaled by the model's answer, and the paths that draw nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "../weapons/data_tables.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routine at 0x00086B30 on a made-up character and compares the model scale it sets
// and the extent it stores with values worked out by hand. SetUp must come first: it fakes the
// random draw, the scale setter and the scale getter and plants both constants. A test then fills
// a kind record, runs the routine once per character, and reads the fakes' recorded calls and the
// character's fields.
class TypeScale : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        tables_.emplace([this](uint32_t n) { return heap(n); });
        random_.emplace(0x000F8980, 0);
        set_scale_.emplace(0x00026690, 4);
        model_scale_.emplace(0x00026680, 0);
        // The fakes answer on the x87 stack, where the guest caller takes a floating-point result,
        // so they push a value instead of setting eax.
        random_->body([](const FakeCall&) { vavodo_fpush(0.25); });
        model_scale_->body([](const FakeCall&) { vavodo_fpush(1.5); });
        ImagePlanter().f32(0x0018AC34, 0.375f).f32(0x0018AC38, 1.125f);
    }
    std::optional<DataTables> tables_;
    std::optional<FakeFn> random_, set_scale_, model_scale_;
};

TEST_F(TypeScale, ScaleAndExtentFromTheTypeRecord) {
    const uint32_t record = tables_->kind(7);
    wrf(record + 0x144, 2.5f);
    wrf(record + 0x9C, 3.0f);
    const uint32_t c = heap(character::kBytes), body = heap(0x180);
    wr32(c + character::kBody, body);
    GuestCall(0x00086B30).ecx(c).args({7}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(c + character::kTypeId), 7u);
    EXPECT_EQ(random_->calls.size(), 1u);
    EXPECT_EQ(tables_->kind_lookup().calls.size(), 2u);
    ASSERT_EQ(set_scale_->calls.size(), 1u);
    EXPECT_EQ(set_scale_->calls[0].ecx, body);
    EXPECT_EQ(set_scale_->calls[0].arg(0), vavodo_bits(0.8125f));  // 2.5*0.25 - 0.375*2.5 + 1.125
    EXPECT_EQ(model_scale_->calls[0].ecx, body);
    // The record's extent 3.0 times the 1.5 that the faked getter answers.
    EXPECT_EQ(rdf(c + 0x2AC), 4.5f);
}

TEST_F(TypeScale, NoBodyNoTypeOrNoRecordDrawsNothing) {
    const uint32_t record = tables_->kind(7);
    wrf(record + 0x144, 2.5f);
    const struct {
        bool body;
        // Kind 7 is the one kind given a record here, so id 8 stands for a type without one, and
        // -1 for no type.
        int32_t id;
    } cases[] = {{false, 7}, {true, -1}, {true, 8}};
    for (auto k : cases) {
        const uint32_t c = heap(character::kBytes);
        if (k.body) {
            wr32(c + character::kBody, heap(0x180));
        }
        wrf(c + 0x2AC, 9.0f);
        GuestCall(0x00086B30).ecx(c).args({static_cast<uint32_t>(k.id)}).pops(4).result(Result::None).run();
        EXPECT_EQ(random_->calls.size() + set_scale_->calls.size(), 0u) << k.id;
        // The bodyless character still has the known type 7, so its extent may change and is left
        // unchecked.
        if (k.id != 7) {
            EXPECT_EQ(rdf(c + 0x2AC), 9.0f) << k.id;  // 8C850 copies a known record's extent
        }
    }
}

}  // namespace
