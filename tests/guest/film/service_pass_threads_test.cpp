// The services' pass on a guest thread of its own, over the real system
// library and kernel: the test thread holds one of two clients' mutexes, the
// pass serves the other, sweeps again at once while the held one still wants
// service, and ends once the test thread lets it go and it was served.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "guest/film/film_layout.h"
#include "guest/xapi/xapi_fixture.h"
#include "platform/hostsync.h"
#include "runtime/guest_heap.h"
#include "runtime/vavodo.h"
#include "support/spawned_threads.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Start routines of the first thread (run inline by the kernel) and of the
// thread that runs one pass over the service it is given.
const uint32_t kFirstThread = 0x00011A00, kPassThread = 0x00011B00;
const uint32_t kPasses = 40, kPass = kPasses + 1;

// What the pass thread saw, per client (0 the held one, 1 the free one).
std::atomic<uint32_t> g_queries[2], g_services[2], g_service_pass[2], g_last_pass[2];
std::atomic<uint32_t> g_order[2], g_served_total;
std::atomic<bool> g_pass_done;

// Bounded by iterations, not by time: false when `done` never held.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 2000000; i++) {
        if (done()) return true;
        hs_yield();
    }
    return done();
}

class ServicePassThreads : public XapiTest {
protected:
    // Made after the fixture's set-up, which starts the test overrides afresh.
    struct Fakes {
        FakeFn first{kFirstThread, 4}, runner{kPassThread, 4}, query{0, 8}, serve{0, 8};
    };
    std::unique_ptr<Fakes> fakes;
    uint32_t s = 0, held = 0, free_client = 0, held_mutex = 0, free_mutex = 0;

    void SetUp() override {
        XapiTest::SetUp();
        fakes = std::make_unique<Fakes>();
        FakeFn &query = fakes->query, &serve = fakes->serve;
        for (int k = 0; k < 2; k++) g_queries[k] = g_services[k] = g_service_pass[k] = g_last_pass[k] = g_order[k] = 0;
        g_served_total = 0;
        g_pass_done = false;
        s = heap(kServiceBytes);
        held = heap(kClientBytes);
        free_client = heap(kClientBytes);
        atomic_store32(s + service::kState, service::kRunning);
        wr32(s + service::kPasses, kPasses);
        atomic_store32(s + service::kClients, held);
        wr32(held + client::kNext, free_client);
        FakeVtable(held).slot(client::kQuery, query).slot(client::kService, serve);
        FakeVtable(free_client).slot(client::kQuery, query).slot(client::kService, serve);
        held_mutex = create_mutex(1);
        free_mutex = create_mutex(0);
        wr32(held + client::kMutex, held_mutex);
        wr32(free_client + client::kMutex, free_mutex);

        // A client wants one service per pass, as the film's own queries do.
        const uint32_t clients[2] = {held, free_client};
        auto which = [clients](uint32_t c) { return c == clients[0] ? 0 : 1; };
        query.body([which](const FakeCall& c) {
            const int k = which(c.arg(0));
            g_queries[k]++;
            // The held client ranks first, so the free one is found at position 1.
            g_eax = g_last_pass[k] == c.arg(1) ? 0 : k == 0 ? 9 : 5;
        });
        serve.body([which](const FakeCall& c) {
            const int k = which(c.arg(0));
            g_order[g_served_total++ & 1] = static_cast<uint32_t>(k);
            g_services[k]++;
            g_service_pass[k] = c.arg(1);
            g_last_pass[k] = c.arg(1);
        });
        fakes->runner.body([](const FakeCall& c) {
            vavodo_call_cdecl(sub_00143150, 0x00012345, {c.arg(0)});
            g_pass_done = true;
        });
        // Every fake is in place before a thread runs.
        GuestCall(0x000F9F56).args({0, 0, kFirstThread, 0, 0, 0}).pops(24).result(Result::Eax).run();  // inline
    }
    void TearDown() override {
        // The pass thread ends before the guest window does.
        wait_for_spawned_threads();
        fakes.reset();
        XapiTest::TearDown();
    }

    static uint32_t create_mutex(uint32_t owned) {
        return GuestCall(0x000F8D77).args({0, owned, 0}).pops(12).result(Result::Eax).run().eax;
    }
    static uint32_t take_at_once(uint32_t mutex) {
        return GuestCall(0x000F8F05).args({mutex, 0}).pops(8).result(Result::Eax).run().eax;
    }
    static uint32_t release(uint32_t mutex) {
        return GuestCall(0x000F8DCF).args({mutex}).pops(4).result(Result::Eax).run().eax;
    }
};

TEST_F(ServicePassThreads, ServesTheFreeClientAndWaitsOutTheHeldOne) {
    ASSERT_NE(held_mutex, 0u);
    ASSERT_NE(free_mutex, 0u);
    ASSERT_NE(held_mutex, free_mutex);
    const uint32_t thread =
        GuestCall(0x000F9F56).args({0, 0, kPassThread, s, 0, 0}).pops(24).result(Result::Eax).run().eax;
    ASSERT_NE(thread, 0u);

    // The free client is served while the other's mutex stays with this thread.
    ASSERT_TRUE(eventually([] { return g_services[1].load() == 1; }));
    // The held one keeps being asked in fresh sweeps: the pass retries rather
    // than blocking on it or giving up.
    ASSERT_TRUE(eventually([] { return g_queries[0].load() >= 4; }));
    EXPECT_FALSE(g_pass_done.load());
    EXPECT_EQ(g_services[0].load(), 0u);
    EXPECT_EQ(g_services[1].load(), 1u) << "served once in the pass";
    EXPECT_GE(g_queries[1].load(), 2u) << "asked again after its service";

    EXPECT_NE(release(held_mutex), 0u);
    ASSERT_TRUE(eventually([] { return g_pass_done.load(); })) << "the pass ends once the held client is served";
    EXPECT_EQ(g_services[0].load(), 1u);
    EXPECT_EQ(g_services[1].load(), 1u);
    EXPECT_EQ(g_served_total.load(), 2u);
    EXPECT_EQ(g_order[0].load(), 1u) << "the free client first";
    EXPECT_EQ(g_order[1].load(), 0u);
    EXPECT_EQ(g_service_pass[0].load(), kPass);
    EXPECT_EQ(g_service_pass[1].load(), kPass);
    EXPECT_EQ(rd32(s + service::kPasses), kPass);
    EXPECT_EQ(rd32(held + client::kPriority), 0u) << "the last sweep found nobody wanting service";
    EXPECT_EQ(rd32(free_client + client::kPriority), 0u);

    // The pass gave both mutexes back: this thread takes each at once, and
    // neither was left abandoned by the ended thread.
    EXPECT_TRUE(eventually([] { return __atomic_load_n(&g_thread_stacks_used, __ATOMIC_ACQUIRE) == 0; }));
    EXPECT_EQ(take_at_once(free_mutex), 0u);
    EXPECT_EQ(take_at_once(held_mutex), 0u);
    EXPECT_NE(release(free_mutex), 0u);
    EXPECT_NE(release(held_mutex), 0u);
    EXPECT_NE(GuestCall(0x000F9C1D).args({thread}).pops(4).result(Result::Eax).run().eax, 0u);
}

}  // namespace
