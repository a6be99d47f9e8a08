// Entries of kind `unreached`: each one, called through the dispatch table,
// reports "[UNREACHED] guest entry 0x%08X was reached (return address …)"
// and is refused as an unresolved call: eax 0, the stack as the caller left
// it. A test checks a routine's trapped entries as one table:
//
//   TEST_F(MatrixHelpers, InnerEntriesAreUnreached) {
//       expect_unreached({0x0001FE6E, 0x0001FF1C, 0x0001FF62});
//   }
#pragma once
#include <cstdint>
#include <initializer_list>

namespace vavodo_test {

void expect_unreached(std::initializer_list<uint32_t> entries);

}  // namespace vavodo_test
