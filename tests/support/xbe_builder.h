// Builds synthetic executable images for layout tests: the header fields the
// loader reads, section headers with names, raw data, a kernel thunk table
// and a TLS directory, plus ways to damage the result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_test {

class XbeBuilder {
public:
    static const uint32_t kBase = 0x00010000;
    static const uint32_t kRetailKey = 0x5B6D40B6;
    static const uint32_t kDebugKey = 0xEFB1F152;
    static const uint32_t kEntryRetailKey = 0xA8FC57AB;
    static const uint32_t kEntryDebugKey = 0x94859D4B;

    // .text 0x11000-0x170000 (executable, 256 bytes of 0xCC then BSS);
    // .rdata 0x170000-0x1E0000 with the thunk table (ordinals 1, 2, 156, 367)
    // at 0x170000 and the TLS directory at 0x170100; .data 0x1E0000-0x6C0000
    // whose first 16 bytes are the TLS template (plus 0x20 zero fill).
    static XbeBuilder typical();
    // The supported release's values, which the start-up checks before it
    // lays an image out: .text 0x11000-0x16FFA0 (executable, 256 bytes of
    // 0xCC then BSS); .rdata from 0x16FFA0 with the kernel import table there
    // (as many entries as the translated game calls through, ordinals 1 on)
    // and the TLS directory at 0x184EDC; .data 0x1D8000-0x8E0000 whose 16
    // bytes at 0x1E0000 are the TLS template (plus 0x20 zero fill); and the
    // routines above it, 0x8E0000-0x8F1000 (not marked executable, so the
    // code range stays that of .text). An image for any test that starts
    // the program.
    static XbeBuilder supported();

    // A section of `vsize` bytes at `va`; `raw` is its file data (may be shorter).
    XbeBuilder& section(const std::string& name, uint32_t va, uint32_t vsize, std::vector<uint8_t> raw = {},
                        bool executable = false);
    // Points section `index`'s raw data elsewhere (file offset, size), as a damaged image would.
    XbeBuilder& raw_location(size_t index, uint32_t file_offset, uint32_t size);
    // Writes a word into the section data that holds `va` (raw data grows as needed).
    XbeBuilder& poke32(uint32_t va, uint32_t value);
    // The thunk table at `va`: ordinal | 0x80000000 for each, then a zero word.
    XbeBuilder& kernel_thunks(uint32_t va, const std::vector<uint32_t>& ordinals);
    // Both the thunk table's and the entry point's keys.
    XbeBuilder& debug_key(bool on = true);
    // The entry point, stored encoded (default: the translated game's, in .text of typical()).
    XbeBuilder& entry_point(uint32_t va);
    // The TLS directory at `va` (in a section) naming template [start, end) and its zero fill.
    XbeBuilder& tls(uint32_t va, uint32_t start, uint32_t end, uint32_t zero_fill);
    // Stored as the header's size-of-headers field instead of the real size.
    XbeBuilder& header_size(uint32_t bytes);
    // Overwrites a u32 of the finished file (offset past the end: appended zeros first).
    XbeBuilder& field32(uint32_t offset, uint32_t value);
    // Leaves guest [lo, hi) out of every section, splitting one that spans it
    // in two of the same name and flags (a poke across the cut is dropped).
    XbeBuilder& cut(uint32_t lo, uint32_t hi);
    // Cuts the finished file to `bytes`.
    XbeBuilder& truncate(size_t bytes);

    std::vector<uint8_t> build() const;

private:
    struct Section {
        std::string name;
        uint32_t va, vsize;
        bool executable;
        std::vector<uint8_t> raw;
        bool moved;
        uint32_t file_offset, raw_size;
    };
    struct Patch {
        uint32_t at, value;
    };
    static std::vector<Section> without(const std::vector<Section>& in, uint32_t lo, uint32_t hi);

    std::vector<Section> sections_;
    std::vector<Patch> pokes_;
    std::vector<Patch> fields_;
    std::vector<Patch> cuts_;  // [at, value): guest ranges left out
    uint32_t thunk_va_ = 0;
    bool debug_key_ = false;
    uint32_t entry_ = 0x000FB71D;
    uint32_t tls_va_ = 0;
    bool header_size_set_ = false;
    uint32_t header_size_ = 0;
    size_t truncate_ = SIZE_MAX;
};

}  // namespace vavodo_test
