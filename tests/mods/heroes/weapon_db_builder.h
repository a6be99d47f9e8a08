// Builds the game's weapons database ("DBDB") from a table of records: the
// header (record count at +12, area start at +16, area end at +24), the
// records from +28 ({u32 field count, {u32 key, u32 value} per field}),
// then a tail after the area. No test framework: the fuzz seeds use it too.
#pragma once
#include <cstdint>
#include <vector>

namespace vavodo_test {

struct DbField {
    uint32_t key, value;
};
using DbRecord = std::vector<DbField>;

// The keys the weapon records use (the database's hash of each name).
constexpr uint32_t kDbWeaponId = 0x465D5F9F;         // WEAPON_ID
constexpr uint32_t kDbMinExtents = 0x31AC43B6;       // WEAPON_MIN_EXTENTS
constexpr uint32_t kDbMaxExtents = 0x92CFEE0E;       // WEAPON_MAX_EXTENTS
constexpr uint32_t kDbNumSamples = 0xE2D4F078;       // WEAPON_NUM_SAMPLES
constexpr uint32_t kDbDamage = 0xAD33AC01;           // WEAPON_DAMAGE
constexpr uint32_t kDbRecords = 28;                  // where the records start

// How the header may lie about the records: the area end moved by
// `end_delta` bytes, the record count by `count_delta`.
struct DbShape {
    int64_t end_delta = 0;
    int64_t count_delta = 0;
    uint32_t tail = 16;  // bytes after the area
};

inline void db_put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The offset of the value of field `field` of record `record`.
inline uint32_t db_value_at(const std::vector<DbRecord>& records, size_t record, size_t field) {
    uint32_t at = kDbRecords;
    for (size_t r = 0; r < record; r++) at += 4 + 8 * static_cast<uint32_t>(records[r].size());
    return at + 4 + 8 * static_cast<uint32_t>(field) + 4;
}

inline std::vector<uint8_t> weapons_db(const std::vector<DbRecord>& records, const DbShape& shape = {}) {
    std::vector<uint8_t> b(kDbRecords, 0);
    b[0] = 'D';
    b[1] = 'B';
    b[2] = 'D';
    b[3] = 'B';
    for (const DbRecord& r : records) {
        const size_t at = b.size();
        db_put32(b, at, static_cast<uint32_t>(r.size()));
        for (size_t i = 0; i < r.size(); i++) {
            db_put32(b, at + 4 + 8 * i, r[i].key);
            db_put32(b, at + 8 + 8 * i, r[i].value);
        }
    }
    const int64_t end = static_cast<int64_t>(b.size()) + shape.end_delta;
    db_put32(b, 12, static_cast<uint32_t>(static_cast<int64_t>(records.size()) + shape.count_delta));
    db_put32(b, 16, kDbRecords);
    db_put32(b, 24, static_cast<uint32_t>(end));
    b.resize(static_cast<size_t>(end > static_cast<int64_t>(b.size()) ? end : static_cast<int64_t>(b.size())) +
                 shape.tail,
             0);
    return b;
}

// A weapon's record: its number, extents, samples and damage (floats as bits).
inline DbRecord weapon_record(uint32_t weapon, uint32_t min_bits, uint32_t max_bits, uint32_t samples,
                              uint32_t damage) {
    return {{kDbWeaponId, weapon},
            {kDbMinExtents, min_bits},
            {kDbMaxExtents, max_bits},
            {kDbNumSamples, samples},
            {kDbDamage, damage}};
}

}  // namespace vavodo_test
