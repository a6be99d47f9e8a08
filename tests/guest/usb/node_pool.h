// A pool of sixteen device nodes for the core's node routines: node 0 the
// root hub, the others class devices with no links, until a test links them.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "support/guest_call.h"
#include "usb_fixture.h"

namespace usb_test {

const uint8_t kNoNode = 0x80;

class NodePoolTest : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        pool_ = heap(32 * 16);
        wr32(kEnumerator + 0xE0, pool_);
        for (uint8_t i = 0; i < 16; i++) {
            wr8(node(i) + 0, 2);
            wr8(node(i) + 1, kNoNode);
            wr8(node(i) + 2, kNoNode);
            wr8(node(i) + 3, kNoNode);
        }
        wr8(node(0), 0);
    }
    uint32_t node(uint8_t index) const { return pool_ + 32u * index; }
    // A checked call of a node routine: ecx the node, stdcall arguments.
    static uint32_t call(uint32_t address, uint32_t ecx, std::initializer_list<uint32_t> args = {},
                         vavodo_test::Result result = vavodo_test::Result::Eax) {
        return vavodo_test::GuestCall(address)
            .ecx(ecx)
            .args(args)
            .pops(4 * static_cast<uint32_t>(args.size()))
            .result(result)
            .run()
            .eax;
    }
    void append(uint8_t parent, uint8_t child) {
        call(0x0016ADE1, node(parent), {node(child)}, vavodo_test::Result::None);
    }

    uint32_t pool_ = 0;
};

}  // namespace usb_test
