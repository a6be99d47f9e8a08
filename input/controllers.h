// Host controllers for the players: which controller belongs to which player
// (decided by the scan twice a second from the co-op device choices), the
// menus' questions about them, and the rumble the game wants on them.
// Device numbers: 0 to 3 XInput slots, 8 to 15 SDL slots 0 to 7, PAD_NONE.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/input_types.h"

inline constexpr uint32_t PAD_SDL_FIRST = 8;
inline constexpr uint32_t PAD_FOUND_MAX = 12;
inline constexpr uint32_t PAD_LIST_MAX = 8;

// Player assignment from a found list (scan order) and the player settings:
// the pads of players 1 to 4 into `out`.
void pads_assign(const uint32_t* found, uint32_t found_n, uint32_t two_players, uint32_t players,
                 const int32_t choice[4], uint32_t out[4]);

// One scan pass over the given found list (at most PAD_FOUND_MAX used):
// device list, assignment from the current player settings, publication and
// the change log lines.
void pads_scan_publish(const uint32_t* found, uint32_t found_n);

// Menus and prompts.
uint32_t xbox_InputDeviceCount();
void xbox_InputDeviceName(uint32_t entry, char* buffer, size_t size);
uint32_t xbox_InputPlayerDevice(uint32_t player);
uint32_t xbox_InputPlayerPad(uint32_t player);
uint32_t xbox_InputPadsConnected();
void xbox_InputPadName(uint32_t index, char* buffer, int size);
int xbox_InputPlayerPadIndex(uint32_t player);

// SDL slot facts the queries need, kept by the SDL layer: a slot's name
// (false when it holds no controller), PlayStation model (0, 3, 4 or 5) and
// whether it has delivered a state.
bool sp_slot_name(uint32_t slot, char* buffer, size_t size);
uint32_t sp_slot_model(uint32_t slot);
bool sp_slot_has_state(uint32_t slot);

uint32_t xbox_InputPlayerPadIsPlayStation(uint32_t player);
uint32_t xbox_InputPlayerPadPlayStationModel(uint32_t player);
uint32_t xbox_InputAnyPlayStationModel();

// Rumble the game wants for player `port` (0 to 3), sent at the player's next
// successful state read.
void xbox_InputSetVibrationDeferred(uint32_t port, uint16_t left, uint16_t right);
// The wanted rumble of a player (left in the low 16 bits, right in the high).
uint32_t xbox_InputWantedVibration(uint32_t port);

// Tests only.
void controllers_reset_for_tests();
// Tests only: an SDL slot as the SDL thread would fill it (null name frees it).
void sp_slot_set_for_tests(uint32_t slot, const char* name, uint32_t model, bool has_state);
