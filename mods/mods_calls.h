// Host functions of the modifications that translated bodies call directly
// (plain host calls with host arguments, not guest calls).
#pragma once
#include <cstdint>

// The application frame's screen switch: `screen` reported done and names
// `next_id`; called after its leave and before the switch. Must leave the
// screen's next id unchanged.
void mk_screen_next(uint32_t screen, uint32_t next_id);
// Every call of mk_screen_next, recorded before it logs (tests read it).
struct screen_next_record {
    int calls;
    uint32_t screen, next_id;                          // of the last call
    void (*probe)(uint32_t screen, uint32_t next_id);  // runs inside the hook when set
};
extern screen_next_record g_screen_next_record;
// The message delivery's check before each message: 1 delivers it to
// `recipient`'s handler, 0 skips the handler (the message is freed either way).
int mk_msg_to_ok(uint32_t message, uint32_t recipient);
// Every call of mk_msg_to_ok is recorded; its answer is `answer`'s, which is
// the check itself (mk_msg_check) unless a test replaces it. A record
// cleared by a test (answer null) delivers every message.
struct msg_to_ok_record {
    int calls;
    uint32_t message, recipient;  // of the last call
    int (*answer)(uint32_t message, uint32_t recipient);
};
extern msg_to_ok_record g_msg_to_ok_record;
// The check: 1 when `recipient` is an object whose class table holds a
// handler in the game's code, else 0 (logged).
int mk_msg_check(uint32_t message, uint32_t recipient);
// The x at which the difficulty highlight `index` is placed; `x` by default.
int32_t mk_diff_swoosh_x(int32_t index, int32_t x);
// The spin guard of the graphics library's time-stamp wait: 1 when it
// completed the wait at the completion word `address` by force.
int mk_bot_spin(uint32_t address);
// Swaps the extra heroes' per-slot table when slot n (0 to 2) becomes live.
void mk_heroes_coop_slot(int n);

// The engagement lists of the world pass: the pass calls mk_eng_reset after
// zeroing the four counts, and mk_eng_add(list, actor) wherever it appends
// an actor to list 0 to 3.
void mk_eng_reset();
void mk_eng_add(uint32_t list, uint32_t actor);

// The per-frame hook of the game fixes that concern one hero at a time; the
// HUD draw runs it once per drawn frame.
void mk_framelog();
// Milliseconds (on the mk_sim_tick base) of the last HUD draw: stands still
// while no level is drawn, so more than 300 ms without a draw on the play
// screen means a cutscene runs.
extern uint64_t mk_hud_drawn_ms;

// The per-frame hero ticks the frame step runs after the game's own step,
// in this order: a troll's delayed slam sound, then the heroes' health
// scaling and the text and memory scans.
void mk_troll_slam_tick();
void mk_hero_hp_tick();
