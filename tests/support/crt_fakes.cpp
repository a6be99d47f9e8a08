/*
 * Stands in for guest C runtime routines by working on guest memory and the global guest
 * registers. The two frame routines depend on each other: the prologue fake lays a frame over its
 * own arguments and return address, and the epilogue fake takes back through ebp and the stack
 * what was left there. The other two read their arguments, compute on the host and leave the
 * result in registers or a guest buffer.
 */
#include "support/crt_fakes.h"

#include <cstdio>
#include <string>

#include "runtime/dispatch.h"
#include "runtime/guest_strings.h"

namespace vavodo_test {

CrtFrameFakes::CrtFrameFakes() {
    open.args(2).body([](const FakeCall& c) {
        // Both arguments must be read first: with ebp at esp + 8, the words at ebp - 4 and ebp - 8
        // are the scope argument and the return address, and both are overwritten below.
        const uint32_t scope = rd32(c.esp + 4), local_bytes = rd32(c.esp + 8);
        const uint32_t ebp = c.esp + 8;  // the local-size word becomes the saved ebp
        wr32(ebp, g_ebp);
        wr32(ebp - 4, 0xFFFFFFFFu);
        wr32(ebp - 8, scope);
        wr32(ebp - 0x0C, 0x00105108);
        wr32(ebp - 0x10, rd32(g_fs_base));
        uint32_t esp = ebp - 0x10 - local_bytes;
        for (uint32_t r : {g_ebx, g_esi, g_edi}) {
            esp -= 4;
            wr32(esp, r);
        }
        wr32(ebp - 0x18, esp);
        wr32(g_fs_base, ebp - 0x10);
        g_ebp = g_seh_ebp = ebp;
        g_esp = esp - 4;  // the fake's own return then lands on esp
    });
    close.body([](const FakeCall& c) {
        const uint32_t ebp = g_ebp;
        wr32(g_fs_base, rd32(ebp - 0x10));
        // edi was pushed last, so it lies just above this call's own return address.
        g_edi = rd32(c.esp + 4);
        g_esi = rd32(c.esp + 8);
        g_ebx = rd32(c.esp + 12);
        g_ebp = g_seh_ebp = rd32(ebp);
        g_esp = ebp;  // back at the routine's return address after the fake's return
    });
}

CrtMultiplyFake::CrtMultiplyFake() : FakeFn(0x00100ED0, 16) {
    body([](const FakeCall& c) {
        const uint64_t a = c.arg(0) | uint64_t{c.arg(1)} << 32, b = c.arg(2) | uint64_t{c.arg(3)} << 32;
        // The wrapped unsigned product serves signed operands too: -1 times 2 leaves edx
        // 0xFFFFFFFF and eax 0xFFFFFFFE.
        const uint64_t p = a * b;
        g_eax = static_cast<uint32_t>(p);
        g_edx = static_cast<uint32_t>(p >> 32);
    });
}

CrtVsprintfFake::CrtVsprintfFake() : FakeFn(0x00100E08, 0) {
    args(3).body([](const FakeCall& c) {
        char format[256];
        vavodo_guest_cstr(format, sizeof format, c.arg(1));
        uint32_t next = c.arg(2);
        std::string out;
        for (const char* p = format; *p; p++) {
            // A lone % ending the format is copied as it stands.
            if (*p != '%' || !p[1]) {
                out += *p;
                continue;
            }
            char piece[64];
            const char kind = *++p;
            if (kind == '%') {
                out += '%';
                continue;
            }
            const uint32_t v = rd32(next);
            next += 4;
            if (kind == 's') {
                char text[256];
                vavodo_guest_cstr(text, sizeof text, v);
                out += text;
                continue;
            }
            if (kind == 'd')
                snprintf(piece, sizeof piece, "%d", static_cast<int>(v));
            else
                snprintf(piece, sizeof piece, kind == 'x' ? "%x" : "%u", v);
            out += piece;
        }
        vavodo_copy_in(c.arg(0), out.c_str(), static_cast<uint32_t>(out.size() + 1));
        g_eax = static_cast<uint32_t>(out.size());
    });
}

}  // namespace vavodo_test
