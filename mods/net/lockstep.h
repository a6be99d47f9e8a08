// The lockstep step of an online game: the meeting at every level start, the
// local input entered `s_delay` steps ahead, the wait until every player's
// record of the step is in, the step applied to the network pad source, the
// votes every player agrees on, and leaving play. Runs on the game thread
// inside the frame step; every guest word and runtime call goes through the
// record's game port, so test peers without the guest run the same code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/input_types.h"
#include "mods/net/net_state.h"

// The record as it goes on the wire (little-endian, no padding).
static_assert(offsetof(net_input_record, buttons) == 0, "buttons at +0");
static_assert(offsetof(net_input_record, step_or_high) == 1, "step length or high buttons at +1");
static_assert(offsetof(net_input_record, analog) == 2, "analog bytes at +2");
static_assert(offsetof(net_input_record, stick) == 10, "sticks at +10");
static_assert(offsetof(net_input_record, flags) == 18, "flags at +18");
static_assert(offsetof(net_input_record, present) == 19, "present at +19");

// The flags byte of a record.
constexpr uint8_t kNetVoteRestart = 0x01, kNetVoteLeave = 0x02, kNetMenuOpen = 0x04, kNetBring = 0x08;

// 19 zero bytes and present = 1: a player who does nothing.
net_input_record neutral_record();
// In play for the lockstep: the play or start screen, and the lockstep
// running or the level loaded (the level-loaded word, or on the play screen
// the player's character).
bool net_in_play(const net_state& n);
// Every player's record of `step` is in the ring (players 0 to min(s_np, 4) - 1).
bool step_complete(const net_state& n, uint32_t step);
// The local pad of port 0 through the port (local read, then the filter); a
// failed read leaves a zero state.
void sample_local(net_state& n, xbox_pad_state* state);
// Player 1's step length in half milliseconds for byte 1, from the
// performance counter in microseconds: the elapsed time since the previous
// sample (66.666 on the first) plus the carried fraction, clamped to 2..200.
uint8_t step_length_byte(net_state& n, double now_us);

// The step of this frame, run by the frame step before the game's body.
void mk_net_step();
// A host that left play goes on sending the last steps' records for 4000 ms
// after: a joiner that lost some of them still needs them to play those
// steps and leave play itself. True while that lasts, on the host only.
bool net_host_sends_last_steps(const net_state& n);
// The network pad source: >= 0 answered (1 connected, state filled), -1 the
// local pad answers. A null state asks only whether the port is connected.
int net_pad_hook(uint32_t port, xbox_pad_state* state);

// A vote every player agrees on, applied at the end of the frame (1 the
// level again, 2 back to the Online menu).
void mk_net_vote_do(int vote);
// The host brings the other players beside him (every slot's bit).
void mk_net_bring();
// Bit i of each mask: player i's flags of the current step hold the restart
// vote, the leave vote, an open online menu.
void mk_net_votes(uint32_t* restart, uint32_t* leave, uint32_t* menu);
// After the game's frame body: the MK_ENDMISSION_AT test, then a pending vote.
void mk_net_vote_apply();

// `bytes` of guest memory from `address` may be read and written: inside
// 0x10000 to 0x87FFFFFF, with the words of the first and the last byte mapped.
// An address from the game's data (a stale pointer while a level loads) is
// followed only then, on every machine alike.
bool guest_range_mapped(uint32_t address, uint32_t bytes);

// The product's bring bits (g_net's), read and cleared by the co-op placement.
extern int& mk_net_bring_mask;

// A snapshot ring of `N` entries indexed by a running number: the newest
// entries win, and a walk visits the held ones oldest first.
template <int N>
struct SnapshotRing {
    static_assert((N & (N - 1)) == 0, "a power of two");
    static constexpr int size = N;
    static constexpr uint32_t slot(uint32_t number) { return number & (N - 1); }
    // The held numbers oldest first, given the newest `last` and how many were taken.
    template <typename Visit>
    static void oldest_first(uint32_t last, uint32_t taken, Visit visit) {
        const uint32_t held = taken < static_cast<uint32_t>(N) ? taken : static_cast<uint32_t>(N);
        for (uint32_t i = held; i > 0; i--) visit(last - (i - 1), slot(last - (i - 1)));
    }
};

// Tests only: the process-wide switches of the step (MK_ENDMISSION_AT) read again.
void lockstep_switches_reset_for_tests();
