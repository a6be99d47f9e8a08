// Timing and placement of composed clips on planted banks: the length
// limits, the stretch, toughness and cadence rules, the strike alignment and
// the time maps of keys, events, hits and the header, the root taken from
// the hero, the hit bones renumbered onto his skeleton, the refusals of
// damaged parts, and the diagnostic logs under their switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/attach_points.h"
#include "mods/heroes/clip_timing.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds small binary clips and banks in memory, runs the timing functions on them and compares
// lengths, rewritten bytes and log text with numbers worked out by hand. Planted holds the bytes
// of a hero clip H and a source clip S plus the slot that points at them, and Aligned adds a
// strike and a swing to align. clip_timing first turns a bound slot into a ClipTiming, then the
// apply and retime functions use that result on a clip put together from S's keys and H's events.
// Switches are shared between cases, so the table loops set one before a case and clear it after.
class Timing : public HeroAnimTest {};

constexpr int kTavrin = 0, kMervald = 1, kPellin = 2, kGrosk = 3, kVaxarath = 5, kGrak = 6, kTroll = 9, kSylvar = 15;
constexpr uint32_t kBones = 4;

// A bank of a four-bone chain with attach points 0, 1, 2 on bones 3, 2, 1.
Bytes bank_of(uint32_t clips = 1) {
    // The first clip is written after the list is sized, so `clips` must be at least 1. Clips past
    // the first stay empty.
    ModelRow m;
    m.bones = bone_chain(kBones);
    m.skel = SkelRow{{{3}, {2}, {1}}, {}, 0, {}};
    m.anims.assign(clips, Bytes{});
    m.anims[0] = anim_bytes(AnimRow{});
    return aniz_image(m);
}

// Every bone with rotation keys at `times` (bit 15 set on bone 1's) and
// bone 0 with position keys at them too.
std::vector<std::optional<TrackRow>> tracks_at(const std::vector<uint16_t>& times) {
    std::vector<std::optional<TrackRow>> tracks(kBones);
    for (uint32_t b = 0; b < kBones; b++) {
        TrackRow t;
        for (uint16_t time : times) {
            KeyRow k = rot_key(time, axis_angle(1, 0, 0, 0.3f));
            // Bit 15 of a key's time word is a flag, not part of the time. Setting it on one bone
            // shows whether a retime masks it out before scaling and puts it back afterwards. It
            // also means that planted times must stay below 32768.
            if (b == 1) k.word |= 0x8000;
            t.rot.push_back(k);
            // Only the root gets position keys. Their height of 77 is a marker that root_xy looks
            // for later, to prove that replacing x and y leaves z alone.
            if (b == 0) t.pos.push_back(pos_key(time, 5, 5, 77));
        }
        tracks[b] = t;
    }
    return tracks;
}

// A slot of planted clips: H of h ms and S of d ms.
struct Planted {
    Bytes hero_bank = bank_of(), his_bank = bank_of();
    Bytes hero, src;
    ClipTimingSlot slot;

    Planted(uint32_t h, uint32_t d, int cls, int skin = kTavrin) {
        TimedClipRow hr;
        hr.duration = h;
        // A key at 0 and one at the clip's end are the least that shows both ends of a time map.
        // The cast is lossless because the planted lengths are at most 2000 ms.
        hr.tracks = tracks_at({0, static_cast<uint16_t>(h)});
        hero = timed_clip_bytes(hr);
        TimedClipRow sr;
        sr.duration = d;
        sr.tracks = tracks_at({0, static_cast<uint16_t>(d)});
        src = timed_clip_bytes(sr);
        slot.slot = 17;
        slot.cls = cls;
        slot.skin = skin;
        slot.his_clip = 41;
        // The points repeat the attach bones written by bank_of, for hero and output alike, so a
        // hit bone keeps its number unless a test moves one of them.
        slot.hero_point[0] = 3;
        slot.hero_point[1] = 2;
        slot.hero_point[2] = 1;
        slot.out_point[0] = 3;
        slot.out_point[1] = 2;
        slot.out_point[2] = 1;
    }
    // The slot pointing at the current bytes.
    const ClipTimingSlot& bind() {
        // The slot stores raw pointers into the vectors, and assigning a new clip or bank can move
        // those bytes. Tests therefore change the bytes first and bind afterwards; timing() binds
        // again by itself on each call. The returned reference is to the member, so it lasts no
        // longer than this Planted.
        slot.hero_bank = hero_bank.data();
        slot.hero_len = hero_bank.size();
        slot.hero_clip = hero.data();
        slot.hero_clip_len = hero.size();
        slot.his_bank = his_bank.data();
        slot.his_len = his_bank.size();
        slot.out_bank = his_bank.data();
        slot.out_len = his_bank.size();
        slot.src = src.data();
        slot.src_len = src.size();
        return slot;
    }
    ClipTiming timing() {
        ClipTiming t;
        clip_timing(bind(), t);
        return t;
    }
};

// The general limit is h x 115 / 100 + 50, so 600 ms gives 740 and 1 ms gives 51, the fraction
// being dropped before the 50 is added. Rows -1 and 16 lie on either side of the named rows and
// must get the general limit too.
TEST_F(Timing, AttackLimitsByRowTable) {
    struct Case {
        int row, cls;
        uint32_t h;
        bool has_override;
        uint32_t limit;
    };
    const Case cases[] = {
        {kVaxarath, 2, 600, false, 985},  // 600 x 150 / 100 + 85
        {kVaxarath, 3, 600, false, 985},
        {kTroll, 2, 600, false, 1150},    // 600 x 175 / 100 + 100
        {kTavrin, 2, 601, false, 741},    // 691.15 truncated, + 50
        {kVaxarath, 2, 600, true, 740},   // an override: the general limit
        {kVaxarath, 4, 600, false, 740},  // a parry: the general limit
        {kSylvar, 2, 600, false, 740},    // row 15's empty entries: the general limit
        {kSylvar, 3, 1, false, 51},
        {-1, 2, 600, false, 740},
        {16, 2, 600, false, 740},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mq_attack_limit(c.row, c.cls, c.h, c.has_override), c.limit) << c.row << " " << c.cls;
}

TEST_F(Timing, NewDurationRulesTable) {
    struct Case {
        const char* what;
        int skin, cls;
        uint32_t h, d;
        uint32_t n;
        const char* sw = nullptr;
        int mode = kSkelPlay;
        bool has_override = false, hero_length = false, troll_own = false;
    };
    // Attack cases use h = 600, so the lower bound is 0.9 x 600 = 540. Toughness scales the
    // shorter of the two clips: for vaxarath 300 against 400 gives 300 / 2 = 150, while 240 / 2 =
    // 120 is raised to the 150 ms floor. Mervald's knock is 400 x 0.6 = 240 and grosk's hit 400 x
    // 0.52 = 208.
    const Case cases[] = {
        {"a short source is stretched to 0.9 h", kVaxarath, 2, 600, 400, 540},
        {"a long source is cut to the row's limit", kVaxarath, 2, 600, 1200, 985},
        {"a source between keeps its length", kVaxarath, 2, 600, 700, 700},
        {"an override is cut to the general limit", kVaxarath, 2, 600, 1200, 740, nullptr, kSkelPlay, true},
        {"row 15 is cut to the general limit", kSylvar, 3, 600, 1200, 740},
        {"a parry is stretched", kTavrin, 4, 600, 100, 540},
        {"a ranged attack is stretched", kTavrin, 5, 600, 100, 540},
        {"a kick is stretched", kTavrin, 9, 600, 100, 540},
        {"an idle clip keeps his length", kTavrin, 0, 600, 100, 100},
        {"MK_NOSTRETCH keeps his length", kVaxarath, 2, 600, 400, 400, "MK_NOSTRETCH"},
        {"a hero clip of 0 ms keeps his length", kVaxarath, 2, 0, 400, 400},
        {"his clip 34 for a troll attack lasts the hero's", kTroll, 2, 600, 400, 600, nullptr, kSkelPlay, false, true},
        {"a troll's own attack keeps his length", kTroll, 2, 600, 2000, 2000, nullptr, kSkelPlay, false, false, true},
        {"vaxarath's hit lasts at least 150 ms", kVaxarath, 6, 500, 240, 150},
        {"vaxarath's hit at half", kVaxarath, 6, 500, 400, 200},
        {"vaxarath's hit on the shorter of both", kVaxarath, 6, 300, 400, 150},
        {"mervald's knock at 60 %", kMervald, 7, 500, 400, 240},
        {"grosk's hit at 52 %", kGrosk, 6, 500, 400, 208},
        {"grosk's knock is exempt", kGrosk, 7, 500, 400, 400},
        {"MK_NOTOUGH keeps his hit", kVaxarath, 6, 500, 400, 400, "MK_NOTOUGH"},
        {"no toughness in menu mode", kVaxarath, 6, 500, 400, 400, nullptr, kSkelMenu},
        {"other skins keep their hits", kTavrin, 6, 500, 400, 400},
    };
    for (const Case& c : cases) {
        if (c.sw) set_switch(c.sw, "1");
        Planted p(c.h, c.d, c.cls, c.skin);
        p.slot.mode = c.mode;
        p.slot.has_override = c.has_override;
        p.slot.hero_length = c.hero_length;
        p.slot.troll_own = c.troll_own;
        ClipTiming t;
        EXPECT_EQ(clip_timing(p.bind(), t), c.n) << c.what;
        EXPECT_EQ(t.n, c.n) << c.what;
        // Planted sets no events or hits of its own, so these lengths are checked apart from the
        // strike alignment.
        EXPECT_FALSE(t.aligned) << c.what;
        // The checks in the loop are EXPECT, not ASSERT, so a failed case still gets here and its
        // switch does not leak into the next one.
        if (c.sw) set_switch(c.sw, nullptr);
    }
}

// A clip of `duration` ms whose bone 1 moves `x` key units along x (bone 0
// still): a stride of x / 256.
Bytes striding(uint32_t duration, int16_t x) {
    TimedClipRow row;
    row.duration = duration;
    row.tracks.resize(kBones);
    TrackRow t;
    // Key units are 1/256, so x = 282 is a stride of about 1.10. Only bone 1 gets a track; the
    // others are left without one, which keeps the rest of the chain from adding movement.
    t.pos = {pos_key(0, 0, 0, 256), pos_key(static_cast<uint16_t>(duration), x, 0, 256)};
    row.tracks[1] = t;
    return timed_clip_bytes(row);
}

TEST_F(Timing, CadenceFollowsTheStridesTable) {
    struct Case {
        const char* what;
        int skin, cls;
        uint32_t slot;
        int16_t hero_x, his_x;
        uint32_t n;  // 0: no cadence line
        bool has_override = false;
        const char* sw = nullptr;
    };
    // The new length is h x his stride / hero stride: 660 x 282 / 256 = 727.03, cut to 727. It is
    // held between 0.6 and 1.6 times d = 495: strides of 512 against 256 ask for 1320 and get 792,
    // and 80 against 512 ask for 103 and get 297. A stride of 76 / 256 = 0.297 falls under the
    // minimum, while 80 / 256 = 0.3125 passes.
    const Case cases[] = {
        {"his longer stride slows the walk", kTavrin, 1, 5, 256, 282, 727},
        {"clamped at 1.6 d", kTavrin, 1, 5, 256, 512, 792},
        {"clamped at 0.6 d", kTavrin, 1, 5, 512, 80, 297},
        {"vaxarath's slot 0 walks too", kVaxarath, 0, 0, 256, 282, 727},
        {"a hero stride of 0.3 is too short", kTavrin, 1, 5, 76, 282, 0},
        {"his stride of 0.3 is too short", kTavrin, 1, 5, 256, 76, 0},
        {"not for the troll", kTroll, 1, 5, 256, 282, 0},
        {"not for pellin", kPellin, 1, 5, 256, 282, 0},
        {"not for grak", kGrak, 1, 5, 256, 282, 0},
        {"not for an idle slot", kTavrin, 0, 0, 256, 282, 0},
        {"not for an override", kTavrin, 1, 5, 256, 282, 0, true},
        {"not with MK_NOCADENCE", kTavrin, 1, 5, 256, 282, 0, false, "MK_NOCADENCE"},
    };
    for (const Case& c : cases) {
        if (c.sw) set_switch(c.sw, "1");
        Planted p(660, 495, c.cls, c.skin);
        // Both planted clips are replaced before the slot is bound, so the lengths given to the
        // constructor have to be repeated here.
        p.hero = striding(660, c.hero_x);
        p.src = striding(495, c.his_x);
        p.slot.slot = c.slot;
        p.slot.has_override = c.has_override;
        LogLines log;
        ClipTiming t;
        const uint32_t n = clip_timing(p.bind(), t);
        const std::string text = log.text();
        if (c.n) {
            EXPECT_EQ(n, c.n) << c.what;
            char line[128];
            // The log line rounds strides to two decimals, so 282 / 256 is expected as 1.10. The
            // length in it must be the one already clamped.
            std::snprintf(line, sizeof line, "[HEROES]   slot %u: stride %.2f (hero %.2f): %u ms (his 495, hero 660)\n",
                          c.slot, c.his_x / 256.0, c.hero_x / 256.0, c.n);
            EXPECT_NE(text.find(line), std::string::npos) << c.what << "\n" << text;
        } else {
            EXPECT_EQ(n, 495u) << c.what;
            EXPECT_EQ(text.find("stride"), std::string::npos) << c.what;
        }
        if (c.sw) set_switch(c.sw, nullptr);
    }
}

// The aligned slot: H of 600 ms with its strike at 300 ms (and a sound at
// 100), his source of 500 ms whose weapon bone (3) hits at 200 ms, on
// tavrin's speed attack: N = 540, r = 0.9, f = 216, g = 270.
struct Aligned : Planted {
    // Event type 5 marks the strike; passing another type gives a pair that has the same lengths
    // but does not align. N is 540 because the 500 ms source is shorter than 0.9 x 600. His swing
    // is then at f = 200 x 540 / 500 = 216 and the hero's strike at g = 300 x 540 / 600 = 270.
    Aligned(uint32_t strike = 300, uint32_t strike_type = 5) : Planted(600, 500, 2) {
        TimedClipRow hr;
        hr.duration = 600;
        hr.tracks = tracks_at({0, 600});
        hr.time36 = 450;
        hr.events = {{100, 1, 192}, {strike, strike_type, 0}, {600, 2, 193}};
        hr.hits = {{300, 3, 0x204}, {0, 1, 0}, {600, 2, 0x1004}};
        hero = timed_clip_bytes(hr);
        TimedClipRow sr;
        sr.duration = 500;
        sr.tracks = tracks_at({0, 100, 200, 300, 500});
        // The swing is taken from the source's hit on bone 3, the bone that his attach point 0
        // sits on. The source also has a key at 200 ms, so one key falls exactly on the turning
        // point of the time map.
        sr.hits = {{200, 3, 0}};
        src = timed_clip_bytes(sr);
    }
    // The composer's clip: S's keys, H's events, S's track table, H's tail.
    Bytes assembled(TimedClipLayout* layout = nullptr) const {
        // This is the clip before retiming: its keys still run on the source's 500 ms while the
        // duration, events and hits run on the hero's 600 ms. The strike is fixed at 300 with type
        // 5 whatever the constructor was given. Pass a layout to get the offsets that the checks
        // read from.
        TimedClipRow row;
        row.duration = 600;
        row.tracks = tracks_at({0, 100, 200, 300, 500});
        row.time36 = 450;
        row.events = {{100, 1, 192}, {300, 5, 0}, {600, 2, 193}};
        row.hits = {{300, 3, 0x204}, {0, 1, 0}, {600, 2, 0x1004}};
        return timed_clip_bytes(row, layout);
    }
};

uint16_t key_word(const Bytes& clip, const TimedClipLayout& l, uint32_t bone, uint32_t i) {
    // A track starts with a 4-byte head, then come the 8-byte rotation keys, each opening with its
    // time word. The result still holds bit 15, so callers mask it where the bone carries the
    // flag.
    const uint32_t at = l.track[bone] + 4 + 8 * i;
    return static_cast<uint16_t>(clip[at] | clip[at + 1] << 8);
}

TEST_F(Timing, StrikeAlignsTheHerosStrikeWithHisSwing) {
    Aligned p;
    LogLines log;
    // The log catcher has to exist before this call, since the alignment line is written while the
    // timing is computed and not when it is applied.
    const ClipTiming t = p.timing();
    EXPECT_NE(log.text().find("[HEROES]   slot 17 (his 41): hero strike 300 ms, his swing 216 -> 270 of 540\n"),
              std::string::npos)
        << log.text();
    ASSERT_TRUE(t.aligned);
    EXPECT_EQ(t.n, 540u);
    EXPECT_EQ(t.a, 300u);
    EXPECT_EQ(t.f, 216u);
    EXPECT_EQ(t.g, 270u);
    EXPECT_TRUE(t.retime_keys);

    TimedClipLayout l;
    Bytes clip = p.assembled(&l);
    ASSERT_EQ(clip_timing_apply(clip.data(), clip.size(), kBones, p.bind(), t), 1);
    // Keys: u = t x 540 / 500; u <= 216 maps by 270 / 216, later ones by
    // (u - 216) x 270 / 324 + 270. The key at f lands at g; 0 and N stay ends.
    const uint16_t want[] = {0, 135, 270, 360, 540};
    // The key at 100 ms becomes u = 108, then 108 x 270 / 216 = 135. The key at 300 becomes u =
    // 324, then 108 x 270 / 324 + 270 = 360. The same times are expected on each bone, and bone 1
    // must keep its flag as well.
    for (uint32_t bone = 0; bone < kBones; bone++)
        for (uint32_t i = 0; i < 5; i++) {
            const uint16_t w = key_word(clip, l, bone, i);
            EXPECT_EQ(w & 0x7FFF, want[i]) << "bone " << bone << " key " << i;
            EXPECT_EQ(w & 0x8000, bone == 1 ? 0x8000 : 0) << "the sign flag carried";
        }
    // Events and hits: t <= 300 by 270 / 300, later by (t - 300) x 270 / 300 + 270.
    const uint32_t events[] = {90, 270, 540};
    for (int i = 0; i < 3; i++) EXPECT_EQ(anim_get32(clip, l.event[i]), events[i]);
    // A hit entry is 4 bytes long and starts with a 16-bit time. The hits need not be in time
    // order: the one at 0 comes second and stays 0.
    const uint16_t hits[] = {270, 0, 540};
    for (int i = 0; i < 3; i++) EXPECT_EQ(clip[l.hit_times + 4 * i] | clip[l.hit_times + 4 * i + 1] << 8, hits[i]);
    // The header time at byte 36 goes through the same two-part map as the events, and the
    // duration word at byte 8 becomes N.
    EXPECT_EQ(anim_get32(clip, 36), 405u) << "(540 - 270) x 150 / 300 + 270";
    EXPECT_EQ(anim_get32(clip, 8), 540u);
}

// A strike must lie strictly between 0 and h, because each side of it needs some length to scale.
// With MK_STRIKEKEEP, g never moves later than f: a target of 270 becomes 216. An earlier strike
// at 100 has its target at 90, and 90 + 0.3 x (216 - 90) = 127.8 is cut to 127, so 30 % of the gap
// to his swing remains.
TEST_F(Timing, AlignmentConditionsTable) {
    struct Case {
        const char* what;
        uint32_t strike, type;
        bool aligned;
        uint32_t g = 0;
        const char* sw = nullptr;
        int cls = 2;
        bool has_override = false, troll_own = false;
        int mode = kSkelPlay;
    };
    const Case cases[] = {
        {"a fierce attack aligns", 300, 5, true, 270, nullptr, 3},
        {"a kick aligns", 300, 5, true, 270, nullptr, 9},
        {"MK_STRIKEKEEP: a later target becomes his swing", 300, 5, true, 216, "MK_STRIKEKEEP"},
        {"MK_STRIKEKEEP: an earlier one moves 30 % toward it", 100, 5, true, 127, "MK_STRIKEKEEP"},
        {"no strike event: not aligned", 300, 1, false},
        {"a strike at h: not aligned", 600, 5, false},
        {"a strike at 0: not aligned", 0, 5, false},
        {"MK_NOALIGN", 300, 5, false, 0, "MK_NOALIGN"},
        {"a parry does not align", 300, 5, false, 0, nullptr, 4},
        {"an override does not", 300, 5, false, 0, nullptr, 2, true},
        {"a troll's own attack does not", 300, 5, false, 0, nullptr, 2, false, true},
        {"menu mode does not", 300, 5, false, 0, nullptr, 2, false, false, kSkelMenu},
    };
    for (const Case& c : cases) {
        if (c.sw) set_switch(c.sw, "1");
        Aligned p(c.strike, c.type);
        p.slot.cls = c.cls;
        p.slot.has_override = c.has_override;
        p.slot.troll_own = c.troll_own;
        p.slot.mode = c.mode;
        const ClipTiming t = p.timing();
        EXPECT_EQ(t.aligned, c.aligned) << c.what;
        if (c.aligned) { EXPECT_EQ(t.g, c.g) << c.what; }
        if (c.sw) set_switch(c.sw, nullptr);
    }
}

TEST_F(Timing, StrikeOutsideTheEventAreaOrNoSwingIsNotAligned) {
    {
        Aligned p;
        // The strike's offset points past the event area, at the track table.
        TimedClipLayout l;
        TimedClipRow hr;
        hr.duration = 600;
        hr.tracks = tracks_at({0, 600});
        hr.events = {{300, 5, 0}};
        p.hero = timed_clip_bytes(hr, &l);
        // Event offsets count from the start of the event area. This one leaves 8 bytes before the
        // track table, fewer than an event record needs, so the strike must be ignored and not
        // read from the table's bytes.
        anim_put32(p.hero, l.area, l.table - l.area - 8);
        EXPECT_FALSE(p.timing().aligned) << "a strike record running past the area";
    }
    {
        Aligned p;
        TimedClipRow sr;
        sr.duration = 500;
        sr.tracks = tracks_at({0, 500});
        // With the swing at 0 ms f would be 0, and the first part of the map, which scales by g /
        // f, would divide by zero.
        sr.hits = {{0, 3, 0}};
        p.src = timed_clip_bytes(sr);
        EXPECT_FALSE(p.timing().aligned) << "his swing at 0 ms";
    }
}

// Without a strike the hero's times use the single factor r = 540 / 600 and the source's keys use
// 540 / 500, so the key at 100 ms lands on 108, not on 135 as in the aligned case. The length N is
// the same in both.
TEST_F(Timing, UnalignedEventsScaleByR) {
    Aligned p(300, 1);
    const ClipTiming t = p.timing();
    ASSERT_FALSE(t.aligned);
    EXPECT_FLOAT_EQ(t.r, 0.9f);
    TimedClipLayout l;
    Bytes clip = p.assembled(&l);
    ASSERT_EQ(clip_timing_apply(clip.data(), clip.size(), kBones, p.bind(), t), 1);
    const uint32_t events[] = {90, 270, 540};
    for (int i = 0; i < 3; i++) EXPECT_EQ(anim_get32(clip, l.event[i]), events[i]);
    EXPECT_EQ(anim_get32(clip, 36), 405u) << "450 x 0.9";
    const uint16_t want[] = {0, 108, 216, 324, 540};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(key_word(clip, l, 2, i), want[i]);
}

TEST_F(Timing, RetimedTracksStayOrderedFromZeroToN) {
    // Alignments over a spread of lengths, strikes and swings: every track's
    // times increase where they did, the first key stays 0, the last lands on N.
    LogLines log;  // the alignment lines
    int checked = 0;
    // Strikes and swings are picked inside their clips, from a fifth or a seventh of the length up
    // to 20 or 10 ms before the end, so that each combination aligns. Three choices in four loops
    // give the 81 counted at the end.
    for (uint32_t h : {300u, 600u, 900u})
        for (uint32_t d : {200u, 500u, 800u})
            for (uint32_t strike : {h / 5, h / 2, h - 20})
                for (uint32_t swing : {d / 7, d / 2, d - 10}) {
                    Aligned p(strike);
                    TimedClipRow hr;
                    hr.duration = h;
                    hr.tracks = tracks_at({0, static_cast<uint16_t>(h)});
                    hr.events = {{strike, 5, 0}};
                    p.hero = timed_clip_bytes(hr);
                    std::vector<uint16_t> times;
                    // The 21 keys are evenly spaced and the last is exactly d, because d x 20 / 20
                    // leaves no remainder. That is what allows the final check against N.
                    for (uint32_t k = 0; k <= 20; k++) times.push_back(static_cast<uint16_t>(d * k / 20));
                    TimedClipRow sr;
                    sr.duration = d;
                    sr.tracks = tracks_at(times);
                    sr.hits = {{static_cast<uint16_t>(swing), 3, 0}};
                    p.src = timed_clip_bytes(sr);
                    const ClipTiming t = p.timing();
                    ASSERT_TRUE(t.aligned) << h << " " << d << " " << strike << " " << swing;
                    uint32_t last = 0;
                    for (size_t i = 0; i < times.size(); i++) {
                        const uint32_t now = timing_key_word(t, times[i]);
                        if (i == 0) { EXPECT_EQ(now, 0u); }
                        // Equal neighbours are allowed, since whole milliseconds can bring two
                        // close keys together when a stretch is squeezed. Going backwards is not,
                        // as the keys would then be out of order.
                        if (i > 0) { EXPECT_GE(now, last) << h << " " << d << " " << strike << " " << swing; }
                        last = now;
                    }
                    EXPECT_EQ(last, t.n);
                    checked++;
                }
    EXPECT_EQ(checked, 81);
}

TEST_F(Timing, TimeMapsHoldTheirBounds) {
    // The timing is filled in by hand to reach values that the planted clips do not. With d = 100
    // and n = 50000, the key at 100 would land on 50000, above the 32767 that fits beside the flag
    // bit, so it is held there. Event times are 32-bit words and keep the whole 50000.
    ClipTiming t;
    t.retime_keys = true;
    t.h = 100;
    t.d = 100;
    t.n = 50000;
    EXPECT_EQ(timing_key_word(t, 100), 0x7FFF) << "held to 15 bits";
    EXPECT_EQ(timing_key_word(t, 0x8000 | 100), 0xFFFF) << "with the flag carried";
    EXPECT_EQ(timing_key_word(t, 0x8000), 0x8000);
    t.retime_keys = false;
    EXPECT_EQ(timing_key_word(t, 0x8000 | 100), 0x8000 | 100) << "no retiming";
    EXPECT_EQ(timing_event_time(t, 100), 50000u);
    // 0xFFFF in the header means that there is no time, so it has to pass through unscaled.
    EXPECT_EQ(timing_time36(t, 0xFFFF), 0xFFFFu) << "no header time stays none";
    // A hit time beyond 16 bits is held to 65535.
    Aligned p(300, 1);
    p.slot.cls = 0;
    TimedClipLayout l;
    Bytes clip = p.assembled(&l);
    anim_put16(clip, l.hit_times, 60000);
    // A factor of 500 takes the hit at 60000 to 30 million. Storing that in 16 bits without the
    // hold would wrap it round to an unrelated time.
    t.r = 500;
    ASSERT_EQ(timing_retime_hits(clip.data(), clip.size(), p.bind(), t), 1);
    EXPECT_EQ(clip[l.hit_times] | clip[l.hit_times + 1] << 8, 0xFFFF);
}

// Bones may share a track, so a retime has to remember which tracks it has done: a second pass
// over bone 2's key would turn 108 into 116. An entry that points outside the key data is skipped,
// and the call still returns 1.
TEST_F(Timing, SharedAndStrayTracksAreRetimedOnceOrNotAtAll) {
    Aligned p(300, 1);
    const ClipTiming t = p.timing();
    TimedClipLayout l;
    Bytes clip = p.assembled(&l);
    anim_put32(clip, l.table + 4 * 3, l.track[2]);     // bone 3 shares bone 2's keys
    anim_put32(clip, l.table + 4 * 1, l.area + 4);     // bone 1's track points into the event area
    const Bytes before = clip;
    ASSERT_EQ(timing_retime_keys(clip.data(), clip.size(), kBones, t), 1);
    EXPECT_EQ(key_word(clip, l, 2, 1), 108) << "retimed once";
    EXPECT_EQ(key_word(clip, l, 1, 1), key_word(before, l, 1, 1)) << "a track no entry names";
    // The copy was taken after the two table entries were changed, so this compares the event
    // area, the track table and the tail as they stood just before the call.
    EXPECT_TRUE(std::equal(before.begin() + l.area, before.end(), clip.begin() + l.area))
        << "nothing written past the keys";
}

TEST_F(Timing, DamagedPartsAreRefusedUnwrittenTable) {
    Aligned p;
    const ClipTiming t = p.timing();
    TimedClipLayout l;
    const Bytes good = p.assembled(&l);
    struct Case {
        const char* what;
        uint32_t at, value;
        // The steps take different arguments, so the lambdas below bring them to one signature.
        // They capture nothing, which is what lets them convert to a plain function pointer.
        int (*step)(uint8_t*, uint64_t, const ClipTimingSlot&, const ClipTiming&);
    };
    const auto events = [](uint8_t* c, uint64_t n, const ClipTimingSlot&, const ClipTiming& tt) {
        return timing_retime_events(c, n, tt);
    };
    const auto hits = [](uint8_t* c, uint64_t n, const ClipTimingSlot& s, const ClipTiming& tt) {
        return timing_retime_hits(c, n, s, tt);
    };
    const auto keys = [](uint8_t* c, uint64_t n, const ClipTimingSlot&, const ClipTiming& tt) {
        return timing_retime_keys(c, n, kBones, tt);
    };
    const auto all = [](uint8_t* c, uint64_t n, const ClipTimingSlot& s, const ClipTiming& tt) {
        return clip_timing_apply(c, n, kBones, s, tt);
    };
    // Most of the values miss by the smallest amount. Three hits need 12 bytes of times and 72
    // bytes of records, and the table leaves 11 and 71; an event record is left 15 bytes. The hit
    // count 0x40000000 times 4 bytes is 0 in 32-bit arithmetic, so a size check has to work in a
    // wider type to catch it.
    const Case cases[] = {
        {"an event record past the area", l.area + 8, l.table - l.area - 15, events},
        {"an event count past the area", 24, 40, events},
        {"a track table before the event area", 32, l.area - 4, events},
        {"a hit table past the clip", 52, static_cast<uint32_t>(good.size() - 11), hits},
        {"a hit table before the tail", 52, l.tail - 4, hits},
        {"a hit count past the clip", 48, 0x40000000, hits},
        {"hit records past the clip", 56, static_cast<uint32_t>(good.size() - 71), hits},
        {"hit records before the tail", 56, l.tail - 4, hits},
        {"a track table past the clip", 32, static_cast<uint32_t>(good.size() - 12), keys},
        {"the whole clip with an event past its area", l.area + 8, l.table - l.area - 15, all},
    };
    for (const Case& c : cases) {
        Bytes clip = good;
        anim_put32(clip, c.at, c.value);
        const Bytes before = clip;
        EXPECT_EQ(c.step(clip.data(), clip.size(), p.bind(), t), 0) << c.what;
        // The whole clip is compared, so a step has to finish its checks before its first write.
        // For clip_timing_apply this means that a bad event also keeps the keys from being
        // retimed.
        EXPECT_EQ(clip, before) << c.what;
    }
}

// H with its root's (x, y) keys, for the root replacement.
Bytes hero_root(uint32_t h, const std::vector<KeyRow>& root) {
    // An empty `root` still gives bone 0 a track, only without position keys, which is the case
    // where the replaced root is expected at 0.
    TimedClipRow row;
    row.duration = h;
    row.tracks.resize(kBones);
    TrackRow t;
    t.pos = root;
    row.tracks[0] = t;
    return timed_clip_bytes(row);
}

std::vector<std::pair<int16_t, int16_t>> root_xy(const Bytes& clip, const TimedClipLayout& l, uint32_t keys) {
    std::vector<std::pair<int16_t, int16_t>> out;
    // The first byte of a track is its rotation key count, and the position keys follow the
    // rotation keys. Each holds a time and signed 16-bit x, y and z. `keys` must not exceed the
    // track's position keys, since nothing here checks it.
    const uint32_t rot = clip[l.track[0]];
    for (uint32_t i = 0; i < keys; i++) {
        const uint32_t at = l.track[0] + 4 + 8 * (rot + i);
        out.push_back({static_cast<int16_t>(clip[at + 2] | clip[at + 3] << 8),
                       static_cast<int16_t>(clip[at + 4] | clip[at + 5] << 8)});
        EXPECT_EQ(clip[at + 6] | clip[at + 7] << 8, 77) << "the height stays his";
    }
    return out;
}

TEST_F(Timing, RootTakesTheHerosByInterpolationTable) {
    using XY = std::vector<std::pair<int16_t, int16_t>>;
    struct Case {
        const char* what;
        std::vector<KeyRow> root;
        XY want;  // at hero times 0, 120, 300, 600 (his keys at 0, 100, 250, 500)
    };
    // A source key at t reads the hero's root at t x 600 / 500, so the key at 100 looks at 120.
    // There x is 299 x 120 / 300 = 119.6, rounded to 120, and y is -600 x 120 / 300 = -240. Hero
    // time 300 lies halfway between keys at 200 and 400, which gives (100, 160).
    const Case cases[] = {
        {"between neighbours, rounded to nearest",
         {pos_key(0, 0, 0, 0), pos_key(300, 299, -600, 0), pos_key(600, 900, 0, 0)},
         {{0, 0}, {120, -240}, {299, -600}, {900, 0}}},
        {"held at the first and the last key",
         {pos_key(200, 50, 60, 0), pos_key(400, 150, 260, 0)},
         {{50, 60}, {50, 60}, {100, 160}, {150, 260}}},
        {"one key everywhere", {pos_key(300, -7, 9, 0)}, {{-7, 9}, {-7, 9}, {-7, 9}, {-7, 9}}},
        {"no key: 0", {}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Planted p(600, 500, 0);
        p.hero = hero_root(600, c.root);
        TimedClipRow sr;
        sr.duration = 500;
        sr.tracks = tracks_at({0, 100, 250, 500});
        TimedClipLayout l;
        Bytes clip = timed_clip_bytes(sr, &l);
        const ClipTiming t = p.timing();
        ASSERT_TRUE(t.root) << c.what;
        // The step is called on its own, so the clip's keys are still on the source's timeline.
        // The root has to be looked up from those times, before any retiming changes them.
        ASSERT_EQ(timing_root(clip.data(), clip.size(), kBones, p.hero.data(), p.hero.size(), t), 1);
        EXPECT_EQ(root_xy(clip, l, 4), c.want) << c.what;
    }
}

// Idle and attack classes take the hero's root, while hits, knocks and deaths keep the source's. A
// move takes it only if the hero's own root stands still, unless the slot asks for a straight
// walk.
TEST_F(Timing, RootRuleConditionsTable) {
    struct Case {
        const char* what;
        int cls;
        bool root;
        const char* sw = nullptr;
        bool has_override = false, troll_own = false, straight_walk = false, hero_moves = false;
        int mode = kSkelPlay;
        uint32_t h = 600;
    };
    const Case cases[] = {
        {"idle", 0, true},        {"speed", 2, true},   {"fierce", 3, true}, {"parry", 4, true},
        {"ranged", 5, true},      {"kick", 9, true},    {"hit", 6, false},   {"knock", 7, false},
        {"death", 8, false},
        {"a move while the hero stands", 1, true},
        {"a move while the hero walks", 1, false, nullptr, false, false, false, true},
        {"the troll's straight walk", 1, true, nullptr, false, false, true, true},
        {"MK_OWNROOT", 0, false, "MK_OWNROOT"},
        {"an override", 0, false, nullptr, true},
        {"a troll's own attack", 2, false, nullptr, false, true},
        {"menu mode", 0, false, nullptr, false, false, false, false, kSkelMenu},
        {"a hero clip of 0 ms", 0, false, nullptr, false, false, false, false, kSkelPlay, 0},
    };
    for (const Case& c : cases) {
        if (c.sw) set_switch(c.sw, "1");
        Planted p(c.h, 500, c.cls);
        p.hero = hero_root(c.h, {pos_key(0, 0, 0, 0), pos_key(300, c.hero_moves ? 2000 : 0, 0, 0)});
        TimedClipRow sr;
        sr.duration = 500;
        sr.tracks = tracks_at({0, 500});
        // The source's root travels 3000 units here, so in the move cases only the hero's movement
        // differs between a root taken and a root kept.
        sr.tracks[0]->pos = {pos_key(0, 0, 0, 77), pos_key(500, 3000, 0, 77)};
        p.src = timed_clip_bytes(sr);
        p.slot.has_override = c.has_override;
        p.slot.troll_own = c.troll_own;
        p.slot.straight_walk = c.straight_walk;
        p.slot.mode = c.mode;
        EXPECT_EQ(p.timing().root, c.root) << c.what;
        if (c.sw) set_switch(c.sw, nullptr);
    }
    // A hero move whose size word runs past its bytes is not measured.
    Planted p(600, 500, 1);
    p.hero = hero_root(600, {pos_key(0, 0, 0, 0)});
    TimedClipRow sr;
    sr.duration = 500;
    sr.tracks = tracks_at({0, 500});
    sr.tracks[0]->pos = {pos_key(0, 0, 0, 77), pos_key(500, 3000, 0, 77)};
    p.src = timed_clip_bytes(sr);
    EXPECT_TRUE(p.timing().root);
    // The word at byte 20 is the clip's size. One byte too many is enough to make the hero's
    // movement unknown, and the root is then left alone; the check just above shows that the same
    // clip passed before the change.
    anim_put32(p.hero, 20, static_cast<uint32_t>(p.hero.size() + 1));
    EXPECT_FALSE(p.timing().root);
}

TEST_F(Timing, HitBonesRenumberedOntoHisSkeletonTable) {
    // Hero points 0 and 1 on bones 5 and 6, his on 3 and 2; his bone map
    // sends his bones 2 and 3 to hero bone 7, his 4 to 4 and his 5 to 3
    // (both beyond his four bones).
    const std::vector<uint8_t> map = {0, 1, 7, 7, 4, 3};
    set_bone_map(kTavrin, map);
    struct Case {
        const char* what;
        uint32_t b, want;
        const char* sw = nullptr;
        const char* value = "1";
        bool his_point0 = true;
    };
    // The order is: forced bone, attach point, bone map, the bone itself, then 0, and a result
    // must be below his bone count of 4. Hero bone 7 is named by entries 2 and 3, so the last one
    // gives 3. Bone 3 is named only by entry 5, which he lacks, so 3 itself is used. Bone 4 is
    // named by entry 4, also beyond him, and is no bone of his either, so it becomes 0.
    const Case cases[] = {
        {"the hero's weapon bone becomes his", 5, 3},
        {"the hero's point 1 bone becomes his", 6, 2},
        {"without his point 0 the map decides", 5, 0, nullptr, "1", false},
        {"the last map entry naming the bone", 7, 3},
        {"a map entry beyond his bones falls back to the bone", 3, 3},
        {"and to 0 when the bone is beyond them too", 4, 0},
        {"a bone the map does not name stays", 2, 2},
        {"one beyond his bones becomes 0", 9, 0},
        {"MK_HITBONE forces a bone", 5, 1, "MK_HITBONE", "1"},
        {"MK_HITBONE beyond his bones falls back", 2, 2, "MK_HITBONE", "9"},
    };
    for (const Case& c : cases) {
        if (c.sw) set_switch(c.sw, c.value);
        Planted p(600, 500, 2);
        p.slot.hero_point[0] = 5;
        p.slot.hero_point[1] = 6;
        // 0xFFFF marks an attach point that the skeleton does not have.
        if (!c.his_point0) p.slot.out_point[0] = 0xFFFF;
        EXPECT_EQ(timing_hit_bone(p.bind(), c.b), c.want) << c.what;
        if (c.sw) set_switch(c.sw, nullptr);
    }
}

// The first hit is on the hero's bone 3, his point 0, and must move to bone 2 because the output
// has its point 0 there. MK_NOHITBONE turns off only this renumbering; the time still goes from
// 300 to 270.
TEST_F(Timing, HitTableMapsBonesUnlessSwitchedOffAndLogs) {
    Aligned p;
    p.slot.hero_point[0] = 3;
    p.slot.out_point[0] = 2;
    const ClipTiming t = p.timing();
    {
        TimedClipLayout l;
        Bytes clip = p.assembled(&l);
        set_switch("MK_HITLOG", "1");
        LogLines log;
        ASSERT_EQ(timing_retime_hits(clip.data(), clip.size(), p.bind(), t), 1);
        // The bone number follows the 16-bit time in a hit entry, hence the offset of 2.
        EXPECT_EQ(clip[l.hit_times + 2], 2) << "the weapon bone moved";
        EXPECT_NE(log.text().find("[HITB] slot 17 cls 2 t 270 hero 3 (0.00 0.00 3.00) guest 2 (0.00 0.00 2.00)\n"),
                  std::string::npos)
            << log.text();
        set_switch("MK_HITLOG", nullptr);
    }
    set_switch("MK_NOHITBONE", "1");
    TimedClipLayout l;
    Bytes clip = p.assembled(&l);
    ASSERT_EQ(timing_retime_hits(clip.data(), clip.size(), p.bind(), t), 1);
    EXPECT_EQ(clip[l.hit_times + 2], 3) << "bones kept";
    EXPECT_EQ(clip[l.hit_times] | clip[l.hit_times + 1] << 8, 270) << "times still retimed";
}

TEST_F(Timing, DiagnosticLogsOnlyUnderTheirSwitches) {
    // The slot number is searched for instead of written down, so the test follows the class
    // table. The ASSERT matters because the number is later used as an index.
    int kick = -1;
    for (int s = 0; s < 256 && kick < 0; s++)
        if (anim_class(static_cast<uint32_t>(s)) == kAnimKick) kick = s;
    ASSERT_GE(kick, 0);
    Aligned p;
    p.slot.slot = static_cast<uint32_t>(kick);
    p.slot.cls = kAnimKick;
    // Both banks with the slot's clips, the output's table by offsets.
    ModelRow m;
    m.bones = bone_chain(kBones);
    m.skel = SkelRow{{{3}, {2}, {1}}, {}, 0, {}};
    // The list ends exactly at the kick slot. The entries between it and slot 0 stay empty, so the
    // scans also have to get past slots with no clip.
    m.anims.assign(static_cast<size_t>(kick) + 1, Bytes{});
    m.anims[0] = p.hero;
    m.anims[static_cast<size_t>(kick)] = p.hero;
    ModelLayout hl;
    p.hero_bank = aniz_image(m, &hl);
    m.anims[static_cast<size_t>(kick)] = p.assembled();
    ModelLayout ol;
    const Bytes out = aniz_image(m, &ol);
    const ClipTiming t = p.timing();
    const Bytes clip = p.assembled();
    // Each call makes a fresh log catcher, so the returned text belongs to that run alone and one
    // switch's lines cannot satisfy another's check.
    const auto run = [&] {
        LogLines log;
        timing_stab_scan(p.hero_bank.data(), p.hero_bank.size());
        timing_slot_logs(p.bind(), clip.data(), clip.size());
        timing_bank_logs(p.hero_bank.data(), p.hero_bank.size(), out.data(), out.size(), ol.anim.data(),
                         static_cast<uint32_t>(ol.anim.size()));
        return log.text();
    };
    (void)t;
    // The expected diagnostic lines each start with a bracketed tag, so a search for one bracket
    // covers the five log families at once.
    EXPECT_EQ(run().find('['), std::string::npos) << "no switch, no line";
    struct Case {
        const char* sw;
        std::vector<std::string> lines;
    };
    const std::string k = std::to_string(kick);
    const Case cases[] = {
        {"MK_STABSCAN", {"[STAB] slot 0 dur 600 | x", "[STAB] slot " + k + " dur 600 | x"}},
        {"MK_ROOTLOG", {"[ROOT] slot " + k + " class 9 src 41: his "}},
        {"MK_ZSCAN",
         {"[ZSCAN] slot " + k + " noroot1: his lowest ", "[ZSCAN] slot " + k + " noroot2: ",
          "[ZSCAN] slot " + k + ": his lowest point from ", "[ZSCAN] slot " + k + " class 9 src 41: his root low "}},
        {"MK_SLOTSCAN", {"[SLOT] his  " + k + " dur 600 height ", "[SLOT] hero " + k + " dur 600 ",
                         "[SLOTLIFT] hero 0 highest low "}},
        {"MK_HITLOG",
         {"[HITP] slot " + k + " strike 300: hero bone 3 at 300 ms (", "[HITP]   hero skel at +", "[HITP]   his  +000: ",
          "[HITP]   his  point 0[0] bone 3 ("}},
    };
    for (const Case& c : cases) {
        set_switch(c.sw, "1");
        const std::string text = run();
        // Only the beginnings of the lines are matched. The tags, slot numbers and lengths are
        // fixed here, while most of the measured positions after them are left open.
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.sw << ": " << line
                                                                                               << "\n" << text;
        set_switch(c.sw, nullptr);
    }
    // The [TAIL] lines are checked with two switches on together, which the table above, setting
    // one at a time, does not do.
    set_switch("MK_SLOTSCAN", "1");
    set_switch("MK_TAILDUMP", "1");
    const std::string text = run();
    EXPECT_NE(text.find("[TAIL] " + k + " hdr 6D696E61 "), std::string::npos) << text;
    EXPECT_NE(text.find("[TAIL] " + k + " tail "), std::string::npos) << text;
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
