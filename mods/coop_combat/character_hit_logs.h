// The switched diagnostic lines of the hit handler's override: what a hit
// looked like before the game's handler ran, and the lines written from it
// before and after. Per-player budgets. Game thread only.
#pragma once
#include <cstdint>

// A hit as the lines need it, noted before the handler.
struct hit_log_note {
    uint32_t victim, message, source;
    bool typed;    // a valid message of type 0x103
    bool his;      // dealt by the live extra player
    bool swapped;  // applied in his context entered for it
    bool live;     // the victim's character words are readable
    bool troll;    // the troll log is on for this victim
    int32_t health;
    uint32_t last_attacker, state;
    float meter;
};

// Before the handler: the prop, source and stack lines, the troll snapshot.
void hit_logs_prop(const hit_log_note& n);
void hit_logs_source(const hit_log_note& n);
void hit_logs_before(hit_log_note& n);
// The versus distance line and the projectile stack lines.
void hit_logs_versus_far(const hit_log_note& n);
void hit_logs_projectile_stack(const hit_log_note& n);
// After the handler: the after, troll and hit-log lines.
void hit_logs_after(const hit_log_note& n);
// Whether an object's own name begins with `lower` (lower case), in any case.
bool hit_name_begins(uint32_t object, const char* lower);
// The meter of the hero record area, `none` without one.
float hit_logs_meter(float none);
// Tests: the live slot's hit-log level back to unread.
void hit_logs_reset_for_tests();
