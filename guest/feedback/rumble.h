// The controller rumble's guest globals: ten timed effect slots per port,
// the per-port enable bytes and the global override. Guest addresses;
// translated code and tests name them from here.
#pragma once
#include <cstdint>

namespace feedback {

// One effect: the motor it drives (0 or 1; another value occupies the slot
// but drives nothing), its time left and its level.
struct RumbleSlot {
    static constexpr uint32_t kMotor = 0x0;     // i32
    static constexpr uint32_t kTimeLeft = 0x4;  // f32 seconds; free when not above the floor
    static constexpr uint32_t kLevel = 0x8;     // f32
    static constexpr uint32_t kBytes = 12;
};

struct RumbleSlots {
    static constexpr uint32_t kBase = 0x001E6908;
    static constexpr uint32_t kPorts = 4;
    static constexpr uint32_t kSlotsPerPort = 10;
    static constexpr uint32_t kPortBytes = 120;
    static constexpr uint32_t slot(uint32_t port, uint32_t k) {
        return kBase + kPortBytes * port + RumbleSlot::kBytes * k;
    }
};

struct RumbleEnable {
    static constexpr uint32_t kPortBytes = 0x0018D23C;  // u8 per port
    static constexpr uint32_t kOverrideFlag = 0x0018D240;  // u8: nonzero routes the setter and reader to the override
    static constexpr uint32_t kOverride = 0x0018D241;      // u8: the enable byte of every port while the flag is 1
    static constexpr uint32_t port(uint32_t p) { return kPortBytes + p; }
};

// Image constants of the rumble, read where used.
struct RumbleConstants {
    static constexpr uint32_t kFloor = 0x0018AC58;         // f32: time and level floor
    static constexpr uint32_t kLongest = 0x001705E8;       // f32: longest duration
    static constexpr uint32_t kMotor1Weight = 0x001705F8;  // f32
    static constexpr uint32_t kCeiling = 0x0018AC38;       // f32: motor 0 weight and the stored level ceiling
    static constexpr uint32_t kCeilingTest = 0x0018AC48;   // f64
    static constexpr uint32_t kFloorTest = 0x001705F0;     // f64
};

}  // namespace feedback
