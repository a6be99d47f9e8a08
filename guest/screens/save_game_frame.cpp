// The save game screen's frame: the popup and the fade gate, the save
// prompt, the slot list and the overwrite question, the message and
// memory-unit states of the handler table, the leave once the confirm
// sound has ended, then the draw.
#include "guest/screens/frame_work.h"
#include "guest/screens/menu_input.h"
#include "guest/screens/save_game_input.h"
#include "guest/screens/save_game_screen.h"
#include "guest/screens/screen_fade.h"
#include "guest/screens/slot_list_elements.h"
#include "runtime/vavodo.h"

using screens::SaveGameGlobals;
using screens::SaveGameScreen;
using screens::ScreenFade;

namespace {

using S = SaveGameScreen;

// Runs one frame of the screen: it updates the popup flag and the fade, then either takes input,
// turns a finished fade-out into a new fade-in or a leave, or just draws. Input needs fade state 2
// and no popup. A nonzero screen state goes through the handler table, and state 0 goes to the
// handler of the current page. The handlers pass work on through the screen's state, page,
// selected slot and next id, so a change made in one frame is acted on in a later one. Leaving
// stores the next id and starts the fade-out.
const uint32_t kRa = 0x0007D8D1;
const uint32_t kFrameTime = 0x4B8BA0;      // float seconds
const uint32_t kFrameCounter = 0x4B8B94;
const uint32_t kBusySeconds = 0x174018;    // float
const uint32_t kSaveFiles = 0x6B9AC0;
const uint32_t kSaveName = 0x173EB8, kFileNameWord = 0x1B0930;
const uint32_t kAssetsLoaded = 0x4AB450;
const uint32_t kSaveBytes = 808;
const uint32_t kPopupButton = 13;
const uint32_t kLeaveLoads = 0x46;         // next ids 1, 2 and 6 start the loading screen

// The handler table of states 1 to 13 and its handlers.
const uint32_t kHandlers = 0x7E4C0, kHandlerCount = 13;
// These are compared with the words read from the table at run time. A word that matches none of
// them is called indirectly with the screen in ecx.
const uint32_t kAcknowledge = 0x7D9A0, kQuestion = 0x7DA35, kPrepare = 0x7DB5E, kRecheck = 0x7DB86;
const uint32_t kSave = 0x7DBEA, kSaved = 0x7DC5D, kUnitCheck = 0x7DCA1, kBusyWait = 0x7DD8B;

const uint32_t kSoundBack = 2705, kSoundPopup = 2708, kSoundEdge = 2709;
const uint32_t kSoundAcceptL = 2713, kSoundAcceptR = 2714, kSoundMoveL = 2717, kSoundMoveR = 2718;

// The question list's move and choice sound.
void list_sound(uint32_t ra) {
    vavodo_call_cdecl(sub_000C3640, ra,
                      {screens::kMenuSound, vavodo_bits(1.0f), vavodo_bits(1.0f), 0, vavodo_bits(1.0f), 0});
}

// Polls the ready test until it answers (this game's answers at once).
void wait_ready(uint32_t ra) {
    while (!screens::unit_ready(ra)) {
    }
}

// Asks about the selected slot. Callers take 0 as the go-ahead; 1, 2 and 3 select message states
// in the two question handlers, and other callers treat every nonzero answer alike.
uint32_t unit_status(uint32_t screen, uint32_t ra) {
    vavodo_call_cdecl(sub_000D3BA0, ra, {rd32(screen + S::kSelected)});
    return g_eax;
}

// The state must be stored before the call, because the callee reads it back from the screen to
// choose the message and rebuild the question list.
void set_state(uint32_t screen, uint32_t state, uint32_t ra) {
    wr32(screen + S::kState, state);
    g_ecx = screen;
    vavodo_call(sub_0007D0E0, ra);
}

void start_busy(uint32_t screen) { wr32(screen + S::kMinimumTime, rd32(kBusySeconds)); }

// True once the busy time has run out; until then one frame's time less.
bool busy_over(uint32_t screen) {
    // The time is tested before it is reduced, so the frame whose subtraction brings it down to
    // the threshold still returns false and the next call returns true. The negated comparison
    // also ends the wait if the time is not a number.
    const uint32_t at = screen + S::kMinimumTime;
    if (!(rdf(at) > rdf(screens::kStickThreshold))) return true;
    wrf(at, static_cast<float>(static_cast<double>(rdf(at)) - rdf(kFrameTime)));
    return false;
}

void show_slot_list(uint32_t screen, uint32_t ra) {
    g_ecx = screen;
    vavodo_call(sub_0007D7C0, ra);
}

void clear_save_list(uint32_t ra) { vavodo_call(sub_000D0B30, ra); }

bool reset_save_list(uint32_t name, uint32_t screen, uint32_t ra) {
    vavodo_call_cdecl(sub_000D0B70, ra, {name, rd32(screen + S::kMode)});
    return g_eax != 0;
}

void load_save_file(uint32_t ra) {
    g_ecx = kSaveFiles;
    vavodo_call_args(sub_000EFD70, ra, {1});
}

// The flag is global and the screen's enter clears it, so the two calls run at most once per visit
// however often the state repeats.
void start_music_once(uint32_t ra) {
    if (rd8(SaveGameGlobals::kMusicStarted) != 0) return;
    vavodo_call(sub_000C3380, ra);
    vavodo_call(sub_000C3610, ra + 1);
    wr8(SaveGameGlobals::kMusicStarted, 1);
}

void list_call(vavodo_fn f, uint32_t screen, uint32_t ra) {
    g_ecx = screen + S::kQuestions;
    vavodo_call(f, ra);
}

// Returns the index of the highlighted item. Yes is added before no, so callers take 0 as yes and
// any other index as a refusal.
uint32_t chosen_item(uint32_t screen, uint32_t ra) {
    list_call(sub_000D0560, screen, ra);
    return g_eax;
}

void select_item(uint32_t screen, uint32_t item, uint32_t ra) {
    g_ecx = screen + S::kQuestions;
    vavodo_call_args(sub_000D0570, ra, {item});
}

// Callers store a nonzero next id before this. With the fade no longer in state 2, input stops,
// and the id is looked at once the fade state is 0; an id of 0 there would fade the screen back
// in.
void fade_out(uint32_t screen, uint32_t ra) {
    vavodo_call(sub_000C35E0, ra);
    wr32(screen + S::kFade + ScreenFade::kState, 3);
    wr32(screen + S::kFade + ScreenFade::kAmount, vavodo_bits(1.0f));
}

// Leaving by back: the first level for a new first hero, the main menu
// after the last level with hero 4 from the won-level screen, else the
// level select.
void leave(uint32_t screen, uint32_t ra) {
    uint32_t next = 1;
    vavodo_call_cdecl(sub_000D2420, ra, {1, 1});
    // Next id 6 needs two answers: zero for the arguments 1, 1 and then exactly 1 for 0, 1. The
    // second query is skipped when the first fails. Only the low byte of eax counts as the answer.
    bool first_level = (g_eax & 0xFF) == 0;
    if (first_level) {
        vavodo_call_cdecl(sub_000D2420, ra + 1, {0, 1});
        first_level = (g_eax & 0xFF) == 1;
    }
    if (first_level) {
        vavodo_call_cdecl(sub_000D2300, ra + 2, {1});
        vavodo_call_cdecl(sub_000D1C00, ra + 3, {1});
        next = 6;
    } else if (screens::level_number(ra + 4) == 14) {
        vavodo_call(sub_000D2310, ra + 5);
        if (g_eax == 4 && rd32(screen + S::kPrevious) == 9) next = 4;
    }
    wr32(screen + S::kNextId, next);
    fade_out(screen, ra + 6);
}

// Leaving after a save: the main menu when the level select came before.
void leave_saved(uint32_t screen, uint32_t ra) {
    // A previous id of 1 gives 4, and every other previous id gives 1.
    wr32(screen + S::kNextId, rd32(screen + S::kPrevious) == 1 ? 4 : 1);
    fade_out(screen, ra);
}

// The flag holds back all page and state input until the frame function clears it.
void open_popup(uint32_t screen, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3680, ra, {kSoundPopup, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1});
    wr8(screen + S::kPopupShown, 1);
}

// The caller has already stored the new slot; this only places the cursor from the first row and
// the row step, then plays the pair.
void move_cursor(uint32_t slot, uint32_t ra) {
    screens::place_slot_cursor(SaveGameGlobals::kFirstRow, SaveGameGlobals::kRowStep, slot, ra);
    screens::slot_screen_sound_pair(kSoundMoveL, kSoundMoveR, ra + 2);
}

struct Pad {
    bool up, down;
};

// Up wins over down: down is tested only when up did not fire, and the zeroed pair keeps it false
// otherwise. A stick value exactly at the threshold counts as neither.
Pad directions(double a, uint32_t ra) {
    const double c = rdf(screens::kStickThreshold);
    Pad p{};
    p.up = screens::menu_fires(screens::kUp, ra) || a > c;
    if (!p.up) p.down = screens::menu_fires(screens::kDown, ra + 1) || a < c;
    return p;
}

// The save prompt's accept: the save file opened, else the room checked.
void prompt_accept(uint32_t screen, uint32_t ra) {
    screens::slot_screen_sound_pair(kSoundAcceptL, kSoundAcceptR, ra);
    wr8(screen + S::kUnitCheck, 0);
    load_save_file(ra + 2);
    vavodo_call_cdecl(sub_000D0B50, ra + 3, {rd32(kFileNameWord), rd32(screen + S::kMode)});
    // A nonzero answer skips the room test. After zero, the free amount is compared with what the
    // size query returns for 808 bytes; an equal amount passes, and less goes to state 6, the
    // out-of-room message.
    if (g_eax == 0) {
        vavodo_call_cdecl(sub_000EF490, ra + 4, {rd32(screen + S::kMode)});
        const uint32_t free = g_eax;
        vavodo_call_cdecl(sub_000EF790, ra + 5, {kSaveBytes});
        if (free < g_eax) {
            set_state(screen, 6, ra + 6);
            return;
        }
    }
    set_state(screen, 11, ra + 7);
    start_busy(screen);
}

void prompt_input(uint32_t screen, uint32_t ra) {
    // At most one action is taken per frame, in the order popup, back, accept.
    if (screens::button_fires(sub_000E8960, kPopupButton, ra)) {
        open_popup(screen, ra + 1);
    } else if (screens::port_query(sub_000E8A20, ra + 2)) {
        screens::slot_screen_sound(kSoundBack, 0.0f, ra + 4);
        leave(screen, ra + 5);
    } else if (screens::port_query(sub_000E8AA0, ra + 12)) {
        prompt_accept(screen, ra + 14);
    }
}

void slot_list_input(uint32_t screen, double a, uint32_t ra) {
    const uint32_t slot = rd32(screen + S::kSelected);
    const Pad p = directions(a, ra);
    if (p.up) {
        if (slot == 0) {
            screens::slot_screen_sound(kSoundEdge, 0.0f, ra + 2);
        } else {
            wr32(screen + S::kSelected, slot - 1);
            move_cursor(slot - 1, ra + 3);
        }
    } else if (p.down) {
        // The list does not wrap. With 5 slots, slot 3 gives 4 >= 5, false, and moves to 4; slot 4
        // gives 5 >= 5 and plays the edge sound. A count of 0 also ends here, so the selection
        // cannot move past the list.
        if (static_cast<int32_t>(slot) + 1 >= static_cast<int32_t>(rd32(SaveGameGlobals::kSlotCount))) {
            screens::slot_screen_sound(kSoundEdge, 0.0f, ra + 7);
        } else {
            wr32(screen + S::kSelected, slot + 1);
            move_cursor(slot + 1, ra + 8);
        }
    } else if (screens::button_fires(sub_000E8960, kPopupButton, ra + 12)) {
        open_popup(screen, ra + 13);
    } else if (screens::port_query(sub_000E8A20, ra + 14)) {
        screens::slot_screen_sound(kSoundBack, 0.0f, ra + 16);
        vavodo_call(sub_000D0B40, ra + 17);
        if ((g_eax & 0xFF) != 0) clear_save_list(ra + 18);
        leave(screen, ra + 19);
    } else if (screens::port_query(sub_000E8AA0, ra + 26)) {
        // The handle kept is that of the right-hand sound, the later of the two. The leave polls
        // it and waits until it has ended.
        wr32(screen + S::kConfirmSound, screens::slot_screen_sound_pair(kSoundAcceptL, kSoundAcceptR, ra + 28));
        // Page 2 must be set before the next call, as the overwrite question is built only on that
        // page. The state is still 0 here, which is what selects that question.
        wr32(screen + S::kPage, 2);
        g_ecx = screen;
        vavodo_call(sub_0007D0E0, ra + 30);
        // Comes after the list is rebuilt, so that the highlight starts on item 1, the refusal,
        // and a repeated accept does not overwrite a save.
        select_item(screen, 1, ra + 31);
    }
}

// The question list's up and down; true when either moved it.
bool move_in_list(uint32_t screen, const Pad& p, uint32_t ra) {
    if (!p.up && !p.down) return false;
    list_call(p.up ? sub_000D0660 : sub_000D05F0, screen, ra);
    list_sound(ra + 1);
    return true;
}

// "Yes" to the overwrite question: the memory unit asked unless it was
// checked, then the state's message.
void overwrite_yes(uint32_t screen, uint32_t ra) {
    uint32_t state = 9;
    bool select_no = false;
    // With the check flag set, the unit is not asked and state 9 follows directly. Otherwise 2 or
    // 3 gives state 1, 1 gives state 2 with its own yes and no, 0 loads the save file and gives 9,
    // and any other answer keeps the current state.
    if (rd8(screen + S::kUnitCheck) == 0) {
        const uint32_t r = unit_status(screen, ra);
        state = rd32(screen + S::kState);
        if (r == 2 || r == 3) {
            state = 1;
        } else if (r == 1) {
            state = 2;
            select_no = true;
        } else if (r == 0) {
            load_save_file(ra + 1);
            state = 9;
        }
    }
    set_state(screen, state, ra + 2);
    // State 2 rebuilds the list with yes and no, so the default item can be chosen only after the
    // state is set.
    if (select_no) select_item(screen, 1, ra + 3);
    list_sound(ra + 4);
}

void question_page_input(uint32_t screen, double a, uint32_t ra) {
    const Pad p = directions(a, ra);
    if (move_in_list(screen, p, ra + 2)) return;
    if (screens::port_query(sub_000E8A20, ra + 4)) {
        wr32(screen + S::kPage, 1);
        list_sound(ra + 6);
    } else if (screens::port_query(sub_000E8AA0, ra + 7)) {
        if (chosen_item(screen, ra + 9) != 0) {
            wr32(screen + S::kPage, 1);
            list_sound(ra + 10);
        } else {
            // Without a pad action, the last branch below watches the unit each frame while the
            // check flag is clear. A nonzero status there drops the question and sets page 11,
            // which has no input handler.
            overwrite_yes(screen, ra + 11);
        }
    } else if (screens::unit_ready(ra + 16) && rd8(screen + S::kUnitCheck) == 0) {
        wait_ready(ra + 17);
        if (unit_status(screen, ra + 18) != 0) {
            vavodo_call(sub_000D0B40, ra + 19);
            if ((g_eax & 0xFF) != 0) clear_save_list(ra + 20);
            wr32(screen + S::kState, 0);
            wr32(screen + S::kPage, 11);
        }
    }
}

void acknowledge(uint32_t screen, uint32_t ra) {
    if (!screens::port_query(sub_000E8AA0, ra)) return;
    // State 8 follows a finished save, so accepting it leaves the screen. Other states just clear:
    // page 0 stays on the prompt, and any other page returns to the slot list.
    if (rd32(screen + S::kState) == 8) {
        leave_saved(screen, ra + 2);
        return;
    }
    wr32(screen + S::kState, 0);
    if (rd32(screen + S::kPage) != 0) wr32(screen + S::kPage, 1);
}

void question(uint32_t screen, double a, uint32_t ra) {
    const Pad p = directions(a, ra);
    if (move_in_list(screen, p, ra + 2)) return;
    if (!screens::port_query(sub_000E8AA0, ra + 4)) return;
    if (chosen_item(screen, ra + 6) != 0) {
        wr32(screen + S::kState, 0);
        list_sound(ra + 7);
        return;
    }
    wait_ready(ra + 8);
    wait_ready(ra + 9);
    const uint32_t r = unit_status(screen, ra + 10);
    // Starts from the current state so that an unlisted answer changes nothing. Unlike the
    // overwrite question, an answer of 1 here goes to state 3 and 0 simply closes the message.
    uint32_t state = rd32(screen + S::kState);
    if (r == 2 || r == 3)
        state = 1;
    else if (r == 1)
        state = 3;
    else if (r == 0)
        state = 0;
    set_state(screen, state, ra + 11);
    list_sound(ra + 12);
}

void prepare(uint32_t screen, uint32_t ra) {
    if (!screens::unit_ready(ra)) return;
    vavodo_call_cdecl(sub_000E47D0, ra + 1, {rd32(screen + S::kMode)});
    wr32(screen + S::kState, 4);
}

// Stays in its state until the unit is ready. Any nonzero status gives state 5; status 0 rebuilds
// the save list and returns to the slot list with state 0.
void recheck(uint32_t screen, uint32_t ra) {
    if (!screens::unit_ready(ra)) return;
    if (unit_status(screen, ra + 1) != 0) {
        set_state(screen, 5, ra + 2);
        return;
    }
    wait_ready(ra + 3);
    clear_save_list(ra + 4);
    // The name constant is itself the address passed, while the file name used elsewhere is read
    // through a pointer word first.
    reset_save_list(kSaveName, screen, ra + 5);
    wr32(screen + S::kState, 0);
    show_slot_list(screen, ra + 6);
}

void save(uint32_t screen, uint32_t ra) {
    // Stamped before the ready test, so the frame number is refreshed on every frame spent waiting
    // and ends as that of the save attempt.
    wr32(screen + S::kSaveFrame, rd32(kFrameCounter));
    if (!screens::unit_ready(ra)) return;
    // The save routine takes the slot alone.
    vavodo_call_cdecl(sub_000D1500, ra + 1, {rd32(screen + S::kSelected)});
    if ((g_eax & 0xFF) != 0) {
        wr32(screen + S::kState, 10);
        return;
    }
    vavodo_call(sub_000D1030, ra + 2);
    // After a failed save the second query picks the message: state 7 when its low byte is
    // nonzero, else 6 for lack of room.
    set_state(screen, (g_eax & 0xFF) != 0 ? 7 : 6, ra + 3);
}

void saved(uint32_t screen, uint32_t ra) {
    if (!screens::unit_ready(ra)) return;
    // A nonzero status gives state 7, the same message as a failed save; 0 gives 8, whose accept
    // leaves the screen.
    set_state(screen, unit_status(screen, ra + 1) != 0 ? 7 : 8, ra + 2);
    clear_save_list(ra + 3);
}

void unit_check(uint32_t screen, uint32_t ra) {
    // With the flag set, the list is rebuilt and control returns to the slot list at once.
    // Otherwise the room and file queries come first, then the ready test, and only then is the
    // save file loaded.
    if (rd8(screen + S::kUnitCheck) != 0) {
        clear_save_list(ra);
        const bool listed = reset_save_list(kSaveName, screen, ra + 1);
        wr32(screen + S::kState, 0);
        if (listed) vavodo_call_cdecl(sub_000D1260, ra + 2, {1});
        show_slot_list(screen, ra + 3);
        return;
    }
    vavodo_call(sub_000D1030, ra + 4);
    bool readable = (g_eax & 0xFF) != 0;
    // Either query is enough. The second, made on the save files object, runs only when the first
    // fails; if both fail, state 6 is shown and the music starts.
    if (!readable) {
        g_ecx = kSaveFiles;
        vavodo_call(sub_000EFB50, ra + 5);
        readable = (g_eax & 0xFF) != 0;
    }
    if (!readable) {
        set_state(screen, 6, ra + 6);
        start_music_once(ra + 7);
        return;
    }
    if (!screens::unit_ready(ra + 9)) return;
    clear_save_list(ra + 10);
    wr8(screen + S::kUnitCheck, 0);
    load_save_file(ra + 11);
    if (reset_save_list(rd32(kFileNameWord), screen, ra + 12))
        wr32(screen + S::kState, 12);
    else
        busy_over(screen);
}

void busy_wait(uint32_t screen, uint32_t ra) {
    // A nonzero status ends the wait early. Otherwise the busy time counts down, also on frames
    // where the unit is not ready, and its end makes one more call before the slot list is shown.
    if (screens::unit_ready(ra) && unit_status(screen, ra + 1) != 0) {
        wr32(screen + S::kState, 0);
        clear_save_list(ra + 2);
        show_slot_list(screen, ra + 3);
    } else if (busy_over(screen)) {
        wr32(screen + S::kState, 0);
        vavodo_call_cdecl(sub_000D1260, ra + 4, {1});
        show_slot_list(screen, ra + 5);
    }
}

void state_input(uint32_t screen, uint32_t state, double a, uint32_t ra) {
    // The subtraction is unsigned, so state 0 wraps to a huge value and is rejected along with 14
    // and above. State 13 gives index 12, the last entry, read at 0x7E4C0 + 48 = 0x7E4F0.
    if (state - 1 >= kHandlerCount) return;
    const uint32_t target = rd32(kHandlers + 4 * (state - 1));
    switch (target) {
    case kAcknowledge: acknowledge(screen, ra); break;
    case kQuestion: question(screen, a, ra + 4); break;
    case kPrepare: prepare(screen, ra + 20); break;
    case kRecheck: recheck(screen, ra + 22); break;
    case kSave: save(screen, ra + 30); break;
    case kSaved: saved(screen, ra + 35); break;
    case kUnitCheck: unit_check(screen, ra + 40); break;
    case kBusyWait: busy_wait(screen, ra + 55); break;
    default: g_ecx = screen; vavodo_icall(target, ra + 62); break;
    }
}

void input(uint32_t screen, uint32_t ra) {
    // The first stick's reading is not used; only the second feeds the page and state handlers.
    screens::menu_stick(screens::kStickDiscarded, ra);
    const double a = screens::menu_stick(screens::kStick, ra + 1);
    const uint32_t state = rd32(screen + S::kState);
    if (state != 0) {
        state_input(screen, state, a, ra + 2);
        return;
    }
    // The offsets keep the pages' return addresses apart. The question page reaches 140 + 20,
    // which with the caller's 10 is 170, still below the 200 where the faded-out branch begins.
    switch (rd32(screen + S::kPage)) {
    case 0: prompt_input(screen, ra + 70); break;
    case 1: slot_list_input(screen, a, ra + 100); break;
    case 2: question_page_input(screen, a, ra + 140); break;
    default: break;
    }
}

// The register is loaded again before each call that takes an object, since a call may change it.
// The fade is drawn after the screen's own two draw calls.
void draw(uint32_t screen, uint32_t ra) {
    g_ecx = screen;
    vavodo_call(sub_0007CFF0, ra);
    g_ecx = screen;
    vavodo_call(sub_0007D060, ra + 1);
    g_ecx = screen + S::kFade;
    vavodo_call(sub_0003ECD0, ra + 2);
    vavodo_call(sub_000E0280, ra + 3);
}

// Leaving for the next id once the confirm sound has ended; false while
// it still plays.
bool leave_now(uint32_t screen, uint32_t next, uint32_t ra) {
    vavodo_call_cdecl(sub_000C36F0, ra, {rd32(screen + S::kConfirmSound)});
    if ((g_eax & 0xFF) != 0) return false;
    vavodo_call(sub_000E0280, ra + 1);
    // The range test keeps the shift below 32, where it is defined. For id 6, 0x46 >> 6 is 1 and
    // the low bit is set; for id 4, 0x46 >> 4 is 4, the low bit is clear and the block is skipped.
    if (next < 32 && ((kLeaveLoads >> next) & 1) != 0) {
        vavodo_call(sub_000E08D0, ra + 2);
        vavodo_call(sub_000E6AE0, ra + 3);
        vavodo_call_cdecl(sub_000E7340, ra + 4, {1});
        wr32(kAssetsLoaded, 0);
    }
    return true;
}

}  // namespace

// ecx screen: one frame; al 1 once the screen has left.
void sub_0007D8D0() {
    const uint32_t screen = g_ecx;
    const uint32_t fade = screen + S::kFade;
    screens::frame_work({0, 0, 0}, kRa);
    vavodo_call(sub_000E47D0, kRa + 5);
    vavodo_call(sub_000E47D0, kRa + 6);
    // The popup is tested before input, so closing it lets input run in the same frame, while one
    // opened by input stays up at least until the next frame.
    bool closed = screens::button_fires(sub_000E8510, kPopupButton, kRa + 7);
    if (!closed) {
        vavodo_call(sub_000E8360, kRa + 8);
        closed = (g_eax & 0xFF) == 0;
    }
    if (closed) wr8(screen + S::kPopupShown, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EC40, kRa + 9, {rd32(kFrameTime)});
    const uint32_t fade_state = rd32(fade + ScreenFade::kState);
    if (fade_state == 2 && rd8(screen + S::kPopupShown) == 0) {
        input(screen, kRa + 10);
    } else if (fade_state == 0) {
        const uint32_t next = rd32(screen + S::kNextId);
        // Faded out with nowhere to go means a change within the screen: page 0 brings up the slot
        // list, page 1 becomes 11, and the fade starts again from zero.
        if (next == 0) {
            const uint32_t page = rd32(screen + S::kPage);
            if (page == 0)
                show_slot_list(screen, kRa + 200);
            else if (page == 1)
                wr32(screen + S::kPage, 11);
            wr32(fade + ScreenFade::kState, 1);
            wr32(fade + ScreenFade::kAmount, 0);
        } else if (leave_now(screen, next, kRa + 201)) {
            // Only the low byte carries the result, and the upper 24 bits are kept: 0x12345678
            // becomes 0x12345601. This path returns without drawing; while the confirm sound still
            // plays, the frame is drawn and the low byte is 0.
            g_eax = (g_eax & 0xFFFFFF00u) | 1;
            vavodo_ret();
            return;
        }
    }
    draw(screen, kRa + 210);
    g_eax = g_eax & 0xFFFFFF00u;
    vavodo_ret();
}
