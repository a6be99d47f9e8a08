// Port buffers. There are no I/O ports here: a read copies guest memory at
// the port number (a port whose memory cannot be read reads as all ones, like
// a bus with nothing on it); writes go nowhere.
#include <cstring>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/memory_services_access.h"

// (port, buffer, count) with elements of `width` bytes.
static void read_port_buffer(uint32_t width) {
    uint32_t port = bridge_arg(0), buffer = bridge_arg(1), count = bridge_arg(2);
    uint64_t bytes = uint64_t{count} * width;
    g_eax = 0;
    if (!buffer || bytes == 0 || !kmem_writable(buffer, bytes)) return;
    // Both ranges lie inside the window, so the length fits in 32 bits.
    uint32_t n = static_cast<uint32_t>(bytes);
    if (kmem_readable(port, bytes))
        memmove(vavodo_host(buffer), vavodo_host(port), n);
    else
        vavodo_fill(buffer, 0xFF, n);
}

void bridge_READ_PORT_BUFFER_UCHAR() {
    read_port_buffer(1);
}

void bridge_READ_PORT_BUFFER_USHORT() {
    read_port_buffer(2);
}

void bridge_READ_PORT_BUFFER_ULONG() {
    read_port_buffer(4);
}

void xbox_WRITE_PORT_BUFFER_USHORT(uint16_t*, const uint16_t*, uint32_t) {}

void xbox_WRITE_PORT_BUFFER_ULONG(uint32_t*, const uint32_t*, uint32_t) {}

void bridge_WRITE_PORT_BUFFER_UCHAR() {
    g_eax = 0;
}

void bridge_WRITE_PORT_BUFFER_USHORT() {
    xbox_WRITE_PORT_BUFFER_USHORT(nullptr, nullptr, bridge_arg(2));
    g_eax = 0;
}

void bridge_WRITE_PORT_BUFFER_ULONG() {
    xbox_WRITE_PORT_BUFFER_ULONG(nullptr, nullptr, bridge_arg(2));
    g_eax = 0;
}
