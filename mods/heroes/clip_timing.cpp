// Timing and placement of composed clips (see clip_timing.h).
#include "mods/heroes/clip_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/attach_points.h"
#include "mods/heroes/clip_measures.h"
#include "runtime/env.h"

using namespace anim_img;

namespace {

// Stands for "no bone" where a skeleton point is missing. It is larger than the bone counts used
// here, so a comparison such as bone < n also rejects it without a separate test.
constexpr uint32_t kNoPoint = 0xFFFF;
// Marks an unset time word. timing_time36 passes it through as it is, because scaling it would
// turn "unset" into an ordinary time.
constexpr uint32_t kNoTime = 0xFFFF;
constexpr uint32_t kStrikeEvent = 5;
constexpr uint32_t kEventRecordMin = 16;  // time at +0 .. type at +12
constexpr uint32_t kLastKeyTime = 0x7FFF;

// The rows' attack limits: percent of the hero's duration plus extra ms.
// Row 15 is never filled; it takes the general limit.
constexpr uint32_t kLimitPct[kSkins] = {115, 130, 115, 120, 115, 150, 135, 130, 140, 175, 115, 115, 115, 115, 175, 0};
// Added after the percentage. Row 9 with a 1000 ms hero clip gives 1000 * 175 / 100 + 100 = 1850
// ms, while the general limit for the same clip is 1200 ms.
constexpr uint32_t kLimitExtra[kSkins] = {50, 65, 50, 55, 50, 85, 70, 65, 75, 100, 50, 50, 50, 50, 100, 0};

// An index outside the table or a row without a key is simply no match, so callers may pass a
// slot's skin without checking it first.
bool is_skin(int skin, const char* key) {
    return skin >= 0 && skin < kSkins && s_skins[skin].key && std::strcmp(s_skins[skin].key, key) == 0;
}

bool in_class(int cls, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), cls) != list.end(); }

// A result of 0 means there is no usable duration. clip_timing and its helpers test for it before
// they divide by a duration or scale to one.
uint32_t duration_of(const uint8_t* clip, uint64_t length) {
    uint32_t d = 0;
    ImageView{clip, length}.u32(kDuration, d);
    return d;
}

uint32_t bone_count_of(const uint8_t* bank, uint64_t length) {
    uint32_t n = 0;
    ImageView{bank, length}.u32(kBoneCount, n);
    return n;
}

// Rounded like the game's: plus 0.5, truncated, never below 0.
uint32_t rounded(double v, double most) {
    // The negated test also turns a NaN into 0. Values at or above the cap are replaced before the
    // cast, since converting a double that does not fit the integer type is undefined.
    v += 0.5;
    if (!(v > 0)) return 0;
    return v >= most ? static_cast<uint32_t>(most) : static_cast<uint32_t>(v);
}

// The earliest type-5 event of H lying whole inside its event area, -1 none.
int64_t hero_strike(const uint8_t* clip, uint64_t length) {
    const ImageView c{clip, length};
    uint32_t events = 0, area = 0, table = 0;
    // The event area ends where the track table starts, so a table placed before the area would
    // make the subtraction wrap to a huge length.
    if (!c.u32(kEvents, events) || !c.u32(kEventArea, area) || !c.u32(kTrackTable, table) || table < area) return -1;
    const ImageView a = c.sub(area, table - area);
    int64_t best = -1;
    for (uint32_t i = 0; i < events; i++) {
        uint32_t off, time = 0, type = 0;
        if (!a.u32(4ull * i, off)) break;
        // A bad record is skipped and the search goes on, but an offset entry that cannot be read
        // ends the loop, because the entries after it lie further out still.
        if (!a.fits(off, kEventRecordMin) || !a.u32(off, time) || !a.u32(off + 12ull, type)) continue;
        if (type == kStrikeEvent && (best < 0 || time < best)) best = time;
    }
    return best;
}

// Replaces the length of a walk clip so that the guest covers ground at the hero's speed. It
// overwrites t.n, so it has to run before clip_timing derives t.r from it. When any condition
// fails, t.n keeps its earlier value.
void cadence(const ClipTimingSlot& in, ClipTiming& t) {
    const bool skin_walks = !is_skin(in.skin, "troll") && !is_skin(in.skin, "pellin") && !is_skin(in.skin, "grak");
    const bool slot_walks = in.cls == kAnimMove || (is_skin(in.skin, "vaxarath") && in.slot <= 1);
    if (!skin_walks || !slot_walks || in.has_override || t.h == 0 || t.d == 0 || in.mode != kSkelPlay ||
        mk_getenv("MK_NOCADENCE"))
        return;
    const float hero = stride_len(in.hero_bank, in.hero_len, in.hero_clip, in.hero_clip_len, in.hero_point[2], t.h);
    const float his = stride_len(in.his_bank, in.his_len, in.src, in.src_len, in.out_point[2], t.d);
    // Very short strides are left alone: the hero's stride is the divisor below, and a value near
    // zero would blow the length up. Written this way, the test rejects NaN as well.
    if (!(hero > 0.3f) || !(his > 0.3f)) return;
    const double d = t.d;
    // A longer guest stride needs a longer cycle for the same speed. With h = 1000, his = 1.5 and
    // hero = 1.0 the wish is 1500 ms; with d = 800 the clamp to 480..1280 makes it 1280, so his
    // motion is not slowed or hurried too far.
    const double n = std::clamp(static_cast<double>(t.h) * his / hero, 0.6 * d, 1.6 * d);
    t.n = rounded(n, 4294967295.0);
    mk_dbg("[HEROES]   slot %u: stride %.2f (hero %.2f): %u ms (his %u, hero %u)\n", in.slot, his, hero, t.n, t.d,
           t.h);
}

// Finds the moment of the guest's swing (f) and the moment it should happen (g), both in the new
// length n. The key and event mappings then bend time around these points. Until every check has
// passed t stays unchanged, so aligned is set only together with usable a, f and g.
void align(const ClipTimingSlot& in, ClipTiming& t) {
    if (!in_class(in.cls, {kAnimSpeed, kAnimFierce, kAnimKick}) || in.has_override || in.troll_own ||
        in.mode != kSkelPlay || mk_getenv("MK_NOALIGN"))
        return;
    const int64_t a = hero_strike(in.hero_clip, in.hero_clip_len);
    // The strike must lie strictly inside the hero clip, because timing_event_time divides by a
    // and by h - a.
    if (!(a > 0 && a < t.h)) return;
    float peak = 0;
    const int p = npc_weapon_peak(in.his_bank, in.his_len, in.src, in.src_len, in.out_point[0], t.d, &peak);
    if (t.d == 0 || p <= 0) return;
    // The peak is measured in the source clip's time, so it is scaled to the new length first. A
    // peak at 200 of d = 800 becomes f = 225 when n = 900.
    const uint32_t f = rounded(static_cast<double>(p) * t.n / t.d, 4294967295.0);
    // timing_key_word divides by f and by n - f, so neither may be 0. This also guarantees n is at
    // least 2, which keeps the clamp range below valid.
    if (!(f > 0 && f < t.n)) return;
    // The hero's strike scaled by the same ratio as his whole clip: a = 400 of h = 1000 with n =
    // 900 gives g = 360.
    int64_t g = rounded(static_cast<double>(a) * t.r, 4294967295.0);
    // With this switch the guest keeps more of his own timing. A later swing pulls the target
    // three tenths of the way towards it (g = 300, f = 500 gives 360), and an earlier or equal
    // swing is kept where it is.
    if (mk_getenv("MK_STRIKEKEEP")) g = g < f ? g + (static_cast<int64_t>(f) - g) * 3 / 10 : f;
    g = std::clamp<int64_t>(g, 1, static_cast<int64_t>(t.n) - 1);
    t.aligned = true;
    t.a = static_cast<uint32_t>(a);
    t.f = f;
    t.g = static_cast<uint32_t>(g);
    mk_dbg("[HEROES]   slot %u (his %u): hero strike %d ms, his swing %d -> %d of %u\n", in.slot, in.his_clip,
           static_cast<int>(t.a), static_cast<int>(t.f), static_cast<int>(t.g), t.n);
}

// Decides whether timing_root copies the hero's root movement into the clip. A hero duration of 0
// rules it out, because timing_root converts key times by h / n and would read each one at time 0.
bool wants_root(const ClipTimingSlot& in, const ClipTiming& t) {
    if (mk_getenv("MK_OWNROOT") || in.has_override || in.troll_own || t.h == 0 || in.mode != kSkelPlay) return false;
    if (in_class(in.cls, {kAnimIdle, kAnimSpeed, kAnimFierce, kAnimParry, kAnimRanged, kAnimKick})) return true;
    if (in.straight_walk) return true;
    if (in.cls != kAnimMove) return false;
    // hero_still measures H over its own size word: only when H holds it whole.
    uint32_t size = 0;
    if (!ImageView{in.hero_clip, in.hero_clip_len}.u32(kEnd, size) || size > in.hero_clip_len) return false;
    return hero_still(in.hero_clip, in.src, in.src_len) != 0;
}

// A track's keys in the clip: rotation keys first, then the other runs,
// each run `kKeySize` bytes a key.
struct TrackKeys {
    // Offset of the first key from the start of the view, just past the track head. The four runs
    // follow each other without gaps, so run 1 starts runs[0] keys further on.
    uint64_t keys = 0;
    uint32_t runs[4] = {0, 0, 0, 0};
    uint32_t total() const { return runs[0] + runs[1] + runs[2] + runs[3]; }
};

// The track at `at` when its four runs lie inside [lo, hi) of the view.
bool track_keys(const ImageView& v, uint32_t at, uint64_t lo, uint64_t hi, TrackKeys& k) {
    // Once this returns true, callers index the keys without more checks. The limits matter to the
    // writers: they pass the header size and the event area, so a damaged track offset cannot make
    // them overwrite either.
    if (at < lo || !v.fits(at, kTrackHead)) return false;
    for (int r = 0; r < 4; r++) {
        uint8_t n = 0;
        v.u8(at + r, n);
        k.runs[r] = n;
    }
    k.keys = at + kTrackHead;
    // Summed in 64 bits. The run lengths are single bytes, so a track has at most 4 * 255 = 1020
    // keys.
    const uint64_t end = k.keys + static_cast<uint64_t>(kKeySize) * k.total();
    return end <= hi && end <= v.size;
}

// Reads low byte first, one byte at a time, so the address need not be aligned and the host's byte
// order does not matter. put_word and put_u32 write the same way.
uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put_word(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bone's rest position in a bank (its bind translation), zeros when
// the record is not in the image.
void rest_position(const uint8_t* bank, uint64_t length, uint32_t bone, float out[3]) {
    const ImageView b{bank, length};
    uint32_t records = 0;
    out[0] = out[1] = out[2] = 0;
    if (!b.u32(kBoneRecords, records)) return;
    // Widened before multiplying, so a large bone number from damaged hit data yields an offset
    // past the end and not one that wraps back into the image.
    const uint64_t at = kHier + static_cast<uint64_t>(records) + static_cast<uint64_t>(kBoneRecordSize) * bone;
    for (int c = 0; c < 3; c++) b.f32(at + kBindTranslation + 4ull * c, out[c]);
}

// The hero's root (x, y of H's bone-0 position keys) at `time`: linear
// between the neighbouring keys, the last beyond the end, the only key when
// there is one, 0 without keys. False when H's track does not fit.
bool hero_root_at(const ImageView& h, float time, float out[2]) {
    out[0] = out[1] = 0;
    uint32_t table = 0, at = 0;
    // The first entry of the track table belongs to bone 0, the root. An offset of 0 means the
    // bone has no track, which counts as a root standing at 0 and not as a failure.
    if (!h.u32(kTrackTable, table) || !h.u32(table, at)) return false;
    if (at == 0) return true;
    TrackKeys k;
    if (!track_keys(h, at, 0, h.size, k)) return false;
    const uint32_t n = k.runs[1];
    if (n == 0) return true;
    // Position keys are run 1, so the rotation keys are stepped over. Each key is a time word
    // followed by signed 16-bit components.
    const uint8_t* keys = h.data + k.keys + static_cast<uint64_t>(kKeySize) * k.runs[0];
    const auto t_of = [&](uint32_t i) { return static_cast<float>(word_at(keys + kKeySize * i) & kKeyTimeMask); };
    const auto v_of = [&](uint32_t i, int c) {
        return static_cast<float>(static_cast<int16_t>(word_at(keys + kKeySize * i + 2 + 2 * c)));
    };
    // Counts the keys at or before the time, so next is the first later one. With keys at 0, 100
    // and 200, time 150 gives next = 2 and a weight of 0.5 between keys 1 and 2. A time before the
    // first key takes the first key's value.
    uint32_t next = 0;
    while (next < n && t_of(next) <= time) next++;
    if (next == 0 || next == n) {
        const uint32_t i = next == 0 ? 0 : n - 1;
        out[0] = v_of(i, 0);
        out[1] = v_of(i, 1);
        return true;
    }
    const float t0 = t_of(next - 1), t1 = t_of(next);
    const float w = t1 > t0 ? std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f) : 1.0f;
    for (int c = 0; c < 2; c++) out[c] = v_of(next - 1, c) + w * (v_of(next, c) - v_of(next - 1, c));
    return true;
}

int16_t key_value(float v) {
    const float r = std::round(v);  // halves away from zero, as the key codec rounds
    // Values outside the 16-bit range stick at the nearest end, because wrapping would throw the
    // root to the opposite side. NaN fails the comparison and becomes -32768.
    if (!(r > -32768.0f)) return -32768;
    return r >= 32767.0f ? 32767 : static_cast<int16_t>(r);
}

// The assembled clip's parts each step edits lie inside it.
bool track_table_fits(const ImageView& c, uint32_t bones) {
    // The event area is read here too although only the table is measured: the key steps use it as
    // the upper bound for tracks and read both fields again without testing the result.
    uint32_t area = 0, table = 0;
    return c.u32(kEventArea, area) && c.u32(kTrackTable, table) && c.fits(table, 4ull * bones);
}

// The event area [+28, +32) with its offset table and every record's 16
// bytes inside it.
bool events_fit(const ImageView& c) {
    // Stricter than hero_strike, which skips damaged records. Here one bad offset refuses the
    // whole clip, because timing_retime_events writes through these offsets without testing them
    // again.
    uint32_t events = 0, area = 0, table = 0;
    if (!c.u32(kEvents, events) || !c.u32(kEventArea, area) || !c.u32(kTrackTable, table) || table < area ||
        !c.fits(area, table - area))
        return false;
    const ImageView a = c.sub(area, table - area);
    if (!a.fits(0, 4ull * events)) return false;
    for (uint32_t i = 0; i < events; i++) {
        uint32_t off = 0;
        a.u32(4ull * i, off);
        if (!a.fits(off, kEventRecordMin)) return false;
    }
    return true;
}

// The hit times and the hit records (when there is a table of them) inside
// the tail.
bool hits_fit(const ImageView& c) {
    constexpr uint32_t kHitRecordSize = 24;
    uint32_t hits = 0, times = 0, records = 0, tail = 0;
    if (!c.u32(kHitCount, hits) || !c.u32(kHitTimes, times) || !c.u32(kHitRecords, records) || !c.u32(kTail, tail))
        return false;
    // Without hits the two offsets are not used, so their values are not checked. A records offset
    // of 0 is accepted as "no table", while the times are required as soon as there is a hit.
    if (hits == 0) return true;
    if (times < tail || !c.fits(times, 4ull * hits)) return false;
    return records == 0 || (records >= tail && c.fits(records, static_cast<uint64_t>(kHitRecordSize) * hits));
}

}  // namespace

uint32_t mq_attack_limit(int row, int cls, uint32_t h, bool has_override) {
    // Multiplied in 64 bits, since h * 175 would overflow 32 bits for very large durations in
    // damaged data.
    const uint64_t hh = h;
    if ((cls == kAnimSpeed || cls == kAnimFierce) && !has_override && row >= 0 && row < kSkins && kLimitPct[row] != 0)
        return static_cast<uint32_t>(hh * kLimitPct[row] / 100 + kLimitExtra[row]);
    return static_cast<uint32_t>(hh * 115 / 100 + 50);
}

// Fills t in a fixed order: the length n first, then its special cases, then the ratio r, then the
// strike alignment that needs both n and r, and last the flags that depend on the result.
// clip_timing_apply and the other timing functions expect a t built here for the same slot.
uint32_t clip_timing(const ClipTimingSlot& in, ClipTiming& t) {
    t = ClipTiming{};
    t.h = duration_of(in.hero_clip, in.hero_clip_len);
    t.d = duration_of(in.src, in.src_len);

    const uint32_t limit = mq_attack_limit(in.skin, in.cls, t.h, in.has_override);
    uint32_t stretched = t.d;
    if (in_class(in.cls, {kAnimSpeed, kAnimFierce, kAnimParry, kAnimRanged, kAnimKick}) && t.h != 0 &&
        !mk_getenv("MK_NOSTRETCH")) {
        // Attack-like clips are held between 90 percent of the hero's length and the limit. For h
        // = 1000 under the general limit, 600 becomes 900, 1000 stays, and 2000 becomes 1200. The
        // limit is above the 90 percent for each row, so the two bounds cannot cross.
        const uint32_t least = static_cast<uint32_t>(static_cast<uint64_t>(t.h) * 9 / 10);
        stretched = t.d < least ? least : std::min(t.d, limit);
    }
    // The first match wins: the hero's exact length, then the guest's own length, then the
    // stretched one. The hit reaction rule and cadence below can still replace it.
    t.n = in.hero_length || in.straight_walk ? t.h : in.troll_own ? t.d : stretched;

    if ((in.cls == kAnimHit || in.cls == kAnimKnock) && t.h != 0 && in.mode == kSkelPlay && !mk_getenv("MK_NOTOUGH")) {
        uint32_t pct = 0;
        if (is_skin(in.skin, "vaxarath")) pct = 50;
        if (is_skin(in.skin, "mervald")) pct = 60;
        if (is_skin(in.skin, "grosk") && in.cls != kAnimKnock) pct = 52;
        // Taken from the shorter of the two clips, with 150 ms as the floor. For 60 percent, d =
        // 900 and h = 700 give 420 ms; for 50 percent, d = 200 and h = 300 would give 100 and is
        // raised to 150.
        if (pct) t.n = std::max<uint32_t>(150, static_cast<uint32_t>(uint64_t{std::min(t.d, t.h)} * pct / 100));
    }

    cadence(in, t);
    t.r = t.h ? static_cast<float>(static_cast<double>(t.n) / t.h) : 1.0f;
    align(in, t);
    // Keys need new times only if the length changes or the swing moves inside an unchanged
    // length. A source duration of 0 is excluded because the key mapping divides by it.
    t.retime_keys = t.d != 0 && bone_count_of(in.his_bank, in.his_len) != 0 && (t.n != t.d || t.aligned);
    t.root = wants_root(in, t);
    return t.n;
}

// Maps a time of the guest's clip to the new length, then bends it so f lands on g. With d = 800,
// n = 900, f = 225 and g = 360, the key at 200 goes to 360, the one at 100 to 180, and the one at
// 800 still ends at 900.
uint16_t timing_key_word(const ClipTiming& t, uint16_t word) {
    if (!t.retime_keys || t.d == 0) return word;
    const double u = static_cast<double>(word & kKeyTimeMask) * t.n / t.d;
    double v = u;
    if (t.aligned && u <= t.f)
        v = u * t.g / t.f;
    else if (t.aligned)
        v = (u - t.f) * (static_cast<double>(t.n) - t.g) / (static_cast<double>(t.n) - t.f) + t.g;
    // The top bit is a flag that shares the word with the time, so it is put back unchanged. The
    // cap at 15 bits keeps a long time from spilling into it.
    return static_cast<uint16_t>((word & kKeySignFlag) | rounded(v, kLastKeyTime));
}

// Events come from the hero's clip, so this mapping starts from a and h where the key mapping
// starts from f and d. Both meet at g: with a = 400, h = 1000, n = 900 and g = 360, the event at
// 400 goes to 360 and the one at 1000 to 900. Times beyond h continue past n and are not cut.
uint32_t timing_event_time(const ClipTiming& t, uint32_t time) {
    double v;
    if (t.aligned && time <= t.a)
        v = static_cast<double>(time) * t.g / t.a;
    else if (t.aligned)
        v = (static_cast<double>(time) - t.a) * (static_cast<double>(t.n) - t.g) / (static_cast<double>(t.h) - t.a) +
            t.g;
    else
        v = static_cast<double>(time) * (t.h ? static_cast<double>(t.n) / t.h : 1.0);
    return rounded(v, 4294967295.0);
}

uint32_t timing_time36(const ClipTiming& t, uint32_t time) {
    if (time == kNoTime) return time;
    const float a = t.aligned ? static_cast<float>(t.a) : 0.0f;
    const float g = t.aligned ? static_cast<float>(t.g) : 0.0f;
    return strike_map(static_cast<float>(time), t.r, a, g, static_cast<float>(t.h), static_cast<float>(t.n));
}

// Returns 0 only when the track table does not fit, before anything is written. A clip that needs
// no retiming counts as success.
int timing_retime_keys(uint8_t* clip, uint64_t length, uint32_t bones, const ClipTiming& t) {
    const ImageView c{clip, length};
    if (!track_table_fits(c, bones)) return 0;
    if (!t.retime_keys) return 1;
    uint32_t area = 0, table = 0;
    c.u32(kEventArea, area);
    c.u32(kTrackTable, table);
    // The keys lie between the header and the event area; a key is retimed
    // once even when tracks share it.
    std::vector<bool> done(std::min<uint64_t>(area, length), false);
    for (uint32_t b = 0; b < bones; b++) {
        uint32_t at = 0;
        c.u32(table + 4ull * b, at);
        TrackKeys k;
        // Bones without a track and tracks reaching outside the key area are passed over, so their
        // bytes stay as they were.
        if (at == 0 || !track_keys(c, at, kAnimHeader, area, k)) continue;
        for (uint32_t i = 0; i < k.total(); i++) {
            const uint64_t key = k.keys + static_cast<uint64_t>(kKeySize) * i;
            // Indexed by byte offset. track_keys has limited the run to end at the event area,
            // which is the size of this vector. A second mapping of a shared key would scale an
            // already scaled time.
            if (done[key]) continue;
            done[key] = true;
            put_word(clip + key, timing_key_word(t, word_at(clip + key)));
        }
    }
    return 1;
}

int timing_retime_events(uint8_t* clip, uint64_t length, const ClipTiming& t) {
    const ImageView c{clip, length};
    if (!events_fit(c)) return 0;
    uint32_t events = 0, area = 0, table = 0;
    c.u32(kEvents, events);
    c.u32(kEventArea, area);
    c.u32(kTrackTable, table);
    const ImageView a = c.sub(area, table - area);
    // A record two offsets name is retimed once.
    std::vector<uint32_t> offsets(events);
    for (uint32_t i = 0; i < events; i++) a.u32(4ull * i, offsets[i]);
    std::sort(offsets.begin(), offsets.end());
    // unique only drops neighbours that are equal, hence the sort before it. Writing in offset
    // order changes nothing else, as the offset table itself is left alone.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (uint32_t off : offsets) {
        uint32_t time = 0;
        a.u32(off, time);
        put_u32(clip + area + off, timing_event_time(t, time));
    }
    return 1;
}

// Translates a bone number of the hero's hit data to the guest's skeleton. The order of the cases
// matters: the forced bone, then the two attachment points, which tie weapon bone to weapon bone,
// and only then the general retarget map.
uint32_t timing_hit_bone(const ClipTimingSlot& in, uint32_t b) {
    const uint32_t his_bones = bone_count_of(in.his_bank, in.his_len);
    uint32_t out = b;
    if (const char* forced = mk_getenv("MK_HITBONE")) {
        out = static_cast<uint32_t>(std::strtoul(forced, nullptr, 10));
    } else if (b == in.hero_point[0] && b != kNoPoint && in.out_point[0] != kNoPoint) {
        out = in.out_point[0];
    } else if (b == in.hero_point[1] && b != kNoPoint && in.out_point[1] != kNoPoint) {
        out = in.out_point[1];
    } else if (in.skin >= 0 && in.skin < kSkinRows && s_skins[in.skin].retarget) {
        const uint8_t* map = static_cast<const uint8_t*>(s_skins[in.skin].retarget);
        // The map goes from guest bone to hero bone, so it has to be searched backwards. Several
        // guest bones may share a hero bone; counting down picks the highest numbered of them.
        for (uint32_t k = s_skins[in.skin].bone_count; k-- > 0;)
            if (map[k] == b) {
                out = k;
                break;
            }
    }
    // The result must be a bone the guest has. If it is not, the hero's number is used unchanged
    // when it is in range, and otherwise bone 0.
    if (out >= his_bones) out = b < his_bones ? b : 0;
    return out;
}

int timing_retime_hits(uint8_t* clip, uint64_t length, const ClipTimingSlot& in, const ClipTiming& t) {
    const ImageView c{clip, length};
    if (!hits_fit(c)) return 0;
    uint32_t hits = 0, times = 0;
    c.u32(kHitCount, hits);
    c.u32(kHitTimes, times);
    const bool map_bones = !mk_getenv("MK_NOHITBONE");
    const bool log = mk_getenv("MK_HITLOG") != nullptr;
    for (uint32_t i = 0; i < hits; i++) {
        // Each hit entry is 4 bytes: a 16-bit time followed by a 16-bit bone number.
        uint8_t* at = clip + times + 4ull * i;
        // The mapped time can need 32 bits but the entry holds 16, so it stops at 0xFFFF and does
        // not wrap to an early time.
        const uint32_t time = std::min<uint32_t>(timing_event_time(t, word_at(at)), 0xFFFF);
        put_word(at, static_cast<uint16_t>(time));
        if (!map_bones) continue;
        const uint32_t b = word_at(at + 2);
        const uint32_t mapped = timing_hit_bone(in, b);
        put_word(at + 2, static_cast<uint16_t>(mapped));
        if (log) {
            float hp[3], gp[3];
            rest_position(in.hero_bank, in.hero_len, b, hp);
            rest_position(in.out_bank ? in.out_bank : in.his_bank, in.out_bank ? in.out_len : in.his_len, mapped, gp);
            mk_dbg("[HITB] slot %u cls %d t %u hero %u (%.2f %.2f %.2f) guest %u (%.2f %.2f %.2f)\n", in.slot, in.cls,
                   time, b, hp[0], hp[1], hp[2], mapped, gp[0], gp[1], gp[2]);
        }
    }
    return 1;
}

// Has to run after timing_retime_keys, because it reads each key's time as a time in the new
// length n. Keys are neither added nor moved; only the root's position values change, and a root
// without position keys stays as it is.
int timing_root(uint8_t* clip, uint64_t length, uint32_t bones, const uint8_t* hero_clip, uint64_t hero_clip_len,
                const ClipTiming& t) {
    const ImageView c{clip, length};
    if (!track_table_fits(c, bones)) return 0;
    if (!t.root || bones == 0 || t.n == 0) return 1;
    uint32_t area = 0, table = 0, at = 0;
    c.u32(kEventArea, area);
    c.u32(kTrackTable, table);
    c.u32(table, at);
    TrackKeys k;
    if (at == 0 || !track_keys(c, at, kAnimHeader, area, k)) return 1;
    const ImageView h{hero_clip, hero_clip_len};
    for (uint32_t i = 0; i < k.runs[1]; i++) {
        uint8_t* key = clip + k.keys + static_cast<uint64_t>(kKeySize) * (k.runs[0] + i);
        // Converts the key's time to the hero's clip in proportion: 450 of n = 900 is looked up at
        // 500 of h = 1000. The strike bend is not applied here.
        const float time = static_cast<float>(word_at(key) & kKeyTimeMask) * static_cast<float>(t.h) /
                           static_cast<float>(t.n);
        float root[2];
        // Whether the hero's track fits does not depend on the time, so a failure shows at the
        // first key, before any root value has been overwritten.
        if (!hero_root_at(h, time, root)) return 1;  // a damaged hero track leaves his root
        put_word(key + 2, static_cast<uint16_t>(key_value(root[0])));
        // Only the first two components are replaced. Whatever follows them in the key, and so the
        // guest's own height, is kept.
        put_word(key + 4, static_cast<uint16_t>(key_value(root[1])));
    }
    return 1;
}

int clip_timing_apply(uint8_t* clip, uint64_t length, uint32_t bones, const ClipTimingSlot& in, const ClipTiming& t) {
    const ImageView c{clip, length};
    // All layouts are checked before the first write, so a refused clip is returned untouched and
    // not half retimed. The steps repeat these checks for themselves, which is why their results
    // are not looked at here.
    if (length < kAnimHeader || !track_table_fits(c, bones) || !events_fit(c) || !hits_fit(c)) return 0;
    timing_retime_keys(clip, length, bones, t);
    timing_retime_events(clip, length, t);
    timing_retime_hits(clip, length, in, t);
    timing_root(clip, length, bones, in.hero_clip, in.hero_clip_len, t);
    uint32_t t36 = kNoTime;
    ImageView{clip, length}.u32(kTime36, t36);
    put_u32(clip + kTime36, timing_time36(t, t36));
    // The steps take the old and new lengths from t and not from the clip, so the header can be
    // updated at the end.
    put_u32(clip + kDuration, t.n);
    return 1;
}

// Diagnostic logs. The scans sample a clip every 33 ms over its duration.

namespace {

constexpr uint32_t kScanStep = 33;
constexpr uint32_t kLastScanSample = 32769;  // the first multiple of 33 above 32767
constexpr uint32_t kTailDumpMost = 256;  // bytes of a tail shown

// One buffer shared by all scans below: each rt_pose call overwrites it, so values must be copied
// out before the next pose is sampled. It also means the scans cannot run on two threads at once.
float s_scan_P[kMaxBones][3];  // not per player: the scans' pose

// The clip at slot `slot` of a bank's table (its own size, cut at the
// bank's end); empty when absent.
ImageView bank_clip(const uint8_t* bank, uint64_t length, uint32_t slot) {
    const ImageView b{bank, length};
    uint32_t table = 0, at = 0, size = 0;
    if (!b.u32(kAnimTable, table) || !b.u32(table + 4ull * slot, at) || at == 0) return {};
    ImageView c = b.from(at);
    // The clip's own size is used only if it covers a header and is shorter than what is left of
    // the bank. Otherwise the view runs to the bank's end.
    if (c.u32(kEnd, size) && size >= kAnimHeader && size < c.size) c.size = size;
    return c.size >= kAnimHeader ? c : ImageView{};
}

uint16_t slot_count(const uint8_t* bank, uint64_t length) {
    uint16_t n = 0;
    ImageView{bank, length}.u16(kAnimCount, n);
    return n;
}

// Lowest point, root height and the bone's horizontal reach over a clip.
struct Scan {
    // Set once a pose has been sampled. Until then the minimum and maximum fields hold their huge
    // starting values, which is why low_range reports 0 when it is false.
    bool ok = false;
    float low_first = 0, low_last = 0, low_min = 1e9f, low_max = -1e9f;
    float root_first = 0, root_last = 0, root_min = 1e9f, root_over_low_min = 1e9f;
    float reach = 0;
};

Scan scan_clip(const uint8_t* bank, uint64_t length, const ImageView& c, uint32_t duration, uint32_t bone) {
    Scan s;
    // Key times have 15 bits: past the first step beyond 32767 every pose is
    // the last keys', so a longer duration (damaged data) adds nothing.
    duration = std::min(duration, kLastScanSample);
    // The last sample falls exactly on the duration: 100 ms is sampled at 0, 33, 66, 99 and 100. A
    // duration of 0 still gives one sample.
    for (uint32_t t = 0;; t += kScanStep) {
        const float at = static_cast<float>(std::min(t, duration));
        const uint32_t n = rt_pose(bank, length, c.data, c.size, at, s_scan_P);
        // A pose that fails ends the scan but keeps what was gathered before it.
        if (n == 0) return s;
        float low = 1e9f;
        for (uint32_t i = 0; i < n; i++) low = std::min(low, s_scan_P[i][2]);
        const float root = s_scan_P[0][2];
        if (!s.ok) {
            s.low_first = low;
            s.root_first = root;
        }
        s.ok = true;
        s.low_last = low;
        s.root_last = root;
        s.low_min = std::min(s.low_min, low);
        s.low_max = std::max(s.low_max, low);
        s.root_min = std::min(s.root_min, root);
        // Taken within each sample, as the lowest root and the lowest point may occur at different
        // times and their difference would mean nothing.
        s.root_over_low_min = std::min(s.root_over_low_min, root - low);
        if (bone < n) {
            const float dx = s_scan_P[bone][0] - s_scan_P[0][0], dy = s_scan_P[bone][1] - s_scan_P[0][1];
            s.reach = std::max(s.reach, std::sqrt(dx * dx + dy * dy));
        }
        if (t >= duration) return s;
    }
}

// The lowest point's range under one of the pose sampler's root modes.
void low_range(const uint8_t* bank, uint64_t length, const ImageView& c, uint32_t duration, int noroot, float& lo,
               float& hi) {
    // The root mode is a global of the pose sampler. It is set back to 0 right after the scan, or
    // the poses sampled later would use it too.
    s_pose_noroot = noroot;
    const Scan s = scan_clip(bank, length, c, duration, 0);
    s_pose_noroot = 0;
    lo = s.ok ? s.low_min : 0;
    hi = s.ok ? s.low_max : 0;
}

std::string hex_words(const ImageView& v, uint64_t from, uint64_t count) {
    std::string out;
    char word[12];
    for (uint64_t i = 0; i < count; i++) {
        uint32_t w = 0;
        // Stops at the end of the view, so a short clip gives fewer words than were asked for.
        if (!v.u32(from + 4 * i, w)) break;
        std::snprintf(word, sizeof word, "%s%08X", i ? " " : "", w);
        out += word;
    }
    return out;
}

void slot_scan(const char* who, uint32_t slot, const uint8_t* bank, uint64_t length, const ImageView& c) {
    const uint32_t duration = duration_of(c.data, c.size);
    const uint32_t point = skel_point_bone(bank, length, 0);
    const Scan s = scan_clip(bank, length, c, duration, point);
    float peak = 0;
    // The peak is a squared value, so its root is taken for the log. Without a weapon point there
    // is no swing to measure, and the time is logged as -1.
    const int when = point < kMaxBones ? swing_peak(bank, length, c.data, c.size, point, duration, &peak) : -1;
    float fwd = 0, side = 0;
    root_net(c.data, c.size, &fwd, &side);
    mk_dbg("[SLOT] %s %u dur %u height %.2f -> %.2f (low %.2f -> %.2f) swing %.2f at %d reach %.2f root moves %.2f fwd "
           "%.2f side\n",
           who, slot, duration, s.root_first, s.root_last, s.low_first, s.low_last, peak > 0 ? std::sqrt(peak) : 0.0f,
           when, s.reach, fwd, side);
    mk_dbg("[SLOTLIFT] %s %u highest low %.2f\n", who, slot, s.ok ? s.low_max : 0.0f);
    if (!mk_getenv("MK_TAILDUMP")) return;
    uint32_t tail = 0;
    c.u32(kTail, tail);
    // Rounded down to whole words, and 0 when the tail offset lies beyond the clip, where the
    // subtraction would wrap.
    const uint64_t shown = tail < c.size ? std::min<uint64_t>(c.size - tail, kTailDumpMost) / 4 : 0;
    mk_dbg("[TAIL] %u hdr %s\n", slot, hex_words(c, 0, kAnimHeader / 4).c_str());
    mk_dbg("[TAIL] %u tail %s\n", slot, hex_words(c, tail, shown).c_str());
}

// The first hit entry of a clip: its time and bone; false without one.
bool first_hit(const ImageView& c, uint32_t& time, uint32_t& bone) {
    uint32_t hits = 0, times = 0;
    uint16_t t = 0, b = 0;
    if (!c.u32(kHitCount, hits) || hits == 0 || !c.u32(kHitTimes, times) || !c.u16(times, t) || !c.u16(times + 2ull, b))
        return false;
    time = t;
    bone = b;
    return true;
}

void bone_at(const uint8_t* bank, uint64_t length, const ImageView& c, uint32_t time, uint32_t bone, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    // The call returns how many bones it posed, so a bone number beyond the skeleton leaves the
    // zeros and does not pick up values from an earlier pose.
    if (rt_pose(bank, length, c.data, c.size, static_cast<float>(time), s_scan_P) > bone)
        for (int k = 0; k < 3; k++) out[k] = s_scan_P[bone][k];
}

void skel_lines(const char* who, const uint8_t* bank, uint64_t length) {
    const ImageView b{bank, length};
    uint32_t skel = 0, points = 0;
    // The block must hold as many bytes as the dump below prints, otherwise the skeleton is logged
    // as "none".
    if (!b.u32(kSkel, skel) || !b.fits(kHier + static_cast<uint64_t>(skel), kAnimHeader)) {
        mk_dbg("[HITP]   %s skel %s\n", who, "none");
        return;
    }
    const uint64_t at = kHier + static_cast<uint64_t>(skel);
    b.u32(at + kSkelPointCount, points);
    char text[32];
    std::snprintf(text, sizeof text, "at +%03X, %u points", static_cast<unsigned>(at), points);
    mk_dbg("[HITP]   %s skel %s\n", who, text);
    for (uint32_t row = 0; row < kAnimHeader; row += 16) {
        uint32_t w[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; k++) b.u32(at + row + 4ull * k, w[k]);
        mk_dbg("[HITP]   %s +%03X: %08X %08X %08X %08X\n", who, row, w[0], w[1], w[2], w[3]);
    }
    for (uint32_t p = 0; p < 3; p++) {
        const uint32_t bone = skel_point_bone(bank, length, p);
        if (bone == kNoPoint) continue;
        float rest[3];
        rest_position(bank, length, bone, rest);
        mk_dbg("[HITP]   %s point %u[%u] bone %u (%.2f %.2f %.2f)\n", who, p, 0u, bone, rest[0], rest[1], rest[2]);
    }
}

}  // namespace

void timing_stab_scan(const uint8_t* hero_bank, uint64_t hero_len) {
    if (!mk_getenv("MK_STABSCAN")) return;
    const uint32_t bone = skel_point_bone(hero_bank, hero_len, 0);
    const uint16_t slots = slot_count(hero_bank, hero_len);
    for (uint32_t slot = 0; slot < slots; slot++) {
        const ImageView c = bank_clip(hero_bank, hero_len, slot);
        if (!c.data) continue;
        const uint32_t duration = duration_of(c.data, c.size);
        std::string samples;
        // Samples at a quarter, a half and three quarters of the clip, so 800 ms is looked at on
        // 200, 400 and 600. A missing weapon bone skips the loop, and the line then shows only the
        // duration.
        for (uint32_t q = 1; q <= 3 && bone < kMaxBones; q++) {
            const float t = static_cast<float>(duration) * static_cast<float>(q) / 4.0f;
            const uint32_t n = rt_pose(hero_bank, hero_len, c.data, c.size, t, s_scan_P);
            if (n <= bone) break;
            const float x_axis[3] = {1, 0, 0};
            float dir[3];
            // Turns the x axis by the bone's rotation to log which way it points. s_pose_Q is
            // shared state of the pose sampler, so it has to be read before the next rt_pose call.
            qrotv(s_pose_Q[bone], x_axis, dir);
            char part[80];
            std::snprintf(part, sizeof part, " | x%+.2f y%+.2f z%+.2f hz %.1f", dir[0], dir[1], dir[2],
                          s_scan_P[bone][2] - s_scan_P[0][2]);
            samples += part;
        }
        mk_dbg("[STAB] slot %u dur %u%s\n", slot, duration, samples.c_str());
    }
}

void timing_slot_logs(const ClipTimingSlot& in, const uint8_t* clip, uint64_t length) {
    if (in.mode != kSkelPlay || clip == nullptr) return;
    const bool root_log = mk_getenv("MK_ROOTLOG") != nullptr, zscan = mk_getenv("MK_ZSCAN") != nullptr;
    if (!root_log && !zscan) return;
    const uint32_t src = in.has_override ? in.slot : in.his_clip;
    const char* how = in.has_override ? " (retargeted)" : "";
    const ImageView mine{clip, length}, hero{in.hero_clip, in.hero_clip_len};
    if (root_log) {
        float his[3], theirs[3];
        for (uint32_t b = 0; b < 3; b++) {
            his[b] = bone_travel(clip, length, b);
            theirs[b] = bone_travel(in.hero_clip, in.hero_clip_len, b);
        }
        mk_dbg("[ROOT] slot %u class %d src %u%s: his %.0f %.0f %.0f  hero %.0f %.0f %.0f\n", in.slot, in.cls, src, how,
               his[0], his[1], his[2], theirs[0], theirs[1], theirs[2]);
    }
    if (!zscan) return;
    // The finished clip is posed on the composed bank when there is one, since its tracks may be
    // laid out for that skeleton. The standing height further down still comes from the guest's
    // own bank.
    const uint8_t* bank = in.out_bank ? in.out_bank : in.his_bank;
    const uint64_t bank_len = in.out_bank ? in.out_len : in.his_len;
    const uint32_t n = duration_of(clip, length), h = duration_of(in.hero_clip, in.hero_clip_len);
    // Both clips are scanned under the same root mode, so each line compares like with like.
    for (int mode = 1; mode <= 2; mode++) {
        float a, b, c, d;
        low_range(bank, bank_len, mine, n, mode, a, b);
        low_range(in.hero_bank, in.hero_len, hero, h, mode, c, d);
        mk_dbg("[ZSCAN] slot %u noroot%d: his lowest %.2f..%.2f, the hero's %.2f..%.2f\n", in.slot, mode, a, b, c, d);
    }
    const Scan his = scan_clip(bank, bank_len, mine, n, 0);
    const Scan theirs = scan_clip(in.hero_bank, in.hero_len, hero, h, 0);
    const float his_stand = rt_stand_low(in.his_bank, in.his_len);
    const float hero_stand = rt_stand_low(in.hero_bank, in.hero_len);
    mk_dbg("[ZSCAN] slot %u: his lowest point from %.2f to %.2f (off the ground %.2f), at the end %.2f (the hero's: "
           "standing %.2f, at the end %.2f)\n",
           in.slot, his.low_min, his.low_max, his.low_min - his_stand, his.low_last, hero_stand, theirs.low_last);
    mk_dbg("[ZSCAN] slot %u class %d src %u%s: his root low %.2f (over lowest %.2f)  hero %.2f (%.2f)\n", in.slot, in.cls,
           src, how, his.root_min, his.root_over_low_min, theirs.root_min, theirs.root_over_low_min);
}

void timing_bank_logs(const uint8_t* hero_bank, uint64_t hero_len, const uint8_t* out, uint64_t out_len,
                      const uint32_t* out_offsets, uint32_t slots) {
    const bool slot_log = mk_getenv("MK_SLOTSCAN") != nullptr, hit_log = mk_getenv("MK_HITLOG") != nullptr;
    if (!slot_log && !hit_log) return;
    const ImageView o{out, out_len};
    const auto his_clip = [&](uint32_t slot) {
        uint32_t size = 0;
        // When out_offsets is given it must hold at least one entry for each of the slots, because
        // the slot is used as an index without another check.
        if (!out_offsets || out_offsets[slot] == 0) return ImageView{};
        ImageView c = o.from(out_offsets[slot]);
        if (c.u32(kEnd, size) && size >= kAnimHeader && size < c.size) c.size = size;
        return c.size >= kAnimHeader ? c : ImageView{};
    };
    // Limited to slots present on both sides, which also keeps the index into out_offsets within
    // range in the hit loop.
    const uint32_t hero_slots = std::min<uint32_t>(slots, slot_count(hero_bank, hero_len));
    if (slot_log)
        for (uint32_t slot = 0; slot < slots; slot++) {
            const ImageView mine = his_clip(slot);
            if (mine.data) slot_scan("his ", slot, out, out_len, mine);
            const ImageView hero = slot < hero_slots ? bank_clip(hero_bank, hero_len, slot) : ImageView{};
            if (hero.data) slot_scan("hero", slot, hero_bank, hero_len, hero);
        }
    if (!hit_log) return;
    bool skeletons = false;
    for (uint32_t slot = 0; slot < hero_slots; slot++) {
        if (anim_class(slot) != kAnimKick) continue;
        const ImageView mine = his_clip(slot), hero = bank_clip(hero_bank, hero_len, slot);
        uint32_t ht = 0, hb = 0, gt = 0, gb = 0;
        // A pair is compared only if both clips exist and both have a hit entry. The guest's entry
        // carries the retimed time and mapped bone, so the two positions in the log show how well
        // they match.
        if (!mine.data || !hero.data || !first_hit(hero, ht, hb) || !first_hit(mine, gt, gb)) continue;
        const int64_t strike = hero_strike(hero.data, hero.size);
        float hp[3], gp[3];
        bone_at(hero_bank, hero_len, hero, ht, hb, hp);
        bone_at(out, out_len, mine, gt, gb, gp);
        mk_dbg("[HITP] slot %u strike %u: hero bone %u at %u ms (%.2f %.2f %.2f) | his %u at %u ms (%.2f %.2f %.2f)\n",
               slot, strike < 0 ? 0u : static_cast<uint32_t>(strike), hb, ht, hp[0], hp[1], hp[2], gb, gt, gp[0],
               gp[1], gp[2]);
        if (skeletons) continue;
        skeletons = true;  // the skeletons once, after the first kick
        skel_lines("hero", hero_bank, hero_len);
        skel_lines("his ", out, out_len);
    }
}
