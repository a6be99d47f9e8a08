// The start screen's save dialog (its state 2): the dialogs about the saved
// game storage, set up and answered through the image's two case tables,
// framed by fade B, and left for the notice once the storage is usable or
// the player goes on without it.
#include "guest/screens/start_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = StartScreen;

// Moves a dialog on only when fade B rests at either end. With the fade in, a changed device
// status pair starts a fade-out; otherwise the input block of the current dialog may fade out or
// swap dialogs in place. With the fade out, kDialogNext decides: equal to kDialog runs the storage
// check again, 12 goes on to the notice, and another value becomes the dialog. While the fade is
// moving, a step still polls the devices but changes no dialog.
constexpr uint32_t kSetUpTable = 0x7E9AC, kInputTable = 0x7EFD0;
constexpr uint32_t kDialogs = 12;
constexpr uint32_t kYes = 60, kNo = 61;
constexpr uint32_t kUp = 2, kDown = 3;

constexpr uint32_t kSetUpRa = 0x0007E841;  // placeholder return addresses, + the call's index
constexpr uint32_t kRa = 0x0007EC21;

int32_t field(uint32_t self, uint32_t offset) { return static_cast<int32_t>(rd32(self + offset)); }
void set_field(uint32_t self, uint32_t offset, int32_t v) { wr32(self + offset, static_cast<uint32_t>(v)); }

// Dialogs 6 to 9 stay up when the device status pair changes; for 5 or 10 the same change starts a
// fade-out.
bool status_kept_dialog(int32_t dialog) { return dialog >= 6 && dialog <= 9; }

void question(uint32_t self, uint32_t title) {
    wr32(self + S::kDialogPanel + app::MenuPanel::kTitleId, title);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t text = string_text(k == 0 ? kYes : kNo, kSetUpRa + 1 + 2 * k);
        g_ecx = self + S::kDialogPanel;
        vavodo_call_args(sub_000D0510, kSetUpRa + 2 + 2 * k, {text});
    }
}

// Tests al alone, since a guest routine that returns a byte flag may leave other bits set in the
// rest of eax.
bool low_byte(uint32_t v) { return (v & 0xFF) != 0; }

uint32_t device_status(uint32_t which, uint32_t ra) {
    vavodo_call_cdecl(sub_000D3BA0, ra, {which});
    return g_eax;
}

void set_up(uint32_t self, uint32_t ra) {
    g_ecx = self;
    vavodo_call(sub_0007E840, ra);
}

// Only marks the way out: the state stays at the save dialog until fade B is out and a later step
// reads the 12.
void leave_dialog(uint32_t self) {
    set_field(self, S::kDialogNext, S::kLeaveDialog);
    start_fade_out(self + S::kFadeB);
}

// Keeps both fields equal, so that a plain fade-out from this dialog leads back to the storage
// check. It does not touch the panel; set_up reads kDialog and so has to come after it.
void show(uint32_t self, int32_t dialog) {
    set_field(self, S::kDialog, dialog);
    set_field(self, S::kDialogNext, dialog);
}

void on_to_notice(uint32_t self) {
    set_field(self, S::kState, S::kNotice);
    start_fade_in(self + S::kFadeA);
}

bool pressed(uint32_t control, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {0, control});
    return low_byte(g_eax);
}

// The two-choice blocks: up, down, or a confirm; true with the selected
// item when confirmed.
bool answered(uint32_t self, uint32_t& item) {
    const uint32_t list = self + S::kDialogPanel;
    // One action per step, up before down before confirm; item is written only when the result is
    // true.
    if (pressed(kUp, kRa + 10)) {
        g_ecx = list;
        vavodo_call(sub_000D0660, kRa + 11);
        return false;
    }
    if (pressed(kDown, kRa + 12)) {
        g_ecx = list;
        vavodo_call(sub_000D05F0, kRa + 13);
        return false;
    }
    vavodo_call(sub_000E8460, kRa + 14);
    vavodo_call_cdecl(sub_000E8AA0, kRa + 15, {g_eax});
    if (g_eax == 0) return false;
    g_ecx = list;
    vavodo_call(sub_000D0560, kRa + 16);
    item = g_eax;
    return true;
}

bool player_there(uint32_t ra) {
    vavodo_call(sub_000E9100, ra);
    return low_byte(g_eax);
}

// The answer block the input table names for the dialog shown.
void input(uint32_t self, uint32_t dialog) {
    // Reads the table unchecked, so the caller must keep dialog below 12. Switching on the block
    // address lets several dialogs share one answer block.
    const uint32_t target = rd32(kInputTable + 4 * dialog);
    switch (target) {
    case 0x7ECDA: {
        uint32_t item = 0;
        if (!answered(self, item)) break;
        if (item == 0) leave_dialog(self);
        else start_fade_out(self + S::kFadeB);  // the storage check again after the fade
        break;
    }
    case 0x7ED43:
    case 0x7ED9A: {
        uint32_t item = 0;
        if (!answered(self, item)) break;
        if (item == 0) {
            show(self, target == 0x7ED43 ? 6 : 7);
            set_up(self, kRa + 17);
        } else {
            leave_dialog(self);
        }
        break;
    }
    case 0x7EE0E:
    case 0x7EE35:
        if (!player_there(kRa + 18)) break;
        vavodo_call_cdecl(sub_000E47D0, kRa + 19, {target == 0x7EE0E ? 0u : 1u});
        // Swaps 8 or 9 in without set_up or a fade, so the panel is left as it was.
        show(self, target == 0x7EE0E ? 8 : 9);
        break;
    case 0x7EE57:
    case 0x7EE87:
        if (!player_there(kRa + 20)) break;
        vavodo_call(sub_000D3BA0, kRa + 21);
        if (g_eax == 0) {
            leave_dialog(self);
        } else {
            show(self, target == 0x7EE57 ? 10 : 11);
            set_up(self, kRa + 22);
        }
        break;
    case 0x7EEB2:
        vavodo_call(sub_000E8460, kRa + 23);
        vavodo_call_cdecl(sub_000E8AA0, kRa + 24, {g_eax});
        // The pending dialog is left alone, so if it still equals kDialog the storage check runs
        // once the fade is out.
        if (g_eax != 0) start_fade_out(self + S::kFadeB);
        break;
    default:
        // An address with no case here continues in guest code, so this path must not also run
        // vavodo_ret.
        vavodo_ijump(target);
        return;
    }
    vavodo_ret();
}

// The first dialog from the device status pair.
int32_t first_dialog(uint32_t s0, uint32_t s1) {
    // The order matters, as earlier tests take their pairs out of the later ones: (1, 1) gives 4
    // and not 5, (2, 0) gives 2, (0, 0) gives 3. The last line is reached only with s0 at 0 and s1
    // neither 0 nor 1, so (0, 2) gives 1.
    if (s0 == 1) return 4;
    if (s0 == 2 && s1 == 1) return 5;
    if (s0 == 2 && s1 == 2) return 0;
    if (s0 == 2) return 2;
    if (s1 == 1) return 5;
    if (s0 != 0) return 2;
    if (s1 == 0) return 3;
    return 1;
}

void keep_status(uint32_t self, uint32_t s0, uint32_t s1) {
    wr32(self + S::kSavedStatus0, s0);
    wr32(self + S::kSavedStatus1, s1);
}

}  // namespace

// ecx this: the dialog list cleared and the dialog of +0x14 set up by the
// set-up table's block; an index above 11 sets nothing up.
void sub_0007E840() {
    const uint32_t self = g_ecx;
    g_ecx = self + S::kDialogPanel;
    vavodo_call(sub_000D04B0, kSetUpRa);
    const uint32_t dialog = rd32(self + S::kDialog);
    if (dialog < kDialogs) {
        const uint32_t target = rd32(kSetUpTable + 4 * dialog);
        switch (target) {
        case 0x7E861: question(self, 270); break;
        case 0x7E896: question(self, 271); break;
        case 0x7E8CB: question(self, 272); break;
        case 0x7E900: question(self, 273); break;
        case 0x7E935: question(self, 276); break;
        case 0x7E96A: question(self, 277); break;
        case 0x7E99F: wr32(self + S::kDialogPanel + app::MenuPanel::kTitleId, 282); break;
        case 0x7E9A9: break;
        default:
            vavodo_ijump(target);
            return;
        }
    }
    vavodo_ret();
}

// ecx this: one step of the dialog machine.
void sub_0007EC20() {
    const uint32_t self = g_ecx;
    const int32_t dialog = field(self, S::kDialog);
    vavodo_call(sub_000E47D0, kRa + 0);
    if (player_there(kRa + 1) && !status_kept_dialog(dialog)) vavodo_call(sub_000E47D0, kRa + 2);
    const uint32_t s0 = device_status(0, kRa + 3), s1 = device_status(1, kRa + 4);
    const uint32_t fade_state = rd32(self + S::kFadeB + ScreenFade::kState);
    if (fade_state == kFadeIsIn) {
        const bool changed = s0 != rd32(self + S::kSavedStatus0) || s1 != rd32(self + S::kSavedStatus1);
        // A change takes this step from the player's input, except in dialogs 6 to 9, which go on
        // to input.
        if (changed && !status_kept_dialog(dialog)) {
            keep_status(self, s0, s1);
            start_fade_out(self + S::kFadeB);
        } else if (static_cast<uint32_t>(dialog) < kDialogs) {
            input(self, static_cast<uint32_t>(dialog));
            // input has already done the guest return or jump, so falling through to vavodo_ret
            // would return twice.
            return;
        }
    } else if (fade_state == kFadeIsOut) {
        const int32_t next = field(self, S::kDialogNext);
        if (next == dialog) {
            vavodo_call_cdecl(sub_000D11C0, kRa + 5, {0});
            bool usable = g_eax != 0;
            if (!usable) {
                // The second query is made only when the first gives 0; either one being nonzero
                // is enough.
                vavodo_call_cdecl(sub_000D11C0, kRa + 6, {1});
                usable = g_eax != 0;
            }
            if (usable) {
                on_to_notice(self);
            } else {
                show(self, first_dialog(s0, s1));
                set_up(self, kRa + 7);
                g_ecx = self + S::kDialogPanel;
                vavodo_call_args(sub_000D0570, kRa + 8, {1});
                // Stored before the fade-in, so that the first step with the dialog fully in
                // compares against the pair it was chosen from.
                keep_status(self, s0, s1);
                start_fade_in(self + S::kFadeB);
            }
        } else if (next == S::kLeaveDialog) {
            on_to_notice(self);
        } else {
            set_field(self, S::kDialog, next);
            keep_status(self, s0, s1);
            start_fade_in(self + S::kFadeB);
        }
    }
    vavodo_ret();
}
