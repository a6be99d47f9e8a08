// A request status as Win32 error and as NTSTATUS, row by row.
#include <gtest/gtest.h>

#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Passes the same request status to two guest routines and checks that one answers the Win32 error
// and the other the NTSTATUS listed in that row.
class StatusTables : public UsbTest {};

TEST_F(StatusTables, EveryRowAndTheEdgesOfTheTransferErrorRange) {
    // The rows straddle both ends of the range 0xC0000000 to 0xC0000010: inside it they give 1117,
    // save 0xC000000F with 1223, while 0xBFFFFFFF and 0xC0000011 just outside fall to 31.
    const struct {
        uint32_t status, win32, ntstatus;
    } rows[] = {
        {0x00000000, 0, 0x00000000},    {0x40000000, 997, 0x00000103},  {0x80000000, 1117, 0xC0000185},
        {0x80000100, 14, 0xC000009A},   {0x80000800, 1450, 0xC000009A}, {0xC0000000, 1117, 0xC0000185},
        {0xC0000004, 1117, 0xC0000185}, {0xC000000E, 1117, 0xC0000185}, {0xC000000F, 1223, 0xC0000120},
        {0xC0000010, 1117, 0xC0000185}, {0xC0000011, 31, 0xC0000001},   {0x80000400, 31, 0xC0000001},
        {0x00000001, 31, 0xC0000001},   {0xBFFFFFFF, 31, 0xC0000001},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GuestCall(0x0016AB64).args({r.status}).pops(4).result(Result::Eax).run().eax, r.win32)
            << std::hex << r.status;
        EXPECT_EQ(GuestCall(0x0016ABD2).args({r.status}).pops(4).result(Result::Eax).run().eax, r.ntstatus)
            << std::hex << r.status;
    }
}

}  // namespace
