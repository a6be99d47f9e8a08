// The animation event dispatcher's case table (one guest address per event
// kind 0 to 9): the cases lie inside the dispatcher, before the table; the
// addresses are a reading of the image's, the same for every test that
// plants the table.
#pragma once
#include <cstdint>

namespace vavodo_test {

constexpr uint32_t kAnimEventCaseTable = 0x00025FB0;
constexpr uint32_t kAnimEventCases[10] = {0x00025F40, 0x00025EF0, 0x00025F60, 0x00025F10, 0x00025ED0,
                                          0x00025EE0, 0x00025F20, 0x00025F00, 0x00025F50, 0x00025F30};

}  // namespace vavodo_test
