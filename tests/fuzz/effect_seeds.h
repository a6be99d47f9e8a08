// The effect bank target's input form and its seeds: banks laid out by the
// effect tests' builder (the bank of every kind of record with a second
// effect, and a bank of one texture only).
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
    BankDescription full = every_record_bank();
    full.effects.push_back({6, {full.effects[0].emitters[1]}});
    BankDescription bare;
    bare.textures = {{1, 0x10}};
    return {std::string(1, 0) + effect_bank_bytes(full), std::string(1, kEffectRefuseHandlers) + effect_bank_bytes(full),
            std::string(1, 0) + effect_bank_bytes(bare)};
}

}  // namespace vavodo_fuzz
