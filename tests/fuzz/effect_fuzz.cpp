// Fuzz target of the effect banks: the input's bank at the top of guest RAM
// (a read past it faults), held by the level package as the level build
// hands it on, loaded by the bank loader: its check against the package,
// the relocation in place, the handler records resolved through a fake
// factory, the textures registered and the meshes' model images loaded by
// the real model image load; then the bank's first effect started on a
// group and one frame of its emitters stepped. The render helpers, the
// protections, the handlers (which answer 0) and the pool are fakes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effect_seeds.h"
#include "guest/app/package_area.h"
#include "guest_fuzz.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;
using namespace vavodo_test::effects;

namespace {

const uint32_t kMaxBank = 1u << 20;
const uint32_t kScratch = 0x01000000, kQuadHeader = 0x01000010, kQuadData = 0x01000100;
const uint32_t kMatrix = 0x01000200, kGroup = 0x01001000, kBlocks = 0x01100000, kBlocksEnd = 0x01900000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t choices = input.byte();
    const std::string bank = input.rest(kMaxBank);
    const uint32_t bytes = static_cast<uint32_t>(bank.size());
    const uint32_t at = vavodo_fuzz::plant_at_ram_end(bank, 16);
    const uint32_t table = app::PackageArea::kShared + app::PackageArea::kTable;
    wr32(table + app::TextTable::kBuffer, at);
    wr32(table + app::TextTable::kSize, bytes);

    FakeFactory factory(kScratch);
    if (choices & vavodo_fuzz::kEffectRefuseHandlers)
        for (uint32_t id = 3000; id < 3016; id++) factory.refuse(static_cast<uint16_t>(id));
    FakeFn debug_value(0x000E51B0, 0), make_buffer(0x000DFEC0, 0), lock(0x001191B0, 8), check_texture(0x000E2070, 0),
        register_data(0x000DFE60, 0), protect(0x000F8A33, 12), publish(0x000E4E00, 0);
    make_buffer.args(3).body([](const FakeCall& c) { wr32(c.arg(1), kQuadHeader); });
    lock.returns_eax(kQuadData);
    check_texture.args(1).returns_eax(1);
    if ((GuestCall(0x00036740).args({at}).pops(0).result(Result::Al).run().eax & 0xFF) != 1) return 0;

    vavodo_fuzz::GuestBlocks blocks(kBlocks, kBlocksEnd);
    FakeFn pool(0x000E6B50, 0);
    pool.args(1).body([&blocks](const FakeCall& c) { g_eax = blocks.take(c.arg(0)); });
    const int32_t effects = static_cast<int32_t>(rd32(at + fx::EffectBank::kEffectCount));
    if (effects <= 0) return 0;
    const uint32_t entry = at + rd32(at + fx::EffectBank::kEffectTable);
    const uint32_t id = rd32(entry + fx::EffectTableEntry::kId), definition = rd32(entry + fx::EffectTableEntry::kDefinition);
    const uint32_t group = kGroup;
    if (make_group(group) != 1) return 0;
    if ((GuestCall(0x00036C50).args({group, id}).pops(0).result(Result::Al).run().eax & 0xFF) != 1) return 0;
    for (uint32_t i = 0; i < 16; i++) wr32(kMatrix + 4 * i, i % 5 == 0 ? 0x3F800000 : 0);
    GuestCall(0x0003B820).ecx(group).args({vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(1.0f), kMatrix})
        .pops(20)
        .run();
    // The emitters of the definition's filled slots, as the group runs them.
    for (uint32_t s = 0; s < fx::EffectDefinition::kSlotCount; s++) {
        const uint32_t emitter = rd32(fx::EffectGroup::slot(group, s));
        if (emitter == 0 || rd32(fx::EffectDefinition::slot(definition, s)) == 0) continue;
        GuestCall(0x0003AB20).ecx(emitter).pops(0).result(Result::Eax).run();
        GuestCall(0x0003ACD0).ecx(emitter).args({vavodo_bits(0.125f)}).pops(4).run();
    }
    return 0;
}
