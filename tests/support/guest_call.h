// GuestCall: calls one guest routine the way translated code does and checks
// what the calling convention promises: the stack it leaves, the registers it
// keeps, its x87 effect and the direction flag. The pops and result the test
// states (from the routine's description) are compared with its manifest row.
//
//   GuestCallResult r = GuestCall(0x00019770).ecx(db).args({obj}).ra(0x00012345)
//                           .pops(4).result(Result::Regs).run();
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/abi_table.h"

namespace vavodo_test {

// X87Pop: the routine takes one x87 value more than it leaves (the test
// pushes its inputs before run(); st0 is then the new top).
enum class Result { None, Eax, Al, Ax, EaxEdx, X87, Regs, X87Pop };

// Registers a routine may change besides eax, ecx and edx.
enum Reg : unsigned { kEbx = 1, kEsi = 2, kEdi = 4, kEbp = 8, kSehEbp = 16 };

struct GuestCallResult {
    uint32_t eax = 0, ecx = 0, edx = 0;
    double st0 = 0;  // the popped x87 value of an x87 result
};

// What GuestCall writes where the routine must write its own values.
enum : uint32_t { kPoison = 0xBAADF00D };
extern const double kPoisonX87;

class GuestCall {
public:
    explicit GuestCall(uint32_t address) : address_(address) {}
    GuestCall& ecx(uint32_t v) {
        ecx_ = v;
        has_ecx_ = true;
        return *this;
    }
    // eax and edx for an entry inside a routine that reads them (else poisoned).
    GuestCall& eax(uint32_t v) {
        eax_ = v;
        has_eax_ = true;
        return *this;
    }
    GuestCall& edx(uint32_t v) {
        edx_ = v;
        has_edx_ = true;
        return *this;
    }
    GuestCall& args(std::initializer_list<uint32_t> a) {
        args_.assign(a);
        return *this;
    }
    // The same from a table's row.
    GuestCall& args(const std::vector<uint32_t>& a) {
        args_ = a;
        return *this;
    }
    GuestCall& ra(uint32_t v) {
        ra_ = v;
        return *this;
    }
    GuestCall& pops(uint32_t n) {
        pops_ = n;
        return *this;
    }
    GuestCall& result(Result r) {
        result_ = r;
        return *this;
    }
    GuestCall& changes(unsigned regs) {
        changes_ = regs;
        return *this;
    }
    GuestCallResult run();

private:
    uint32_t address_;
    uint32_t ecx_ = 0;
    bool has_ecx_ = false;
    uint32_t eax_ = 0, edx_ = 0;
    bool has_eax_ = false, has_edx_ = false;
    std::vector<uint32_t> args_;
    uint32_t ra_ = 0x00012345;
    uint32_t pops_ = 0;
    Result result_ = Result::None;
    unsigned changes_ = 0;
};

}  // namespace vavodo_test
