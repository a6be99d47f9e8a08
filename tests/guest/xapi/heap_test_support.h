// The heap tests' shared fixture: image defaults planted with odd values, a
// heap made by the creation routine, and the allocation, free,
// reallocation and size calls through the checked guest call.
#pragma once
#include <cstdint>

#include "heap_validator.h"
#include "xapi_fixture.h"

namespace vavodo_test {

class HeapTest : public XapiTest {
protected:
    static constexpr uint32_t kAllocate = 0x000FCCD2, kFree = 0x000FD489, kReallocate = 0x000FD67D,
                              kSize = 0x000FC330, kCreate = 0x000FC8AE;
    static constexpr uint32_t kAllocateSlot = 0x0017001C, kFreeSlot = 0x00170020, kRaiseSlot = 0x00170078,
                              kEnterSlot = 0x0016FFA4, kLeaveSlot = 0x0016FFA0;
    void SetUp() override {
        XapiTest::SetUp();
        ImagePlanter()
            .u32(0x001D80D8, 0x00110000)   // segment reserve
            .u32(0x001D80DC, 0x00002000)   // segment commit
            .u32(0x001D80E0, 0x00010010)   // decommit total threshold
            .u32(0x001D80E4, 0x00001010)   // decommit block threshold
            .u32(0x008D91D4, 0);
    }
    static uint32_t create(uint32_t flags = 2, uint32_t reserve = 0, uint32_t commit = 0) {
        return GuestCall(kCreate).args({flags, 0, reserve, commit, 0, 0}).pops(24).result(Result::Eax).run().eax;
    }
    static uint32_t allocate(uint32_t heap, uint32_t bytes, uint32_t flags = 0) {
        return GuestCall(kAllocate).args({heap, flags, bytes}).pops(12).result(Result::Eax).run().eax;
    }
    static bool release(uint32_t heap, uint32_t pointer, uint32_t flags = 0) {
        return (GuestCall(kFree).args({heap, flags, pointer}).pops(12).result(Result::Al).run().eax & 0xFF) != 0;
    }
    static uint32_t reallocate(uint32_t heap, uint32_t pointer, uint32_t bytes, uint32_t flags = 0) {
        return GuestCall(kReallocate).args({heap, flags, pointer, bytes}).pops(16).result(Result::Eax).run().eax;
    }
    static uint32_t size_of(uint32_t heap, uint32_t pointer) {
        return GuestCall(kSize).args({heap, 0, pointer}).pops(12).result(Result::Eax).run().eax;
    }
    static uint32_t granules(uint32_t pointer) { return rd16(pointer - 16); }
    static uint32_t unused(uint32_t pointer) { return rd8(pointer - 10); }
    static uint32_t block_flags(uint32_t pointer) { return rd8(pointer - 11); }
};

}  // namespace vavodo_test
