// Fuzz target of the level packages: the input read as a package file of
// the shared area through the area package load (the file layer and the pool
// faked, the read answered from the input at the top of guest RAM, so a read
// past it faults), then the level build's two passes over the directory it
// left, through the real directory lookups. The chunks' own readers (world,
// scripts, effects, data tables, the placement factories) are fakes, each
// checking that the data it is handed lies inside the package; the resource
// factory answers fresh blocks (or nothing), which the build registers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../guest/core/level_bench.h"
#include "guest/app/package_area.h"
#include "guest_fuzz.h"
#include "level_seeds.h"

using namespace vavodo_test;
using app::PackageArea;

namespace {

const uint32_t kMaxPackage = 1u << 20;
const uint32_t kWords = 0x01000000, kRecord = 0x01100000, kFile = 0x01180000;
const uint32_t kBlocks = 0x01200000, kBlocksEnd = 0x01A00000;
const uint32_t kLoadType = 3, kHandle = 0x5A;
const uint32_t kFactory = 0x4B8328;

// The build's callees outside reading the directory, and the first word of
// each that names chunk data (-1: none).
struct Reader {
    uint32_t address, pops, args;
    int data_arg;
};
const Reader kReaders[] = {
    {0x000E6DB0, 0, 0, -1}, {0x000E3CA0, 0, 1, -1}, {0x000D2520, 0, 2, -1}, {0x00043120, 0, 1, -1},
    {0x000447E0, 0, 1, 0},  {0x00042AB0, 0, 0, -1}, {0x00042600, 0, 0, -1}, {0x0004DF10, 0, 0, -1},
    {0x0009F1A0, 0, 1, 0},  {0x00036740, 0, 1, 0},  {0x0003F180, 0, 3, 1},  {0x0006BE20, 0, 0, -1},
    {0x0006C1F0, 0, 0, -1}, {0x0006CD50, 0, 0, -1}, {0x0006D970, 0, 0, -1}, {0x0006BF00, 0, 1, 0},
    {0x0006C270, 0, 1, 0},  {0x0006CE30, 0, 1, 0},  {0x0006D9F0, 0, 1, 0},  {0x0005DC10, 4, 1, 0},
    {0x0006D220, 0, 0, -1}, {0x0006D2A0, 0, 1, 0},  {0x0006D480, 0, 0, -1}, {0x0006D490, 0, 1, 0},
    {0x0006D730, 0, 0, -1}, {0x0006D7B0, 0, 1, 0},  {0x0004DF40, 0, 2, -1}, {0x000DB940, 8, 2, 0},
    {0x00052E90, 0, 0, -1}, {0x00099000, 4, 1, -1}, {0x000C5E20, 4, 1, -1}, {0x00068920, 0, 0, -1},
    {0x000F2160, 0, 0, -1}, {0x000F5530, 8, 2, -1}, {0x000F5BC0, 8, 2, 0},  {0x000196D0, 12, 3, -1},
    {0x000E6C90, 0, 1, -1}, {0x000E78D0, 0, 1, -1}, {0x000E7170, 0, 1, -1},
};

// The seven labels of the 906..940 chunk table, and each type's label.
const uint32_t kChunkLabels[7] = {0xF63CD, 0xF62DC, 0xF6219, 0xF62C9, 0xF625E, 0xF62B6, 0xF62A3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t choices = input.byte();
    const std::string file = input.rest(kMaxPackage);
    const uint32_t bytes = static_cast<uint32_t>(file.size());
    const uint32_t buffer = vavodo_fuzz::ram_end_slot(bytes, 1);
    vavodo_fuzz::GuestBlocks blocks(kBlocks, kBlocksEnd);

    ImagePlanter().cstr(0x17BC1C, "%s.pk9").words(0xF65EC, {kChunkLabels[0], kChunkLabels[1], kChunkLabels[2],
                                                             kChunkLabels[3], kChunkLabels[4], kChunkLabels[5],
                                                             kChunkLabels[6]});
    for (uint32_t t = 906; t <= 940; t++) wr8(0xF6608 + (t - 906), static_cast<uint8_t>((t * 5) % 7));

    std::vector<std::unique_ptr<FakeFn>> fakes;
    auto fake = [&](uint32_t address, uint32_t pops, uint32_t args) -> FakeFn& {
        fakes.push_back(std::make_unique<FakeFn>(address, pops));
        fakes.back()->args(args).body([](const FakeCall&) { g_eax = 0; });
        return *fakes.back();
    };
    auto inside = [buffer, bytes](uint32_t at, const char* what) {
        if (at >= buffer && at - buffer <= bytes) return;
        fprintf(stderr, "[FUZZ] %s handed %08X, outside the package %08X+%u\n", what, at, buffer, bytes);
        __builtin_trap();
    };
    for (const Reader& r : kReaders) {
        FakeFn& f = fake(r.address, r.pops, r.args);
        if (r.data_arg >= 0)
            f.body([r, inside](const FakeCall& c) {
                inside(c.arg(static_cast<size_t>(r.data_arg)), "a chunk reader");
                g_eax = 0;
            });
    }
    // The pool: its free bytes are the file's and the room for the
    // directory's word table; the package lies at the end of guest RAM.
    fakes[0]->body([bytes](const FakeCall&) { g_eax = bytes + 8192; });
    uint32_t pool_calls = 0;
    fake(0x000E6BD0, 0, 2).body([&](const FakeCall& c) {
        g_eax = pool_calls++ == 0 ? kWords : c.arg(0) == bytes ? buffer : 0;
    });
    fake(0x000FF763, 0, 3).body([](const FakeCall& c) {
        ImagePlanter().cstr(c.arg(0), "level.pk9");
        g_eax = 9;
    });
    fake(0x000E70D0, 0, 1).returns_eax(kHandle);
    fake(0x000E70B0, 0, 1).returns_eax(bytes);
    fake(0x000E71A0, 0, 3).body([&](const FakeCall& c) {
        if (c.arg(0) != kHandle || c.arg(1) != buffer || c.arg(2) > bytes) {
            fprintf(stderr, "[FUZZ] the package read asked for %u bytes at %08X\n", c.arg(2), c.arg(1));
            __builtin_trap();
        }
        if (c.arg(2)) vavodo_copy_in(c.arg(1), file.data(), c.arg(2));
        g_eax = 1;
    });
    // The resource factory: a fresh block per resource, or nothing.
    const uint32_t factory = blocks.take(64), vtable = blocks.take(64);
    wr32(factory, vtable);
    wr32(kFactory, factory);
    for (uint32_t slot = 5; slot <= 11; slot++) {
        fakes.push_back(std::make_unique<FakeFn>(0, slot == 11 ? 12 : 4));
        fakes.back()->body([&, inside](const FakeCall& c) {
            inside(c.arg(0), "the resource factory");
            g_eax = choices & vavodo_fuzz::kLevelFactoryFails ? 0 : blocks.take(64);
        });
        FakeVtable(vtable).slot(4 * slot, *fakes.back());
    }
    // The word store the registry links with.
    fake(0x00097AD0, 4, 1).body([](const FakeCall& c) {
        g_eax = rd32(c.ecx);
        wr32(c.ecx, c.arg(0));
    });
    for (auto& f : fakes)
        if (f->address() == 0x000F5530)
            f->body([&](const FakeCall&) { g_eax = choices & vavodo_fuzz::kLevelNoOwner ? 0 : blocks.take(64); });

    ImagePlanter().cstr(kFile, "level");
    const bool loaded =
        (GuestCall(0x000D3C00).args({kFile, kLoadType}).pops(0).result(Result::Al).run().eax & 0xFF) == 1;
    if (loaded) GuestCall(0x000F5E50).ecx(kRecord).pops(0).result(Result::Eax).run();
    return 0;
}
