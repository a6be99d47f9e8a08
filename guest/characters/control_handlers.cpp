// The hero's control handlers, one per controller action, reached through
// the hero update's table: each reads its buttons, posts the inputs that
// drive the hero's state machines, switches the view mode and points the
// brain ahead of the hero. All take dt, pop nothing and answer 0.0.
#include <cmath>

#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "guest/characters/player_steering.h"
#include "runtime/vavodo.h"

using namespace player_controls;
using guest_words::f;
using player_steering::face_ahead;
using player_steering::post;

namespace {
constexpr uint32_t kController = 0x0043B0E0;
constexpr uint32_t kModeChoice = 0x0043B0E4;    // u8: set mode 2, clear mode 8
// Button 9's handler moves this from 1 to 2 on a fresh press, and button 11's handler demands 2
// and puts it back to 0 once it tries the partner move.
constexpr uint32_t kPartnerStage = 0x0043B1A8;  // i32
constexpr uint32_t kFaceObject = 0x0043B1CC;
constexpr uint32_t kHideTarget = 0x0043B222;    // u8
constexpr uint32_t kRandomA = 0x0043B224, kRandomB = 0x0043B228;
// Whether each input was down at the handler's previous run, so that holding it does not count as
// a new press.
constexpr uint32_t kHeldA = 0x0043B3D8, kHeldB = 0x0043B3D9;  // u8
constexpr uint32_t kPartnerTimer = 0x001B0C44;  // f32
constexpr uint32_t kHoldTimer = 0x001B112C;     // f32, -1 not running
// Image constants.
constexpr uint32_t kHoldLimit = 0x00174F48, kHalfTurn = 0x00174D48, kFacingShare = 0x00172484;
constexpr uint32_t kStickLimit = 0x0018AC34, kPartnerLimit = 0x00174D4C;
constexpr uint32_t kFirstLevel = 1;
constexpr uint32_t kComboUpgrade = 13;
constexpr uint32_t kPartnerMove = 0x4B8, kBodyBrain = 0x494;
constexpr uint32_t kCharacterTarget = 0x200;
constexpr uint32_t kPairTimeBits = 0x3FC00000;   // 1.5
constexpr float kPairLift = 4.0f;

// Only the low byte of eax carries the answer, so the upper bits are masked off before the test.
bool asks(vavodo_fn query, uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(query, ra, {rd32(kController), button});
    return (g_eax & 0xFF) != 0;
}

bool owns(uint32_t upgrade, uint32_t ra) {
    vavodo_call_cdecl(sub_00099A90, ra, {upgrade});
    return (g_eax & 0xFF) != 0;
}

uint32_t level(uint32_t ra) {
    vavodo_call(sub_000D1BF0, ra);
    return g_eax;
}

void chosen_mode(uint32_t ra) {
    player_steering::set_mode(rd32(player_state::kCameraView), rd8(kModeChoice) != 0 ? 2 : 8, ra);
}

void action(uint32_t n, uint32_t ra) {
    g_ecx = rd32(player_state::kPlayer);
    vavodo_call_args(sub_00080410, ra, {n});
}

// Leaves the 0.0 result on the x87 stack and performs the guest return, so every path through a
// handler must reach it exactly once, as its last step.
void answer_zero() {
    vavodo_fpush(0.0);
    vavodo_ret();
}
}  // namespace

// Button 5: inputs 35 and 23.
void sub_0009A890() {
    if (asks(sub_000D3F00, 5, 0x0009A891)) {
        post(35, 0x0009A892);
        post(23, 0x0009A893);
        wr32(kActionQueue, 0);
    }
    answer_zero();
}

// Buttons 15 and 7: the block, its hold timer and the facing warning.
void sub_0009A8E0() {
    const float dt = vavodo_argf(0);
    bool released = false;
    // The release queries sit in the else branch, so a press and a release seen in the same frame
    // count as a press.
    if (asks(sub_000E8960, 15, 0x0009A8E1) || asks(sub_000D3F00, 7, 0x0009A8E2)) {
        post(16, 0x0009A8E3);
        wrf(kHoldTimer, 0.0f);
        player_steering::set_mode(rd32(player_state::kCameraView), 6, 0x0009A8E4);
        face_ahead(0x0009A8E5);
        wr32(kActionQueue, 0);
        wr8(kSteered, 1);
    } else if (asks(sub_000E8510, 15, 0x0009A8E6) || asks(sub_000D3F30, 7, 0x0009A8E7)) {
        wrf(kHoldTimer, -1.0f);
        released = true;
    }
    // Zero counts as running, so the frame that starts the timer already adds its dt: with dt 0.03
    // it goes from 0 to 0.03. Once past the limit, input 52 is posted again each frame until a
    // release sets -1.
    if (!released && !(rdf(kHoldTimer) < 0.0f)) {
        const float t = vavodo_f32(f(kHoldTimer) + dt);
        wrf(kHoldTimer, t);
        if (t > f(kHoldLimit)) post(52, 0x0009A8E8);
    }
    if (const uint32_t o = rd32(kFaceObject); o != 0) {
        const uint32_t c = rd32(player_state::kPlayer);
        // The two positions travel in eax and ecx and the rest on the stack, so both registers
        // must be set right before the call. This check runs whether or not the block is held.
        g_eax = c + game_object::kPosition;
        g_ecx = o + game_object::kPosition;
        vavodo_call_cdecl(sub_00098F70, 0x0009A8E9,
                          {rd32(c + game_object::kHeading), guest_words::f32_bits(f(kHalfTurn) * f(kFacingShare))});
        if (g_eax == 0) post(55, 0x0009A8EA);
    }
    vavodo_call_cdecl(sub_00098710, 0x0009A8EB, {vavodo_arg(0)});
    answer_zero();
}

// Button 8 or the right stick's y: the attack, its combo upgrade and the
// target brain's reply.
void sub_0009AA90() {
    // The absolute value lets the stick count in either direction, and a reading equal to the
    // limit is enough.
    const bool pressed = asks(sub_000D3ED0, 8, 0x0009AA91) || std::fabs(f(kRightY)) >= f(kStickLimit);
    wr8(kSteered, 1);
    if (rd8(kHeldA) == 0 && pressed) {
        post(48, 0x0009AA92);
        wr32(kActionQueue, 0);
        if (level(0x0009AA93) != kFirstLevel && owns(kComboUpgrade, 0x0009AA94)) post(53, 0x0009AA95);
        const uint32_t t = rd32(rd32(kBrain) + kBrainTarget);
        // The class flag is tested before the brain is read, because the target may be an object
        // that is not a character.
        if (t != 0 && (rd32(t + game_object::kClassFlags) & kCharacterTarget)) {
            if (const uint32_t tb = rd32(t + kBodyBrain); tb != 0) {
                const uint32_t player = rd32(player_state::kPlayer);
                g_ecx = tb;
                vavodo_call_args(sub_00053F20, 0x0009AA96, {player});
                // ecx is loaded again because the previous call may have changed it.
                g_ecx = tb;
                vavodo_call_args(sub_00054100, 0x0009AA97, {player});
            }
        }
    }
    // Stored only after the new-press test above; written earlier, that test could never succeed.
    wr8(kHeldA, pressed ? 1 : 0);
    // Runs on every frame the input stays down, unlike the block above, so with the upgrade owned
    // the first frame posts input 53 twice.
    if (pressed && level(0x0009AA98) != kFirstLevel && owns(kComboUpgrade, 0x0009AA99)) {
        post(53, 0x0009AA9A);
        chosen_mode(0x0009AA9B);
        face_ahead(0x0009AA9C);
        wr8(kHideTarget, 0);
    }
    answer_zero();
}

// Buttons 17 and 12: action 2.
void sub_0009AC80() {
    if (asks(sub_000E8960, 17, 0x0009AC81) || asks(sub_000D3F00, 12, 0x0009AC82)) {
        wrf(kActionQueue, 0.0f);
        action(2, 0x0009AC83);
        chosen_mode(0x0009AC84);
        face_ahead(0x0009AC85);
        wr8(kSteered, 1);
    }
    answer_zero();
}

// Button 9 or the right stick's x: input 51 while standing still, else
// action 0 when newly pressed.
void sub_0009AD50() {
    const bool stick = std::fabs(f(kRightX)) >= f(kStickLimit);
    const bool pressed = asks(sub_000D3ED0, 9, 0x0009AD51);
    const bool held = pressed || stick;
    // Worked out before the held byte is overwritten. That byte is also updated while standing
    // still, so an input kept down from then does not start action 0 once standing still ends.
    const bool fresh = rd8(kHeldB) == 0 && held;
    wr8(kHeldB, held ? 1 : 0);
    wr8(kSteered, 1);
    if (rd8(kStandStill) != 0) {
        if (held || std::fabs(f(kRightY)) >= f(kStickLimit) || asks(sub_000D3ED0, 8, 0x0009AD52))
            post(51, 0x0009AD53);
    } else if (fresh) {
        if (static_cast<int32_t>(rd32(kPartnerStage)) == 1) wr32(kPartnerStage, 2);
        wr32(kActionQueue, 0);
        action(0, 0x0009AD54);
        chosen_mode(0x0009AD55);
        face_ahead(0x0009AD56);
        wr8(kHideTarget, 0);
    }
    answer_zero();
}

// Button 11: the partner move when its upgrade is owned, the stage is 2 and
// the partner timer below its limit; else action 3.
void sub_0009AF00() {
    if (!asks(sub_000D3F00, 11, 0x0009AF01)) {
        answer_zero();
        return;
    }
    const uint32_t player = rd32(player_state::kPlayer);
    const uint32_t partner = rd32(player + character::kLinkedCharacter);
    bool tried = false;
    if (partner != 0) {
        g_eax = partner;
        vavodo_call(sub_000985C0, 0x0009AF02);
        const uint32_t k = g_eax;
        // The unsigned test also rejects negative results. k picks upgrades 33 to 35, and the same
        // number is the move scored below: k 1 needs upgrade 34 and scores move 34.
        if (k <= 2 && owns(33 + k, 0x0009AF03) && static_cast<int32_t>(rd32(kPartnerStage)) == 2 &&
            f(kPartnerTimer) < f(kPartnerLimit)) {
            // Set before the attempt, so even when the call refuses, the stage and timer are reset
            // and action 3 is not started.
            tried = true;
            g_ecx = rd32(player + character::kBody);
            vavodo_call_args(sub_00026D20, 0x0009AF04, {partner});
            if ((g_eax & 0xFF) != 0) {
                wrf(kRandomA, vavodo_f32(guest_words::random_fraction(0x0009AF05)));
                wrf(kRandomB, vavodo_f32(guest_words::random_fraction(0x0009AF06)));
                vavodo_call_cdecl(sub_00099AB0, 0x0009AF07, {33 + k, partner});
                // Player and partner point at each other for the move.
                wr32(player + kPartnerMove, partner);
                wr32(partner + kPartnerMove, player);
                post(41, 0x0009AF08);
                g_ecx = partner + character::kInput;
                vavodo_call_args(sub_00053090, 0x0009AF09, {42});
                g_ecx = rd32(kBrain);
                vavodo_call_args(sub_00053AE0, 0x0009AF0A, {rd32(player + kPartnerMove)});
                const uint32_t mark = g_esp;
                // One block holds two 16-byte vectors: lift, which is (0, 0, 4, 0), and point,
                // which the next call fills for the camera view. The saved stack mark frees both.
                const uint32_t lift = vavodo_locals(32, 16), point = lift + 16;
                guest_words::put4(lift, 0, 0, vavodo_bits(kPairLift), 0);
                g_ecx = partner + game_object::kPosition;
                vavodo_call_args(sub_0001CB90, 0x0009AF0B, {point, lift});
                g_ecx = rd32(player_state::kCameraView);
                vavodo_call_args(sub_00069310, 0x0009AF0C, {k, kPairTimeBits, point});
                vavodo_locals_release(mark);
                // The link now runs from partner to player only. Until the player's link is set
                // again, button 11 finds no partner and falls back to action 3.
                wr32(partner + character::kLinkedCharacter, player);
                wr32(player + character::kLinkedCharacter, 0);
            }
            wr32(kPartnerStage, 0);
            wrf(kPartnerTimer, 0.0f);
        }
    }
    // Also reached when the stage, timer or upgrade test fails; the stage and timer then keep
    // their values.
    if (!tried) {
        wr32(kActionQueue, 0);
        action(3, 0x0009AF0D);
    }
    face_ahead(0x0009AF0E);
    wr8(kSteered, 1);
    answer_zero();
}
