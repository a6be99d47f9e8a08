// Small routines of the stack's set-up: the configuration record's
// constructor, the class-driver lookup, an endpoint's periodic bus time and
// two bit tests.
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

// ecx UsbStackConfig; (entry count, table): eax the record; pops 8.
void sub_0016B074() {
    const uint32_t record = g_ecx;
    vavodo_fill(record, 0, 150);  // the three resource profiles
    wr32(record + 152, vavodo_arg(0));
    wr32(record + 156, vavodo_arg(1));
    wr8(record + 160, 0);
    wr8(record + 161, 0);
    vavodo_fill(record + 164, 0, 16);
    g_eax = record;
    vavodo_ret(8);
}

// (key: low byte match kind, next byte class): eax the first driver whose
// kind and class both match, or 0; ecx the table slot that matched, or the
// end of the table.
void sub_0016B17B() {
    const uint32_t key = vavodo_arg(0);
    uint32_t slot = kClassDriverTable;
    uint32_t found = 0;
    for (; slot < kClassDriverTableEnd; slot += 4) {
        const uint32_t driver = rd32(slot);
        if (driver != 0 && rd8(driver) == (key & 0xFF) && rd8(driver + 1) == ((key >> 8) & 0xFF)) {
            found = driver;
            break;
        }
    }
    g_eax = found;
    g_ecx = slot;
    vavodo_ret(4);
}

// (maximum packet, transfer type, low speed): eax the periodic bus time;
// control and bulk endpoints take none.
void sub_0016B132() {
    const uint32_t packet = vavodo_arg(0) & 0xFFFF;
    const uint8_t type = static_cast<uint8_t>(vavodo_arg(1));
    const uint8_t low_speed = static_cast<uint8_t>(vavodo_arg(2));
    uint32_t overhead = 0;
    if (type == 1) overhead = 9;        // isochronous
    else if (type == 3) overhead = 13;  // interrupt
    uint32_t time = 0;
    if (overhead != 0) {
        time = (overhead + packet) * 56 / 6;
        if (low_speed != 0) time *= 8;
    }
    g_eax = time;
    vavodo_ret(12);
}

// (value): al 1 when the value is a power of two of at least 2.
void sub_0016B2AD() {
    const uint32_t v = vavodo_arg(0);
    vavodo_set_al(v >= 2 && (v & (v - 1)) == 0 ? 1 : 0);
    vavodo_ret(4);
}

// (value): cl the index of the lowest set bit (32 for 0), edx that bit alone.
void sub_0016B2C7() {
    const uint32_t v = vavodo_arg(0);
    uint32_t mask = 1, index = 0;
    while ((mask & v) == 0 && index < 32) {
        mask <<= 1;
        index++;
    }
    g_ecx = (g_ecx & ~0xFFu) | index;
    g_edx = index < 32 ? mask : 0;
    vavodo_ret(4);
}
