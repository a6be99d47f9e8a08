// The play HUD frame: the level status refresh, the blink clock, each shown
// component's update (a new tracked character's panel announced with a
// sound), the letterbox's time and the fade's step. Caller-cleaned.
#include "guest/app/hud.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::LevelStatus;

namespace {

using Update = void (*)();

// `component` indexes the show flags, and `ra` is the tag handed to vavodo_call along with
// `update`, so each row carries its own.
struct ComponentUpdate {
    uint32_t component;
    Update update;
    uint32_t ra;
};

// Components 10 to 20 in the order the frame runs them.
const ComponentUpdate kLaterUpdates[] = {
    {10, sub_000CE110, 0x000CFC58}, {11, sub_000CE330, 0x000CFC59}, {12, sub_000CE470, 0x000CFC5A},
    {13, sub_000CE770, 0x000CFC5B}, {14, sub_000CED00, 0x000CFC5C}, {15, sub_000CEE90, 0x000CFC5D},
    {16, sub_000CE810, 0x000CFC5E}, {17, sub_000CE9C0, 0x000CFC5F}, {18, sub_000CF1B0, 0x000CFC60},
    {19, sub_000CF020, 0x000CFC61}, {20, sub_000CEB50, 0x000CFC62},
};

bool shown(uint32_t component) { return rd8(Hud::kShowFlags + component) != 0; }

}  // namespace

// ecx passed on to the level status refresh.
void sub_000CFC50() {
    // Nothing above touches ecx, so the caller's value reaches the refresh; keep this call first.
    vavodo_call(sub_000D3530, 0x000CFC51);
    const float dt = rdf(Hud::kFrameTime);

    // Counts down by the frame time. A clock below zero is subtracted from the period, so with a
    // period of 0.5, -0.02 becomes 0.52.
    float clock = vavodo_f32(static_cast<double>(rdf(Hud::kBlinkClock)) - dt);
    while (clock < rdf(Hud::kZero)) clock = vavodo_f32(static_cast<double>(rdf(Hud::kBlinkPeriod)) - clock);
    wr32(Hud::kBlinkClock, vavodo_bits(clock));

    if (shown(1)) {
        vavodo_call(sub_000175B0, 0x000CFC52);
        if ((g_eax & 0xFF) == 1) vavodo_call(sub_000CF9A0, 0x000CFC53);
    }
    // Entry i belongs to component 2 + i. Entries whose panel is already on are skipped, so the
    // sound and alert timer start only for a hidden one.
    for (uint32_t i = 0; i < LevelStatus::kEntries; i++) {
        if (shown(2 + i)) continue;
        vavodo_call_cdecl(sub_000D3440, 0x000CFC54, {i});
        if ((g_eax & 0xFF) == 0) continue;
        vavodo_call_cdecl(sub_000C3640, 0x000CFC55,
                          {Hud::kAlertSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
        wr32(Hud::alert_timer(i), rd32(Hud::kAlertTime));
    }
    if (shown(0)) vavodo_call(sub_000CCF30, 0x000CFC56);

    // Read once and cleared before the loop, so every entry gets the same value and a change
    // flagged during the calls is not wiped here.
    const uint8_t quiet = rd8(LevelStatus::kListChanged);
    if (quiet != 0) wr8(LevelStatus::kListChanged, 0);
    for (uint32_t i = 0; i < LevelStatus::kEntries; i++) vavodo_call_cdecl(sub_000CD650, 0x000CFC57, {i, quiet});

    // Each flag is read when its row comes up, so an update that hides a later component takes
    // effect in the same frame.
    for (const ComponentUpdate& u : kLaterUpdates)
        if (shown(u.component)) vavodo_call(u.update, u.ra);

    // The state moves on only once the time falls below zero; landing exactly on zero waits for
    // the next frame. The stored time is then held at zero.
    const float left = vavodo_f32(static_cast<double>(rdf(Hud::kLetterboxLeft)) - dt);
    wr32(Hud::kLetterboxLeft, vavodo_bits(left));
    if (left < rdf(Hud::kZero)) {
        wr32(Hud::kLetterboxLeft, 0);
        const uint32_t state = rd32(Hud::kLetterboxState);
        if (state == Hud::kGoingOut) wr32(Hud::kLetterboxState, Hud::kOff);
        if (state == Hud::kComingIn) wr32(Hud::kLetterboxState, Hud::kIn);
    }

    g_ecx = Hud::kFade;
    vavodo_call_args(sub_0003EC40, 0x000CFC63, {vavodo_bits(dt)});
    vavodo_ret();
}
