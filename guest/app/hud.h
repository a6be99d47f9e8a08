// The play screen's HUD: 21 components, each a group of 220-byte
// MenuElements (HUD items) with a show flag and an entry in the group table
// the per-frame draw walks; the HUD picture table, the HUD globals and the
// level status block the HUD reads every frame. The co-op HUD and the
// alternative HUD of the modifications read and change these around the
// draw, so every address and offset is binding.
#pragma once
#include <cstdint>

#include "guest/app/menu_element.h"

namespace app {

struct HudComponent {
    uint32_t live;      // first item of the live group
    uint32_t items;     // items in the group
    uint32_t templ;     // the game image's template, copied at level start
};

struct Hud {
    static constexpr uint32_t kComponents = 21;
    static constexpr HudComponent kGroups[kComponents] = {
        {0x4A0398, 27, 0x1B2110}, {0x4A3D80, 16, 0x1B3848}, {0x4A8C78, 5, 0x1B4608}, {0x4A79C8, 5, 0x1B4A58},
        {0x4A5A58, 5, 0x1B4EA8},  {0x4A55E8, 5, 0x1B52F8},  {0x4A5148, 5, 0x1B5748}, {0x4A7E68, 5, 0x1B5B98},
        {0x4A5EB0, 5, 0x1B5FE8},  {0x4A3300, 5, 0x1B6438},  {0x4A6308, 11, 0x1B6888}, {0x4A4B40, 7, 0x1B7808},
        {0x4A1AD8, 5, 0x1B7E10},  {0x4A26E8, 7, 0x1B7200},  {0x4A3778, 7, 0x1B8A20}, {0x4A72D0, 7, 0x1B9028},
        {0x4A1F28, 9, 0x1B8260},  {0x4A2CF0, 7, 0x1B9630},  {0x4A78D8, 1, 0x1BAA00}, {0x4A6CC0, 7, 0x1B9C38},
        {0x4A84B8, 9, 0x1BA240},
    };
    static constexpr uint32_t item(uint32_t component, uint32_t n) {
        return kGroups[component].live + MenuElement::kBytes * n;
    }

    static constexpr uint32_t kGroupTable = 0x1BAAE4;  // 21 x {first item, items drawn, unused}
    static constexpr uint32_t kGroupEntryBytes = 12;
    static constexpr uint32_t kShowFlags = 0x4A559C;   // 21 bytes
    static constexpr uint32_t kPictures = 0x4A82C0;    // 114 texture records, 0 = none
    static constexpr uint32_t kPictureCount = 114;
    static constexpr uint32_t picture(uint32_t n) { return kPictures + 4 * n; }
    static constexpr uint32_t kBarPicture = 7;         // the plain bar picture

    // Words the script setters store that no HUD routine reads.
    static constexpr uint32_t kScriptWordA = 0x4A0390, kScriptWordB = 0x4A32F8, kScriptWordC = 0x4A82B4,
                              kScriptWordD = 0x4A6CBC, kScriptWordE = 0x4A79C0;

    // Component 10: counter bar with eight marks.
    static constexpr uint32_t kCounterShown = 0x4A72C4, kCounterBlinkPeriod = 0x4A72C8, kCounterValue = 0x4A79B8,
                              kCounterTarget = 0x4A7E3C, kCounterBlinkTimer = 0x4A32F4, kCounterReached = 0x4A3774;
    static constexpr uint32_t kFirstMark = 3;  // component 10's items 3 to 10
    static constexpr int32_t kCounterBarWidth = 128;
    // Component 11: villagers.
    static constexpr uint32_t kVillagersLeft = 0x4A55BC, kVillagerFlash = 0x4A6CA4;
    // Component 12: pulsing state indicator.
    static constexpr uint32_t kIndicatorForced = 0x4A6CB8, kIndicatorState = 0x4A1ACC,
                              kIndicatorPulse = 0x4A1AD0, kIndicatorSeenA = 0x4A1F24, kIndicatorSeenB = 0x4A55B4;
    // Component 13: countdown pie.
    static constexpr uint32_t kCountdownLeft = 0x4A1AD4, kCountdownFull = 0x4A5594, kCountdownCount = 0x4A32FC;
    // Gauges (14 to 17, 19, 20).
    static constexpr uint32_t kGaugeFlash = 0x4A374C, kGaugeMax = 0x4A5EA4, kGaugeCurrent = 0x4A62FC,
                              kGaugePrevious = 0x4A7E14;
    // Component 18: progress number.
    static constexpr uint32_t kProgressNumber = 0x4A6300, kProgressPrevious = 0x4A84B0,
                              kProgressChangeTimer = 0x4A6C7C;
    // Tracked character panels (components 2 to 9), per i 0..7.
    static constexpr uint32_t blink_period(uint32_t i) { return 0x4A3754 + 4 * i; }
    static constexpr uint32_t alert_timer(uint32_t i) { return 0x4A55C0 + 4 * i; }
    static constexpr uint32_t flash_timer(uint32_t i) { return 0x4A5A34 + 4 * i; }
    static constexpr uint32_t panel_max(uint32_t i) { return 0x4A6C84 + 4 * i; }
    static constexpr uint32_t panel_previous(uint32_t i) { return 0x4A7E1C + 4 * i; }
    static constexpr uint32_t panel_current(uint32_t i) { return 0x4A7E40 + 4 * i; }
    static constexpr uint32_t panel_blink(uint32_t i) { return 0x4A8490 + 4 * i; }
    // Hero health bar (component 0).
    static constexpr uint32_t kHealthShown = 0x4A55E0, kHealthExtraWidth = 0x4A55E4, kHealthMax = 0x4A5EA8,
                              kHealthPrevious = 0x4A84B4, kHealthSeen = 0x4A82BC, kHealthGainTimer = 0x4A8488,
                              kHealthFlashTimer = 0x4A90C8;
    // Experience bar, popups and meter dial (component 1).
    static constexpr uint32_t kExperienceSpan = 0x4A3750, kKindPopupTimer = 0x4A5598, kMovePopupTimer = 0x4A55B8,
                              kLevelUpTimer = 0x4A79B4, kExperiencePrevious = 0x4A7E18, kExperienceShown = 0x4A848C,
                              kMovePopup = 0x1BABE4;  // three words
    static constexpr uint32_t kKindPopupTime = 0x17B568;  // f32: the coloured popup's length
    static constexpr uint32_t kLevelUpTime = 0x17B560;    // f32: the level-up pictures' length
    static constexpr uint32_t kLevelUpBlink = 0x18AC48;   // f64: the blink's period
    static constexpr uint32_t kLevelUpShift = 0x17B67C, kLevelUpShrink = 0x17B678;  // f32: the zoom
    static constexpr uint32_t kExperienceBarLength = 0x173C3C;  // f32: the full bar's height
    static constexpr uint32_t kMoveNames = 0x1BABE0;      // 16 bytes a move: text ids at +4, +8, +12
    static constexpr uint32_t kMovePopupTime = 0x17B578;  // f32: the special-move name's length
    // f32: where the popups slide from and the icon's size.
    static constexpr uint32_t kPopupIconSize = 0x1711F8, kPopupIconX = 0x1707E4, kPopupIconY = 0x17B608,
                              kPopupTextX = 0x17B610, kPopupTextSlide = 0x17B614, kPopupTextY = 0x17B60C,
                              kMoveTextX = 0x17B638, kMoveTextSlideX = 0x17B63C, kMoveTextY = 0x17B630,
                              kMoveTextSlideY = 0x17B634;
    static constexpr uint32_t kMeter = 0x4A6C80, kMeterPrevious = 0x4A7E60, kMeterGlow = 0x4A79BC,
                              kMeterScale = 0x4A82B8;
    // The frame: fade, drawing switch, blink clock, letterbox, the full pie angle.
    static constexpr uint32_t kFade = 0x4A6CA8;         // 16-byte screen fade
    static constexpr uint32_t kDrawing = 0x4A8C74;      // byte: 1 draws the groups
    static constexpr uint32_t kBlinkClock = 0x4A90C4;
    static constexpr uint32_t kLetterboxLeft = 0x4A90CC, kLetterboxDuration = 0x4A90D0, kLetterboxState = 0x1BAE60;
    static constexpr uint32_t kFullPie = 0x4A90D4;

    enum Letterbox : uint32_t { kComingIn, kGoingOut, kIn, kOff };
    static constexpr uint32_t kLetterboxHeight = 0x17B658;  // f32: the bars' full height
    static constexpr uint32_t kLetterboxInHeight = 51;      // the bars' height once in

    static constexpr uint32_t kDrawingName = 0x17B65C;    // the drawing switch's published name
    static constexpr uint32_t kLetterboxTime = 0x17B554;  // f32: the duration at level start
    static constexpr uint32_t kBlinkPeriod = 0x17B57C;    // f32: the blink clock's restart
    static constexpr uint32_t kMeterStartAngle = 0x17B600;  // f64: taken off the dial's start angle
    static constexpr uint32_t kPictureType = 350;         // resource type of the HUD pictures
    static constexpr uint32_t kCopyOrder[kComponents] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                         13, 11, 12, 16, 14, 15, 19, 17, 18, 20};

    static constexpr uint32_t kFrameTime = 0x4B8BA0;    // f32: this frame's seconds
    static constexpr uint32_t kAlertTime = 0x17B564;    // f32: a new panel's alert
    static constexpr uint32_t kAlertSound = 2700;

    static constexpr uint32_t kFlashTime = 0x17B558;    // f32: a gauge's flash after a drop
    static constexpr uint32_t kHalf = 0x18AC34;         // f32
    static constexpr uint32_t kAlphaScale = 0x170458;   // f32: 255 for a full alpha

    static constexpr uint32_t kLowHealth = 0x172340;    // f64: the share of the maximum that blinks
    static constexpr int32_t kPanelBarWidth = 42;
    static constexpr uint32_t kHealthBarLength = 0x17B584;  // f32: the bar without upgrades
    static constexpr uint32_t kHealthFillShare = 0x17B580;  // f32: the fill's alpha per pixel
    static constexpr int32_t kHealthRowWidth = 181;         // past it the bar goes on in item 9
    static constexpr uint32_t kCounterGainTime = 0x17B55C;  // f32: the counter's gain flash

    // Image constants.
    static constexpr uint32_t kZero = 0x18AC58;   // f32 every HUD timer is compared with
    static constexpr uint32_t kOne = 0x18AC38;    // f32
    static constexpr uint32_t kStartAngleFactor = 0x170580;
    static constexpr uint32_t kPulseStart = 0x17B56C;
    static constexpr uint32_t kProgressChangeTime = 0x17B570;
};

// The level status block: the player's and current hero's values, a gauge
// over up to three characters and an ordered list of eight tracked
// characters whose fields each lie at their own address.
struct LevelStatus {
    static constexpr uint32_t kPlayerHealth = 0x4ACB80, kPlayerMaxHealth = 0x4ACB14;
    static constexpr uint32_t kPlayerValueA = 0x4ACBB0, kPlayerValueB = 0x4ACB7C;  // +0x304, +0x306 widened
    static constexpr uint32_t kHeroWord = 0x4ACB84;          // HeroProgress +0x080; -1 after reset
    static constexpr uint32_t kUpgradePoints = 0x4ACB3C;     // level experience + banked points
    static constexpr uint32_t kExperienceTotal = 0x4ACAFC;   // level experience + banked total
    static constexpr uint32_t kRefreshed = 0x4ACB6C;         // 100000 once refreshed
    static constexpr uint32_t kGauge[3] = {0x4ACB34, 0x4ACB38, 0x4ACB54};
    static constexpr uint32_t kGaugeHealth = 0x4ACAF8, kGaugeMaxHealth = 0x4ACB94;
    static constexpr uint32_t kEntries = 8;
    static constexpr uint32_t kInUse[kEntries] = {0x4ACB70, 0x4ACB40, 0x4ACB71, 0x4ACB48,
                                                  0x4ACB78, 0x4ACB90, 0x4ACB49, 0x4ACBB8};  // bytes
    static constexpr uint32_t kCharacter[kEntries] = {0x4ACBAC, 0x4ACBA0, 0x4ACB24, 0x4ACB98,
                                                      0x4ACB9C, 0x4ACB8C, 0x4ACB58, 0x4ACB1C};
    static constexpr uint32_t kName[kEntries] = {0x4ACAF4, 0x4ACB44, 0x4ACB10, 0x4ACB08,
                                                 0x4ACB88, 0x4ACB0C, 0x4ACAF0, 0x4ACB2C};
    static constexpr uint32_t kHealth[kEntries] = {0x4ACB50, 0x4ACB28, 0x4ACB64, 0x4ACB04,
                                                   0x4ACB5C, 0x4ACB60, 0x4ACB4C, 0x4ACBA8};
    static constexpr uint32_t kMaxHealth[kEntries] = {0x4ACB68, 0x4ACB74, 0x4ACB18, 0x4ACBA4,
                                                      0x4ACB20, 0x4ACB00, 0x4ACB30, 0x4ACBB4};
    static constexpr uint32_t kListChanged = 0x4ACB41;       // byte: a removal moved entries down

    static constexpr uint32_t kPlayer = 0x43B15C;            // the player character
    static constexpr uint32_t kHealthSlot = 38 * 4, kMaxHealthSlot = 41 * 4;
    // HeroProgress words beside the ones game_progress.h names.
    static constexpr uint32_t kHeroWordField = 0x080, kHeroBankedTotal = 0x06C;
};

}  // namespace app
