// The words that cross the front end's pieces (settings, element hooks,
// option pages, online menu, main menu, pad filter, pointer), declared here
// once; each is defined in the file that owns it.
#pragma once
#include <atomic>
#include <cstdint>

// The co-op and versus settings and their accessors (coop_settings.cpp).
#include "mods/menus/coop_settings.h"

// Tests: every front-end file's state back to its start.
void front_end_reset_for_tests();

// --- option pages and the online menu ---

// Requests to show page 5 (the Co-op, Versus or Online menu), set by the main
// menu and taken when the Options screen is next drawn.
extern int mk_coop_screen_req;  // not per player
extern int mk_vs_screen_req;    // not per player
extern int mk_net_screen_req;   // not per player
// Page 5's results for the front-end tick: the button chosen (1 the first,
// 2 the second, 0 none), co-op chosen in the menu, the Versus menu on, and a
// versus match whose new game has not run yet.
extern int mk_coop_menu_go;         // not per player
extern int mk_coop_menu_on;         // not per player
extern int32_t mk_vs_menu_on;       // not per player
extern int32_t mk_vs_start_pending; // not per player
// --- option page input ---

// The game screen shown before the Options screen (4, the main menu, at
// start); the page input's pad filter keeps it.
extern uint32_t s_fe_before;  // not per player
// The pages' ticks counted. (In the namespace: the co-op hooks have an
// s_frames of their own.)
// Frames left in which the game is made to leave its Options screen (a game
// chosen on page 5).
namespace front_end {
extern uint32_t s_frames;  // not per player
extern int s_exit_frames;  // not per player
}  // namespace front_end
// Key capture, started by choosing a binding row and carried on by the
// tick: 0 idle, 1 waiting for a key, 2 a key taken and waiting until every
// key is up; the keys already down when it began.
extern int s_cap;                // not per player
extern uint8_t s_cap_held[256];  // not per player

// --- option page drawing ---
// The Options screen object the pages are drawn over, the tick count of the
// last draw with its lowest bit set (0: never drawn) and the page input's
// frame count then.
namespace front_end {
extern uint32_t s_opt_obj;      // not per player
extern uint64_t s_drawn;        // not per player
extern uint32_t s_drawn_frame;  // not per player
}  // namespace front_end

// --- front-end element hooks ---
// The words the front end's files share: the game's front-end records at
// their guest addresses, the frame capture of every element, box, text and
// list the game draws (double-buffered: the readers take the buffer
// s_cur ^ 1, the last completed frame), the one-draw tints the pointer asks
// for, the General Options and difficulty words, and the main menu's words
// (defined in main_menu.cpp). Game thread only; none of it is per player.
#include "guest/app/menu_element.h"  // app::MenuElement: the element's fields
#include "guest/app/menu_list.h"     // app::MenuList: the list's fields

namespace front_end {

// GameApp: +0 the screen id, +4 the screen object, +0x18 the map place.
constexpr uint32_t kGameApp = 0x004AD050;
constexpr uint32_t kScreenId = kGameApp;
constexpr uint32_t kScreenObject = kGameApp + 4;
constexpr uint32_t kMapPlace = kGameApp + 0x18;
enum : uint32_t {
    kScreenMap = 1, kScreenLoad = 3, kScreenMenu = 4, kScreenOptions = 5, kScreenPlay = 6, kScreenPlayOther = 8,
    kScreenStats = 9, kScreenShop = 10
};
// The main menu's screen object and its fields.
constexpr uint32_t kMainMenu = 0x004B08B4;
constexpr uint32_t kMmNext = kMainMenu + 4;
constexpr uint32_t kMmState = kMainMenu + 0x10;
constexpr uint32_t kMmItem = kMainMenu + 0x14;
constexpr uint32_t kMmDifficulty = kMainMenu + 0x18;
// The main menu's fade state (+0x204): 1 while it fades in, when it takes no input.
constexpr uint32_t kMmFadeState = kMainMenu + 0x204;
constexpr uint32_t kMmFadingIn = 1;
enum : uint32_t { kMmList = 0, kMmTitle = 1, kMmDifficultyRow = 3 };
// The element draw (ecx the element) and the range of its own code.
constexpr uint32_t kElementDraw = 0x000C8940, kElementDrawLast = 0x000C9053;
// The front-end effect mover (on kEffects; pops 12) and the selection swoosh.
constexpr uint32_t kEffectMove = 0x000CB590, kEffects = 0x004A02F8, kSwoosh = 26;
// The text draw's current colour.
constexpr uint32_t kTextColour = 0x003A783C;
// Hero h's (1 to 4) level status row: one byte per level index 0 to 14.
constexpr uint32_t hero_row(uint32_t h) { return 0x004AB68F + 15 * h; }
// Colours (0xAABBGGRR): the main menu's normal and highlighted words, the
// pages' selected row.
constexpr uint32_t kMmNormal = 0xFF28364E, kMmHighlight = 0xFF9FD2F0, kRowSelected = 0xFF77EAF8;

// An address that may be a real element: guest RAM below 64 MB or the
// contiguous window.
inline bool element_valid(uint32_t e) {
    return (e >= 0x00010000u && e < 0x04000000u) || (e >= 0x80000000u && e < 0x88000000u);
}

}  // namespace front_end

// The frame capture. Buffer s_cur is being filled; each holds the elements
// with the guest return addresses of their draws, the texts with the box
// and colour they were drawn in, and the lists; s_box is the last box drawn.
// (In the namespace: the overlay settings of the input layer have an s_cur
// of their own.)
namespace front_end {
constexpr int kCapElements = 256, kCapTexts = 128, kCapLists = 8;
struct fe_text {
    uint32_t x, y, w, h, colour, text, caller;
};
struct fe_list {
    uint32_t list, x, y;
};
static_assert(sizeof(fe_text) == 28 && sizeof(fe_list) == 12, "the capture's records are words");
extern int s_cur;
extern int s_nel[2];
extern uint32_t s_el[2][kCapElements], s_ret[2][kCapElements];
extern int s_ntx[2];
extern fe_text s_tx[2][kCapTexts];
extern int s_nls[2];
extern fe_list s_ls[2][kCapLists];
extern uint32_t s_box[4];
// The next frame: s_cur moves to the other buffer, which starts empty (the
// front-end tick's call).
void fe_capture_flip();
}  // namespace front_end

// One-draw tints the pointer sets: element s_tint_el drawn in s_tint_col;
// element s_tint2_el drawn with texture s_tint2_tex while it shows s_tint2_dim.
extern uint32_t s_tint_el, s_tint_col, s_tint2_el, s_tint2_dim, s_tint2_tex;
// A game message box is up (set by the pointer).
extern int s_msg_up;
// General Options: the highest difficulty's marker seen, the difficulty row
// seen this frame and highlighted; the difficulty whose swoosh is still to
// be placed on the main menu (-1 none, else 0 to 3).
extern int s_go_expert, s_go_seen, s_go_row, s_diff_swoosh;

// The main menu's words: a Co-op or Versus choice opening its page (since
// s_open_t, from item s_open_item, tries), the carried choice, Exit chosen,
// the Online entry (asked at start, selected, passed, its swoosh to move,
// drawn), the item whose Options redirect is in force and the last of items
// 4 and 5 highlighted.
extern int s_coop_opening;
extern uint64_t s_open_t;
extern int s_open_item, s_open_tries, s_coop_keep, s_exit_go;
extern int s_on_auto, s_on_sel, s_on_pass, s_on_swoosh, s_on_drawn;
extern int s_net_item, s_mm_last;
// The injected press (press(), main_menu.h): the buttons, its serial, the
// pointer's phase of playing it (nonzero while it runs), the polls left and
// needed, the pad filter's poll count then and now, and the tick it began.
// (In the namespace: the credits songs have an s_phase of their own.)
namespace front_end {
extern uint32_t s_inj, s_inj_serial;  // not per player
extern int s_phase, s_left, s_need;   // not per player
extern uint32_t s_polls0, s_polls;    // not per player
extern uint64_t s_press_t;            // not per player
// The co-op teleport note's value shown by the tick (-1 none): the pad
// filter's teleport toggle sets it back so the note shows the new value.
extern int s_coop_tele_shown;  // not per player
}  // namespace front_end

// --- mouse aiming and steering (mouse_aim.cpp) ---
// What the pad filter writes into player 1's left stick: steering ran this
// frame with its vector (straight ahead (0, -1) when off), the mouse moved
// while aiming with the aim vector (y down positive; zero when off). Both
// vectors lie within the unit circle.
extern int s_steer_on, s_aim_on;                        // not per player
extern float s_steer_x, s_steer_y, s_aim_x, s_aim_y;    // not per player

// --- front-end tick ---
// Pads blanked by the pad filter while a Co-op page choice is carried back
// through the main menu (menus_tick.cpp); the pointer's overlay draws its
// black sheet on the render thread meanwhile.
extern std::atomic<int> mk_coop_cover;  // not per player
