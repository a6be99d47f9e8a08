// Test helpers for the graphics front end: guest memory with the NV2A
// register aperture, and a builder that writes pushbuffer words (method
// headers, jumps, calls, returns) into guest memory and moves the put
// register, so tests drive the renderer through the real walk.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/guest_fixture.h"

namespace vavodo_test {

// GuestMemory plus the 16 MB register aperture at 0xFD000000 (and the 64 MB
// area above the contiguous window when `high_area`), with the layout globals
// the front end reads (RAM size, window views) pointing at them.
class Nv2aMemory {
public:
    explicit Nv2aMemory(bool high_area = false);
    ~Nv2aMemory();
    Nv2aMemory(const Nv2aMemory&) = delete;
    Nv2aMemory& operator=(const Nv2aMemory&) = delete;

private:
    GuestMemory memory_;
    bool high_;
};

inline constexpr uint32_t NV2A_PUT_REG = 0xFD800040u;
inline constexpr uint32_t NV2A_GET_REG = 0xFD800044u;
inline constexpr uint32_t NV2A_SUBR_REG = 0xFD00324Cu;

class PushbufferBuilder {
public:
    // `start`: guest address of the first word (the contiguous window, bit 31 set).
    explicit PushbufferBuilder(uint32_t start = 0x80100000u) : at_(start) {}

    uint32_t here() const { return at_; }
    // The NV2A offset of the next word (what the put register holds).
    uint32_t offset() const { return at_ & 0x0FFFFFFFu; }
    PushbufferBuilder& seek(uint32_t address) {
        at_ = address;
        return *this;
    }

    static uint32_t header(uint32_t subchannel, uint32_t method, uint32_t count, bool non_increasing = false) {
        return (non_increasing ? 0x40000000u : 0u) | (count << 18) | ((subchannel & 7) << 13) | (method & 0x1FFC);
    }
    // A method header with its data words (increasing: one method per word).
    PushbufferBuilder& method(uint32_t subchannel, uint32_t method, std::initializer_list<uint32_t> data);
    PushbufferBuilder& method(uint32_t subchannel, uint32_t method, const std::vector<uint32_t>& data);
    // Every data word to the same method.
    PushbufferBuilder& method_ni(uint32_t subchannel, uint32_t method, const std::vector<uint32_t>& data);
    PushbufferBuilder& word(uint32_t w);
    PushbufferBuilder& jump(uint32_t target) { return word((target & 0x0FFFFFFCu) | 1); }
    // The old form: bit 29 marks it; bits 28..31 of the target are dropped.
    PushbufferBuilder& old_jump(uint32_t target) { return word((target & 0x0FFFFFFCu) | 0x20000000u); }
    PushbufferBuilder& call(uint32_t target) { return word((target & 0x0FFFFFFCu) | 2); }
    PushbufferBuilder& ret() { return word(0x00020000u); }

    // Moves the put register to the next word.
    void put() const;

private:
    uint32_t at_;
};

}  // namespace vavodo_test
