// ImagePlanter: writes the values a routine reads from the game image into
// guest memory (no image is built). Rule for every routine's tests: plant odd
// values in the constants it reads (1.25 where the image holds 1.0), so that
// a constant folded into the code fails.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace vavodo_test {

class ImagePlanter {
public:
    const ImagePlanter& f32(uint32_t address, float v) const;
    const ImagePlanter& f64(uint32_t address, double v) const;
    const ImagePlanter& u32(uint32_t address, uint32_t v) const;
    const ImagePlanter& u16(uint32_t address, uint16_t v) const;
    const ImagePlanter& u8(uint32_t address, uint8_t v) const;
    const ImagePlanter& words(uint32_t address, std::initializer_list<uint32_t> v) const;
    const ImagePlanter& cstr(uint32_t address, const std::string& text) const;  // with its terminating 0
    const ImagePlanter& wstr(uint32_t address, const std::u16string& text) const;
    // The shared role constants of the image, at odd values:
    // 0x18AC58 "0.0" = 0.125, 0x18AC38 "1.0" = 1.25, 0x18AC34 "0.5" = 0.625, 0x18AC50 "3.0" = 3.375.
    const ImagePlanter& roles() const;
};

}  // namespace vavodo_test
