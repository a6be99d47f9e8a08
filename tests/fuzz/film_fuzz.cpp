// Fuzz target of the film files: a film held in memory, as the game core
// loads its small films, opened through the core's own open (the header, the
// frame index and the tracks' tables checked, the object and its buffers
// built), three frames decoded (their sound packets into the rings, the
// picture's planes decoded by the real plane decoder) and advanced, then
// closed. The plane decoder's tables are planted as its tests plant them
// (code trees of several shapes, the block kinds' jump tables permuted, the
// masks, a scan order), and so are the sound block decoder's (exponent
// scales, run lengths, quantiser and band scales, the set-up's band edges
// and gain, the transforms' constants): the sound packets run through the
// real block decoder, its transforms and the cross-fade. The sound back end
// and the system services are fakes. The picture's copy is left out: its
// case tables and converter sets are the image's, not the file's.
//
// The image lies at the very top of guest RAM, so a read past its end
// faults. The game loads the whole file, so its header's file size is the
// input's (the word is set so); the rest of the header is the input's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../guest/film/bit_writer.h"
#include "../guest/film/film_fixture.h"
#include "../guest/film/picture_masks.h"
#include "../guest/film/sound_block_writer.h"
#include "film_seeds.h"
#include "guest/film/picture_decoder.h"
#include "guest_fuzz.h"

using namespace vavodo_test;
using namespace film;

namespace {

const uint32_t kMemLoaded = 0x6B2CC0, kMemBuffer = 0x6B2CC4, kMemHandle = 0x6B2CCC;
const uint32_t kMaxImage = 1u << 20;
const uint32_t kBlocks = 0x02000000, kBlocksEnd = 0x03000000;
const uint32_t kFrames = 3;

struct Services {
    FakeFn timer{0x001482B0, 0}, thread{0x000F9F56, 24}, mutex{0x000F8D77, 12}, event{0x000F8CD8, 16},
        resume{0x000F9DAB, 4}, wait_one{0x000F8F05, 8}, release{0x000F8DCF, 4}, close_handle{0x000F9C1D, 4},
        detach_one{0x001433F0, 0};
    FakeFn allocate{0x001017D0, 0}, free_block{0x00101725, 0};
    uint32_t next = kBlocks, clock = 100;

    Services() {
        timer.body([this](const FakeCall&) { g_eax = clock += 16; });
        thread.returns_eax(0x7707);
        mutex.returns_eax(0x3303);
        event.returns_eax(0xE0E0);
        wait_one.returns_eax(0);
        release.returns_eax(1);
        close_handle.returns_eax(1);
        detach_one.args(1).body([](const FakeCall& c) {
            wr32(c.edi + client::kMutex, 0);
            g_eax = 1;
        });
        allocate.args(1).body([this](const FakeCall& c) {
            const uint64_t bytes = uint64_t{c.arg(0)} + 64;
            if (bytes > kBlocksEnd - next) {
                g_eax = 0;
                return;
            }
            g_eax = next;
            next = static_cast<uint32_t>((next + bytes + 63) & ~uint64_t{63});
        });
        free_block.args(1);
    }
};

// The plane decoder's image tables: the sixteen code trees (an identity,
// an irregular and a one-bit code, the rest a reversed 4-bit code), the
// block kinds and scaled sub-kinds sent to handlers in a permuted order,
// the kind codes' runs, the pattern and scaled masks, scan order 2 permuted
// and two quantisers.
void plant_picture_tables(uint32_t trees) {
    const uint32_t kinds[10] = {0x00146104, 0x00145AAF, 0x00146267, 0x00145786, 0x00145D63,
                                0x0014581D, 0x001461CE, 0x00145A08, 0x00145DEC, 0x00145BF0};
    const uint32_t sub_kinds[7] = {0x00146C44, 0x00146EE6, 0x00146299, 0x00146BA8, 0x00146783, 0x001463BA, 0x00146EE6};
    for (uint32_t t = 0; t < 16; t++) {
        TestTree tree{4, {}};
        if (t == 0) tree = TestTree::identity();
        else if (t == 1) tree = TestTree::irregular();
        else if (t == 2) tree = TestTree::one_bit();
        else
            for (uint32_t i = 0; i < 16; i++) tree.codes.push_back({15 - i, 4});
        tree.plant(trees + 16 * t, ImagePlanter());
        ImagePlanter().u32(kFilmTreeTables + 4 * t, trees + 16 * t).u8(kFilmTreeWidths + t, static_cast<uint8_t>(tree.width));
    }
    for (uint32_t k = 0; k < 10; k++) ImagePlanter().u32(kFilmKindJumps + 4 * k, kinds[k]);
    for (uint32_t k = 0; k < 7; k++) ImagePlanter().u32(kFilmScaledJumps + 4 * k, sub_kinds[k]);
    ImagePlanter().u8(kFilmKindRuns + 12, 3).u8(kFilmKindRuns + 13, 5).u8(kFilmKindRuns + 14, 9).u8(kFilmKindRuns + 15, 2);
    plant_picture_masks(ImagePlanter());
    for (uint32_t i = 0; i < 64; i++) ImagePlanter().u8(kFilmScanOrders + 128 + i, (i * 37 + 5) % 64);
    ImagePlanter().u32(kFilmIntraQuant + 256, 6144).u32(kFilmInterQuant + 512, 6144);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    std::string image = input.rest(kMaxImage);
    if (image.size() < file::kHeaderBytes) return 0;  // shorter than the header the loader reads
    vavodo_fuzz::put32(image, 4, static_cast<uint32_t>(image.size()) - 8);
    const uint32_t at = vavodo_fuzz::plant_at_ram_end(image, 1);
    // The request registry's first arrays, as the image holds them.
    const uint32_t targets = 0x01F00000, sizes = 0x01F00100;
    wr32(kFilmRequestTargets, targets);
    wr32(kFilmRequestSizes, sizes);
    wr32(kFilmRequestCapacity, 32);
    Services services;
    // The sound block tables first: the image's last five exponent scales
    // share their bytes with the picture's first tree tables, which hold.
    plant_sound_block_tables(ImagePlanter());
    plant_sound_setup_and_transforms(ImagePlanter(), ImagePlanter::natural());
    plant_picture_tables(0x01F01000);
    FakeSoundBackEnd back(0x01F00200);
    back.ready.returns_eax(1);
    back.lock.body([](const FakeCall& c) {
        wr32(c.arg(1), 0x01F00300);
        wr32(c.arg(2), 40);
        g_eax = 1;
    });
    back.close.body([](const FakeCall&) { wr32(kFilmOpenTracks, rd32(kFilmOpenTracks) - 1); });
    wr8(kMemLoaded, 1);
    wr32(kMemBuffer, at);
    if ((GuestCall(0x000E9200).result(Result::Al).run().eax & 0xFF) == 1) {
        const uint32_t f = rd32(kMemHandle);
        for (uint32_t k = 0; k < kFrames; k++) {
            GuestCall(0x00140190).args({f}).pops(4).result(Result::Eax).run();
            GuestCall(0x001407D0).args({f}).pops(4).run();
        }
    }
    GuestCall(0x000E9240).result(Result::Al).run();
    return 0;
}
