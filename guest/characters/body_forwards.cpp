// Character methods that pass a request on to the body (the ModelNode at
// +0x3D0) or the input component: the 4-float body vector, two one-word
// settings, the float query, the animation key test, the integer queries
// as floats, the two body forwards that answer 0 without a body, the state
// step and the heading setter. Without a body the first ones do nothing
// (the float query still answers).
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kDefaultFloat = 0x0018AC38;

}  // namespace

// ecx character; (const f32[4]*): copied into the body's vector; pops 4.
void sub_00086610() {
    const uint32_t body = rd32(g_ecx + character::kBody), from = vavodo_arg(0);
    if (body != 0) {
        for (uint32_t k = 0; k < 16; k += 4) wr32(body + character::body::kVector + k, rd32(from + k));
    }
    vavodo_ret(4);
}

// ecx character; (f32[4]* out): the body's vector copied out; eax the last
// word copied, 0 without a body (the output left alone); pops 4.
void sub_00086630() {
    const uint32_t body = rd32(g_ecx + character::kBody), to = vavodo_arg(0);
    g_eax = 0;
    if (body != 0) {
        for (uint32_t k = 0; k < 16; k += 4) {
            g_eax = rd32(body + character::body::kVector + k);
            wr32(to + k, g_eax);
        }
    }
    vavodo_ret(4);
}

namespace {

// ecx character; (word): the body's routine with the word; pops 4.
void forward_word(vavodo_fn to_body, uint32_t return_address) {
    const uint32_t body = rd32(g_ecx + character::kBody), word = vavodo_arg(0);
    if (body != 0) {
        g_ecx = body;
        vavodo_call_args(to_body, return_address, {word});
    }
    vavodo_ret(4);
}

}  // namespace

// ecx character; (word): the body's sub_000264E0 with the word; pops 4.
void sub_00086980_gen() { forward_word(sub_000264E0, 0x00086981); }

// ecx character; (byte in a word): the body's sub_00026530 with it; pops 4.
void sub_000869A0_gen() { forward_word(sub_00026530, 0x000869A1); }

// ecx character: x87 the body's sub_00026570 answer, without a body the
// float at 0x18AC38 (the same constant); pops 0.
void sub_000869C0_gen() {
    const uint32_t body = rd32(g_ecx + character::kBody);
    if (body != 0) {
        g_ecx = body;
        vavodo_call(sub_00026570, 0x000869C1);
    } else {
        vavodo_fpush(rdf(kDefaultFloat));
    }
    vavodo_ret(0);
}

namespace {
// The body routine's integer answer as a float on the x87 stack, by way of
// a stack word as the guest loads it.
void body_integer(vavodo_fn query, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t word = vavodo_locals(4, 4);
    g_ecx = rd32(g_ecx + character::kBody);
    vavodo_call(query, ra);
    wr32(word, g_eax);
    vavodo_fpush(static_cast<double>(static_cast<int32_t>(rd32(word))));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Continue in the body routine with the caller's arguments, or eax 0 and
// the arguments popped without a body.
void to_body_or_zero(vavodo_fn routine, uint32_t pops) {
    const uint32_t body = rd32(g_ecx + character::kBody);
    if (body == 0) {
        g_eax = 0;
        vavodo_ret(pops);
        return;
    }
    g_ecx = body;
    vavodo_jump(routine);
}
}  // namespace

// ecx character; (key): al 1 when the body's model has the animation key
// (the body's sub_000277E0, which pops 4).
void sub_000860D0() {
    g_ecx = rd32(g_ecx + character::kBody);
    vavodo_jump(sub_000277E0);
}

// Four bytes before sub_000860D0: the same forward.
void sub_000860CC() { vavodo_jump(sub_000860D0); }

// ecx character; (f32 dt): the input component's state step (it pops 4).
void sub_000868F0() {
    g_ecx += character::kInput;
    vavodo_jump(sub_00053170);
}

// ecx character: x87 the body's sub_00026270 answer as a float; pops 0.
void sub_000860E0() { body_integer(sub_00026270, 0x000860E1); }

// ecx character: x87 the current animation's event channel as a float;
// pops 0.
void sub_00086100() { body_integer(sub_00026280, 0x00086101); }

// ecx character; (one word): the body's sub_00026580, or eax 0 without a
// body; pops 4.
void sub_00086120_gen() { to_body_or_zero(sub_00026580, 4); }

// ecx character; (three words): the body's sub_000265D0, or eax 0 without
// a body; pops 12.
void sub_00086140_gen() { to_body_or_zero(sub_000265D0, 12); }

// ecx character; (f32 heading): the orientation setter with the first two
// angles kept; eax as it leaves it; pops 4.
void sub_00085E90() {
    const uint32_t c = g_ecx;
    vavodo_vcall_args(c, character::slot::kSetOrientation, 0x00085E91,
                      {rd32(c + game_object::kAngles), rd32(c + game_object::kAngles + 4), vavodo_arg(0)});
    vavodo_ret(4);
}
