// The actor script helper that combat owns: handler 32's start with the
// vector by value.
#include "guest/actors/script_helpers.h"

using namespace actors::script_helper;

// (p1, p2, vector, p7 .. p10).
void sub_000C67E0() {
    const uint32_t h = handler_of_kind(32);
    if (!h) {
        g_eax = 0;
        return vavodo_ret(40);
    }
    forward(sub_000BF1F0, h, 0x000C67E1,
            {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5), vavodo_arg(6),
             vavodo_arg(7), vavodo_arg(8), vavodo_arg(9)},
            40);
}
