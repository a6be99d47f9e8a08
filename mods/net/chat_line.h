// The chat line: a short line typed on the keyboard ('/' opens it, Enter
// sends it) in the lobby's options page or in play, with the newest lines in
// the banner. Keys act by edge, polled through the record's game port; while
// the line is open the local pad is kept from the game. Game thread only.
#pragma once
#include <cstdint>

// Once a frame of the step: availability, MK_NET_CHATTEST, the keys, the banner.
void net_chat_frame();

// The character the key `vk` types (US layout, with or without shift); 0 for
// a key that types nothing.
char chat_key_char(uint32_t vk, bool shift);

// Tests only: MK_NET_CHATTEST read again, at once (set the variable first).
void chat_line_switches_reset_for_tests();
