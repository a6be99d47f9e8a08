// Easing of composed attack clips (see clip_easing.h).
#include "mods/heroes/clip_easing.h"

#include <algorithm>
#include <cmath>

#include "mods/heroes/anim_images.h"
#include "mods/heroes/clip_measures.h"

using namespace anim_img;

namespace {

// Blends the rotation keys at both ends of a clip toward the first idle key of the same bone.
// mq_ease validates both images, gets from blow_window the span that must stay untouched, and
// turns the room on either side into an ease-in width w and an ease-out width v. It then walks the
// tracks from bone 2 up and rewrites keys inside those widths. The checks that return 0 come
// before the first write, so a refused clip is unchanged.
constexpr uint32_t kIdleClip = 34;
constexpr uint32_t kStrikeEvent = 5;
constexpr uint32_t kEventRecordMin = 16;  // time at +0 .. type at +12
// The game blends into a clip over a few frames; nothing longer needs easing.
constexpr float kEaseShare = 0.12f;
constexpr float kEaseMostMs = 75.0f;
// The blow's own window is kept clear by this margin on both sides.
constexpr int64_t kMarginMs = 20;

bool eased_class(int cls) { return cls == 2 || cls == 3 || cls == 4; }

// The rotation keys of `bone`'s track when the track exists whole inside
// the view (`count` keys from `keys`); false for no track or one outside.
bool rotation_run(const ImageView& v, uint32_t table, uint32_t bone, uint64_t& keys, uint32_t& count) {
    uint32_t at;
    if (!v.u32(table + 4ull * bone, at) || at == 0 || !v.fits(at, kTrackHead)) return false;
    uint8_t rot = 0, pos = 0;
    v.u8(at + kTrackRot, rot);
    v.u8(at + kTrackPos, pos);
    keys = at + kTrackHead;
    count = rot;
    // The position keys must fit as well, although only the rotation run is handed back.
    return v.fits(keys, static_cast<uint64_t>(kKeySize) * (rot + pos));
}

uint16_t key_time(const uint8_t* key) { return static_cast<uint16_t>((key[0] | key[1] << 8) & kKeyTimeMask); }

// The blow's window [e, g] from the hit times and the strike events; false
// when an event record lies outside the clip.
bool blow_window(const ImageView& c, uint32_t duration, int64_t& e, int64_t& g) {
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    uint32_t hits = 0, hit_times = 0;
    c.u32(kHitCount, hits);
    c.u32(kHitTimes, hit_times);
    // These reads are not tested here; mq_ease has already checked that the whole hit table fits.
    for (uint32_t i = 0; i < hits; i++) {
        uint16_t t = 0;
        c.u16(hit_times + 4ull * i, t);
        lo = std::min<int64_t>(lo, t);
        hi = std::max<int64_t>(hi, t);
    }
    uint32_t events = 0, area = 0;
    c.u32(kEvents, events);
    c.u32(kEventArea, area);
    for (uint32_t i = 0; i < events; i++) {
        uint32_t off, time = 0, type = 0;
        if (!c.u32(area + 4ull * i, off)) return false;
        // Event offsets count from the event area, and the sum is 64-bit so that it cannot wrap
        // past the bounds test.
        const uint64_t at = static_cast<uint64_t>(area) + off;
        if (!c.fits(at, kEventRecordMin) || !c.u32(at, time) || !c.u32(at + 12, type)) return false;
        if (type != kStrikeEvent) continue;
        lo = std::min<int64_t>(lo, time);
        hi = std::max<int64_t>(hi, time);
    }
    // Without a hit or strike the window is turned inside out, which leaves both ends full room:
    // at 1000 ms, w and v are both 75.
    if (lo == INT64_MAX) {
        lo = duration;
        hi = 0;
    }
    e = lo;
    g = hi;
    return true;
}

}  // namespace

int mq_ease(uint8_t* clip, uint64_t clip_length, const uint8_t* his_bank, uint64_t his_length, int cls) {
    if (!eased_class(cls) || clip == nullptr) return 0;
    const ImageView c{clip, clip_length};
    const ImageView bank{his_bank, his_length};
    if (clip_length < kAnimHeader || his_length < kHierSize) return 0;
    uint16_t slots = 0;
    uint32_t table = 0, idle_at = 0, bones = 0, duration = 0;
    if (!bank.u16(kAnimCount, slots) || slots <= kIdleClip || !bank.u32(kAnimTable, table) ||
        !bank.u32(table + 4ull * kIdleClip, idle_at) || idle_at == 0 || !bank.fits(idle_at, kAnimHeader))
        return 0;
    if (!bank.u32(kBoneCount, bones) || bones > kMaxBones || !c.u32(kDuration, duration) || duration == 0) return 0;
    const ImageView idle = bank.from(idle_at);
    uint32_t idle_table = 0, clip_table = 0, hits = 0, hit_times = 0;
    idle.u32(kTrackTable, idle_table);
    c.u32(kTrackTable, clip_table);
    c.u32(kHitCount, hits);
    c.u32(kHitTimes, hit_times);
    if (!idle.fits(idle_table, 4ull * bones) || !c.fits(clip_table, 4ull * bones) || !c.fits(hit_times, 4ull * hits))
        return 0;

    int64_t e = 0, g = 0;
    if (!blow_window(c, duration, e, g)) return 0;
    if (bones < 3) return 0;

    const float D = static_cast<float>(duration);
    // A 400 ms clip eases over 48 ms; from 625 ms on, the 75 ms cap holds.
    const float L = std::min(kEaseShare * D, kEaseMostMs);
    // A blow at 60 ms leaves w = 40, and one at 20 ms or earlier leaves 0, which turns the ease-in
    // off.
    const float w = std::min(L, static_cast<float>(std::max<int64_t>(e - kMarginMs, 0)));
    const float v = std::min(L, static_cast<float>(std::max<int64_t>(static_cast<int64_t>(duration) - g - kMarginMs, 0)));

    int rewritten = 0;
    for (uint32_t bone = 2; bone < bones; bone++) {
        uint64_t keys = 0, idle_keys = 0;
        uint32_t count = 0, idle_count = 0;
        if (!rotation_run(c, clip_table, bone, keys, count) || count <= 1) continue;
        if (!rotation_run(idle, idle_table, bone, idle_keys, idle_count) || idle_count < 1) continue;
        float E[4];
        mq_key(idle.data + idle_keys, E);
        for (uint32_t i = 0; i < count; i++) {
            uint8_t* key = clip + keys + static_cast<uint64_t>(kKeySize) * i;
            const float T = key_time(key);
            float f = 1.0f;
            // The next key must also lie before the margin, so the stretch between a changed key
            // and its neighbour stays out of the blow.
            if (w > 0 && T < w && i + 1 < count && key_time(key + kKeySize) <= e - kMarginMs) f = T / w;
            // The mirror case looks at the previous key. Where the two zones overlap, the smaller
            // factor, nearer to idle, wins.
            if (v > 0 && i > 0 && T > D - v && key_time(key - kKeySize) >= g + kMarginMs) f = std::min(f, (D - T) / v);
            if (!(f < 1.0f)) continue;
            float N[4];
            mq_key(key, N);
            // q and -q are the same rotation; flipping to the idle key's side makes the blend take
            // the shorter way.
            if (N[0] * E[0] + N[1] * E[1] + N[2] * E[2] + N[3] * E[3] < 0)
                for (float& q : N) q = -q;
            // A key timed after the clip's duration gives a negative factor, which counts as fully
            // idle.
            const float x = std::max(f, 0.0f);
            // Smoothstep, flat at both ends: 0.25 becomes 0.156 and 0.5 stays 0.5.
            const float s = (3.0f - 2.0f * x) * x * x;
            float P[4];
            for (int k = 0; k < 4; k++) P[k] = E[k] + s * (N[k] - E[k]);
            const float len = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2] + P[3] * P[3]);
            if (len > 0)
                for (float& q : P) q /= len;
            // Only the components change. The time word must survive, because the next key's test
            // reads it through key_time.
            mq_key_encode_negated(key, P);
            rewritten++;
        }
    }
    return rewritten;
}
