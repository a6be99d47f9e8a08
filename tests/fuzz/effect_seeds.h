// The effect bank target's input form and its seeds: banks laid out by the
// effect tests' builder (effects of emitters with optional updates and
// frame keys, texture blocks and mesh tables).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../guest/effects/effect_builder.h"

namespace vavodo_fuzz {

// The input: one byte of choices, then the bank.
inline constexpr uint8_t kEffectRefuseHandlers = 0x01;  // the factory knows no type id from 3000 up

inline std::string effect_bank_bytes(const vavodo_test::effects::BankDescription& d) {
    const uint32_t base = 0x00600000;
    const vavodo_test::effects::EffectBankBuilder builder(d);
    vavodo_fill(base, 0, builder.bytes());
    const vavodo_test::effects::BuiltBank b = builder.build(base);
    std::string bytes(b.bytes, '\0');
    for (uint32_t i = 0; i < b.bytes; i++) bytes[i] = static_cast<char>(rd8(base + i));
    return bytes;
}

inline std::vector<std::string> effect_seeds() {
    using namespace vavodo_test::effects;
    BankDescription full;
    Emitter a;
    a.slot = 1;
    a.update1 = Handler{2002};
    a.update2 = Handler{2003};
    a.params.frame_flags = 3;
    a.params.frames = {7, 8, 9};
    Emitter b;
    b.slot = 6;
    full.effects = {{5, {a, b}}, {6, {b}}};
    full.textures = {{7, 0x40}, {8, 0x20}};
    full.meshes = {{0x501, 0x10, 0x20, 0x10}};
    BankDescription bare;
    bare.textures = {{1, 0x10}};
    return {std::string(1, 0) + effect_bank_bytes(full), std::string(1, kEffectRefuseHandlers) + effect_bank_bytes(full),
            std::string(1, 0) + effect_bank_bytes(bare)};
}

}  // namespace vavodo_fuzz
