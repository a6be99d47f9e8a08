// Pixel-count reports of the 3D object's visibility tests: a count cleared
// by one method, switched on and off by another, written into guest memory
// as a 16-byte report by a third. The draw paths add the samples that pass
// the depth and stencil tests while counting is on.
#pragma once
#include <cstdint>

// The report type that carries the count of samples that passed.
inline constexpr uint32_t PIXEL_REPORT_PASSED = 1;

// Method 0x17C8: the count back to 0.
void pixel_reports_clear();
// Method 0x17CC: counting on (1) or off (0).
void pixel_reports_count(bool on);
// Whether the draws that follow are counted (the rasteriser's test).
bool pixel_reports_counting();
// The software rasteriser's samples that passed (any thread of a draw).
void pixel_reports_add(uint32_t samples);
// The count so far.
uint32_t pixel_reports_value();
// Method 0x17D0 of a passed-samples report, its guest address checked: the
// time stamp at +0, the count at +8, and +12 written last (0), which tells
// the reader the report is complete. With the card counting, the report is
// written once the card's occlusion queries have answered (reports in the
// order they were asked for), at the latest at the second flip after it.
void pixel_reports_write(uint32_t target);
// The flip: writes the reports the card has answered, waiting for those
// that have waited two flips.
void pixel_reports_on_flip();

// Tests only: counting off, the count 0, nothing pending.
void pixel_reports_reset_for_tests();
