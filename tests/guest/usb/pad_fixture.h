// A pad over plain memory: its class record, its device node and the node's
// endpoint-table entry, the requests the code under test submitted (kept as
// the test's own summary) and the test's fakes, dropped before the image.
#pragma once
#include <memory>
#include <vector>

#include "usb_fixture.h"

namespace usb_test {

template <class Fakes, class Sent>
class PadTest : public UsbTest {
protected:
    // The test writes the rest of its layout, then builds its fakes.
    void SetUp() override {
        fakes_.reset();
        sent_.clear();
        UsbTest::SetUp();
        pad_class_ = heap(48);
        node_ = heap(32);
        entry_ = heap(22);
        wr32(entry_ + 0, node_);
        wr8(entry_ + 4, 0x09);
    }
    void TearDown() override {
        fakes_.reset();
        UsbTest::TearDown();
    }

    uint32_t pad_class_ = 0, node_ = 0, entry_ = 0, record_ = 0;
    std::vector<Sent> sent_;
    std::unique_ptr<Fakes> fakes_;
};

}  // namespace usb_test
