// The mouse pointer over the game's own menus: once a frame it lists the
// elements the game drew in the last completed frame, finds each menu
// group's selected entry, maps the mouse into the 640 x 480 screen and turns
// hovers and clicks into pad presses the pad filter adds to player 1's
// packet. On the play screen the mouse goes to aiming and steering. Game
// thread, except the draw words the overlay reads on the render thread.
#pragma once
#include <atomic>
#include <cstdint>

// One pointable item of the last completed frame (11 words).
struct pointer_item {
    uint32_t element, caller, colour, font, text;
    int32_t x, y, w, h;
    uint32_t shown, text_item;
};
static_assert(sizeof(pointer_item) == 44, "the item record is 11 words");
// A menu group: the items of one (caller, font) with their selected member.
constexpr int kPtrItems = 256, kPtrGroups = 16, kPtrMembers = 48, kPtrPairs = 16, kPtrWasSel = 64;
struct pointer_group {
    uint32_t caller, font;
    int count, selected;  // selected: an item index, -1 none
    int members[kPtrMembers];
};
static_assert(sizeof(pointer_group) == 52 * 4, "the group record is 52 words");
// The click target (13 words): mode (0 none, 1 button or row, 2 map place,
// 3 list row, 4 leaf, 5 tab), element or list, the point, index, kind (65
// press A when reached, 86 a value row following the pointer), presses
// spent, repeats, last position, last direction, last knob x, tick of the
// last step, last value index.
struct pointer_target {
    int32_t mode;
    uint32_t element;
    int32_t x, y, index, kind, tries, repeats, last_pos, last_dir;
    float last_knob;
    uint32_t last_step;
    int32_t last_value;
};
static_assert(sizeof(pointer_target) == 13 * 4, "the click target is 13 words");

// The frame's shared records (pointer.cpp).
struct pointer_records {
    pointer_item it[kPtrItems];
    int nit;
    pointer_group g[kPtrGroups];
    int ng;
    uint32_t pairs[kPtrPairs][2];  // {common colour, selected colour}
    int npairs;
    uint32_t wassel[kPtrWasSel];
    int nwassel;
    int sel;  // the current selection's item index, -1 none
};
extern pointer_records s_ptr;
// The pointer in guest space (x stretched about 320 by s_k), its x in the
// 640-wide picture before the stretch, the aspect factor, the target, and
// the pointer hidden after pad use.
extern float s_gx, s_gy, s_px_frame, s_k;
extern pointer_target s_go;
extern int s_shown;
// What the overlay draws (read on the render thread).
extern std::atomic<int> s_draw;
extern std::atomic<float> s_draw_x, s_draw_y, s_draw_k;

// What a screen rule of the frame is handed: the mouse's place (window
// fractions, valid when inside), the pointer moved, a left click taken this
// frame, the left button held, the pointer hidden.
struct pointer_input {
    float x, y;
    bool valid, moved, clicked, held, hidden;
};

// The once-a-frame entry (the front-end tick's step).
void pointer_frame();
// The item list of the last completed frame rebuilt (the frame's step 2;
// also for tests of the queries below).
void pointer_list_items();
// 1 on screen 1 while the last item list holds an item of the character
// select (caller 0x76F37); map_here the same with the level map (0x76F17).
int charsel_here();
int mk_rmb_charsel();
int map_here();
// The game's film state found in guest memory and set to its last frame.
void film_skip();
// 1 when the guest UTF-16 text at `text` holds " to continue" within its
// first 200 characters (0 outside 0x10000..0x87FFFDFF).
int utf16_has(uint32_t text);
// The target cleared.
void pointer_target_clear();

// Tests: the pointer's state back to its start.
void pointer_reset_for_tests();
