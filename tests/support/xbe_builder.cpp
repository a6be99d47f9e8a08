/*
 * Gathers the description of an image through chained setters and turns it into file bytes in
 * build(). The setters mostly just record, so their order matters little. build() cuts the
 * sections first, pokes words into what is left, then lays out headers, names and section data.
 * Field overwrites and the truncation come last, on the finished bytes. build() changes nothing in
 * the builder, so it can be called again after further setters.
 */
#include "support/xbe_builder.h"

#include <algorithm>
#include <cstring>

#include "runtime/supported_release.h"

namespace vavodo_test {

static const uint32_t kSectionHeaders = 0x200;  // file offset of the section headers
static const uint32_t kSectionHeaderBytes = 56;
static const uint32_t kFileAlign = 0x1000;

// Grows the buffer with zeros when the word reaches past its end; pokes beyond a section's raw
// data and field32 both rely on this.
static void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4);
    memcpy(out.data() + at, &v, 4);
}

XbeBuilder XbeBuilder::typical() {
    XbeBuilder b;
    b.section(".text", 0x00011000, 0x00170000 - 0x00011000, std::vector<uint8_t>(256, 0xCC), true);
    b.section(".rdata", 0x00170000, 0x001E0000 - 0x00170000, std::vector<uint8_t>(0x200, 0));
    std::vector<uint8_t> tls(16);
    for (size_t i = 0; i < tls.size(); i++) tls[i] = static_cast<uint8_t>(0xA0 + i);
    b.section(".data", 0x001E0000, 0x006C0000 - 0x001E0000, tls);
    b.kernel_thunks(0x00170000, {1, 2, 156, 367});
    b.tls(0x00170100, 0x001E0000, 0x001E0010, 0x20);
    return b;
}

XbeBuilder XbeBuilder::supported() {
    using namespace supported_release;
    XbeBuilder b;
    b.section(".text", 0x00011000, kImportTable - 0x00011000, std::vector<uint8_t>(256, 0xCC), true);
    b.section(".rdata", kImportTable, 0x001D8000 - kImportTable, std::vector<uint8_t>(0x200, 0));
    b.section(".data", 0x001D8000, 0x008E0000 - 0x001D8000);
    b.section(".code_hi", 0x008E0000, 0x008F1000 - 0x008E0000);
    std::vector<uint32_t> ordinals(kImportSlotsUsed);
    for (uint32_t i = 0; i < kImportSlotsUsed; i++) ordinals[i] = i + 1;
    b.kernel_thunks(kImportTable, ordinals);
    // The words 0xA3A2A1A0, 0xA7A6A5A4 and so on, stored low byte first, give the bytes A0 to AF
    // that typical() also uses. They lie 0x8000 into .data, so the pokes grow its raw data to
    // 0x8010 bytes.
    for (uint32_t i = 0; i < 16; i += 4) b.poke32(0x001E0000 + i, 0xA3A2A1A0u + 0x04040404u * (i / 4));
    b.tls(0x00184EDC, 0x001E0000, 0x001E0010, 0x20);
    return b;
}

XbeBuilder& XbeBuilder::section(const std::string& name, uint32_t va, uint32_t vsize, std::vector<uint8_t> raw,
                                bool executable) {
    sections_.push_back({name, va, vsize, executable, std::move(raw), false, 0, 0});
    return *this;
}

// The index counts sections in the order they were added, before any cut; at() throws if there is
// no such section yet.
XbeBuilder& XbeBuilder::raw_location(size_t index, uint32_t file_offset, uint32_t size) {
    Section& s = sections_.at(index);
    s.moved = true;
    s.file_offset = file_offset;
    s.raw_size = size;
    return *this;
}

XbeBuilder& XbeBuilder::poke32(uint32_t va, uint32_t value) {
    pokes_.push_back({va, value});
    return *this;
}

XbeBuilder& XbeBuilder::kernel_thunks(uint32_t va, const std::vector<uint32_t>& ordinals) {
    // The address is kept for the header, while the table itself is made of pokes. Four ordinals
    // at 0x170000 put the closing zero word at 0x170010.
    thunk_va_ = va;
    uint32_t at = va;
    for (uint32_t ordinal : ordinals) {
        poke32(at, ordinal | 0x80000000u);
        at += 4;
    }
    return poke32(at, 0);
}

XbeBuilder& XbeBuilder::debug_key(bool on) {
    debug_key_ = on;
    return *this;
}

XbeBuilder& XbeBuilder::entry_point(uint32_t va) {
    entry_ = va;
    return *this;
}

// Five words, written as pokes: the section holding them may be added later, but must exist when
// build() runs or they are dropped while the header still names the address.
XbeBuilder& XbeBuilder::tls(uint32_t va, uint32_t start, uint32_t end, uint32_t zero_fill) {
    tls_va_ = va;
    poke32(va, start);
    poke32(va + 4, end);
    poke32(va + 8, 0);
    poke32(va + 12, 0);
    return poke32(va + 16, zero_fill);
}

XbeBuilder& XbeBuilder::header_size(uint32_t bytes) {
    header_size_set_ = true;
    header_size_ = bytes;
    return *this;
}

XbeBuilder& XbeBuilder::field32(uint32_t offset, uint32_t value) {
    fields_.push_back({offset, value});
    return *this;
}

XbeBuilder& XbeBuilder::cut(uint32_t lo, uint32_t hi) {
    cuts_.push_back({lo, hi});
    return *this;
}

XbeBuilder& XbeBuilder::truncate(size_t bytes) {
    truncate_ = bytes;
    return *this;
}

// The sections with the range [lo, hi) left out of each.
std::vector<XbeBuilder::Section> XbeBuilder::without(const std::vector<Section>& in, uint32_t lo, uint32_t hi) {
    std::vector<Section> out;
    for (const Section& s : in) {
        // 64 bits wide, so that a section ending at the top of the address space, such as
        // 0xFFFFF000 + 0x1000, does not wrap to 0.
        const uint64_t end = uint64_t{s.va} + s.vsize;
        if (hi <= s.va || lo >= end) {
            out.push_back(s);
            continue;
        }
        // Cutting [0x2000, 0x3000) out of 0x1000-0x5000 leaves 0x1000-0x2000 here and
        // 0x3000-0x5000 below. A cut that covers the whole section leaves neither.
        if (lo > s.va) {
            Section below = s;
            below.vsize = lo - s.va;
            if (below.raw.size() > below.vsize) below.raw.resize(below.vsize);
            out.push_back(below);
        }
        if (hi < end) {
            Section above = s;
            above.va = hi;
            above.vsize = static_cast<uint32_t>(end - hi);
            // hi is above s.va here, because the test at the top passed over the other case, so
            // this cannot wrap. It can exceed the raw data, and then the upper part has none.
            const size_t skip = hi - s.va;
            above.raw.assign(s.raw.begin() + static_cast<ptrdiff_t>(std::min(skip, s.raw.size())), s.raw.end());
            out.push_back(above);
        }
    }
    return out;
}

std::vector<uint8_t> XbeBuilder::build() const {
    std::vector<Section> sections = sections_;
    // Each cut works on the pieces the one before it left, so cuts may overlap.
    for (const Patch& c : cuts_) sections = without(sections, c.at, c.value);
    // Section data with the pokes applied (a poke outside every section is dropped).
    std::vector<std::vector<uint8_t>> data;
    for (const Section& s : sections) data.push_back(s.raw);
    for (const Patch& p : pokes_) {
        for (size_t i = 0; i < sections.size(); i++) {
            const Section& s = sections[i];
            // The whole word must lie inside one section. The first section that holds it takes
            // it, and a later poke to the same address wins.
            if (p.at < s.va || uint64_t{p.at} + 4 > uint64_t{s.va} + s.vsize) continue;
            put32(data[i], p.at - s.va, p.value);
            break;
        }
    }

    // Header: fixed fields, section headers at 0x200, then the names.
    std::vector<uint8_t> out(kSectionHeaders + sections.size() * kSectionHeaderBytes, 0);
    // File offsets of the names. The headers are addressed from kBase, so a section header stores
    // kBase plus this offset.
    std::vector<uint32_t> name_at;
    for (const Section& s : sections) {
        name_at.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), s.name.begin(), s.name.end());
        out.push_back(0);
    }
    // Names shorter than 8 bytes near the end still leave 8 bytes to read.
    out.resize((out.size() + 8 + kFileAlign - 1) / kFileAlign * kFileAlign, 0);
    // Three sections end their headers at 0x200 + 3 * 56 = 0x2A8; with short names after them the
    // total rounds up to 0x1000, where the first section's data starts.
    uint32_t headers_bytes = static_cast<uint32_t>(out.size());

    memcpy(out.data(), "XBEH", 4);
    put32(out, 0x104, kBase);
    put32(out, 0x108, header_size_set_ ? header_size_ : headers_bytes);
    put32(out, 0x10C, 0);  // size of image is not read
    put32(out, 0x11C, static_cast<uint32_t>(sections.size()));
    put32(out, 0x120, kBase + kSectionHeaders);
    // XOR with the same key gives the address back. One flag picks the key here and for the thunk
    // table, so the two always match.
    put32(out, 0x128, entry_ ^ (debug_key_ ? kEntryDebugKey : kEntryRetailKey));
    put32(out, 0x12C, tls_va_);
    put32(out, 0x158, thunk_va_ ^ (debug_key_ ? kDebugKey : kRetailKey));

    for (size_t i = 0; i < sections.size(); i++) {
        const Section& s = sections[i];
        uint32_t raw_at = static_cast<uint32_t>(out.size());
        // Taken before the padding, so the header gives the true length and not the aligned one.
        uint32_t raw_size = static_cast<uint32_t>(data[i].size());
        out.insert(out.end(), data[i].begin(), data[i].end());
        out.resize((out.size() + kFileAlign - 1) / kFileAlign * kFileAlign, 0);
        // Only the header's values change: the data is still stored in its usual place, so the
        // sections after it do not shift.
        if (s.moved) {
            raw_at = s.file_offset;
            raw_size = s.raw_size;
        }
        size_t h = kSectionHeaders + i * kSectionHeaderBytes;
        put32(out, h + 0, s.executable ? 4u : 0u);
        put32(out, h + 4, s.va);
        put32(out, h + 8, s.vsize);
        put32(out, h + 12, raw_at);
        put32(out, h + 16, raw_size);
        put32(out, h + 20, kBase + name_at[i]);
    }

    // Last of all writes, so a field can override any header word, name or section byte.
    for (const Patch& f : fields_) put32(out, f.at, f.value);
    // The default of SIZE_MAX never cuts, and a size beyond the file does not lengthen it.
    if (truncate_ < out.size()) out.resize(truncate_);
    return out;
}

}  // namespace vavodo_test
