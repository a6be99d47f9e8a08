// Animation retargeting: the hero's animation sampled, each bone's change
// from the hero's bind pose carried over to the bone of his that follows it,
// the body turned for some kinds, the root keys copied and scaled, and for
// the falling kinds his lowest point kept where the hero's is.
#include "mods/heroes/anim_retarget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pose.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"

// Converts one hero animation into a newly allocated record for another skeleton. retarget_rec
// loads both binds into s_rt, corrects the bone map with rig_map_fix, samples the hero's pose,
// carries each bone's change from bind over to his bones and writes the quantised keys out as a
// record; the hit, knock and death kinds then pass through rt_ground_fix. The binds must be loaded
// before the map and the turn are worked out, and as the tables are static, conversions cannot
// overlap. A nonzero s_rt_maxnt or s_rt_maxpos raises the cap on samples or position keys to 255.
uint8_t s_rt_maxnt, s_rt_maxpos;  // not per player

namespace {

namespace ai = anim_img;

constexpr uint32_t kBones = ai::kMaxBones;
constexpr uint32_t kSampleCap = 96, kSampleCapRaised = 255;
constexpr uint32_t kPosCap = 64, kPosCapRaised = 255;
// A time word has 15 bits: longer animations cannot be keyed.
constexpr uint32_t kLongestDuration = 32767;
constexpr float kDegree = 0.0174533f, kDegreesPerRadian = 57.29578f;
constexpr float kKickTurn = -0.52359897f;  // 30 degrees clockwise seen from above
constexpr uint32_t kGroundSamples = 64;

// retarget_rec's tables: both skeletons' binds, the fixed bone map, the
// hero's posed rotations and his target rotations of one sample, and his
// quantised local rotations of every sample.
struct RetargetTables {
    // Names starting with h belong to the hero's skeleton, those with g to his; map gives the hero
    // bone that each of his bones follows.
    int32_t hpar[kBones];
    float hW[kBones][4], hBL[kBones][4];
    int32_t gpar[kBones];
    float gW[kBones][4], gBL[kBones][4];
    int32_t map[kBones];
    float Q[kBones][4], Wg[kBones][4];
    int16_t keys[kSampleCapRaised][kBones][3];
};
RetargetTables s_rt;  // not per player

// The ground fix's binds of his skeleton.
struct GroundTables {
    int32_t gpar[kBones];
    float gW[kBones][4], gBL[kBones][4];
};
GroundTables s_gf;  // not per player

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// A parent index as the posing uses it: -1 for a root or a parent not below n.
int32_t parent_of(const int32_t* par, uint32_t n, uint32_t i) {
    const int32_t p = par[i];
    return p >= 0 && static_cast<uint32_t>(p) < n ? p : -1;
}

void conj(const float q[4], float out[4]) {
    out[0] = q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = -q[3];
}
void copy4(const float q[4], float out[4]) { std::memcpy(out, q, 4 * sizeof(float)); }
void normalise(float q[4]) {
    const float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(s > 0.0f)) return;
    const float l = std::sqrt(s);
    for (int c = 0; c < 4; c++) q[c] /= l;
}

// A component of exactly 1 scales to 32768, one more than 16 bits hold, and is stored as 32767.
int16_t clamp16(long v) { return static_cast<int16_t>(std::clamp(v, -32768L, 32767L)); }
int16_t key16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One bone's keys in an image: absent unless its table entry is non-zero
// and the track with all its keys lies inside the image.
struct Track {
    bool present = false;
    const uint8_t* rot = nullptr;
    uint32_t nrot = 0;
    const uint8_t* pos = nullptr;
    uint32_t npos = 0;
};
// The table and track offsets count from the record's start. With 10 rotation keys the position
// keys begin 80 bytes after the first of them.
Track track_of(const ImageView& image, uint64_t record, uint32_t table, uint32_t bone) {
    Track t;
    uint32_t k = 0;
    uint8_t r = 0, p = 0;
    if (!image.u32(record + table + 4ull * bone, k) || k == 0) return t;
    const uint64_t at = record + k;
    if (!image.u8(at + ai::kTrackRot, r) || !image.u8(at + ai::kTrackPos, p) ||
        !image.fits(at, ai::kTrackHead + uint64_t{ai::kKeySize} * (r + p)))
        return t;
    t.present = true;
    t.rot = image.data + at + ai::kTrackHead;
    t.nrot = r;
    t.pos = t.rot + ai::kKeySize * r;
    t.npos = p;
    return t;
}

// The bind translation's z of bone 1, false when the image has none.
bool bone1_height(const ImageView& image, float& z) {
    uint32_t records = 0;
    return image.u32(ai::kBoneRecords, records) &&
           image.f32(uint64_t{ai::kHier} + records + ai::kBoneRecordSize + ai::kBindHeight, z);
}

// The turn about +z for the animation kind, in radians.
float turn_angle(const ImageView& hero, uint32_t h, uint32_t count, uint32_t table, int kind,
                 const uint8_t* bone_map) {
    const RetargetTables& s = s_rt;
    if (const char* v = mk_getenv("MK_RTYAW")) return static_cast<float>(std::atof(v)) * kDegree;
    if (kind == kAnimKick) {
        if (const char* v = mk_getenv("MK_KICKYAW")) return static_cast<float>(std::atof(v)) * kDegree;
        // The maps are compared by address: a copy with the same contents would not get the kick
        // turn.
        const bool turned_skin = bone_map && (bone_map == s_skins[0].retarget || bone_map == s_skins[5].retarget);
        return turned_skin ? kKickTurn : 0.0f;
    }
    if ((kind != kAnimSpeed && kind != kAnimFierce && kind != kAnimParry) || h < 2 ||
        parent_of(s.hpar, h, 1) != 0 || on("MK_RTNOTURN"))
        return 0.0f;
    // Bone 1's facing in the standing pose against its bind.
    float r[4];
    copy4(s.hBL[1], r);
    uint32_t stand = 0, stand_table = 0;
    if (count >= 35 && hero.u32(table + 4ull * 34, stand) && stand &&
        hero.u32(uint64_t{stand} + ai::kTrackTable, stand_table)) {
        const Track t = track_of(hero, stand, stand_table, 1);
        float sample[4];
        if (t.nrot && rt_qsample(t.rot, t.nrot, 0.0f, sample)) qmulq(r, r, sample);
    }
    // Bone 0 contributes its bind only, none of its keys, which takes r from bone 0's frame to
    // model space.
    if (parent_of(s.hpar, h, 0) < 0) qmulq(r, s.hBL[0], r);
    float bind[4], change[4];
    conj(s.hW[1], bind);
    qmulq(change, r, bind);
    const float x[3] = {1, 0, 0};
    float v[3];
    qrotv(change, x, v);
    // The heading of the turned x axis, negated to cancel it: a stance turned 30 degrees
    // counterclockwise gives v = (0.866, 0.5, 0) and an answer of -0.524.
    return -static_cast<float>(rc_atan2(v[1], v[0]));
}

// Rebuilds the record with new position keys for bone 1, so that his lowest point moves about his
// standing height as the hero's does about the hero's, scaled by vscale. Null means that the
// caller keeps the record it has; *size_io changes only on success.
uint8_t* ground_fix(const uint8_t* hero_image, uint64_t hero_size, uint64_t anim_offset, const uint8_t* his_image,
                    uint64_t his_size, const uint8_t* record, uint64_t* size_io, uint32_t duration, float vscale,
                    uint32_t g, uint32_t table) {
    const uint64_t size = *size_io;
    const ImageView rec{record, size};
    float K = 1.0f;
    if (const char* v = mk_getenv("MK_RT_GROUNDK")) K = static_cast<float>(std::atof(v));
    const float m = rt_stand_low(hero_image, hero_size), w = rt_stand_low(his_image, his_size);
    // Written as negated comparisons so that NaN is refused along with the 1e9 of a failed pose.
    if (!(m <= 1e8f) || !(w <= 1e8f) || anim_offset >= hero_size) return nullptr;
    const Track child = track_of(rec, 0, table, 1);
    if (!child.present) return nullptr;
    // The multiply and shift come to about duration / 33: 1000 ms gives 30 + 2 = 32 samples. The +
    // 2 keeps S - 1 above zero, and from 2046 ms on the count stays at 64, the size of the arrays.
    const uint32_t S = duration > 2045 ? kGroundSamples : static_cast<uint32_t>(uint64_t{duration} * 63551 >> 21) + 2;
    const uint8_t* hero_anim = hero_image + anim_offset;
    const uint64_t hero_anim_size = hero_size - anim_offset;
    int16_t keys[kGroundSamples][3];
    uint16_t times[kGroundSamples];
    float D = 0.0f;
    for (uint32_t i = 0; i < S; i++) {
        const float E = static_cast<float>(i) * static_cast<float>(duration) / static_cast<float>(S - 1);
        // The hero goes first: s_pose_Q[0], read below, has to come from the other skeleton's
        // pose.
        const float G = rt_lowest(hero_image, hero_size, hero_anim, hero_anim_size, E);
        const float I = rt_lowest(his_image, his_size, record, size, E);  // leaves his root's rotation
        if (!(G <= 1e8f) || !(I <= 1e8f)) return nullptr;
        // With G - m = 0.1, vscale 0.5, K 1, w = 0.02 and I = -0.3, L is 0.05 + 0.02 + 0.3 = 0.37
        // upwards. The clamp bounds the lift of one sample.
        const float L = std::clamp((G - m) * vscale * K + w - I, -4.0f, 4.0f);
        if (std::fabs(L) > std::fabs(D)) D = L;
        float p[3] = {0, 0, 0};
        if (child.npos) rt_sample(child.pos, child.npos, E, p);
        // The lift in his root's frame, so that bone 1 and all below it rise by L.
        float root[4], lift[3];
        conj(s_pose_Q[0], root);
        const float up[3] = {0, 0, L};
        qrotv(root, up, lift);
        for (int c = 0; c < 3; c++) keys[i][c] = clamp16(std::lround(p[c] + 256.0f * lift[c]));
        times[i] = static_cast<uint16_t>(std::lround(E) & ai::kKeyTimeMask);
    }
    if (std::fabs(D) < 0.15f) return nullptr;

    // Enough for tracks that do not overlap: everything old, the S new keys and the alignment.
    const uint64_t room = size + uint64_t{ai::kKeySize} * S + 16;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(1, room));
    if (!out) return nullptr;
    std::memcpy(out, record, ai::kAnimHeader);
    uint64_t cur = ai::kAnimHeader;
    uint32_t offsets[kBones] = {};
    for (uint32_t j = 0; j < g; j++) {
        uint64_t length = 0;
        if (j == 1) {
            length = ai::kTrackHead + uint64_t{ai::kKeySize} * (child.nrot + S);
            if (cur + length > room) {
                cur = room + 1;
                break;
            }
            out[cur + ai::kTrackRot] = static_cast<uint8_t>(child.nrot);
            out[cur + ai::kTrackPos] = static_cast<uint8_t>(S);
            std::memcpy(out + cur + ai::kTrackHead, child.rot, ai::kKeySize * child.nrot);
            uint8_t* k = out + cur + ai::kTrackHead + ai::kKeySize * child.nrot;
            for (uint32_t i = 0; i < S; i++, k += ai::kKeySize) {
                put16(k, times[i]);
                for (int c = 0; c < 3; c++) put16(k + 2 + 2 * c, static_cast<uint16_t>(keys[i][c]));
            }
        } else {
            uint32_t at = 0;
            rec.u32(table + 4ull * j, at);
            if (!at) continue;
            uint8_t n[4] = {};
            for (uint32_t c = 0; c < 4; c++) rec.u8(uint64_t{at} + c, n[c]);
            // All four bytes at the head count as numbers of keys, so that the track is copied
            // whole, beyond the two kinds read here.
            length = ai::kTrackHead + uint64_t{ai::kKeySize} * (n[0] + n[1] + n[2] + n[3]);
            // A track that does not fit (or tracks that overlap past the room)
            // leave the record as it was.
            if (!rec.fits(at, length) || cur + length > room) {
                cur = room + 1;
                break;
            }
            std::memcpy(out + cur, record + at, length);
        }
        offsets[j] = static_cast<uint32_t>(cur);
        cur += length;
    }
    const uint64_t table_at = (cur + 3) / 4 * 4;
    if (cur > room || table_at + 4ull * g > room) {
        std::free(out);
        return nullptr;
    }
    for (uint32_t j = 0; j < g; j++) put32(out + table_at + 4 * j, offsets[j]);
    const uint32_t end = static_cast<uint32_t>(table_at + 4 * g);
    put32(out + ai::kEnd, end);
    put32(out + ai::kTail, end);
    put32(out + ai::kEventArea, static_cast<uint32_t>(table_at));
    put32(out + ai::kTrackTable, static_cast<uint32_t>(table_at));
    *size_io = end;
    if (on("MK_GAMELOG"))
        mk_dbg("[HEROES]   ground: his lowest point kept to the hero's (his root's child moved up to %.2f)\n",
               static_cast<double>(D));
    return out;
}

}  // namespace

// The first pass settles what each of his bones follows, the second keeps the two hierarchies in
// step. Missing entries and hero indexes out of range become bone 0. Bones go in index order, so a
// parent with a lower index already has its corrected value in map.
void rig_map_fix(const int32_t* hpar, uint32_t h, const int32_t* gpar, uint32_t g, const uint8_t* bone_map,
                 uint32_t bone_map_len, int32_t* map) {
    const bool old = on("MK_RT_OLDMAP");
    const auto wanted = [&](uint32_t i) -> uint32_t { return bone_map && i < bone_map_len ? bone_map[i] : 0; };
    for (uint32_t i = 0; i < g; i++) {
        const uint32_t b = wanted(i);
        map[i] = b < h ? static_cast<int32_t>(b) : 0;
        if (old) continue;
        const int32_t parent = parent_of(gpar, g, i);
        // Bones 0 and 1 follow the hero bone of the same index when the parent index agrees in
        // both skeletons, whatever the table says.
        if (i < std::min(h, 2u) && parent == parent_of(hpar, h, i)) {
            map[i] = static_cast<int32_t>(i);
            continue;
        }
        if (parent < 0) continue;
        // A bone whose child follows a hero bone follows that bone's parent,
        // when it hangs below the hero bone his parent follows.
        for (uint32_t j = i + 1; j < g; j++) {
            if (parent_of(gpar, g, j) != static_cast<int32_t>(i)) continue;
            const uint32_t c = wanted(j);
            if (c >= h) continue;
            const int32_t p = parent_of(hpar, h, c);
            if (p < 0) continue;
            // Say his bones 4, 5, 6 form a chain, 4 follows hero bone 10 and the table gives 12
            // for 6. If the hero's chain is 10, 11, 12, then p is 11, its parent is map[4], and
            // bone 5 gets 11. The first child that fits decides.
            if (parent_of(hpar, h, static_cast<uint32_t>(p)) == map[parent] && p != map[i]) {
                map[i] = p;
                break;
            }
        }
    }
    if (old || on("MK_RT_NOBRANCH") || g < 3) return;
    // Each bone follows a hero bone below the one its parent follows, else its parent's.
    for (uint32_t j = 2; j < g; j++) {
        const int32_t q = parent_of(gpar, g, j);
        if (q < 0) continue;
        int32_t x = map[j];
        bool below = false;
        // Climbs from the followed bone towards the hero's root; the step limit ends the walk
        // should the parents form a loop.
        for (int step = 0; step < 128 && x >= 0 && static_cast<uint32_t>(x) < h; step++) {
            if (x == map[q]) {
                below = true;
                break;
            }
            x = parent_of(hpar, h, static_cast<uint32_t>(x));
        }
        // With the parent on hero bone 11 and the child on another branch, say 20, the child is
        // put on 11 too, so both carry the same change from bind.
        if (!below) map[j] = map[q];
    }
}

// Answers a buffer from calloc that the caller frees, or null when an image, the slot or his
// animation 0 cannot be used or the animation is too long. Hero bones without a usable track keep
// their local bind.
uint8_t* retarget_rec(const uint8_t* hero_image, uint64_t hero_size, uint32_t slot, const uint8_t* his_image,
                      uint64_t his_size, const uint8_t* bone_map, uint32_t bone_map_len, float scale,
                      uint64_t* size_out) {
    RetargetTables& s = s_rt;
    const ImageView hero{hero_image, hero_size}, his{his_image, his_size};
    const uint32_t h = rt_binds(hero_image, hero_size, s.hpar, s.hW, s.hBL);
    const uint32_t g = rt_binds(his_image, his_size, s.gpar, s.gW, s.gBL);
    if (!h || !g) return nullptr;
    uint16_t count = 0;
    uint32_t table = 0, a = 0, his_table = 0, template_at = 0;
    if (!hero.u16(ai::kAnimCount, count) || slot >= count || !hero.u32(ai::kAnimTable, table) ||
        !hero.u32(table + 4ull * slot, a) || !a)
        return nullptr;
    if (!his.u32(ai::kAnimTable, his_table) || !his.u32(his_table, template_at) || !template_at) return nullptr;
    rig_map_fix(s.hpar, h, s.gpar, g, bone_map, bone_map_len, s.map);
    const uint32_t hp0 = skel_point_bone(hero_image, hero_size, 0), hp1 = skel_point_bone(hero_image, hero_size, 1);
    const uint32_t gp0 = skel_point_bone(his_image, his_size, 0), gp1 = skel_point_bone(his_image, his_size, 1);

    // The hero's animation: its header before any of its words is read.
    uint32_t duration = 0, tracks_at = 0;
    if (!hero.fits(a, ai::kAnimHeader) || !hero.u32(uint64_t{a} + ai::kDuration, duration) ||
        !hero.u32(uint64_t{a} + ai::kTrackTable, tracks_at) || !hero.fits(uint64_t{a} + tracks_at, 4ull * h) ||
        !his.fits(template_at, ai::kAnimHeader))
        return nullptr;
    if (duration > kLongestDuration) return nullptr;
    Track tracks[kBones];
    for (uint32_t b = 0; b < h; b++) tracks[b] = track_of(hero, a, tracks_at, b);

    // About one sample per 33 ms: 1000 ms gives u = 30 and N = 31. At least 2 samples keep N - 1
    // from being zero, and u <= 254 keeps N within a byte. With the normal cap a 10000 ms
    // animation gets 96 samples, about 105 ms apart.
    uint32_t u = duration / 33;
    if (u < 2) u = 1;
    if (u > 254) u = 254;
    const uint32_t N = std::min(u + 1, s_rt_maxnt ? kSampleCapRaised : kSampleCap);
    const auto time_of = [&](uint32_t i) {
        return static_cast<float>(i) * static_cast<float>(duration) / static_cast<float>(N - 1);
    };

    const int kind = anim_class(slot);
    const float f = turn_angle(hero, h, count, table, kind, bone_map);
    if (f != 0.0f && on("MK_GAMELOG"))
        mk_dbg("[HEROES]   slot %u: turned %.0f degrees\n", static_cast<unsigned>(slot),
               static_cast<double>(f * kDegreesPerRadian));
    const float Y[4] = {rc_cosf(f / 2), 0, 0, rc_sinf(f / 2)};
    const bool turned = Y[0] < 0.99999f;
    const bool hands = !on("MK_RT_NOHAND");

    for (uint32_t i = 0; i < N; i++) {
        const float t = time_of(i);
        // Positions are not needed here; only rotations are composed, and a parent has to come
        // before its child for its Q to be of the same sample.
        for (uint32_t b = 0; b < h; b++) {
            float l[4];
            copy4(s.hBL[b], l);
            float r[4];
            if (tracks[b].nrot && rt_qsample(tracks[b].rot, tracks[b].nrot, t, r)) qmulq(l, l, r);
            const int32_t p = parent_of(s.hpar, h, b);
            if (p >= 0) {
                qmulq(s.Q[b], s.Q[p], l);
                normalise(s.Q[b]);
            } else {
                copy4(l, s.Q[b]);
            }
        }
        for (uint32_t j = 0; j < g; j++) {
            // The bones of attach points 0 and 1 follow the hero's bones of the same points, past
            // whatever rig_map_fix chose.
            int32_t k = s.map[j];
            if (hands && j == gp0 && hp0 < h)
                k = static_cast<int32_t>(hp0);
            else if (hands && j == gp1 && hp1 < h)
                k = static_cast<int32_t>(hp1);
            if (k < 0 || static_cast<uint32_t>(k) >= h) k = 0;
            // The hero bone's change from its bind, applied to his bind.
            float bind[4], change[4];
            // Working with the change from bind lets the two rigs differ in bind pose: a hero arm
            // turned 40 degrees from its bind turns his arm 40 degrees from his own.
            conj(s.hW[k], bind);
            qmulq(change, s.Q[k], bind);
            qmulq(s.Wg[j], change, s.gW[j]);
            normalise(s.Wg[j]);
            // Bone 0 stays unturned. The others turn together, so in local terms the turn lands on
            // the bones hanging from bone 0 and those deeper down keep their local rotations.
            if (j >= 1 && turned) {
                qmulq(s.Wg[j], Y, s.Wg[j]);
                normalise(s.Wg[j]);
            }
        }
        // A separate loop, since a bone needs its parent's finished target, turn included. O is
        // what is left after the parent's target and his own local bind are taken off, the reverse
        // of rt_pose.
        for (uint32_t j = 0; j < g; j++) {
            float L[4], O[4], back[4];
            const int32_t p = parent_of(s.gpar, g, j);
            if (p >= 0) {
                conj(s.Wg[p], back);
                qmulq(L, back, s.Wg[j]);
            } else {
                copy4(s.Wg[j], L);
            }
            conj(s.gBL[j], back);
            qmulq(O, back, L);
            normalise(O);
            // Keys store no w, and the reader takes it as positive while the flag is clear, so O
            // needs w >= 0.
            if (O[0] < 0)
                for (float& c : O) c = -c;
            // Stored as its conjugate, the way every rotation key is.
            for (int c = 0; c < 3; c++) s.keys[i][j][c] = clamp16(std::lround(-32768.0f * O[c + 1]));
        }
    }

    // The vertical factor: his height against the hero's, when both stand up.
    float d = scale, hero_z = 0, his_z = 0;
    // Heights of 0.9 for him and 1.2 for the hero give 0.75. When either bone 1 lies too close to
    // the ground for a useful ratio, scale is used instead.
    if (h >= 2 && g >= 2 && !on("MK_RT_NOVSCALE") && bone1_height(hero, hero_z) && bone1_height(his, his_z) &&
        hero_z > 0.5f && his_z > 0.2f)
        d = std::clamp(his_z / hero_z, 0.3f, 1.3f);

    const uint32_t pos_cap = s_rt_maxpos ? kPosCapRaised : kPosCap;
    const uint64_t block = ((uint64_t{N} + pos_cap) * ai::kKeySize + 8) * g + 80;
    uint8_t* rec = static_cast<uint8_t*>(std::calloc(1, block));
    if (!rec) return nullptr;
    std::memcpy(rec, his_image + template_at, ai::kAnimHeader);
    const bool oldmap = on("MK_RT_OLDMAP"), noroot = on("MK_RT_NOROOT");
    uint64_t cur = ai::kAnimHeader;
    uint32_t offsets[kBones];
    for (uint32_t j = 0; j < g; j++) {
        uint32_t R = N;
        bool still = true;
        // A bone whose words stay within 2 of its first sample needs one key: 100, 102, 99 is
        // still, 100, 103 is not.
        for (uint32_t i = 1; i < N && still; i++)
            for (int c = 0; c < 3; c++)
                if (std::abs(s.keys[i][j][c] - s.keys[0][j][c]) > 2) still = false;
        if (still) R = 1;
        if (j == 0 && !oldmap && s.map[0] == 0 && tracks[0].nrot == 0) R = 0;
        // Only bones 0 and 1 take over position keys, and a track with more than pos_cap is left
        // out whole, not shortened.
        const Track* root = j < 2 && j < h && !noroot && tracks[j].npos >= 1 && tracks[j].npos <= pos_cap
                                ? &tracks[j]
                                : nullptr;
        const uint32_t P = root ? root->npos : 0;
        offsets[j] = static_cast<uint32_t>(cur);
        rec[cur + ai::kTrackRot] = static_cast<uint8_t>(R);
        rec[cur + ai::kTrackPos] = static_cast<uint8_t>(P);
        uint8_t* k = rec + cur + ai::kTrackHead;
        for (uint32_t l = 0; l < R; l++, k += ai::kKeySize) {
            put16(k, static_cast<uint16_t>(std::lround(time_of(l)) & ai::kKeyTimeMask));
            for (int c = 0; c < 3; c++) put16(k + 2 + 2 * c, static_cast<uint16_t>(s.keys[l][j][c]));
        }
        for (uint32_t q = 0; q < P; q++, k += ai::kKeySize) {
            const uint8_t* from = root->pos + ai::kKeySize * q;
            // The times are the hero's own, so no resampling happens; a z word of 512 with d =
            // 0.75 becomes 384.
            std::memcpy(k, from, 2);
            put16(k + 2, static_cast<uint16_t>(clamp16(std::lround(key16(from + 2) * scale))));
            put16(k + 4, static_cast<uint16_t>(clamp16(std::lround(key16(from + 4) * scale))));
            put16(k + 6, static_cast<uint16_t>(clamp16(std::lround(key16(from + 6) * d))));
        }
        cur = static_cast<uint64_t>(k - rec);
    }
    const uint32_t table_at = static_cast<uint32_t>((cur + 3) / 4 * 4);
    for (uint32_t j = 0; j < g; j++) put32(rec + table_at + 4 * j, offsets[j]);
    const uint32_t end = table_at + 4 * g;
    put32(rec + ai::kDuration, duration);
    put32(rec + ai::kEnd, end);
    put32(rec + ai::kEvents, 0);
    put32(rec + ai::kEventArea, table_at);
    put32(rec + ai::kTrackTable, table_at);
    put32(rec + ai::kTime36, 0xFFFF);
    put32(rec + ai::kTail, end);
    std::memset(rec + ai::kInnerTail, 0, 16);

    uint64_t size = end;
    if ((kind == kAnimHit || kind == kAnimKnock || kind == kAnimDeath) && !on("MK_RT_NOGROUND")) {
        // On success the fix hands over a second buffer with its own size, so the first is freed;
        // on null, rec and size stand unchanged.
        if (uint8_t* fixed = rt_ground_fix(hero_image, hero_size, a, his_image, his_size, rec, &size, duration, d)) {
            std::free(rec);
            rec = fixed;
        }
    }
    if (size_out) *size_out = size;
    return rec;
}

// Checks the input and wraps ground_fix, which has several early returns, so that s_pose_noroot is
// put back to 0 whichever of them is taken.
uint8_t* rt_ground_fix(const uint8_t* hero_image, uint64_t hero_size, uint64_t anim_offset, const uint8_t* his_image,
                       uint64_t his_size, const uint8_t* record, uint64_t* size_io, uint32_t duration, float vscale) {
    if (!record || !size_io) return nullptr;
    const ImageView his{his_image, his_size}, rec{record, *size_io};
    uint32_t g = 0, table = 0;
    if (!his.u32(ai::kBoneCount, g) || g < 2 || g > kBones || duration == 0) return nullptr;
    if (!rec.fits(0, ai::kAnimHeader) || !rec.u32(ai::kTrackTable, table) || !rec.fits(table, 4ull * g))
        return nullptr;
    GroundTables& s = s_gf;
    // The lift is put into bone 0's frame, which is right only for a direct child of bone 0.
    if (rt_binds(his_image, his_size, s.gpar, s.gW, s.gBL) < 2 || parent_of(s.gpar, g, 1) != 0) return nullptr;
    s_pose_noroot = 2;  // bone 0's position keys stay out of every pose of the fix
    uint8_t* out = ground_fix(hero_image, hero_size, anim_offset, his_image, his_size, record, size_io, duration,
                              vscale, g, table);
    s_pose_noroot = 0;
    return out;
}

void anim_retarget_reset_for_tests() {
    std::memset(&s_rt, 0, sizeof s_rt);
    std::memset(&s_gf, 0, sizeof s_gf);
    s_rt_maxnt = s_rt_maxpos = 0;
}
