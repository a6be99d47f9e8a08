// The package directories by kind: counts and sizes, the entry lookups with
// the registers they leave, kind 3 as kind 0, the last entry and the first
// index past it, and kinds above 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "guest/app/package_area.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::PackageArea;

namespace VAVODO_TEST_FILE {

// Plants package directories in guest memory and checks what the guest's count, size and entry
// routines answer for them. plant writes one kind's four-word header and its entry array; one and
// entry then call a routine by address, the first keeping eax alone, the second the registers as
// well. Planting has to come before the lookups, since a directory that was not planted counts 0
// entries. A kind above 3 gives 0xFFFFFFFF as count and size, but 0 from an entry lookup.
class TextTables : public GuestCodeTest {
protected:
    // A directory of `count` entries in the area of `kind`, entry i = {100 + i, 0x120 + 16 i, 0x5000 + i}.
    void plant(uint32_t kind, int32_t count, uint32_t buffer, uint32_t size) {
        const uint32_t table = PackageArea::for_kind(kind) + PackageArea::kTable, entries = heap(12 * 8);
        wr32(table, static_cast<uint32_t>(count));
        wr32(table + 4, size);
        wr32(table + 8, buffer);
        wr32(table + 12, entries);
        // Eight entries are written whatever the count, so an index just past the count still
        // meets non-zero data. With 5 entries in kind 0, index 5 holds type 105, and a lookup that
        // skipped the bound would return that instead of 0.
        for (uint32_t i = 0; i < 8; i++)
            ImagePlanter().words(entries + 12 * i, {100 + i + 10 * kind, 0x120 + 16 * i, 0x5000 + i + 0x100 * kind});
    }
    static uint32_t one(uint32_t address, uint32_t arg) {
        return GuestCall(address).args({arg}).pops(0).result(Result::Eax).run().eax;
    }
    static GuestCallResult entry(uint32_t address, uint32_t index, uint32_t kind) {
        return GuestCall(address).args({index, kind}).pops(0).result(Result::Regs).run();
    }
};

TEST_F(TextTables, CountsSizesAndBaseName) {
    EXPECT_EQ(GuestCall(0x000D3A00).pops(0).result(Result::Eax).run().eax, 0x4ACC00u);
    for (uint32_t kind = 0; kind < 4; kind++) EXPECT_EQ(one(0x000D3A10, kind), 0u) << "never loaded";
    plant(0, 5, 0x800000, 0x9000);
    plant(1, 3, 0x900000, 0x7000);
    plant(2, 2, 0xA00000, 0x6000);
    // 0x80000000 is negative as a signed number, so a signed comparison with 3 alone would let it
    // through.
    struct Case {
        uint32_t kind, count, size;
    } cases[] = {{0, 5, 0x9000}, {1, 3, 0x7000}, {2, 2, 0x6000}, {3, 5, 0x9000}, {4, 0xFFFFFFFF, 0xFFFFFFFF},
                 {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(one(0x000D3A10, c.kind), c.count);
        EXPECT_EQ(one(0x000D3A40, c.kind), c.size);
    }
}

TEST_F(TextTables, EntryLookups) {
    plant(0, 5, 0x00800000, 0x9000);
    plant(2, 2, 0x00A00000, 0x6000);
    // These literal addresses must agree with where plant put the headers through PackageArea,
    // otherwise the entry pointers read here would not match the registers checked below.
    const uint32_t table0 = 0x4ACC20, entries0 = rd32(table0 + 12), entries2 = rd32(0x4ACC88 + 12);
    struct Case {
        const char* name;
        uint32_t index, kind;
        bool found;
        uint32_t type, key, data;
    } cases[] = {
        {"first", 0, 0, true, 100, 0x5000, 0x00800120},
        {"last of five", 4, 0, true, 104, 0x5004, 0x00800160},
        {"kind 3 is kind 0", 4, 3, true, 104, 0x5004, 0x00800160},
        {"kind 2", 1, 2, true, 121, 0x5201, 0x00A00130},
        {"one past the last", 5, 0, false, 0, 0, 0},
        {"past kind 2's two", 2, 2, false, 0, 0, 0},
        {"negative index", 0xFFFFFFFF, 0, false, 0, 0, 0},
    };
    std::string logged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t entries = c.kind == 2 ? entries2 : entries0, table = c.kind == 2 ? 0x4ACC88 : table0;
        testing::internal::CaptureStderr();
        const GuestCallResult type = entry(0x000D3B50, c.index, c.kind);
        const GuestCallResult key = entry(0x000D3B00, c.index, c.kind);
        const GuestCallResult data = entry(0x000D3BB0, c.index, c.kind);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(type.eax, c.type);
        EXPECT_EQ(key.eax, c.key);
        EXPECT_EQ(data.eax, c.data);
        // The registers are checked for misses too: type and key lookups leave the entry array and
        // the index, while the data lookup leaves the header and the entry array.
        EXPECT_EQ(type.ecx, entries);
        EXPECT_EQ(type.edx, c.index);
        EXPECT_EQ(key.ecx, entries);
        EXPECT_EQ(key.edx, c.index);
        EXPECT_EQ(data.ecx, table);
        EXPECT_EQ(data.edx, entries);
        // Hits must be silent. What misses print is gathered across the cases and searched once
        // after the loop.
        if (c.found) {
            EXPECT_TRUE(err.empty()) << err;
        }
        logged += err;
    }
    EXPECT_NE(logged.find("[PKG] text table 0: entry 5 outside its 5 entries"), std::string::npos) << logged;
    testing::internal::CaptureStderr();
    const GuestCallResult r = entry(0x000D3B50, 0, 4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no such table"), std::string::npos);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(entry(0x000D3BB0, 0, 4).eax, 0u);
}

}  // namespace
