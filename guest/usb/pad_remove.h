// The controller class driver's remove-device routine. The class driver
// record names it by an address of the game's image that no table row
// holds, so the controller class start-up binds that address to this body
// and the USB core's remove path, the routine's one caller, runs it there.
#pragma once
#include <cstdint>

namespace usb {

// The controller class driver record among the class-driver table's four
// (the one whose start-up is the controller class start-up) names its
// remove routine at +12; that address is bound, or none without the record.
void bind_pad_remove();

// The bound address, 0 when none.
uint32_t pad_remove_address();

// Guest convention: (node), pops 4. The node's device entry is marked
// removed; its open record starts closing, or the entry is released when
// none is open.
void pad_remove_device();

}  // namespace usb
