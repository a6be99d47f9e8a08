// Attach points of the extra hero's skeleton (see attach_points.h). The
// composer copies his header part (up to and with his "skel" block) into
// its output; the repairs edit that copy, growing it only at the end of the
// header part or at his aiming place, always within the output's room.
#include "mods/heroes/attach_points.h"

#include <cstdlib>
#include <cstring>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "runtime/env.h"

using namespace anim_img;

namespace {

// guest_bone_for's working tables: both skeletons' parents, the bind
// rotations (not kept), his fixed bone map.
struct BoneForTables {
    // Room for 128 bones on each side; guest_bone_for refills these tables on every call, so
    // nothing here carries meaning between calls.
    int32_t hpar[128], gpar[128];
    float W[128][4], BL[128][4];
    int32_t rm[128];
};
BoneForTables s_bone_for;  // not per player: the composer's working tables (game thread)

// The attach points whose bones stand for each other, in the order tried.
const uint32_t kPoints[] = {0, 1, 2, 3, 4, 5, 8};

// Presence is what counts: any non-null answer turns the switch on, whatever its text, so a value
// of 0 does too.
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// Bind translation of bone i; false when the skeleton does not hold it.
bool bind_translation(const ImageView& v, uint32_t i, float out[3]) {
    uint32_t rec;
    if (!v.u32(kBoneRecords, rec)) return false;
    // Widened to 64 bits before adding, so a large record offset or index can't wrap round and
    // pass the bounds check in f32. The index itself isn't compared with the bone count; callers
    // keep it in range.
    const uint64_t at = kHier + static_cast<uint64_t>(rec) + static_cast<uint64_t>(kBoneRecordSize) * i + kBindTranslation;
    return v.f32(at, out[0]) && v.f32(at + 4, out[1]) && v.f32(at + 8, out[2]);
}

// The largest bind height of n bones, at least 0.
float tallest(const ImageView& v, uint32_t n) {
    // Starting from 0 means a skeleton with no readable or positive height answers 0, which
    // guest_bone_for tests for before dividing by the hero's height.
    float top = 0;
    for (uint32_t i = 0; i < n; i++) {
        float t[3];
        if (bind_translation(v, i, t) && t[2] > top) top = t[2];
    }
    return top;
}

// The squared distance is enough because the results are only compared with each other, which
// saves the square root.
float distance2(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// A "skel" block inside a view: its start and the words the repairs read.
struct Skel {
    uint64_t at = 0;
    uint32_t count = 0, table = 0, size = 0;

    bool read(const ImageView& v) {
        uint32_t skel;
        if (!v.u32(kSkel, skel)) return false;
        at = kHier + static_cast<uint64_t>(skel);
        if (!v.fits(at, 64) || std::memcmp(v.data + at, "skel", 4) != 0) return false;
        v.u32(at + kSkelPointCount, count);
        v.u32(at + kSkelPointTable, table);
        v.u32(at + kSkelSize, size);
        return true;
    }
    // Pure arithmetic with no bounds check: the caller compares the point with count and reads
    // through a view or checks the fit first.
    uint64_t entry_at(uint32_t point) const { return at + table + 4ull * point; }
    // A word that does not fit reads as 0, which the aiming repair treats the same as an absent
    // offset.
    uint32_t word(const ImageView& v, uint32_t offset) const {
        uint32_t w = 0;
        v.u32(at + offset, w);
        return w;
    }
};

// The record of `point` in a block: its bones (1..16) and where they are;
// false when the entry is 0 or the record is empty, too long or does not fit.
bool point_record(const ImageView& v, const Skel& s, uint32_t point, uint32_t& bones, uint64_t& first) {
    uint32_t entry;
    if (point >= s.count || !v.u32(s.entry_at(point), entry) || entry == 0) return false;
    // Entries count from the point table, not from the block's start, so append_point has to
    // subtract the same base when it writes one.
    const uint64_t rec = s.at + s.table + entry;
    if (!v.u32(rec, bones) || bones == 0 || bones > kPointMaxBones || !v.fits(rec + 4, 4ull * bones)) return false;
    first = rec + 4;
    return true;
}

// The output being repaired: his header part in out[0, end), room bytes.
struct Output {
    uint8_t* out;
    uint64_t room, end;

    // Built afresh on each call because end moves as the header part grows; a view taken earlier
    // does not reach bytes appended after it.
    ImageView view() const { return {out, end}; }
    // Writes little-endian, and silently drops a write that would pass end. Code that appends must
    // therefore advance end before it fills in the new words.
    void put32(uint64_t at, uint32_t v) {
        if (at + 4 > end) return;
        for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void grow32(uint64_t at, uint32_t by) {
        uint32_t v = 0;
        if (view().u32(at, v)) put32(at, v + by);
    }
};

// Carries the state the repairs share. They run in the order skel_repair gives, and each one that
// grows the header part must leave o.end, his.size and the stored size words in step, since the
// next one relies on them.
struct Repair {
    Output o;
    Skel his, hero;
    ImageView hero_v, his_v;  // the hero's bank and his own
    int skin;

    // The hero's point record appended at the header's end with his bones
    // for it, his entry pointed at it; the bytes appended (0 none).
    uint32_t append_point(uint32_t point, const char* format) {
        uint32_t bones;
        uint64_t first;
        uint32_t entry;
        const ImageView hv = o.view();
        // An entry that is already set is kept. This is also why points 6 and 7, once added by the
        // aiming repair, are passed over by added_points.
        if (!hv.u32(his.entry_at(point), entry) || entry != 0) return 0;
        if (!point_record(hero_v, hero, point, bones, first)) return 0;
        const uint32_t bytes = 4 + 4 * bones;
        if (o.end + bytes > o.room) return 0;
        const uint64_t rec = o.end;
        // The end moves first, otherwise put32 would refuse the writes below. The block's sizes
        // are left alone here: the caller sums the returned bytes and passes them to grow_block.
        o.end += bytes;
        o.put32(rec, bones);
        uint32_t his_first = 0;
        for (uint32_t j = 0; j < bones; j++) {
            uint32_t hero_bone = 0;
            hero_v.u32(first + 4ull * j, hero_bone);
            // The lookup reads his own bank rather than the copy being repaired, so edits already
            // made to the output don't influence which bone is chosen.
            const uint32_t b = guest_bone_for(hero_v.data, hero_v.size, his_v.data, his_v.size, skin, hero_bone);
            if (j == 0) his_first = b;
            o.put32(rec + 4 + 4ull * j, b);
        }
        // Stored relative to the point table. With his.at 0x1000, table 0x40 and the record at
        // 0x1200, the entry is 0x1200 - 0x1040 = 0x1C0, and point_record adds the same base back.
        o.put32(his.entry_at(point), static_cast<uint32_t>(rec - (his.at + his.table)));
        mk_dbg(format, point, bones, his_first);
        return bytes;
    }

    // Updates the block's size word, the hierarchy's size word and the cached size together, so
    // that ends_header holds again for the next repair. Growing by 0 changes nothing.
    void grow_block(uint32_t bytes) {
        o.grow32(his.at + kSkelSize, bytes);
        o.grow32(kHierSize, bytes);
        his.size += bytes;
    }

    // Appending at o.end extends the block only while the block is the last thing in the header
    // part; otherwise the new bytes would lie outside it.
    bool ends_header() const { return his.at + his.size == o.end; }

    void aiming(int mode) {
        if (his.word(o.view(), kSkelAim) != 0 || on("MK_NOAIM")) return;
        const uint32_t h28 = hero.word(hero_v, kSkelAim), h56 = hero.word(hero_v, kSkelAim2),
                       h60 = hero.word(hero_v, kSkelAimEnd);
        // Testing the order before the subtraction keeps the unsigned length from wrapping; an
        // empty or reversed range, or one over 255 bytes, is left out.
        if (h28 == 0 || h60 <= h28 || h60 - h28 > 255) return;
        const uint32_t length = h60 - h28;
        const uint64_t from = hero.at + h28;
        if (!hero_v.fits(from, length)) return;
        const uint32_t g60 = his.word(o.view(), kSkelAimEnd);
        // The second offset is kept as a distance from the first so it can be rebased. With hero
        // offsets 0x80, 0xA0 and 0xC0, length is 64 and second is 32; placed at 0x200 in his block
        // they become 0x200, 0x220 and 0x240.
        const uint32_t second = h56 - h28;
        if (g60 != 0) {
            const uint64_t place = his.at + g60;
            if (g60 >= his.size || place > o.end || o.end + length > o.room) return;
            // The tail moves up first to open a gap of length bytes, with memmove because source
            // and target overlap. Copying the hero's data before this would overwrite what stands
            // there.
            std::memmove(o.out + place + length, o.out + place, o.end - place);
            std::memcpy(o.out + place, hero_v.data + from, length);
            o.end += length;
            o.put32(his.at + kSkelAim, g60);
            o.put32(his.at + kSkelAim2, g60 + second);
            o.put32(his.at + kSkelAimEnd, g60 + length);
            grow_block(length);
            return;
        }
        // The 140 spare bytes cover the rest of this path: 4 bytes copied beyond the range, plus
        // two point records of at most 4 + 4 * 16 = 68 bytes each. The table must hold entries 0
        // to 7 because points 6 and 7 are filled in below.
        if (!ends_header() || his.count <= 7 || hero.count <= 7 || o.end + length + 140 > o.room ||
            mode != kSkelPlay || on("MK_NOAIM2") || !hero_v.fits(from + length, 4) ||
            !o.view().fits(his.entry_at(0), 4ull * 8))
            return;
        const uint32_t old_size = his.size;
        std::memcpy(o.out + o.end, hero_v.data + from, length + 4);
        o.end += length + 4;
        // As the block ends at the header part's end, its size before growing is also the
        // block-relative offset of the first appended byte.
        o.put32(his.at + kSkelAim, old_size);
        o.put32(his.at + kSkelAim2, old_size + second);
        o.put32(his.at + kSkelAimEnd, old_size + length);
        uint32_t added = length + 4;
        for (uint32_t point : {6u, 7u}) added += append_point(point, "[HEROES]   attach point %u: %u bone(s), his %u...\n");
        // One growth for the data and both records together; his.size has to stay at the old value
        // until the last append is done.
        grow_block(added);
        mk_dbg("[HEROES]   the aiming blocks added at his skeleton's end (%u bytes)\n", added);
    }

    void added_points(int mode) {
        // Needs a table reaching point 8, hence more than 8 points on both sides and nine entries
        // that fit. The block must also end the header part, since the records are appended there.
        if (skin < 4 || skin > 15 || mode != kSkelPlay || on("MK_NOPTADD") || !ends_header() || his.count <= 8 ||
            hero.count <= 8 || !o.view().fits(his.entry_at(0), 4ull * 9))
            return;
        uint32_t added = 0;
        for (uint32_t point : {4u, 6u, 7u, 8u})
            added += append_point(point, "[HEROES]   attach point %u added: %u bone(s), his %u...\n");
        grow_block(added);
    }

    void point_12(int mode, uint64_t header_before) {
        const char* slot = mk_getenv("MK_XSLOT");
        if (!slot || std::atoi(slot) != 3 || his.count <= 12 || mode != kSkelPlay) return;
        const ImageView v = o.view();
        uint32_t first_entry, entry12;
        if (!v.u32(his.entry_at(0), first_entry) || first_entry == 0) return;
        // The entry must lie within the header part as it was before any repair grew it, not
        // merely within the present end.
        if (his.entry_at(12) + 4 > header_before || !v.u32(his.entry_at(12), entry12)) return;
        uint32_t take = first_entry;
        if (const char* k = mk_getenv("MK_XENT")) {
            const long from = std::atol(k);
            // Text that is not a number reads as 0 and so picks point 0's entry again; a negative
            // index or one past his table abandons the repair.
            if (from < 0 || static_cast<uint64_t>(from) >= his.count || !v.u32(his.entry_at(static_cast<uint32_t>(from)), take))
                return;
        }
        uint32_t bones = 0, bone = 0;
        uint64_t first;
        if (point_record(v, his, 0, bones, first)) v.u32(first, bone);
        // Only the entry is replaced, so point 12 shares the chosen point's record instead of
        // getting its own, and the header part does not grow.
        o.put32(his.entry_at(12), take);
        mk_dbg("[HEROES]   attach point 12 (was %X) -> point 0's (bone %u)\n", entry12, bone);
    }

    void vaxarath() {
        // The range test comes first because skin indexes s_skins. There is no test of the mode,
        // so unlike the other point repairs this one applies to each of them.
        if (skin < 0 || skin >= kSkinRows || !s_skins[skin].key || std::strcmp(s_skins[skin].key, "vaxarath") != 0 ||
            on("MK_NOPTFIX") || his.count <= 3)
            return;
        const ImageView v = o.view();
        if (!on("MK_NOROOTLOW")) {
            uint32_t n = 0, rec = 0;
            v.u32(kBoneCount, n);
            v.u32(kBoneRecords, rec);
            for (uint32_t i = 0; i < 2 && i < n; i++) {
                const uint64_t at = kHier + static_cast<uint64_t>(rec) + static_cast<uint64_t>(kBoneRecordSize) * i;
                float height, m52;
                // Written as a negated comparison so that a NaN height is skipped too. A height
                // already lowered to 4.3 fails the test, so repeating the repair changes nothing.
                if (!v.f32(at + kBindHeight, height) || !v.f32(at + kBoneMatrix52, m52) || !(height > 5)) continue;
                const float low = 4.3f;
                // Scaled by the same ratio as the height to keep the two in proportion: a height
                // of 8.6 gives a factor of 0.5, so a matrix value of -8.6 becomes -4.3.
                m52 *= low / height;
                std::memcpy(o.out + at + kBindHeight, &low, 4);
                std::memcpy(o.out + at + kBoneMatrix52, &m52, 4);
                mk_dbg("[HEROES]   his root at the heroes' height\n");
            }
        }
        const uint32_t kBones[2][2] = {{2, 10}, {3, 13}};
        for (const auto& pb : kBones) {
            uint32_t bones;
            uint64_t first;
            // Only a record with exactly one bone is changed, and it is overwritten in place, so
            // any other entry pointing at the same record sees the new bone as well.
            if (!point_record(v, his, pb[0], bones, first) || bones != 1) continue;
            o.put32(first, pb[1]);
            mk_dbg("[HEROES]   attach point %u: bone %u\n", pb[0], pb[1]);
        }
    }

    void one_hand(int mode) {
        if (!on("MK_ONEHAND") || mode != kSkelPlay || his.count <= 1) return;
        uint32_t entry1;
        if (!o.view().u32(his.entry_at(1), entry1) || entry1 == 0 || !o.view().fits(his.entry_at(0), 4)) return;
        // Runs after point_12, so a point 12 that took point 0's entry keeps the former record
        // while point 0 moves to point 1's.
        o.put32(his.entry_at(0), entry1);
        mk_dbg("[HEROES]   attach point 0 -> point 1's\n");
    }
};

}  // namespace

uint32_t guest_bone_for(const uint8_t* hero_image, uint64_t hero_size, const uint8_t* his_image, uint64_t his_size,
                        int skin, uint32_t hero_bone) {
    BoneForTables& t = s_bone_for;
    const ImageView hero{hero_image, hero_size}, his{his_image, his_size};
    const uint32_t h = rt_binds(hero_image, hero_size, t.hpar, t.W, t.BL);
    // This second call reuses W and BL, overwriting the hero's rotations; only the parent tables
    // are needed afterwards, and those are separate.
    const uint32_t g = rt_binds(his_image, his_size, t.gpar, t.W, t.BL);
    bool mapped = false;
    if (h && g && skin >= 0 && skin < kSkinRows && s_skins[skin].retarget && s_skins[skin].bone_count) {
        rig_map_fix(t.hpar, h, t.gpar, g, static_cast<const uint8_t*>(s_skins[skin].retarget), s_skins[skin].bone_count,
                    t.rm);
        mapped = true;
    }
    // A shared attach point outranks any measured distance. The first point in the list whose hero
    // bone matches and whose bone on his side exists decides the answer.
    for (uint32_t m : kPoints) {
        const uint32_t hb = skel_point_bone(hero_image, hero_size, m);
        if (hb == 0xFFFF || hb != hero_bone) continue;
        const uint32_t gb = skel_point_bone(his_image, his_size, m);
        if (gb != 0xFFFF && gb < g) return gb;
    }
    if (hero_bone >= h || g == 0) return 0;
    const float hero_top = tallest(hero, h), his_top = tallest(his, g);
    // Brings the hero's position to his size. With tops of 72 and 90, k is 1.25 and a hero bone at
    // (4, 0, 40) is looked for at (5, 0, 50).
    const float k = hero_top == 0 ? 1.0f : his_top / hero_top;
    float target[3];
    if (!bind_translation(hero, hero_bone, target)) return 0;
    for (float& c : target) c *= k;
    // The nearest of his bones from `from` up (only those the map sends to
    // hero_bone when by_map); g when none.
    const auto nearest = [&](uint32_t from, bool by_map) {
        uint32_t best = g;
        float best_d = 0;
        for (uint32_t j = from; j < g; j++) {
            // The map table is read only when by_map is set, and that is asked for only after
            // rig_map_fix filled it; otherwise it may hold an earlier call's values.
            if (by_map && t.rm[j] != static_cast<int32_t>(hero_bone)) continue;
            float p[3];
            if (!bind_translation(his, j, p)) continue;
            const float d = distance2(p, target);
            // The strict comparison leaves a tie with the lower bone index; best == g marks that
            // nothing has been taken yet.
            if (best == g || d < best_d) {
                best = j;
                best_d = d;
            }
        }
        return best;
    };
    if (mapped) {
        const uint32_t j = nearest(0, true);
        if (j < g) return j;
    }
    if (hero_bone >= 2 && g == 1) return 0;
    // Hero bones 0 and 1 may match any of his bones, while higher ones skip his first two, so a
    // limb near the root does not land on them.
    const uint32_t j = nearest(hero_bone <= 1 ? 0 : 2, false);
    return j < g ? j : 0;
}

uint64_t skel_repair(uint8_t* out, uint64_t out_room, uint64_t header_end, const uint8_t* hero_bank, uint64_t hero_len,
                     const uint8_t* his_bank, uint64_t his_len, int skin, int mode) {
    if (!out || header_end > out_room) return header_end;
    Repair r{{out, out_room, header_end}, {}, {}, {hero_bank, hero_len}, {his_bank, his_len}, skin};
    // Both blocks must be readable before anything is written; if either is not, the copy stays
    // untouched and the old end is returned.
    if (!r.his.read(r.o.view()) || !r.hero.read(r.hero_v)) return header_end;
    r.aiming(mode);
    r.added_points(mode);
    r.point_12(mode, header_end);
    r.vaxarath();
    r.one_hand(mode);
    return r.o.end;
}

void attach_points_reset_for_tests() { s_bone_for = BoneForTables{}; }
