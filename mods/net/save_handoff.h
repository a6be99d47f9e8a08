// The save hand-off of a co-op online game: the host copies the game's
// progress block out of guest memory and sends it to every joiner in SAVE
// chunks until each one reports it whole; each machine writes it to
// online_save.bin, and the process started next puts it back into the game
// until the lockstep's first step. Also player 2's upgrades sent to the host
// after a level, and a joiner's return to the Online menu to wait for the
// host's next mission. Game thread only.
#pragma once
#include <cstdint>

#include "mods/net/net_state.h"

// The game's progress block (GameProgress), sent whole.
constexpr uint32_t kNetProgressBlock = 0x004AB598;
// The per-hero records inside it (heroes 1 to 4).
constexpr uint32_t kNetHeroProgress = 0x004AB598, kNetHeroUpgrades = 0x004AC5B0;
// The hand-off gives up on joiners that never report the save after this long.
constexpr uint32_t kNetSaveWaitMs = 120000;

// Copies between host `buffer` and guest memory from `address`; a count of
// 0 does nothing.
void mk_net_save_get(void* buffer, uint32_t address, uint32_t count);
void mk_net_save_put(const void* buffer, uint32_t address, uint32_t count);

// The host's copy of the block through the game port into `s_save`, which
// is then whole (`s_save_ok`).
void net_save_take_from_game();
// The hand-off's passes (the socket pumped in between): every chunk to every
// present joiner and WELCOME to every joiner, then 20 times a pump and 5 ms
// of the port's sleep, until every present slot 1 to players - 1 reports the
// whole save, or kNetSaveWaitMs passed. 1 when every present joiner has it.
// `passes`, when not null, gets the number of passes made.
int net_save_send_until_held(int* passes);
// `s_save` as online_save.bin in the working folder (written beside and
// moved into place); 0 when it cannot be written or the save is not whole.
int write_save_file();

// A SAVE the receive checks took, on a joiner: the chunk into `s_save`.
void net_save_chunk_in(const uint8_t* datagram, int length);
// An UPGRADES the receive checks took, on the host: to the game port once.
void net_upgrades_in(const uint8_t* datagram, int length);

// The start-up's MK_NET_SAVE: the file named (up to 4520 bytes) read; only a
// file of exactly 4520 bytes is put in place. Logs which.
void net_save_read_file(const char* path);
// The same for bytes already read (`count` is how many the file gave).
void net_save_take_file_bytes(const uint8_t* bytes, int count);
// Once a frame, from the step: the save read at start-up into the game's
// progress block until the lockstep's first step, never after it.
void net_save_frame();

// On a joiner after player 2's upgrade screens: his hero's 840-byte progress
// record and 80-byte upgrade record, read from guest `record` and
// `upgrades`, sent to the host four times.
void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t upgrades);
// A joiner goes back to the Online menu to wait for the host's next mission.
void mk_net_post_wait();
