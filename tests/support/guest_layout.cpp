/*
 * Lays out guest memory from a test's image, keeping the result and the log. The sizes are set
 * before the layout starts; the destructor sets fixed values, 64 MB and 0, not the earlier ones.
 */
#include "support/guest_layout.h"

#include <gtest/gtest.h>

#include "runtime/address_space.h"

namespace vavodo_test {

GuestLayout::GuestLayout(const XbeBuilder& image, LayoutOptions options) : image_(image.build()) {
    init(options);
}

GuestLayout::GuestLayout(std::vector<uint8_t> image, LayoutOptions options) : image_(std::move(image)) {
    init(options);
}

void GuestLayout::init(LayoutOptions options) {
    xbox_SetTotalRam(options.total_ram);
    xbox_SetMapSize(options.map_size);
    // gtest allows one stderr capture at a time, so a test must not hold its own here.
    testing::internal::CaptureStderr();
    result_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
    log_ = testing::internal::GetCapturedStderr();
}

GuestLayout::~GuestLayout() {
    testing::internal::CaptureStderr();
    xbox_MemoryLayoutShutdown();
    testing::internal::GetCapturedStderr();
    xbox_SetTotalRam(64u << 20);
    xbox_SetMapSize(0);
}

}  // namespace vavodo_test
