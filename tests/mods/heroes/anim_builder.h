// Builds the hero builders' byte images from tables: an aniz model image
// (a skeleton of bones given by bind rotation, bind translation and parent,
// an optional "skel" block with attach points and aiming data, and its
// animations) and anim_records from tables of keys, so that a test case is
// a row. No test framework: the fuzz seeds are written from it too.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vavodo_test {

using Bytes = std::vector<uint8_t>;

inline void anim_put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void anim_put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void anim_putf(Bytes& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    anim_put32(b, at, v);
}
inline uint32_t anim_get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline float anim_getf(const Bytes& b, size_t at) {
    const uint32_t v = anim_get32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A quaternion (w, x, y, z).
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
};
// The rotation by `radians` about the unit axis (ax, ay, az).
inline Quat axis_angle(float ax, float ay, float az, float radians) {
    const float s = std::sin(radians / 2);
    return {std::cos(radians / 2), ax * s, ay * s, az * s};
}

// A key as stored: the time word (bit 15 a rotation's sign flag) and three
// 16-bit components.
struct KeyRow {
    uint16_t word = 0;
    int16_t x = 0, y = 0, z = 0;
};
inline int16_t key_component(float c) {
    const long v = std::lround(c * 32768.0f);
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// A rotation key of q at `time`: stored as q's conjugate (x, y, z negated),
// the way the game's palette pass plays it; a negative w is stored as the
// sign flag with all four negated once more, so the key decodes to q itself.
inline KeyRow rot_key(uint16_t time, Quat q) {
    if (q.w < 0) return {static_cast<uint16_t>((time & 0x7FFF) | 0x8000), key_component(q.x), key_component(q.y),
                         key_component(q.z)};
    return {static_cast<uint16_t>(time & 0x7FFF), key_component(-q.x), key_component(-q.y), key_component(-q.z)};
}
// A position key at `time`, components in 1/256 of a model unit.
inline KeyRow pos_key(uint16_t time, int16_t x, int16_t y, int16_t z) { return {time, x, y, z}; }

// One bone's track: its rotation and position keys (the two further runs
// are counts only, for the readers that refuse them).
struct TrackRow {
    std::vector<KeyRow> rot, pos;
    uint8_t run3 = 0, run4 = 0;
};

// An anim_record: the header's duration and time word, one track table
// entry per element of `tracks` (an empty optional is no track).
struct AnimRow {
    uint32_t duration = 100;
    std::vector<std::optional<TrackRow>> tracks;
    uint32_t time36 = 0xFFFF;
};

// Offsets of a built record's parts.
struct AnimLayout {
    uint32_t table = 64;
    std::vector<uint32_t> track;  // by bone, 0 none
};

inline Bytes anim_bytes(const AnimRow& row, AnimLayout* layout = nullptr) {
    Bytes b(64, 0);
    std::memcpy(b.data(), "anim", 4);
    const uint32_t table = 64;
    b.resize(table + 4 * row.tracks.size(), 0);
    AnimLayout l;
    l.table = table;
    for (size_t i = 0; i < row.tracks.size(); i++) {
        if (!row.tracks[i]) {
            l.track.push_back(0);
            continue;
        }
        const TrackRow& t = *row.tracks[i];
        const uint32_t at = static_cast<uint32_t>(b.size());
        l.track.push_back(at);
        anim_put32(b, table + 4 * i, at);
        b.push_back(static_cast<uint8_t>(t.rot.size()));
        b.push_back(static_cast<uint8_t>(t.pos.size()));
        b.push_back(t.run3);
        b.push_back(t.run4);
        for (const std::vector<KeyRow>* run : {&t.rot, &t.pos})
            for (const KeyRow& k : *run) {
                const size_t p = b.size();
                anim_put16(b, p, k.word);
                anim_put16(b, p + 2, static_cast<uint16_t>(k.x));
                anim_put16(b, p + 4, static_cast<uint16_t>(k.y));
                anim_put16(b, p + 6, static_cast<uint16_t>(k.z));
            }
    }
    b.resize((b.size() + 3) / 4 * 4, 0);
    const uint32_t size = static_cast<uint32_t>(b.size());
    anim_put32(b, 8, row.duration);
    anim_put32(b, 20, size);
    anim_put32(b, 28, table);
    anim_put32(b, 32, table);
    anim_put32(b, 36, row.time36);
    anim_put32(b, 40, size);
    if (layout) *layout = l;
    return b;
}

// A bone: bind rotation (model space), bind translation, parent (-1 root).
struct BoneRow {
    Quat q;
    float t[3] = {0, 0, 0};
    int parent = -1;
};

// A branching skeleton with turned binds: a root off the origin, a spine of
// two bones, two arms on the upper spine.
inline std::vector<BoneRow> branching_bones() {
    std::vector<BoneRow> b(5);
    b[0] = {axis_angle(0, 0, 1, 0.3f), {0.5f, -0.25f, 1.0f}, -1};
    b[1] = {axis_angle(1, 0, 0, 0.4f), {0.5f, -0.25f, 2.0f}, 0};
    b[2] = {axis_angle(0, 1, 0, -0.7f), {0.6f, -0.2f, 3.0f}, 1};
    b[3] = {axis_angle(0, 0.6f, 0.8f, 2.5f), {1.5f, 0.0f, 2.8f}, 2};
    b[4] = {axis_angle(0.8f, 0, 0.6f, -2.9f), {-0.5f, 0.1f, 2.7f}, 2};
    return b;
}

// The "skel" block: attach points (an empty list is an absent entry, 0),
// aiming data placed after the records with its second entry at `aim2`
// from its start and `after_aim` following it.
struct SkelRow {
    std::vector<std::vector<uint32_t>> points;
    Bytes aim{};
    uint32_t aim2 = 0;
    Bytes after_aim{};
};

struct ModelRow {
    std::vector<BoneRow> bones;
    std::optional<SkelRow> skel;
    std::vector<Bytes> anims;  // raw records (anim_bytes); empty = absent entry
};

// Offsets of a built image's parts.
struct ModelLayout {
    uint32_t records = 128;     // bone record 0
    uint32_t parents = 0;       // the parent table
    uint32_t skel = 0;          // the "skel" block (0 none)
    uint32_t point_table = 0;   // its point table
    uint32_t aim = 0;           // its aiming data (0 none)
    uint32_t header_end = 0;    // end of the header part, the animation table's offset
    std::vector<uint32_t> anim; // by animation, 0 absent
};

// The bind matrix rows of q in the row-vector convention: row r is the
// basis vector e_r rotated by q, so p * M rotates p by q.
inline void bind_rows(Quat q, float m[3][3]) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y + w * z);
    m[0][2] = 2 * (x * z - w * y);
    m[1][0] = 2 * (x * y - w * z);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z + w * x);
    m[2][0] = 2 * (x * z + w * y);
    m[2][1] = 2 * (y * z - w * x);
    m[2][2] = 1 - 2 * (x * x + y * y);
}

inline Bytes aniz_image(const ModelRow& row, ModelLayout* layout = nullptr) {
    const uint32_t n = static_cast<uint32_t>(row.bones.size());
    ModelLayout l;
    Bytes b(128 + 128 * n, 0);
    std::memcpy(b.data(), "aniz", 4);
    anim_put16(b, 4, 2);
    anim_put16(b, 6, static_cast<uint16_t>(row.anims.size()));
    std::memcpy(b.data() + 64, "hier", 4);
    anim_put32(b, 72, n);
    anim_put32(b, 76, 64);
    for (uint32_t i = 0; i < n; i++) {
        const size_t at = 128 + 128 * i;
        for (int d = 0; d < 4; d++) anim_putf(b, at + 20 * d, 1.0f);  // local matrix: identity
        float m[3][3];
        bind_rows(row.bones[i].q, m);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) anim_putf(b, at + 64 + 16 * r + 4 * c, m[r][c]);
        for (int c = 0; c < 3; c++) anim_putf(b, at + 112 + 4 * c, row.bones[i].t[c]);
        anim_putf(b, at + 124, 1.0f);
    }
    l.parents = static_cast<uint32_t>(b.size());
    anim_put32(b, 80, l.parents - 64);
    for (uint32_t i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(row.bones[i].parent + 1));
    b.resize((b.size() + 3) / 4 * 4, 0);
    if (row.skel) {
        const SkelRow& s = *row.skel;
        l.skel = static_cast<uint32_t>(b.size());
        anim_put32(b, 84, l.skel - 64);
        Bytes k(64, 0);
        std::memcpy(k.data(), "skel", 4);
        const uint32_t count = static_cast<uint32_t>(s.points.size());
        anim_put32(k, 8, count);
        anim_put32(k, 12, 64);
        k.resize(64 + 4 * count, 0);
        for (uint32_t p = 0; p < count; p++) {
            if (s.points[p].empty()) continue;
            anim_put32(k, 64 + 4 * p, static_cast<uint32_t>(k.size() - 64));
            const size_t at = k.size();
            anim_put32(k, at, static_cast<uint32_t>(s.points[p].size()));
            for (size_t j = 0; j < s.points[p].size(); j++) anim_put32(k, at + 4 + 4 * j, s.points[p][j]);
        }
        if (!s.aim.empty()) {
            const uint32_t aim = static_cast<uint32_t>(k.size());
            k.insert(k.end(), s.aim.begin(), s.aim.end());
            anim_put32(k, 28, aim);
            anim_put32(k, 56, aim + s.aim2);
            anim_put32(k, 60, static_cast<uint32_t>(k.size()));
            k.insert(k.end(), s.after_aim.begin(), s.after_aim.end());
            l.aim = l.skel + aim;
        }
        k.resize((k.size() + 3) / 4 * 4, 0);
        anim_put32(k, 16, static_cast<uint32_t>(k.size()));
        l.point_table = l.skel + 64;
        b.insert(b.end(), k.begin(), k.end());
    }
    l.header_end = static_cast<uint32_t>(b.size());
    anim_put32(b, 88, l.header_end - 64);
    anim_put32(b, 16, l.header_end);
    b.resize(b.size() + 4 * row.anims.size(), 0);
    for (size_t i = 0; i < row.anims.size(); i++) {
        if (row.anims[i].empty()) {
            l.anim.push_back(0);
            continue;
        }
        const uint32_t at = static_cast<uint32_t>((b.size() + 3) / 4 * 4);
        b.resize(at, 0);
        b.insert(b.end(), row.anims[i].begin(), row.anims[i].end());
        anim_put32(b, l.header_end + 4 * i, at);
        l.anim.push_back(at);
    }
    anim_put32(b, 12, static_cast<uint32_t>(b.size()));
    if (layout) *layout = l;
    return b;
}

// A chain of `n` bones, each `step` above its parent along z, bind
// rotations identity: the common small skeleton of the tests.
inline std::vector<BoneRow> bone_chain(uint32_t n, float step = 1.0f) {
    std::vector<BoneRow> bones(n);
    for (uint32_t i = 0; i < n; i++) {
        bones[i].t[2] = step * static_cast<float>(i);
        bones[i].parent = static_cast<int>(i) - 1;
    }
    return bones;
}

// A clip laid out as the composer assembles one: the header, the tracks'
// keys, the event area (a table of offsets, then 24-byte event records), the
// track table, and the tail (hit times {time, bone}, then 24-byte hit
// records whose first word is given).
struct TimedEvent {
    uint32_t time = 0;
    uint32_t type = 0;   // +12; 5 the strike
    uint32_t sound = 0;  // +20, for types 1 and 2
};
struct TimedHit {
    uint16_t time = 0, bone = 0;
    uint32_t word = 0;
};
struct TimedClipRow {
    uint32_t duration = 100;
    std::vector<std::optional<TrackRow>> tracks;
    uint32_t time36 = 0xFFFF;
    std::vector<TimedEvent> events;
    std::vector<TimedHit> hits;
};
struct TimedClipLayout {
    uint32_t area = 0, table = 0, tail = 0, hit_times = 0, hit_records = 0;
    std::vector<uint32_t> track;  // by bone, 0 none
    std::vector<uint32_t> event;  // by event, its record's offset in the clip
};

inline Bytes timed_clip_bytes(const TimedClipRow& row, TimedClipLayout* layout = nullptr) {
    Bytes b(64, 0);
    std::memcpy(b.data(), "anim", 4);
    TimedClipLayout l;
    for (const std::optional<TrackRow>& t : row.tracks) {
        if (!t) {
            l.track.push_back(0);
            continue;
        }
        l.track.push_back(static_cast<uint32_t>(b.size()));
        b.push_back(static_cast<uint8_t>(t->rot.size()));
        b.push_back(static_cast<uint8_t>(t->pos.size()));
        b.push_back(t->run3);
        b.push_back(t->run4);
        for (const std::vector<KeyRow>* run : {&t->rot, &t->pos})
            for (const KeyRow& k : *run) {
                const size_t p = b.size();
                anim_put16(b, p, k.word);
                anim_put16(b, p + 2, static_cast<uint16_t>(k.x));
                anim_put16(b, p + 4, static_cast<uint16_t>(k.y));
                anim_put16(b, p + 6, static_cast<uint16_t>(k.z));
            }
    }
    b.resize((b.size() + 3) / 4 * 4, 0);
    l.area = static_cast<uint32_t>(b.size());
    const uint32_t records = l.area + 4 * static_cast<uint32_t>(row.events.size());
    b.resize(records + 24 * row.events.size(), 0);
    for (size_t i = 0; i < row.events.size(); i++) {
        const uint32_t at = records + 24 * static_cast<uint32_t>(i);
        anim_put32(b, l.area + 4 * i, at - l.area);
        anim_put32(b, at, row.events[i].time);
        anim_put32(b, at + 12, row.events[i].type);
        anim_put32(b, at + 20, row.events[i].sound);
        l.event.push_back(at);
    }
    l.table = static_cast<uint32_t>(b.size());
    b.resize(l.table + 4 * row.tracks.size(), 0);
    for (size_t i = 0; i < row.tracks.size(); i++) anim_put32(b, l.table + 4 * i, l.track[i]);
    l.tail = l.hit_times = static_cast<uint32_t>(b.size());
    b.resize(l.hit_times + 4 * row.hits.size(), 0);
    for (size_t i = 0; i < row.hits.size(); i++) {
        anim_put16(b, l.hit_times + 4 * i, row.hits[i].time);
        anim_put16(b, l.hit_times + 4 * i + 2, row.hits[i].bone);
    }
    l.hit_records = static_cast<uint32_t>(b.size());
    b.resize(l.hit_records + 24 * row.hits.size(), 0);
    for (size_t i = 0; i < row.hits.size(); i++) anim_put32(b, l.hit_records + 24 * i, row.hits[i].word);
    anim_put32(b, 8, row.duration);
    anim_put32(b, 20, static_cast<uint32_t>(b.size()));
    anim_put32(b, 24, static_cast<uint32_t>(row.events.size()));
    anim_put32(b, 28, l.area);
    anim_put32(b, 32, l.table);
    anim_put32(b, 36, row.time36);
    anim_put32(b, 40, l.tail);
    anim_put32(b, 48, static_cast<uint32_t>(row.hits.size()));
    anim_put32(b, 52, l.hit_times);
    anim_put32(b, 56, l.hit_records);
    if (layout) *layout = l;
    return b;
}

// One hit of a record's hit tables: its time entry (time, bone) and the
// first word of its 24-byte record (0x204 opens a damage window, 0x1004
// closes it).
struct HitRow {
    uint16_t time = 0;
    uint16_t bone = 0;
    uint32_t word = 0;
};
// The hit tables appended to a built record: the times at the tail, the
// records after them, the header's tail, count, times and records words
// and its size updated.
inline void anim_add_hits(Bytes& clip, const std::vector<HitRow>& hits) {
    const uint32_t times = static_cast<uint32_t>(clip.size());
    const uint32_t records = times + 4 * static_cast<uint32_t>(hits.size());
    clip.resize(records + 24 * hits.size(), 0);
    for (size_t i = 0; i < hits.size(); i++) {
        anim_put16(clip, times + 4 * i, hits[i].time);
        anim_put16(clip, times + 4 * i + 2, hits[i].bone);
        anim_put32(clip, records + 24 * i, hits[i].word);
    }
    anim_put32(clip, 20, static_cast<uint32_t>(clip.size()));
    anim_put32(clip, 40, times);
    anim_put32(clip, 48, static_cast<uint32_t>(hits.size()));
    anim_put32(clip, 52, times);
    anim_put32(clip, 56, records);
}

// --- banks the composer takes -----------------------------------------------

// A still clip of `bones` bones lasting `duration` ms: one identity rotation
// key and one position key per bone.
inline TimedClipRow still_clip(uint32_t bones, uint32_t duration) {
    TimedClipRow row;
    row.duration = duration;
    for (uint32_t i = 0; i < bones; i++) row.tracks.push_back(TrackRow{{rot_key(0, Quat{})}, {pos_key(0, 0, 0, 0)}});
    return row;
}
// A bank of `slots` slots over a chain of `bones` bones; `clips[i]` fills
// slot i (an empty entry leaves it empty).
inline Bytes game_bank(uint32_t bones, const std::vector<Bytes>& clips) {
    ModelRow m;
    m.bones = bone_chain(bones);
    m.anims = clips;
    return aniz_image(m);
}
// The smallest banks the composer composes: a hero bank of two still clips
// (slots 0 and 1) and an extra hero's bank of the same, 3 bones each.
inline Bytes small_hero_bank() { return game_bank(3, {timed_clip_bytes(still_clip(3, 500)), timed_clip_bytes(still_clip(3, 400))}); }
inline Bytes small_his_bank() { return game_bank(3, {timed_clip_bytes(still_clip(3, 300)), timed_clip_bytes(still_clip(3, 600))}); }

}  // namespace vavodo_test
