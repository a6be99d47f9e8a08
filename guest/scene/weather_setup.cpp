// Weather set-up at level start: the particle lists sized for the world's
// weather kind, the parameters from the image, and the storm reset.
#include "guest/scene/weather.h"
#include "runtime/vavodo.h"

namespace {

using scene::WeatherState;

uint32_t allocate(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E6B50, return_address, {bytes});
    return g_eax;
}

// An empty list has its end at its base. Spawning and removal each move one place between free and
// used, so their sum stays at the capacity given here.
void open_list(const scene::WeatherList& list, uint32_t bytes, uint32_t free, uint32_t return_address) {
    const uint32_t block = allocate(bytes, return_address);
    wr32(list.base, block);
    wr32(list.end, block);
    wr32(list.free, free);
    wr32(list.used, 0);
}

// Only the four words are cleared and no block is released. With used at zero the render pass and
// the vertex builders skip the list.
void close_list(const scene::WeatherList& list) {
    wr32(list.base, 0);
    wr32(list.end, 0);
    wr32(list.free, 0);
    wr32(list.used, 0);
}

void set_up_sprites() {
    vavodo_call(sub_00044180, 0x0004C261);
    wr32(WeatherState::kSpriteEntry, g_eax);
    vavodo_call(sub_000441B0, 0x0004C262);
    wr32(WeatherState::kSecondEntry, g_eax);
    // 0x1800 bytes are 128 drops of 48 bytes; the free count has to match the block's size, and
    // also the capacity the spawner compares with for this kind.
    open_list(WeatherState::kDrops, 0x1800, 128, 0x0004C263);
    open_list(WeatherState::kSecondDrops, 0x1800, 128, 0x0004C264);
    wr32(WeatherState::kDropInterval, rd32(0x001712B4));
    wr32(WeatherState::kDropSpeed, rd32(0x001712B8));
    // The alphas go through their setter, which clamps them to the image's zero and one bounds;
    // the interval, speed and area words around them are stored as they are.
    vavodo_call_cdecl(sub_0004B890, 0x0004C265, {rd32(0x00171290), rd32(0x00171294)});
    wr32(WeatherState::kSecondInterval, rd32(0x001712BC));
    wr32(WeatherState::kSecondUnread, rd32(0x001712C0));
    wr32(WeatherState::kSpawnArea, rd32(0x001712B0));
    close_list(WeatherState::kSplashes);
    wr32(WeatherState::kStreakBuffer, 0);
    wr32(WeatherState::kSplashBuffer, 0);
    // 0xA00 bytes hold 128 sprites of one 20-byte vertex each, the same limit the sprite builder's
    // walk uses.
    wr32(WeatherState::kSpriteBuffer, allocate(0xA00, 0x0004C266));
}

void set_up_streaks() {
    wr32(WeatherState::kSpriteEntry, 0);
    wr32(WeatherState::kSecondEntry, 0);
    // 0x12000 bytes are 1536 drops of 48 bytes, and the 0x1600 of the splash list are 128 elements
    // of 44 bytes.
    open_list(WeatherState::kDrops, 0x12000, 1536, 0x0004C267);
    open_list(WeatherState::kSplashes, 0x1600, 128, 0x0004C268);
    wr32(WeatherState::kDropInterval, rd32(0x00171288));
    wr32(WeatherState::kDropSpeed, rd32(0x0017128C));
    vavodo_call_cdecl(sub_0004B890, 0x0004C269, {rd32(0x00171290), rd32(0x00171294)});
    wr32(WeatherState::kSplashInterval, rd32(0x00171298));
    // This setter also derives the alpha change per unit of time from the two values, so writing
    // the alpha words directly would leave that step stale.
    vavodo_call_cdecl(sub_0004B910, 0x0004C26A, {rd32(0x0017129C), rd32(0x001712A0)});
    {
        // The fall direction comes back through a 16-byte local; the callee's
        // pops are not known, so the stack is taken back to the mark.
        const uint32_t mark = g_esp;
        const uint32_t local = vavodo_locals(16, 4);
        vavodo_push32(local);
        vavodo_call(sub_00043F40, 0x0004C26B);
        // The vector is copied out before the release, because eax can point into the local.
        scene::copy_vector(WeatherState::kFallDirection, g_eax);
        vavodo_locals_release(mark);
    }
    // The drop spawners take this direction instead of the fall direction when their selector word
    // is 3.
    scene::copy_vector(WeatherState::kAltDirection, scene::WeatherImage::kAltBase);
    wr32(WeatherState::kSpawnArea, rd32(0x00171284));
    close_list(WeatherState::kSecondDrops);
    // Each of the 1536 streaks needs two 16-byte vertices, 32 bytes in all, which makes 0xC000.
    wr32(WeatherState::kStreakBuffer, allocate(0xC000, 0x0004C26C));
    // 128 splashes of at most 8 points give 1024 vertices of 20 bytes, or 0x5000. Raising the
    // spawner's point count means enlarging this buffer.
    wr32(WeatherState::kSplashBuffer, allocate(0x5000, 0x0004C26D));
    wr32(WeatherState::kSpriteBuffer, 0);
}

}  // namespace

// (): no result used; pops 0.
void sub_0004C260() {
    // Set-up goes on if either query gives non-zero. When both give zero, nothing is written and
    // the weather words keep their former values.
    vavodo_call(sub_00043C00, 0x0004C26E);
    if (g_eax == 0) {
        vavodo_call(sub_00043C20, 0x0004C26F);
        if (g_eax == 0) {
            vavodo_ret();
            return;
        }
    }
    vavodo_call(sub_00043C40, 0x0004C270);
    const uint32_t kind = g_eax;
    // Any kind is stored, but only 0 and 1 open lists; the colour, flags and scripted point below
    // are set for every kind.
    wr32(WeatherState::kKind, kind);
    if (kind == 1) set_up_sprites();
    else if (kind == 0) set_up_streaks();
    vavodo_call_cdecl(sub_0004B9B0, 0x0004C271, {rd32(0x001712A4), rd32(0x001712A8), rd32(0x001712AC)});
    wr32(WeatherState::kUnread, rd32(0x001712C4));
    // With the flag at 1 new drops take the plain path in spawn_drop: wind added once and a life
    // measured to the ground.
    wr32(WeatherState::kNoFlash, 1);
    wr32(WeatherState::kScriptedOn, 0);
    // The loop steps in bytes over x, y and z of both vectors; their w words get 1.0 afterwards.
    for (uint32_t i = 0; i < 12; i += 4) {
        wr32(WeatherState::kScriptedPoint + i, 0);
        wr32(WeatherState::kPreviousCamera + i, 0);
    }
    wr32(WeatherState::kScriptedPoint + 12, scene::kOneBits);
    wr32(WeatherState::kPreviousCamera + 12, scene::kOneBits);
    wr32(WeatherState::kDropAccumulator, 0);
    vavodo_call_cdecl(sub_000E4E00, 0x0004C272, {scene::kWeatherDrawSwitchName, scene::kWeatherDrawSwitch});
    vavodo_ret();
}
void sub_0004C25F() { vavodo_jump(sub_0004C260); }

// (): the storm's reset values; pops 0.
void sub_0004D940() {
    using scene::StormState;
    wr32(StormState::kSwingPhase, 0);
    wr32(StormState::kStrengthPhase, 0);
    wr32(StormState::kSpeedFactor, scene::kOneBits);
    // Zero strength makes the wind factor in spawn_drop zero, so new drops keep their base
    // direction until the strength is raised.
    wr32(StormState::kStrength, 0);
    wr32(StormState::kBaseDirection + 0, scene::kOneBits);
    wr32(StormState::kBaseDirection + 4, 0);
    wr32(StormState::kBaseDirection + 8, 0);
    wr32(StormState::kBaseDirection + 12, scene::kOneBits);
    for (uint32_t i = 0; i < 12; i += 4) wr32(StormState::kWind + i, 0);
    wr32(StormState::kWind + 12, scene::kOneBits);
    wr32(StormState::kMode, 1);
    wr32(StormState::kFlashTint, 0x3F19999A);
    wr32(StormState::kFlashLevel, 0);
    wr32(StormState::kFlashRunning, 0);
    vavodo_ret();
}
