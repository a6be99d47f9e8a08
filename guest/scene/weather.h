// The level's weather effect: its particle lists and parameters
// (WeatherState), the storm that turns the wind and drives the screen flash
// (StormState), the particle layouts and the image constants the weather code
// reads. Guest addresses throughout.
#pragma once
#include <cstdint>

#include "guest/scene/view_math.h"
#include "runtime/vavodo.h"

namespace scene {

// One particle list: four header words that are not adjacent.
struct WeatherList {
    uint32_t free, used, base, end;
    uint32_t element_bytes;
    uint32_t capacity;  // the most the set-up ever sizes it for
};

struct WeatherState {
    static constexpr uint32_t kDropAccumulator = 0x0040F818;
    static constexpr WeatherList kDrops = {0x0040F830, 0x0040F834, 0x0040F848, 0x0040F84C, 48, 1536};
    static constexpr WeatherList kSplashes = {0x0040F850, 0x0040F854, 0x0040F868, 0x0040F86C, 44, 128};
    static constexpr WeatherList kSecondDrops = {0x0040F870, 0x0040F874, 0x0040F880, 0x0040F884, 48, 128};
    static constexpr uint32_t kDropInterval = 0x0040F838;
    static constexpr uint32_t kDropSpeed = 0x0040F83C;
    static constexpr uint32_t kDropHeadAlpha = 0x0040F840;
    static constexpr uint32_t kDropTailAlpha = 0x0040F844;
    static constexpr uint32_t kSplashInterval = 0x0040F858;
    static constexpr uint32_t kSplashStartAlpha = 0x0040F85C;
    static constexpr uint32_t kSplashEndAlpha = 0x0040F860;
    static constexpr uint32_t kSplashAlphaStep = 0x0040F864;
    static constexpr uint32_t kSecondInterval = 0x0040F878;
    static constexpr uint32_t kSecondUnread = 0x0040F87C;
    static constexpr uint32_t kSpawnArea = 0x0040F888;
    static constexpr uint32_t kUnread = 0x0040F88C;
    static constexpr uint32_t kRed = 0x0040F890;
    static constexpr uint32_t kGreen = 0x0040F894;
    static constexpr uint32_t kBlue = 0x0040F898;
    static constexpr uint32_t kNoFlash = 0x0040F89C;
    static constexpr uint32_t kKind = 0x0040F8A0;
    static constexpr uint32_t kSpriteEntry = 0x0040F8A4;   // kind 1: its +0x2C is the texture
    static constexpr uint32_t kSecondEntry = 0x0040F8A8;
    static constexpr uint32_t kScriptedOn = 0x0040F8AC;
    static constexpr uint32_t kScriptedPoint = 0x0040F8B0;  // 4 x f32
    static constexpr uint32_t kFallDirection = 0x0040F8C0;  // 4 x f32
    static constexpr uint32_t kAltDirection = 0x0040F8D0;   // 4 x f32
    static constexpr uint32_t kPreviousCamera = 0x0040F8E0; // 4 x f32
    static constexpr uint32_t kStreakBuffer = 0x0040F8F0;
    static constexpr uint32_t kSplashBuffer = 0x0040F8F4;
    static constexpr uint32_t kSpriteBuffer = 0x0040F8F8;
    // Static locals of single routines.
    static constexpr uint32_t kSplashRing = 0x0040F910;      // 4x4 rotation, built once
    static constexpr uint32_t kSplashRingGuard = 0x0040F950;
    static constexpr uint32_t kDropSelector = 0x0040F954;    // 3 selects the alternate direction
    static constexpr uint32_t kSplashUp = 0x0040F958;        // built once, not read
    static constexpr uint32_t kSplashUpGuard = 0x0040F968;
    static constexpr uint32_t kSecondSelector = 0x0040F96C;
    static constexpr uint32_t kSplashAccumulator = 0x0040F970;
    static constexpr uint32_t kSecondAccumulator = 0x0040F974;
    static constexpr uint32_t kUp = 0x0040F978;
    static constexpr uint32_t kUpGuard = 0x0040F988;
};

// The byte the draw functions test; published in the debug value tree.
constexpr uint32_t kWeatherDrawSwitch = 0x0018D7E8;
constexpr uint32_t kWeatherDrawSwitchName = 0x001712CC;

struct WeatherDrop {
    static constexpr uint32_t kPosition = 0x00;
    static constexpr uint32_t kDirection = 0x10;
    static constexpr uint32_t kSpeed = 0x20;
    static constexpr uint32_t kAge = 0x28;
    static constexpr uint32_t kLife = 0x2C;
    static constexpr uint32_t kBytes = 48;
};

struct WeatherSplash {
    static constexpr uint32_t kCentre = 0x00;
    static constexpr uint32_t kAge = 0x10;
    static constexpr uint32_t kSpread = 0x14;
    static constexpr uint32_t kPoints = 0x18;
    static constexpr uint32_t kOffset = 0x1C;
    static constexpr uint32_t kUnreadOne = 0x28;
    static constexpr uint32_t kBytes = 44;
};

struct StormState {
    static constexpr uint32_t kPhaseLimit = 0x0040F994;
    static constexpr uint32_t kSwingPhase = 0x0040F9A8;
    static constexpr uint32_t kStrengthPhase = 0x0040F9AC;
    static constexpr uint32_t kSpeedFactor = 0x0040F9B0;
    static constexpr uint32_t kStrength = 0x0040F9B4;
    static constexpr uint32_t kBaseDirection = 0x0040F9B8;  // 4 words
    static constexpr uint32_t kWind = 0x0040F9C8;           // 4 words
    static constexpr uint32_t kMode = 0x0040F9D8;
    static constexpr uint32_t kFlashTint = 0x0040F9DC;
    static constexpr uint32_t kFlashLevel = 0x0040F9E0;
    static constexpr uint32_t kFlashRunning = 0x0040F9E4;
};

// Image floats the weather code reads where it uses them.
struct WeatherImage {
    static constexpr uint32_t kZero = 0x0018AC58;
    static constexpr uint32_t kOne = 0x0018AC38;
    static constexpr uint32_t kHalf = 0x0018AC34;
    static constexpr uint32_t kHeightMargin = 0x0018AC9C;
    static constexpr uint32_t kFlashSpeedFactor = 0x00170590;
    static constexpr uint32_t kColourScale = 0x00170458;
    static constexpr uint32_t kSplashDuration = 0x0017126C;
    static constexpr uint32_t kSplashPointSize = 0x00171270;
    static constexpr uint32_t kNearSplash = 0x00171274;  // squared distances
    static constexpr uint32_t kFarSplash = 0x00171278;
    static constexpr uint32_t kCentreDistance = 0x0017127C;
    static constexpr uint32_t kSpriteSize = 0x00171280;
    static constexpr uint32_t kAreaScale = 0x00171284;
    static constexpr uint32_t kIntervalScale = 0x00171288;
    static constexpr uint32_t kSpeedScale = 0x0017128C;
    static constexpr uint32_t kHeadAlphaScale = 0x00171290;
    static constexpr uint32_t kTailAlphaScale = 0x00171294;
    static constexpr uint32_t kAccumulatorCap = 0x001712C8;
    static constexpr uint32_t kSidewaysOffset = 0x001712E8;
    static constexpr uint32_t kAltBase = 0x0018D7EC;  // 4 x f32
    // Storm.
    static constexpr uint32_t kSwingRate = 0x001712FC;
    static constexpr uint32_t kStrengthRate = 0x001706A4;
    static constexpr uint32_t kFlashThreshold = 0x001712F4;
    static constexpr uint32_t kFlashGain = 0x001707A4;
    static constexpr uint32_t kFlashFade = 0x001712F8;
};

inline void copy_vector(uint32_t dst, uint32_t src) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(dst + i, rd32(src + i));
}

// The no-flash flag takes only 0 and 1: larger values are ignored.
inline void store_no_flash(uint32_t v) {
    if (v < 2) wr32(WeatherState::kNoFlash, v);
}

// A static local (0, 0, 1.0, 1.0) built the first time its owner runs.
inline void build_up_once(uint32_t guard, uint32_t vector) {
    if ((rd32(guard) & 1) != 0) return;
    wr32(guard, rd32(guard) | 1);
    wr32(vector + 0, 0);
    wr32(vector + 4, 0);
    wr32(vector + 8, kOneBits);
    wr32(vector + 12, kOneBits);
}

// Appends one element at a list's end and returns its address.
inline uint32_t append_element(const WeatherList& list) {
    const uint32_t e = rd32(list.end);
    wr32(list.end, e + list.element_bytes);
    wr32(list.free, rd32(list.free) - 1);
    wr32(list.used, rd32(list.used) + 1);
    return e;
}

}  // namespace scene
