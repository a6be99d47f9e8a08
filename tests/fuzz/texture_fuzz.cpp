// Fuzz target of the texture files as the render code loads them: an "xb"
// texture file loaded by name through the file layer (its header and texel
// bounds checked, registered, a texture record made), or a texture bank in
// the level package made a holder and loaded by the model image load (its
// check against the package, the part entries relocated, the parts'
// resources registered). The file layer, the pools and the library's
// registration are fakes; the registration checks that every resource
// header it is handed lies inside the input's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "guest/app/package_area.h"
#include "guest_fuzz.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "texture_seeds.h"

using namespace vavodo_test;

namespace {

const uint32_t kMaxFile = 1u << 20;
const uint32_t kName = 0x01000000, kBlocks = 0x01100000, kBlocksEnd = 0x01900000;
const uint32_t kHandle = 0x77;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t choices = input.byte();
    const std::string file = input.rest(kMaxFile);
    const uint32_t bytes = static_cast<uint32_t>(file.size());
    const uint32_t at = vavodo_fuzz::ram_end_slot(bytes, 128);
    vavodo_fuzz::GuestBlocks blocks(kBlocks, kBlocksEnd);
    FakeFn pool(0x000E6B50, 0), top_pool(0x000E6CE0, 0), aligned(0x000E6BD0, 0), ctor(0x00097A70, 0), print(0x000E3CA0, 0),
        protect(0x000F8A33, 12), open(0x000E70D0, 0), file_size(0x000E70B0, 0), read(0x000E71A0, 0), close(0x000E7170, 0),
        registered(0x000DFE60, 0);
    pool.args(1).body([&](const FakeCall& c) { g_eax = blocks.take(c.arg(0)); });
    top_pool.args(1).body([&](const FakeCall& c) { g_eax = blocks.take(c.arg(0)); });
    // The file's block: at the top of guest RAM, so a read past it faults.
    aligned.args(2).body([&](const FakeCall& c) { g_eax = c.arg(0) == bytes ? at : 0; });
    print.args(2);
    open.args(1).returns_eax(kHandle);
    file_size.args(1).returns_eax(bytes);
    read.args(3).body([&](const FakeCall& c) {
        if (c.arg(0) != kHandle || c.arg(1) != at || c.arg(2) != bytes) {
            fprintf(stderr, "[FUZZ] the texture read asked for %u bytes at %08X\n", c.arg(2), c.arg(1));
            __builtin_trap();
        }
        if (bytes) vavodo_copy_in(at, file.data(), bytes);
        g_eax = 1;
    });
    registered.args(2).body([&](const FakeCall& c) {
        if (c.arg(1) < at || c.arg(1) - at > bytes) {
            fprintf(stderr, "[FUZZ] resource header %08X handed on, outside the file %08X+%u\n", c.arg(1), at, bytes);
            __builtin_trap();
        }
    });

    if (choices & vavodo_fuzz::kTextureByName) {
        ImagePlanter().cstr(kName, "fuzzed").cstr(0x0017C0A8, ".xbx");
        GuestCall(0x000E2DD0).args({kName, 0x1234, static_cast<uint32_t>(choices >> 1 & 1)}).pops(12).result(Result::Eax).run();
    } else {
        vavodo_fuzz::plant_at_ram_end(file, 128);
        const uint32_t table = app::PackageArea::kShared + app::PackageArea::kTable;
        wr32(table + app::TextTable::kBuffer, at);
        wr32(table + app::TextTable::kSize, bytes);
        GuestCall(0x000E27E0).args({at}).pops(4).result(Result::Eax).run();
    }
    return 0;
}
