// The netplay connection: the start-up settings (online.ini's text and the
// MK_NET variables read into one record by a plain function that touches
// neither the network nor the netplay record), opening the socket as host or
// joiner, the pump of waiting datagrams, BYE and the timed banner.
#pragma once
#include <cstdint>

#include "mods/net/net_state.h"

enum class net_request_kind : uint8_t { none, host, join, other };

struct net_config {
    // online.ini (or the start values).
    char address[160] = "127.0.0.1";  // the host address text
    int file_port = 27960;            // the Online menu's port
    int players = 0;                  // 0: the co-op player count
    int delay = 0;                    // steps; 0 or less: from the frame rate
    // The environment.
    int want_slot = 0;
    uint8_t hero = 0;
    net_settings settings = {};
    int settings_bytes = 0;  // how many leading bytes of `settings` were given
    uint8_t lobby = 0, lobby_page = 0, post_wait = 0;
    char note[128] = {};   // MK_NET_NOTE: a banner title
    char save_file[260] = {};  // MK_NET_SAVE
    // The delay in force and, when it was worked out, the frame rate it came from.
    int delay_steps = 3;
    int delay_rate = 0;
    // The start request (MK_NET, or MK_NET_LOBBY's value in the lobby).
    net_request_kind request = net_request_kind::none;
    char join_address[160] = {};
    int port = 27960;  // the port the process ends with: the file's unless a request names one
};

// Reads `ini_text` (online.ini's contents, null when there is none) and the
// variables through `get` (null for an unset variable).
net_config net_config_read(const char* (*get)(const char* name), const char* ini_text);

// Opens the record's socket on `port` (0: the system chooses), bound to
// MK_NET_BIND's address or every local one; 1 or 0.
int net_open(int port);
// Hosts a game of `players` (outside 2 to 4: the co-op player count) on `port`.
int net_start_host(int port, int players);
// Joins the host at `address` and `port` (resolved through the transport).
int net_start_join(const char* address, int port);
// Reads and handles the waiting datagrams (at most 256 a call); never waits.
void net_pump();
// BYE from the host to every present joiner, from a joiner to its host.
void mk_net_bye();
// A banner through the game's port, cleared 5000 ms later by the step.
void note(const char* title, const char* text);
// Sends `bytes` to player `slot`'s address (nothing when the slot is absent
// or the socket closed).
void net_send_to(int slot, const uint8_t* bytes, int length);

// Tests only: the switches read once (MK_NET_BIND, MK_NET_DROP) are read again.
void net_switches_reset_for_tests();
