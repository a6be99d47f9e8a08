/*
 * Writes x86 machine code for small float initialisers into a byte array that mirrors the guest
 * range from kStart up to kEnd. initialiser() encodes loads, arithmetic and stores through put()
 * and put32(), and group() lays eight such routines at fixed offsets. Nothing reaches guest memory
 * or an image until one of the plant() overloads copies the array out, so that call comes last.
 */
#include "support/initialiser_code.h"

#include "runtime/guest_memory.h"
#include "support/xbe_builder.h"

namespace vavodo_test {

namespace {

constexpr uint32_t kU = 0x0018AC38, kM = 0x0017056C, kV = 0x00170570;
constexpr uint32_t kOffsets[8] = {0x00, 0x10, 0x30, 0x50, 0x60, 0x80, 0xA0, 0xC0};
constexpr int kLayout[8] = {0, -4, -12, -20, 4, -16, 8, -8};
constexpr uint8_t kModRm[3] = {0x05, 0x0D, 0x15};

}  // namespace

InitialiserCode::InitialiserCode() : bytes_(kEnd - kStart, 0xCC) {}

// Advances the caller's address past the bytes written, so successive calls append. at() throws
// for an address outside the range, including one below kStart, where the subtraction wraps.
void InitialiserCode::put(uint32_t& at, std::initializer_list<uint8_t> b) {
    for (uint8_t v : b) bytes_.at(at++ - kStart) = v;
}

void InitialiserCode::put32(uint32_t& at, uint32_t w) {
    put(at, {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
             static_cast<uint8_t>(w >> 24)});
}

InitialiserCode& InitialiserCode::initialiser(uint32_t at, const std::vector<InitialiserStore>& stores) {
    for (const InitialiserStore& s : stores) {
        if (s.op == DerivedOp::copy) {
            // eax has short forms without a ModRM byte, 5 bytes per move, hence the 10 in
            // size_of(); ecx and edx take 6 per move.
            if (s.reg == 0) {
                put(at, {0xA1});
                put32(at, s.a);
                put(at, {0xA3});
                put32(at, s.dest);
            } else {
                put(at, {0x8B, kModRm[s.reg]});
                put32(at, s.a);
                put(at, {0x89, kModRm[s.reg]});
                put32(at, s.dest);
            }
            continue;
        }
        put(at, {0xD9, 0x05});  // fld [a]
        put32(at, s.a);
        switch (s.op) {
        case DerivedOp::doubled: put(at, {0xD8, 0xC0}); break;  // fadd st(0), st(0)
        case DerivedOp::negate: put(at, {0xD9, 0xE0}); break;   // fchs
        case DerivedOp::quotient: put(at, {0xD8, 0x35}); put32(at, s.b); break;
        case DerivedOp::product: put(at, {0xD8, 0x0D}); put32(at, s.b); break;
        default: break;
        }
        put(at, {0xD9, 0x1D});  // fstp [dest]
        put32(at, s.dest);
    }
    put(at, {0xC3});
    return *this;
}

// Each step is a routine with its own ret. Step 2 divides by d[0], which step 0 stores, so step 0
// has to run first. The offsets leave room: a doubling takes 14 bytes plus ret, 15 of the 16
// before the next step.
InitialiserCode& InitialiserCode::group(uint32_t g, uint32_t s, const uint32_t (&d)[8]) {
    const uint32_t p = s, q = s + 4;
    const InitialiserStore steps[8] = {
        {DerivedOp::doubled, d[0], p},       {DerivedOp::quotient, d[1], kU, p}, {DerivedOp::quotient, d[2], kU, d[0]},
        {DerivedOp::doubled, d[3], q},       {DerivedOp::product, d[4], q, kM},  {DerivedOp::quotient, d[5], kV, q},
        {DerivedOp::product, d[6], q, kM},   {DerivedOp::quotient, d[7], kV, q},
    };
    for (size_t k = 0; k < 8; k++) initialiser(g + kOffsets[k], {steps[k]});
    return *this;
}

void InitialiserCode::common_layout(uint32_t x, uint32_t (&dests)[8]) {
    // Negative offsets wrap modulo 2^32 to the right address: x = 0x1000 gives 0x0FFC for k = 1.
    for (size_t k = 0; k < 8; k++) dests[k] = x + kLayout[k];
}

InitialiserCode& InitialiserCode::filler(uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) put(at, {0x90});
    return *this;
}

InitialiserCode& InitialiserCode::byte(uint32_t at, uint8_t value) {
    put(at, {value});
    return *this;
}

uint32_t InitialiserCode::size_of(DerivedOp op) {
    switch (op) {
    case DerivedOp::doubled:
    case DerivedOp::negate: return 14;
    case DerivedOp::copy: return 10;
    default: return 18;
    }
}

void InitialiserCode::plant() const { vavodo_copy_in(kStart, bytes_.data(), static_cast<uint32_t>(bytes_.size())); }

void InitialiserCode::plant(XbeBuilder& image) const {
    for (uint32_t off = 0; off < bytes_.size(); off += 4) {
        const uint32_t w = bytes_[off] | bytes_[off + 1] << 8 | bytes_[off + 2] << 16 |
                           static_cast<uint32_t>(bytes_[off + 3]) << 24;
        // Words that are still all int3 are skipped, so the image keeps its own content there; the
        // guest overload overwrites the whole range.
        if (w != 0xCCCCCCCCu) image.poke32(kStart + off, w);
    }
}

}  // namespace vavodo_test
