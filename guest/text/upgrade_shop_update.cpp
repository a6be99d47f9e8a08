// The upgrade shop's frame update: controller loss and return, the frame
// services, the fade, the intro and list-entry timers, the input of an
// idle frame (browsing, the purchase and continue questions, the message
// boxes), the refresh, preview, sound volumes and drawing, and the finish
// once the fade-out has ended.
#include "guest/text/screen_fade.h"
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;
using F = ScreenFade;
using R = UpgradeRecord;

// This byte goes to 1 when sub_000E8740 returns 0 and stays there over later frames until
// sub_000E8360 returns nonzero, so the music is resumed once for each loss.
constexpr uint32_t kControllerLost = 0x00426AF4;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kFirstCategoryTable = 0x00070E34;
// Passed to sub_000E3AF0, which returns a pointer or null; browse_back gives the selected upgrade
// back only when the word behind that pointer is nonzero.
constexpr uint32_t kRefundTweak = 0x00173BE0;
constexpr uint32_t kRepeatFirst = 0x3F333333, kRepeatNext = 0x3E19999A;  // 0.7 and 0.15 s

// Input kinds.
constexpr uint32_t kHorizontal = 9, kVertical = 10, kUp = 2, kDown = 3, kLeft = 4, kRight = 5, kLock = 13;

// Element-table entries.
constexpr uint32_t kLeftButton = 28, kRightButton = 29, kTabTitle = 18, kItemCaption = 8;

// Sounds.
constexpr uint32_t kMoved = 2701, kToPlay = 2705, kButtonToButton = 2708, kRefused = 2709, kBought = 2719;
// The Left and Right ids are the two halves of one effect, played together by sound_pair at
// opposite pans.
constexpr uint32_t kListLeft = 2744, kListRight = 2745, kAcceptLeft = 2703, kAcceptRight = 2704;
constexpr uint32_t kQuestionLeft = 2990, kQuestionRight = 2991, kDialog = 2998;

// Dialog titles.
constexpr uint32_t kMissingNeeds = 208, kTooFewPoints = 209, kBuyQuestion = 63, kContinueQuestion = 68,
                   kReplayQuestion = 64, kFollowUp = 293;

// leave_to stores these in the word at self + 4, and the covered branch of sub_0006FCA0 reads it
// back once the fade has ended.
constexpr int32_t kPlayScreen = 6, kShopAgain = 7, kTitleScreen = 1;

// Built once a frame, after the fade step. from_play and base are fixed for that frame, while the
// methods read guest memory at each call and so see a focus or tab written a moment before.
struct Shop {
    uint32_t self;
    bool from_play;
    int32_t base;  // the hero's first upgrade category
    uint32_t list_a() const { return self + U::kListA; }
    uint32_t list_b() const { return self + U::kListB; }
    uint32_t dialog() const { return self + U::kDialogList; }
    bool list_focus() const { return rd8(self + U::kListFocus) != 0; }
    int32_t button() const { return static_cast<int32_t>(rd32(self + U::kButtonFocus)); }
    int32_t tab() const { return static_cast<int32_t>(rd32(self + U::kTab)); }
};

// Plays at centre pan. The sound call's result is still in g_eax on return, and the purchase in
// question() relies on that to keep the handle.
void sound(uint32_t id, uint32_t ra) { play_sound(id, 0.0f, ra); }
// Uses two call marks, ra and ra + 1, so a caller's next mark has to start at ra + 2.
void sound_pair(uint32_t left, uint32_t right, uint32_t ra) {
    play_sound(left, -1.0f, ra);
    play_sound(right, 1.0f, ra + 1);
}

void highlight(uint32_t entry, uint32_t ra) { flag_entry(entry, 1, ra); }
void unhighlight(uint32_t entry, uint32_t ra) { flag_entry(entry, 0, ra); }

// Callers write the tab and focus words first and then call this. The selection is not taken to
// survive it, which is why the refund and the purchase save the index and call restore_selection
// afterwards.
void rebuild(const Shop& s, uint32_t ra) {
    g_ecx = s.self;
    vavodo_call(sub_0006EF90, ra);
}

void place_marker(const Shop& s, uint32_t ra) {
    g_ecx = s.self;
    vavodo_call(sub_0006E490, ra);
}

void list_call(vavodo_fn fn, uint32_t list, uint32_t ra) {
    g_ecx = list;
    vavodo_call(fn, ra);
}

void select(uint32_t list, uint32_t n, uint32_t ra) {
    g_ecx = list;
    vavodo_call_args(sub_000D0570, ra, {n});
}

void set_mode(const Shop& s, int32_t mode) { wr32(s.self + U::kDialogMode, static_cast<uint32_t>(mode)); }

// The dialog list with its two choices, a title and a choice selected.
void open_question(const Shop& s, uint32_t title, uint32_t choice, int32_t mode, uint32_t ra) {
    // The list is set up before the choice is selected in it, and the mode comes last. Mode 1
    // hands the next idle frame to question(), mode 4 to follow_up().
    list_call(sub_000C9200, s.dialog(), ra);
    wr32(s.self + U::kDialogTitle, title);
    select(s.dialog(), choice, ra + 1);
    set_mode(s, mode);
}

// Modes 2 and 3 both end here and differ only in the title; idle_input closes either of them on
// accept.
void message_box(const Shop& s, uint32_t title, int32_t mode, uint32_t ra) {
    list_call(sub_000D04B0, s.dialog(), ra);
    sound(kRefused, ra + 1);
    wr32(s.self + U::kDialogTitle, title);
    set_mode(s, mode);
}

// Nothing is left at once: the target screen is noted and the fade-out started from 1.0. The shop
// keeps drawing in the frames that follow, until the fade reads covered.
void leave_to(const Shop& s, int32_t screen, bool audio_fade, uint32_t ra) {
    wr32(s.self + 4, static_cast<uint32_t>(screen));
    if (audio_fade) vavodo_call(sub_000C35E0, ra);
    wr32(s.self + U::kFade + F::kState, F::kFadingOut);
    wrf(s.self + U::kFade + F::kAmount, 1.0f);
}

uint32_t selection(uint32_t list, uint32_t ra) { return static_cast<uint32_t>(selected(list, ra)); }

// Caption entries follow the list order, so item 3 shows entry 8 + 3 = 11. Takes the marks ra and
// ra + 1.
void show_item_caption(const Shop& s, uint32_t ra) {
    show_entry(kItemCaption + selection(s.list_a(), ra), ra + 1);
}

// Both columns stepped forward until the selection is back at `before`:
// at most one pass over the rebuilt list, then the last enabled item (the
// first when none is), so a list without an enabled item there cannot hold
// the frame.
void restore_selection(const Shop& s, uint32_t before, uint32_t ra) {
    // The count is read once, after the rebuild, and bounds the steps even if the stepping wraps
    // round and never reaches `before`.
    const uint32_t count = rd32(s.list_a() + MenuList::kCount);
    // The test is "less than", not "not equal", so a step that lands beyond `before` also ends the
    // loop. Both columns take each step, or a name would stand beside another item's cost.
    for (uint32_t n = 0; n < count && selection(s.list_a(), ra) < before; n++) {
        list_call(sub_000D05F0, s.list_a(), ra + 1);
        list_call(sub_000D05F0, s.list_b(), ra + 2);
    }
    if (selection(s.list_a(), ra) >= before) return;
    uint32_t last = 0;
    // The enabled bytes run from 0xC0 up to the selected word at 0xF0, 48 in all, so the count is
    // capped before it is used as an index. Counting i down to 1 and reading i - 1 keeps the
    // unsigned index from passing below 0.
    for (uint32_t i = count < MenuList::kCapacity ? count : MenuList::kCapacity; i > 0; i--)
        if (rd8(s.list_a() + MenuList::kEnabled + i - 1) != 0) {
            last = i - 1;
            break;
        }
    VAVODO_LOG_ONCE("[SHOP] selection %u not found again after the rebuild\n", before);
    // Written straight into both records, since stepping has already failed to reach the item; the
    // two columns must hold the same index.
    wr32(s.list_a() + MenuList::kSelected, last);
    wr32(s.list_b() + MenuList::kSelected, last);
}

// Base 5, tab 2 and item 3 give record (5 + 2) * 10 + 3 = 73, at 73 * 52 = 3796 bytes into the
// table.
uint32_t selected_record(const Shop& s, uint32_t item) { return R::at(s.base, s.tab(), static_cast<int32_t>(item)); }

struct Directions {
    bool left, right, up, down;
};

// Only the low byte of eax is the answer; the upper bits have to be masked off before the test.
bool pressed(uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_000E89B0, ra, {0, kind, kRepeatFirst, kRepeatNext});
    return (g_eax & 0xFF) != 0;
}

// The result comes back on the floating-point stack and must be popped after each call, even where
// the caller has no use for the value.
double analog(uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_000E86D0, ra, {0, kind, kRepeatFirst, kRepeatNext});
    return vavodo_fpop();
}

int32_t port(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    return static_cast<int32_t>(g_eax);
}

bool back(int32_t p, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8A20, ra, {static_cast<uint32_t>(p)});
    return (g_eax & 0xFF) != 0;
}

bool accept(int32_t p, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8AA0, ra, {static_cast<uint32_t>(p)});
    return (g_eax & 0xFF) != 0;
}

// Browsing, directions.
void browse_left(const Shop& s) {
    // List focus is tested before the button word, because browse_up enters the list without
    // clearing that word.
    if (s.list_focus()) {
        wr8(s.self + U::kListFocus, 0);
        // The comma joins both calls into one statement, so both depend on the from_play test.
        if (!s.from_play) highlight(kLeftButton, 0x0006FCB0), show_entry(kLeftButton, 0x0006FCB1);
        wr32(s.self + U::kButtonFocus, 2);
        rebuild(s, 0x0006FCB2);
        sound(kMoved, 0x0006FCB3);
    } else if (s.button() == 1) {
        // On a visit from the play screen the right button is out of reach, so there is nothing to
        // move from here.
        if (s.from_play) return;
        wr32(s.self + U::kButtonFocus, 2);
        highlight(kLeftButton, 0x0006FCB4);
        unhighlight(kRightButton, 0x0006FCB5);
        show_entry(kLeftButton, 0x0006FCB6);
        sound(kButtonToButton, 0x0006FCB7);
    } else if (s.button() == 0) {
        const int32_t t = s.tab();
        if (t == 0) {
            // Left of the first tab lies the left button. The focus word is written before
            // place_marker, which reads it and hides the tab marker for a nonzero value.
            wr32(s.self + U::kButtonFocus, 2);
            if (s.from_play) {
                place_marker(s, 0x0006FCB8);
            } else {
                highlight(kLeftButton, 0x0006FCB9);
                unhighlight(kTabTitle, 0x0006FCBA);
                show_entry(kLeftButton, 0x0006FCBB);
            }
        } else {
            wr32(s.self + U::kTab, static_cast<uint32_t>(t - 1));
            if (s.from_play) {
                place_marker(s, 0x0006FCB8);
            } else {
                // `t` is the tab being left. With t = 2 entry 19 is highlighted and entry 20
                // cleared.
                const uint32_t entry = kTabTitle + static_cast<uint32_t>(t);
                highlight(entry - 1, 0x0006FCBC);
                unhighlight(entry, 0x0006FCBD);
                show_entry(entry - 1, 0x0006FCBE);
            }
        }
        rebuild(s, 0x0006FCB2);
        sound(kMoved, 0x0006FCB3);
    }
}

void browse_right(const Shop& s) {
    if (s.list_focus()) {
        // Button 1 is not offered on a visit from the play screen, so right does nothing here, on
        // button 2 or on the last tab.
        if (s.from_play) return;
        wr8(s.self + U::kListFocus, 0);
        highlight(kRightButton, 0x0006FCC0);
        show_entry(kRightButton, 0x0006FCC1);
        wr32(s.self + U::kButtonFocus, 1);
        rebuild(s, 0x0006FCC2);
        sound(kMoved, 0x0006FCC3);
    } else if (s.button() == 2) {
        if (s.from_play) return;
        wr32(s.self + U::kButtonFocus, 1);
        highlight(kRightButton, 0x0006FCC4);
        unhighlight(kLeftButton, 0x0006FCC5);
        show_entry(kRightButton, 0x0006FCC6);
        sound(kButtonToButton, 0x0006FCC7);
    } else if (s.button() == 0) {
        const int32_t t = s.tab();
        // Tabs run from 0 to 4. Moving from tab 1 highlights entry 20 and clears entry 19; from
        // tab 4 the focus goes on to the right button.
        if (t < 4) {
            wr32(s.self + U::kTab, static_cast<uint32_t>(t + 1));
            if (s.from_play) {
                place_marker(s, 0x0006FCC8);
            } else {
                const uint32_t entry = kTabTitle + static_cast<uint32_t>(t);
                highlight(entry + 1, 0x0006FCC9);
                unhighlight(entry, 0x0006FCCA);
                show_entry(entry + 1, 0x0006FCCB);
            }
        } else {
            if (s.from_play) return;
            wr32(s.self + U::kButtonFocus, 1);
            highlight(kRightButton, 0x0006FCCC);
            unhighlight(kTabTitle + 4, 0x0006FCCD);
            show_entry(kRightButton, 0x0006FCCE);
        }
        rebuild(s, 0x0006FCC2);
        sound(kMoved, 0x0006FCC3);
    }
}

void browse_up(const Shop& s) {
    if (s.list_focus()) {
        if (selection(s.list_a(), 0x0006FCD0) > 0) {
            list_call(sub_000D0660, s.list_a(), 0x0006FCD1);
            list_call(sub_000D0660, s.list_b(), 0x0006FCD2);
            if (!s.from_play) show_item_caption(s, 0x0006FCD3);
            sound_pair(kListLeft, kListRight, 0x0006FCD5);
            return;
        }
        // Up from the first item returns to the tabs. Both focus fields must be 0 before
        // place_marker runs, as either one hides the marker.
        wr8(s.self + U::kListFocus, 0);
        wr32(s.self + U::kButtonFocus, 0);
        if (s.from_play) {
            place_marker(s, 0x0006FCD7);
        } else {
            const uint32_t entry = kTabTitle + static_cast<uint32_t>(s.tab());
            highlight(entry, 0x0006FCD8);
            show_entry(entry, 0x0006FCD9);
        }
        rebuild(s, 0x0006FCDA);
        sound(kMoved, 0x0006FCDB);
    } else if (s.button() == 1 || s.button() == 2) {
        // The button word keeps its 1 or 2 while the list has the focus, so code that asks where
        // the focus is must look at list_focus() first.
        wr8(s.self + U::kListFocus, 1);
        rebuild(s, 0x0006FCDC);
        if (!s.from_play) {
            unhighlight(kRightButton, 0x0006FCDD);
            unhighlight(kLeftButton, 0x0006FCDE);
            show_item_caption(s, 0x0006FCDF);
        }
        sound_pair(kListLeft, kListRight, 0x0006FCE1);
    }
}

void browse_down(const Shop& s) {
    if (s.list_focus()) {
        const uint32_t count = rd32(s.list_a() + MenuList::kCount);
        // The compare is signed so that an empty list works: a count of 0 gives -1, no selection
        // is below it, and the focus moves on to a button. Unsigned, the limit would wrap to a
        // huge number.
        if (static_cast<int32_t>(selection(s.list_a(), 0x0006FCE3)) < static_cast<int32_t>(count) - 1) {
            list_call(sub_000D05F0, s.list_a(), 0x0006FCE4);
            list_call(sub_000D05F0, s.list_b(), 0x0006FCE5);
            if (!s.from_play) show_item_caption(s, 0x0006FCE6);
            sound_pair(kListLeft, kListRight, 0x0006FCE8);
            return;
        }
        wr8(s.self + U::kListFocus, 0);
        if (s.from_play) {
            wr32(s.self + U::kButtonFocus, 2);
        } else {
            highlight(kRightButton, 0x0006FCEA);
            show_entry(kRightButton, 0x0006FCEB);
            wr32(s.self + U::kButtonFocus, 1);
        }
        sound(kMoved, 0x0006FCEC);
    } else if (s.button() == 0) {
        // The same routine enters the list when the list delay runs out in sub_0006FCA0.
        g_ecx = s.self;
        vavodo_call(sub_0006F5D0, 0x0006FCED);
    }
}

void browse_back(const Shop& s) {
    vavodo_call_cdecl(sub_000E3AF0, 0x0006FCF0, {kRefundTweak});
    // The lookup is made twice, first to rule out a null pointer and then to read the word it
    // points to. A null or a zero word skips the refund.
    if (g_eax != 0) {
        vavodo_call_cdecl(sub_000E3AF0, 0x0006FCF1, {kRefundTweak});
        if (rd32(g_eax) != 0) {
            const uint32_t before = selection(s.list_a(), 0x0006FCF2);
            const uint32_t rec = selected_record(s, before);
            const int32_t h = hero_id(0x0006FCF3);
            // The mirror of the purchase in question(): the same call with 0 in place of 1, then
            // the record's cost passed to sub_000D26B0 where the purchase uses sub_000D2680.
            vavodo_call_cdecl(sub_000D2570, 0x0006FCF4, {rd32(rec + R::kId), 0, static_cast<uint32_t>(h)});
            vavodo_call_cdecl(sub_000D26B0, 0x0006FCF5, {static_cast<uint32_t>(h), rd32(rec + R::kCost)});
            rebuild(s, 0x0006FCF6);
            restore_selection(s, before, 0x0006FCF7);
        }
    }
    // On a front-end visit back does not leave the shop; the way out there is through the two
    // buttons.
    if (s.from_play) {
        sound(kToPlay, 0x0006FCFA);
        leave_to(s, kPlayScreen, false, 0x0006FCFB);
    }
}

void browse_accept(const Shop& s) {
    if (s.list_focus()) {
        const uint32_t item = selection(s.list_a(), 0x0006FD00);
        g_ecx = s.self;
        // Three checks run in a fixed order and the first that fails decides the answer:
        // sub_0006E410 nonzero refuses with a sound alone, sub_0006E350 zero opens the
        // missing-needs box, sub_0006E2D0 zero the too-few-points box.
        vavodo_call_args(sub_0006E410, 0x0006FD01, {item});
        if ((g_eax & 0xFF) != 0) {
            if (!s.from_play) sound(kRefused, 0x0006FD02);
            return;
        }
        // From the play screen the list can be looked through but not bought from.
        if (s.from_play) return;
        g_ecx = s.self;
        vavodo_call_args(sub_0006E350, 0x0006FD03, {item});
        if ((g_eax & 0xFF) == 0) {
            message_box(s, kMissingNeeds, 3, 0x0006FD04);
            return;
        }
        g_ecx = s.self;
        vavodo_call_args(sub_0006E2D0, 0x0006FD06, {item});
        if ((g_eax & 0xFF) == 0) {
            message_box(s, kTooFewPoints, 2, 0x0006FD07);
            return;
        }
        sound_pair(kQuestionLeft, kQuestionRight, 0x0006FD09);
        // Choice 1 is preselected and question() takes it as "close", so a second accept pressed
        // without moving buys nothing.
        open_question(s, kBuyQuestion, 1, 1, 0x0006FD0B);
    } else if (s.button() == 1) {
        if (s.from_play) {
            leave_to(s, kPlayScreen, false, 0x0006FD0D);
            sound_pair(kAcceptLeft, kAcceptRight, 0x0006FD0E);
            return;
        }
        // Buy, continue and replay share mode 1. The question does not record which it is;
        // question() works it out from the focus, which must not change while the dialog is open.
        open_question(s, kContinueQuestion, 1, 1, 0x0006FD10);
        sound_pair(kAcceptLeft, kAcceptRight, 0x0006FD0E);
    } else if (s.button() == 2) {
        if (s.from_play) {
            leave_to(s, kPlayScreen, false, 0x0006FD12);
            return;
        }
        open_question(s, kReplayQuestion, 1, 1, 0x0006FD13);
        sound_pair(kAcceptLeft, kAcceptRight, 0x0006FD0E);
    }
}

void reset_preview(const Shop& s) { wr32(s.self + U::kPreviewStep, 0); }

void browse(const Shop& s) {
    // Both axes are read before any test, whichever branch is then taken.
    const double h = analog(kHorizontal, 0x0006FD20), v = analog(kVertical, 0x0006FD21);
    const double zero = rdf(ShopConstants::kZero);
    // One action a frame, the first match winning: left, right, up, down, overlay, back, accept.
    // Positive vertical values mean up.
    if (pressed(kLeft, 0x0006FD22) || h < zero) {
        browse_left(s);
        reset_preview(s);
    } else if (pressed(kRight, 0x0006FD23) || h > zero) {
        browse_right(s);
        reset_preview(s);
    } else if (pressed(kUp, 0x0006FD24) || v > zero) {
        browse_up(s);
        reset_preview(s);
    } else if (pressed(kDown, 0x0006FD25) || v < zero) {
        browse_down(s);
        reset_preview(s);
    } else {
        vavodo_call_cdecl(sub_000E8960, 0x0006FD26, {0, kLock});
        if ((g_eax & 0xFF) != 0) {
            sound(kButtonToButton, 0x0006FD27);
            // While this byte is set sub_0006FCA0 skips idle_input. The frame update itself clears
            // it, once the lock input is released.
            wr8(s.self + U::kOverlayShown, 1);
            return;
        }
        const int32_t p = port(0x0006FD28);
        if (back(p, 0x0006FD29)) {
            browse_back(s);
        } else if (accept(p, 0x0006FD2A)) {
            browse_accept(s);
            reset_preview(s);
        }
    }
}

// The buy, continue and replay question.
void question(const Shop& s) {
    analog(kHorizontal, 0x0006FD30);  // read and not used
    const double v = analog(kVertical, 0x0006FD31), zero = rdf(ShopConstants::kZero);
    if (pressed(kUp, 0x0006FD32) || v > zero) {
        list_call(sub_000D0660, s.dialog(), 0x0006FD33);
    } else if (pressed(kDown, 0x0006FD34) || v < zero) {
        list_call(sub_000D05F0, s.dialog(), 0x0006FD35);
    } else {
        const int32_t p = port(0x0006FD36);
        if (back(p, 0x0006FD37)) {
            // Leaves by way of the shared end below, so closing also plays the dialog sound and
            // restarts the preview.
            set_mode(s, 0);
        } else if (accept(p, 0x0006FD38)) {
            const uint32_t choice = selection(s.dialog(), 0x0006FD39);
            if (choice == 1) {
                set_mode(s, 0);
            } else if (choice == 0) {
                const int32_t button = s.button();
                // The list test comes first because the button word may still hold 1 or 2 from
                // before the list was entered; without it a purchase could be taken for continue
                // or replay.
                if (s.list_focus() || (button != 1 && button != 2)) {
                    const uint32_t before = selection(s.list_a(), 0x0006FD3A);
                    const uint32_t rec = selected_record(s, before);
                    // The previous purchase sound is stopped, if sub_000C36F0 reports it so,
                    // before its handle is overwritten; afterwards nothing here could reach it.
                    const uint32_t old = rd32(s.self + U::kPurchaseSound);
                    vavodo_call_cdecl(sub_000C36F0, 0x0006FD3B, {old});
                    if ((g_eax & 0xFF) != 0) vavodo_call_cdecl(sub_000C36E0, 0x0006FD3C, {old});
                    sound(kBought, 0x0006FD3D);
                    // g_eax still holds the new sound's handle. It must be stored before hero_id,
                    // whose call puts its own result there.
                    wr32(s.self + U::kPurchaseSound, g_eax);
                    const uint32_t h = static_cast<uint32_t>(hero_id(0x0006FD3E));
                    vavodo_call_cdecl(sub_000D2570, 0x0006FD3F, {rd32(rec + R::kId), 1, h});
                    vavodo_call_cdecl(sub_000D2680, 0x0006FD40, {h, rd32(rec + R::kCost)});
                    rebuild(s, 0x0006FD41);
                    // `before` was taken ahead of the rebuild, so the cursor returns to the item
                    // just bought or to the nearest place the list allows.
                    restore_selection(s, before, 0x0006FD42);
                    set_mode(s, 0);
                } else if (button == 2) {
                    const uint32_t h = static_cast<uint32_t>(hero_id(0x0006FD45));
                    vavodo_call_cdecl(sub_000D2B90, 0x0006FD46, {h, 0});
                    vavodo_call(sub_000D1BF0, 0x0006FD47);
                    const int32_t level = static_cast<int32_t>(g_eax);
                    // One level back, so 9 becomes 8, except that 14 goes to 12 and skips 13.
                    vavodo_call_cdecl(sub_000D1C00, 0x0006FD48, {static_cast<uint32_t>(level == 14 ? 12 : level - 1)});
                    leave_to(s, kPlayScreen, true, 0x0006FD49);
                } else {
                    const uint32_t h = static_cast<uint32_t>(hero_id(0x0006FD4A));
                    vavodo_call_cdecl(sub_000D2B90, 0x0006FD4B, {h, 1});
                    // Replaces the question just answered: the same dialog list gets a new title,
                    // choice 0 preselected and mode 4, so follow_up() takes over on the next idle
                    // frame.
                    open_question(s, kFollowUp, 0, 4, 0x0006FD4C);
                }
            }
        } else {
            // A frame without input must end here, or the dialog sound and the preview reset below
            // would run every frame.
            return;
        }
    }
    sound(kDialog, 0x0006FD4E);
    reset_preview(s);
}

// The follow-up question after continue: the next level or the title.
void follow_up(const Shop& s) {
    analog(kHorizontal, 0x0006FD50);
    const double v = analog(kVertical, 0x0006FD51), zero = rdf(ShopConstants::kZero);
    if (pressed(kUp, 0x0006FD52) || v > zero) {
        list_call(sub_000D0660, s.dialog(), 0x0006FD53);
        sound(kDialog, 0x0006FD54);
        reset_preview(s);
    } else if (pressed(kDown, 0x0006FD55) || v < zero) {
        list_call(sub_000D05F0, s.dialog(), 0x0006FD56);
        sound(kDialog, 0x0006FD57);
        reset_preview(s);
    } else {
        const int32_t p = port(0x0006FD58);
        // Back is swallowed, and wins over accept in the same frame. The dialog stays open until
        // one of its choices is accepted.
        if (back(p, 0x0006FD59)) return;
        if (!accept(p, 0x0006FD5A)) return;
        const uint32_t choice = selection(s.dialog(), 0x0006FD5B);
        // The dialog mode stays 4, but leave_to has taken the fade out of its shown state, so no
        // more input is read.
        if (choice == 0) leave_to(s, kShopAgain, true, 0x0006FD5C);
        if (choice == 1) leave_to(s, kTitleScreen, true, 0x0006FD5D);
        sound(kDialog, 0x0006FD5E);
    }
}

void idle_input(const Shop& s) {
    switch (static_cast<int32_t>(rd32(s.self + U::kDialogMode))) {
    case 0: browse(s); break;
    case 1: question(s); break;
    case 2:
    case 3:
        // Shared by both message boxes, which have no choice to make: accept closes them and back
        // is not looked at.
        if (accept(port(0x0006FD60), 0x0006FD61)) set_mode(s, 0);
        break;
    case 4: follow_up(s); break;
    default: break;
    }
}

void pause_music(bool pause, uint32_t ra) {
    const uint32_t words[] = {ShopWorld::kMusicLeft, ShopWorld::kMusicRight};
    for (uint32_t w : words) {
        const uint32_t handle = rd32(w);
        if (handle != 0) vavodo_call_cdecl(pause ? sub_000C3750 : sub_000C3760, ra, {handle});
    }
}

int32_t first_category(uint32_t ra) {
    const int32_t h = hero_id(ra);
    // The unsigned compare also catches id 0, which wraps to 0xFFFFFFFF, so the table is read only
    // for ids 1 to 4.
    if (static_cast<uint32_t>(h - 1) > 3) return 0;
    // The table holds code addresses, and each known one stands for the base its code would yield.
    // Target 0x0006FDCD gives 10, so tab 3 then uses category 13. A word not listed is called
    // through the dispatcher, with base 0.
    const uint32_t target = rd32(kFirstCategoryTable + 4 * static_cast<uint32_t>(h - 1));
    switch (target) {
    case 0x0006FDC6: return 5;
    case 0x0006FDCD: return 10;
    case 0x0006FDD1: return 15;
    case 0x0006FDD8: return 0;
    default: vavodo_icall(target, ra + 1); return 0;
    }
}

}  // namespace

// ecx shop: one frame; al 1 in the frame the fade-out has ended.
void sub_0006FCA0() {
    // Taken before the first call, because g_ecx is a shared register that the calls below load
    // with other objects.
    const uint32_t self = g_ecx;
    const bool from_play = rd32(self + U::kFromPlay) != 0;
    vavodo_call_cdecl(sub_000E8740, 0x0006FCA1, {0});
    if (g_eax == 0) {
        wr8(kControllerLost, 1);
        vavodo_call(sub_000E8830, 0x0006FCA2);
        if (from_play)
            pause_music(true, 0x0006FCA3);
        else
            vavodo_call(sub_000C35B0, 0x0006FCA4);
    }
    // Tested in the same frame as the loss and in each later one. The music is resumed by the
    // counterpart of the pause above: the two handles on a play-screen visit, sub_000C35C0
    // otherwise.
    if (rd8(kControllerLost) == 1) {
        vavodo_call(sub_000E8360, 0x0006FCA5);
        if (g_eax != 0) {
            wr8(kControllerLost, 0);
            vavodo_call_cdecl(sub_000E8960, 0x0006FCA6, {rd32(kPrimaryPort), 1});
            if (from_play)
                pause_music(false, 0x0006FCA7);
            else
                vavodo_call(sub_000C35C0, 0x0006FCA8);
        }
    }
    vavodo_call(sub_000E00E0, 0x0006FCA9);
    vavodo_call(sub_000E01E0, 0x0006FCAA);
    vavodo_call_cdecl(sub_000E0370, 0x0006FCAB, {0, 0, 0});
    vavodo_call(sub_000E3540, 0x0006FCAC);
    vavodo_call(sub_000E8B20, 0x0006FCAD);
    vavodo_call_cdecl(sub_000E8510, 0x0006FCAE, {0, kLock});
    // The overlay is hidden when the lock input reports release or when sub_000E8360 returns 0, so
    // it does not depend on a release event alone.
    bool released = (g_eax & 0xFF) != 0;
    if (!released) {
        vavodo_call(sub_000E8360, 0x0006FCAF);
        released = g_eax == 0;
    }
    if (released) wr8(self + U::kOverlayShown, 0);
    const uint32_t fade = self + U::kFade;
    g_ecx = fade;
    // The fade is stepped before its state is read below, so the frame in which it ends is also
    // the frame that returns 1.
    vavodo_call_args(sub_0003EC40, 0x0006FD70, {rd32(ShopWorld::kFrameTime)});
    const Shop s{self, from_play, first_category(0x0006FD71)};

    const double zero = rdf(ShopConstants::kZero);
    // The intro timer goes first, and the list delay does not count down in a frame that began
    // with the intro still running.
    if (rdf(self + U::kIntroTimer) > zero) {
        g_ecx = self;
        vavodo_call(sub_0006F440, 0x0006FD73);
    } else if (rdf(self + U::kListDelay) > zero) {
        const double left = static_cast<double>(rdf(self + U::kListDelay)) - rdf(ShopWorld::kFrameTime);
        wrf(self + U::kListDelay, vavodo_f32(left));
        // With 0.05 left and frames of 0.03 the delay goes to 0.02 and then to -0.01, and the list
        // is entered in that second frame. The value stored is then no longer above zero, so this
        // happens once.
        if (left <= zero) {
            g_ecx = self;
            vavodo_call(sub_0006F5D0, 0x0006FD74);
        }
    }

    const int32_t state = static_cast<int32_t>(rd32(fade + F::kState));
    if (state == F::kCovered) {
        vavodo_call(sub_000E0280, 0x0006FD75);
        const uint32_t next = rd32(self + 4);
        // Bits 1, 6 and 7 of 0xC2 are the three screens leave_to is given here: title, play and
        // shop again. The bound of 32 comes first because a wider shift of a 32-bit value is
        // undefined.
        if (next < 32 && ((0xC2u >> next) & 1) != 0) {
            if (!from_play) {
                vavodo_call(sub_000E08D0, 0x0006FD76);
                vavodo_call(sub_000E6AE0, 0x0006FD77);
                vavodo_call_cdecl(sub_000E7340, 0x0006FD78, {1});
            } else {
                vavodo_call_cdecl(sub_000E94F0, 0x0006FD79, {0xFFFFFFFF});
            }
        }
        // Returns before the shop's refresh and drawing, so nothing of it is drawn in its last
        // frame.
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    // The timers are read again, after the step above. Input waits until the fade is fully shown,
    // the overlay hidden and both timers run out.
    if (state == F::kShown && rd8(self + U::kOverlayShown) == 0 && !(rdf(self + U::kIntroTimer) > zero) &&
        !(rdf(self + U::kListDelay) > zero))
        idle_input(s);

    // Runs after the input, so a tab, selection or dialog changed in this frame is already in the
    // record.
    g_ecx = self;
    vavodo_call(sub_0006E830, 0x0006FD7A);
    if (!from_play) {
        g_ecx = self;
        vavodo_call(sub_0006E5B0, 0x0006FD7B);
    }
    // Each volume is the fade's value times the level from sub_000C3130: 0.5 and 0.8 give 0.4. A
    // handle of 0 means no sound and is passed over. Both factors are popped from the
    // floating-point stack as soon as they are returned.
    const uint32_t words[] = {ShopWorld::kMusicLeft, ShopWorld::kMusicRight};
    for (uint32_t w : words) {
        const uint32_t handle = rd32(w);
        if (handle == 0) continue;
        g_ecx = fade;
        vavodo_call(sub_0003EC00, 0x0006FD7C);
        const double amount = vavodo_fpop();
        vavodo_call(sub_000C3130, 0x0006FD7D);
        const double level = vavodo_fpop();
        vavodo_call_cdecl(sub_000EDD60, 0x0006FD7E, {handle, vavodo_bits(vavodo_f32(amount * level))});
    }
    g_ecx = self;
    vavodo_call(sub_0006E1E0, 0x0006FD7F);
    // The fade comes after the shop's own drawing so that it lies over it, and sub_000E0280 closes
    // the frame here as it does in the covered branch.
    g_ecx = fade;
    vavodo_call(sub_0003ECD0, 0x0006FD80);
    vavodo_call(sub_000E0280, 0x0006FD81);
    vavodo_set_al(0);
    vavodo_ret();
}
