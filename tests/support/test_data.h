// The committed test data of the source tree (tests/data): reviewed
// pictures and test movies.
#pragma once
#include <string>

namespace vavodo_test {

// The path of `relative` (say "gpu/draw_picture.png") in tests/data. The
// folder's path is compiled into one small file only: the tests that read
// the data compile the same in every clone and hit the compiler cache.
std::string test_data(const std::string& relative);

}  // namespace vavodo_test
