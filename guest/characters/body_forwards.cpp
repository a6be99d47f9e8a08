// Character methods that pass a request on to the body (the ModelNode at
// +0x3D0): the 4-float body vector, two one-word settings and the float
// query. Without a body they do nothing (the query still answers).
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
void sub_00086980() { forward_word(sub_000264E0, 0x00086981); }

// ecx character; (byte in a word): the body's sub_00026530 with it; pops 4.
void sub_000869A0() { forward_word(sub_00026530, 0x000869A1); }

// ecx character: x87 the body's sub_00026570 answer, without a body the
// float at 0x18AC38 (the same constant); pops 0.
void sub_000869C0() {
    const uint32_t body = rd32(g_ecx + character::kBody);
    if (body != 0) {
        g_ecx = body;
        vavodo_call(sub_00026570, 0x000869C1);
    } else {
        vavodo_fpush(rdf(kDefaultFloat));
    }
    vavodo_ret(0);
}
