// Entries of kind `unreached`: each one, called through the dispatch table,
// logs "[UNREACHED] guest entry 0x%08X was reached" and aborts. A test checks
// a routine's trapped entries as one table, in a suite named *DeathTest:
//
//   TEST_F(MatrixHelpersDeathTest, InnerEntriesAreUnreached) {
//       expect_unreached({0x0001FE6E, 0x0001FF1C, 0x0001FF62});
//   }
#pragma once
#include <cstdint>
#include <initializer_list>

namespace vavodo_test {

void expect_unreached(std::initializer_list<uint32_t> entries);

}  // namespace vavodo_test
