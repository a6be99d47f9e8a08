// The hub class driver against a scripted hub: its start (configuration,
// status endpoint, hub descriptor, ports powered), the change handling in
// order, connections and resets, failures retried or given up, removal and
// the add-device routine bound at the hub class driver record's address.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guest/usb/hub_add.h"
#include "hub_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Written into the class driver record as its add-device entry, and expected back from
// usb::hub_add_address().
const uint32_t kAddAt = 0x0016FF70;
// A control line in the log reads request type, request, value, index, length, all in hex. The
// first asks for 0x30 = 48 bytes of configuration descriptor, the second for 8 bytes of hub
// descriptor.
const std::string kReadConfiguration = "ctl 80 06 0200 0000 0030", kReadHub = "ctl A0 06 2900 0000 0008";

// The configuration: configuration, interface, `filler` bytes of a class
// descriptor, then the endpoint with `packet`; wTotalLength `total` (0: the
// real length). The device sends at most the 48 bytes asked for.
std::vector<uint8_t> configuration(uint16_t packet, uint32_t filler = 0, uint16_t total = 0, bool endpoint = true) {
    // Configuration and interface take 9 bytes each and the endpoint 7, so the plain result is 25
    // bytes long. A filler must be 0 or at least 2, since its own length and type bytes count
    // towards it.
    std::vector<uint8_t> b = {9, 2, 0, 0, 1, 1, 0, 0xE0, 0, 9, 4, 0, 0, 1, 9, 0, 0, 0};
    if (filler) {
        b.push_back(static_cast<uint8_t>(filler));
        b.push_back(0x24);
        b.resize(b.size() + filler - 2, 0);
    }
    if (endpoint)
        b.insert(b.end(), {7, 5, 0x81, 0x13, static_cast<uint8_t>(packet), static_cast<uint8_t>(packet >> 8), 255});
    const uint16_t length = total ? total : static_cast<uint16_t>(b.size());
    b[2] = static_cast<uint8_t>(length);
    b[3] = static_cast<uint8_t>(length >> 8);
    // Cut only after the total length was written, so an oversized configuration still announces
    // its true size while just 48 bytes arrive.
    if (b.size() > 48) b.resize(48);
    return b;
}

// Builds the four-byte answer to a hub or port status request: the status word, then the change
// word, both little-endian.
std::vector<uint8_t> status(uint16_t status, uint16_t change) {
    return {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(change),
            static_cast<uint8_t>(change >> 8)};
}

// Plays a whole hub through canned replies. start() installs the device and runs the driver up to
// its first held poll, changes() completes that poll with a bitmap, and the tests compare the log
// lines that follow. A test may set script_ before start() to disturb the start, or afterwards to
// answer later requests.
class HubDriver : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        driver_ = heap(32);
        // The record's routines sit at offsets 4, 8 and 12; the one at 12 is the removal routine
        // that the removal tests call directly.
        wr32(driver_ + 4, 0x001691EE);
        wr32(driver_ + 8, kAddAt);
        wr32(driver_ + 12, 0x0016DDC7);
        vavodo_fill(kClassDrivers, 0, 16);
        wr32(kClassDrivers + 4, driver_);
        // Has to follow the table writes, because the add-device routine is bound at the address
        // found in the hub's class driver record.
        usb::bind_hub_add();
        bind_ = std::make_unique<BindFakes>();
        // The driver lookup is faked to return this record, so binding a node leads to the
        // routines above.
        bind_->driver.returns_eax(driver_);
        wr32(node_ + 20, 0);
    }
    void TearDown() override {
        bind_.reset();
        // The table is emptied before binding again, so the address bound for this test does not
        // carry over to the next.
        vavodo_fill(kClassDrivers, 0, 16);
        usb::bind_hub_add();
        HubTest::TearDown();
    }
    // The enumerator binds the node to the hub class driver.
    void add() { GuestCall(0x0016C52C).ecx(node_).args({9}).pops(4).result(Result::None).run(); }

    // A hub with `ports` ports whose status endpoint has `packet`; the
    // configuration `config` when given. Runs until the first poll is
    // pending.
    void start(uint8_t ports, uint16_t packet = 1, std::vector<uint8_t> config = {}) {
        if (config.empty()) config = configuration(packet);
        // The configuration and port count are captured by value because the device outlives this
        // call; script_ is read through the fixture on each request, so replacing it later takes
        // effect.
        device_ = [config, ports, this](const std::string& what) {
            Reply r;
            if (what == kReadConfiguration) r.data = config;
            if (what == kReadHub) r.data = {9, 0x29, ports, 0, 0, 50, 0, 0};
            // The poll stays pending until complete_held() answers it, as a real hub stays silent
            // while nothing changes.
            if (what.rfind("poll", 0) == 0) r.hold = true;
            // A scripted reply wins only if it has a failing status or some data. A plain Reply{}
            // means no opinion and falls through to the defaults.
            if (script_) {
                auto it = script_(what);
                if (it.status || !it.data.empty()) return it;
            }
            return r;
        };
        add();
        pump();
    }
    // The requests and enumerator calls since `from`, timer lines left out.
    std::vector<std::string> requests_since(size_t from) const {
        // Timer lines are dropped so that expectations show the bus traffic and enumerator calls;
        // tests about timers use log_ or log_since() directly.
        std::vector<std::string> out;
        for (const std::string& line : log_since(from))
            if (line.rfind("timer", 0) != 0 && line != "cancel timer") out.push_back(line);
        return out;
    }
    // The status-change poll answers with `bitmap`.
    void changes(uint8_t bitmap) { complete_held(Reply{0, {bitmap}, false}); }

    struct BindFakes {
        FakeFn port_bit{0x0016B029, 0};
        FakeFn driver{0x0016B17B, 4};
    };
    std::unique_ptr<BindFakes> bind_;
    std::function<Reply(const std::string&)> script_;
    uint32_t driver_ = 0;
};

TEST_F(HubDriver, AStartConfiguresPowersAndPolls) {
    start(2);
    // Due times are relative and in units of 100 ns: -100000000 is ten seconds, guarding a start
    // request, and -750000 is 75 ms. Completion of the add is reported before the ports are
    // powered with feature 8.
    const std::vector<std::string> want = {
        "timer 0 -100000000", kReadConfiguration, "cancel timer", "open 81 3 16 1", "timer 0 -100000000",
        "ctl 00 09 0001 0000 0000", "cancel timer", "timer 0 -100000000", kReadHub, "cancel timer",
        "timer 3 -750000", "add-complete 00000000", "ctl 23 03 0008 0001 0000", "ctl 23 03 0008 0002 0000", "poll 1"};
    EXPECT_EQ(log_, want);
    const uint32_t h = hub();
    EXPECT_EQ(h, record(0));
    EXPECT_EQ(rd8(h + 0), 0x11) << "in use and busy while it settles";
    // The address of the status endpoint, taken from the endpoint descriptor.
    EXPECT_EQ(rd8(h + 1), 0x81);
    EXPECT_EQ(rd8(h + 2), 2);
    EXPECT_EQ(rd32(h + 60), kStatusHandle);
    EXPECT_EQ(rd16(kHubsInUse), 1);
    EXPECT_EQ(rd32(kSettling), h);
    EXPECT_EQ(rd32(kBusyHubs), 1u);
    EXPECT_EQ(rd32(kHubTimerDpc + 16), node_) << "the timed configuration names its hub";
    EXPECT_EQ(fakes_->add_complete.calls[0].ecx, node_);

    // The first bitmap ends the settling; with no change, polling again.
    changes(0);
    // With an empty bitmap the driver sends no status request; it drops the settling hub, the busy
    // bit and the 0x10 flag, and polls again.
    EXPECT_EQ(rd32(kSettling), 0u);
    EXPECT_EQ(rd32(kBusyHubs), 0u);
    EXPECT_EQ(rd8(h + 0), 0x01);
}

// The device's answer must be complete and hold an endpoint descriptor within the 48 bytes asked
// for. 18 + 23 + 7 = 48 passes and one more filler byte fails. In the third case the header claims
// 30 bytes while 25 arrive.
TEST_F(HubDriver, TheConfigurationIsJudgedBeforeTheEndpointOpens) {
    struct Case {
        const char* name;
        std::vector<uint8_t> config;
        uint32_t open_status;
        bool started;
    } cases[] = {
        {"48 bytes", configuration(1, 23), 0, true},
        {"49 bytes", configuration(1, 24), 0, false},
        {"shorter than its total", configuration(1, 0, 30), 0, false},
        {"no endpoint descriptor", configuration(1, 0, 0, false), 0, false},
        {"a zero length ends the walk", [] { auto c = configuration(1); c[9] = 0; return c; }(), 0, false},
        {"endpoint open refused", configuration(1), 0xC0000001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs the fixture's SetUp and TearDown itself, inside the pair gtest already
        // runs, so that it begins with a free record.
        SetUp();
        const uint32_t open_status = c.open_status;
        script_ = [open_status](const std::string& what) {
            return what.rfind("open", 0) == 0 ? Reply{open_status, {}, false} : Reply{};
        };
        start(2, 1, c.config);
        const std::vector<std::string> got = requests_since(0);
        if (c.started) {
            EXPECT_EQ(got.back(), "poll 1");
            EXPECT_EQ(rd8(record(0)) & 1, 1);
        } else {
            // Guards the size() - 2 index below, which would wrap around on a shorter list.
            ASSERT_GE(got.size(), 2u);
            // On failure the default endpoint is closed first and the enumerator told afterwards,
            // with the record given back.
            EXPECT_EQ(got[got.size() - 2], "close default");
            EXPECT_EQ(got.back(), "add-complete 80000100");
            EXPECT_EQ(rd8(record(0)) & 1, 0) << "the record is free again";
            EXPECT_EQ(rd16(kHubsInUse), 0);
            EXPECT_EQ(hub(), 0u);
        }
        TearDown();
    }
}

// The length is the smaller of the packet size and 4. 0x0203 has a low byte of 3, so reading the
// size from one byte would show up as a poll of 3.
TEST_F(HubDriver, TheStatusTransferIsAtMostFourBytes) {
    const struct {
        uint16_t packet;
        const char* poll;
    } cases[] = {{8, "poll 4"}, {1, "poll 1"}, {4, "poll 4"}, {0x0203, "poll 4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        SetUp();
        start(2, c.packet);
        EXPECT_EQ(log_.back(), c.poll);
        TearDown();
    }
}

TEST_F(HubDriver, SevenPortsAtMostAndTheBitmapMaskedToThem) {
    start(9);
    // The hub descriptor claims nine ports; the driver stores and powers seven, since a one-byte
    // bitmap has room for the hub's bit and seven ports.
    EXPECT_EQ(rd8(hub() + 2), 7);
    std::vector<std::string> powered;
    for (const std::string& line : log_)
        if (line.rfind("ctl 23 03 0008", 0) == 0) powered.push_back(line.substr(15, 4));
    EXPECT_EQ(powered, (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005", "0006", "0007"}));

    SetUp();
    start(2);
    const size_t from = log_.size();
    // 0xF9 masked with 0x07 leaves bit 0, the hub itself, so no port status is requested.
    changes(0xF9);  // only the hub's bit lies within hub and ports 1..2
    EXPECT_EQ(requests_since(from), (std::vector<std::string>{"ctl A0 00 0000 0000 0004", "poll 1"}));
}

// In the bitmap 0x0D bit 0 is the hub and bits 2 and 3 are ports 2 and 3. The scripted hub status
// reports two changes, yet one is acknowledged, while port 2 has both its connection and enable
// changes cleared after a single status read.
TEST_F(HubDriver, ChangesAreHandledHubFirstThenEachPortFully) {
    start(3);
    script_ = [](const std::string& what) {
        if (what == "ctl A0 00 0000 0000 0004") return Reply{0, status(0, 0x0003), false};
        if (what == "ctl A3 00 0000 0002 0004") return Reply{0, status(0x0103, 0x0003), false};
        if (what == "ctl A3 00 0000 0003 0004") return Reply{0, status(0x0100, 0x0008), false};
        return Reply{};
    };
    const size_t from = log_.size();
    changes(0x0D);
    const std::vector<std::string> want = {
        "ctl A0 00 0000 0000 0004", "ctl 20 01 0000 0000 0000",  // local power first, one per status read
        "ctl A3 00 0000 0002 0004", "ctl 23 01 0001 0002 0000",  // connection: the port disabled
        "attach 2 5",               "ctl 23 01 0010 0002 0000",  // then attached and acknowledged
        "ctl 23 01 0011 0002 0000",                              // the enable change
        "ctl A3 00 0000 0003 0004", "ctl 23 01 0013 0003 0000",  // port 3's over-current
        "poll 1"};
    EXPECT_EQ(requests_since(from), want);
    // This bitmap starts with port 1 at bit 0, one lower than in the poll's answer, so port 2 is
    // 0x02.
    EXPECT_EQ(rd8(hub() + 5), 0x02) << "port 2 has a device";
    EXPECT_EQ(rd32(kBusyHubs), 0u) << "the busy mark goes with the last change";
    EXPECT_EQ(fakes_->attach.calls[0].ecx, node_);
}

// Port status 0x0101 is powered with a device connected, 0x0100 powered and empty. A device
// already recorded is detached before a new one is attached, and one that was not recorded causes
// no detach.
TEST_F(HubDriver, ConnectionsAndDisconnections) {
    struct Case {
        const char* name;
        uint8_t attached;
        uint16_t port_status;
        std::vector<std::string> want;
        uint8_t attached_after;
    } cases[] = {
        {"connection over a recorded device", 0x01, 0x0101,
         {"ctl A3 00 0000 0001 0004", "detach 1", "ctl 23 01 0001 0001 0000", "attach 1 5",
          "ctl 23 01 0010 0001 0000", "poll 1"},
         0x01},
        {"disconnect without a device", 0x00, 0x0100,
         {"ctl A3 00 0000 0001 0004", "ctl 23 01 0010 0001 0000", "poll 1"}, 0},
        {"disconnect of a device", 0x03, 0x0100,
         {"ctl A3 00 0000 0001 0004", "detach 1", "ctl 23 01 0010 0001 0000", "poll 1"},
         0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start(2);
        // Set by hand, so that the driver's record of attached devices can disagree with what the
        // port reports.
        wr8(hub() + 5, c.attached);
        const uint16_t port_status = c.port_status;
        script_ = [port_status](const std::string& what) {
            return what == "ctl A3 00 0000 0001 0004" ? Reply{0, status(port_status, 0x0001), false} : Reply{};
        };
        const size_t from = log_.size();
        changes(0x02);
        EXPECT_EQ(requests_since(from), c.want);
        EXPECT_EQ(rd8(hub() + 5), c.attached_after);
        TearDown();
    }
}

// The report depends on the port status after the reset: 0x0200 marks a low-speed device
// (01000000), while a reset bit still set (0x0113) or a port not enabled (0x0101) gives 80000600.
// Without a timed reset under way, meaning action 1 and a child set, the change is just
// acknowledged.
TEST_F(HubDriver, AResetChangeReportsTheTimedResetOnly) {
    const uint32_t kChild = 0x00345600;
    struct Case {
        uint16_t port_status;
        uint32_t action, child;
        const char* report;  // nullptr: only acknowledged
    } cases[] = {
        {0x0303, 1, kChild, "reset-finished 01000000 00345600"},
        {0x0103, 1, kChild, "reset-finished 00000000 00345600"},
        {0x0113, 1, kChild, "reset-finished 80000600 00345600"},
        {0x0101, 1, kChild, "reset-finished 80000600 00345600"},
        {0x0103, 2, kChild, nullptr},
        {0x0103, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.port_status << " action " << c.action);
        SetUp();
        start(2);
        // Ends the settling first, since the action and child written next stand for a later reset
        // of port 2.
        changes(0);
        wr32(kHubAction, c.action);
        wr32(kHubPortChild, c.child);
        const uint16_t port_status = c.port_status;
        script_ = [port_status](const std::string& what) {
            return what == "ctl A3 00 0000 0002 0004" ? Reply{0, status(port_status, 0x0010), false} : Reply{};
        };
        const size_t from = log_.size();
        changes(0x04);
        std::vector<std::string> want = {"ctl A3 00 0000 0002 0004"};
        if (c.report) want.push_back(c.report);
        want.insert(want.end(), {"ctl 23 01 0014 0002 0000", "poll 1"});
        EXPECT_EQ(requests_since(from), want);
        if (c.report) {
            // Checked in the unfiltered log: the timer is cancelled right after the status read
            // and before the report, so the reset cannot also time out.
            EXPECT_EQ(log_since(from)[1], "cancel timer");
            EXPECT_EQ(fakes_->reset_finished.calls.at(0).ecx, node_);
            // Reporting consumes the child, so a second reset change would not be reported again.
            EXPECT_EQ(rd32(kHubPortChild), 0u);
        } else {
            EXPECT_EQ(rd32(kHubPortChild), c.child);
        }
        TearDown();
    }
}

// Three failures leave room for a fourth, successful try; with four, the retries run out. Both
// cases therefore send the request four times and differ in what comes after.
TEST_F(HubDriver, FailuresAreRetriedThreeTimesThenPollingIsGivenUp) {
    struct Case {
        const char* name;
        std::string request;
        uint8_t bitmap;
        int failures;
        bool given_up;
    } cases[] = {
        {"port status, three failures", "ctl A3 00 0000 0001 0004", 0x02, 3, false},
        {"port status, four failures", "ctl A3 00 0000 0001 0004", 0x02, 4, true},
        {"hub status, four failures", "ctl A0 00 0000 0000 0004", 0x01, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start(2);
        changes(0);
        int left = c.failures;
        const std::string request = c.request;
        // The counter is captured by reference, so that failures add up over the retries; other
        // requests get the default replies.
        script_ = [&left, request](const std::string& what) {
            if (what == request && left > 0) {
                left--;
                return Reply{0xC0000011, {}, false};
            }
            return Reply{};
        };
        const size_t from = log_.size();
        changes(c.bitmap);
        const std::vector<std::string> got = requests_since(from);
        const int sent = static_cast<int>(std::count(got.begin(), got.end(), c.request));
        EXPECT_EQ(sent, 4) << "three retries after the first";
        // bytes_ runs parallel to log_, one entry per line, so the same index gives the length
        // asked for.
        for (size_t i = from; i < bytes_.size(); i++)
            if (log_[i] == c.request) { EXPECT_EQ(bytes_[i], 4u) << "each retry asks for four bytes again"; }
        if (c.given_up) {
            EXPECT_EQ(got.back(), "reenumerate");
            // Flag 0x08 records that polling was given up; removal looks at it to decide whether a
            // request is still to be waited for.
            EXPECT_EQ(rd8(hub()) & 0x08, 0x08);
            EXPECT_TRUE(held_.empty()) << "no poll is pending";
        } else {
            EXPECT_EQ(got.back(), "poll 1");
            // A success clears the failure count, so separate hiccups do not add up to giving up.
            EXPECT_EQ(rd8(hub() + 6), 0);
        }
        TearDown();
    }
}

// A failed transfer leaves the endpoint halted on both sides. The halt is cleared on the device
// first (feature 0 of endpoint 0x81), then the host's endpoint state is set, and only then is a
// new poll sent.
TEST_F(HubDriver, AFailedPollClearsTheHaltAndPollsAgain) {
    start(2);
    changes(0);
    const size_t from = log_.size();
    complete_held(Reply{0xC0000004, {}, false});
    EXPECT_EQ(requests_since(from),
              (std::vector<std::string>{"ctl 02 01 0000 0081 0000", "state 00ABC000 4", "poll 1"}));
    // The failed poll stays counted at offset 6 although the recovery itself succeeded.
    EXPECT_EQ(rd8(hub() + 6), 1);

    // A halt clear that fails gives polling up.
    script_ = [](const std::string& what) {
        return what == "ctl 02 01 0000 0081 0000" ? Reply{0xC0000004, {}, false} : Reply{};
    };
    const size_t again = log_.size();
    complete_held(Reply{0xC0000004, {}, false});
    EXPECT_EQ(requests_since(again), (std::vector<std::string>{"ctl 02 01 0000 0081 0000", "reenumerate"}));
    EXPECT_EQ(rd8(hub()) & 0x08, 0x08);
}

TEST_F(HubDriver, RemovalDetachesTheChildrenAndClosesWhenThePendingRequestCompletes) {
    start(3);
    changes(0);
    const uint32_t h = hub();
    // Ports 1 and 3 are marked as occupied, leaving a gap at port 2 that must not be detached.
    wr8(h + 5, 0x05);
    const size_t from = log_.size();
    GuestCall(0x0016DDC7).args({node_}).pops(4).result(Result::None).run();
    EXPECT_EQ(requests_since(from), (std::vector<std::string>{"detach 1", "detach 3"}));
    EXPECT_EQ(rd8(h + 5), 0);
    // Flag 0x02 marks the removal as under way. The poll still uses the record and its endpoint,
    // so closing waits for its completion.
    EXPECT_EQ(rd8(h) & 0x02, 0x02);

    complete_held(Reply{0xC0000120, {}, false});  // the poll, cancelled
    // Counted from the same start, so the two detach lines appear again and show that they were
    // not repeated.
    EXPECT_EQ(requests_since(from),
              (std::vector<std::string>{"detach 1", "detach 3", "close 00ABC000", "close default", "release"}));
    EXPECT_EQ(rd8(h) & 0x01, 0);
    EXPECT_EQ(rd16(kHubsInUse), 0);
    EXPECT_EQ(hub(), 0u);
    EXPECT_EQ(fakes_->release.calls[0].ecx, node_);
}

TEST_F(HubDriver, RemovalAfterPollingWasGivenUpClosesAtOnce) {
    start(2);
    // With this flag set there is no completion to wait for, so the removal routine itself has to
    // lead to the closing. The first poll was not answered here, which leaves the hub settling and
    // busy.
    wr8(hub(), rd8(hub()) | 0x08);
    held_.clear();  // nothing pending
    const size_t from = log_.size();
    GuestCall(0x0016DDC7).args({node_}).pops(4).result(Result::None).run();
    pump();
    EXPECT_EQ(requests_since(from), (std::vector<std::string>{"close 00ABC000", "close default", "release"}));
    EXPECT_EQ(rd32(kBusyHubs), 0u) << "the settling hub's mark goes with it";
    EXPECT_EQ(rd32(kSettling), 0u);
}

TEST_F(HubDriver, TheAddDeviceRoutineIsBoundAndTakesAFreeRecord) {
    EXPECT_EQ(usb::hub_add_address(), kAddAt);
    wr8(record(0), 0x01);
    vavodo_fill(record(1), 0xFF, 64);
    // Only bit 0 decides whether a record is free. The remaining bits and bytes are left set to
    // show that taking the record resets them.
    wr8(record(1), 0xFE);  // free, with stale flags and bitmaps
    add();
    EXPECT_EQ(hub(), record(1));
    EXPECT_EQ(rd8(record(1) + 0), 0x01);
    EXPECT_EQ(rd8(record(1) + 4), 0);
    EXPECT_EQ(rd8(record(1) + 5), 0);
    EXPECT_EQ(rd8(record(1) + 6), 0);
    EXPECT_EQ(rd16(kHubsInUse), 1);
    ASSERT_EQ(pending_.size(), 1u);
    // The hub's request is embedded in its record at offset 8, so it lives and dies with that
    // record.
    const uint32_t r = pending_.front();
    EXPECT_EQ(r, record(1) + 8);
    // Completion routine and its context: the node is handed back when the configuration arrives.
    EXPECT_EQ(rd32(r + 8), 0x0016E2B8u);
    EXPECT_EQ(rd32(r + 12), node_);
    EXPECT_EQ(rd32(r + 24), kHubDescriptors);
    EXPECT_EQ(rd8(r + 28), 2);
    EXPECT_EQ(rd8(r + 29), 1) << "a short transfer is accepted";
    EXPECT_EQ(log_, (std::vector<std::string>{"timer 0 -100000000", kReadConfiguration}));
    // The return address seen by the submit fake lies within the bound routine, which shows that
    // the call came from there.
    EXPECT_EQ(fakes_->submit.calls[0].ra, kAddAt + 3);
}

TEST_F(HubDriver, TheAddDeviceRoutineWithNoFreeRecordFailsTheStart) {
    // The in-use flags are set by hand without touching the count, which is why kHubsInUse is
    // still expected to be 0 afterwards.
    for (int i = 0; i < 3; i++) wr8(record(i), 0x01);
    add();
    EXPECT_EQ(log_, (std::vector<std::string>{"add-complete 80000100"}));
    EXPECT_EQ(hub(), 0u);
    EXPECT_EQ(rd16(kHubsInUse), 0);
}

TEST_F(HubDriver, ARemovedHubWithoutARecordIsReleased) {
    // No add ran, so the node has no record; there are no children or endpoints to close, and the
    // release alone is due.
    GuestCall(0x0016DDC7).args({node_}).pops(4).result(Result::None).run();
    EXPECT_EQ(log_, (std::vector<std::string>{"release"}));
}

TEST_F(HubDriver, TheSecondConfigurationEntrySkipsTheTimerCancel) {
    start(2);
    changes(0);  // settled
    held_.clear();
    const uint32_t r = hub() + 8;
    // Prepares what a finished read would leave behind: the 25 bytes of configuration, then a zero
    // status and the length in the request.
    vavodo_copy_in(kHubDescriptors, configuration(8).data(), 25);
    wr32(r + 4, 0);
    wr32(r + 20, 25);
    const size_t from = log_.size();
    // Enters the configuration handling 0x23 bytes past the completion routine at 0x0016E2B8,
    // beyond the point where the timer is cancelled.
    GuestCall(0x0016E2DB).args({r, node_}).pops(8).result(Result::None).run();
    // Uses the unfiltered log, so a cancel line would fail the comparison. The packet size of 8
    // shows up as 4 in the open call, the same limit as for the poll length.
    EXPECT_EQ(log_since(from),
              (std::vector<std::string>{"open 81 3 16 4", "timer 0 -100000000", "ctl 00 09 0001 0000 0000"}));
}

}  // namespace
