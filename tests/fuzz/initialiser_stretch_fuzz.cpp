// Fuzz target of the derived constants built from the image's initialiser
// stretch: the input's bytes as the stretch's start (a buffer of exactly
// their size, so a read past them is a sanitizer report) and its entries as
// the walk. No crash; every row kept keeps the family's rules, checked here
// again from the rows: destinations in the writable data, no word of two
// initialisers, operands in the read-only data or written by an earlier row,
// a group's step only inside a whole group; every entry kept or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "guest/xapi/derived_from_image.h"

using namespace derived_image;

namespace {

void check(bool ok) {
    if (!ok) abort();
}

constexpr size_t kMaxEntries = 64, kMaxBytes = 8192;

bool one_operand(DerivedOp op) { return op != DerivedOp::quotient && op != DerivedOp::product; }

bool same(const DerivedStore& x, const DerivedStore& y) {
    return x.dest == y.dest && x.op == y.op && x.a == y.a && x.b == y.b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    const size_t n = size ? data[at++] % (kMaxEntries + 1) : 0;
    std::vector<WalkedEntry> walked;
    for (size_t i = 0; i < n && at + 2 <= size; i++, at += 2) {
        const uint16_t off = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        walked.push_back({off == 0xFFFF ? 0x00120000u : kStretchStart + off, false});
    }
    const size_t length = size - at > kMaxBytes ? kMaxBytes : size - at;
    std::unique_ptr<uint8_t[]> code(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(code.get(), data + at, length);
    const Family family = derive_family({kStretchStart, code.get(), length}, walked, nullptr, 0);

    std::set<uint32_t> entries;
    for (const WalkedEntry& w : walked) entries.insert(w.address);
    check(family.rows.size() + family.refused.size() == entries.size());
    std::map<uint32_t, const DerivedRow*> rows;
    for (const DerivedRow& r : family.rows) {
        check(entries.count(r.initialiser) == 1);
        check(r.initialiser >= kStretchStart && r.initialiser < kStretchEnd);
        check(!r.stores.empty() && r.stores.size() <= kMaxStores);
        check(rows.emplace(r.initialiser, &r).second);
    }
    for (const Refused& r : family.refused) {
        check(entries.count(r.initialiser) == 1 && !rows.count(r.initialiser));
        check(!reason_text(r).empty());
    }

    // Rows in walk order: each operand read-only or an earlier row's word.
    std::set<uint32_t> written;
    std::map<uint32_t, const DerivedStore*> writer;
    for (const DerivedRow& r : family.rows) {
        for (const DerivedStore& s : r.stores) {
            check(s.dest >= kWritableStart && s.dest <= kWritableLast);
            const uint32_t operands[2] = {s.a, s.b};
            for (size_t i = 0; i < (one_operand(s.op) ? 1u : 2u); i++) {
                const uint32_t o = operands[i];
                check((o >= kReadOnlyStart && o < kWritableStart) || written.count(o));
            }
            // Another row on an overlapping word stores the same (a gap
            // entry and its initialiser), never something else.
            for (uint32_t w = s.dest - 3; w <= s.dest + 3; w++)
                if (auto it = writer.find(w); it != writer.end()) check(same(*it->second, s));
        }
        for (const DerivedStore& s : r.stores) {
            written.insert(s.dest);
            writer[s.dest] = &s;
        }
    }
    // A single store of a group's shape: its group of eight kept whole
    // (through up to the gap filler before it).
    for (const DerivedRow& r : family.rows) {
        if (r.stores.size() != 1 || !group_shaped(r.stores[0])) continue;
        bool whole = false;
        for (uint32_t filler = 0; filler <= kMaxFiller && !whole; filler++)
            for (unsigned k = 0; k < 8 && !whole; k++) {
                const uint32_t body = r.initialiser + filler;
                if (body < kGroupOffsets[k]) continue;
                const uint32_t G = body - kGroupOffsets[k];
                auto first = rows.find(G);
                if (first == rows.end() || first->second->stores.size() != 1) continue;
                const uint32_t S = first->second->stores[0].a, X = first->second->stores[0].dest;
                whole = S >= kGroupPairFirst && S <= kGroupPairLast;
                for (unsigned j = 0; j < 8 && whole; j++) {
                    auto m = rows.find(G + kGroupOffsets[j]);
                    whole = m != rows.end() && m->second->stores.size() == 1 &&
                            fits_group_step(m->second->stores[0], j, S, X);
                }
            }
        check(whole);
    }
    (void)totals_difference(family.totals, expected_totals());
    return 0;
}
