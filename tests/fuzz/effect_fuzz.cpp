// Fuzz target of the effect banks: the input's bank at the top of guest RAM
// (a read past it faults), held by the level package as the level build
// hands it on, loaded by the bank loader: its check against the package,
// the relocation in place, the handler records resolved through a fake
// factory, the textures registered and the meshes' model images loaded by
// the real model image load. The render helpers and the protections are
// fakes.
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

const uint32_t kRamEnd = 0x04000000, kMaxBank = 1u << 20;
const uint32_t kScratch = 0x01000000, kQuadHeader = 0x01000010, kQuadData = 0x01000100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t choices = input.byte();
    std::string bank = input.rest();
    if (bank.size() > kMaxBank) bank.resize(kMaxBank);
    const uint32_t bytes = static_cast<uint32_t>(bank.size());
    const uint32_t at = kRamEnd - ((bytes + 15) & ~15u);
    if (bytes) vavodo_copy_in(at, bank.data(), bytes);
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
    GuestCall(0x00036740).args({at}).pops(0).result(Result::Al).run();
    return 0;
}
