// The services' pass over planted clients, the queries and services, the
// locks, the wait for two, the detach, and the feeding, silence fill and
// start/stop of the sound tracks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "film_fixture.h"
#include "runtime/log_once.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Base fixture for the lock, query, wait and detach tests. The system calls under them are faked,
// so a test chooses each wait's answer and reads back the handles and timeouts the guest passed.
class FilmServices : public FilmTest {
protected:
    // Each entry is a guest address and the bytes of arguments its callee pops: 8 for wait_one is
    // a handle and a timeout, 16 for wait_many is four words. The struct sits behind a pointer so
    // that it is built only after FilmTest::SetUp has run.
    struct Fakes {
        FakeFn wait_one{0x000F8F05, 8}, wait_many{0x000F8F17, 16}, release{0x000F8DCF, 4},
            sleep{0x000F8F31, 4}, resume{0x000F9DAB, 4}, close{0x000F9C1D, 4};
    };
    std::unique_ptr<Fakes> sys;
    void SetUp() override {
        FilmTest::SetUp();
        sys = std::make_unique<Fakes>();
        // Defaults for tests that set nothing: a wait succeeds at once (0) and a release reports
        // success (1).
        sys->wait_one.returns_eax(0);
        sys->release.returns_eax(1);
    }
};

// Reader callbacks (mutex at reader + 256) and client locks (mutex at +4),
// with and without a mutex, free and held elsewhere.
TEST_F(FilmServices, Locks) {
    const uint32_t reader = heap(0x200), c = heap(24);
    // `mutex` 0 plants no mutex, `wait_answer` is what the faked wait returns, and `waits` and
    // `releases` are the exact numbers of system calls expected.
    struct Case {
        uint32_t address;
        bool on_client;
        uint32_t mutex, wait_answer, result, waits, releases, timeout;
    };
    // 0x0013E900 waits without limit and hands the wait's answer back unchanged, so 0x80 stays
    // 0x80. 0x0013E920 and 0x00143830 only try, with timeout 0, and turn answer 0 into 1 and 0x102
    // into 0. Without a mutex they answer 1 and make no wait, which the planted 0x102 proves: had
    // it been asked for, the result would be 0. The two unlock calls answer 1 after a release and
    // 0 when there is nothing to release.
    const Case cases[] = {
        {0x0013E900, false, 0x77, 0, 0, 1, 0, 0xFFFFFFFFu},   {0x0013E900, false, 0x77, 0x80, 0x80, 1, 0, 0xFFFFFFFFu},
        {0x0013E900, false, 0, 0, 0, 0, 0, 0},                 {0x0013E920, false, 0x77, 0, 1, 1, 0, 0},
        {0x0013E920, false, 0x77, 0x102, 0, 1, 0, 0},          {0x0013E920, false, 0, 0x102, 1, 0, 0, 0},
        {0x0013E950, false, 0x77, 0, 1, 0, 1, 0},              {0x0013E950, false, 0, 0, 0, 0, 0, 0},
        {0x00143830, true, 0x77, 0, 1, 1, 0, 0},               {0x00143830, true, 0x77, 0x102, 0, 1, 0, 0},
        {0x00143830, true, 0, 0x102, 1, 0, 0, 0},              {0x00143860, true, 0x77, 0, 1, 0, 1, 0},
        {0x00143860, true, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.address << " " << k.mutex << " " << k.wait_answer);
        wr32(reader + 0x100, k.mutex);
        wr32(c + 4, k.mutex);
        // The counts below are per case, so the calls of the case before must go first.
        sys->wait_one.calls.clear();
        sys->release.calls.clear();
        sys->wait_one.returns_eax(k.wait_answer);
        GuestCall call(k.address);
        // The client form takes its client in eax and still pops one stack word; 0x5E5E is a
        // marker that must not turn up in any wait or release.
        if (k.on_client) call.eax(c).args({0x5E5E});
        else call.args({reader});
        EXPECT_EQ(call.pops(4).result(Result::Eax).run().eax, k.result);
        ASSERT_EQ(sys->wait_one.count(), k.waits);
        if (k.waits) { EXPECT_EQ(sys->wait_one.calls[0].args, (std::vector<uint32_t>{k.mutex, k.timeout})); }
        ASSERT_EQ(sys->release.count(), k.releases);
        if (k.releases) { EXPECT_EQ(sys->release.calls[0].arg(0), k.mutex); }
    }
    // No client at all counts as no mutex.
    EXPECT_EQ(GuestCall(0x00143830).eax(0).args({0}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x00143860).eax(0).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
    GuestCall(0x0013E970).args({reader}).pops(4).result(Result::None).run();
    // The sleep fake is not cleared in the loop above, so a count of 1 also shows that none of the
    // lock cases slept.
    ASSERT_EQ(sys->sleep.count(), 1u);
    EXPECT_EQ(sys->sleep.calls[0].arg(0), 0u);
}

// Read query: urgency below 50 % fill, else the longest unserved first; a
// reader in error, or with less than 8192 film bytes beyond its file
// position, wants nothing. Sound query likewise by its last pass.
TEST_F(FilmServices, Queries) {
    // Both clients lie inside the film object and are passed by their own address; the guest code
    // finds the film's fields from there. The reader is a third part, at f + 0x110.
    const uint32_t f = heap(film_obj::kBytes), read = f + 0x20C, sound = f + 0x34C;
    wr32(f + 0x154, 99);  // fill = filled + 1 percent
    struct Case {
        uint32_t filled, last, pass, error, left, result;
    };
    const uint32_t size = 0x00100000;
    // The answers are built to be compared unsigned. At 49 % the result is ~49 = 0xFFFFFFCE, at 1
    // % it is ~1 = 0xFFFFFFFE, so the emptier reader wins. From 50 % on it is 0x80000000 - last,
    // here 0x7FFFFFFA for last 6: below any urgent answer, and larger the longer ago the last
    // service was. When last equals the pass the answer is 0, so a filled reader is served once a
    // pass.
    const Case cases[] = {
        {48, 7, 7, 0, 9000, ~49u}, {49, 7, 7, 0, 9000, 0}, {49, 6, 7, 0, 9000, 0x80000000u - 6},
        {0, 7, 7, 0, 9000, ~1u},   {48, 6, 7, 1, 9000, 0}, {99, 6, 7, 1, 9000, 0},
        {48, 7, 7, 0, 8192, ~49u}, {48, 7, 7, 0, 8191, 0}, {48, 7, 7, 0, 0, 0},
        {48, 7, 7, 0, 0u - 5, 0},  // file position past the film
    };
    wr32(f + 0x110 + 120, size);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filled << " " << c.last << " " << c.error << " " << c.left);
        wr32(f + 0x158, c.filled);
        wr32(f + 0x344, c.last);
        wr32(f + 0x12C, c.error);
        wr32(f + 0x130, 1);  // a fill read under way changes nothing
        // The reader's position is planted as size - left. For left = 0u - 5 this wraps to size +
        // 5, and the query must not take the wrapped remainder for a huge amount still to read.
        wr32(f + 0x110 + 80, size - c.left);
        EXPECT_EQ(GuestCall(0x0013E890).args({read, c.pass}).pops(8).result(Result::Eax).run().eax, c.result);
    }
    // Served in pass 9, the sound client wants nothing more in pass 9. In pass 10 it answers ~9 =
    // 0xFFFFFFF6, which ranks above a read client at 10 % fill (~10).
    wr32(f + 0x348, 9);
    EXPECT_EQ(GuestCall(0x0013E980).args({sound, 9}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0013E980).args({sound, 10}).pops(8).result(Result::Eax).run().eax, ~9u);
}

TEST_F(FilmServices, ClientServices) {
    const uint32_t f = heap(film_obj::kBytes);
    FakeFn reader_service(0, 4), feed(0x0013E450, 4);
    // The read service calls the reader's slot 0x10 with the reader itself as argument, then the
    // film keeps the pass number that the read query compares with.
    FakeVtable(f + 0x110).slot(0x10, reader_service);
    GuestCall(0x0013E8E0).args({f + 0x20C, 12}).pops(8).result(Result::None).run();
    ASSERT_EQ(reader_service.count(), 1u);
    EXPECT_EQ(reader_service.calls[0].arg(0), f + 0x110);
    EXPECT_EQ(rd32(f + 0x344), 12u);
    GuestCall(0x0013E9A0).args({f + 0x34C, 13}).pops(8).result(Result::None).run();
    EXPECT_EQ(feed.count(), 0u);  // no tracks
    // The pass is recorded even though nothing was fed. Without that the sound query would go on
    // answering non-zero in the same pass.
    EXPECT_EQ(rd32(f + 0x348), 13u);
    wr32(f + 0x2F8, 1);
    GuestCall(0x0013E9A0).args({f + 0x34C, 14}).pops(8).result(Result::None).run();
    ASSERT_EQ(feed.count(), 1u);
    EXPECT_EQ(feed.calls[0].arg(0), f);
}

// Clients on a planted service, each wanting `want` services in the pass at
// its priority.
class FilmPass : public FilmServices {
protected:
    // One query and one service fake shared by the planted clients; argument 0 tells which client
    // is meant, and the query's argument 1 is the pass number.
    FakeFn query{0, 8}, serve{0, 8};
    uint32_t s = 0;
    std::vector<uint32_t> clients;
    std::map<uint32_t, uint32_t> priority, want;
    // `served` holds clients in the order of service; `offered_counts` gets the handle count of
    // each wait, timed-out ones included.
    std::vector<uint32_t> served, offered_counts;
    std::vector<uint32_t> held_rounds;  // wait answers 0x102 this many more times
    uint32_t timeouts = 0;

    void SetUp() override {
        FilmServices::SetUp();
        s = heap(36);
        // State 1 is the running state a pass needs, and 40 is the number of the last pass, so the
        // first pass run by a test is number 41.
        wr32(s + 0x00, 1);
        wr32(s + 0x1C, 40);
        query.body([this](const FakeCall& c) { g_eax = want[c.arg(0)] ? priority[c.arg(0)] : 0; });
        serve.body([this](const FakeCall& c) {
            served.push_back(c.arg(0));
            // The check keeps the unsigned count from wrapping below 0, which would leave the
            // client wanting service almost without end.
            if (want[c.arg(0)]) want[c.arg(0)]--;
        });
        sys->wait_many.body([this](const FakeCall& c) {
            offered_counts.push_back(c.arg(0));
            if (timeouts) {
                timeouts--;
                g_eax = 0x102;
                return;
            }
            // Answer 0 means the first handle offered was obtained, so the order of service shows
            // the order in which the pass offers its clients.
            g_eax = 0;
        });
    }
    uint32_t add(uint32_t p, uint32_t times) {
        const uint32_t c = heap(24);
        FakeVtable(c).slot(0x10, query).slot(0x14, serve);
        // A distinct handle per client lets a test tell from a release which client was let go.
        wr32(c + 4, 0x1000 + static_cast<uint32_t>(clients.size()));
        // Appends to the guest's list: the first client goes into the head at s + 0x18, a later
        // one into the link word at offset 0 of the client before it. `clients` therefore has the
        // list's order.
        if (clients.empty()) wr32(s + 0x18, c);
        else wr32(clients.back(), c);
        clients.push_back(c);
        priority[c] = p;
        want[c] = times;
        return c;
    }
    void pass() { GuestCall(0x00143150).args({s}).pops(0).result(Result::None).run(); }
};

TEST_F(FilmPass, NoClientEndsAtOnce) {
    pass();
    EXPECT_EQ(rd32(s + 0x1C), 41u);
    EXPECT_EQ(query.count(), 0u);
}

TEST_F(FilmPass, NobodyWantingServiceEndsAfterOneSweep) {
    add(5, 0);
    add(6, 0);
    pass();
    EXPECT_EQ(query.count(), 2u);
    // 41 and not 40: the pass number is raised before the first query.
    for (const FakeCall& c : query.calls) EXPECT_EQ(c.arg(1), 41u);
    EXPECT_TRUE(offered_counts.empty());
}

TEST_F(FilmPass, HigherFirstAndTheLaterOfEqualsFirst) {
    const uint32_t a = add(5, 1), b = add(9, 1), c = add(5, 1);
    pass();
    // a and c tie at 5, and c, further down the list, goes first.
    EXPECT_EQ(served, (std::vector<uint32_t>{b, c, a}));
    EXPECT_EQ(sys->release.count(), 3u);
    EXPECT_EQ(sys->release.calls[0].arg(0), rd32(b + 4));
}

// Unsigned priorities: 0x80000000 ranks above 5.
TEST_F(FilmPass, PrioritiesCompareUnsigned) {
    // A signed comparison would take 0x80000000 for the lowest value and serve a first. The urgent
    // answers of the real queries have that top bit set.
    const uint32_t a = add(5, 1), b = add(0x80000000u, 1);
    pass();
    EXPECT_EQ(served, (std::vector<uint32_t>{b, a}));
}

TEST_F(FilmPass, SeventeenClientsOfferSixteen) {
    // Priorities run from 100 down to 84. The first wait offers sixteen handles, and clients[16],
    // the lowest, is served last in an offer of one.
    for (uint32_t k = 0; k < 17; k++) add(100 - k, 1);
    pass();
    ASSERT_FALSE(offered_counts.empty());
    EXPECT_EQ(offered_counts[0], 16u);
    EXPECT_EQ(served.size(), 17u);
    EXPECT_EQ(served.back(), clients[16]);
    EXPECT_EQ(offered_counts.back(), 1u);
}

// Every mutex held elsewhere: the pass sweeps again until one comes free.
TEST_F(FilmPass, HeldMutexIsRetried) {
    const uint32_t a = add(5, 1);
    timeouts = 3;
    pass();
    EXPECT_EQ(served, (std::vector<uint32_t>{a}));
    // Three timed-out waits and the one that succeeds.
    EXPECT_EQ(offered_counts.size(), 4u);
}

// A state other than running ends the pass before the next query.
TEST_F(FilmPass, StateChangeEndsThePass) {
    add(5, 1);
    const uint32_t b = add(6, 1);
    // This body leaves `want` alone, so both clients still ask for service; only the state written
    // here can end the pass before a is reached.
    serve.body([this](const FakeCall& c) {
        served.push_back(c.arg(0));
        wr32(s, 4);
    });
    pass();
    EXPECT_EQ(served, (std::vector<uint32_t>{b}));
    wr32(s, 2);
    pass();
    EXPECT_EQ(served.size(), 1u);
}

// A client that always wants service ends the pass after 1024 services.
TEST_F(FilmPass, PassEndsAfter1024Services) {
    add(5, 5000);
    // The message is logged once per process, so an earlier test could have used it up.
    vavodo_log_once_reset_for_tests();
    testing::internal::CaptureStderr();
    pass();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[FILM] service pass ended after 1024 services"),
              std::string::npos);
    EXPECT_EQ(served.size(), 1024u);
}

// A reader below 50 % is served again in the pass until it reaches 50 %.
TEST_F(FilmPass, EmptyReaderServedUntilHalfFull) {
    const uint32_t f = heap(film_obj::kBytes), c = f + 0x20C;
    FakeFn reader_service(0, 4);
    FakeVtable(f + 0x110).slot(0x10, reader_service);
    // Stands in for a read that adds 10 % to the fill.
    reader_service.body([&](const FakeCall&) { wr32(f + 0x158, rd32(f + 0x158) + 10); });
    wr32(f + 0x154, 99);
    wr32(f + 0x158, 9);  // 10 %
    wr32(f + 0x110 + 120, 0x00100000);  // a film with more to read
    wr32(c + 4, 0x3003);
    // Unlike the clients of add(), this one carries the guest's own query and service, so the real
    // urgency answers drive the pass.
    wr32(c + 0x10, 0x0013E890);
    wr32(c + 0x14, 0x0013E8E0);
    wr32(s + 0x18, c);
    pass();
    EXPECT_EQ(reader_service.count(), 4u);  // at 10, 20, 30 and 40 %: urgent again each time
    EXPECT_EQ(rd32(f + 0x344), 41u);
    // The query now goes by pass numbers: last 41 in pass 42 gives 0x80000000 - 41, one service
    // sets last to 42, and the next query answers 0.
    pass();  // at 50 %: once a pass
    EXPECT_EQ(reader_service.count(), 5u);
    EXPECT_EQ(rd32(f + 0x344), 42u);
}

// Wait for two: {B, A}; the other one after whichever came first.
TEST_F(FilmServices, WaitForTwo) {
    struct Case {
        uint32_t first, second_handle, result;
    };
    // Answer 0 means B, the first in the array, has come, so A (0xAAA) is waited for next; answer
    // 1 is the reverse. The result is then the second wait's 0x44. With other answers there is no
    // second wait and the result is the answer less 1: 0x102 gives 0x101.
    const Case cases[] = {{0, 0xAAA, 0x44}, {1, 0xBBB, 0x44}, {0x102, 0, 0x101}, {0xFFFFFFFFu, 0, 0xFFFFFFFEu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        sys->wait_one.calls.clear();
        std::vector<uint32_t> pair;
        sys->wait_many.body([&](const FakeCall& call) {
            // The pair is read during the call, since the guest's array need not outlive it.
            pair = {rd32(call.arg(1)), rd32(call.arg(1) + 4)};
            EXPECT_EQ(call.arg(0), 2u);
            EXPECT_EQ(call.arg(2), 0u);
            EXPECT_EQ(call.arg(3), 0xFFFFFFFFu);
            g_eax = c.first;
        });
        sys->wait_one.returns_eax(0x44);
        g_esi = 0xAAA;
        g_edi = 0xBBB;
        EXPECT_EQ(GuestCall(0x00143110).pops(0).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(pair, (std::vector<uint32_t>{0xBBB, 0xAAA}));
        ASSERT_EQ(sys->wait_one.count(), c.second_handle ? 1u : 0u);
        if (c.second_handle) {
            EXPECT_EQ(sys->wait_one.calls[0].args, (std::vector<uint32_t>{c.second_handle, 0xFFFFFFFFu}));
        }
    }
}

// The detach: which helper runs for found 0..3 and each flag bit 0 state.
TEST_F(FilmServices, Detach) {
    // `a_listed` puts our client on service A's list and `a_other` puts another one there; B
    // likewise. In `result` bit 0 stands for service A having ended and bit 1 for service B.
    struct Case {
        const char* what;
        bool a_listed, b_listed, a_other, b_other;
        uint32_t flags, one_answer;
        uint32_t result;
        std::vector<std::string> order;
    };
    // A client found on one side only is left to the helper `one`, whose answer 1 comes back as 1
    // for A or 2 for B. With both found, flag bit 0 decides whether an emptied service is ended:
    // "flag clear" empties both and still keeps them, while "both emptied" destroys the pair in
    // one call.
    const Case cases[] = {
        {"found 0", false, false, false, false, 1, 0, 0, {}},
        {"found 1", true, false, false, false, 1, 1, 1, {"one"}},
        {"found 2", false, true, false, false, 0, 1, 2, {"one"}},
        {"both keep clients", true, true, true, true, 1, 0, 0,
         {"hold", "release A", "release B", "close", "close"}},
        {"flag clear", true, true, false, false, 0, 0, 0, {"hold", "release A", "release B", "close", "close"}},
        {"A emptied", true, true, false, true, 1, 0, 1,
         {"stop A", "wait two", "free A", "release B", "close", "close"}},
        {"B emptied", true, true, true, false, 1, 0, 2,
         {"stop B", "wait two", "free B", "release A", "close", "close"}},
        {"both emptied", true, true, false, false, 1, 0, 3, {"destroy", "close", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t sa = heap(36), sb = heap(36), ca = heap(24), cb = heap(24), other_a = heap(24),
                       other_b = heap(24);
        wr32(sa + 0x00, 2);  // held: resumes by releasing the lock
        wr32(sb + 0x00, 2);
        // Locks at +0x14, threads at +0x0C and client mutexes at +4 get distinct values, so a
        // mixed-up handle shows in the checks below.
        wr32(sa + 0x14, 0x1A);
        wr32(sb + 0x14, 0x1B);
        wr32(sa + 0x0C, 0x7A);
        wr32(sb + 0x0C, 0x7B);
        wr32(sa + 0x20, 5);
        wr32(sb + 0x20, 5);
        wr32(ca + 4, 0xCA);
        wr32(cb + 4, 0xCB);
        // Lists: the other client after ours, or ours alone.
        wr32(ca, c.a_other ? other_a : 0);
        wr32(cb, c.b_other ? other_b : 0);
        wr32(sa + 0x18, c.a_listed ? ca : (c.a_other ? other_a : 0));
        wr32(sb + 0x18, c.b_listed ? cb : (c.b_other ? other_b : 0));
        std::vector<std::string> order;
        FakeFn one(0x001433F0, 0), stop(0x00143460, 0), free_service(0x001434A0, 0), destroy(0x00143880, 0),
            hold(0x001436D0, 0), two(0x00143110, 0);
        one.args(1).body([&](const FakeCall& k) {
            order.push_back("one");
            EXPECT_EQ(k.eax, c.a_listed ? sa : sb);
            EXPECT_EQ(k.edi, c.a_listed ? ca : cb);
            EXPECT_EQ(k.arg(0), c.flags);
            g_eax = c.one_answer;
        });
        stop.body([&](const FakeCall& k) { order.push_back(k.esi == sa ? "stop A" : "stop B"); });
        free_service.body([&](const FakeCall& k) { order.push_back(k.eax == sa ? "free A" : "free B"); });
        destroy.body([&](const FakeCall& k) {
            order.push_back("destroy");
            EXPECT_EQ(k.esi, sa);
            EXPECT_EQ(k.edi, sb);
        });
        hold.body([&](const FakeCall& k) {
            order.push_back("hold");
            // The registers are the other way round from destroy: here B is in esi and A in edi.
            EXPECT_EQ(k.esi, sb);
            EXPECT_EQ(k.edi, sa);
        });
        two.body([&](const FakeCall& k) {
            order.push_back("wait two");
            // Only the rows with result 1 or 2 reach this wait, so result 1 is enough to tell
            // which service was dropped.
            const bool a_went = c.result == 1;
            EXPECT_EQ(k.esi, a_went ? 0x1Bu : 0x1Au);  // the kept service's lock
            EXPECT_EQ(k.edi, a_went ? 0x7Au : 0x7Bu);  // the dropped one's thread
            // The kept service must already be in state 4 while the wait runs, a state that ends a
            // pass.
            EXPECT_EQ(rd32(a_went ? sb : sa), 4u);
        });
        sys->release.body([&](const FakeCall& k) { order.push_back(k.arg(0) == 0x1A ? "release A" : "release B"); });
        sys->close.body([&](const FakeCall&) { order.push_back("close"); });
        const uint32_t r =
            GuestCall(0x001434F0).eax(sa).args({ca, sb, cb, c.flags}).pops(16).result(Result::Eax).run().eax;
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(order, c.order);
        if (c.a_listed) { EXPECT_EQ(rd32(sa + 0x18), c.a_other ? other_a : 0u); }
        // With both found the detach itself lowers the counts at +0x20 from 5 to 4 and clears the
        // client mutexes it closed. With one found that is left to the helper, faked here.
        if (c.a_listed && c.b_listed) {
            EXPECT_EQ(rd32(sa + 0x20), 4u);
            EXPECT_EQ(rd32(sb + 0x20), 4u);
            EXPECT_EQ(rd32(ca + 4), 0u);
            EXPECT_EQ(rd32(cb + 4), 0u);
        }
        // These fakes outlive the loop body, and their lambdas hold references to this round's
        // `order`.
        sys->release.body(nullptr);
        sys->close.body(nullptr);
    }
}

// Unlinking a client in the middle of a list; a created service resumes
// its thread instead of releasing its lock.
TEST_F(FilmServices, DetachUnlinksAndResumesACreatedService) {
    FakeFn hold(0x001436D0, 0);
    const uint32_t sa = heap(36), sb = heap(36), a0 = heap(24), ca = heap(24), a2 = heap(24), cb = heap(24),
                   b1 = heap(24);
    wr32(sa + 0x18, a0);
    // A's client sits between two others (a0, ca, a2) and B's is the tail (b1, cb), so one unlink
    // must join the neighbours and the other must end the list with 0.
    wr32(a0, ca);
    wr32(ca, a2);
    wr32(sb + 0x18, b1);
    wr32(b1, cb);
    wr32(sa + 0x0C, 0x7A);
    wr32(sb + 0x14, 0x1B);
    // Only B is set running. A's state word is left as heap() gave it and counts as created, so
    // A's thread 0x7A is resumed and B's lock 0x1B released, after which both are in state 1.
    wr32(sb, 1);
    GuestCall(0x001434F0).eax(sa).args({ca, sb, cb, 1}).pops(16).result(Result::Eax).run();
    EXPECT_EQ(rd32(a0), a2);
    EXPECT_EQ(rd32(b1), 0u);
    ASSERT_EQ(sys->resume.count(), 1u);
    EXPECT_EQ(sys->resume.calls[0].arg(0), 0x7Au);
    ASSERT_EQ(sys->release.count(), 1u);
    EXPECT_EQ(sys->release.calls[0].arg(0), 0x1Bu);
    EXPECT_EQ(rd32(sa), 1u);
    EXPECT_EQ(rd32(sb), 1u);
}

}  // namespace
