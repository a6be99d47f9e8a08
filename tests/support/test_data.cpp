/*
 * Joins the compiled-in folder and a relative name with a slash.
 */
#include "support/test_data.h"

namespace vavodo_test {

std::string test_data(const std::string& relative) {
    return std::string(VAVODO_TEST_DATA) + "/" + relative;
}

}  // namespace vavodo_test
