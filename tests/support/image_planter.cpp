/*
 * Writes test constants into guest memory; the setters return the planter, so calls can be
 * chained. roles() plants the four kRoles constants, at odd or image values depending on natural_,
 * and goes through f32, which checks role addresses.
 */
#include "support/image_planter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/guest_memory.h"

namespace vavodo_test {

namespace {

struct Role {
    uint32_t address;
    float image, odd;
};
const Role kRoles[] = {{0x18AC58, 0.0f, 0.125f}, {0x18AC38, 1.0f, 1.25f}, {0x18AC34, 0.5f, 0.625f}, {0x18AC50, 3.0f, 3.375f}};

}  // namespace

ImagePlanter ImagePlanter::natural() {
    ImagePlanter p;
    p.natural_ = true;
    return p;
}

const ImagePlanter& ImagePlanter::f32(uint32_t address, float v) const {
    // The bits are compared, so -0.0 does not count as 0.0. For example, 1.0 at 0x18AC38 fails the
    // test while 1.25 passes; the value is written in both cases.
    if (!natural_)
        for (const Role& r : kRoles)
            if (r.address == address && memcmp(&r.image, &v, 4) == 0)
                ADD_FAILURE() << std::hex << "0x" << address << " planted at the image's value " << v
                              << ": plant an odd value, or say ImagePlanter::natural() where the test needs it";
    uint32_t bits;
    memcpy(&bits, &v, 4);
    wr32(address, bits);
    return *this;
}

const ImagePlanter& ImagePlanter::f64(uint32_t address, double v) const {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    // Low half first, as little-endian memory needs: 1.0 puts 0 at address and 0x3FF00000 at
    // address + 4.
    wr32(address, static_cast<uint32_t>(bits));
    wr32(address + 4, static_cast<uint32_t>(bits >> 32));
    return *this;
}

const ImagePlanter& ImagePlanter::u32(uint32_t address, uint32_t v) const {
    wr32(address, v);
    return *this;
}

const ImagePlanter& ImagePlanter::u16(uint32_t address, uint16_t v) const {
    wr16(address, v);
    return *this;
}

const ImagePlanter& ImagePlanter::u8(uint32_t address, uint8_t v) const {
    wr8(address, v);
    return *this;
}

const ImagePlanter& ImagePlanter::words(uint32_t address, std::initializer_list<uint32_t> v) const {
    for (uint32_t w : v) {
        wr32(address, w);
        address += 4;
    }
    return *this;
}

const ImagePlanter& ImagePlanter::cstr(uint32_t address, const std::string& text) const {
    for (char c : text) wr8(address++, static_cast<uint8_t>(c));
    wr8(address, 0);
    return *this;
}

// Two bytes per unit plus a 16-bit zero, so u"ab" takes six bytes.
const ImagePlanter& ImagePlanter::wstr(uint32_t address, const std::u16string& text) const {
    for (char16_t c : text) {
        wr16(address, static_cast<uint16_t>(c));
        address += 2;
    }
    wr16(address, 0);
    return *this;
}

const ImagePlanter& ImagePlanter::roles() const {
    for (const Role& r : kRoles) f32(r.address, natural_ ? r.image : r.odd);
    return *this;
}

}  // namespace vavodo_test
