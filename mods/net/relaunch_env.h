// The environment a relaunch hands to the new process: an ordered list of
// changes, each a value or a removal, applied in order (a later change of a
// name wins). Plain fixed-size records, so that the netplay record holds the
// last list without allocating.
#pragma once
#include <cstdint>

constexpr int kNetEnvChanges = 64, kNetEnvNameBytes = 32, kNetEnvValueBytes = 520;

struct net_env_change {
    char name[kNetEnvNameBytes];
    char value[kNetEnvValueBytes];
    uint8_t remove;  // 1: the variable is removed (value empty)
};

struct net_env_list {
    net_env_change items[kNetEnvChanges];
    int count;
};
