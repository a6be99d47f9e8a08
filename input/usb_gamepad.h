// The emulated USB gamepad on the device controller's root-hub port: the
// console's own controller class (XID descriptor, 20-byte input reports,
// 6-byte rumble reports) answering the game's USB stack for player 1.
#pragma once
#include <cstdint>

// The 8-byte SETUP packet of a control transfer.
#pragma pack(push, 1)
struct usb_setup_packet {
    uint8_t request_type;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};
#pragma pack(pop)
static_assert(sizeof(usb_setup_packet) == 8);

// Bytes placed in `buffer` (0 for a request without data), or -1 for a STALL.
int usb_gamepad_control(const usb_setup_packet& setup, uint8_t* buffer, int room);
// 20 with the input report in `buffer`; 0 when `size` is below 20.
int usb_gamepad_report(uint8_t* buffer, int size);
// An output (rumble) report from the game.
void usb_gamepad_output(const uint8_t* data, int length);
// The address SET_ADDRESS gave.
uint32_t usb_gamepad_address();

// Tick count (lowest bit set) of the last pad report that went to the game.
extern uint32_t g_usb_report_ms;

// Tests only.
void usb_gamepad_reset_for_tests();
