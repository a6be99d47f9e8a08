// The full guest layout for tests: runs the address-space set-up on a
// synthetic executable image and tears it down at the end. The layout's log
// lines are captured (standard error) instead of cluttering the test output.
// Only one may exist at a time (there is one guest address space), and not
// while a test is capturing standard error itself. RAM sizes go back to the
// defaults when it ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/xbe_builder.h"

namespace vavodo_test {

struct LayoutOptions {
    uint64_t total_ram = 64u << 20;
    uint64_t map_size = 0;  // 0: the RAM size
};

class GuestLayout {
public:
    explicit GuestLayout(const XbeBuilder& image = XbeBuilder::typical(), LayoutOptions options = {});
    explicit GuestLayout(std::vector<uint8_t> image, LayoutOptions options = {});
    ~GuestLayout();
    GuestLayout(const GuestLayout&) = delete;
    GuestLayout& operator=(const GuestLayout&) = delete;

    // xbox_MemoryLayoutInit's result and everything it printed.
    int result() const {
        return result_;
    }
    const std::string& log() const {
        return log_;
    }
    bool logged(const std::string& line) const {
        return log_.find(line) != std::string::npos;
    }

private:
    void init(LayoutOptions options);

    std::vector<uint8_t> image_;
    int result_ = 0;
    std::string log_;
};

}  // namespace vavodo_test
