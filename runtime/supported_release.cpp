#include "runtime/supported_release.h"

#include <algorithm>

#include "kernel/bridge_table.h"
#include "platform/sha256_text.h"
#include "runtime/xbe_format.h"

#ifndef VAVODO_XBE_SHA256
#define VAVODO_XBE_SHA256 ""
#endif
std::string g_supported_release_digest = VAVODO_XBE_SHA256;

const char kSupportedReleaseOnly[] =
    "This program runs only the supported release: the USA retail default.xbe it was translated from.";

namespace {

// The guest range the loader accepts a decoded address in (a retail
// decoding outside it is taken as a debug image's).
constexpr uint32_t kDecodedLo = 0x00010000, kDecodedHi = 0x03FFFFFF;
// The top bit of an import table entry: an import by ordinal.
constexpr uint32_t kOrdinalImport = 0x80000000u;

using xbe::clause;
using xbe::u32;

uint32_t decoded(uint32_t stored, uint32_t retail, uint32_t debug) {
    return xbe::decode(stored, retail, debug, [](uint32_t va) { return va >= kDecodedLo && va <= kDecodedHi; });
}

struct Section {
    uint32_t flags, va, vsize, raw, rsize;
};

class Sections {
public:
    Sections(const uint8_t* image, size_t length)
        : image_(image),
          length_(length),
          table_(uint64_t{u32(image, length, xbe::kSectionTableField)} - u32(image, length, xbe::kBaseField)),
          count_(std::min(u32(image, length, xbe::kSectionCountField), xbe::kMaxSections)) {}

    // Whether a section (a code one when `code`) holds [va, va + bytes).
    bool holds(uint32_t va, uint32_t bytes, bool code) const {
        for (uint32_t i = 0; i < count_; i++) {
            const Section s = at(i);
            if (code && !(s.flags & 4)) continue;
            if (va >= s.va && uint64_t{va} + bytes <= uint64_t{s.va} + s.vsize) return true;
        }
        return false;
    }

    // The word at `va` as the layout leaves it: the last section loaded over
    // it decides, and past a section's file data it is zero.
    uint32_t word(uint32_t va) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < count_; i++) {
            const Section s = at(i);
            if (va < s.va || uint64_t{va} + 4 > uint64_t{s.va} + s.vsize) continue;
            const uint32_t into = va - s.va;
            const uint32_t data = s.rsize < s.vsize ? s.rsize : s.vsize;
            v = into + 4 <= data ? u32(image_, length_, uint64_t{s.raw} + into) : 0;
        }
        return v;
    }

private:
    Section at(uint32_t i) const {
        const uint64_t h = table_ + uint64_t{i} * xbe::kSectionHeaderBytes;
        return {u32(image_, length_, h), u32(image_, length_, h + 4), u32(image_, length_, h + 8),
                u32(image_, length_, h + 12), u32(image_, length_, h + 16)};
    }

    const uint8_t* image_;
    size_t length_;
    uint64_t table_;
    uint32_t count_;
};

std::string values_check(const uint8_t* image, size_t length) {
    using namespace supported_release;
    const uint32_t entry = decoded(u32(image, length, xbe::kEntryField), xbe::kEntryRetailKey, xbe::kEntryDebugKey);
    if (entry != kEntryPoint) return clause("its entry point is 0x%08X, not 0x%08X", entry, kEntryPoint);

    const uint32_t table = decoded(u32(image, length, xbe::kThunkField), xbe::kThunkRetailKey, xbe::kThunkDebugKey);
    if (table != kImportTable)
        return clause("its kernel import table lies at 0x%08X, not 0x%08X", table, kImportTable);
    const Sections sections(image, length);
    uint32_t count = 0;
    while (count < xbe::kMaxThunks && sections.word(table + 4 * count)) count++;
    if (count < kImportSlotsUsed)
        return clause("its kernel import table holds %u entries, not the %u the translated game calls through", count,
                    kImportSlotsUsed);

    for (const image_place& p : kPlaces)
        if (!sections.holds(p.va, p.bytes, p.code))
            return clause("no %ssection of it holds %s at 0x%08X", p.code ? "code " : "", p.what, p.va);
    // The binding gives each entry its ordinal's bridge: any other word there
    // would be called as a kernel service that does not exist.
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t word = sections.word(table + 4 * i);
        if (!(word & kOrdinalImport) || !kernel_ordinal_known(word & ~kOrdinalImport))
            return clause("its kernel import table's entry %u is 0x%08X, not a kernel ordinal this program knows", i,
                          word);
    }
    return {};
}

}  // namespace

std::string supported_release_check(const uint8_t* image, size_t length) {
    if (std::string wrong = values_check(image, length); !wrong.empty()) return wrong;
    if (g_supported_release_digest.empty()) return {};
    const std::string digest = plat_sha256_of(image, length);
    if (digest.empty()) return "its SHA-256 could not be computed (the system's hashing failed)";
    if (digest != g_supported_release_digest)
        return "its SHA-256 is " + digest + ", not the supported release's " + g_supported_release_digest;
    return {};
}
