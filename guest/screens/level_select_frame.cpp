// The level-select screen's frame: front-end tick, clock and pads, the fade,
// the unlock chord, the input of the panel in front (menu, map, hero panel,
// start panel, message), the action a finished fade-out asks for, the leave
// and the draw. The menu's and the map's handlers are also entered right
// after their first direction query.
#include <cstddef>

#include "guest/screens/frame_work.h"
#include "guest/screens/level_select.h"
#include "guest/screens/menu_input.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

// Each frame runs the shared prologue and then lets the fade state choose the path. State 2 with
// the second list hidden gives input to the panel in front; state 0 means a fade-out has finished,
// so the screen is either left or the panel's deferred action runs and the fade-in starts; other
// states only draw. The handlers therefore seldom switch anything themselves: they store a next
// screen, start a fade and rely on a later frame. The guest stack frame, with this in esi and two
// stick values, is shared by the normal start and the two later entries.
constexpr uint32_t kRa = 0x00077041;  // placeholder return addresses, + the call's index

constexpr uint32_t kFrameTime = 0x004B8BA0, kZero = kStickThreshold, kHeroIds = 0x001A40F4;
constexpr uint32_t kRoom = 0x0049F440, kFilmGuard = 0x004ACF98, kAreaSlot = 0x00430590;
constexpr uint32_t kAreaNear = 0x004AB27C, kAreaMiddle = 0x004AB280, kAreaFar = 0x004AB284;
constexpr uint32_t kStartRight = 0x001B2044, kStartLeft = 0x001B2024;
constexpr uint32_t kMessageElements[] = {0x001B2064, 0x001B2084, 0x001B20A4, 0x001B20C4, 0x001B20E4};
// Offsets from the screen. A nonzero byte at 0x0C sends input to confirm_input whatever the panel,
// and also makes the draw show the first list. A nonzero word at 4 makes the frame leave once the
// fade state is 0.
constexpr uint32_t kConfirm = 0x0C, kNextScreen = 0x04, kTitle = S::kFirstList + 0x1C8;

constexpr uint32_t kStateCases = 0x0007808C, kRoomCases = 0x000780A4, kFadeCases = 0x000780B4;
// The position in each list is the case number used by the switches below, not an address order:
// the message block comes last although its address is lower than those of the two start-panel
// blocks. Reordering a list would send panels to the wrong handler.
constexpr uint32_t kStateBlocks[] = {0x000772D0, 0x00077405, 0x00077797, 0x00077ACD, 0x00077C54, 0x00077A5D};
constexpr uint32_t kRoomBlocks[] = {0x00077933, 0x00077940, 0x00077986, 0x000779CB};
constexpr uint32_t kFadeBlocks[] = {0x00077DC1, 0x00077DE1, 0x00077FAA, 0x0007802E};
constexpr uint32_t kRoomSounds[] = {2729, 2733, 2731, 2729};

// Button ids: directions, options, list B; the unlock chord (four held, one pressed).
constexpr uint32_t kLeft = 4, kRight = 5, kAcross = 9, kAlong = 10;
constexpr uint32_t kOptions = 11, kHold = 13;
// All four held buttons must be down before the press of the fifth is even asked for.
constexpr uint32_t kChordHeld[] = {6, 7, 14, 15}, kChordPress = 8;

// Floats travel as raw bits in argument words: these are 1.0 and -1.0, and a plain 0 is 0.0.
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;
constexpr uint32_t kListFirst = kRepeatFirst, kListNext = kRepeatNext;
constexpr uint32_t kMapFirst = 0x3F800000, kMapNext = 0x3E99999A;    // 1.0 s, 0.3 s
constexpr uint32_t kMenuTitle = 293, kConfirmTitle = 65;

// The frame: esi this, the horizontal and vertical stick values stored at
// [esp] and [esp+4] above the saved esi.
constexpr uint32_t kLocals = 8;

// The two later entries skip the pushes and the prologue, so they need the frame already on the
// guest stack, this in esi, the stick values stored and the up query's answer in al.
enum Entry { kStart, kMenuAfterUp, kMapAfterUp };

// The block a jump-table word names, -1 for a word that is none of them.
template <size_t N>
int32_t block_of(const uint32_t (&blocks)[N], uint32_t word) {
    // Table words are compared with known block addresses instead of being jumped to, so the
    // callers can run their own code for a match and take the guest jump only for -1.
    for (size_t k = 0; k < N; k++)
        if (blocks[k] == word) return static_cast<int32_t>(k);
    return -1;
}

bool al() { return (g_eax & 0xFF) != 0; }

// The returned eax is the handle that the screen keeps in kHeroSound when it must later stop the
// sound or wait for it.
uint32_t sound(uint32_t id, uint32_t pan, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3640, ra, {id, kOne, 0, pan, kOne, 0});
    return g_eax;
}

void sound_pair(uint32_t left, uint32_t right, uint32_t ra) {
    sound(left, kMinusOne, ra);
    sound(right, kOne, ra + 1);
}

bool pressed(uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {0, button});
    return al();
}

// The two timing words are float bits: the wait before the first repeat and the interval after it,
// 1.0 and 0.3 seconds on the map.
bool fires(uint32_t button, uint32_t first, uint32_t next, uint32_t ra) {
    vavodo_call_cdecl(sub_000E89B0, ra, {0, button, first, next});
    return al();
}

// The two stick reads, each stored to its local or dropped.
void read_sticks(uint32_t first, uint32_t next, bool keep_across, bool keep_along, uint32_t ra) {
    // Both axes are read even when a value is not wanted, and each result is popped before the
    // next call so that none stays on the floating-point stack. A dropped value leaves its local
    // unset, so a handler may test only the axis it asked to keep.
    vavodo_call_cdecl(sub_000E86D0, ra, {0, kAcross, first, next});
    const double across = vavodo_fpop();
    if (keep_across) wrf(g_esp, vavodo_f32(across));
    vavodo_call_cdecl(sub_000E86D0, ra + 1, {0, kAlong, first, next});
    const double along = vavodo_fpop();
    if (keep_along) wrf(g_esp + 4, vavodo_f32(along));
}

// The stored stick value against the game's zero; NaN is neither side.
bool above(uint32_t local) { return rdf(g_esp + local) > rdf(kZero); }
// Both tests use the same word, so a stick value equal to it counts as no movement.
bool below(uint32_t local) { return rdf(g_esp + local) < rdf(kZero); }

bool back(uint32_t ra) { return menu_back(ra); }
bool accept(uint32_t ra) { return menu_accept(ra); }

void fade_out(uint32_t self) { start_fade_out(self + S::kFade); }
void fade_in(uint32_t self) { start_fade_in(self + S::kFade); }

// The argument is the address of a word holding the element's number, not the number itself.
void element(uint32_t index_word, uint32_t on, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB130, ra, {rd32(index_word), on});
}

// Uses five return addresses from ra on, so a caller's next call must be numbered ra + 5.
void message_elements(uint32_t on, uint32_t ra) {
    for (uint32_t k = 0; k < 5; k++) element(kMessageElements[k], on, ra + k);
}

void on_self(void (*f)(), uint32_t self, uint32_t ra) {
    g_ecx = self;
    vavodo_call(f, ra);
}

// The markers' routine works on the element array, whatever the screen.
void hide_markers(uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call(sub_000744B0, ra);
}

void list_a(void (*f)(), uint32_t self, uint32_t ra) {
    g_ecx = self + S::kFirstList;
    vavodo_call(f, ra);
}

void select_item(uint32_t self, uint32_t item, uint32_t ra) {
    g_ecx = self + S::kFirstList;
    vavodo_call_args(sub_000D0570, ra, {item});
}

void fill_list_b(uint32_t self, uint32_t table, uint32_t ra) {
    g_ecx = self + S::kSecondList;
    vavodo_call_args(sub_000C9240, ra, {table});
}

// While this flag is set the frame skips input and only draws; the prologue clears it again.
void open_list_b(uint32_t self, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3680, ra, {2708, kOne, 0, 0, kOne, 0, 1});
    wr8(self + S::kSecondShown, 1);
}

bool sound_playing(uint32_t self, uint32_t ra) {
    vavodo_call_cdecl(sub_000C36F0, ra, {rd32(self + S::kHeroSound)});
    return al();
}

void stop_sound(uint32_t self, uint32_t ra) { vavodo_call_cdecl(sub_000C36E0, ra, {rd32(self + S::kHeroSound)}); }

// The place limit is separate from the kind test: place 12 answers false even when its kind is 1.
// The answer only selects which sounds are played.
bool map_hero_place(uint32_t place) {
    return static_cast<int32_t>(place) <= 11 && rd32(LevelEntry::at(place) + LevelEntry::kKind) == 1;
}

// Up or down on list A after the up query's answer in al; the stick value
// in [esp+4]. Answers whether it moved.
bool list_move(uint32_t self, uint32_t ra) {
    // The al tested here was left by the caller's up query, so no guest call may be added between
    // the two. Up wins over down, and the down query is made only when up gave nothing.
    if (al() || above(4)) {
        list_a(sub_000D0660, self, ra);
    } else if (fires(kDown, kListFirst, kListNext, ra + 1) || below(4)) {
        list_a(sub_000D05F0, self, ra + 2);
    } else {
        return false;
    }
    sound(2998, 0, ra + 3);
    return true;
}

void confirm_input(uint32_t self) {
    read_sticks(kListFirst, kListNext, false, true, kRa + 20);
    // The result is not used here directly; it stays in al for list_move.
    fires(kUp, kListFirst, kListNext, kRa + 22);
    if (list_move(self, kRa + 23)) return;
    const bool menu = rd32(self + S::kPanelMode) == 0;
    if (back(kRa + 27)) {
        wr8(self + kConfirm, 0);
        wr32(self + kTitle, kMenuTitle);
        select_item(self, 0, kRa + 29);
    } else if (accept(kRa + 30)) {
        list_a(sub_000D0560, self, kRa + 32);
        const uint32_t item = g_eax;
        // Item 0 confirms and leaves for screen 4 once the fade ends. Item 1 cancels, restoring
        // the menu title only when the menu panel is open. Another item changes nothing but still
        // reaches the sound below.
        if (item == 0) {
            if (menu) vavodo_call(sub_000C35E0, kRa + 33);
            wr32(self + kNextScreen, 4);
            wr8(self + kConfirm, 0);
            fade_out(self);
        } else if (item == 1) {
            wr8(self + kConfirm, 0);
            if (menu) {
                wr32(self + kTitle, kMenuTitle);
                select_item(self, 0, kRa + 34);
            }
        }
    } else {
        return;
    }
    sound(2998, 0, kRa + 35);
}

void menu_tail(uint32_t self) {
    if (list_move(self, kRa + 40)) return;
    if (back(kRa + 44)) {
        wr32(self + S::kPanelMode, 1);
    } else if (accept(kRa + 46)) {
        list_a(sub_000D0560, self, kRa + 48);
        if (g_eax == 0) {
            vavodo_call(sub_000C35E0, kRa + 49);
            wr32(self + kNextScreen, 7);
            fade_out(self);
        } else if (g_eax == 1) {
            wr8(self + kConfirm, 1);
            wr32(self + kTitle, kConfirmTitle);
            // Item 1 is the cancelling one in confirm_input, so it is preselected and a second
            // quick accept does not leave the screen.
            select_item(self, 1, kRa + 50);
        }
    } else {
        return;
    }
    sound(2998, 0, kRa + 51);
}

void map_tail(uint32_t self) {
    uint32_t column = 4;
    // Directions are tried in the order up, down, left, right, and the first that answers wins.
    // The column is the PlaceLinks direction: left 0, right 1, up 2, down 3, with 4 for no
    // movement. The up answer is again the al left by the query before the entry.
    if (al() || above(4))
        column = 2;
    else if (fires(kDown, kMapFirst, kMapNext, kRa + 60) || below(4))
        column = 3;
    else if (fires(kLeft, kMapFirst, kMapNext, kRa + 61) || below(0))
        column = 0;
    else if (fires(kRight, kMapFirst, kMapNext, kRa + 62) || above(0))
        column = 1;
    if (column < 4) {
        const uint32_t place = rd32(PlaceLinks::at(rd32(self + S::kPlace), column));
        wr32(self + S::kPlace, place);
        // The new place must be stored first, because this routine takes only the screen; the
        // enter routine also calls it after choosing the place. The sounds below are likewise
        // picked by the place moved to.
        on_self(sub_00076440, self, kRa + 63);
        if (map_hero_place(rd32(self + S::kPlace)))
            sound_pair(2740, 2741, kRa + 64);
        else
            sound_pair(2744, 2745, kRa + 66);
    } else if (pressed(kOptions, kRa + 68)) {
        vavodo_call(sub_000C35E0, kRa + 69);
        wr32(self + kNextScreen, 5);
        fade_out(self);
        // These take return addresses 70 to 74, which is why the markers' call uses 75.
        message_elements(0, kRa + 70);
        hide_markers(kRa + 75);
    } else if (pressed(kHold, kRa + 76)) {
        open_list_b(self, kRa + 77);
    } else if (back(kRa + 78)) {
        sound(2705, 0, kRa + 80);
        wr32(self + S::kPanelMode, 0);
        wr32(self + kTitle, kMenuTitle);
        select_item(self, 0, kRa + 81);
    } else if (accept(kRa + 82)) {
        g_ecx = self;
        // Code 12 is the highest the action handler accepts. The handler removes its own argument
        // and only prepares the start, so this frame continues to its draw.
        vavodo_call_args(sub_00074F70, kRa + 84, {12});
        if (map_hero_place(rd32(self + S::kPlace))) {
            sound_pair(2742, 2743, kRa + 85);
        } else {
            // The old sound is stopped before its handle is overwritten. Of the new pair only the
            // second handle is kept, and that is the sound the leave step waits for.
            if (sound_playing(self, kRa + 87)) stop_sound(self, kRa + 88);
            sound(2713, kMinusOne, kRa + 89);
            wr32(self + S::kHeroSound, sound(2714, kOne, kRa + 90));
        }
    }
}

// Answers the room table's word when it names none of the four blocks.
uint32_t hero_panel(uint32_t self) {
    read_sticks(kListFirst, kListNext, true, false, kRa + 100);
    if (fires(kLeft, kListFirst, kListNext, kRa + 102) || below(0)) {
        sound(2711, 0, kRa + 103);
        on_self(sub_00076800, self, kRa + 104);
    } else if (fires(kRight, kListFirst, kListNext, kRa + 105) || above(0)) {
        sound(2711, 0, kRa + 106);
        on_self(sub_00076740, self, kRa + 107);
    } else if (pressed(kHold, kRa + 108)) {
        open_list_b(self, kRa + 109);
    } else if (back(kRa + 110)) {
        sound(2705, 0, kRa + 112);
        fade_out(self);
    } else if (accept(kRa + 113)) {
        const uint32_t slot = rd32(self + S::kHeroSlot);
        const uint32_t hero = rd32(kHeroIds + 8 * slot);
        const int32_t level = static_cast<int32_t>(rd32(self + S::kLevel));
        on_self(sub_00073BE0, self, kRa + 115);
        // The answer must reach the level, except for level 14: with level 5 an answer of 4
        // refuses and 5 passes. A refusal returns 0 with no state changed.
        if (static_cast<int32_t>(g_eax) < level && level != 14) return 0;
        vavodo_call_cdecl(sub_000D2420, kRa + 116, {static_cast<uint32_t>(level), hero});
        if ((g_eax & 0xFF) == 1) {
            // A level this hero has already beaten can be replayed only after the last level is
            // beaten, again except for level 14.
            on_self(sub_00073960, self, kRa + 117);
            if (!al() && level != 14) return 0;
        }
        wr8(self + S::kStartKind, 1);
        vavodo_call_cdecl(sub_000D2300, kRa + 118, {hero});
        sound_pair(2713, 2714, kRa + 119);
        element(kStartRight, 1, kRa + 121);
        g_ecx = LevelSelectProgress::kElementArray;
        vavodo_call_args(sub_000CB650, kRa + 122, {39});
        wr32(self + S::kPanelMode, 3);
        // The start kind, the hero and panel mode 3 are already set when this word is read, so
        // they stay set if the guest jump is taken.
        const uint32_t target = rd32(kRoomCases + 4 * slot);
        const int32_t k = block_of(kRoomBlocks, target);
        if (k < 0) return target;
        g_ecx = kRoom;
        // The figure and its sound follow the block's position k, not the hero slot, since the
        // image table may map slots to blocks in another order.
        vavodo_call_args(sub_000CA960, kRa + 124, {static_cast<uint32_t>(k), 40, 0, 100});
        stop_sound(self, kRa + 125);
        wr32(self + S::kHeroSound, sound(kRoomSounds[k], 0, kRa + 126));
    }
    return 0;
}

void start_panel(uint32_t self, bool right_lit) {
    read_sticks(kListFirst, kListNext, true, false, kRa + 130);
    // The || binds tighter than the ?:, so each side tests only its own button and stick
    // direction. With the right choice lit only left moves, and with the left lit only right does.
    if (right_lit ? pressed(kLeft, kRa + 132) || below(0) : pressed(kRight, kRa + 133) || above(0)) {
        element(kStartLeft, right_lit ? 1 : 0, kRa + 134);
        element(kStartRight, right_lit ? 0 : 1, kRa + 135);
        wr32(self + S::kPanelMode, right_lit ? 4 : 3);
    } else if (pressed(kHold, kRa + 136)) {
        open_list_b(self, kRa + 137);
    } else if (back(kRa + 138)) {
        sound(2705, 0, kRa + 140);
        element(right_lit ? kStartRight : kStartLeft, 0, kRa + 141);
        wr32(self + S::kPanelMode, 2);
        // Undoes the start kind that the hero panel set on accept, so going back leaves no
        // single-hero start pending.
        wr8(self + S::kStartKind, 0);
    } else if (accept(kRa + 142)) {
        // The right choice stores screen 6 and fades out. The left stores no next screen, so when
        // its fade ends the panel's deferred action runs instead of the leave.
        if (right_lit) {
            wr32(self + kNextScreen, 6);
            vavodo_call(sub_000C35E0, kRa + 144);
            fade_out(self);
            stop_sound(self, kRa + 145);
            sound(2703, kMinusOne, kRa + 146);
            wr32(self + S::kHeroSound, sound(2704, kOne, kRa + 147));
        } else {
            sound(2705, 0, kRa + 148);
            element(kStartLeft, 0, kRa + 149);
            fade_out(self);
        }
    }
}

void message_panel(uint32_t self) {
    // Both stick values are dropped, but the reads are still made.
    read_sticks(kListFirst, kListNext, false, false, kRa + 150);
    if (pressed(kHold, kRa + 152)) {
        open_list_b(self, kRa + 153);
    } else if (back(kRa + 154)) {
        sound(2705, 0, kRa + 156);
        fade_out(self);
    }
}

void prologue(uint32_t self) {
    screens::frame_work({0, 0, 0}, kRa + 0);
    // The second list closes if this query on the hold button answers yes or, failing that, if the
    // next one answers no; the next is not asked when the first already decides.
    vavodo_call_cdecl(sub_000E8510, kRa + 5, {0, kHold});
    bool closes = al();
    if (!closes) {
        vavodo_call(sub_000E8360, kRa + 6);
        closes = !al();
    }
    if (closes) wr8(self + S::kSecondShown, 0);
    vavodo_call(sub_000E8B20, kRa + 7);
    g_ecx = self + S::kFade;
    // The fade advances before its state is read, so a fade that ends in this step is acted on in
    // the same frame.
    vavodo_call_args(sub_0003EC40, kRa + 8, {rd32(kFrameTime)});
    for (uint32_t k = 0; k < 4; k++) {
        vavodo_call_cdecl(sub_000E88B0, kRa + 9, {0, kChordHeld[k]});
        if (!al()) return;
    }
    if (!pressed(kChordPress, kRa + 10)) return;
    // Any nonzero value switches to 0 and 0 switches to 1. The three calls after it refresh what
    // depends on which places are available.
    wr8(LevelSelectProgress::kUnlockAll, rd8(LevelSelectProgress::kUnlockAll) == 0 ? 1 : 0);
    on_self(sub_00076440, self, kRa + 11);
    on_self(sub_00073C10, self, kRa + 12);
    on_self(sub_00073C60, self, kRa + 13);
}

// Answers false when the screen is left without drawing (the film).
bool enter_place(uint32_t self) {
    const uint32_t entry = LevelEntry::at(rd32(self + S::kPlace));
    const uint32_t kind = rd32(entry + LevelEntry::kKind);
    if (kind == 4) {
        hide_markers(kRa + 170);
        message_elements(1, kRa + 171);
        fill_list_b(self, 10, kRa + 176);
        wr32(self + S::kPanelMode, 5);
    } else if (kind == 3) {
        vavodo_call_cdecl(sub_000E8740, kRa + 177, {0});
        // Returning true here only skips the film; the caller still fades in and draws the map.
        if (g_eax == 0) return true;
        vavodo_call(sub_000E0280, kRa + 178);
        vavodo_call(sub_000C3610, kRa + 179);
        // The byte is saved because it may be set to 1 for the film alone, and it is written back
        // once the film call returns.
        const uint8_t guard = rd8(kFilmGuard);
        uint32_t with = 0;
        if (static_cast<int32_t>(rd32(entry + LevelEntry::kKey)) > 0) {
            with = rd32(entry + LevelEntry::kHandle);
            vavodo_call(sub_000F0FC0, kRa + 180);
            // The state is asked for twice, and the byte is set only when the answers are neither
            // 0 nor 2.
            if (g_eax != 0) {
                vavodo_call(sub_000F0FC0, kRa + 181);
                if (g_eax != 2) wr8(kFilmGuard, 1);
            }
        }
        vavodo_call_cdecl(sub_000E8B70, kRa + 182, {rd32(entry + 0x10), 0, 1, with});
        vavodo_call(sub_000C3610, kRa + 183);
        vavodo_call_cdecl(sub_000C32F0, kRa + 184, {0, 1});
        wr8(kFilmGuard, guard);
        vavodo_call_cdecl(sub_000E7340, kRa + 185, {1});
        vavodo_call(sub_000E7940, kRa + 186);
        // The caller finishes at once on false and never reaches the common fade-in, so the film
        // path has to start its own.
        fade_in(self);
        on_self(sub_00073C10, self, kRa + 187);
        return false;
    } else if (kind == 1) {
        const int32_t place = static_cast<int32_t>(rd32(self + S::kPlace));
        // Places up to 5 take the first area word, 6 to 8 the second and 9 upwards the third. The
        // comparison is signed.
        wr32(kAreaSlot, rd32(place <= 5 ? kAreaNear : place <= 8 ? kAreaMiddle : kAreaFar));
        fill_list_b(self, 8, kRa + 188);
        wr32(self + S::kPanelMode, 2);
        on_self(sub_00073830, self, kRa + 189);
        hide_markers(kRa + 190);
    }
    return true;
}

void release_frame() {
    // Mirrors the entry in reverse: the locals go first, so that the saved esi is on top when it
    // is popped.
    g_esp += kLocals;
    g_esi = vavodo_pop32();
}

void finish(bool done) {
    release_frame();
    vavodo_set_al(done ? 1 : 0);
    vavodo_ret();
}

// A table word naming none of the routine's blocks: the frame released, the
// guest's jump taken (a lookup miss returns to the caller with eax 0).
void jump_out(uint32_t self, uint32_t target) {
    release_frame();
    // The caller passes this as an argument because releasing the frame has just put the guest
    // caller's value back into esi.
    g_ecx = self;
    vavodo_ijump(target);
}

// ecx this; al 1 when the screen is done.
void body_00077040(Entry at) {
    switch (at) {
    case kStart: break;
    case kMenuAfterUp: goto menu_after_up;
    case kMapAfterUp: goto map_after_up;
    }
    vavodo_push32(g_esi);
    g_esp -= kLocals;
    g_esi = g_ecx;
    prologue(g_esi);
    {
        const uint32_t fade = rd32(g_esi + S::kFade + ScreenFade::kState);
        // State 2 with the second list shown falls to the next test and only draws, so the list
        // blocks input without changing the fade.
        if (fade == 2 && rd8(g_esi + S::kSecondShown) == 0) goto input;
        if (fade != 0) goto draw;
        // A stored next screen takes precedence over the panel's deferred action.
        if (rd32(g_esi + kNextScreen) != 0) goto leave;
        const uint32_t state = rd32(g_esi + S::kPanelMode);
        // Mode 0 wraps to a large value and skips the table, so the menu simply fades in again.
        if (state - 1 < 5) {
            const uint32_t target = rd32(kFadeCases + 4 * (state - 1));
            switch (block_of(kFadeBlocks, target)) {
            case 0:
                fill_list_b(g_esi, 7, kRa + 160);
                wr32(g_esi + S::kPanelMode, 1);
                on_self(sub_00076440, g_esi, kRa + 161);
                on_self(sub_00073C10, g_esi, kRa + 162);
                break;
            case 1:
                if (!enter_place(g_esi)) {
                    finish(false);
                    return;
                }
                break;
            case 2:
                fill_list_b(g_esi, 7, kRa + 163);
                wr32(g_esi + S::kPanelMode, 1);
                fade_in(g_esi);
                message_elements(1, kRa + 164);
                on_self(sub_00073C10, g_esi, kRa + 169);
                break;
            case 3: break;
            default:
                jump_out(g_esi, target);
                return;
            }
        }
        fade_in(g_esi);
        goto draw;
    }
input:
    // Confirmation is tested before the panel mode, so while it is open no panel handler runs.
    if (rd8(g_esi + kConfirm) != 0) {
        confirm_input(g_esi);
        goto draw;
    }
    {
        const uint32_t state = rd32(g_esi + S::kPanelMode);
        if (state > 5) goto draw;
        const uint32_t target = rd32(kStateCases + 4 * state);
        switch (block_of(kStateBlocks, target)) {
        case 0:
            read_sticks(kListFirst, kListNext, false, true, kRa + 36);
            fires(kUp, kListFirst, kListNext, kRa + 38);
            goto menu_after_up;
        case 1:
            read_sticks(kMapFirst, kMapNext, true, true, kRa + 56);
            fires(kUp, kMapFirst, kMapNext, kRa + 58);
            goto map_after_up;
        case 2:
            // Zero means the input was handled; a nonzero result is the address still to be jumped
            // to.
            if (const uint32_t room = hero_panel(g_esi)) {
                jump_out(g_esi, room);
                return;
            }
            break;
        case 3: start_panel(g_esi, true); break;
        case 4: start_panel(g_esi, false); break;
        case 5: message_panel(g_esi); break;
        default:
            jump_out(g_esi, target);
            return;
        }
        goto draw;
    }
menu_after_up:
    // Normal flow arrives here with the same al, esi and locals as the separate guest entry, so
    // code after the label may rely on those alone.
    VAVODO_LABEL(0x00077316);
    menu_tail(g_esi);
    goto draw;
map_after_up:
    VAVODO_LABEL(0x0007744D);
    map_tail(g_esi);
    goto draw;
leave:
    vavodo_call(sub_000E0280, kRa + 191);
    {
        const uint32_t next = rd32(g_esi + kNextScreen);
        // The mask 0x8C0 has bits 6, 7 and 11. Screen 7 gives 0x8C0 >> 7 = 0x11 with the low bit
        // set, while screen 5 gives 0x46 and skips the release. The bound keeps the shift within
        // 32 bits.
        if (next < 32 && ((0x8C0u >> next) & 1) != 0) {
            // While the sound plays, the frame ends without drawing and without being done. The
            // fade state and next screen are unchanged, so the following frame tries the leave
            // again.
            if (sound_playing(g_esi, kRa + 192)) {
                finish(false);
                return;
            }
            vavodo_call(sub_000E08D0, kRa + 193);
            vavodo_call(sub_000C4010, kRa + 194);
            vavodo_call(sub_000E6AE0, kRa + 195);
            // Makes the next enter routine load the front-end assets again; leaving for other
            // screens keeps them marked as loaded.
            wr32(FrontEndAssetSlots::kLoaded, 0);
        }
    }
    finish(true);
    return;
draw:
    // The carousel step runs before the screen draw, so the figures are shown where this frame put
    // them, and the fade comes last to lie over everything.
    on_self(sub_000763B0, g_esi, kRa + 196);
    on_self(sub_000758A0, g_esi, kRa + 197);
    on_self(sub_00076EF0, g_esi, kRa + 198);
    g_ecx = g_esi + S::kFade;
    vavodo_call(sub_0003ECD0, kRa + 199);
    vavodo_call(sub_000E0280, kRa + 200);
    finish(false);
}

}  // namespace

void sub_00077040() { body_00077040(kStart); }
void sub_00077316() { body_00077040(kMenuAfterUp); }
void sub_0007744D() { body_00077040(kMapAfterUp); }
