#include "mods/net/lockstep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/time_services.h"
#include "mods/fixes/screen_tick.h"
#include "mods/net/chat_line.h"
#include "mods/net/frame_clock.h"
#include "mods/net/lobby.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/online_menu.h"
#include "mods/net/relaunch.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

int& mk_net_bring_mask = g_net.mk_net_bring_mask;

namespace {

// Timeouts on the tick clock, in ms.
constexpr uint32_t kMeetingBannerMs = 1501, kWelcomeEveryMs = 201, kHelloEveryMs = 101;
constexpr uint32_t kStepBannerMs = 2001, kLostWaitMs = 2001, kLostSilentMs = 8001;
constexpr uint32_t kHostGoneMs = 10001, kHostLeftWaitMs = 8001, kHostWelcomeFreshMs = 1500;
constexpr uint32_t kOutOfPlayHostGoneMs = 20001, kSendEveryMs = 15, kAfterPlayMs = 4000, kHelloOutOfPlayMs = 301;
// A host that steps or meets is heard every 15 to 201 ms: silent for 301 ms
// it may have lost this joiner, who then says HELLO every 301 ms. Early,
// for the host steps on meanwhile and a joiner more than 127 steps behind
// it cannot catch up.
constexpr uint32_t kRejoinSilentMs = 301, kRejoinEveryMs = 301;
constexpr uint32_t kBringHoldSteps = 21;
constexpr double kFirstStepHalfMs = 66.666;
constexpr float kNeutralStepMs = 16.666666f;

// Guest words of the vote and the level-end test.
constexpr uint32_t kLevelEnd = 0x000F1230, kSoundStop = 0x000C3030, kPauselessFrame = 0x000E35F0;
constexpr uint32_t kLevelEndObject = 0x8D2484, kAppObject = 0x4AD054;
constexpr uint32_t kAppNextScreen = 0x4DB8, kAppFade = 0x4DBC, kAppState = 0x4;

uint32_t now_ms() { return static_cast<uint32_t>(mk_tick_ms()); }
// A time stamped after `now` was read (a datagram taken since) is no time passed.
bool passed(uint32_t now, uint32_t since, uint32_t ms) {
    const int32_t d = static_cast<int32_t>(now - since);
    return d >= 0 && static_cast<uint32_t>(d) >= ms;
}
// A stamp less than `ms` old (one taken after `now` was read counts as new).
bool fresh(uint32_t now, uint32_t stamp, uint32_t ms) { return !passed(now, stamp, ms); }
int table_players(const net_state& n) { return n.s_np < 0 ? 0 : (n.s_np > kNetPlayers ? kNetPlayers : n.s_np); }
uint32_t all_players_mask(const net_state& n) { return (1u << table_players(n)) - 1u; }
constexpr uint32_t kPlayScreen = 6, kStartScreen = 8;
bool in_play_screen(uint32_t screen) { return screen == kPlayScreen || screen == kStartScreen; }

bool holds(const net_state& n, uint32_t step, int player) {
    return n.s_have_step[step & (kNetSteps - 1)][player] == step + 1;
}
void put(net_state& n, uint32_t step, int player, const net_input_record& r) {
    n.s_in[step & (kNetSteps - 1)][player] = r;
    n.s_have_step[step & (kNetSteps - 1)][player] = step + 1;
}
void fill_neutral(net_state& n, int player, uint32_t from, uint32_t to) {
    for (uint32_t t = from; t <= to; t++)
        if (!holds(n, t, player)) put(n, t, player, neutral_record());
}

void send_joiners(const net_packet& p) {
    if (p.length <= 0) return;
    for (int slot = 1; slot < kNetPlayers; slot++) net_send_to(slot, p.bytes, p.length);
}
// The shared window to every joiner; a joiner behind it whom the host
// stepped past (taken back after he was lost: in lockstep the host is at
// most his step + delay) gets the host's steps from his own on instead.
void send_frames(const net_state& n) {
    const net_packet all = net_build_frames_all(n);
    const uint32_t delay = n.s_delay > 0 ? static_cast<uint32_t>(n.s_delay) : 0u;
    for (int slot = 1; slot < kNetPlayers; slot++) {
        const uint32_t his = n.s_peer_step[slot];  // his step + 1
        const bool passed_him = his && his - 1 + delay < n.s_step;
        if (passed_him && (all.length <= 0 || his - 1 < net_frames_first(all))) {
            const net_packet back = net_build_frames_all_from(n, his - 1);
            if (back.length > 0) {
                net_send_to(slot, back.bytes, back.length);
                continue;
            }
        }
        if (all.length > 0) net_send_to(slot, all.bytes, all.length);
    }
}
void send_own_frames(const net_state& n) {
    const net_packet p = net_build_frames_one(n);
    net_send_to(0, p.bytes, p.length);
}
void send_hello(const net_state& n, uint8_t ready) {
    const net_packet p = net_build_hello(n, ready);
    net_send_to(0, p.bytes, p.length);
}

void banner_clear(net_state& n) { n.game.banner("", ""); }

// A joiner whose host said goodbye or was silent for `ms`; silence is counted
// from `fallback` while the host was never heard.
bool host_gone(const net_state& n, uint32_t now, uint32_t ms, uint32_t fallback) {
    const uint32_t heard = n.s_peer_seen[0] ? n.s_peer_seen[0] : fallback;
    return n.s_host_gone || passed(now, heard, ms);
}

// A welcomed joiner at a meeting or in a step whose host has been silent
// for 301 ms says HELLO for its slot: a host that lost it takes it back.
void hello_if_lost(net_state& n, uint32_t now, uint32_t fallback) {
    if (!n.s_welcomed || !passed(now, n.s_peer_seen[0] ? n.s_peer_seen[0] : fallback, kRejoinSilentMs)) return;
    if (n.s_rejoin_t && !passed(now, n.s_rejoin_t, kRejoinEveryMs)) return;
    send_hello(n, 0);
    n.s_rejoin_t = now | 1u;
}

// Ends the lockstep of this meeting (out of play, or a host that is gone).
void stop_stepping(net_state& n) {
    n.s_active = 0;
    n.s_cur_ok = 0;
}

void declare_lost(net_state& n, int k);

// The host's level runs without this process (it started again mid-level,
// or came late): nothing of that level can be caught up, so it goes to the
// Online menu, connected, and comes back once the level is over (in co-op
// it waits there for the host's next mission, as after a level). Once.
bool left_for_running_level(net_state& n) {
    if (n.s_role != 2 || n.s_lobby || n.s_level_running != 1) return false;
    n.s_level_running = 2;
    mk_dbg("[NET] the host's level is running: it cannot be rejoined -- to the Online menu, to come back once it is "
           "over\n");
    if (n.s_settings.b[0] == 0) {
        settings_host_save() = 1;
        n.s_post_wait = 1;
        mk_setenv("MK_NET_POSTWAIT", "1");
    }
    stop_stepping(n);
    net_relaunch(kNetRelaunchLevelRunning);
    return true;
}

// The step's lost-player rule: a player still missing once the wait that
// began at `since` has lasted `wait_ms`, and silent for 8001 ms (counted
// from `since` when he was never heard), is lost.
bool lost_while_waiting(const net_state& n, int k, uint32_t now, uint32_t since, uint32_t wait_ms) {
    const uint32_t heard = n.s_peer_seen[k] ? n.s_peer_seen[k] : since;
    return passed(now, since, wait_ms) && passed(now, heard, kLostSilentMs);
}

// The meeting at a level start: waits (without a limit of its own) until
// every player is here or lost; false when the frame ends without stepping.
bool meet(net_state& n) {
    const uint32_t start = now_ms();
    n.s_entry += 1;
    n.s_ready_mask = 1;
    n.s_step = 0;
    n.s_cur_ok = 0;
    n.s_desync_said = 0;
    n.s_last_hash_step = 0;
    std::memset(n.s_have_step, 0, sizeof(n.s_have_step));
    std::memset(n.s_hash_step, 0, sizeof(n.s_hash_step));
    std::memset(n.s_peer_hash_step, 0, sizeof(n.s_peer_hash_step));
    std::memset(n.s_peer_step, 0, sizeof(n.s_peer_step));
    n.s_taken_back = n.s_out_of_reach = 0;
    n.s_level_running_said = 0;
    n.s_last_sent_step = ~0u;
    n.s_vote_held = 0;
    mk_dbg("[NET] meeting %u: waiting for every player\n", n.s_entry);
    // Every world starts stepping unpaused: a pause of this machine's own
    // from before (its local pad, a return from the pause's options) would
    // keep its world stopped while the others run, and only player 1's
    // Start reaches the game online. Before the host takes the clock words,
    // so that the joiners get its freeze word cleared too.
    if (n.game.paused()) {
        n.game.resume();
        if (!n.game.paused())
            mk_dbg("[NET] meeting %u: the game's pause left -- every world starts stepping\n", n.s_entry);
    }
    // Every world enters the level with no control held: the controller
    // records keep what this machine's own pad held before the meeting (the
    // loading screen reads it), and a press the game had not taken yet would
    // be taken in the first steps on this machine alone.
    n.game.controls_release();
    if (n.s_role == 1) mk_net_clocks(n.s_clk, kNetClockWords, 0);

    bool banner_shown = false, sent_once = false;
    uint32_t last_sent = 0;
    for (;;) {
        net_pump();
        const uint32_t now = now_ms();
        const bool send_now = !sent_once || passed(now, last_sent, n.s_role == 1 ? kWelcomeEveryMs : kHelloEveryMs);
        if (n.s_role == 1) {
            // A joiner who vanished without a BYE holds nobody up for ever.
            // Each meeting gives every player the step's 8 s from its start
            // (he may have loaded the level in silence).
            for (int k = 1; k < table_players(n); k++) {
                const uint32_t bit = 1u << k;
                if (!((n.s_ready_mask | n.s_gone_mask) & bit) && lost_while_waiting(n, k, now, start, kLostSilentMs))
                    declare_lost(n, k);
            }
            // A player who left or was lost counts as here: his hero stands.
            const uint32_t all = all_players_mask(n);
            if (((n.s_ready_mask | n.s_gone_mask) & all) == all) {
                send_joiners(net_build_start(n));
                break;
            }
            if (send_now) {
                for (int slot = 1; slot < table_players(n); slot++) {
                    if (!net_present(n, slot)) continue;
                    const net_packet w = net_build_welcome(n, slot);
                    net_send_to(slot, w.bytes, w.length);
                }
                last_sent = now;
                sent_once = true;
            }
        } else {
            if (left_for_running_level(n)) return false;
            if (n.s_welcomed && (n.s_ready_mask & 2u)) break;
            if (host_gone(n, now, kOutOfPlayHostGoneMs, start)) {
                mk_dbg("[NET] the host is gone (out of play): back to the Online menu\n");
                net_relaunch(3);
                return false;
            }
            if (send_now) {
                if (n.s_welcomed) {
                    const net_packet r = net_build_ready(n);
                    net_send_to(0, r.bytes, r.length);
                } else {
                    send_hello(n, 1);
                }
                last_sent = now;
                sent_once = true;
            }
            hello_if_lost(n, now, start);
        }
        if (!banner_shown && passed(now, start, kMeetingBannerMs)) {
            n.game.banner("ONLINE: waiting for the other players...", "");
            banner_shown = true;
        }
        hs_sleep(2, false);
    }
    if (n.s_role == 2) {
        n.s_ready_mask = 0;
        mk_net_clocks(n.s_clk, kNetClockWords, 1);
    }
    const uint32_t delay = n.s_delay > 0 ? static_cast<uint32_t>(n.s_delay) : 0u;
    for (int p = 0; p < table_players(n); p++)
        if (delay > 0) fill_neutral(n, p, 0, delay - 1);
    n.s_active = 1;
    mk_dbg("[NET] meeting %u: all %d here after %u ms -- in step\n", n.s_entry, n.s_np, now_ms() - start);
    mk_net_clock_log();
    if (banner_shown) banner_clear(n);
    return true;
}

// The local record of step + delay.
void enter_local(net_state& n, const xbox_pad_state& st, uint8_t byte1) {
    if (n.s_me < 0 || n.s_me >= kNetPlayers) return;
    const uint32_t t = n.s_step + static_cast<uint32_t>(n.s_delay);
    if (holds(n, t, n.s_me)) return;
    net_input_record r{};
    r.buttons = static_cast<uint8_t>(st.buttons);
    r.step_or_high = byte1;
    std::memcpy(r.analog, st.analog, sizeof(r.analog));
    r.stick[0] = st.lx;
    r.stick[1] = st.ly;
    r.stick[2] = st.rx;
    r.stick[3] = st.ry;
    r.flags = static_cast<uint8_t>((n.s_menu_open ? kNetMenuOpen : 0) | n.s_myflags);
    r.present = 1;
    put(n, t, n.s_me, r);
}

void fill_gone(net_state& n) {
    for (int k = 1; k < kNetPlayers; k++)
        if (n.s_gone_mask & (1u << k)) fill_neutral(n, k, n.s_step, n.s_step + static_cast<uint32_t>(n.s_delay));
}

void declare_lost(net_state& n, int k) {
    n.s_gone_mask |= 1u << k;
    net_present_set(n, k, 0);
    mk_dbg("[NET] player %d lost: his hero stands from now on\n", k + 1);
    char title[64];
    std::snprintf(title, sizeof(title), "ONLINE: player %d disconnected", k + 1);
    note(title, "");
    fill_neutral(n, k, n.s_step, n.s_step + static_cast<uint32_t>(n.s_delay));
}

enum class wait_end { complete, end_frame };

// A quarter of a millisecond between two looks at the socket, or less when
// a datagram comes first: a timer's 250 us last over a millisecond on Wine,
// whose window server counts whole milliseconds, and a step that waits once
// would take that long. Without a socket to wait on, the sleep.
constexpr uint32_t kWaitRoundUs = 250;
void wait_a_moment(const net_state& n) {
    if (n.transport.wait(net_sock(n), kWaitRoundUs) < 0) xbox_hr_sleep_100ns(kWaitRoundUs * 10, 0);
}

// Waits until every player's record of the current step is in.
wait_end wait_for_step(net_state& n, bool* said_out) {
    const uint32_t from = now_ms();
    n.s_wait_from = from;
    bool& said = *said_out;
    for (;;) {
        uint32_t now = now_ms();
        if (n.s_step != n.s_last_sent_step || passed(now, n.s_last_sent_t, kSendEveryMs)) {
            if (n.s_role == 1) {
                send_frames(n);
            } else {
                send_own_frames(n);
            }
            n.s_last_sent_step = n.s_step;
            n.s_last_sent_t = now;
        }
        if (step_complete(n, n.s_step)) return wait_end::complete;
        net_pump();
        if (step_complete(n, n.s_step)) {
            if (n.s_role == 1) send_frames(n);
            return wait_end::complete;
        }
        now = now_ms();
        const uint32_t waited = now - from;
        if (!said && waited >= kStepBannerMs) {
            n.game.banner("ONLINE: waiting for a player's connection...", "");
            mk_dbg("[NET] step %u: waiting for players\n", n.s_step);
            said = true;
        }
        if (n.s_role == 1) {
            for (int k = 1; k < table_players(n); k++) {
                if ((n.s_gone_mask & (1u << k)) || holds(n, n.s_step, k)) continue;
                if ((n.s_out_of_reach & (1u << k)) || lost_while_waiting(n, k, now, from, kLostWaitMs))
                    declare_lost(n, k);
            }
            if (step_complete(n, n.s_step)) {
                send_frames(n);
                return wait_end::complete;
            }
        } else {
            if (left_for_running_level(n)) return wait_end::end_frame;
            hello_if_lost(n, now, from);
            // WELCOMEs that answer this joiner's own HELLO are no sign that the host left play.
            const bool asked_back = n.s_rejoin_t && fresh(now, n.s_rejoin_t, kHostWelcomeFreshMs);
            if (n.s_host_oop_t && fresh(now, n.s_host_oop_t, kHostWelcomeFreshMs) && waited >= kHostLeftWaitMs &&
                !asked_back) {
                mk_dbg("[NET] step %u: the host left play without it -- to the Online menu\n", n.s_step);
                banner_clear(n);
                n.s_active = 0;
                mk_net_post_wait();
                return wait_end::end_frame;
            }
            if (host_gone(n, now, kHostGoneMs, from)) {
                mk_dbg("[NET] the host is gone: back to the Online menu\n");
                n.game.banner("ONLINE: the host left the game", "");
                net_relaunch(3);
                stop_stepping(n);  // the relaunch failed: this game cannot go on
                return wait_end::end_frame;
            }
        }
        wait_a_moment(n);
    }
}

const char* vote_text(int vote) { return vote == 1 ? "restart the level" : "leave"; }

void apply_step(net_state& n, bool banner_was_shown) {
    if (banner_was_shown) banner_clear(n);
    const uint32_t e = n.s_step & (kNetSteps - 1);
    for (int p = 0; p < kNetPlayers; p++) n.s_cur[p] = n.s_in[e][p];
    const uint8_t len = n.s_cur[0].step_or_high;
    n.s_step_dt = len ? static_cast<float>(len) * 0.5f : kNeutralStepMs;
    const uint8_t bring = n.s_cur[0].flags & kNetBring;
    if (bring && !n.s_prev_bring) mk_net_bring();
    n.s_prev_bring = bring;
    if (n.s_me == 0 && (n.s_myflags & kNetBring)) {
        if (++n.s_bring_hold >= kBringHoldSteps) {
            n.s_myflags &= static_cast<uint8_t>(~kNetBring);
            n.s_bring_hold = 0;
        }
    } else {
        n.s_bring_hold = 0;
    }
    n.s_cur_ok = 1;
    n.s_pkt = n.s_step + 1;
    for (int p = 0; p < kNetPlayers; p++) n.s_flags_seen[p] = p < table_players(n) ? n.s_cur[p].flags : 0;

    bool restart = table_players(n) > 0, leave = restart;
    for (int p = 0; p < table_players(n); p++) {
        restart = restart && (n.s_flags_seen[p] & kNetVoteRestart);
        leave = leave && (n.s_flags_seen[p] & kNetVoteLeave);
    }
    // The records entered before the vote bits were cleared still carry them
    // for `s_delay` steps: a vote fires in the first step that makes it.
    const int vote = restart ? 1 : (leave ? 2 : 0);
    const bool held = vote == n.s_vote_held;
    n.s_vote_held = static_cast<uint8_t>(vote);
    if (!vote || held) return;
    n.s_myflags &= static_cast<uint8_t>(~(kNetVoteRestart | kNetVoteLeave));
    mk_dbg("[NET] step %u: every player voted to %s\n", n.s_step, vote_text(vote));
    mk_net_vote_do(vote);
}

void out_of_play(net_state& n) {
    n.s_play_frames_out = n.game.play_frames();
    uint32_t now = now_ms();
    // Play is left before the game's way on is looked at: the host's way on
    // waits for the last steps' records to have gone out.
    if (n.s_active) {
        mk_dbg("[NET] out of play after %u steps of meeting %u\n", n.s_cur_ok ? n.s_step + 1 : n.s_step, n.s_entry);
        stop_stepping(n);
        n.s_left_play_t = now | 1u;
    }
    mk_net_game_over_tick_();
    if (net_host_sends_last_steps(n) && passed(now, n.s_last_sent_t, kSendEveryMs)) {
        send_frames(n);
        n.s_last_sent_t = now;
    }
    if (n.s_menu_open) {
        n.s_menu_open = 0;
        n.s_menu_banner = 0;
        n.s_menu_was_open = 0;
        banner_clear(n);
        mk_dbg("[NET] the online menu closed (out of play)\n");
    }
    // A joiner looks for its host, and once welcomed, until the first
    // meeting, tells it that it is still there: the host's WELCOME answers.
    // After a meeting the host's WELCOMEs come by themselves, and the slot
    // stays quiet for the process a relaunch starts.
    if (n.s_role == 2 && (!n.s_welcomed || n.s_entry == 0) && passed(now, n.s_last_sent_t, kHelloOutOfPlayMs)) {
        send_hello(n, 0);
        n.s_last_sent_t = now;
    }
    net_pump();
    if (left_for_running_level(n)) return;
    now = now_ms();
    if (n.s_role == 2 && (n.s_entry != 0 || n.s_welcomed) &&
        host_gone(n, now, kOutOfPlayHostGoneMs, n.s_left_play_t)) {
        mk_dbg("[NET] the host is gone (out of play): back to the Online menu\n");
        net_relaunch(3);
    }
}

void expire_banner(net_state& n) {
    if (!n.s_ban_until || n.s_menu_open) return;
    if (static_cast<int32_t>(now_ms() - n.s_ban_until) < 0) return;
    banner_clear(n);
    n.s_ban_until = 0;
}

double perf_us() {
    return static_cast<double>(mk_perf_counter()) * 1e6 / static_cast<double>(mk_perf_frequency());
}

// MK_ENDMISSION_AT: "frame[,code]", read once per process.
struct end_mission_test {
    bool read = false, fired = false;
    uint32_t frame = 0;
    int code = 1;
};
end_mission_test s_end_mission;  // not per player

end_mission_test& end_mission() {
    if (!s_end_mission.read) {
        s_end_mission = end_mission_test{};
        s_end_mission.read = true;
        if (const char* v = mk_getenv("MK_ENDMISSION_AT")) {
            char* rest = nullptr;
            const long frame = std::strtol(v, &rest, 10);
            s_end_mission.frame = frame > 0 ? static_cast<uint32_t>(frame) : 0;
            if (rest && *rest == ',') s_end_mission.code = static_cast<int>(std::strtol(rest + 1, nullptr, 10));
        }
    }
    return s_end_mission;
}

void level_end(int code) {
    const uint32_t args[1] = {static_cast<uint32_t>(code)};
    mk_gcall(kLevelEnd, rd32(kLevelEndObject), 1, args);
}

// The vote's own steering when no relaunch happened.
void steer(int vote) {
    if (vote == 1) {
        mk_dbg("[NET] the vote: the level again (EndMission(5))\n");
        level_end(5);
        return;
    }
    mk_dbg("[NET] the vote: back to the main menu\n");
    const uint32_t app = rd32(kAppObject);
    // The object up to its last word stored: a stale pointer while a level
    // loads must not end the game.
    if (!guest_range_mapped(app, kAppFade + 4)) {
        mk_dbg("[NET] the vote: no game object at %08X -- nothing steered\n", app);
        return;
    }
    mk_gcall(kSoundStop, 0, 0, nullptr);
    mk_gcall(kPauselessFrame, 0, 0, nullptr);
    wr32(app + kAppNextScreen, 3);
    wrf(app + kAppFade, 1.0f);
    wr32(app + kAppState, 4);
}

}  // namespace

bool net_host_sends_last_steps(const net_state& n) {
    return n.s_role == 1 && n.s_left_play_t && fresh(now_ms(), n.s_left_play_t, kAfterPlayMs);
}

bool guest_range_mapped(uint32_t address, uint32_t bytes) {
    if (bytes == 0) return false;
    const uint64_t last = static_cast<uint64_t>(address) + bytes - 1;
    if (address < 0x10000u || last >= 0x88000000u) return false;
    return xbox_IsMappedWord(address & ~3u) && xbox_IsMappedWord(static_cast<uint32_t>(last) & ~3u);
}

net_input_record neutral_record() {
    net_input_record r{};
    r.present = 1;
    return r;
}

bool net_in_play(const net_state& n) {
    const uint32_t screen = n.game.screen();
    if (!in_play_screen(screen)) return false;
    if (n.s_active || n.game.level_loaded()) return true;
    // The level-loaded word is the first upright-cylinder sweep's latch: a
    // level with nothing such a sweep meets never sets it. On the play
    // screen an application frame of play ended since the last frame out of
    // play stands for it: the level's set-up (whose loading runs frame steps
    // of its own, as many as each machine's loading takes) is over. The
    // start screen needs the word.
    return screen == kPlayScreen && n.game.play_frames() != n.s_play_frames_out;
}

bool step_complete(const net_state& n, uint32_t step) {
    for (int p = 0; p < table_players(n); p++)
        if (!holds(n, step, p)) return false;
    return true;
}

void sample_local(net_state& n, xbox_pad_state* state) {
    if (!n.game.local_pad(state)) *state = xbox_pad_state{};
}

uint8_t step_length_byte(net_state& n, double now_us) {
    double d = n.s_step_clock_us > 0 ? (now_us - n.s_step_clock_us) / 500.0 + n.s_step_carry : kFirstStepHalfMs;
    n.s_step_clock_us = now_us > 0 ? now_us : 1e-3;
    if (!(d >= 2.0)) d = 2.0;  // also a clock that went back
    if (d > 200.0) d = 200.0;
    const int whole = static_cast<int>(d);
    n.s_step_carry = d - whole;
    return static_cast<uint8_t>(whole);
}

namespace {
// Player 1's step length: his frame's time on the performance counter, on
// the fast clock the fixed frame length (the first sample too).
uint8_t own_step_length(net_state& n) {
    const float fixed = mk_fixed_frame_ms();
    if (fixed <= 0) return step_length_byte(n, perf_us());
    if (n.s_step_clock_us <= 0) n.s_step_clock_us = 1.0;
    return step_length_byte(n, n.s_step_clock_us + fixed * 1000.0);
}
}  // namespace

void mk_net_step() {
    net_state& n = net_live();
    if (n.s_role == 0) {
        expire_banner(n);
        return;
    }
    net_pump();
    if (left_for_running_level(n)) return;
    net_chat_frame();
    expire_banner(n);
    net_save_frame();
    if (n.s_lobby) {
        mk_net_lobby_tick_();
        return;
    }
    const uint32_t screen = n.game.screen();
    if (!net_in_play(n)) {
        out_of_play(n);
        return;
    }
    if (!n.s_active) {
        if (!meet(n)) return;
    } else {
        n.s_step += 1;
    }

    xbox_pad_state st{};
    sample_local(n, &st);
    net_menu_input(&st);
    if (n.s_chat_open) {
        const uint32_t packet = st.packet;
        st = xbox_pad_state{};
        st.packet = packet;
    }
    const uint8_t byte1 = n.s_me == 0 ? own_step_length(n) : static_cast<uint8_t>(st.buttons >> 8);
    enter_local(n, st, byte1);
    if (n.s_role == 1) fill_gone(n);

    bool banner_shown = false;
    if (wait_for_step(n, &banner_shown) == wait_end::end_frame) return;
    apply_step(n, banner_shown);
    if (screen == kPlayScreen) n.s_played = 1;
}

int net_pad_hook(uint32_t port, xbox_pad_state* state) {
    net_state& n = net_live();
    if (n.s_role == 0) return -1;
    const uint32_t players = static_cast<uint32_t>(table_players(n));
    if (n.s_active && n.s_cur_ok) {
        if (port >= players) return 0;
        if (state) {
            const net_input_record& r = n.s_cur[port];
            *state = xbox_pad_state{};
            state->packet = n.s_pkt;
            // Player 1's Start pauses every world in the same step (his
            // machine keeps it in his record only while it pauses); anyone
            // else's never reaches the game.
            const uint8_t start = port == 0 ? 0 : XPAD_START;
            state->buttons = static_cast<uint16_t>(r.buttons & ~start);
            std::memcpy(state->analog, r.analog, sizeof(state->analog));
            state->lx = r.stick[0];
            state->ly = r.stick[1];
            state->rx = r.stick[2];
            state->ry = r.stick[3];
        }
        return 1;
    }
    if (!state) return port == 0 ? -1 : (port < players ? 1 : 0);
    if (port == 0) {
        if (n.s_role != 2 || n.s_lobby) return -1;
        const uint32_t screen = n.game.screen();
        if (screen != 9 && !(screen == 10 && mk_coop_post_ph != 3)) return -1;
        const uint32_t tick = now_ms();
        *state = xbox_pad_state{};
        state->packet = tick / 16;
        // After a level the joiner's screens move on by themselves: A is tapped.
        if (screen == 9 && tick % 900 < 120) state->analog[XPAD_A] = 255;
        return 1;
    }
    if (port >= players) return 0;
    *state = xbox_pad_state{};
    state->packet = 1;
    return 1;
}

void mk_net_vote_do(int vote) { net_live().mk_net_vote_pending = vote; }

void mk_net_bring() {
    net_live().mk_net_bring_mask = 7;
    mk_dbg("[NET] the host brings the other players to him\n");
}

void mk_net_votes(uint32_t* restart, uint32_t* leave, uint32_t* menu) {
    *restart = *leave = *menu = 0;
    const net_state& n = net_live();
    for (int p = 0; p < table_players(n); p++) {
        if (n.s_flags_seen[p] & kNetVoteRestart) *restart |= 1u << p;
        if (n.s_flags_seen[p] & kNetVoteLeave) *leave |= 1u << p;
        if (n.s_flags_seen[p] & kNetMenuOpen) *menu |= 1u << p;
    }
}

void mk_net_vote_apply() {
    net_state& n = net_live();
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    end_mission_test& test = end_mission();
    if (test.frame > 0 && !test.fired && mk_sim_frame >= test.frame && n.game.screen() == 6) {
        test.fired = true;
        mk_dbg("[TEST] EndMission(%d)\n", test.code);
        level_end(test.code);
        vavodo_restore_gprs(saved);
        return;
    }
    const int vote = n.mk_net_vote_pending;
    if (vote) {
        n.mk_net_vote_pending = 0;  // cleared first: the nested frame step applies nothing
        if (in_play_screen(n.game.screen())) {
            mk_dbg("[NET] the vote: %s\n", vote == 1 ? "the level again" : "back to the Online menu");
            mk_net_relaunch_vote(vote);
            steer(vote);
        }
    }
    vavodo_restore_gprs(saved);
}

void lockstep_switches_reset_for_tests() {
    s_end_mission = end_mission_test{};
}
