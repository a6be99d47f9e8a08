// Drawing a character: the visibility tests, the body and the attached
// objects that ask to be drawn, and the debug status text over its head.
#include <bit>
#include <vector>

#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kPlayer = player_state::kPlayer;
constexpr uint32_t kRenderView = 0x008D2484;
constexpr uint32_t kViewObject = 0x2090;
// The switches and screen values here are guest addresses, not values; they are read afresh at
// each use, so a changed switch takes effect on the next draw.
constexpr uint32_t kStatusSwitch = 0x0043830D;   // u8
constexpr uint32_t kSecondLine = 0x0043830C;     // u8
constexpr uint32_t kScreenC = 0x0018AC38;        // f32
constexpr uint32_t kScreenH = 0x00173E58;        // f32
constexpr uint32_t kScreenW = 0x00173E5C;        // f32
// Either bit is enough to pass the test in the attachment loop; an object with neither is skipped
// there.
constexpr uint32_t kDrawnAttachment =            // class flags of an attached object
    game_object::class_flag::kWeaponObject | game_object::class_flag::kCharacter;

// Formats of the game image.
constexpr uint32_t kWithTarget = 0x00174194, kWithoutTarget = 0x00174174, kHealthLine = 0x00174144;
constexpr uint32_t kLabelNoRecord = 0x0017416C, kLabelAlerted = 0x0017414C, kLabelAimed = 0x00174164;
constexpr uint32_t kLabelWatching = 0x0017415C, kLabelWaiting = 0x00174154, kLabelPlain = 0x001702F4;

// Brain fields the overlay prints.
constexpr uint32_t kBrainState = 0x58, kBrainTarget = 0x98, kBrainInterest = 0x9C, kBrainA4 = 0xA4;
constexpr uint32_t kBrain11C = 0x11C;

constexpr uint32_t kSlotAttachedDraw = 0x0C, kSlotLargeDraw = 0xD8;

// A variadic call takes a float widened to a double, which fills two stack words. The low half is
// listed first so that it lands at the lower address once the list is pushed in reverse.
void push_double(std::vector<uint32_t>& words, uint32_t at) {
    const uint64_t bits = std::bit_cast<uint64_t>(f(at));
    words.push_back(static_cast<uint32_t>(bits));
    words.push_back(static_cast<uint32_t>(bits >> 32));
}

// The first test that holds decides, so the order is a priority: a missing target record (-1)
// hides an alerted brain, and so on down to the plain label. The brain must be nonzero, which
// overlay checks before it calls.
uint32_t label_format(uint32_t c, uint32_t brain) {
    if (static_cast<int32_t>(rd32(c + character::kTargetRecordIndex)) == -1) return kLabelNoRecord;
    // One of the two bits, 0x20000 or 0x40000, is enough.
    if ((rd32(brain) & 0x60000) != 0) return kLabelAlerted;
    vavodo_call_cdecl(sub_00057670, 0x0007FB91 + 10, {c});
    if ((g_eax & 0xFF) != 0) return kLabelAimed;
    if (rd32(brain + kBrainInterest) == rd32(kPlayer)) return kLabelWatching;
    g_ecx = brain;
    vavodo_call(sub_00055FA0, 0x0007FB91 + 11);
    if ((g_eax & 0xFF) != 0) return kLabelWaiting;
    return kLabelPlain;
}

// The status text over the character's head (the status switch is on).
void overlay(uint32_t c) {
    // Both exits release the locals back to this mark; an exit that skipped it would leave the
    // guest stack at least 320 bytes too low.
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 4), b1 = vavodo_locals(128, 4), b2 = vavodo_locals(128, 4);
    g_ecx = m;
    vavodo_call(sub_0001FED0, 0x0007FB91 + 2);
    const uint32_t p = c + game_object::kPosition;
    g_ecx = m;
    vavodo_call_args(sub_0001FF40, 0x0007FB91 + 3, {rd32(p), rd32(p + 4), rd32(p + 8)});
    const uint32_t view = rd32(kRenderView) + kViewObject;
    g_ecx = view;
    vavodo_call(sub_0004EAF0, 0x0007FB91 + 4);
    const uint32_t first = g_eax;
    g_ecx = m;
    vavodo_call_args(sub_000278C0, 0x0007FB91 + 5, {first});
    g_ecx = view;
    vavodo_call(sub_0004EB00, 0x0007FB91 + 6);
    const uint32_t second = g_eax;
    g_ecx = m;
    vavodo_call_args(sub_000278C0, 0x0007FB91 + 7, {second});
    const double cst = f(kScreenC), w = f(kScreenW), h = f(kScreenH);
    // Perspective divide on the matrix's last row: x and y at offsets 48 and 52 over the divisor
    // at 60. The y term is subtracted from the height, so a larger m31/m33 gives a smaller screen
    // y.
    const double m30 = f(m + 48), m31 = f(m + 52), m33 = f(m + 60);
    const double sx = w * (cst + m30 * cst / m33);
    const double sy = h - h * (m31 * cst / m33);
    const uint32_t brain = rd32(c + character::kBrain);
    // Everything below reads through the brain, so a character without one gets no text at all.
    if (brain == 0) {
        vavodo_locals_release(mark);
        return;
    }
    vavodo_call(sub_00055F60, 0x0007FB91 + 8);
    const uint32_t s1 = g_eax;
    vavodo_call(sub_00053620, 0x0007FB91 + 9);
    const uint32_t s2 = g_eax;
    const uint32_t target = rd32(brain + kBrainTarget);
    // The words stand in argument order, destination buffer and format first. The target adds one
    // word here and a double below, and the format is chosen by the same test, so the two must
    // change together: 13 words with a target, 10 without.
    std::vector<uint32_t> words = {b1, target != 0 ? kWithTarget : kWithoutTarget, s1, s2, rd32(brain + kBrainState),
                                   rd32(c + 0x41C), rd32(c + 0x18)};
    if (target != 0) words.push_back(rd32(target + 0x18));
    push_double(words, brain + kBrain11C);
    words.push_back(rd32(c + character::kTargetRecordIndex));
    if (target != 0) push_double(words, brain + kBrainA4);
    // Pushed last to first, so the destination buffer ends up on top of the stack as the first
    // argument.
    for (size_t i = words.size(); i-- > 0;) vavodo_push32(words[i]);
    vavodo_call(sub_000FF763, 0x0007FB91 + 12);
    // The caller removes the arguments, as their number varies: 52 bytes with a target, 40
    // without.
    g_esp += 4 * static_cast<uint32_t>(words.size());
    const uint32_t label = label_format(c, brain);
    // Second pass: the text built in b1 becomes an argument of the label's format, and the result
    // goes to b2, the buffer that is shown.
    vavodo_call_cdecl(sub_000FF763, 0x0007FB91 + 13, {b2, label, b1});
    const int32_t y = guest_words::truncated(sy, 0x0007FB91 + 14);
    const int32_t x = guest_words::truncated(sx, 0x0007FB91 + 15);
    vavodo_call_cdecl(sub_000E4600, 0x0007FB91 + 16, {static_cast<uint32_t>(x), static_cast<uint32_t>(y), b2});
    if (rd8(kSecondLine) != 0) {
        vavodo_vcall(c, character::slot::kMaxHealthQuery, 0x0007FB91 + 17);
        const uint32_t before = g_esp;
        vavodo_push32(g_eax);
        vavodo_vcall(c, character::slot::kHealthQuery, 0x0007FB91 + 18);
        g_esp = before;
        vavodo_call_cdecl(sub_000E4600, 0x0007FB91 + 19,
                          {static_cast<uint32_t>(x), static_cast<uint32_t>(y - 16), kHealthLine, g_eax});
    }
    vavodo_locals_release(mark);
}

}  // namespace

// ecx character; (a1, a2, a3 of the draw pass): nothing in an area that is
// not visible (al 0) or without the drawable bit; the large types' own
// draw first; then the body and the status text. pops 12.
void sub_0007FB90_gen() {
    const uint32_t c = g_ecx, a1 = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2);
    vavodo_call_cdecl(sub_000434B0, 0x0007FB91, {rd8(c + 0x11A)});
    // Only the low byte of the area test counts. This exit must pop the same 12 bytes as the
    // normal one, for the three arguments.
    if ((g_eax & 0xFF) == 0 || (rd32(c + game_object::kFlags) & game_object::flag::kDrawn) == 0) {
        vavodo_ret(12);
        return;
    }
    vavodo_call_cdecl(sub_00086BE0, 0x0007FB91 + 1, {c});
    // sub_00086BE0 answers 1 for types 11 and 94. Their own draw comes in addition to the common
    // body draw below, not in place of it.
    if ((g_eax & 0xFF) == 1) vavodo_vcall_args(c, kSlotLargeDraw, 0x0007FB91 + 20, {1});
    g_ecx = c;
    vavodo_call_args(sub_000864B0, 0x0007FB91 + 21, {a1, a2, a3});
    // The body draw may return early without drawing, and its outcome is not looked at here, so
    // the text can appear without a body.
    if (rd8(kStatusSwitch) != 0) overlay(c);
    vavodo_ret(12);
}

// ecx character; (a1, a2, a3): the node matrix from the world matrix, then
// the body by its stance and every attached object that asks to be drawn.
// pops 12.
void sub_000864B0() {
    const uint32_t c = g_ecx, a1 = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2);
    const uint32_t flags = rd32(c + game_object::kFlags);
    if ((flags & game_object::flag::kDrawn) == 0) {
        vavodo_ret(12);
        return;
    }
    const uint32_t body = rd32(c + character::kBody);
    g_ecx = body;
    // Done before the stance and activity tests, so the body receives the matrix even when nothing
    // is drawn afterwards.
    vavodo_call_args(sub_00025E10, 0x000864B1, {c + game_object::kMatrix});
    uint32_t mode = rd32(c + character::kStance);
    // With a2 zero, stance 6 becomes 4 and still draws, while stance 2 becomes 0 and ends at the
    // next test, attachments included.
    if (a2 == 0) mode &= ~2u;
    if ((flags & game_object::flag::kActiveAndTriggerable) != game_object::flag::kActiveAndTriggerable || mode == 0) {
        vavodo_ret(12);
        return;
    }
    g_ecx = body;
    // Packs flag bit 18 into bit 0 and flag bits 26 to 31 into bits 8 to 13; flags 0x04040000 give
    // 0x101.
    vavodo_call_args(sub_00026C20, 0x000864B2, {mode, (flags >> 18) & 0x3F01});
    // The count is read again on each pass, so a draw that changes the number of attachments also
    // changes where the loop ends.
    for (uint32_t i = 0; i < character::live_attachments(body); ++i) {
        g_ecx = body;
        vavodo_call_args(sub_000261B0, 0x000864B3, {i});
        // The call answers the address of the entry, hence the extra read; the entry itself may be
        // 0.
        const uint32_t object = rd32(g_eax);
        if (object != 0 && (rd32(object + game_object::kClassFlags) & kDrawnAttachment) != 0)
            vavodo_vcall_args(object, kSlotAttachedDraw, 0x000864B4, {a1, a2, a3});
    }
    vavodo_ret(12);
}
