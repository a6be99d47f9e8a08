// Synthesised and cut clips for trolls and other NPC heroes (see npc_clips.h).
#include "mods/heroes/npc_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/clip_measures.h"
#include "mods/heroes/pack_files.h"
#include "runtime/env.h"

using namespace anim_img;

namespace {

constexpr uint32_t kHitRecordBytes = 24;
constexpr uint32_t kMaxHits = 64;
constexpr uint32_t kMaxKeys = 255;
constexpr uint32_t kMaxTime = 0x7FFF;
constexpr uint32_t kNoTime = 0xFFFF;
constexpr uint32_t kTrollBones = 56;

// npc_attack_slice and troll_attack_wind both build here and return just a size. The bytes read
// through npc_native_clip therefore last until the next call of either, and a call that fails may
// have overwritten them too.
uint8_t s_native_clip[kNativeClipBytes];  // not per player: the cutters' work clip

// The last successful wind-up rewrite's time map.
struct WindPlan {
    // u is the old opening time, d the new one and n the number of 10 ms steps up to u; n 0 means
    // that no rewrite has succeeded yet.
    uint32_t u = 0, n = 0, d = 0;
    float times[402] = {};  // n + 1 new times for 0, 10, ..., u (u <= 4000)
};
// troll_attack_wind replaces it at its very end, so a rewrite that fails leaves the earlier map in
// force.
WindPlan s_plan;  // not per player

float s_pose_P[kMaxBones][3];  // not per player: consecutive poses of the wind-up scan
float s_pose_R[kMaxBones][3];  // not per player

// --- reading ---------------------------------------------------------------

// One bone's track of a clip: its four key runs, all inside the clip.
struct Track {
    uint64_t at = 0;  // 0: the bone has no track
    uint8_t count[4] = {0, 0, 0, 0};
    // The four runs lie back to back after the head, so a run starts behind the keys of those
    // before it: with counts 3, 2, 0, 4, run 3 begins five keys in.
    uint64_t run(int r) const {
        uint64_t o = at + kTrackHead;
        for (int i = 0; i < r; i++) o += static_cast<uint64_t>(kKeySize) * count[i];
        return o;
    }
    uint32_t keys() const { return count[0] + count[1] + count[2] + count[3]; }
};

// The track of `bone`; false when its entry or its keys lie outside the clip.
bool read_track(const ImageView& clip, uint32_t table, uint32_t bone, Track& t) {
    uint32_t at;
    // Cleared first, so that an entry of 0 comes back as success with at 0; callers test t.at to
    // skip a bone without a track.
    t = Track{};
    if (!clip.u32(table + 4ull * bone, at)) return false;
    if (at == 0) return true;
    if (at < kAnimHeader || !clip.fits(at, kTrackHead)) return false;
    t.at = at;
    for (int r = 0; r < 4; r++) clip.u8(at + r, t.count[r]);
    return clip.fits(at + kTrackHead, static_cast<uint64_t>(kKeySize) * t.keys());
}

uint32_t anim_get32_le(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t key_word(const uint8_t* key) { return static_cast<uint16_t>(key[0] | key[1] << 8); }
uint32_t key_time(const uint8_t* key) { return key_word(key) & kKeyTimeMask; }

// A clip's length: the smaller of the bytes given and its size field.
uint64_t clip_bytes(const uint8_t* clip, uint64_t length) {
    uint32_t size = 0;
    if (!ImageView{clip, length}.u32(kEnd, size)) return 0;
    return size < length ? size : length;
}

uint32_t bank_bones(const uint8_t* bank, uint64_t length) {
    uint32_t n = 0;
    ImageView{bank, length}.u32(kBoneCount, n);
    return n;
}

// Clip `index` of a bank: its offset and the bytes from there to the smaller
// of the bank's end and the clip's size field; false when absent or short.
bool bank_clip(const uint8_t* bank, uint64_t length, uint32_t index, ImageView& clip) {
    const ImageView b{bank, length};
    uint16_t count;
    uint32_t table, at;
    if (!b.u16(kAnimCount, count) || index >= count || !b.u32(kAnimTable, table) ||
        !b.u32(table + 4ull * index, at) || at == 0)
        return false;
    // Narrowed to the bank's end and then to the clip's own size field, so reads through the view
    // stay inside what the clip claims for itself.
    const ImageView rest = b.from(at);
    const uint64_t n = clip_bytes(rest.data, rest.size);
    if (n < kAnimHeader) return false;
    clip = rest.sub(0, n);
    return true;
}

uint32_t clip_duration(const ImageView& clip) {
    uint32_t d = 0;
    clip.u32(kDuration, d);
    return d;
}

// --- writing ---------------------------------------------------------------

// A clip being written into a buffer of `cap` bytes; every write past it
// fails the build.
struct Writer {
    uint8_t* data;
    uint64_t cap;
    uint64_t pos = 0;
    bool ok = true;
    bool reserve(uint64_t n) {
        // Compared by subtraction, since pos never exceeds cap while pos + n could wrap. ok stays
        // false after the first failure, so a chain of writes can be checked once at its end.
        if (!ok || n > cap - pos) return ok = false;
        return true;
    }
    // put16 and put32 check no bounds: the position must lie in bytes already taken, or in a
    // buffer known to be filled.
    void put16(uint64_t at, uint16_t v) {
        data[at] = static_cast<uint8_t>(v);
        data[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put32(uint64_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint8_t* take(uint64_t n) {
        if (!reserve(n)) return nullptr;
        // The buffer does not move, so a pointer to a track head stays good while its keys are
        // appended, and the counts can be filled in afterwards.
        uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    void bytes(const uint8_t* src, uint64_t n) {
        if (uint8_t* p = take(n)) std::memcpy(p, src, n);
    }
    void word(uint32_t v) {
        if (uint8_t* p = take(4)) put32(static_cast<uint64_t>(p - data), v);
    }
};

void put_time(uint8_t* key, uint32_t time, uint16_t flag) {
    const uint16_t w = static_cast<uint16_t>((time & kKeyTimeMask) | flag);
    key[0] = static_cast<uint8_t>(w);
    key[1] = static_cast<uint8_t>(w >> 8);
}

// Position key components, false outside the signed 16-bit range.
bool put_position(uint8_t* key, uint32_t time, const float v[3]) {
    put_time(key, time, 0);
    for (int c = 0; c < 3; c++) {
        // Rounds halves upwards, so 2.5 becomes 3 and -2.5 becomes -2. The negated range test
        // below also turns away NaN, and on failure the key may be half written.
        const float r = std::floor(v[c] + 0.5f);
        if (!(r >= -32768.0f && r <= 32767.0f)) return false;
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(r));
        key[2 + 2 * c] = static_cast<uint8_t>(u);
        key[3 + 2 * c] = static_cast<uint8_t>(u >> 8);
    }
    return true;
}

// The header words every built clip ends with: its duration and size, no
// events, the track table at `table`, no header time, and its hit tables.
void finish_header(Writer& w, uint32_t duration, uint32_t table, uint32_t hit_times, uint32_t hits,
                   uint32_t hit_records) {
    // Runs last, because the size is w.pos as it stands, and it overwrites fields that came in
    // with the copied source header. The header must already lie in the buffer.
    w.put32(kDuration, duration);
    w.put32(kEnd, static_cast<uint32_t>(w.pos));
    w.put32(kEvents, 0);
    w.put32(kEventArea, table);
    w.put32(kTrackTable, table);
    w.put32(kTime36, kNoTime);
    w.put32(kTail, hit_times);
    w.put32(kInnerTail, 0);
    w.put32(kHitCount, hits);
    w.put32(kHitTimes, hits ? hit_times : 0);
    w.put32(kHitRecords, hit_records);
}

uint8_t* heap_copy(const uint8_t* data, uint64_t size, uint64_t* size_out) {
    // The caller owns the block and releases it with std::free. size_out is written on success
    // alone; the public builders set it to 0 beforehand.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size));
    if (!out) return nullptr;
    std::memcpy(out, data, size);
    *size_out = size;
    return out;
}

// Eases from 0 to 1 with no slope at either end: 0.25 gives 0.156, 0.5 gives 0.5. x is not
// clamped, so it must lie in 0 to 1.
float smooth(float x) { return (3.0f - 2.0f * x) * x * x; }

// Normalised linear interpolation on the shorter arc.
void nlerp(const float a[4], const float b[4], float w, float out[4]) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same turn, so b is negated when it lies on the far side of a; without this
    // the blend would take the long way round.
    const float sb = dot < 0 ? -1.0f : 1.0f;
    float len = 0;
    for (int c = 0; c < 4; c++) {
        // out may be a itself, as in knock_ground: the dot product is already taken and each
        // component is read before it is replaced.
        out[c] = (1.0f - w) * a[c] + w * sb * b[c];
        len += out[c] * out[c];
    }
    len = std::sqrt(len);
    if (len > 0)
        for (int c = 0; c < 4; c++) out[c] /= len;
}

bool skin_is(int skin, const char* key) {
    return skin >= 0 && skin < kSkins && s_skins[skin].key && std::strcmp(s_skins[skin].key, key) == 0;
}

// --- range copy ------------------------------------------------------------

uint32_t clip_range(const ImageView& clip, uint32_t bones, Writer& w, uint32_t from, uint32_t to, uint32_t first_hit,
                    uint32_t end_hit, uint32_t step) {
    // Cuts from .. to out of the clip and starts it at time 0. A run that has keys gets one at
    // each edge, taken or sampled there, and the source's keys strictly between. The first failure
    // ends the build with 0, leaving partial bytes in the buffer.
    uint32_t table, duration = clip_duration(clip);
    if (!clip.u32(kTrackTable, table) || !(from < to) || to > duration) return 0;
    uint32_t hits = 0, hit_times = 0;
    clip.u32(kHitCount, hits);
    clip.u32(kHitTimes, hit_times);
    // The hits are the half-open range first_hit to end_hit. An empty range skips the table
    // checks, which lets knock_fall pass 0, 0 for a clip cut without hits.
    if (first_hit > end_hit || (end_hit > first_hit && (end_hit > hits || hits > kMaxHits ||
                                                        !clip.fits(hit_times, 4ull * hits))))
        return 0;
    w.bytes(clip.data, kAnimHeader);
    std::vector<uint32_t> entries(bones, 0);
    std::vector<uint32_t> times;
    for (uint32_t b = 0; b < bones && w.ok; b++) {
        Track t;
        if (!read_track(clip, table, b, t)) return 0;
        if (!t.at) continue;
        entries[b] = static_cast<uint32_t>(w.pos);
        uint8_t* head = w.take(kTrackHead);
        if (!head) return 0;
        for (int r = 0; r < 4; r++) {
            const uint8_t* keys = clip.data + t.run(r);
            const uint32_t count = t.count[r];
            uint32_t written = 0;
            if (count == 0) {
                head[r] = 0;
                continue;
            }
            if (r == kTrackRot) {
                // Rotations get keys at the edges, at the source's keys and on a grid from step.
                // From 100 to 130 with step 8 and source keys at 90, 105, 116 and 140 the times
                // are 100, 105, 108, 116, 124, 130.
                times.clear();
                times.push_back(from);
                times.push_back(to);
                for (uint32_t k = 0; k < count; k++) {
                    const uint32_t kt = key_time(keys + kKeySize * k);
                    if (kt > from && kt < to) times.push_back(kt);
                }
                if (step != 0)
                    for (uint64_t s = static_cast<uint64_t>(from) + step; s < to; s += step)
                        times.push_back(static_cast<uint32_t>(s));
                std::sort(times.begin(), times.end());
                times.erase(std::unique(times.begin(), times.end()), times.end());
                // The count is stored in one byte, so a run of more than 255 keys fails the cut
                // rather than being thinned.
                if (times.size() > kMaxKeys) return 0;
                for (uint32_t tm : times) {
                    uint8_t* key = w.take(kKeySize);
                    if (!key) return 0;
                    const uint8_t* exact = nullptr;
                    for (uint32_t k = 0; k < count && !exact; k++)
                        if (key_time(keys + kKeySize * k) == tm) exact = keys + kKeySize * k;
                    // A source key at this very time is copied with its sign flag, so its rotation
                    // bytes stay exactly as they were; rotations at other times are interpolated
                    // and encoded anew.
                    if (exact) {
                        std::memcpy(key, exact, kKeySize);
                        put_time(key, tm - from, key_word(exact) & kKeySignFlag);
                    } else {
                        float q[4];
                        rt_qsample(keys, count, static_cast<float>(tm), q);
                        mq_key_encode_exact(key, static_cast<uint16_t>(tm - from), q);
                    }
                }
                written = static_cast<uint32_t>(times.size());
            } else {
                // The other runs take no grid keys: sampled edges and, between them, the source's
                // keys copied. Counting first lets an oversized run fail before its keys are
                // written.
                uint32_t between = 0;
                for (uint32_t k = 0; k < count; k++) {
                    const uint32_t kt = key_time(keys + kKeySize * k);
                    if (kt > from && kt < to) between++;
                }
                if (between + 2 > kMaxKeys) return 0;
                float v[3];
                uint8_t* key = w.take(kKeySize);
                if (!key) return 0;
                rt_sample(keys, count, static_cast<float>(from), v);
                if (!put_position(key, 0, v)) return 0;
                for (uint32_t k = 0; k < count; k++) {
                    const uint8_t* src = keys + kKeySize * k;
                    const uint32_t kt = key_time(src);
                    if (!(kt > from && kt < to)) continue;
                    if (!(key = w.take(kKeySize))) return 0;
                    std::memcpy(key, src, kKeySize);
                    put_time(key, kt - from, key_word(src) & kKeySignFlag);
                }
                if (!(key = w.take(kKeySize))) return 0;
                rt_sample(keys, count, static_cast<float>(to), v);
                if (!put_position(key, to - from, v)) return 0;
                written = between + 2;
            }
            head[r] = static_cast<uint8_t>(written);
        }
    }
    const uint32_t table_at = static_cast<uint32_t>(w.pos);
    for (uint32_t e : entries) w.word(e);
    const uint32_t hits_at = static_cast<uint32_t>(w.pos);
    for (uint32_t i = first_hit; i < end_hit && w.ok; i++) {
        uint16_t ht = 0, hb = 0;
        clip.u16(hit_times + 4ull * i, ht);
        clip.u16(hit_times + 4ull * i + 2, hb);
        // Hit times are clamped into the cut: from 300 to 500, a hit at 250 becomes 0, one at 420
        // becomes 120 and one at 700 becomes 200.
        const uint32_t rel = ht < from ? 0 : ht - from > to - from ? to - from : ht - from;
        if (uint8_t* p = w.take(4)) {
            w.put16(static_cast<uint64_t>(p - w.data), static_cast<uint16_t>(rel));
            w.put16(static_cast<uint64_t>(p - w.data) + 2, hb);
        }
    }
    if (!w.ok) return 0;
    finish_header(w, to - from, table_at, hits_at, end_hit - first_hit, 0);
    return static_cast<uint32_t>(w.pos);
}

}  // namespace

uint8_t* npc_native_clip() { return s_native_clip; }

uint32_t npc_clip_range(const uint8_t* bank, uint64_t bank_length, const uint8_t* clip, uint64_t clip_length,
                        uint8_t* out, uint64_t out_size, uint32_t from, uint32_t to, uint32_t first_hit,
                        uint32_t end_hit, uint32_t step) {
    if (!bank || !clip || !out || bank_length <= 75 || clip_length <= 63) return 0;
    const uint32_t bones = bank_bones(bank, bank_length);
    if (bones == 0 || bones > kMaxBones) return 0;
    // The cap holds for a larger out as well. out must not overlap clip, which is still being read
    // while the result is written.
    Writer w{out, out_size < kNativeClipBytes ? out_size : kNativeClipBytes};
    return clip_range(ImageView{clip, clip_length}, bones, w, from, to, first_hit, end_hit, step);
}

// --- NPC attack cut --------------------------------------------------------

namespace {

// The combo clips of the skins whose attacks are cut out of them.
bool combo_clip(int skin, uint32_t index) {
    struct Combos {
        const char* key;
        uint32_t clips[5];
    };
    static const Combos kCombos[] = {
        {"pellin", {41, 43}},         {"tavrin", {41, 43}},          {"grak", {41, 43, 69}},
        {"grakcap", {41, 43, 172}},   {"troll", {41, 43, 45, 113}},  {"grosk", {41, 42, 43, 45, 69}},
        {"seradel", {66}},            {"elvenwarrior", {66}},
    };
    // Lists shorter than five are padded with 0 by the language, so 0 has to be excluded or clip 0
    // would match for the skins with a short list.
    for (const Combos& c : kCombos)
        if (skin_is(skin, c.key))
            for (uint32_t clip : c.clips)
                if (clip != 0 && clip == index) return true;
    return false;
}

// Clip 41 of these skins alternates two blows per pair of hits.
bool paired_clip41(int skin) {
    return skin_is(skin, "pellin") || skin_is(skin, "grak") || skin_is(skin, "grakcap") || skin_is(skin, "grosk");
}

}  // namespace

// Cuts one attack out of a combo clip into s_native_clip and returns its size; n counts the
// attacks, and start receives the source time at which the cut begins. 0 means that the clip is no
// combo or its hits give no usable window.
uint32_t npc_attack_slice(int skin, uint32_t his_clip_index, uint32_t n, const uint8_t* his_bank, uint64_t his_length,
                          const uint8_t* clip, uint64_t clip_length, uint32_t* start) {
    if (start) *start = 0;
    if (!combo_clip(skin, his_clip_index) || !his_bank || !clip || clip_length < kAnimHeader || his_length <= 75)
        return 0;
    const ImageView c{clip, clip_length};
    const uint32_t duration = clip_duration(c), bones = bank_bones(his_bank, his_length);
    uint32_t hits = 0, hit_times = 0;
    c.u32(kHitCount, hits);
    c.u32(kHitTimes, hit_times);
    if (duration < 1 || duration > kMaxTime || bones == 0 || bones > kMaxBones || hits < 2 || hits > kMaxHits ||
        !c.fits(hit_times, 4ull * hits))
        return 0;
    uint32_t time[kMaxHits];
    for (uint32_t i = 0; i < hits; i++) {
        uint16_t t = 0;
        c.u16(hit_times + 4ull * i, t);
        time[i] = t;
    }
    uint32_t first = 0, end = hits;
    if (hits % 2 == 0 && (his_clip_index == 66 || (his_clip_index == 41 && paired_clip41(skin)))) {
        // The hits count as pairs when each pair rises and begins no earlier than the one before
        // ended: 100, 200, 200, 300 passes, 100, 250, 200, 300 does not, and then all hits stay in
        // one cut.
        bool pairs = true;
        for (uint32_t i = 0; i < hits && pairs; i += 2)
            pairs = time[i] < time[i + 1] && (i == 0 || time[i] >= time[i - 1]);
        if (pairs) {
            // n wraps round the pairs: with six hits there are three, and n 4 picks pair 1, hits 2
            // and 3.
            first = 2 * (n % (hits / 2));
            end = first + 2;
        }
    }
    uint32_t v = time[first], w = time[first];
    for (uint32_t i = first; i < end; i++) {
        if (time[i] > duration) return 0;
        v = std::min(v, time[i]);
        w = std::max(w, time[i]);
    }
    if (!(v < w)) return 0;
    uint32_t to = std::min(w + 200, duration);
    uint32_t from = v >= 180 ? v - 180 : 0;
    // A neighbouring hit inside the margin moves the edge to the midpoint: with v 500 and the
    // previous hit at 400, from goes from 320 to 450, so that the other blow stays out.
    if (first > 0 && time[first - 1] >= from) from = (v + time[first - 1]) / 2;
    if (end < hits && time[end] <= to) to = (w + time[end]) / 2;
    // Fails when the previous hit falls on v itself, as the midpoint is then v and no lead-in
    // remains.
    if (!(from < v && to >= w)) return 0;
    constexpr uint32_t kCutStep = 8;
    const uint32_t size = npc_clip_range(his_bank, his_length, clip, clip_length, s_native_clip, kNativeClipBytes, from,
                                         to, first, end, kCutStep);
    if (size && start) *start = from;
    return size;
}

// Gives the new clip his own two damage hits: the time, the word after it and the hit record are
// copied over its pair, first to first and second to second. The new clip needs a pair of its own,
// since nothing is inserted.
int troll_native_damage(uint8_t* new_clip, uint64_t new_length, const uint8_t* his_clip, uint64_t his_length) {
    uint32_t mine[2], his[2];
    if (!new_clip || !his_clip || !troll_damage_pair(new_clip, new_length, mine) ||
        !troll_damage_pair(his_clip, his_length, his))
        return 0;
    const ImageView h{his_clip, his_length}, n{new_clip, new_length};
    uint32_t h_times, h_records, n_times, n_records;
    if (!h.u32(kHitTimes, h_times) || !h.u32(kHitRecords, h_records) || !n.u32(kHitTimes, n_times) ||
        !n.u32(kHitRecords, n_records))
        return 0;
    for (int k = 0; k < 2; k++) {
        std::memcpy(new_clip + n_times + 4ull * mine[k], his_clip + h_times + 4ull * his[k], 4);
        std::memcpy(new_clip + n_records + static_cast<uint64_t>(kHitRecordBytes) * mine[k],
                    his_clip + h_records + static_cast<uint64_t>(kHitRecordBytes) * his[k], kHitRecordBytes);
    }
    return 1;
}

// --- the troll's wind-up ---------------------------------------------------

namespace {

constexpr uint32_t kWindStep = 10;
constexpr uint32_t kWindMaxOpen = 4000;
constexpr int kWindWiden = 3;
constexpr uint32_t kWindInsertStep = 8;

// The largest movement of bones 1 to 55 relative to bone 0 between two poses.
float largest_move(const float (*a)[3], const float (*b)[3]) {
    float most = 0;
    for (uint32_t bone = 1; bone < kTrollBones; bone++) {
        float d2 = 0;
        for (int c = 0; c < 3; c++) {
            // Bone 0 is taken out of both poses, so travel of the whole figure does not count as
            // movement.
            const float d = (a[bone][c] - a[0][c]) - (b[bone][c] - b[0][c]);
            d2 += d * d;
        }
        most = std::max(most, std::sqrt(d2));
    }
    return most;
}

// Bones moved between the poses at t0 and t1; false when posing fails.
bool move_between(const uint8_t* bank, uint64_t length, const ImageView& clip, uint32_t t0, uint32_t t1, float* move) {
    if (rt_pose(bank, length, clip.data, clip.size, static_cast<float>(t0), s_pose_R) != kTrollBones ||
        rt_pose(bank, length, clip.data, clip.size, static_cast<float>(t1), s_pose_P) != kTrollBones)
        return false;
    *move = largest_move(s_pose_P, s_pose_R);
    return true;
}

// The plan for a clip opening at u; false when the wind-up is not slow
// anywhere (or nothing can be measured).
bool plan_wind(const uint8_t* bank, uint64_t length, const ImageView& clip, uint32_t u, uint32_t close,
               WindPlan& plan) {
    // v becomes the fastest whole step from 0 to the second damage hit and is the yardstick for
    // slowness; with close 237 the scan ends at 230.
    float v = 0, move;
    for (uint32_t t = kWindStep; t <= close; t += kWindStep) {
        if (!move_between(bank, length, clip, t - kWindStep, t, &move)) return false;
        v = std::max(v, move);
    }
    if (!(v > 0)) return false;
    const uint32_t n = (u + kWindStep - 1) / kWindStep;
    float factor[kWindMaxOpen / kWindStep], widened[kWindMaxOpen / kWindStep];
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t t0 = k * kWindStep, t1 = std::min(t0 + kWindStep, u);
        if (!move_between(bank, length, clip, t0, t1, &move)) return false;
        // A short last step is scaled to a full one: 1.4 moved in 7 ms counts as 2.0.
        const float per_step = move * static_cast<float>(kWindStep) / static_cast<float>(t1 - t0);
        // Steps at 80 percent of v or more keep their length and slower ones shrink in proportion,
        // down to a quarter. With v 10, moves of 8, 4 and 1 give 1, 0.5 and 0.25.
        factor[k] = std::min(1.0f, std::max(0.25f, per_step / (0.8f * v)));
    }
    // Each step takes the largest factor within three steps to either side, so slow steps close to
    // a quick movement are not hurried. It needs its own array: written back into factor, a
    // maximum would spread along the row.
    for (uint32_t k = 0; k < n; k++) {
        widened[k] = 0;
        for (int j = static_cast<int>(k) - kWindWiden; j <= static_cast<int>(k) + kWindWiden; j++)
            if (j >= 0 && j < static_cast<int>(n)) widened[k] = std::max(widened[k], factor[j]);
    }
    plan.u = u;
    plan.n = n;
    plan.times[0] = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t t0 = k * kWindStep, t1 = std::min(t0 + kWindStep, u);
        plan.times[k + 1] = plan.times[k] + static_cast<float>(t1 - t0) * widened[k];
    }
    const float end = plan.times[n];
    // The new opening must be a whole time above 0 and earlier than u; otherwise nothing was
    // shortened and there is no plan.
    const long d = std::lround(end);
    if (!(d > 0 && static_cast<uint32_t>(d) < u)) return false;
    plan.d = static_cast<uint32_t>(d);
    // Scaled slightly so that the last entry falls on the rounded d: an end of 158.4 is scaled by
    // 158 / 158.4.
    for (uint32_t k = 1; k <= n; k++) plan.times[k] *= static_cast<float>(plan.d) / end;
    return true;
}

float wind_map(const WindPlan& plan, float t) {
    // From the opening on, time is only shifted: with u 300 and d 200, 350 becomes 250.
    if (t >= static_cast<float>(plan.u)) return static_cast<float>(plan.d) + (t - static_cast<float>(plan.u));
    if (t <= 0) return 0;
    uint32_t k = static_cast<uint32_t>(t / kWindStep);
    if (k >= plan.n) k = plan.n - 1;
    const float t0 = static_cast<float>(k * kWindStep);
    // The last step may be shorter than 10, so its end is u; dividing by a full step would stop
    // short of times[n].
    const float t1 = static_cast<float>(std::min((k + 1) * kWindStep, plan.u));
    const float f = t1 > t0 ? (t - t0) / (t1 - t0) : 0;
    return plan.times[k] + f * (plan.times[k + 1] - plan.times[k]);
}

uint32_t mapped_time(const WindPlan& plan, uint32_t t) {
    return static_cast<uint32_t>(std::floor(wind_map(plan, static_cast<float>(t)) + 0.5f));
}

// One run of a track rewritten on the plan: times mapped and kept
// increasing; for the rotation and position runs, a key crossing u gets the
// pose at u placed at D first (and, for rotations, every 8 ms after).
bool wind_run(const WindPlan& plan, const uint8_t* keys, uint32_t count, int run, Writer& w, uint8_t* count_out) {
    uint32_t written = 0;
    int64_t last = -1;
    auto emit = [&](uint32_t time) -> uint8_t* {
        // Shortened times can round to the same value: 10 and 12 at a factor of 0.25 both become
        // 3, and the second is moved to 4. last starts at -1 so that a first key at 0 stays there.
        if (static_cast<int64_t>(time) <= last) time = static_cast<uint32_t>(last + 1);
        if (time > kMaxTime || written >= kMaxKeys) return nullptr;
        uint8_t* key = w.take(kKeySize);
        if (!key) return nullptr;
        last = time;
        written++;
        // The time may have been moved, so callers read it back from the key instead of using what
        // they asked for.
        put_time(key, time, 0);
        return key;
    };
    for (uint32_t k = 0; k < count; k++) {
        const uint8_t* src = keys + kKeySize * k;
        const uint32_t t = key_time(src);
        // The map bends at u, so interpolating straight from a key before it to a key after it
        // would miss the pose of the opening. A source key exactly on u needs no extra one.
        if (k > 0 && (run == kTrackRot || run == kTrackPos) && key_time(src - kKeySize) < plan.u && t > plan.u) {
            // Positions get the one key at u. Rotations go on every 8 until t: with u 300, d 200
            // and t 320 the extra keys come from 300, 308 and 316 and stand at 200, 208 and 216.
            for (uint32_t s = plan.u; s == plan.u || (run == kTrackRot && s < t); s += kWindInsertStep) {
                uint8_t* key = emit(plan.d + (s - plan.u));
                if (!key) return false;
                if (run == kTrackRot) {
                    float q[4];
                    rt_qsample(keys, count, static_cast<float>(s), q);
                    mq_key_encode_exact(key, static_cast<uint16_t>(key_time(key)), q);
                } else {
                    float v[3];
                    rt_sample(keys, count, static_cast<float>(s), v);
                    if (!put_position(key, key_time(key), v)) return false;
                }
            }
        }
        uint8_t* key = emit(mapped_time(plan, t));
        if (!key) return false;
        // Saved because the copy below overwrites the time word; the source's sign flag is then
        // put back with it.
        const uint32_t time = key_time(key);
        std::memcpy(key, src, kKeySize);
        put_time(key, time, key_word(src) & kKeySignFlag);
    }
    *count_out = static_cast<uint8_t>(written);
    return true;
}

}  // namespace

// Copies his attack clip into s_native_clip with the slow parts before the first damage hit
// shortened; what follows keeps its pace. The track table and hit tables are rebuilt, and the size
// is returned, or 0 with the two open times at 0.
uint32_t troll_attack_wind(const uint8_t* his_bank, uint64_t his_length, const uint8_t* clip, uint64_t clip_length,
                           uint32_t* old_open, uint32_t* new_open) {
    if (old_open) *old_open = 0;
    if (new_open) *new_open = 0;
    if (!his_bank || !clip || his_length < 76) return 0;
    const uint64_t length = clip_bytes(clip, clip_length);
    if (length < kAnimHeader || length > kNativeClipBytes) return 0;
    const ImageView c{clip, length};
    const uint32_t duration = clip_duration(c);
    uint32_t pair[2], times = 0, table = 0, hits = 0, records = 0;
    if (duration > kMaxTime || !troll_damage_pair(clip, length, pair)) return 0;
    c.u32(kHitTimes, times);
    c.u32(kHitRecords, records);
    c.u32(kHitCount, hits);
    c.u32(kTrackTable, table);
    uint16_t u16open = 0, u16close = 0;
    c.u16(times + 4ull * pair[0], u16open);
    c.u16(times + 4ull * pair[1], u16close);
    const uint32_t u = u16open, close = u16close;
    if (u < 1 || u > kWindMaxOpen || close < kWindStep) return 0;
    if (rt_pose(his_bank, his_length, clip, length, 0, s_pose_P) != kTrollBones) return 0;
    WindPlan plan;
    if (!plan_wind(his_bank, his_length, c, u, close, plan)) return 0;
    const uint32_t bones = bank_bones(his_bank, his_length);
    if (bones > kMaxBones) return 0;
    Writer w{s_native_clip, kNativeClipBytes};
    w.bytes(clip, kAnimHeader);
    std::vector<uint32_t> entries(bones, 0);
    for (uint32_t b = 0; b < bones; b++) {
        Track t;
        if (!read_track(c, table, b, t)) return 0;
        if (!t.at) continue;
        entries[b] = static_cast<uint32_t>(w.pos);
        uint8_t* head = w.take(kTrackHead);
        if (!head) return 0;
        const uint64_t head_at = static_cast<uint64_t>(head - w.data);
        for (int r = 0; r < 4; r++) {
            uint8_t n = 0;
            if (!wind_run(plan, clip + t.run(r), t.count[r], r, w, &n)) return 0;
            w.data[head_at + r] = n;
        }
    }
    const uint32_t table_at = static_cast<uint32_t>(w.pos);
    for (uint32_t e : entries) w.word(e);
    const uint32_t times_at = static_cast<uint32_t>(w.pos);
    for (uint32_t i = 0; i < hits && w.ok; i++) {
        uint16_t ht = 0, hb = 0;
        c.u16(times + 4ull * i, ht);
        c.u16(times + 4ull * i + 2, hb);
        if (uint8_t* p = w.take(4)) {
            // Hits go through the same map as the keys, so they stay on their poses; the one at u
            // lands on d.
            const uint32_t m = std::min(mapped_time(plan, ht), 0xFFFFu);
            w.put16(static_cast<uint64_t>(p - w.data), static_cast<uint16_t>(m));
            w.put16(static_cast<uint64_t>(p - w.data) + 2, hb);
        }
    }
    const uint32_t records_at = static_cast<uint32_t>(w.pos);
    // Hits keep their number and order, so the records are copied unchanged and still match by
    // index.
    if (w.ok && hits) w.bytes(clip + records, static_cast<uint64_t>(kHitRecordBytes) * hits);
    if (!w.ok) return 0;
    finish_header(w, duration + plan.d - u, table_at, times_at, hits, records_at);
    s_plan = plan;
    if (old_open) *old_open = u;
    if (new_open) *new_open = plan.d;
    return static_cast<uint32_t>(w.pos);
}

float troll_wind_map(float t) {
    // Before the first successful rewrite times pass through unchanged.
    if (s_plan.n == 0) return t;
    return wind_map(s_plan, t);
}

// --- knock, ground and throw clips ----------------------------------------

namespace {

constexpr uint32_t kFallClip = 25, kIdleClip = 34, kGroundClip = 27;
// kFallEnd is the time in clip 25 where knock_fall ends its cut and knock_ground takes the lying
// pose.
constexpr uint32_t kFallEnd = 2200, kIdleLength = 1166;
constexpr uint32_t kKnockLongest = 2000;

// The hero's clip duration, 0 when its header does not fit.
uint32_t hero_duration(const uint8_t* hero_clip, uint64_t hero_length) {
    if (!hero_clip || hero_length < kAnimHeader) return 0;
    return clip_duration(ImageView{hero_clip, hero_length});
}

// The hero's root position (key units) at `time`.
bool hero_root(const uint8_t* hero_clip, uint64_t hero_length, float time, float pos[3]) {
    float q[4];
    return tr_track(hero_clip, hero_length, 0, time, q, pos) != 0;
}

// The fall retimed to the hero's h ms, bone 0 following the hero's root.
uint8_t* knock_fall(const ImageView& fall, const uint8_t* his_bank, uint64_t his_length, const uint8_t* hero_clip,
                    uint64_t hero_length, uint32_t h, uint64_t* size_out) {
    // The cut, made without grid keys, goes to a buffer of its own, so s_native_clip is untouched.
    // Each key is then retimed in place: with h 1100 a key at 1000 moves to 500.
    std::vector<uint8_t> buffer(kNativeClipBytes);
    const uint32_t size = npc_clip_range(his_bank, his_length, fall.data, fall.size, buffer.data(), buffer.size(), 0,
                                         kFallEnd, 0, 0, 0);
    if (!size) return nullptr;
    const ImageView c{buffer.data(), size};
    uint32_t table = 0;
    c.u32(kTrackTable, table);
    for (uint32_t b = 0; b < kTrollBones; b++) {
        Track t;
        if (!read_track(c, table, b, t)) return nullptr;
        if (!t.at) continue;
        for (int r = 0; r < 4; r++)
            for (uint32_t k = 0; k < t.count[r]; k++) {
                uint8_t* key = buffer.data() + t.run(r) + kKeySize * k;
                const uint32_t time =
                    static_cast<uint32_t>(std::floor(static_cast<float>(key_time(key)) * h / kFallEnd + 0.5f));
                put_time(key, time, key_word(key) & kKeySignFlag);
                // For the root's position, x and y come from the hero at the new time, while z
                // stays the troll's own, read before the key is rewritten.
                if (b != 0 || r != kTrackPos) continue;
                float root[3];
                if (!hero_root(hero_clip, hero_length, static_cast<float>(time), root)) return nullptr;
                float v[3] = {root[0], root[1], 0};
                int16_t z;
                if (!c.i16(static_cast<uint64_t>(key - buffer.data()) + 6, z)) return nullptr;
                v[2] = z;
                // put_position stores the time without a flag, so the flag is saved and put back.
                const uint16_t flag = key_word(key) & kKeySignFlag;
                if (!put_position(key, time, v)) return nullptr;
                put_time(key, time, flag);
            }
    }
    Writer w{buffer.data(), size};
    w.put32(kDuration, h);
    return heap_copy(buffer.data(), size, size_out);
}

// Lying (slots 28, 29) or getting up (30): K keys per run over h ms.
uint8_t* knock_ground(uint32_t slot, const ImageView& fall, const ImageView& idle, const uint8_t* hero_clip,
                      uint64_t hero_length, uint32_t h, uint64_t* size_out) {
    // Keys stand about 8 ms apart, with one at both ends: h 2000, the longest allowed, gives 251,
    // which still fits the count byte, and h 1 gives 2, so K - 1 is never 0 below.
    const uint32_t K = (h + 7) / 8 + 1;
    const uint64_t track_bytes = kTrackHead + 2ull * K * kKeySize;
    // Sized exactly for the header, 56 tracks and the track table, which is why the takes below go
    // without a check for null.
    std::vector<uint8_t> buffer(kAnimHeader + kTrollBones * (track_bytes + 4));
    Writer w{buffer.data(), buffer.size()};
    w.bytes(fall.data, kAnimHeader);
    std::vector<uint32_t> entries(kTrollBones, 0);
    for (uint32_t b = 0; b < kTrollBones; b++) {
        entries[b] = static_cast<uint32_t>(w.pos);
        uint8_t* head = w.take(kTrackHead);
        head[kTrackRot] = head[kTrackPos] = static_cast<uint8_t>(K);
        head[kTrackRun3] = head[kTrackRun4] = 0;
        uint8_t* rot = w.take(K * kKeySize);
        uint8_t* pos = w.take(K * kKeySize);
        for (uint32_t k = 0; k < K; k++) {
            const uint32_t time = static_cast<uint32_t>(std::floor(static_cast<float>(k) * h / (K - 1) + 0.5f));
            const float p = static_cast<float>(time) / static_cast<float>(h);
            float qa[4], pa[3], qb[4], pb[3], qi[4], pi[3];
            float i = 0;
            // Getting up begins by blending, over the first tenth, from the lying pose at 2200 to
            // the pose at 1450, without playing the fall between them.
            if (slot == 30 && p < 0.1f) {
                if (!tr_track(fall.data, fall.size, b, kFallEnd, qa, pa) ||
                    !tr_track(fall.data, fall.size, b, 1450, qb, pb))
                    return nullptr;
                const float s = smooth(p / 0.1f);
                nlerp(qa, qb, s, qa);
                for (int c = 0; c < 3; c++) pa[c] += s * (pb[c] - pa[c]);
            } else {
                float at = kFallEnd;
                if (slot == 30 && p < 0.66f) {
                    const float y = (p - 0.1f) / 0.56f;
                    // The fall then runs backwards from 1450 to 850, half eased and half at even
                    // speed; midway, at p 0.38, it stands at 1150.
                    at = 1450.0f - 600.0f * (0.5f * smooth(y) + 0.5f * y);
                } else if (slot == 30) {
                    // The last third holds the pose at 850 while the idle pose is blended in: p
                    // 0.83 gives i 0.5.
                    at = 850.0f;
                    i = smooth((p - 0.66f) / 0.34f);
                }
                if (!tr_track(fall.data, fall.size, b, at, qa, pa)) return nullptr;
            }
            // Bones 26 to 49 start towards idle earlier, from p 0.3. The larger weight is taken so
            // that they never fall behind the rest, and both weights reach 1 at the end.
            if (slot == 30 && b >= 26 && b <= 49 && p > 0.3f) i = std::max(i, smooth((p - 0.3f) / 0.7f));
            if (!tr_track(idle.data, idle.size, b, 0, qi, pi)) return nullptr;
            float q[4], v[3];
            nlerp(qa, qi, i, q);
            for (int c = 0; c < 3; c++) v[c] = pa[c] + i * (pi[c] - pa[c]);
            // The root's x and y are the hero's, so the troll lies where the hero's clip has it; z
            // comes from the blend.
            if (b == 0) {
                float root[3];
                if (!hero_root(hero_clip, hero_length, static_cast<float>(time), root)) return nullptr;
                v[0] = root[0];
                v[1] = root[1];
            }
            mq_key_encode_exact(rot + kKeySize * k, static_cast<uint16_t>(time), q);
            if (!put_position(pos + kKeySize * k, time, v)) return nullptr;
        }
    }
    const uint32_t table_at = static_cast<uint32_t>(w.pos);
    for (uint32_t e : entries) w.word(e);
    if (!w.ok) return nullptr;
    finish_header(w, h, table_at, static_cast<uint32_t>(w.pos), 0, 0);
    return heap_copy(buffer.data(), w.pos, size_out);
}

}  // namespace

// Builds a heap clip of the hero clip's length for slots 27 to 30, or gives nullptr when the bank
// is not laid out as expected: 56 bones, clip 25 at least 2200 long, clip 34 exactly 1166.
uint8_t* troll_knock_clip(uint32_t slot, const uint8_t* hero_clip, uint64_t hero_length, const uint8_t* his_bank,
                          uint64_t his_length, uint64_t* size_out) {
    if (size_out) *size_out = 0;
    if (!size_out || slot < 27 || slot > 30 || mk_getenv("MK_TROLL_LEGACY_KNOCK")) return nullptr;
    const uint32_t h = hero_duration(hero_clip, hero_length);
    ImageView fall, idle;
    uint16_t clips = 0;
    ImageView{his_bank, his_length}.u16(kAnimCount, clips);
    if (h < 1 || h > kKnockLongest || bank_bones(his_bank, his_length) != kTrollBones || clips < 35 ||
        !bank_clip(his_bank, his_length, kFallClip, fall) || !bank_clip(his_bank, his_length, kIdleClip, idle) ||
        clip_duration(fall) <= kFallEnd - 1 || clip_duration(idle) != kIdleLength)
        return nullptr;
    if (slot == 27) return knock_fall(fall, his_bank, his_length, hero_clip, hero_length, h, size_out);
    return knock_ground(slot, fall, idle, hero_clip, hero_length, h, size_out);
}

// Makes a still clip for slot 28 or 29 of a bank that has none there: one rotation and one
// position key per track, the pose at the end of clip 27, held for the hero clip's duration.
uint8_t* ground_clip(uint32_t slot, int skin, const uint8_t* hero_clip, uint64_t hero_length, const uint8_t* his_bank,
                     uint64_t his_length, uint64_t* size_out) {
    if (size_out) *size_out = 0;
    if (!size_out || (slot != 28 && slot != 29) || skin < 0 || skin >= kSkins || skin_is(skin, "vaxarath") ||
        mk_getenv("MK_LEGACY_GROUND") || (s_pools[skin].flags && std::strchr(s_pools[skin].flags, 'n')))
        return nullptr;
    const ImageView bank{his_bank, his_length};
    const uint32_t bones = bank_bones(his_bank, his_length);
    const uint32_t h = hero_duration(hero_clip, hero_length);
    uint16_t clips = 0;
    uint32_t table = 0, own = 1;
    bank.u16(kAnimCount, clips);
    bank.u32(kAnimTable, table);
    ImageView fall;
    if (bones < 1 || bones > kMaxBones || clips <= slot || !bank.u32(table + 4ull * slot, own) || own != 0 ||
        !bank_clip(his_bank, his_length, kGroundClip, fall) || h < 1 || h > kMaxTime)
        return nullptr;
    const uint32_t end = clip_duration(fall);
    uint32_t fall_table = 0;
    fall.u32(kTrackTable, fall_table);
    std::vector<uint8_t> buffer(kAnimHeader + bones * (kTrackHead + 2 * kKeySize + 4));
    Writer w{buffer.data(), buffer.size()};
    w.bytes(fall.data, kAnimHeader);
    std::vector<uint32_t> entries(bones, 0);
    for (uint32_t b = 0; b < bones; b++) {
        Track t;
        if (!read_track(fall, fall_table, b, t)) return nullptr;
        // A bone without a track stays without one, except the root, which needs a track to carry
        // the hero's position.
        if (!t.at && b != 0) continue;
        entries[b] = static_cast<uint32_t>(w.pos);
        uint8_t* head = w.take(kTrackHead);
        head[kTrackRot] = head[kTrackPos] = 1;
        head[kTrackRun3] = head[kTrackRun4] = 0;
        uint8_t* rot = w.take(kKeySize);
        uint8_t* pos = w.take(kKeySize);
        float q[4] = {1, 0, 0, 0}, v[3] = {0, 0, 0};
        const uint8_t* rots = fall.data + t.run(kTrackRot);
        const uint8_t* last = t.count[kTrackRot] ? rots + kKeySize * (t.count[kTrackRot] - 1u) : nullptr;
        // Nothing turns after the last key, so when it is not past the end its bytes are the final
        // pose and are copied; otherwise the rotation is sampled at the end.
        if (last && key_time(last) <= end) {
            std::memcpy(rot, last, kKeySize);
            put_time(rot, 0, key_word(last) & kKeySignFlag);
        } else {
            if (last) rt_qsample(rots, t.count[kTrackRot], static_cast<float>(end), q);
            mq_key_encode_exact(rot, 0, q);
        }
        if (t.count[kTrackPos]) rt_sample(fall.data + t.run(kTrackPos), t.count[kTrackPos], static_cast<float>(end), v);
        // The root takes the whole of the hero's position at time 0, z included, unlike the knock
        // clips.
        if (b == 0 && !hero_root(hero_clip, hero_length, 0, v)) return nullptr;
        if (!put_position(pos, 0, v)) return nullptr;
    }
    const uint32_t table_at = static_cast<uint32_t>(w.pos);
    for (uint32_t e : entries) w.word(e);
    if (!w.ok) return nullptr;
    finish_header(w, h, table_at, static_cast<uint32_t>(w.pos), 0, 0);
    return heap_copy(buffer.data(), w.pos, size_out);
}

namespace {
// The forest troll's bone for each of his bones (255 none).
const uint8_t s_troll_bramble_bone[kTrollBones] = {
    0,  1,  2,  3,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 255, 22, 23, 24, 255, 25, 26, 27, 28,
    29, 30, 31, 35, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 46, 43, 44, 45, 47, 48, 49, 50, 51, 52, 53, 54, 55, 255};
}  // namespace

uint8_t* troll_throw_in_pack(const uint8_t* pack, uint64_t pack_length, uint64_t* size_out) {
    constexpr uint32_t kThrowType = 150, kThrowKey = 34993780, kThrowClip = 66;
    if (size_out) *size_out = 0;
    uint32_t offset = 0, end = 0, table = 0;
    int32_t type = 0;
    uint16_t clips = 0;
    ImageView clip;
    if (!size_out || !pack || !res_find(pack, pack_length, kThrowKey, kThrowType, &offset, &end, &type) ||
        end <= offset)
        return nullptr;
    const ImageView res = ImageView{pack, pack_length}.sub(offset, end - offset);
    if (res.size < 4 || std::memcmp(res.data, "aniz", 4) != 0 || bank_bones(res.data, res.size) != kTrollBones ||
        !res.u16(kAnimCount, clips) || clips <= kThrowClip || !bank_clip(res.data, res.size, kThrowClip, clip) ||
        std::memcmp(clip.data, "anim", 4) != 0 || !clip.u32(kTrackTable, table) ||
        !clip.fits(table, 4ull * kTrollBones))
        return nullptr;
    // The composer retimes the tracks in place: each must lie inside the copy.
    for (uint32_t b = 0; b < kTrollBones; b++) {
        Track t;
        if (!read_track(clip, table, b, t)) return nullptr;
    }
    // The table is permuted in a copy while the entries are read from the source; read from the
    // copy, some would already have been replaced. The tracks do not move, so their offsets stay
    // good.
    std::vector<uint8_t> copy(clip.data, clip.data + clip.size);
    for (uint32_t i = 0; i < kTrollBones; i++) {
        const uint8_t from = s_troll_bramble_bone[i];
        const uint32_t entry = from == 255 ? 0 : anim_get32_le(clip.data + table + 4u * from);
        for (int k = 0; k < 4; k++) copy[table + 4u * i + k] = static_cast<uint8_t>(entry >> (8 * k));
    }
    uint8_t* out = heap_copy(copy.data(), copy.size(), size_out);
    if (out)
        mk_dbg("[HEROES]   the troll's throw: Thicketmere's troll's %u (%u bytes, %u ms), his bones' order\n",
               kThrowClip, static_cast<unsigned>(copy.size()), clip_duration(clip));
    return out;
}

uint8_t* troll_throw_clip(const uint8_t* his_bank, uint64_t his_length, uint64_t* size_out) {
    if (size_out) *size_out = 0;
    if (!size_out || !his_bank || his_length <= 95 || bank_bones(his_bank, his_length) != kTrollBones ||
        mk_getenv("MK_TROLLBOWTHROW"))
        return nullptr;
    // The game's own pack: the path redirect is off on this thread for the translation.
    char path[1024];
    if (!mk_host_path("\\Device\\CdRom0\\worlds\\14THIC2.bfa", path, sizeof path)) return nullptr;
    uint64_t pack_length = 0;
    uint8_t* pack = read_all(path, &pack_length);
    if (!pack) return nullptr;
    uint8_t* out = troll_throw_in_pack(pack, pack_length, size_out);
    std::free(pack);
    return out;
}

void npc_clips_reset_for_tests() {
    std::memset(s_native_clip, 0, sizeof s_native_clip);
    // n back to 0 makes troll_wind_map hand times through again.
    s_plan = WindPlan{};
    std::memset(s_pose_P, 0, sizeof s_pose_P);
    std::memset(s_pose_R, 0, sizeof s_pose_R);
}
