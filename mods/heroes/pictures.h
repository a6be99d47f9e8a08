// Pictures the user supplies as BMP files beside the program: the reader,
// the bilinear sampler and the versus
// and menu backgrounds resampled into a 512 x 256 texture in the console's
// swizzled order (the graphics core's swizzle_index).
#pragma once
#include <cstdint>

// The largest side bmp_load_argb takes.
constexpr int kBmpMaxSide = 2048;

// An uncompressed 24- or 32-bit BMP as 0xAARRGGBB words, rows top first
// (alpha 255 for 24-bit files), from the C heap (the caller frees it); null
// for a missing, short or unusable file. The width and the height's
// magnitude are stored once the header is read, also when the load fails.
uint32_t* bmp_load_argb(const char* path, int* width, int* height);

// The picture sampled at (x, y) in pixel units (centres on integers), the
// neighbours clamped into the picture: 0x00RRGGBB, each channel truncated.
uint32_t bilerp(const uint32_t* pixels, int width, int height, float x, float y);

// The versus texture: 512 x 256 words.
constexpr int kVsImageWidth = 512;
constexpr int kVsImageHeight = 256;
// The picture "<program>/versus/<name>" resampled to 512 x 256, each
// channel times `brightness`, alpha 255, swizzled into `destination`
// (131072 words): 1 when loaded, else 0 (nothing written).
int mk_vs_image_pixels(const char* name, uint32_t* destination, float brightness);
