// Bind tables, key sampling and posing of the game's skeletons (see
// anim_pose.h). Single precision throughout; no allocation per call.
#include "mods/heroes/anim_pose.h"

#include <cmath>
#include <cstring>

using namespace anim_img;

// Turns the bytes of a skeleton and an animation record into model-space bone positions and
// rotations. rt_pose has set_up bring the bind tables in s_pose up to date, lays each bone's
// sampled keys over its bind and composes the result with the parent's, so a parent has to be
// listed before its children. rt_lowest and rt_stand_low go through rt_pose and overwrite s_pose_Q
// as well. Callers read s_pose_Q before the next pose and set s_pose_noroot before the call it is
// meant for.
float s_pose_Q[128][4];    // not per player: the last pose, read by the composer and the figures
int32_t s_pose_noroot;     // not per player: set by the builders around their calls

namespace {

void normalise(float q[4]) {
    const float l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (l > 0) {
        const float s = std::sqrt(l);
        for (int c = 0; c < 4; c++) q[c] /= s;
    }
}

void conjugate(float out[4], const float q[4]) {
    out[0] = q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = -q[3];
}

// The pose tables of the skeleton set up last, with what tells it apart:
// the image's address and size and a copy of everything rt_binds reads (the
// game frees and allocates images between calls, so another skeleton of the
// same size can arrive at the same address).
constexpr uint32_t kBindBytes = 60;  // bind rows and translation of a bone record
struct PoseTables {
    int32_t par[128];
    // T is the bind translation in model space, BT the same bone's offset from its parent in the
    // parent's bind frame, and Q the rotations of the pose being built.
    float W[128][4], BL[128][4], T[128][3], BT[128][3], Q[128][4];
    const uint8_t* last;
    uint64_t lastlen;
    uint8_t words[12];                  // bone count, records and parents offsets
    uint8_t binds[128][kBindBytes];
    uint8_t parents[128];
    uint32_t n;
    bool valid;
};
PoseTables s_pose;  // not per player: the pose cache of the builders (game thread)

float s_low_P[128][3];  // not per player: rt_lowest's positions

// Where rt_binds reads the skeleton; false when it does not lie in the image.
bool skeleton_at(const ImageView& v, uint32_t& n, uint64_t& records, uint64_t& parents) {
    uint32_t rec, par;
    if (!v.u32(kBoneCount, n) || !v.u32(kBoneRecords, rec) || !v.u32(kParents, par)) return false;
    if (n < 1 || n > kMaxBones) return false;
    // Both offsets count from kHier; they are widened to 64 bits so that a huge value cannot wrap
    // round into the image.
    records = kHier + static_cast<uint64_t>(rec);
    parents = kHier + static_cast<uint64_t>(par);
    return v.fits(records, static_cast<uint64_t>(kBoneRecordSize) * n) && v.fits(parents, n);
}

// The skeleton is the one set up last: same place, same bytes.
bool same_skeleton(const ImageView& v, uint32_t n, uint64_t records, uint64_t parents) {
    if (!s_pose.valid || s_pose.last != v.data || s_pose.lastlen != v.size || s_pose.n != n) return false;
    if (std::memcmp(s_pose.words, v.data + kBoneCount, sizeof s_pose.words) != 0) return false;
    if (std::memcmp(s_pose.parents, v.data + parents, n) != 0) return false;
    for (uint32_t i = 0; i < n; i++)
        if (std::memcmp(s_pose.binds[i], v.data + records + kBoneRecordSize * i + kBindRows, kBindBytes) != 0)
            return false;
    return true;
}

bool set_up(const ImageView& skel) {
    uint32_t count;
    uint64_t records, parents;
    if (!skeleton_at(skel, count, records, parents)) return false;
    if (same_skeleton(skel, count, records, parents)) return true;
    // rt_binds writes straight into the cache, so the old key must stop matching before the tables
    // change; it becomes valid again only after the last copy.
    s_pose.valid = false;
    const uint32_t n = rt_binds(skel.data, skel.size, s_pose.par, s_pose.W, s_pose.BL);
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) skel.f32(records + kBoneRecordSize * i + kBindTranslation + 4 * c, s_pose.T[i][c]);
    for (uint32_t i = 0; i < n; i++) {
        // A root's -1 becomes 0xFFFFFFFF here, so one comparison catches roots and parents out of
        // range.
        const uint32_t p = static_cast<uint32_t>(s_pose.par[i]);
        if (p >= n) {
            std::memcpy(s_pose.BT[i], s_pose.T[i], sizeof s_pose.BT[i]);
            continue;
        }
        // The model-space offset from the parent is turned back by the parent's bind rotation.
        // With a parent turned 90 degrees about z, an offset of (1, 0, 0) becomes (0, -1, 0).
        const float d[3] = {s_pose.T[i][0] - s_pose.T[p][0], s_pose.T[i][1] - s_pose.T[p][1],
                            s_pose.T[i][2] - s_pose.T[p][2]};
        float inv[4];
        conjugate(inv, s_pose.W[p]);
        qrotv(inv, d, s_pose.BT[i]);
    }
    s_pose.last = skel.data;
    s_pose.lastlen = skel.size;
    std::memcpy(s_pose.words, skel.data + kBoneCount, sizeof s_pose.words);
    std::memcpy(s_pose.parents, skel.data + parents, n);
    for (uint32_t i = 0; i < n; i++)
        std::memcpy(s_pose.binds[i], skel.data + records + kBoneRecordSize * i + kBindRows, kBindBytes);
    s_pose.n = n;
    s_pose.valid = true;
    return true;
}

// The segment factor of the sampling rule: t in [t0, t1], 0 for equal times.
float factor(float t, uint32_t t0, uint32_t t1) {
    return t0 < t1 ? (t - static_cast<float>(t0)) / static_cast<float>(t1 - t0) : 0.0f;
}

// The sign flag of a rotation key sits in the same word and must not count as time.
uint32_t key_time(const uint8_t* key) { return (key[0] | key[1] << 8) & kKeyTimeMask; }
int16_t key_word(const uint8_t* key, int i) { return static_cast<int16_t>(key[2 * i] | key[2 * i + 1] << 8); }

}  // namespace

// Turns each bind matrix into a quaternion, then derives the parent-local rotations from the
// finished set. The rows are for row vectors: a 90 degree turn about z has the rows (0, 1, 0),
// (-1, 0, 0), (0, 0, 1), its trace is 1, s is 1.414, and q comes out as (0.707, 0, 0, 0.707).
// Nothing is written when skeleton_at fails.
uint32_t rt_binds(const uint8_t* image, uint64_t size, int32_t* par_out, float (*W_out)[4], float (*BL_out)[4]) {
    const ImageView v{image, size};
    uint32_t n;
    uint64_t records, table;
    if (!skeleton_at(v, n, records, table)) return 0;
    for (uint32_t i = 0; i < n; i++) {
        float m[3][4];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) v.f32(records + kBoneRecordSize * i + kBindRows + 16 * r + 4 * c, m[r][c]);
        float* q = W_out[i];
        const float trace = m[0][0] + m[1][1] + m[2][2];
        // Each branch takes the square root for a component that is large, so that dividing by s
        // stays accurate. A half turn about z has the diagonal (-1, -1, 1) and trace -1; it ends
        // in the last branch with s = 2, z = 1 and w = 0.
        if (trace > 0) {
            const float s = std::sqrt(trace + 1.0f);
            q[0] = s / 2;
            q[1] = (m[1][2] - m[2][1]) / (2 * s);
            q[2] = (m[2][0] - m[0][2]) / (2 * s);
            q[3] = (m[0][1] - m[1][0]) / (2 * s);
        } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
            const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
            q[1] = s / 2;
            q[0] = (m[1][2] - m[2][1]) / (2 * s);
            q[2] = (m[1][0] + m[0][1]) / (2 * s);
            q[3] = (m[2][0] + m[0][2]) / (2 * s);
        } else if (m[1][1] > m[2][2]) {
            const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
            q[2] = s / 2;
            q[0] = (m[2][0] - m[0][2]) / (2 * s);
            q[1] = (m[1][0] + m[0][1]) / (2 * s);
            q[3] = (m[2][1] + m[1][2]) / (2 * s);
        } else {
            const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
            q[3] = s / 2;
            q[0] = (m[0][1] - m[1][0]) / (2 * s);
            q[1] = (m[2][0] + m[0][2]) / (2 * s);
            q[2] = (m[2][1] + m[1][2]) / (2 * s);
        }
        if (q[0] < 0)
            for (int c = 0; c < 4; c++) q[c] = -q[c];
        // The stored parent is one-based: 0 becomes -1, a root, and 1 becomes bone 0.
        par_out[i] = static_cast<int32_t>(v.data[table + i]) - 1;
    }
    // A second pass, because a parent may have a higher index than its child and W_out must be
    // complete.
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t p = static_cast<uint32_t>(par_out[i]);
        if (p < n) {
            float inv[4];
            conjugate(inv, W_out[p]);
            qmulq(BL_out[i], inv, W_out[i]);
            normalise(BL_out[i]);
        } else {
            std::memcpy(BL_out[i], W_out[i], sizeof(float) * 4);
        }
    }
    return n;
}

// The product turns by b first, then by a. All four components are computed before the first is
// stored, which is what allows out to be an input.
void qmulq(float out[4], const float a[4], const float b[4]) {
    const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    const float y = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    const float z = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
    out[0] = w;
    out[1] = x;
    out[2] = y;
    out[3] = z;
}

// Builds q (0, v) q* and drops the scalar part. A q that is not of unit length would also scale v
// by its squared length.
void qrotv(const float q[4], const float v[3], float out[3]) {
    const float p[4] = {0, v[0], v[1], v[2]};
    float inv[4], t[4], r[4];
    conjugate(inv, q);
    qmulq(t, q, p);
    qmulq(r, t, inv);
    out[0] = r[1];
    out[1] = r[2];
    out[2] = r[3];
}

// For the words 0, 0, 16384 z is 0.5, rest is 0.75 and the result is (0.866, 0, 0, -0.5) when the
// flag is clear.
void rt_key_rotation(const uint8_t* key, float out[4]) {
    const float x = key_word(key, 1) / 32768.0f, y = key_word(key, 2) / 32768.0f, z = key_word(key, 3) / 32768.0f;
    // Rounding can push the three components past unit length; w is then taken as 0 instead of the
    // root of a negative number.
    const float rest = 1.0f - x * x - y * y - z * z;
    // The game's palette pass builds a key's matrix so that p·M turns p by the
    // conjugate of (w, x, y, z): that conjugate is the key's rotation.
    out[0] = std::sqrt(rest > 0 ? rest : 0.0f);
    out[1] = -x;
    out[2] = -y;
    out[3] = -z;
    if ((key[0] | key[1] << 8) & kKeySignFlag)
        for (int c = 0; c < 4; c++) out[c] = -out[c];
    normalise(out);
}

int rt_qsample(const uint8_t* keys, uint32_t count, float t, float out[4]) {
    if (count < 1) return 0;
    if (count == 1 || t <= static_cast<float>(key_time(keys))) {
        rt_key_rotation(keys, out);
        return 1;
    }
    for (uint32_t i = 0; i + 1 < count; i++) {
        const uint8_t* k0 = keys + kKeySize * i;
        const uint8_t* k1 = k0 + kKeySize;
        const uint32_t t0 = key_time(k0), t1 = key_time(k1);
        if (!(static_cast<float>(t0) <= t && t <= static_cast<float>(t1))) continue;
        float a[4], b[4];
        rt_key_rotation(k0, a);
        rt_key_rotation(k1, b);
        // Opposite signs describe the same turn but would blend the long way round, so b is
        // brought to a's side.
        if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0)
            for (int c = 0; c < 4; c++) b[c] = -b[c];
        const float f = factor(t, t0, t1);
        for (int c = 0; c < 4; c++) out[c] = (1 - f) * a[c] + f * b[c];
        normalise(out);
        return 1;
    }
    rt_key_rotation(keys + kKeySize * (count - 1), out);
    return 1;
}

// Works as rt_qsample does, with plain linear blending. Keys of 256 at time 0 and 512 at time 100
// give 320 at time 25. A single key has no segment and is answered by the last put.
int rt_sample(const uint8_t* keys, uint32_t count, float t, float out[3]) {
    if (count == 0) return 0;
    const auto put = [out](const uint8_t* k) {
        for (int c = 0; c < 3; c++) out[c] = key_word(k, c + 1);
    };
    if (t <= static_cast<float>(key_time(keys))) {
        put(keys);
        return 1;
    }
    for (uint32_t i = 0; i + 1 < count; i++) {
        const uint8_t* k0 = keys + kKeySize * i;
        const uint8_t* k1 = k0 + kKeySize;
        const uint32_t t0 = key_time(k0), t1 = key_time(k1);
        if (!(static_cast<float>(t0) <= t && t <= static_cast<float>(t1))) continue;
        const float f = factor(t, t0, t1);
        for (int c = 0; c < 3; c++) out[c] = (1 - f) * key_word(k0, c + 1) + f * key_word(k1, c + 1);
        return 1;
    }
    put(keys + kKeySize * (count - 1));
    return 1;
}

// Poses the bones in index order. pos_out needs room for the bone count; s_pose_Q is replaced only
// on success, and its entries past n keep older values.
uint32_t rt_pose(const uint8_t* skel_image, uint64_t skel_size, const uint8_t* anim, uint64_t anim_size, float t,
                 float (*pos_out)[3]) {
    if (!set_up(ImageView{skel_image, skel_size})) return 0;
    const uint32_t n = s_pose.n;
    const ImageView a{anim, anim_size};
    uint32_t tbl;
    if (!a.u32(kTrackTable, tbl) || !a.fits(tbl, 4ull * n)) return 0;
    // A parent listed after its child (damaged data) reads the identity.
    for (uint32_t i = 0; i < n; i++) {
        s_pose.Q[i][0] = 1;
        s_pose.Q[i][1] = s_pose.Q[i][2] = s_pose.Q[i][3] = 0;
        pos_out[i][0] = pos_out[i][1] = pos_out[i][2] = 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        float l[4], o[3];
        // A bone starts from its bind, so one without a track, or with a track that does not fit,
        // stays in its bind relative to its parent.
        std::memcpy(l, s_pose.BL[i], sizeof l);
        std::memcpy(o, s_pose.BT[i], sizeof o);
        uint32_t k = 0;
        a.u32(tbl + 4ull * i, k);
        uint8_t r_count = 0, p_count = 0;
        if (k != 0 && a.u8(k + kTrackRot, r_count) && a.u8(k + kTrackPos, p_count) && a.fits(k, kTrackHead) &&
            a.fits(k + kTrackHead, static_cast<uint64_t>(kKeySize) * (r_count + p_count))) {
            const uint8_t* keys = anim + k + kTrackHead;
            float r[4], p[3];
            // The key's turn is applied on the right, in the bone's own bind frame; retarget_rec
            // undoes exactly this product when it makes keys.
            if (rt_qsample(keys, r_count, t, r)) qmulq(l, s_pose.BL[i], r);
            if (rt_sample(keys + kKeySize * r_count, p_count, t, p)) {
                if (i != 0 || s_pose_noroot == 0) {
                    // Position keys add to the bind offset in steps of 1/256: a word of 320 moves
                    // the bone by 1.25.
                    for (int c = 0; c < 3; c++) o[c] += p[c] / 256.0f;
                } else if (s_pose_noroot == 1) {
                    o[2] += p[2] / 256.0f;
                }
            }
        }
        const uint32_t par = static_cast<uint32_t>(s_pose.par[i]);
        if (par < n) {
            qmulq(s_pose.Q[i], s_pose.Q[par], l);
            normalise(s_pose.Q[i]);
            float moved[3];
            qrotv(s_pose.Q[par], o, moved);
            for (int c = 0; c < 3; c++) pos_out[i][c] = pos_out[par][c] + moved[c];
        } else {
            std::memcpy(s_pose.Q[i], l, sizeof l);
            std::memcpy(pos_out[i], o, sizeof o);
        }
    }
    std::memcpy(s_pose_Q, s_pose.Q, sizeof(float) * 4 * n);
    return n;
}

float rt_lowest(const uint8_t* skel_image, uint64_t skel_size, const uint8_t* anim, uint64_t anim_size, float t) {
    const uint32_t n = rt_pose(skel_image, skel_size, anim, anim_size, t, s_low_P);
    if (n == 0) return 1e9f;
    float low = 1e9f;
    for (uint32_t i = 0; i < n; i++)
        if (s_low_P[i][2] < low) low = s_low_P[i][2];
    return low;
}

float rt_stand_low(const uint8_t* image, uint64_t size) {
    const ImageView v{image, size};
    uint16_t count;
    uint32_t table;
    if (!v.u16(kAnimCount, count) || !v.u32(kAnimTable, table)) return 1e9f;
    uint32_t chosen = 0;
    // Entry 34 exists only from 35 animations on; a zero entry falls through to animation 0.
    if (count >= 35 && !v.u32(table + 4ull * 34, chosen)) return 1e9f;
    if (chosen == 0 && count >= 1 && !v.u32(table, chosen)) return 1e9f;
    // An offset past the image would make size - chosen wrap to a huge size.
    if (chosen == 0 || chosen >= size) return 1e9f;
    return rt_lowest(image, size, image + chosen, size - chosen, 0.0f);
}

uint32_t skel_point_bone(const uint8_t* image, uint64_t size, uint32_t point) {
    const ImageView v{image, size};
    uint32_t skel, count, table, entry, bones, first = 0;
    if (!v.u32(kSkel, skel)) return 0xFFFF;
    const uint64_t block = kHier + static_cast<uint64_t>(skel);
    if (!v.fits(block, 64) || std::memcmp(image + block, "skel", 4) != 0) return 0xFFFF;
    if (!v.u32(block + kSkelPointCount, count) || point >= count) return 0xFFFF;
    if (!v.u32(block + kSkelPointTable, table)) return 0xFFFF;
    // The table offset counts from the skel block, an entry from the table itself; the entry holds
    // a bone count and then the bones.
    const uint64_t at = block + table;
    if (!v.u32(at + 4ull * point, entry) || entry == 0) return 0xFFFF;
    if (!v.u32(at + entry, bones) || bones == 0 || !v.u32(at + entry + 4, first)) return 0xFFFF;
    // Not compared with the skeleton's bone count here; retarget_rec does that before it uses the
    // index.
    return first;
}

int anim_class(uint32_t slot) {
    // Only the low byte counts: slot 297 is 0x129, so it is read as 41 and answers kAnimSpeed.
    switch (slot & 0xFF) {
    case 2: case 3: case 4: case 5: case 9: case 10: case 11: case 15:
        return kAnimMove;
    case 35: case 41: case 42: case 44: case 47: case 57: case 59: case 81: case 82: case 83: case 86: case 87:
    case 88: case 90: case 152: case 153: case 154: case 155: case 191: case 193: case 196: case 197:
        return kAnimSpeed;
    case 43: case 45: case 46: case 48: case 54: case 58: case 60: case 104: case 133: case 134: case 194:
        return kAnimFierce;
    case 55: case 56:
        return kAnimParry;
    case 40: case 144: case 145: case 146: case 147: case 148: case 149:
        return kAnimRanged;
    case 20: case 21:
        return kAnimHit;
    case 27: case 28: case 29: case 30:
        return kAnimKnock;
    case 24:
        return kAnimDeath;
    case 50: case 105:
        return kAnimKick;
    default:
        return kAnimIdle;
    }
}

void anim_pose_reset_for_tests() {
    s_pose = PoseTables{};
    std::memset(s_pose_Q, 0, sizeof s_pose_Q);
    std::memset(s_low_P, 0, sizeof s_low_P);
    s_pose_noroot = 0;
}
