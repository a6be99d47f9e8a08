/*
 * Decides whether a file can be loaded as the executable the translation was made for, and returns
 * the first objection found, or an empty string. Checks run from the outside in: length,
 * signature, base, headers, section table, then each section's placement and file data. Later
 * checks rely on earlier ones, as the section loop reads a table already known to lie inside the
 * headers, and those inside the file.
 */
#include "runtime/xbe_check.h"

#include <cstring>

#include "runtime/xbe_format.h"

namespace {

constexpr uint32_t kBase = 0x00010000;           // the base the translation was made for
constexpr uint32_t kImageHeaderBytes = 0x178;    // the fixed fields of the image header
constexpr uint32_t kSectionsEnd = 0x04000000;    // sections live in the console's RAM

}  // namespace

using xbe::clause;

std::string xbe_check(const uint8_t* image, size_t length) {
    if (length < kImageHeaderBytes)
        return clause("it is %zu bytes long, shorter than an image header (%u bytes)", length, kImageHeaderBytes);
    if (memcmp(image, "XBEH", 4) != 0) return "it does not begin with the signature \"XBEH\" of an executable image";
    const uint32_t base = xbe::u32(image, length, xbe::kBaseField);
    if (base != kBase) return clause("its base address is 0x%08X, not 0x%08X", base, kBase);
    const uint32_t headers = xbe::u32(image, length, xbe::kHeadersField);
    if (headers < kImageHeaderBytes || headers > length)
        return clause("its headers' size (%u bytes) is not between %u and the file's %zu bytes", headers,
                      kImageHeaderBytes, length);
    const uint32_t count = xbe::u32(image, length, xbe::kSectionCountField);
    if (count == 0 || count > xbe::kMaxSections)
        return clause("it declares %u sections (1 to %u are possible)", count, xbe::kMaxSections);
    const uint32_t table_va = xbe::u32(image, length, xbe::kSectionTableField);
    // An address below the base wraps to a huge 64-bit offset, but the first test below refuses
    // it. Ten headers at 0x00010178 start at offset 0x178 and end at 0x3A8, which the headers'
    // size must cover.
    const uint64_t table = uint64_t{table_va} - kBase;
    if (table_va < kBase + kImageHeaderBytes || table + uint64_t{count} * xbe::kSectionHeaderBytes > headers)
        return clause("its %u section headers at 0x%08X do not lie within its %u bytes of headers", count, table_va,
                      headers);

    // Which key applies is not known here, so both decodings are kept and either may match a
    // section.
    const uint32_t entry_retail = xbe::u32(image, length, xbe::kEntryField) ^ xbe::kEntryRetailKey;
    const uint32_t entry_debug = xbe::u32(image, length, xbe::kEntryField) ^ xbe::kEntryDebugKey;
    bool entry_found = false;
    for (uint32_t i = 0; i < count; i++) {
        const size_t at = static_cast<size_t>(table) + size_t{i} * xbe::kSectionHeaderBytes;
        const uint32_t va = xbe::u32(image, length, at + 4), vsize = xbe::u32(image, length, at + 8);
        const uint32_t raw = xbe::u32(image, length, at + 12), rsize = xbe::u32(image, length, at + 16);
        // In 64 bits the end cannot wrap: 0xFFFFF000 plus 0x2000 is 0x100001000 and is refused,
        // where 32 bits would give 0x1000.
        const uint64_t end = uint64_t{va} + vsize;
        if (va < kBase || end > kSectionsEnd)
            return clause("its section %u (0x%08X, %u bytes) lies outside guest memory 0x%08X to 0x%08X", i, va,
                          vsize, kBase, kSectionsEnd);
        if (uint64_t{raw} + rsize > length)
            return clause(
                "its section %u's data (file offset 0x%08X, %u bytes) runs past the end of the %zu-byte file", i, raw,
                rsize, length);
        // The end is exclusive, so an empty section holds no entry point.
        for (uint32_t entry : {entry_retail, entry_debug})
            if (entry >= va && entry < end) entry_found = true;
    }
    if (!entry_found)
        return clause("its entry point (0x%08X as a retail image, 0x%08X as a debug one) lies in none of its sections",
                      entry_retail, entry_debug);
    return {};
}
