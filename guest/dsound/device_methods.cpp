// The device's own routines: the effects-image location, downloading an
// effects image to the processor, one mix bin's headroom, and running the
// library's deferred work (with the global entry the game calls for it).
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// DSoundDevice fields.
const uint32_t kDeviceSettings = 8, kDeviceApu = 12;
// DSoundSettings: the location pair (0xFFFFFFFF: no effect there), the
// headroom bytes per mix bin.
const uint32_t kLocationFirst = 0x0C, kLocationSecond = 0x10, kHeadrooms = 0x14;
const uint32_t kNoLocation = 0xFFFFFFFF;
// ApuManager: the effects image object, and the flags whose bit 0 says a
// downloaded image is in use.
const uint32_t kManagerImage = 0x14, kManagerFlags = 0x320, kImageLoaded = 1;

// The location pair from a caller's record {first, second}, or "none" for a
// null record; the second word stored.
uint32_t set_location(uint32_t settings, uint32_t location) {
    const uint32_t first = location != 0 ? rd32(location) : kNoLocation;
    const uint32_t second = location != 0 ? rd32(location + 4) : kNoLocation;
    wr32(settings + kLocationFirst, first);
    wr32(settings + kLocationSecond, second);
    return second;
}

}  // namespace

// Set the effects-image location; ecx = the settings, (location or 0).
// eax = the second word stored.
void sub_00128CFD() {
    g_eax = set_location(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// Download on the manager; ecx = the manager, (image, size, descriptor out).
// The image-loaded bit follows the status; the other flag bits stay.
void sub_00128C25() {
    const uint32_t manager = g_ecx, image = vavodo_arg(0), size = vavodo_arg(1), out = vavodo_arg(2);
    g_ecx = rd32(manager + kManagerImage);
    vavodo_call_args(sub_0012C207, 0x00128C26, {image, size, out});
    const uint32_t status = g_eax, flags = rd32(manager + kManagerFlags);
    wr32(manager + kManagerFlags,
         static_cast<int32_t>(status) < 0 ? flags & ~kImageLoaded : flags | kImageLoaded);
    g_eax = status;
    vavodo_ret(12);
}

// Download an effects image (device, image, size, location or 0, descriptor
// out). The location is stored before the download, so a failed download
// still leaves the new pair in place.
void sub_00128D76() {
    const uint32_t device = vavodo_arg(0), image = vavodo_arg(1), size = vavodo_arg(2), location = vavodo_arg(3),
                   out = vavodo_arg(4);
    locked_entry(0x00128D77, 0x00128D78, [&]() -> uint32_t {
        set_location(rd32(device + kDeviceSettings), location);
        g_ecx = rd32(device + kDeviceApu);
        vavodo_call_args(sub_00128C25, 0x00128D79, {image, size, out});
        return g_eax;
    });
    vavodo_ret(20);
}

// Headroom of one mix bin (device, bin, headroom: low byte). The bin is not
// checked: the game passes 0 to 30.
void sub_00128DDA() {
    const uint32_t device = vavodo_arg(0), bin = vavodo_arg(1), headroom = vavodo_arg(2);
    locked_entry(0x00128DDB, 0x00128DDC, [&]() -> uint32_t {
        wr8(rd32(device + kDeviceSettings) + kHeadrooms + bin, static_cast<uint8_t>(headroom));
        g_ecx = rd32(device + kDeviceApu);
        vavodo_call_args(sub_0012CA68, 0x00128DDD, {bin});
        return g_eax;
    });
    vavodo_ret(12);
}

// Run the deferred work (device); no status.
void sub_00128E39() {
    const uint32_t device = vavodo_arg(0);
    const uint8_t entered = lock_enter(0x00128E3A);
    if (rd32(kShutdownFlag) == 0) {
        g_ecx = rd32(device + kDeviceApu);
        vavodo_call(sub_0012C99C, 0x00128E3B);
    }
    lock_leave(entered, 0x00128E3C);
    vavodo_ret(4);
}

// The global work entry: runs the device's work when there is a device.
void sub_0012A146() {
    const uint8_t entered = lock_enter(0x0012A147);
    if (const uint32_t device = rd32(kDevicePointer)) vavodo_call_args(sub_00128E39, 0x0012A148, {device});
    lock_leave(entered, 0x0012A149);
    vavodo_ret();
}
