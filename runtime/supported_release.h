// The release of default.xbe the translated game was made from, and the check
// that an image is that release before it is laid out: another region or
// revision lays out and then runs the translated code on data it was not
// made for, and dies of an access violation without telling the user why.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/startup.h"

// What the translated code takes from the image as fixed.
namespace supported_release {

// The entry point, decoded as the loader decodes it.
inline constexpr uint32_t kEntryPoint = XBE_ENTRY_POINT_VA;
// The kernel import table: where it lies, and the entries the translated
// libraries call through (the last import slot they use is 0x00170174). A
// shorter table leaves slots unbound that the game calls.
inline constexpr uint32_t kImportTable = 0x0016FFA0;
inline constexpr uint32_t kImportSlotsUsed = 118;

// Guest addresses the translation reads as part of the image: each must lie
// in a section the image declares (a code one, when `code` is set).
struct image_place {
    uint32_t va;
    uint32_t bytes;
    bool code;
    const char* what;  // for the refusal: "<what> at 0x…"
};
inline constexpr image_place kPlaces[] = {
    {0x00012000, 1, true, "the first translated routine"},
    {kEntryPoint, 1, true, "the entry point"},
    {kImportTable, kImportSlotsUsed * 4 + 4, false, "the kernel import table"},
    {0x001701A0, 4, false, "the first constant the translated code reads"},
    {0x0018D28C, 4, false, "the first variable the static initialisers write"},
    {0x008D3998, 4, false, "the last variable the static initialisers write"},
    {0x008E2958, 1, false, "the first translated routine above the game's data"},
    {0x008F0E91, 1, false, "the last translated routine"},
};

}  // namespace supported_release

// The digest the image must have (64 lower-case hex digits), the build's
// VAVODO_XBE_SHA256; empty when the build was given none. Tests set it.
extern std::string g_supported_release_digest;

// Empty when `image` (`length` bytes, already through xbe_check) is the
// supported release; else which value differs, as one clause.
std::string supported_release_check(const uint8_t* image, size_t length);

// The sentence every refusal ends with.
extern const char kSupportedReleaseOnly[];
