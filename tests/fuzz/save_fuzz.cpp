// Fuzz target of the saved games: the drive's listing read into the table of
// ten slots through the file layer's own reader over a fake disk that holds
// the input, then each slot loaded into the progress records and its
// furthest level asked. Whatever the file, no read runs past its slot, and
// the table stays ten slots.
//
// Input: one byte of choices, then the file. Its bits 0-3 are the number of
// saved games the listing answers (0 to 15: above ten the table keeps ten);
// bit 4 set takes the file as it stands, clear wraps the rest as the data
// part of a well-formed file (its size and signature right), so mutations
// reach past the header's checks.
#include <cstddef>
#include <cstdint>

#include "../guest/core/save_fake_disk.h"
#include "guest_fuzz.h"
#include "save_seeds.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t choices = input.byte();
    const std::string file = input.rest();
    FakeDisk disk;
    if (choices & vavodo_fuzz::kSaveRawFile) disk.file = file;
    else disk.hold(file);
    // The listing walks the drive's directories: not the file's reading.
    FakeFn listing(0x000EF9A0, 0);
    listing.returns_eax(choices & vavodo_fuzz::kSaveCountMask);
    // The upgrade flags' setters of the progress block.
    FakeFn set_upgrade(0x0009CB10, 4), clear_upgrade(0x0009CB30, 4);
    GuestCall(0x000D1260).result(Result::Eax).run();
    for (uint32_t s = 0; s < 10; s++) {
        GuestCall(0x000D2000).args({s}).run();
        GuestCall(0x000D1210).args({s}).result(Result::Eax).run();
    }
    return 0;
}
