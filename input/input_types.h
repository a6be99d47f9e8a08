// Records the input layer hands around.
#pragma once
#include <cstddef>
#include <cstdint>

// The console's pad record: the first 22 bytes are the console's layout and
// what the game copies; host code passes 24-byte buffers whose last two bytes
// are always written as zero.
#pragma pack(push, 1)
struct xbox_pad_state {
    uint32_t packet;    // changes whenever the content may have changed
    uint16_t buttons;   // XPAD_* digital bits
    uint8_t analog[8];  // A, B, X, Y, Black, White, left trigger, right trigger
    int16_t lx, ly;     // left stick, right and up positive
    int16_t rx, ry;     // right stick
    uint16_t zero;
};
#pragma pack(pop)
static_assert(sizeof(xbox_pad_state) == 24 && offsetof(xbox_pad_state, zero) == 22);

enum : uint16_t {
    XPAD_DPAD_UP = 0x0001,
    XPAD_DPAD_DOWN = 0x0002,
    XPAD_DPAD_LEFT = 0x0004,
    XPAD_DPAD_RIGHT = 0x0008,
    XPAD_START = 0x0010,
    XPAD_BACK = 0x0020,
    XPAD_LS_CLICK = 0x0040,
    XPAD_RS_CLICK = 0x0080,
};

enum { XPAD_A, XPAD_B, XPAD_X, XPAD_Y, XPAD_BLACK, XPAD_WHITE, XPAD_LT, XPAD_RT };

// One host controller's raw state: the XInput gamepad layout and a packet number.
struct host_pad_state {
    uint16_t buttons;
    uint8_t lt, rt;
    int16_t lx, ly, rx, ry;
    uint32_t packet;
};
static_assert(sizeof(host_pad_state) == 16 && offsetof(host_pad_state, packet) == 12);

// Host button bits.
enum : uint16_t {
    HPAD_DPAD_UP = 0x0001,
    HPAD_DPAD_DOWN = 0x0002,
    HPAD_DPAD_LEFT = 0x0004,
    HPAD_DPAD_RIGHT = 0x0008,
    HPAD_START = 0x0010,
    HPAD_BACK = 0x0020,
    HPAD_LS_CLICK = 0x0040,
    HPAD_RS_CLICK = 0x0080,
    HPAD_LB = 0x0100,
    HPAD_RB = 0x0200,
    HPAD_A = 0x1000,
    HPAD_B = 0x2000,
    HPAD_X = 0x4000,
    HPAD_Y = 0x8000,
};

// The console's answer for a controller that is not connected.
constexpr uint32_t XPAD_NOT_CONNECTED = 1167;

// Device number of "no controller".
constexpr uint32_t PAD_NONE = 255;

// Writes one setting back to the settings file: (settings key, stored value).
typedef void (*mk_save_handler)(const char* key, const char* value);
