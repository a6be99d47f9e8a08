// The netplay state: everything one machine knows of an online game, in one
// record. The product has one record per process (g_net), touched on the
// game thread only; a test may bind a record of its own to a thread to run
// two to four peers in one process. Netplay code reaches the record through
// net_live() and the game through the record's port, never directly, so that
// a test peer without the guest runs on a fake port.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "input/keyboard.h"
#include "mods/net/net_transport.h"
#include "mods/net/frame_hash.h"
#include "mods/net/relaunch_env.h"

// One player's input for one step (20 bytes on the wire).
struct net_input_record {
    uint8_t buttons;      // low byte of the pad's button word
    uint8_t step_or_high; // player 1: his step in half milliseconds; others: the high byte
    uint8_t analog[8];    // A, B, X, Y, black, white, left trigger, right trigger
    int16_t stick[4];     // left x, y, right x, y
    uint8_t flags;        // 0x01 restart vote, 0x02 leave vote, 0x04 menu open, 0x08 bring
    uint8_t present;      // 1 present
};
static_assert(sizeof(net_input_record) == 20, "a step record is 20 bytes");

// The online settings block the host owns (64 bytes).
struct net_settings {
    uint8_t b[64];
};

// The running game's words and queries behind the port below.
uint32_t net_game_screen();
uint32_t net_game_level_loaded();
uint32_t net_game_level_now();
uint32_t net_game_play_frames();
int net_game_movie_playing();
int net_game_scene_cam();
void net_game_banner(const char* title, const char* text);
void net_game_online();
void net_game_clocks(uint32_t* words, int count, int write);
int net_game_local_pad(xbox_pad_state* state);
void net_game_relaunch(int mode);
void net_game_offline();
const char* net_game_p1_key();
int net_game_key_down(key_scan& scan, uint32_t vk);
int net_game_scene();
int net_game_paused();
void net_game_resume();
void net_game_controls_release();
int net_game_options_up();
void net_game_pad_block(int blocked);
void net_game_sleep(uint32_t ms);
void net_game_progress_get(uint8_t* block);
void net_game_progress_put(const uint8_t* block);
void net_game_upgrades(int hero, const uint8_t* progress, const uint8_t* upgrades);

// The game as netplay sees it. Each entry defaults to the real one.
struct net_game {
    uint32_t (*screen)() = net_game_screen;              // the game application's screen id
    uint32_t (*level_loaded)() = net_game_level_loaded;  // the level-loaded word
    uint32_t (*level_now)() = net_game_level_now;        // the level record's first word
    uint32_t (*play_frames)() = net_game_play_frames;    // application frames ended in play
    int (*movie_playing)() = net_game_movie_playing;     // a game movie file is open
    int (*scene_cam)() = net_game_scene_cam;             // a scene camera runs in play
    void (*banner)(const char* title, const char* text) = net_game_banner;  // the game's banner
    // An online game begins: the network pad source in, the overlay menu shut.
    void (*online)() = net_game_online;
    // The frame-clock words from 0x4B8B70: read into `words` (write 0) or written from them.
    void (*clocks)(uint32_t* words, int count, int write) = net_game_clocks;
    // Port 0's local pad, then the pad filter: 1 read, 0 a failed read (state zero).
    int (*local_pad)(xbox_pad_state* state) = net_game_local_pad;
    // The start of the new process for a relaunch into `mode`: the record's
    // s_relaunch_env written into the environment, this program started
    // again and this process ended. Returns only when no new process
    // started, with the system's error number in s_relaunch_error.
    void (*relaunch)(int mode) = net_game_relaunch;
    // The online game is over in this process: the pad source and the
    // overlay menu back to the local ones.
    void (*offline)() = net_game_offline;
    // Player 1's hero skin name for online play (the menus' choice).
    const char* (*p1_key)() = net_game_p1_key;
    // 1 while the key with virtual-key code `vk` is held (the chat line, the
    // menu's '0'); the keys of one scan share `scan` (key_down of input/keyboard.h).
    int (*key_down)(key_scan& scan, uint32_t vk) = net_game_key_down;
    // 1 while a scene runs instead of play (mk_net_scene_now).
    int (*scene)() = net_game_scene;
    // 1 while the game is paused in play.
    int (*paused)() = net_game_paused;
    // Leaves the game's pause in play (nothing when it is not paused).
    void (*resume)() = net_game_resume;
    // Lets go of every control: the controller records' presses and state
    // and versus' pad words, as if no pad had ever been touched.
    void (*controls_release)() = net_game_controls_release;
    // 1 while a page of the options screen is up (the lobby's chat line).
    int (*options_up)() = net_game_options_up;
    // Keeps the local pad from the game (1) or gives it back (0): the open chat line.
    void (*pad_block)(int blocked) = net_game_pad_block;
    // The waits of the lobby's start and the save hand-off (a test moves its clock).
    void (*sleep)(uint32_t ms) = net_game_sleep;
    // The game's progress block (kNetSaveBytes from guest 0x4AB598) copied
    // into `block` (zeros where the game has none mapped), or written from
    // it (nothing where none is mapped).
    void (*progress_get)(uint8_t* block) = net_game_progress_get;
    void (*progress_put)(const uint8_t* block) = net_game_progress_put;
    // Player 2's hero records from his machine into the game (hero 1 to 4).
    void (*upgrades)(int hero, const uint8_t* progress, const uint8_t* upgrades) = net_game_upgrades;
};

constexpr int kNetSteps = 256, kNetPlayers = 4, kNetClockWords = 24;
constexpr int kNetSaveBytes = 4520, kNetSaveChunks = 5;
constexpr int kNetChatLines = 3, kNetChatLineBytes = 76;

// Datagrams refused by the receive checks, counted by reason (the reasons:
// net_refusal, mods/net/net_packets.h).
struct net_refusals {
    uint32_t by_reason[16] = {};
};

struct net_state {
    net_game game;
    net_transport transport;

    // Connection: role, slots, peers.
    plat_udp s_sock = kPlatUdpClosed;
    int s_role = 0;  // 0 none, 1 host, 2 joiner
    uint8_t s_lobby = 0;
    int s_me = 0;
    int s_np = 2;
    int s_want_slot = 0;
    uint8_t s_my_hero = 0;
    uint8_t s_welcomed = 0;
    uint32_t s_seed = 0;
    uint32_t mk_net_seed_v = 0x5EED1234u;  // the seed the lockstep random values use
    int s_delay = 3;
    int s_port = 27960;
    char s_host_addr[160] = "127.0.0.1";
    uint8_t s_peer[kNetPlayers][128] = {};
    int s_peer_len[kNetPlayers] = {};
    int s_have_peer[kNetPlayers] = {};
    uint32_t s_peer_seen[kNetPlayers] = {};
    uint32_t s_gone_mask = 0;
    // Host: each joiner's step + 1 as his frame packets of this meeting tell
    // it (0 unknown); one behind the shared window gets his own.
    uint32_t s_peer_step[kNetPlayers] = {};
    // Host, bits per slot for this meeting: taken back after he was lost
    // while stepping; of those, too far behind the host's steps to catch up
    // (lost again at once, and not taken back until the next meeting).
    uint32_t s_taken_back = 0, s_out_of_reach = 0;
    // Host, bits per slot (bit 0: a player of no slot) for this meeting: told
    // that the running level cannot be rejoined.
    uint32_t s_level_running_said = 0;
    // Joiner: the host said its level runs without this process (1), and
    // this process left for the Online menu over it (2).
    uint8_t s_level_running = 0;
    int s_host_gone = 0;
    uint32_t s_host_oop_t = 0;
    uint32_t s_rejoin_t = 0;  // joiner: tick (bit 0 set) of its last HELLO to a silent host while playing
    uint8_t s_lb_hero[kNetPlayers] = {}, s_lb_ready[kNetPlayers] = {}, s_lb_saveok[kNetPlayers] = {};
    uint32_t s_ready_mask = 0;
    uint32_t s_clk[kNetClockWords] = {};
    uint32_t s_ban_until = 0;
    uint8_t s_lobby_page = 0;
    uint8_t s_post_wait = 0;
    net_refusals s_refused;
    uint32_t s_upg_last_id = 0;  // the id of the last UPGRADES taken (0: none yet)
    uint32_t s_drop_r = 12345;   // the MK_NET_DROP test's generator
    uint8_t s_init_ran = 0;      // mk_net_init ran for this record
    uint32_t s_pktlog_in[16] = {};  // MK_NET_PKTLOG: datagrams by kind since the start
    uint32_t s_pktlog_t = 0;        // tick of the last packet log line

    // Lockstep: the input ring, the step being played, the meeting.
    net_input_record s_in[kNetSteps][kNetPlayers] = {};
    uint32_t s_have_step[kNetSteps][kNetPlayers] = {};
    net_input_record s_cur[kNetPlayers] = {};
    uint8_t s_cur_ok = 0;
    uint32_t s_pkt = 0;
    uint32_t s_step = 0;
    uint32_t s_entry = 0;
    uint8_t s_active = 0;
    uint8_t s_played = 0;  // a step was played on the play screen: a level of this online game ran
    uint32_t s_play_frames_out = 0;  // the application frames ended in play, seen when last out of play
    float s_step_dt = 16.666666f;
    uint8_t s_flags_seen[kNetPlayers] = {};
    uint8_t s_myflags = 0;
    int mk_net_vote_pending = 0;
    int mk_net_bring_mask = 0;
    // The step's own clock and memory.
    double s_step_clock_us = 0, s_step_carry = 0;
    uint32_t s_last_sent_step = 0, s_last_sent_t = 0, s_wait_from = 0, s_left_play_t = 0;
    uint8_t s_prev_start = 0, s_prev_y = 0, s_prev_bring = 0;
    uint8_t s_vote_held = 0;  // the vote the previous step's records already made
    uint32_t s_bring_hold = 0;

    // Frame hash and diagnostics.
    uint32_t s_hash[kNetSteps] = {}, s_hash_step[kNetSteps] = {};
    // A player's hash of a step this machine had not hashed yet when it came
    // (step + 1 in the step word), compared once this machine hashes it.
    uint32_t s_peer_hash[kNetPlayers][kNetSteps] = {}, s_peer_hash_step[kNetPlayers][kNetSteps] = {};
    uint32_t s_last_hash_step = 0, s_last_hash = 0;
    uint8_t s_desync_said = 0;

    // The online menu and the chat line.
    int s_menu_open = 0;
    int s_menu_cursor = 0;
    uint8_t s_menu_banner = 0;
    uint32_t s_menu_prev_buttons = 0;
    uint8_t s_menu_prev_ab = 0, s_menu_prev_zero = 0, s_menu_was_open = 0;
    uint8_t s_menu_fresh = 1;  // the menu opened since its last call: that call starts afresh
    uint8_t s_chat_open = 0;
    char s_chat_in[64] = {};
    int s_chat_len = 0;
    uint8_t s_chat_was[256] = {};
    char s_chat_log[kNetChatLines][kNetChatLineBytes] = {};
    uint32_t s_chat_until = 0;
    uint32_t s_chat_last[kNetPlayers] = {};
    uint32_t s_chat_id = 0;
    uint8_t s_chat_test_sent = 0;  // MK_NET_CHATTEST's line went out

    // The lobby's settings block and the lobby's own state.
    net_settings s_settings = {};
    uint8_t s_my_ready = 0;
    uint8_t s_lb_first_done = 0;    // the first-use defaults were considered
    int s_lb_preset = 0;            // the address presets' counter
    uint32_t s_lb_welcome_t = 0;    // the host's last WELCOME round
    uint32_t s_lb_hello_t = 0;      // the joiner's last HELLO or LOBBY
    uint8_t s_lb_start_known = 0;   // a welcomed joiner remembered the start counter
    uint8_t s_lb_start_seen = 0;
    char s_lb_ip[16] = {};          // lb_my_ip's cache
    uint32_t s_lb_ip_t = 0;

    // Out of play: the host's last WELCOME round, the co-op host's map flow,
    // the host's way back to the Online menu once the last steps' records
    // had their time.
    uint32_t s_oop_welcome_t = 0;
    uint8_t s_map_flow = 0;
    uint8_t s_menu_due = 0;

    // The save hand-off.
    uint8_t s_save[kNetSaveBytes] = {};
    uint8_t s_save_have[kNetSaveChunks] = {};
    uint8_t s_save_ok = 0;
    uint8_t s_save_apply = 0;
    char s_p1key[32] = "caldrin";

    // The relaunch: the environment changes of the last one, and the error
    // number of a start that failed.
    net_env_list s_relaunch_env = {};
    unsigned long s_relaunch_error = 0;

    // The frame hash's snapshots and report sink (mods/net/frame_hash.h).
    net_hash_state hash;
};

// The socket handle and the present flags are also read by the thread that
// ends the process (BYE at an orderly end, while the game thread may pump):
// atomic loads and stores, so that no half-written value is used. A present
// flag is published after its slot's address (release) and read before it
// (acquire), so a slot seen present has its whole address; a slot that joins
// in that instant may miss its BYE.
inline plat_udp net_sock(const net_state& n) { return __atomic_load_n(&n.s_sock, __ATOMIC_RELAXED); }
inline void net_sock_set(net_state& n, plat_udp socket) { __atomic_store_n(&n.s_sock, socket, __ATOMIC_RELAXED); }
inline int net_present(const net_state& n, int slot) { return __atomic_load_n(&n.s_have_peer[slot], __ATOMIC_ACQUIRE); }
inline void net_present_set(net_state& n, int slot, int present) {
    __atomic_store_n(&n.s_have_peer[slot], present, __ATOMIC_RELEASE);
}

// The product's record (constant-initialised: ready before any start-up code runs).
extern net_state g_net;
// The record of the calling thread: the one a test bound, else g_net.
net_state& net_live();
// Binds `record` to the calling thread (null: back to g_net). Tests only.
void net_bind_thread(net_state* record);

// What the other modifications ask of an online game.
int mk_net_on();  // an online game, not the lobby, is running
int mk_net_me();  // own player slot, 0 the host
int mk_net_players();
int mk_net_active();  // the lockstep of the current meeting runs
uint32_t mk_net_entry();  // the meeting number
float mk_net_step_dt();   // the running step's length in ms
int mk_net_chat_open();
int mk_net_menu_is_open();

// Tests only: an online state set on the bound record.
struct net_test_setup {
    int role = 0;
    uint8_t lobby = 0;
    int me = 0;
    int players = 2;
    uint32_t meeting = 0;
    uint8_t step_running = 0;
    float step_ms = 16.666666f;
};
void net_set_for_tests(const net_test_setup& setup);
// Tests only: the bound record back to its start.
void net_reset_for_tests();
