// The public entries: pointer conversion, forwarded arguments, bytes popped,
// and the jumps that hand over the caller's stack as it is.
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs each public entry against a fake planted at its implementation's address and compares what
// the fake received with what the caller passed. The table drives one shared check, which is made
// twice per row, with a real-looking pointer and with null. Return address and stack pointer tell
// a jump from a call: a jump leaves both as the caller set them. The stream adjustors, which
// subtract and then jump, and the entry without an implementation have tests of their own.
class DSoundEntries : public DSoundTest {};

// One row of expectations. With offset 28, the pointer 0x02001000 must arrive as 0x02000FE4, while
// null must arrive as null and not as a wrapped-around address.
struct Entry {
    uint32_t entry, implementation;
    uint32_t offset;  // subtracted from a non-zero first argument
    uint32_t count;   // arguments, the public pointer included
    bool jump;        // the implementation sees the caller's stack unchanged
};

// Several jump entries lie five bytes apart, the size of one x86 near jump. The row at 0x0012A12E
// also has offset 0 but makes a real call, so offset 0 does not imply a jump.
const Entry kEntries[] = {
    {0x00129EB1, 0x00128DDA, 8, 3, false},  {0x00129ED1, 0x001299B1, 28, 2, false},
    {0x00129EED, 0x001299FF, 28, 2, false}, {0x00129F09, 0x00129A4D, 28, 2, false},
    {0x00129F25, 0x00129A9B, 28, 2, false}, {0x00129F41, 0x00129AE9, 28, 2, false},
    {0x00129F5D, 0x00129B37, 28, 2, false}, {0x00129F79, 0x00129B85, 28, 2, false},
    {0x00129F95, 0x00129BD3, 28, 2, false}, {0x00129FB1, 0x0012922E, 28, 4, false},
    {0x00129FD5, 0x0012927F, 28, 4, false}, {0x00129FF9, 0x001292D8, 28, 1, false},
    {0x0012A011, 0x00129327, 28, 4, false}, {0x0012A035, 0x00129380, 28, 4, false},
    {0x0012A059, 0x0012942A, 28, 3, false}, {0x0012A079, 0x001293D9, 28, 2, false},
    {0x0012A095, 0x001294AF, 28, 3, false}, {0x0012A0B5, 0x001295DA, 28, 2, false},
    {0x0012A0D1, 0x00129504, 28, 8, false}, {0x0012A101, 0x00129C73, 0, 2, true},
    {0x0012A106, 0x00129C21, 0, 2, true},   {0x0012A10B, 0x00129CC5, 0, 2, true},
    {0x0012A110, 0x00129D17, 0, 2, true},   {0x0012A115, 0x00129D69, 0, 2, true},
    {0x0012A11A, 0x00129DBB, 0, 2, true},   {0x0012A11F, 0x00129E0D, 0, 2, true},
    {0x0012A124, 0x00129E5F, 0, 2, true},   {0x0012A129, 0x001298CA, 0, 2, true},
    {0x0012A12E, 0x0012991B, 0, 4, false},
    // The format entries and the stream adjustors are jumps too.
    {0x00128CF3, 0x0012BBDE, 0, 4, true},   {0x00128CF8, 0x0012BC28, 0, 3, true},
};

// Runs one entry with `first` as its public pointer; checks what reached the
// implementation.
void check_entry(const Entry& e, uint32_t first) {
    SCOPED_TRACE(testing::Message() << std::hex << e.entry << " first " << first);
    // The fake pops the arguments as the implementation would. For a jump entry this is also what
    // clears the caller's stack, since the entry has no return of its own.
    FakeFn implementation(e.implementation, 4 * e.count);
    // Mixing in the entry address gives each row its own result, so a value left in eax by an
    // earlier row cannot pass.
    implementation.returns_eax(0x0BADCAFE ^ e.entry);
    std::vector<uint32_t> args = {first};
    // The values count up from 0x11110001, so swapped or dropped arguments show.
    for (uint32_t k = 1; k < e.count; k++) args.push_back(0x11110000 + k);
    GuestCall call(e.entry);
    switch (e.count) {  // GuestCall takes an initializer list
    case 1: call.args({args[0]}); break;
    case 2: call.args({args[0], args[1]}); break;
    case 3: call.args({args[0], args[1], args[2]}); break;
    case 4: call.args({args[0], args[1], args[2], args[3]}); break;
    case 8: call.args({args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]}); break;
    // A row with a count not listed above needs a new case here. FAIL leaves this function alone,
    // and the caller's loop goes on with the next row.
    default: FAIL() << "no case for " << e.count << " arguments";
    }
    // The arguments and the return address lie below 0x0119FFF0, where GuestCall's stack must
    // start for this to hold. Two arguments give 0x0119FFF0 - 8 - 4 = 0x0119FFE4.
    const uint32_t entry_esp = 0x0119FFF0 - 4 * e.count - 4;
    const GuestCallResult r = call.ra(0x00054321).pops(4 * e.count).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x0BADCAFE ^ e.entry);
    ASSERT_EQ(implementation.calls.size(), 1u);
    const FakeCall& c = implementation.calls[0];
    EXPECT_EQ(c.arg(0), first == 0 ? 0 : first - e.offset);
    for (uint32_t k = 1; k < e.count; k++) EXPECT_EQ(c.arg(k), args[k]) << k;
    if (e.jump) {
        EXPECT_EQ(c.ra, 0x00054321u);
        EXPECT_EQ(c.esp, entry_esp);
    } else {
        // A real call pushes an address inside the entry, so the implementation must not see the
        // caller's.
        EXPECT_NE(c.ra, 0x00054321u);
    }
}

TEST_F(DSoundEntries, EveryEntryConvertsAndForwards) {
    for (const Entry& e : kEntries) {
        check_entry(e, 0x02001000);
        check_entry(e, 0);
    }
}

TEST_F(DSoundEntries, StreamAdjustorsActOnTheStream) {
    const struct {
        uint32_t adjustor, implementation;
    } cases[] = {{0x00129981, 0x0012966C}, {0x0012998B, 0x001296B3}};
    for (const auto& c : cases) {
        FakeFn implementation(c.implementation, 4);
        implementation.returns_eax(3);
        const GuestCallResult r =
            GuestCall(c.adjustor).args({0x02001004}).ra(0x00054321).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 3u);
        ASSERT_EQ(implementation.calls.size(), 1u);
        // The stream starts 4 bytes before the pointer passed in. The unchanged return address
        // below shows that the argument was adjusted in place on the caller's stack before the
        // jump.
        EXPECT_EQ(implementation.calls[0].arg(0), 0x02001000u);
        EXPECT_EQ(implementation.calls[0].ra, 0x00054321u);
    }
}

TEST_F(DSoundEntries, UnlockDoesNothingAndPopsItsFiveArguments) {
    const GuestCallResult r =
        GuestCall(0x00128C8D).args({1, 2, 3, 4, 5}).pops(20).result(Result::Eax).run();
    // All five arguments are non-zero, so the 0 is not one of them handed back.
    EXPECT_EQ(r.eax, 0u);
}

}  // namespace
