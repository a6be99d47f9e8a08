// The frame hash's co-op part: the words read, their hash, their report lines.
#include "mods/net/coop_hash.h"

#include <cstdio>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/screen_tick.h"
#include "mods/net/frame_hash.h"
#include "mods/net/lockstep.h"
#include "mods/versus/vs_modes.h"
#include "runtime/guest_memory.h"

namespace {

// The hero record's progress words: its rating meter, and the experience and
// level words the post-level screens read.
constexpr uint32_t kMeter = 0x04, kXp = fixes::kRecExperience, kLevel = fixes::kRecLevel,
                   kLevelXp = fixes::kRecLevelValue;

// Takes the raw bits through memcpy, so the bytes need no alignment and a float is hashed by its
// exact pattern: 0.0 and -0.0 give different words.
uint32_t word_of(const void* bytes) {
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}

// An extra player's (slot's) copy of a per-player variable's bytes.
template <class T>
T peeked(int slot, const T& live) {
    // The live variable serves only as an address naming which variable is wanted; the value comes
    // from the slot's copy.
    T value;
    coop_slot_peek(slot, &live, &value, sizeof value);
    return value;
}

void read_player1(net_coop_player& p) {
    p.down = static_cast<uint32_t>(coop_down[0]);
    p.down_t = static_cast<uint32_t>(coop_down_t[0]);
    p.hero = rd8(fixes::kHeroByte);
    // His record is in guest memory while no extra player's context is live.
    const uint32_t rec = coop_rec_addr;
    // With no mapped record the four words keep the zeros that net_coop_read put there.
    if (guest_range_mapped(rec, kCoopRecordBytes)) {
        p.meter = rd32(rec + kMeter);
        p.xp = rd32(rec + kXp);
        p.level = rd32(rec + kLevel);
        p.level_xp = rd32(rec + kLevelXp);
    }
}

void read_extra(net_coop_player& p, int slot) {
    // An extra player's flags are read through index 1 whatever his slot, since each slot has its
    // own copy of that entry.
    p.down = static_cast<uint32_t>(peeked(slot, coop_down[1]));
    p.down_t = static_cast<uint32_t>(peeked(slot, coop_down_t[1]));
    // A pick points at a lasting text (never into the section).
    if (const char* pick = peeked(slot, mk_coop_p2_char_now)) std::strncpy(p.pick, pick, kNetPickBytes - 1);
    // His record is the image in his context bytes.
    const auto record = [slot](uint32_t at) {
        // The offsets are the same as for player 1's record, but they count from the record's
        // place inside the slot's context bytes.
        uint32_t w;
        coop_slot_peek(slot, coop_s2 + kCoopRecordAt + at, &w, sizeof w);
        return w;
    };
    p.meter = record(kMeter);
    p.xp = record(kXp);
    p.level = record(kLevel);
    p.level_xp = record(kLevelXp);
}

// Whom each enemy attacks, who hit it last, and each player's threat on it.
uint32_t threat_hash(int characters) {
    // The hash runs on from one word to the next, so the order of entries and fields matters and
    // must be the same on every machine. With no characters the result is the plain basis.
    uint32_t h = kFnvBasis;
    for (int j = 0; j < characters; j++) {
        const coop_threat& t = coop_thr[j];
        h = fnv_word(h, static_cast<uint32_t>(t.target));
        h = fnv_word(h, static_cast<uint32_t>(t.last_hitter));
        for (float threat : t.threat) h = fnv_word(h, word_of(&threat));
    }
    return h;
}

}  // namespace

bool net_coop_hashed() {
    return mk_coop_active() && !mk_vs_on();
}

void net_coop_read(net_coop_state& s, uint32_t players, int characters) {
    // The frame number is the caller's and must survive the clearing. The clearing is needed
    // because the readers leave some fields unset: the pick for player 1, the hero byte for the
    // others, and the words of an unmapped record.
    const uint32_t frame = s.frame;
    s = net_coop_state{};
    s.frame = frame;
    s.on = 1;
    s.gameover = coop_gameover;
    s.gameover_t = coop_gameover_t;
    s.end_seen = static_cast<uint32_t>(coop_end_seen);
    s.post_phase = static_cast<uint32_t>(mk_coop_post_ph);
    // The count is held between 0 and kCoopChars so the loop stays inside the threat table: -1
    // becomes 0.
    s.threat = threat_hash(characters < 0 ? 0 : characters > kCoopChars ? kCoopChars : characters);
    s.players = players < 1 ? 1 : players > kNetCoopPlayers ? kNetCoopPlayers : players;
    read_player1(s.player[0]);
    // Player index 0 has no slot, so index i reads slot i - 1; four players use slots 0 to 2.
    for (uint32_t i = 1; i < s.players; i++) read_extra(s.player[i], static_cast<int>(i) - 1);
    // Must come last, because it hashes the fields filled in above.
    s.part = net_coop_part(s);
}

// Leaves out the frame number, the on flag and the part itself, so equal co-op states give equal
// parts whatever the frame. A field added to the state affects the comparison only if it is hashed
// here too.
uint32_t net_coop_part(const net_coop_state& s) {
    uint32_t h = kFnvBasis;
    for (uint32_t w : {s.gameover, s.gameover_t, s.end_seen, s.post_phase, s.players}) h = fnv_word(h, w);
    // Keeps the loop inside the player array even if the state holds a larger count; the count
    // itself was hashed as it stands.
    const uint32_t players = s.players > kNetCoopPlayers ? kNetCoopPlayers : s.players;
    for (uint32_t i = 0; i < players; i++) {
        const net_coop_player& p = s.player[i];
        h = fnv_word(fnv_word(fnv_word(h, p.down), p.down_t), p.hero);
        // All 32 bytes go in as eight words, including those after the terminator. They must
        // therefore be zero beyond the text, which the clearing in net_coop_read and the padding
        // of strncpy ensure.
        for (int at = 0; at < kNetPickBytes; at += 4) h = fnv_word(h, word_of(p.pick + at));
        for (uint32_t w : {p.meter, p.xp, p.level, p.level_xp}) h = fnv_word(h, w);
    }
    return fnv_word(h, s.threat);
}

// Each line is built in the same local buffer, so the callback must use or copy the text before it
// returns.
void net_coop_lines(const net_coop_state& s, void (*out)(const char*)) {
    char line[200];
    std::snprintf(line, sizeof line, "[NETCOOP] %u part %08X over %u at %u end %u post %d threat %08X players %u\n",
                  s.frame, s.part, s.gameover, s.gameover_t, s.end_seen, static_cast<int>(s.post_phase), s.threat,
                  s.players);
    out(line);
    const uint32_t players = s.players > kNetCoopPlayers ? kNetCoopPlayers : s.players;
    for (uint32_t i = 0; i < players; i++) {
        const net_coop_player& p = s.player[i];
        char hero[kNetPickBytes + 4];
        if (i == 0) {
            std::snprintf(hero, sizeof hero, "#%u", p.hero);
        } else {
            // An extra player with an empty pick is shown as "-", while player 1 is shown by his
            // hero number, such as "#12".
            std::snprintf(hero, sizeof hero, "%.*s", kNetPickBytes - 1, p.pick[0] ? p.pick : "-");
        }
        std::snprintf(line, sizeof line,
                      "[NETCOOP] %u P%u down %u at %u hero %s meter %08X xp %08X level %08X lvxp %08X\n", s.frame,
                      i + 1, p.down, p.down_t, hero, p.meter, p.xp, p.level, p.level_xp);
        out(line);
    }
}
