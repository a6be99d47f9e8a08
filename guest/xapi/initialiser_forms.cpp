// The instruction forms of the derived-constant initialisers, read from the
// image's bytes. Anything else stops the match: nothing is guessed.
#include "guest/xapi/derived_from_image.h"

#include <algorithm>

namespace derived_image {

namespace {

class Cursor {
public:
    Cursor(const Bytes& b, uint32_t entry) : b_(b), pos_(entry - b.base), start_(pos_) {}
    bool has(size_t n) const { return pos_ <= b_.size && b_.size - pos_ >= n; }
    uint8_t peek(size_t k = 0) const { return has(k + 1) ? b_.data[pos_ + k] : 0; }
    // The two opcode bytes, then a 32-bit address: consumed when they match.
    bool take(uint8_t b0, uint8_t b1, uint32_t& address) {
        if (!has(6) || peek() != b0 || peek(1) != b1) return false;
        address = word(2);
        pos_ += 6;
        return true;
    }
    bool take1(uint8_t b0, uint32_t& address) {
        if (!has(5) || peek() != b0) return false;
        address = word(1);
        pos_ += 5;
        return true;
    }
    bool take2(uint8_t b0, uint8_t b1) {
        if (!has(2) || peek() != b0 || peek(1) != b1) return false;
        pos_ += 2;
        return true;
    }
    void skip() { pos_++; }
    uint32_t offset() const { return static_cast<uint32_t>(pos_ - start_); }
    void rewind(uint32_t offset) { pos_ = start_ + offset; }

private:
    uint32_t word(size_t k) const {
        const uint8_t* p = b_.data + pos_ + k;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    const Bytes& b_;
    size_t pos_, start_;
};

// ModRM bytes of [disp32] with eax, ecx, edx as the register, and the
// register each leaves the word in.
constexpr uint8_t kModRm[3] = {0x05, 0x0D, 0x15};
constexpr unsigned kLeaves[3] = {DerivedLeaves::eax, DerivedLeaves::ecx, DerivedLeaves::edx};

// fld [a]; one operation; fstp [d].
bool x87_store(Cursor& c, DerivedStore& s) {
    uint32_t a = 0, b = 0, d = 0;
    if (!c.take(0xD9, 0x05, a)) return false;
    s.a = a;
    s.b = 0;
    const uint32_t op_at = c.offset();
    if (c.take2(0xD8, 0xC0) || c.take2(0xDC, 0xC0)) {  // fadd st(0), st(0)
        s.op = DerivedOp::doubled;
    } else if (c.take2(0xD9, 0xE0)) {  // fchs
        s.op = DerivedOp::negate;
    } else if (c.take(0xD8, 0x05, b)) {  // fadd [b]: only [a] itself
        if (b != a) {
            c.rewind(op_at);
            return false;
        }
        s.op = DerivedOp::doubled;
    } else if (c.take(0xD8, 0x35, b)) {  // fdiv [b]
        s.op = DerivedOp::quotient;
        s.b = b;
    } else if (c.take(0xD8, 0x0D, b)) {  // fmul [b]
        s.op = DerivedOp::product;
        s.b = b;
    } else {
        return false;
    }
    if (!c.take(0xD9, 0x1D, d)) return false;
    s.dest = d;
    return true;
}

// mov reg, [a]; mov [d], reg. Returns the register's index, or -1.
int copy_store(Cursor& c, DerivedStore& s) {
    uint32_t a = 0, d = 0;
    int reg = -1;
    if (c.take1(0xA1, a)) {
        reg = 0;
    } else {
        for (int r = 0; r < 3 && reg < 0; r++)
            if (c.take(0x8B, kModRm[r], a)) reg = r;
        if (reg < 0) return -1;
    }
    const bool stored = reg == 0 ? (c.take1(0xA3, d) || c.take(0x89, kModRm[0], d)) : c.take(0x89, kModRm[reg], d);
    if (!stored) return -1;
    s = {d, DerivedOp::copy, a, 0};
    return reg;
}

}  // namespace

Decoded decode_initialiser(const Bytes& bytes, uint32_t entry) {
    Decoded out;
    if (entry < bytes.base || entry - bytes.base >= bytes.size) return out;
    Cursor c(bytes, entry);
    for (; out.filler < kMaxFiller && c.has(1) && c.peek() == 0x90; out.filler++) c.skip();
    int copy_register = -1;
    while (out.stores.size() < kMaxStores) {
        const uint32_t at = c.offset();
        if (c.has(1) && c.peek() == 0xC3) {
            if (out.stores.empty()) break;  // a bare return stores nothing
            out.matched = true;
            out.leaves = copy_register < 0 ? 0 : kLeaves[copy_register];
            return out;
        }
        DerivedStore s{};
        if (x87_store(c, s)) {
            out.stores.push_back(s);
            continue;
        }
        // Where the match stopped: the furthest either form got.
        uint32_t stopped = c.offset();
        c.rewind(at);
        const int reg = copy_store(c, s);
        // The word left behind is the last copied one: copies through one register only.
        if (reg >= 0 && (copy_register < 0 || copy_register == reg)) {
            copy_register = reg;
            out.stores.push_back(s);
            continue;
        }
        stopped = reg >= 0 ? at : std::max(stopped, c.offset());
        out.failed_at = stopped;
        out.stores.clear();
        return out;
    }
    out.failed_at = c.offset();
    out.stores.clear();
    return out;
}

}  // namespace derived_image
