// The checks default.xbe passes before it is laid out: a file that is not an
// executable image for the base address the translation was made for is
// refused with a reason instead of running the translated game on garbage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Empty when `image` (`length` bytes) is a well-formed executable image the
// translated game can run from; else what is wrong, as one clause.
std::string xbe_check(const uint8_t* image, size_t length);
