// Small text helpers of the input layer (ASCII, case ignored where said).
#pragma once
#include <cstddef>

// Whether a and b are equal, ASCII case ignored.
bool text_ieq(const char* a, const char* b);
// Whether `text` begins with `prefix`, ASCII case ignored.
bool text_istarts(const char* text, const char* prefix);
