// The frame hash and the desync check: after every frame of play the friendly
// characters (in a co-op game also the co-op state, coop_hash.h) are reduced
// to one 32-bit hash, filed per step and compared with the peers' hashes of
// the same step; the first mismatch of a meeting is reported once (log,
// online_desync.txt, banner). Rings of recent hero, camera, character and
// co-op snapshots go into the report. Developer switches add traces of the
// hash, the clock block, chosen words and one frame's memory changes.
//
// The hash, the snapshots and the traces run only in the process with the
// game and read guest memory directly; an address from game data is followed
// only when its whole range is mapped (the same rule on every machine, so the
// hashes stay comparable). check_hash runs on any peer: it reads only the
// record and reports through the record's sink.
#pragma once
#include <cstdint>

#include "mods/net/coop_hash.h"

struct net_state;

constexpr int kNetHeroRing = 32, kNetHeroBytes = 1536, kNetCamBytes = 800;
constexpr int kNetCharRing = 128, kNetCharRecords = 256;
constexpr int kNetWatched = 512;

// A character's record in the character ring: raw words.
struct net_char_record {
    uint32_t address, x, y, z, state, hash;
};

// Where a desync report goes. The default creates online_desync.txt ("w", in
// the working folder) and makes it the log's copy target, so the report's
// lines go to the log and the file (the log alone when the file cannot be
// made); a test peer captures the lines instead.
void net_report_open_file();
void net_report_line_log(const char* line);
void net_report_close_file();
struct net_report_sink {
    void (*open)() = net_report_open_file;
    void (*line)(const char* line) = net_report_line_log;  // one whole line, "\n" included
    void (*close)() = net_report_close_file;
};

// The frame hash's part of the netplay record. (The per-step hash tables,
// s_hash and s_hash_step, and the report flag sit with the lockstep's state:
// the meeting clears them and the frame packets carry the last hash.)
struct net_hash_state {
    net_report_sink sink;
    uint32_t play_frames = 0;  // frames of play since play was entered (mk_sim_frame)
    // Hero and camera ring, entry = frame & 31: per player {hero, camera}.
    uint32_t hrec_step[kNetHeroRing] = {};
    uint32_t hrec_addr[kNetHeroRing][4][2] = {};
    uint8_t hrec[kNetHeroRing][4][kNetHeroBytes] = {};
    uint8_t crec[kNetHeroRing][4][kNetCamBytes] = {};
    // Character ring, entry = frame & 127.
    uint32_t rec_step[kNetCharRing] = {}, rec_n[kNetCharRing] = {};
    net_char_record rec[kNetCharRing][kNetCharRecords] = {};
    // Co-op ring, entry = frame & 127: the co-op part and its words.
    net_coop_state coop[kNetCharRing] = {};
    // MK_NET_WATCHOFF: the last word seen per list position.
    uint32_t watched[kNetWatched] = {};
};

// Once a frame, after the game's body (the frame step): the in-play frame
// counter, the hash filed for the step just played, the snapshots, the traces.
void mk_simhash_frame();
// Files `hash` as this machine's hash of the step just played (nothing
// unless a step runs).
void mk_net_hash(uint32_t hash);
// A peer's hash of `step` (player `player`'s, from a frame packet): the first
// mismatch with this machine's own hash of that step in a meeting is reported.
void check_hash(int player, uint32_t step, uint32_t hash);
// The snapshot rings written to the log, oldest entries first.
void mk_net_dump_recent();
// The game's 24 frame-clock words (from 0x4B8B70) as one "[NETCLK]" line.
void mk_net_clock_log();
// Copies `count` (at most 24) clock words between `words` and the game (write
// 1: into the game, 0: out of it), then logs the block; 0 or less only logs.
void mk_net_clocks(uint32_t* words, int count, int write);
// Once a frame from the co-op frame driver: with MK_NETDIFF, how much guest
// memory one frame of play changes.
void mk_netdiff_frame();

// What the hash reads of the lockstep: the step just played and whether a
// step runs (the record's own words), and the clock words of the game.
uint32_t net_hash_step(const net_state& n);
bool net_hash_stepping(const net_state& n);
void net_hash_clock_words(uint32_t* words, int count, int write);

// The word-wise FNV-1a step of the hash (32-bit, prime 16777619).
constexpr uint32_t kFnvBasis = 0x811C9DC5u, kFnvPrime = 16777619u;
constexpr uint32_t fnv_word(uint32_t h, uint32_t word) { return (h ^ word) * kFnvPrime; }

// Tests only: the switches read again; a function told of every
// mk_netdiff_frame call (null: none).
void frame_hash_switches_reset_for_tests();
void netdiff_watch_for_tests(void (*seen)());
