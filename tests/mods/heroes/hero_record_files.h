// Builders of hero records files, shared by the records' tests and the fuzz
// target's seeds: the current form ("MKH3": count, record size, entries of
// a 32-byte key, a have flag and a record) and the legacy one ("MKH1" with 4
// entries, "MKH2" with 7: flags, then records, one more of each than entries).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_test {

constexpr uint32_t kHeroRecordFileBytes = 1059;

// The record every builder below fills for entry i: byte j is (i * 31 + j) + 1,
// low 8 bits, so no two entries' records are equal and none is all zero.
inline std::string hero_record_bytes(uint32_t i) {
    std::string r(kHeroRecordFileBytes, '\0');
    for (uint32_t j = 0; j < kHeroRecordFileBytes; j++) r[j] = static_cast<char>(i * 31 + j + 1);
    return r;
}

inline void put_record_le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>(v >> 8 * i));
}

struct HeroRecordEntry {
    std::string key;  // written NUL-padded into 32 bytes (cut there)
    uint32_t have;
    std::string record;
};

// "MKH3" with `entries`; `count` and `record_size` as written (by default the
// true ones).
inline std::string mkh3_file(const std::vector<HeroRecordEntry>& entries, int64_t count = -1,
                             uint32_t record_size = kHeroRecordFileBytes) {
    std::string out = "MKH3";
    put_record_le32(out, count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    put_record_le32(out, record_size);
    for (const HeroRecordEntry& e : entries) {
        std::string key = e.key;
        key.resize(32, '\0');
        out += key;
        put_record_le32(out, e.have);
        std::string record = e.record;
        record.resize(kHeroRecordFileBytes, '\0');
        out += record;
    }
    return out;
}

// The seven saved skins' keys in file order, each with hero_record_bytes(i)
// and the given flags.
inline std::vector<HeroRecordEntry> seven_entries(uint32_t have = 1) {
    static const char* const kKeys[] = {"tavrin", "mervald", "pellin", "grosk", "seradel", "vaxarath", "grak"};
    std::vector<HeroRecordEntry> entries;
    for (uint32_t i = 0; i < 7; i++) entries.push_back({kKeys[i], have, hero_record_bytes(i)});
    return entries;
}

// A legacy file: "MKH1" (n 4) or "MKH2" (n 7), n + 1 flags, n + 1 records
// (hero_record_bytes(i)); flag i is flags[i] (1 when not given).
inline std::string legacy_file(int n, const std::vector<uint32_t>& flags = {}) {
    std::string out = n == 4 ? "MKH1" : "MKH2";
    for (int i = 0; i <= n; i++) put_record_le32(out, i < static_cast<int>(flags.size()) ? flags[i] : 1);
    for (int i = 0; i <= n; i++) out += hero_record_bytes(static_cast<uint32_t>(i));
    return out;
}

}  // namespace vavodo_test
