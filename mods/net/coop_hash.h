// The frame hash's co-op part. In a co-op game (co-op on, not versus) the
// machines must also agree on co-op state that lives outside the friendly
// characters: the game over, the post-level phase, each player's down, his
// hero and his hero record's progress words, and the threat table's choices.
// These words are reduced to one part that the frame hash takes in, so a
// drift there is found at the step it happens; out of co-op the frame hash
// is the characters' alone. Only words every machine computes alike from the
// same inputs go in: no host pointers, host times, nor per-machine values
// (own slot, window, sound). Game thread only.
#pragma once
#include <cstdint>

constexpr int kNetCoopPlayers = 4, kNetPickBytes = 32;

// One player's words: his down flag and the co-op clock he went down at;
// his hero (player 1: the game's current-hero byte; an extra player: the
// skin he plays, empty for player 1's hero); his hero record's rating meter
// (+0x04), experience (+0x6C), level (+0x78) and level experience (+0x90),
// raw words.
struct net_coop_player {
    uint32_t down, down_t;
    uint32_t hero;
    char pick[kNetPickBytes];
    uint32_t meter, xp, level, level_xp;
};

// The co-op state of one frame of play and its part of the hash.
struct net_coop_state {
    uint32_t frame;  // the frame counter; 0: an empty entry
    uint32_t on;     // 1: a co-op game, the part is in the frame hash
    uint32_t part;   // the co-op part
    uint32_t gameover, gameover_t, end_seen, post_phase;
    uint32_t threat;  // the threat table's choices, hashed
    uint32_t players;
    net_coop_player player[kNetCoopPlayers];
};

// 1 when the frame hash takes the co-op part: co-op on, not versus.
bool net_coop_hashed();
// Reads this frame's co-op state for `players` (1 to 4) and the threat
// entries of the first `characters` friendly characters, and its part.
void net_coop_read(net_coop_state& s, uint32_t players, int characters);
// The part of the words read (the threat table's hash included).
uint32_t net_coop_part(const net_coop_state& s);
// The state's lines for the desync report ("[NETCOOP]", "\n" included).
void net_coop_lines(const net_coop_state& s, void (*out)(const char*));
