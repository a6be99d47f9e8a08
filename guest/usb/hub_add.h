// The hub class driver's add-device routine. The hub class driver record
// names it by an address of the game's image that no table row holds, so
// the hub class start-up binds that address to this body and the
// enumerator's bind step, the routine's one caller, runs it there.
#pragma once
#include <cstdint>

namespace usb {

// The hub class driver record among the class-driver table's four (the one
// whose start-up is the hub class start-up) names its add routine at +8;
// that address is bound, or none without the record.
void bind_hub_add();

// The bound address, 0 when none.
uint32_t hub_add_address();

// Guest convention: (node), pops 4. A free HubRecord is taken for the node
// and the hub's configuration descriptor read, timed by the hub timer; with
// none free the start is reported failed.
void hub_add_device();

}  // namespace usb
