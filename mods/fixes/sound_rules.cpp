// The positional and the plain sound by id, replaced for every caller. In
// versus the positional sound is pulled toward the camera and the heroes',
// enemies' and world's sounds go to the versus sound code; a troll's or
// Sylvar's swing from the character sound site starts his slam timer.
#include "mods/fixes/sound_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "guest/spawning/game_object.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/fixes/hero_state.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_voices.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using fixes::kHeroByte;
using fixes::kPlayer;

// Decides whether a sound asked for by id is played by the game, taken by the versus code or
// dropped. A positional call is recorded, may start a slam timer, is moved toward the camera and
// is then offered to the versus handlers; the first that accepts ends the call, otherwise the
// game's body runs with the moved position. The pull rewrites the call's own arguments, so the
// distances used for volume must be measured after it. The plain sound has no such chain: it is
// logged, then blocked or passed on.
uint32_t troll_slam_due[2];
uint32_t mk_snd3d_last_id, mk_snd3d_last_from;
uint32_t mk_snd3d_hit_id;
float mk_snd3d_hit_vol, mk_snd3d_hit_pitch;

namespace {

constexpr uint32_t kCharacterSite = 0x00085B90;  // characters' own sounds; esi the character
constexpr uint32_t kHostCall = 0x000D19A2;
constexpr uint32_t kCamera = 0x0043B164, kEye = 0x50;
constexpr uint32_t kEnemies = 3;
constexpr uint32_t kLogLines = 3000;
// Stands for the distance of an absent character: a present one wins the minimum, and if none is
// there foe_volume falls to its far end, 0.3.
constexpr float kFar = 1e9f;

// Per co-op slot: the sound log switch (read once) and its line count.
COOP_PP(int, s_snd_on, -1);
COOP_PP(uint32_t, s_snd_n, 0);
uint32_t s_sndid_n;

// -1 means the switch has not been read yet; sound_rules_reset puts it back so that MK_SNDLOG is
// looked up again.
bool logging() {
    if (s_snd_on < 0) s_snd_on = mk_getenv("MK_SNDLOG") ? 1 : 0;
    return s_snd_on == 1;
}
bool present(uint32_t c) { return c >= 0x10000u; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// A guest skin with a key goes before the hero byte. Bytes 0 and 1 both give caldrin, as does a
// byte above 4, which would lie beyond the table.
const char* player1_key() {
    const int skin = mk_heroes_guest();
    if (skin >= 0 && skin < kSkins && s_skins[skin].key) return s_skins[skin].key;
    static const char* const by_hero[] = {"caldrin", "caldrin", "ithvane", "borrik", "halvard"};
    const uint8_t hero = rd8(kHeroByte);
    return hero <= 4 ? by_hero[hero] : "caldrin";
}
const char* player2_key() {
    const char* key = mk_coop_p2_char_now;
    return key && *key ? key : "caldrin";
}

// Squared horizontal distance from the sound to a character.
float squared_from(uint32_t c, float x, float y) {
    const float dx = rdf(c + game_object::kPosition) - x, dy = rdf(c + game_object::kPosition + 4) - y;
    return dx * dx + dy * dy;
}

// The volume an enemy's or the world's sound is handed on with, at distance d.
float foe_volume(float volume, float d) {
    // A volume of 0 or less or above 1 counts as full, and quiet ones are raised to 0.6. The
    // factor is 1 up to 15 units, falls in a line to 0.3 at 45 and stays there: volume 0.4 at 30
    // units gives 0.6 * 0.65 = 0.39.
    const float l = (volume <= 0.0f || volume > 1.0f) ? 1.0f : std::max(volume, 0.6f);
    const float a = d < 15.0f ? 1.0f : d > 45.0f ? 0.3f : 1.0f - 0.7f * (d - 15.0f) / 30.0f;
    return l * a;
}

float switch_number(const char* name, float otherwise) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : otherwise;
}

void slam_timer(uint32_t esi) {
    int index;
    const char* key;
    // Player 2 is tested first, so a character who is both coop_p2 and the one in kPlayer counts
    // as player 2.
    if (present(coop_p2) && esi == coop_p2) {
        index = 1, key = player2_key();
    } else if (esi == coop_first_char || esi == rd32(kPlayer)) {
        index = 0, key = player1_key();
    } else {
        return;
    }
    if (!fixes::same_ignoring_case(key, "troll") && !fixes::same_ignoring_case(key, "sylvar")) return;
    const char* text = mk_getenv("MK_TROLLSLAM_MS");
    const uint32_t delay = text && fixes::digits_only(text) ? static_cast<uint32_t>(fixes::switch_number(text)) : 300u;
    // A pending slam keeps its time. The low bit is set because 0 means no slam: tick 1000 with
    // 300 ms gives 1301, and a sum that wraps to 0 becomes 1.
    if (troll_slam_due[index] == 0) {
        troll_slam_due[index] = (static_cast<uint32_t>(mk_sim_tick()) + delay) | 1u;
        if (mk_vs_on() && vs_state == 0) {
            mk_vs_st[index].swings++;
        }
    }
    if (on("MK_TROLLSLAMLOG")) mk_dbg("[TROLL] P%d swings: the slam in %u ms\n", index + 1, delay);
}

// The sound's position moved toward the camera's eye.
void near_pull() {
    const uint32_t camera = rd32(kCamera);
    if (!present(camera) || !mk_vs_on() || on("MK_VS_SNDFAR")) return;
    const float k = switch_number("MK_VS_SNDNEAR", 0.35f);
    float e[3], p[3], d2 = 0.0f;
    for (uint32_t c = 0; c < 3; c++) {
        e[c] = rdf(camera + kEye + 4 * c);
        p[c] = vavodo_argf(3 + c);
        d2 += (p[c] - e[c]) * (p[c] - e[c]);
    }
    // The limits are squared: sounds between 2 and 60 units from the eye are moved. In this
    // negated form a NaN distance also leaves the position alone.
    if (!(d2 > 4.0f && d2 < 3600.0f)) return;
    // The direction from the eye is kept and the distance scaled: at 0.35 a sound 20 units away
    // ends up 7 away.
    for (uint32_t c = 0; c < 3; c++) vavodo_set_arg(3 + c, vavodo_bits(e[c] + (p[c] - e[c]) * k));
}

// Answers the call without the game's body.
void taken() { vavodo_take_over(0, 0); }

}  // namespace

// The arguments are id, volume, pitch and the three coordinates; in a call from the character site
// esi holds the character.
void sub_000C3B90() {
    const uint32_t ra = vavodo_caller_ra(), id = vavodo_arg(0), esi = g_esi;
    mk_snd3d_last_id = id;
    mk_snd3d_last_from = ra;
    const bool log = logging();
    if (log) {
        const float x = vavodo_argf(3), y = vavodo_argf(4);
        const bool p1 = present(coop_first_char), p2 = present(coop_p2);
        const float d1 = p1 ? squared_from(coop_first_char, x, y) : kFar, d2 = p2 ? squared_from(coop_p2, x, y) : kFar;
        // 9 is a squared distance, 3 units. At equal distances player 1 is named, since player 2
        // must be strictly nearer.
        const char* who = (p2 && d2 < std::min(d1, 9.0f)) ? "P2" : (p1 && d1 < 9.0f) ? "P1" : "other";
        mk_dbg("[SNDWHO] id %u by %s t %u from %08X\n", id, who, mk_game_ms, ra);
    }
    const bool site = ra == kCharacterSite;
    // This step does not ask for versus, so timers start in other modes too.
    if (site && present(esi) && id >= 183 && id <= 190 && !on("MK_NOTROLLSLAM")) slam_timer(esi);
    near_pull();
    const float volume = vavodo_argf(1), x = vavodo_argf(3), y = vavodo_argf(4);
    const bool versus = mk_vs_on() != 0;
    if (site && versus) {
        int index = 0;
        const char* key = nullptr;
        if (present(esi) && esi == coop_first_char) {
            index = esi == coop_p2 ? 2 : 1;
            key = index == 2 ? player2_key() : player1_key();
        } else if (present(coop_p2) && esi == coop_p2) {
            index = 2, key = player2_key();
        }
        // When the versus code declines, key is still set, so the enemy branch is passed over and
        // the game plays the sound.
        if (key && mk_vs_hero_sound(key, id, volume)) {
            if (log) mk_dbg("[SNDRET] id %u: ours (P%d)\n", id, index);
            return taken();
        }
        // The range test has to come before the kind code is read through esi.
        if (!key && esi >= 0x10000u && esi <= 0x87FFFFFFu && esi != coop_p2 && esi != coop_twin &&
            rd32(esi + game_object::kKindCode) == kEnemies) {
            float d = kFar;
            if (present(coop_first_char)) d = std::min(d, std::sqrt(squared_from(coop_first_char, x, y)));
            if (present(coop_p2)) d = std::min(d, std::sqrt(squared_from(coop_p2, x, y)));
            if (mk_vs_foe_sound(id, foe_volume(volume, d))) {
                if (log) mk_dbg("[SNDRET] id %u: ours (an enemy's)\n", id);
                return taken();
            }
        }
    }
    if (versus && !site && ra != kHostCall && !on("MK_VS_GAMEPROPSOUNDS")) {
        float d = kFar;
        const uint32_t heroes[4] = {coop_hero_n(0), coop_hero_n(2), coop_hero_n(3), coop_p2};
        for (uint32_t c : heroes)
            if (present(c)) d = std::min(d, std::sqrt(squared_from(c, x, y)));
        // With no hero present d is kFar, so the sound stays with the game; so does one 60 units
        // or more away.
        if (d < 60.0f && mk_vs_foe_sound(id, foe_volume(volume, d))) {
            if (log) mk_dbg("[SNDRET] id %u: ours (the world's, from %06X)\n", id, ra);
            return taken();
        }
    }
    const float pitch = vavodo_argf(2);
    if (site) mk_snd3d_hit_id = id, mk_snd3d_hit_vol = volume, mk_snd3d_hit_pitch = pitch;
    if (log && s_snd_n < kLogLines) {
        s_snd_n++;
        const uint32_t camera = rd32(kCamera);
        // Without a camera the eye stays at 0, 0, 0, and the logged distance is from the origin.
        float e[3] = {0, 0, 0}, p[3], d2 = 0.0f;
        for (uint32_t c = 0; c < 3; c++) {
            if (present(camera)) e[c] = rdf(camera + kEye + 4 * c);
            p[c] = vavodo_argf(3 + c);
            d2 += (p[c] - e[c]) * (p[c] - e[c]);
        }
        mk_dbg("[SND3D] t %u id %u (0x%X) from %08X vol %.2f pitch %.2f at %.1f %.1f %.1f esi %08X%s eye %.1f %.1f "
               "%.1f dist %.1f\n",
               static_cast<uint32_t>(mk_sim_tick()), id, id, ra, volume, pitch, p[0], p[1], p[2], esi,
               esi == rd32(kPlayer) ? " (the player)" : "", e[0], e[1], e[2], std::sqrt(d2));
    }
    sub_000C3B90_gen();
    if (log) mk_dbg("[SNDRET] id %u -> %08X\n", id, g_eax);
}

void sub_000C3640() {
    const uint32_t id = vavodo_arg(0);
    if (logging() && s_sndid_n < kLogLines) {
        s_sndid_n++;
        mk_dbg("[SNDID] t %u id %u from %08X args %08X %08X %08X\n", static_cast<uint32_t>(mk_sim_tick()), id,
               vavodo_caller_ra(), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3));
    }
    // The log line above comes first, so a blocked id still shows there. Text that is not all
    // digits blocks nothing.
    const char* block = mk_getenv("MK_SNDBLOCK");
    if (block && fixes::digits_only(block) && static_cast<uint32_t>(fixes::switch_number(block)) == id)
        return taken();
    sub_000C3640_gen();
}

void sound_rules_reset() {
    troll_slam_due[0] = troll_slam_due[1] = 0;
    mk_snd3d_last_id = mk_snd3d_last_from = mk_snd3d_hit_id = 0;
    mk_snd3d_hit_vol = mk_snd3d_hit_pitch = 0.0f;
    s_snd_on = -1;
    s_snd_n = 0;
    s_sndid_n = 0;
}
