// Assembles the static initialisers' stretch as the game's compiler laid the
// derived constants out: the x87 forms (load, add to itself, divide or
// multiply by a float in memory, change of sign, store and pop) and the
// copy of a word through a register, each initialiser ending in a return,
// nop filler where a gap entry begins, int3 everywhere else. Planted into
// guest memory or into an image.
#pragma once
#include <cstdint>
#include <vector>

#include "guest/xapi/derived_constants.h"

namespace vavodo_test {

class XbeBuilder;

// One store: dest = a OP b; a copy goes through `reg` (0 eax, 1 ecx, 2 edx).
struct InitialiserStore {
    DerivedOp op;
    uint32_t dest, a, b = 0;
    int reg = 0;
};

class InitialiserCode {
public:
    static constexpr uint32_t kStart = 0x00108840, kEnd = 0x00114AB0;

    InitialiserCode();
    // The stores in order, then ret, from `at`.
    InitialiserCode& initialiser(uint32_t at, const std::vector<InitialiserStore>& stores);
    // A group over P = [s], Q = [s + 4] at g, destinations in step order.
    InitialiserCode& group(uint32_t g, uint32_t s, const uint32_t (&dests)[8]);
    // The common layout's destinations around x.
    static void common_layout(uint32_t x, uint32_t (&dests)[8]);
    // `count` nops from `at` (where a gap entry begins).
    InitialiserCode& filler(uint32_t at, uint32_t count);
    InitialiserCode& byte(uint32_t at, uint8_t value);
    uint8_t at(uint32_t address) const { return bytes_[address - kStart]; }
    // Bytes a form of `op` takes (the copy's through eax).
    static uint32_t size_of(DerivedOp op);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void plant() const;                  // into guest memory
    void plant(XbeBuilder& image) const;  // into the image's .text

private:
    void put(uint32_t& at, std::initializer_list<uint8_t> b);
    void put32(uint32_t& at, uint32_t w);
    std::vector<uint8_t> bytes_;
};

}  // namespace vavodo_test
