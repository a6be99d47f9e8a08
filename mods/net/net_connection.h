// The netplay connection's start-up: online.ini's text and the MK_NET
// variables read into one record, without touching the network or the
// netplay record, so that every rule of the start-up is a plain function.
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
