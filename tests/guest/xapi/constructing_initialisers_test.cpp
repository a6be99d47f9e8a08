// The initialisers that build global objects, with recording fakes in place
// of the constructors, and the exit-time thunks they register, run by the C
// runtime's exit list.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "guest/crt/crt.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A fake that reports this return address was entered by a jump out of the initialiser, since a
// call from inside the initialiser would push an address of its own.
constexpr uint32_t kWalkReturn = 0x000FEDF9;  // where the table walk's call returns
constexpr uint32_t kAtExit = 0x000FFECB, kArrayConstruct = 0x000FFEDD, kArrayDestroy = 0x000FFF9D;

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Fakes that log "address:ecx" (or the stack arguments) as they are called.
class Recorder {
public:
    // With no stack arguments the log line shows ecx, as in "000CB060:004263D0"; with arguments it
    // shows the stack words instead, as in "000FFECB(001149B0)". pops is the number of bytes the
    // callee removes on return, so a caller that cleans up its own argument is faked with pops 0
    // and args 1. The body captures this, so a Recorder must outlive the calls made through its
    // fakes and must not be moved.
    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t args = 0) {
        FakeFn& f = fakes_.emplace_back(address, pops);
        if (args) f.args(args);
        f.body([this, address, args, pops](const FakeCall& call) {
            std::string line = hex(address) + ":" + hex(call.ecx);
            if (args || pops) {
                line = hex(address) + "(";
                for (size_t i = 0; i < call.args.size(); i++) line += (i ? "," : "") + hex(call.args[i]);
                line += ")";
            }
            log.push_back(line);
        });
        return f;
    }
    std::vector<std::string> log;

private:
    // A deque leaves its elements where they are when it grows, so the reference returned by
    // fake() stays valid while more fakes are added. A vector would move them.
    std::deque<FakeFn> fakes_;
};

class ConstructingInitialisers : public GuestCodeTest {};

// ecx must hold object when control reaches constructor; in the later rows of the table,
// constructor is a destructor.
struct TailCase {
    uint32_t initialiser, object, constructor;
};

TEST_F(ConstructingInitialisers, TailCallsPassTheObjectAndReturnToTheWalk) {
    const TailCase cases[] = {
        {0x001092C0, 0x001E7820, 0x00022C30}, {0x0010B800, 0x0040FA08, 0x0004E200},
        {0x0010C200, 0x00411510, 0x00059980}, {0x0010DFB0, 0x00437BE0, 0x0004F330},
        {0x00111610, 0x0043C628, 0x000C7770}, {0x00111700, 0x0046C870, 0x000C7AE0},
        {0x00112A50, 0x004AB698, 0x000D29D0}, {0x001136C0, 0x004B8450, 0x0004F330},
        {0x00113FE0, 0x006B2030, 0x0004F330},
        // Exit-time thunks that pass control into a destructor.
        {0x001149B0, 0x004263D0, 0x000E47D0}, {0x001149C0, 0x00429110, 0x000E47D0},
        {0x001149D0, 0x00430BD0, 0x000E47D0}, {0x001149E0, 0x00432010, 0x000E47D0},
        {0x001149F0, 0x004331A0, 0x000E47D0}, {0x00114A00, 0x00436FF0, 0x000E47D0},
        {0x00114A50, 0x004AD050, 0x000DFD50}, {0x00114A60, 0x004B8FC0, 0x000E3A90},
        {0x00114A90, 0x006B4550, 0x000EA960}, {0x00114AA0, 0x006B9AC0, 0x000EFC40},
        {0x00114AB0, 0x008D2428, 0x000F10A0},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(hex(c.initialiser));
        // Each case gets a new fake, so the call count starts at zero even where cases share a
        // target, as three do with 0004F330 and six with 000E47D0.
        FakeFn constructor(c.constructor, 0);
        const uint32_t esp = g_esp;
        GuestCall(c.initialiser).ra(kWalkReturn).pops(0).result(Result::None).run();
        ASSERT_EQ(constructor.calls.size(), 1u);
        EXPECT_EQ(constructor.calls[0].ecx, c.object);
        EXPECT_EQ(constructor.calls[0].ra, kWalkReturn) << "no return address of its own";
        // The walk's call pushes one return address, which puts esp 4 below its value before the
        // call. A nested call instead of a jump would push a second one and leave it 8 below.
        EXPECT_EQ(constructor.calls[0].esp, esp - 4);
    }
}

struct RegisterCase {
    uint32_t initialiser;
    // The strings are in Recorder's format. The order matters: the object or array is built first
    // and its exit-time thunk registered after it. For example 0010D330 constructs 004263D0 and
    // then registers 001149B0, the thunk that the tail-call test shows handing 004263D0 to
    // 000E47D0.
    std::vector<std::string> calls;  // in order
};

TEST_F(ConstructingInitialisers, CallsAndArraysRegisterTheirThunks) {
    const RegisterCase cases[] = {
        {0x0010D330, {"000CB060:004263D0", "000FFECB(001149B0)"}},
        {0x0010D7B0, {"000CB060:00430BD0", "000FFECB(001149D0)"}},
        {0x00113160, {"000DFC60:004AD050", "000FFECB(00114A50)"}},
        {0x00113890, {"000E3A70:004B8FC0", "000FFECB(00114A60)"}},
        {0x00114310, {"000EA820:006B4550", "000FFECB(00114A90)"}},
        {0x00114410, {"000F0350:006B9AC0", "000FFECB(00114AA0)"}},
        {0x00114510, {"000F1090:008D2428", "000FFECB(00114AB0)"}},
        // Array, element size, count, constructor, destructor.
        {0x00109DE0, {"000FFEDD(003A2FC0,00000014,00000010,00039DB0,00036280)", "000FFECB(00114990)"}},
        {0x0010E990, {"000FFEDD(004390A8,0000003C,00000028,000EB600,000E47D0)", "000FFECB(00114A10)"}},
        {0x00114290, {"000FFEDD(006B3708,0000004C,00000030,000EB600,000E47D0)", "000FFECB(00114A70)"}},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(hex(c.initialiser));
        Recorder r;
        for (uint32_t ctor : {0x000CB060u, 0x000DFC60u, 0x000E3A70u, 0x000EA820u, 0x000F0350u, 0x000F1090u})
            r.fake(ctor, 0);
        // The array helper removes its own five arguments, 5 x 4 = 20 bytes, while the
        // registration below leaves its single argument to the caller. A wrong pops value would
        // leave the initialiser's stack unbalanced on return.
        r.fake(kArrayConstruct, 20, 5);
        r.fake(kAtExit, 0, 1).returns_eax(0xFFFFFFFF);  // a refusal changes nothing
        GuestCall(c.initialiser).ra(kWalkReturn).pops(0).result(Result::None).run();
        EXPECT_EQ(r.log, c.calls);
    }
}

struct LoopCase {
    uint32_t initialiser, constructor;
    // The addresses expected in ecx, in call order. It is empty for the two long arrays, whose
    // lists the test computes.
    std::vector<uint32_t> elements;
};

TEST_F(ConstructingInitialisers, LoopsBuildEachElementAndKeepEsiEdi) {
    const LoopCase cases[] = {
        {0x0010E5E0, 0x00088480, {}}, {0x0010ED60, 0x00026A30, {}},
        {0x00113A70, 0x000E5890, {0x004CAE70, 0x004CC28C, 0x004CD6A8}},
        {0x001142D0, 0x000E9C20, {0x006B2D60, 0x006B3234}},
    };
    std::vector<uint32_t> sixteen, eight;
    // Sixteen elements 192 bytes apart run from 00438440 to 00438F80; the eight below, 448 bytes
    // apart, run from 00439D80 to 0043A9C0.
    for (uint32_t i = 0; i < 16; i++) sixteen.push_back(0x00438440 + 192 * i);
    for (uint32_t i = 0; i < 8; i++) eight.push_back(0x00439D80 + 448 * i);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(hex(c.initialiser));
        const std::vector<uint32_t>& want =
            c.initialiser == 0x0010E5E0 ? sixteen : c.initialiser == 0x0010ED60 ? eight : c.elements;
        // A nonzero word is planted so that clearing it shows, and so that an initialiser which
        // should leave it alone can be seen to do so.
        ImagePlanter().u32(0x004CFF44, 0x12345678);
        std::vector<uint32_t> built;
        FakeFn constructor(c.constructor, 0);
        constructor.body([&](const FakeCall& call) {
            built.push_back(call.ecx);
            // The loop makes real calls, so the return address is the initialiser's address plus
            // one, such as 0010E5E1, and not the walk's.
            EXPECT_EQ(call.ra, c.initialiser + 1);
            EXPECT_EQ(rd32(0x004CFF44), 0x12345678u) << "cleared only after the elements";
        });
        GuestCall(c.initialiser).ra(kWalkReturn).pops(0).result(Result::None).run();
        EXPECT_EQ(built, want);
        // Of the four initialisers only 00113A70 clears this word, and it does so after its third
        // element; the other three must leave the planted value.
        EXPECT_EQ(rd32(0x004CFF44), c.initialiser == 0x00113A70 ? 0u : 0x12345678u);
    }
}

TEST_F(ConstructingInitialisers, ViewsGetTheirDefaultsAndTheTangentRoundedOnce) {
    const double angle = 0.52359877559829887;  // an odd value for the image's double
    for (const auto& [initialiser, view, thunk] :
         {std::tuple{0x00111D30u, 0x0049FBE0u, 0x00114A30u}, std::tuple{0x00111D80u, 0x0049F4C0u, 0x00114A40u}}) {
        SCOPED_TRACE(hex(initialiser));
        ImagePlanter().f64(0x0017B520, angle);
        Recorder r;
        r.fake(0x0004F330, 0);
        r.fake(kAtExit, 0, 1);
        GuestCall(initialiser).ra(kWalkReturn).pops(0).result(Result::None).run();
        EXPECT_EQ(r.log, (std::vector<std::string>{"0004F330:" + hex(view), "000FFECB(" + hex(thunk) + ")"}));
        // Words are compared rather than floats, so a difference in the last bit fails. Read as
        // floats, the first four are about 0.785398, 1.333333, 2 and 300.
        EXPECT_EQ(rd32(view + 0x6F0), 0x3F490FD8u);
        EXPECT_EQ(rd32(view + 0x6F4), 0x3FAAAAABu);
        EXPECT_EQ(rd32(view + 0x6F8), 0x40000000u);
        EXPECT_EQ(rd32(view + 0x6FC), 0x43960000u);
        // The tangent is computed in double and narrowed once at the store. Narrowing the angle
        // first could change the last bit.
        EXPECT_EQ(rd32(view + 0x700), std::bit_cast<uint32_t>(static_cast<float>(rc_tan(angle))));
        EXPECT_EQ(rd32(view + 0x704), 0u);
        // Its thunk does nothing.
        GuestCall(thunk).pops(0).result(Result::None).run();
    }
}

// All initialisers in address order with the real exit list: twelve
// registrations, then the exit processing runs them last first.
TEST_F(ConstructingInitialisers, ExitListTakesTheObjectsDownLastFirst) {
    // The exit list outlives a single test, so it is emptied first; entries left by earlier
    // registrations would otherwise run here too.
    crt_exit_list_reset();
    Recorder r;
    for (uint32_t ctor : {0x00022C30u, 0x0004E200u, 0x00059980u, 0x000CB060u, 0x0004F330u, 0x00088480u,
                          0x00026A30u, 0x000C7770u, 0x000C7AE0u, 0x000D29D0u, 0x000DFC60u, 0x000E3A70u,
                          0x000E5890u, 0x000E9C20u, 0x000EA820u, 0x000F0350u, 0x000F1090u})
        r.fake(ctor, 0);
    r.fake(kArrayConstruct, 20, 5);
    // This order is also the order of registration: 00109DE0 registers first, so its array is
    // destroyed last.
    const uint32_t initialisers[] = {0x001092C0, 0x00109DE0, 0x0010B800, 0x0010C200, 0x0010D330, 0x0010D7B0,
                                     0x0010DFB0, 0x0010E5E0, 0x0010E990, 0x0010ED60, 0x00111610, 0x00111700,
                                     0x00111D30, 0x00111D80, 0x00112A50, 0x00113160, 0x001136C0, 0x00113890,
                                     0x00113A70, 0x00113FE0, 0x00114290, 0x001142D0, 0x00114310, 0x00114410,
                                     0x00114510};
    for (uint32_t init : initialisers) GuestCall(init).ra(kWalkReturn).pops(0).result(Result::None).run();
    // The constructor calls are dropped so that the log holds only what the exit list does.
    r.log.clear();
    for (uint32_t dtor : {0x000E47D0u, 0x000DFD50u, 0x000E3A90u, 0x000EA960u, 0x000EFC40u, 0x000F10A0u})
        r.fake(dtor, 0);
    // Destroying an array takes the same arguments as building it without the constructor: 4
    // words, 16 bytes.
    r.fake(kArrayDestroy, 16, 4);
    crt_run_exit_list();
    // Twelve thunks are registered but ten lines are expected, because the thunks of the two
    // views, 00114A30 and 00114A40, call nothing.
    const std::vector<std::string> want = {
        "000F10A0:008D2428", "000EFC40:006B9AC0", "000EA960:006B4550",
        "000FFF9D(006B3708,0000004C,00000030,000E47D0)", "000E3A90:004B8FC0", "000DFD50:004AD050",
        "000FFF9D(004390A8,0000003C,00000028,000E47D0)", "000E47D0:00430BD0", "000E47D0:004263D0",
        "000FFF9D(003A2FC0,00000014,00000010,00036280)",
    };
    EXPECT_EQ(r.log, want);
}

}  // namespace
