// The start most tests of the library's entries share: a device made by the
// library's creation entry over its planted tables, its kick stubbed, and
// for the entries that take resources a block of headers in contiguous
// memory with the destroy entry stubbed (so a released last reference is
// seen, not run).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d_fixture.h"

namespace vavodo_test {

class LibraryTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_EQ(create_through_library(), 0u);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
    }
    void TearDown() override {
        for (uint32_t b : library_blocks_) release_contiguous(b);
        kick_.reset();
        D3DTest::TearDown();
    }
    // A contiguous block given back at the test's end.
    uint32_t block(uint32_t bytes) {
        library_blocks_.push_back(contiguous(bytes));
        return library_blocks_.back();
    }
    std::unique_ptr<FakeFn> kick_;
    std::vector<uint32_t> library_blocks_;
};

class LibraryResourceTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        destroy_ = std::make_unique<FakeFn>(0x00118ED0, 4);
        heap_ = contiguous(0x1000);
    }
    void TearDown() override {
        destroy_.reset();
        release_contiguous(heap_);
        LibraryTest::TearDown();
    }
    // Header `k` of the block, cleared and given Common, Data, Format, Size.
    uint32_t resource(uint32_t k, uint32_t common, uint32_t data, uint32_t format, uint32_t size) {
        const uint32_t r = heap_ + 32 * k;
        for (uint32_t i = 0; i < 8; i++) wr32(r + 4 * i, 0);
        wr32(r, common);
        wr32(r + 4, data);
        wr32(r + 12, format);
        wr32(r + 16, size);
        return r;
    }
    // The Size word of a linear image.
    static uint32_t linear_size(uint32_t w, uint32_t h, uint32_t pitch) {
        return (w - 1) | (h - 1) << 12 | (pitch / 64 - 1) << 24;
    }
    std::unique_ptr<FakeFn> destroy_;
    uint32_t heap_ = 0;
};

}  // namespace vavodo_test
