// The executable image's part of the layout: its header and sections copied
// into guest RAM, the kernel thunk table found, and the main thread's stack,
// TIB and thread-local block prepared. Guest RAM of `ram_size` bytes must be
// mapped; nothing is read or written outside the image or that RAM.
#pragma once
#include <cstddef>
#include <cstdint>

void xbox_load_image(const uint8_t* image, size_t length, uint64_t ram_size);
void xbox_setup_main_thread(const uint8_t* image, size_t length, uint64_t ram_size);
