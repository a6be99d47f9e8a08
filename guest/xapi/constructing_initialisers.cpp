// The static initialisers that build the game's global objects, and the
// exit-time thunks that take them down. Five shapes: a tail call into the
// constructor, a call then an exit-time registration, an array built through
// the C runtime then registered, a loop over elements, and a view built in
// place with its defaults. Return addresses are the initialiser's own
// address + 1 + k for its k-th call.
#include <bit>

#include "runtime/vavodo.h"

namespace {

// The C runtime's atexit; the caller pops the argument, the answer is dropped.
void register_at_exit(uint32_t thunk, uint32_t return_address) {
    vavodo_push32(thunk);
    vavodo_call(sub_000FFECB, return_address);
    g_esp += 4;
}

// Control passes into the constructor with no return address of ours: its
// return goes straight back to whoever called the initialiser.
void tail_call(uint32_t object, uint32_t constructor) {
    g_ecx = object;
    vavodo_ijump(constructor);
}

void call_and_register(uint32_t self, uint32_t object, vavodo_fn constructor, uint32_t thunk) {
    g_ecx = object;
    vavodo_call(constructor, self + 1);
    register_at_exit(thunk, self + 2);
    vavodo_ret();
}

void array_and_register(uint32_t self, uint32_t array, uint32_t size, uint32_t count, uint32_t constructor,
                        uint32_t destructor, uint32_t thunk) {
    vavodo_call_args(sub_000FFEDD, self + 1, {array, size, count, constructor, destructor});
    register_at_exit(thunk, self + 2);
    vavodo_ret();
}

// esi walks the elements and edi counts down, both restored at the end.
void construct_each(uint32_t self, uint32_t base, uint32_t stride, uint32_t count, vavodo_fn constructor) {
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = base;
    g_edi = count;
    do {
        g_ecx = g_esi;
        vavodo_call(constructor, self + 1);
        g_esi += stride;
        g_edi -= 1;
    } while (g_edi != 0);
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
}

// The view constructor written out in place: the base view, then the
// defaults (bit patterns of the code, not image data) and the tangent of the
// image's double, rounded once.
void view_with_defaults(uint32_t self, uint32_t view, uint32_t thunk) {
    g_ecx = view;
    vavodo_call(sub_0004F330, self + 1);
    const float tangent = vavodo_f32(rc_tan(rdd(0x0017B520)));
    wr32(view + 0x6F0, 0x3F490FD8);  // 0.785398, short of the nearest single to pi / 4
    wr32(view + 0x6F4, 0x3FAAAAAB);  // 4 / 3
    wr32(view + 0x6F8, 0x40000000);  // 2
    wr32(view + 0x6FC, 0x43960000);  // 300
    wrf(view + 0x700, tangent);
    register_at_exit(thunk, self + 2);
    vavodo_ret();
}

void destroy_array(uint32_t self, uint32_t array, uint32_t size, uint32_t count, uint32_t destructor) {
    vavodo_call_args(sub_000FFF9D, self + 1, {array, size, count, destructor});
    vavodo_ret();
}

}  // namespace

// --- initialisers -------------------------------------------------------------

void sub_001092C0() { tail_call(0x001E7820, 0x00022C30); }
void sub_00109DE0() { array_and_register(0x00109DE0, 0x003A2FC0, 20, 16, 0x00039DB0, 0x00036280, 0x00114990); }
void sub_0010B800() { tail_call(0x0040FA08, 0x0004E200); }
void sub_0010C200() { tail_call(0x00411510, 0x00059980); }
void sub_0010D330() { call_and_register(0x0010D330, 0x004263D0, sub_000CB060, 0x001149B0); }
void sub_0010D7B0() { call_and_register(0x0010D7B0, 0x00430BD0, sub_000CB060, 0x001149D0); }
void sub_0010DFB0() { tail_call(0x00437BE0, 0x0004F330); }
void sub_0010E5E0() {
    construct_each(0x0010E5E0, 0x00438440, 192, 16, sub_00088480);
    vavodo_ret();
}
void sub_0010E990() { array_and_register(0x0010E990, 0x004390A8, 60, 40, 0x000EB600, 0x000E47D0, 0x00114A10); }
void sub_0010ED60() {
    construct_each(0x0010ED60, 0x00439D80, 448, 8, sub_00026A30);
    vavodo_ret();
}
void sub_00111610() { tail_call(0x0043C628, 0x000C7770); }  // the message queue
void sub_00111700() { tail_call(0x0046C870, 0x000C7AE0); }  // the actor message pool
void sub_00111D30() { view_with_defaults(0x00111D30, 0x0049FBE0, 0x00114A30); }
void sub_00111D80() { view_with_defaults(0x00111D80, 0x0049F4C0, 0x00114A40); }
void sub_00112A50() { tail_call(0x004AB698, 0x000D29D0); }
void sub_00113160() { call_and_register(0x00113160, 0x004AD050, sub_000DFC60, 0x00114A50); }  // the game application
void sub_001136C0() { tail_call(0x004B8450, 0x0004F330); }
void sub_00113890() { call_and_register(0x00113890, 0x004B8FC0, sub_000E3A70, 0x00114A60); }
void sub_00113A70() {
    construct_each(0x00113A70, 0x004CAE70, 5148, 3, sub_000E5890);
    wr32(0x004CFF44, 0);
    vavodo_ret();
}
void sub_00113FE0() { tail_call(0x006B2030, 0x0004F330); }
void sub_00114290() { array_and_register(0x00114290, 0x006B3708, 76, 48, 0x000EB600, 0x000E47D0, 0x00114A70); }
void sub_001142D0() {
    construct_each(0x001142D0, 0x006B2D60, 1236, 2, sub_000E9C20);  // the two sound banks
    vavodo_ret();
}
void sub_00114310() { call_and_register(0x00114310, 0x006B4550, sub_000EA820, 0x00114A90); }  // the sound engine
void sub_00114410() { call_and_register(0x00114410, 0x006B9AC0, sub_000F0350, 0x00114AA0); }  // the file loader
void sub_00114510() { call_and_register(0x00114510, 0x008D2428, sub_000F1090, 0x00114AB0); }

// --- exit-time thunks -----------------------------------------------------------

void sub_00114990() { destroy_array(0x00114990, 0x003A2FC0, 20, 16, 0x00036280); }
void sub_001149B0() { tail_call(0x004263D0, 0x000E47D0); }
void sub_001149C0() { tail_call(0x00429110, 0x000E47D0); }
void sub_001149D0() { tail_call(0x00430BD0, 0x000E47D0); }
void sub_001149E0() { tail_call(0x00432010, 0x000E47D0); }
void sub_001149F0() { tail_call(0x004331A0, 0x000E47D0); }
void sub_00114A00() { tail_call(0x00436FF0, 0x000E47D0); }
void sub_00114A10() { destroy_array(0x00114A10, 0x004390A8, 60, 40, 0x000E47D0); }
void sub_00114A30() { vavodo_ret(); }
void sub_00114A40() { vavodo_ret(); }
void sub_00114A50() { tail_call(0x004AD050, 0x000DFD50); }
void sub_00114A60() { tail_call(0x004B8FC0, 0x000E3A90); }
void sub_00114A70() { destroy_array(0x00114A70, 0x006B3708, 76, 48, 0x000E47D0); }
void sub_00114A90() { tail_call(0x006B4550, 0x000EA960); }
void sub_00114AA0() { tail_call(0x006B9AC0, 0x000EFC40); }
void sub_00114AB0() { tail_call(0x008D2428, 0x000F10A0); }
