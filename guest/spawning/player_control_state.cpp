// The player control block's level-start reset (with the once-a-run
// registration of the tuning values and the two tweaks) and its one-line
// setters and getters.
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace player_state;

namespace {
constexpr uint32_t kRegistrationPending = 0x001B10A0;  // u8
constexpr uint32_t kMarkerTweak = 0x00174ECC, kMarkerEnabled = 0x001B1074;
constexpr uint32_t kFlagTweak = 0x00174D5C, kTweakFlag = 0x001B0C58;
constexpr uint32_t kCameraRecordBytes = 800;
constexpr uint32_t kLookResetRequest = 0x0043B190;
constexpr uint32_t kByte191 = 0x0043B191;
constexpr uint32_t kFeedbackRequest = 0x001B0C5C;
constexpr uint32_t kAttackMode = 0x001B1078;
constexpr uint32_t kAttackModeTested = 2, kDevAttack = 3;
constexpr uint32_t kZero = 0x0018AC58;

constexpr uint32_t kZeroBits = 0, kOneBits = 0x3F800000, kTwoBits = 0x40000000, kTwentyBits = 0x41A00000,
                   kMinusTwentyBits = 0xC1A00000, kFifteenBits = 0x41700000, kTenThousandBits = 0x461C4000;

// A tweak's dword, looked up twice as the game does; 0 when there is none.
bool tweak_set(uint32_t name, bool* set, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3AF0, ra, {name});
    if (g_eax == 0) return false;
    vavodo_call_cdecl(sub_000E3AF0, ra + 1, {name});
    *set = rd32(g_eax) != 0;
    return true;
}

void publish_float(uint32_t name, uint32_t variable, uint32_t low, uint32_t high, uint32_t step, uint32_t ra) {
    vavodo_call_cdecl(sub_000E4DC0, ra, {name, variable, low, high, step});
}

void register_tuning() {
    vavodo_call(sub_000D2370, 0x00097B13);
    vavodo_call_cdecl(sub_000E4D70, 0x00097B14, {0x00174EB4, g_eax, 0, 2, 1, 0, 0});
    const uint32_t two_step = vavodo_bits(0.025f);
    const uint32_t first[4][2] = {{0x00174EA4, 0x001B104C}, {0x00174E94, 0x001B1050}, {0x00174E80, 0x001B1054},
                                  {0x00174E6C, 0x001B1058}};
    for (const auto& v : first) publish_float(v[0], v[1], kZeroBits, kTwoBits, two_step, 0x00097B15);
    publish_float(0x00174E54, 0x001B105C, kZeroBits, kOneBits, vavodo_bits(0.005f), 0x00097B15);
    const uint32_t second[4][2] = {{0x00174E44, 0x001B1064}, {0x00174E34, 0x001B1068}, {0x00174E20, 0x001B106C},
                                   {0x00174E0C, 0x001B1070}};
    for (const auto& v : second) publish_float(v[0], v[1], kZeroBits, kTwoBits, two_step, 0x00097B15);
    vavodo_call_cdecl(sub_000E4E00, 0x00097B16, {0x00174DE0, 0x0043B217});
    publish_float(0x00174DBC, 0x0043B218, kMinusTwentyBits, kTwentyBits, kOneBits, 0x00097B15);
    publish_float(0x00174D98, 0x0043B21C, kMinusTwentyBits, kTwentyBits, kOneBits, 0x00097B15);
    publish_float(0x00174D74, 0x001B1060, kZeroBits, kTwentyBits, kOneBits, 0x00097B15);
}
}  // namespace

// (): the control block reset for a level (the tuning registered the first
// time); eax the new camera record, 0 when the pool gave none; pops 0.
void sub_00097B10() {
    if (rd8(kRegistrationPending) != 0) {
        bool set = false;
        if (tweak_set(kMarkerTweak, &set, 0x00097B11) && set) wr8(kMarkerEnabled, 1);
        register_tuning();
        if (tweak_set(kFlagTweak, &set, 0x00097B17)) wr8(kTweakFlag, set ? 1 : 0);
        wr8(kRegistrationPending, 0);
    }
    wr32(kPlayer, 0);
    vavodo_call_cdecl(sub_000E6B50, 0x00097B19, {kCameraRecordBytes});
    uint32_t record = 0;
    if (g_eax != 0) {
        g_ecx = g_eax;
        vavodo_call(sub_00068700, 0x00097B1A);
        record = g_eax;
    }
    wr32(kCameraView, record);
    for (uint32_t a = 0x0043B0E8; a <= 0x0043B0F4; a += 4) wr32(a, 0);
    wr8(0x0043B104, 0);
    wr8(0x0043B111, 0);
    wr32(0x0043B0E0, 0);
    wr8(0x0043B158, 0);
    wr8(0x0043B110, 0);
    wr8(0x0043B1C0, 0);
    wr32(0x0043B1D4, 0);
    wr32(0x0043B210, 0);
    wr8(kLookResetRequest, 0);
    wr32(0x0043B168, 0);
    wr32(0x0043B0FC, 0);
    wr8(0x0043B0E4, 1);
    wr32(0x0043B150, 0);
    wr32(0x0043B10C, 0);
    wr32(0x0043B108, 0);
    wr32(0x0043B100, 0);
    wr32(0x0043B3A4, 0);
    wr32(0x0043B3A8, 0);
    wr32(0x0043B3AC, 0);
    wr32(0x0043B3B0, kOneBits);
    wr32(0x0043B1C4, kTwentyBits);
    wr32(0x0043B1C8, kFifteenBits);
    wr8(0x0043B112, 1);
    wr32(0x001B0C60, kOneBits);
    wr32(0x0043B0F8, 0);
    wr32(0x001B0C40, kTenThousandBits);
    g_eax = record;
    vavodo_ret();
}

// (byte b): the byte at 0x43B191 = b; al b; the caller pops.
void sub_000982E0() {
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    wr8(kByte191, b);
    vavodo_set_al(b);
    vavodo_ret();
}

// (): the look baseline reset asked for; pops 0.
void sub_00098470() {
    wr8(kLookResetRequest, 1);
    vavodo_ret();
}

// (index): the controller feedback request; eax index; the caller pops.
void sub_00098480() {
    g_eax = vavodo_arg(0);
    wr32(kFeedbackRequest, g_eax);
    vavodo_ret();
}

// (): no controller feedback request; pops 0.
void sub_00098490() {
    wr32(kFeedbackRequest, 0xFFFFFFFF);
    vavodo_ret();
}

// (): eax 1 in attack mode 2, else 0; ecx the mode; pops 0.
void sub_00098970() {
    g_ecx = rd32(kAttackMode);
    g_eax = g_ecx == kAttackModeTested ? 1 : 0;
    vavodo_ret();
}

// (): attack mode 3; pops 0.
void sub_00098980() {
    wr32(kAttackMode, kDevAttack);
    vavodo_ret();
}

// (): x87 the image's zero; pops 0.
void sub_00098460() {
    vavodo_fpush(rdf(kZero));
    vavodo_ret();
}

// (value): eax value; the caller pops.
void sub_000987E0() {
    g_eax = vavodo_arg(0);
    vavodo_ret();
}
