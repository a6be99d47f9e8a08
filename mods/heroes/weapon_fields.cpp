// Weapon fields in the game's weapons database (see weapon_fields.h).
#include "mods/heroes/weapon_fields.h"

#include "mods/heroes/anim_images.h"

namespace {

// The database header; the record area is a packed run of records, each a
// u32 field count and that many {u32 key, u32 value} fields.
constexpr uint64_t kHeaderBytes = 28;
// Byte offsets of u32 header fields: the record count, then the start and end of the record area,
// both measured from the start of the image.
constexpr uint32_t kRecordCount = 12, kAreaStart = 16, kAreaEnd = 24;
constexpr uint32_t kMaxRecords = 4096, kMaxFields = 128, kMaxNames = 3;
constexpr uint64_t kFieldBytes = 8;

bool is_database(const ImageView& db) {
    uint32_t magic;
    return db.u32(0, magic) && magic == 0x42444244u;  // "DBDB"
}

}  // namespace

uint32_t db_name_hash(const char* name) {
    uint32_t h = 0;
    // Bytes are read unsigned, so one above 127 adds its full value. For "AB", 65 becomes h, then
    // 66 & 7 is 2 and h = 65 + 66 + (65 << 2) = 391.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; c++)
        h = h + *c + (h << (*c & 7));
    return h;
}

int db_weapon_fields(const uint8_t* image, uint64_t length, uint32_t weapon, const char* const* names, int count,
                     uint32_t* offsets) {
    if (!names || !offsets || count < 1 || count > static_cast<int>(kMaxNames)) return 0;
    uint32_t hashes[kMaxNames];
    for (int i = 0; i < count; i++) {
        offsets[i] = 0;
        if (!names[i]) return 0;
        hashes[i] = db_name_hash(names[i]);
    }
    const ImageView db{image, length};
    uint32_t records, start, end;
    if (length < kHeaderBytes || !is_database(db) || !db.u32(kRecordCount, records) || !db.u32(kAreaStart, start) ||
        !db.u32(kAreaEnd, end))
        return 0;
    // With start <= end <= length, the unsigned end - at in the walk cannot wrap on its first use.
    if (records > kMaxRecords || records == 0 || start < kHeaderBytes || end < start || end > length) return 0;

    bool found = false;
    uint64_t at = start;
    uint32_t walked = 0;
    for (; walked < records && end - at >= 4; walked++) {
        uint32_t m;
        if (!db.u32(at, m)) return 0;
        const uint64_t fields = at + 4;
        // The size is compared with the bytes left rather than added to the position. Passing this
        // test keeps the next at no greater than end, which the loop condition relies on.
        if (m > kMaxFields || kFieldBytes * m > end - fields) return 0;
        bool mine = false;
        for (uint32_t f = 0; f < m && !mine; f++) {
            uint32_t key, value;
            if (!db.u32(fields + kFieldBytes * f, key) || !db.u32(fields + kFieldBytes * f + 4, value)) return 0;
            mine = key == kWeaponIdKey && value == weapon;
        }
        if (mine) {
            if (found) return 0;  // a second record of the weapon
            found = true;
            for (uint32_t f = 0; f < m; f++) {
                uint32_t key;
                if (!db.u32(fields + kFieldBytes * f, key)) return 0;
                for (int i = 0; i < count; i++) {
                    if (key != hashes[i]) continue;
                    // Zero can stand for "not found yet" because a value's offset is past the
                    // 28-byte header.
                    if (offsets[i]) return 0;  // the field twice
                    offsets[i] = static_cast<uint32_t>(fields + kFieldBytes * f + 4);
                }
            }
        }
        at = fields + kFieldBytes * m;
    }
    // The weapon's offsets count only once the whole area has been walked, so damage after its
    // record still fails the call.
    if (walked != records || at != end || !found) return 0;
    for (int i = 0; i < count; i++)
        if (!offsets[i]) return 0;
    return 1;
}
