// Clip measures and the rotation key codec (see clip_measures.h).
#include "mods/heroes/clip_measures.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pose.h"
#include "runtime/env.h"

using namespace anim_img;

namespace {

// Measures motion and timing in animation clips, and writes rotation keys. The measures made from
// stored keys (root_net, bone_travel, hero_still) and tr_track find their data through track_of,
// while stride_len, swing_peak and npc_weapon_peak pose the skeleton with rt_pose at stepped times
// and compare a bone with bone 0. npc_weapon_peak hands over to swing_peak when no hit entry names
// the bone, and the two share one static buffer, so they must not overlap. strike_map and
// shot_kind stand apart and read no clip.
float s_stride_P[kMaxBones][3];  // not per player: stride_len's pose
float s_swing_P[kMaxBones][3];   // not per player: swing_peak's and npc_weapon_peak's pose

// Key times have 15 bits: from the first 33 ms sample past 32767 on, every
// pose of a clip is its last keys', so later samples add nothing.
constexpr uint32_t kStep = 33;
constexpr uint32_t kLastDistinctSample = 32769;  // the first multiple of 33 above 32767

// Absent and bad are kept apart because tr_track accepts a bone without a track, while the key
// measures fail on both.
enum class TrackState { kAbsent, kFound, kBad };

// Position keys follow the rotation keys directly, so their run starts at keys + kKeySize * rot.
struct Track {
    uint64_t keys = 0;  // offset of the rotation keys in the clip
    uint8_t rot = 0, pos = 0, run3 = 0, run4 = 0;
};

// The bone's track: absent (entry 0), found with its rotation and position
// keys inside the clip, or bad (entry or track outside the clip).
TrackState track_of(const ImageView& clip, uint32_t bone, Track& t) {
    uint32_t table, at;
    if (!clip.u32(kTrackTable, table) || !clip.u32(table + 4ull * bone, at)) return TrackState::kBad;
    if (at == 0) return TrackState::kAbsent;
    if (!clip.fits(at, kTrackHead)) return TrackState::kBad;
    clip.u8(at + kTrackRot, t.rot);
    clip.u8(at + kTrackPos, t.pos);
    clip.u8(at + kTrackRun3, t.run3);
    clip.u8(at + kTrackRun4, t.run4);
    t.keys = at + kTrackHead;
    // Only the first two runs are tested against the clip's size; run3 and run4 are merely
    // reported to the caller.
    if (!clip.fits(t.keys, static_cast<uint64_t>(kKeySize) * (t.rot + t.pos))) return TrackState::kBad;
    return TrackState::kFound;
}

// Component 0 is the time word and 1 to 3 are x, y, z; the cast to 16 bits restores the sign.
int16_t key_component(const uint8_t* key, int i) { return static_cast<int16_t>(key[2 * i] | key[2 * i + 1] << 8); }

void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

int16_t encode_component(float c) {
    const float v = c * 32768.0f;
    // Written as a negated comparison so that NaN lands here too, before it can reach lround.
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;  // NaN writes 0
    // 1.0 scales to 32768, one more than an int16_t holds, so it is stored as 32767.
    if (v >= 32767.0f) return 32767;
    const long r = std::lround(v);
    return static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

// q[0] is not stored, only the three components after the time word; sign chooses between q and
// its conjugate.
void put_components(uint8_t* key, const float q[4], float sign) {
    for (int c = 0; c < 3; c++) put16(key + 2 + 2 * c, static_cast<uint16_t>(encode_component(sign * q[c + 1])));
}

// The bone's position relative to bone 0.
void relative(const float (*P)[3], uint32_t bone, float out[3]) {
    for (int c = 0; c < 3; c++) out[c] = P[bone][c] - P[0][c];
}

float squared_step(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void mq_key(const uint8_t* key, float out[4]) { rt_key_rotation(key, out); }

// A key stores its rotation's conjugate (rt_key_rotation): x, y, z negated,
// and all four once more when w is negative.
void mq_key_encode_exact(uint8_t* key, uint16_t time, const float q[4]) {
    // For q = (0.5, 0.5, 0.5, 0.5) the stored components are -16384 with the flag clear; for w =
    // -0.5 with the same x, y, z they are 16384 with the flag set.
    const bool negative = q[0] < 0;
    put16(key, static_cast<uint16_t>((time & kKeyTimeMask) | (negative ? kKeySignFlag : 0)));
    put_components(key, q, negative ? 1.0f : -1.0f);
}

// A sign flag already set in the key negates all four components on decoding, which is still the
// same rotation.
void mq_key_encode_negated(uint8_t* key, const float q[4]) { put_components(key, q, q[0] < 0 ? 1.0f : -1.0f); }

int tr_track(const uint8_t* clip, uint64_t length, uint32_t bone, float time, float rotation[4], float position[3]) {
    const ImageView c{clip, length};
    Track t;
    const TrackState state = track_of(c, bone, t);
    // This return comes before the outputs are written, so on 0 the caller's arrays keep their old
    // content.
    if (state == TrackState::kBad || (state == TrackState::kFound && (t.run3 != 0 || t.run4 != 0))) return 0;
    // The defaults go in before sampling, since an empty run must leave them standing.
    rotation[0] = 1;
    rotation[1] = rotation[2] = rotation[3] = 0;
    position[0] = position[1] = position[2] = 0;
    if (state == TrackState::kAbsent) return 1;
    rt_qsample(clip + t.keys, t.rot, time, rotation);
    rt_sample(clip + t.keys + static_cast<uint64_t>(kKeySize) * t.rot, t.pos, time, position);
    return 1;
}

int troll_damage_pair(const uint8_t* clip, uint64_t length, uint32_t pair[2]) {
    const ImageView c{clip, length};
    constexpr uint32_t kHitRecordSize = 24, kOpen = 0x204, kClose = 0x1004;
    uint32_t count = 0, times = 0, records = 0, duration = 0;
    if (length < kAnimHeader) return 0;
    if (!c.u32(kHitCount, count) || !c.u32(kHitTimes, times) || !c.u32(kHitRecords, records) ||
        !c.u32(kDuration, duration))
        return 0;
    if (count < 2 || count > 64) return 0;
    if (!c.fits(times, 4ull * count) || !c.fits(records, static_cast<uint64_t>(kHitRecordSize) * count)) return 0;
    uint32_t found[2] = {0, 0}, n = 0;
    for (uint32_t i = 0; i < count; i++) {
        // Reads the data directly, which relies on the fits test above covering all count records.
        if (c.data[records + static_cast<uint64_t>(kHitRecordSize) * i] != 4) continue;
        // n goes on counting past 2 while found does not, so a third match is noticed and refused
        // without writing past the array.
        if (n < 2) found[n] = i;
        n++;
    }
    if (n != 2) return 0;
    uint32_t open, close;
    uint16_t t_open, t_close;
    if (!c.u32(records + static_cast<uint64_t>(kHitRecordSize) * found[0], open) ||
        !c.u32(records + static_cast<uint64_t>(kHitRecordSize) * found[1], close) ||
        !c.u16(times + 4ull * found[0], t_open) || !c.u16(times + 4ull * found[1], t_close))
        return 0;
    // The opening must come strictly before the closing; a closing exactly at the clip's duration
    // is accepted.
    if (open != kOpen || close != kClose || t_open >= t_close || t_close > duration) return 0;
    pair[0] = found[0];
    pair[1] = found[1];
    return 1;
}

int root_net(const uint8_t* clip, uint64_t length, float* x, float* y) {
    *x = *y = 0;
    constexpr uint64_t kShortest = 48;
    if (length < kShortest) return 0;
    const ImageView c{clip, length};
    Track t;
    if (track_of(c, 0, t) != TrackState::kFound || t.pos == 0) return 0;
    const uint8_t* first = clip + t.keys + static_cast<uint64_t>(kKeySize) * t.rot;
    // pos is at least 1 here, so the subtraction cannot wrap. With one key, first and last
    // coincide and the net is 0. An x going from 256 to 1024 gives 768 / 256 = 3.0.
    const uint8_t* last = first + static_cast<uint64_t>(kKeySize) * (t.pos - 1);
    *x = static_cast<float>(key_component(last, 1) - key_component(first, 1)) * (1.0f / 256.0f);
    *y = static_cast<float>(key_component(last, 2) - key_component(first, 2)) * (1.0f / 256.0f);
    return 1;
}

float bone_travel(const uint8_t* clip, uint64_t length, uint32_t bone) {
    const ImageView c{clip, length};
    Track t;
    // -1 means not measurable, as opposed to 0 for a bone that stays put; hero_still depends on
    // the difference.
    if (track_of(c, bone, t) != TrackState::kFound || t.pos == 0) return -1.0f;
    const uint8_t* keys = clip + t.keys + static_cast<uint64_t>(kKeySize) * t.rot;
    if (bone == 0 && mk_getenv("MK_ROOTKEYS")) {
        constexpr uint32_t kLogged = 12;
        // An entry takes at most 29 characters, so twelve of them fit within the 32 reserved for
        // each.
        char line[kLogged * 32 + 1] = "";
        size_t used = 0;
        for (uint32_t i = 0; i < t.pos && i < kLogged; i++) {
            const uint8_t* k = keys + kKeySize * i;
            used += static_cast<size_t>(std::snprintf(line + used, sizeof line - used, " [%u %d %d %d]",
                                                      static_cast<unsigned>((k[0] | k[1] << 8) & kKeyTimeMask),
                                                      key_component(k, 1), key_component(k, 2), key_component(k, 3)));
        }
        mk_dbg("[ROOTK] %u keys:%s\n", static_cast<unsigned>(t.pos), line);
    }
    // Distances are taken from the first key, not summed along the path: x keys 0, 300, 0 give 300
    // here, where root_net gives 0.
    const int16_t x0 = key_component(keys, 1), y0 = key_component(keys, 2);
    float most = 0;
    for (uint32_t i = 1; i < t.pos; i++) {
        const uint8_t* k = keys + kKeySize * i;
        const float dx = static_cast<float>(key_component(k, 1) - x0);
        const float dy = static_cast<float>(key_component(k, 2) - y0);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > most) most = d;
    }
    return most;
}

int hero_still(const uint8_t* hero_clip, const uint8_t* his_clip, uint64_t his_length) {
    uint32_t hero_length = 0;
    // The view is only as long as needed to reach the size word; for a null clip the length stays
    // 0.
    if (hero_clip) ImageView{hero_clip, kEnd + 4}.u32(kEnd, hero_length);
    const float hero = bone_travel(hero_clip, hero_length, 0);
    const float his = bone_travel(his_clip, his_length, 0);
    // With a hero travel of 10, his 41 answers 1 and his 40 answers 0. A hero who stays at 0 is
    // exceeded by any positive travel.
    return hero >= 0 && his > 0 && his > 4.0f * hero ? 1 : 0;
}

float stride_len(const uint8_t* bank, uint64_t length, const uint8_t* clip, uint64_t clip_length, uint32_t bone,
                 uint32_t duration) {
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    // The cap also ends the loop for huge durations, where t could otherwise wrap before passing
    // end.
    const uint32_t end = duration < kLastDistinctSample ? duration : kLastDistinctSample;
    for (uint32_t t = 0; t <= end; t += kStep) {
        const uint32_t n = rt_pose(bank, length, clip, clip_length, static_cast<float>(t), s_stride_P);
        if (n <= bone) return 0;
        for (int c = 0; c < 2; c++) {
            const float v = s_stride_P[bone][c] - s_stride_P[0][c];
            // The first sample seeds both bounds, so a bone that stays far from the root does not
            // have 0 counted into its range.
            if (t == 0 || v < lo[c]) lo[c] = v;
            if (t == 0 || v > hi[c]) hi[c] = v;
        }
    }
    const float x = hi[0] - lo[0], y = hi[1] - lo[1];
    return x > y ? x : y;
}

int swing_peak(const uint8_t* bank, uint64_t length, const uint8_t* clip, uint64_t clip_length, uint32_t bone,
               uint32_t duration, float* peak) {
    *peak = 0;
    // The pose buffer holds kMaxBones rows, so a larger index must be refused before relative
    // reads it.
    if (bone > kMaxBones - 1) return -1;
    if (rt_pose(bank, length, clip, clip_length, 0.0f, s_swing_P) <= bone) return -1;
    if (duration <= 32) {
        *peak = -1;
        return -1;
    }
    // For 1000 ms the bounds are 120 and 920, so the step ends that count run from 132 to 891.
    const float low = 0.12f * static_cast<float>(duration), high = 0.92f * static_cast<float>(duration);
    float previous[3];
    relative(s_swing_P, bone, previous);
    float best = -1;
    uint64_t best_end = 0;
    for (uint64_t t = kStep; static_cast<float>(t) < high; t += kStep) {
        if (t > kLastDistinctSample) {
            // Every later step is still (0): the first one that qualifies
            // counts only when no step has yet.
            if (best < 0) {
                // Jumps by whole steps instead of posing each one. At 400000 ms, low is 48000 and
                // t is 32802: 460 steps lead to 47982, and the loop below moves on to 48015, the
                // first end past low.
                uint64_t first = t;
                if (static_cast<double>(low) > static_cast<double>(t))
                    first += kStep * static_cast<uint64_t>((static_cast<double>(low) - static_cast<double>(t)) / kStep);
                while (static_cast<float>(first) <= low) first += kStep;
                if (static_cast<float>(first) < high) {
                    best = 0;
                    best_end = first;
                }
            }
            break;
        }
        if (rt_pose(bank, length, clip, clip_length, static_cast<float>(t), s_swing_P) <= bone) return -1;
        float now[3];
        relative(s_swing_P, bone, now);
        const float step = squared_step(now, previous);
        // Steps before low are posed as well, because each step needs the sample 33 ms earlier. As
        // best starts at -1, a step without motion still qualifies.
        if (static_cast<float>(t) > low && step > best) {
            best = step;
            best_end = t;
        }
        std::memcpy(previous, now, sizeof previous);
    }
    if (best < 0) {
        *peak = -1;
        return -1;
    }
    *peak = best;
    // Moves from the step's end to its middle: 132 gives 115.5, returned as 115.
    return static_cast<int>(static_cast<float>(best_end) - 16.5f);
}

int npc_weapon_peak(const uint8_t* bank, uint64_t length, const uint8_t* clip, uint64_t clip_length, uint32_t bone,
                    uint32_t duration, float* peak) {
    *peak = 0;
    if (clip_length <= 55 || length <= 75) return -1;
    const ImageView b{bank, length}, c{clip, clip_length};
    uint32_t bones, count, times;
    if (!b.u32(kBoneCount, bones) || bones > kMaxBones || bone >= bones) return -1;
    if (!c.u32(kHitCount, count) || !c.u32(kHitTimes, times) || !c.fits(times, 4ull * count)) return -1;
    bool any = false;
    uint32_t t0 = 0, t1 = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint16_t time, named;
        if (!c.u16(times + 4ull * i, time) || !c.u16(times + 4ull * i + 2, named)) break;
        // Each entry is a 16-bit time followed by the 16-bit bone it names; other bones and times
        // past the duration do not widen the window.
        if (named != bone || time > duration) continue;
        if (!any || time < t0) t0 = time;
        if (!any || time > t1) t1 = time;
        any = true;
    }
    if (!any) return swing_peak(bank, length, clip, clip_length, bone, duration, peak);
    // A single hit time is answered without posing anything, so peak stays 0.
    if (t0 == t1) return t0 > 0 && t0 < duration ? static_cast<int>(t0) : -1;
    constexpr uint32_t kWindowStep = 16;
    if (t1 - t0 < kWindowStep) {
        *peak = -1;
        return -1;
    }
    // The baseline is the pose at t0, so movement before the window does not count.
    if (rt_pose(bank, length, clip, clip_length, static_cast<float>(t0), s_swing_P) <= bone) return -1;
    float previous[3];
    relative(s_swing_P, bone, previous);
    float best = -1;
    uint32_t best_mid = 0;
    const float last = static_cast<float>(t1) + 0.01f;
    // A rest shorter than 16 ms at the end is not measured: a window from 100 to 140 is sampled at
    // 116 and 132, giving midpoints 108 and 124.
    for (uint32_t t = t0 + kWindowStep; static_cast<float>(t) <= last; t += kWindowStep) {
        if (rt_pose(bank, length, clip, clip_length, static_cast<float>(t), s_swing_P) <= bone) return -1;
        float now[3];
        relative(s_swing_P, bone, now);
        const float step = squared_step(now, previous);
        if (step > best) {
            best = step;
            best_mid = t - kWindowStep / 2;
        }
        std::memcpy(previous, now, sizeof previous);
    }
    *peak = best;
    return static_cast<int>(best_mid);
}

uint32_t strike_map(float t, float r, float a, float g, float h, float n) {
    float v;
    // Two straight pieces meet at the strike. With a = 400, g = 300, h = 1000, n = 900, t = 200
    // maps to 150, 700 to 600 and 1000 to 900.
    if (a > 0 && g > 0 && h != 0) {
        if (t <= a)
            v = t * g / a;
        else if (h <= a)
            v = t * r;
        else
            v = (n - g) * (t - a) / (h - a) + g;
    } else {
        v = t * r;
    }
    v += 0.5f;
    if (!(v > 0)) return 0;  // negatives and NaN
    // Converting a float outside the range of uint32_t is undefined in C++, so both ends are
    // caught before the cast.
    if (v >= 4294967040.0f) return 0xFFFFFF00u;  // the largest f32 below 2^32
    return static_cast<uint32_t>(v);
}

int shot_kind(int skin) {
    // A row without a key is refused here, before strcmp would be given a null pointer.
    if (skin < 0 || skin >= kSkins || !s_skins[skin].key) return -1;
    struct Family {
        const char* key;
        int kind;
    };
    static const Family kFamilies[] = {
        {"vaxarath", 1}, {"pellin", 2}, {"nightwarden", 2}, {"orc", 2}, {"brannoc", 2}, {"grak", 3}, {"troll", 3},
    };
    const char* key = s_skins[skin].key;
    for (const Family& f : kFamilies)
        if (std::strcmp(f.key, key) == 0) return f.kind;
    // Without the variable set, this skin ends at -1 like any row not in the table.
    if (std::strcmp(key, "mervald") == 0 && mk_getenv("MK_MERVALD_SHOTSND")) return 0;
    return -1;
}

void clip_measures_reset_for_tests() {
    std::memset(s_stride_P, 0, sizeof s_stride_P);
    std::memset(s_swing_P, 0, sizeof s_swing_P);
}
