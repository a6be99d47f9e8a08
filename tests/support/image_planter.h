// ImagePlanter: writes the values a routine reads from the game image into
// guest memory (no image is built). Rule for every routine's tests: plant odd
// values in the constants it reads (1.25 where the image holds 1.0), so that
// a constant folded into the code fails. A test that needs a constant at the
// image's own value says so with ImagePlanter::natural().
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace vavodo_test {

class ImagePlanter {
public:
    ImagePlanter() = default;
    // For constants a test needs at the image's value: the routine compares
    // them with literals of its own code, or the test compares with a
    // reviewed picture. roles() then plants the image values, and planting
    // a role constant at its image value is no failure.
    static ImagePlanter natural();

    const ImagePlanter& f32(uint32_t address, float v) const;
    const ImagePlanter& f64(uint32_t address, double v) const;
    const ImagePlanter& u32(uint32_t address, uint32_t v) const;
    const ImagePlanter& u16(uint32_t address, uint16_t v) const;
    const ImagePlanter& u8(uint32_t address, uint8_t v) const;
    const ImagePlanter& words(uint32_t address, std::initializer_list<uint32_t> v) const;
    const ImagePlanter& cstr(uint32_t address, const std::string& text) const;  // with its terminating 0
    const ImagePlanter& wstr(uint32_t address, const std::u16string& text) const;
    // The shared role constants of the image, at odd values:
    // 0x18AC58 "0.0" = 0.125, 0x18AC38 "1.0" = 1.25, 0x18AC34 "0.5" = 0.625, 0x18AC50 "3.0" = 3.375;
    // with natural(), at the values in quotes. Planting one of them at its
    // image value without natural() fails the test.
    const ImagePlanter& roles() const;

private:
    bool natural_ = false;
};

}  // namespace vavodo_test
