#include "runtime/xbe_check.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kBase = 0x00010000;           // the base the translation was made for
constexpr uint32_t kImageHeaderBytes = 0x178;    // the fixed fields of the image header
constexpr uint32_t kSectionHeaderBytes = 56;
constexpr uint32_t kMaxSections = 64;            // the loader reads no more
constexpr uint32_t kSectionsEnd = 0x04000000;    // sections live in the console's RAM
constexpr uint32_t kEntryRetailKey = 0xA8FC57AB;
constexpr uint32_t kEntryDebugKey = 0x94859D4B;

uint32_t u32(const uint8_t* image, size_t at) {
    uint32_t v;
    memcpy(&v, image + at, 4);
    return v;
}

template <typename... Args>
std::string said(const char* format, Args... args) {
    char text[300];
    snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

std::string xbe_check(const uint8_t* image, size_t length) {
    if (length < kImageHeaderBytes)
        return said("it is %zu bytes long, shorter than an image header (%u bytes)", length, kImageHeaderBytes);
    if (memcmp(image, "XBEH", 4) != 0) return "it does not begin with the signature \"XBEH\" of an executable image";
    const uint32_t base = u32(image, 0x104);
    if (base != kBase) return said("its base address is 0x%08X, not 0x%08X", base, kBase);
    const uint32_t headers = u32(image, 0x108);
    if (headers < kImageHeaderBytes || headers > length)
        return said("its headers' size (%u bytes) is not between %u and the file's %zu bytes", headers,
                    kImageHeaderBytes, length);
    const uint32_t count = u32(image, 0x11C);
    if (count == 0 || count > kMaxSections)
        return said("it declares %u sections (1 to %u are possible)", count, kMaxSections);
    const uint32_t table_va = u32(image, 0x120);
    const uint64_t table = uint64_t{table_va} - kBase;
    if (table_va < kBase + kImageHeaderBytes || table + uint64_t{count} * kSectionHeaderBytes > headers)
        return said("its %u section headers at 0x%08X do not lie within its %u bytes of headers", count, table_va,
                    headers);

    const uint32_t entry_retail = u32(image, 0x128) ^ kEntryRetailKey;
    const uint32_t entry_debug = u32(image, 0x128) ^ kEntryDebugKey;
    bool entry_found = false;
    for (uint32_t i = 0; i < count; i++) {
        const size_t at = static_cast<size_t>(table) + size_t{i} * kSectionHeaderBytes;
        const uint32_t va = u32(image, at + 4), vsize = u32(image, at + 8);
        const uint32_t raw = u32(image, at + 12), rsize = u32(image, at + 16);
        const uint64_t end = uint64_t{va} + vsize;
        if (va < kBase || end > kSectionsEnd)
            return said("its section %u (0x%08X, %u bytes) lies outside guest memory 0x%08X to 0x%08X", i, va, vsize,
                        kBase, kSectionsEnd);
        if (uint64_t{raw} + rsize > length)
            return said("its section %u's data (file offset 0x%08X, %u bytes) runs past the end of the %zu-byte file",
                        i, raw, rsize, length);
        for (uint32_t entry : {entry_retail, entry_debug})
            if (entry >= va && entry < end) entry_found = true;
    }
    if (!entry_found)
        return said("its entry point (0x%08X as a retail image, 0x%08X as a debug one) lies in none of its sections",
                    entry_retail, entry_debug);
    return {};
}
