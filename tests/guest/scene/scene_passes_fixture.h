// The scene passes' callees as one call order: the library entries, the
// render-state reset, the fog and matrix helpers, the animation and water
// helpers, and the draw slots of the models (marked kSlot + offset).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "../core/call_order.h"
#include "scene_lists_fixture.h"
#include "support/image_planter.h"

namespace scene_test {

constexpr uint32_t kSlot = 0x00A00000;  // marks of the model slots: kSlot + offset
constexpr uint32_t kTextureSet = 0x00117AD0, kCull = 0x00114F20, kState = 0x00114AF0, kConstant = 0x00116A40;
constexpr uint32_t kShade = 0x00028E20, kRecords = 0x00028F20;
constexpr uint32_t kWaterOn = 0x00049350, kMirrorCount = 0x00049340, kToReflection = 0x00049250,
                   kToScreen = 0x000492C0;
constexpr uint32_t kFogVector = 0x000E1C20, kFogMode = 0x000E1C10, kShader = 0x000E2000;

class ScenePassTest : public SceneListsTest {
protected:
    vavodo_test::CallOrder order;
    uint32_t models_table = 0, view = 0;
    vavodo_test::FakeFn* water_on = nullptr;
    vavodo_test::FakeFn* fog_mode = nullptr;
    vavodo_test::FakeFn* world_shade = nullptr;

    void SetUp() override {
        SceneListsTest::SetUp();
        // Image constants the passes read, at values of their own.
        vavodo_test::ImagePlanter().f32(0x0018AC34, 0.25f);
        fake(0x000E1DE0, 0);
        fake(kState, 0);
        fake(kCull, 4).args(1);
        fake(kConstant, 0);
        fake(0x00116AA0, 0);
        fake(0x00116C30, 4).args(1);
        fake(kTextureSet, 8).args(2);
        fake(kFogVector, 0).args(1);
        fog_mode = &fake(kFogMode, 0);
        fake(kShader, 0).args(1);
        fake(0x000445E0, 0).args(1);
        fake(kShade, 4).args(1);
        fake(kRecords, 8).args(2);
        water_on = &fake(kWaterOn, 0);
        fake(kMirrorCount, 0);
        fake(kToReflection, 0);
        fake(kToScreen, 0);
        fake(0x0002F7A0, 0);
        fake(0x0002F970, 0);
        fake(0x0002FFD0, 0).args(1);
        world_shade = &fake(0x00044050, 0).args(1);
        world_shade->returns_eax(0xFFFFFF00);  // no world value
        fake(0x0003D950, 8).args(2);
        fake(0x0003E9E0, 8).args(2);
        fake(0x0003E410, 60).args(15);
        models_table = table();
        vavodo_test::FakeVtable vt(models_table);
        vt.slot(0x00, fake(0, 12, kSlot + 0x00));
        vt.slot(0x04, fake(0, 16, kSlot + 0x04));
        vt.slot(0x08, fake(0, 12, kSlot + 0x08));
        vt.slot(0x0C, fake(0, 12, kSlot + 0x0C));
        vt.slot(0x10, fake(0, 16, kSlot + 0x10));
        vt.slot(0x14, fake(0, 8, kSlot + 0x14));
        vt.slot(0x3C, fake(0, 4, kSlot + 0x3C));
        view = heap(0x6F0);
    }

    std::map<uint32_t, vavodo_test::FakeFn*> fakes;
    vavodo_test::FakeFn& fake(uint32_t address, uint32_t pops, uint32_t mark = 0) {
        vavodo_test::FakeFn& f = order.fake(address, pops, mark);
        fakes[mark ? mark : address] = &f;
        return f;
    }
    // The calls made to `mark` in order, with their arguments.
    const std::vector<vavodo_test::FakeCall>& calls_of(uint32_t mark) { return fakes.at(mark)->calls; }
    uint32_t count_of(uint32_t mark) const {
        uint32_t n = 0;
        for (uint32_t a : order.addresses()) n += a == mark;
        return n;
    }
    // The addresses of the calls in order, keeping only those in `keep`.
    std::vector<uint32_t> only(std::initializer_list<uint32_t> keep) const {
        std::vector<uint32_t> out;
        for (uint32_t a : order.addresses())
            for (uint32_t k : keep)
                if (a == k) out.push_back(a);
        return out;
    }
};

}  // namespace scene_test
