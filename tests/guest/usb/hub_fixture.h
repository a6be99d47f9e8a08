// A hub behind the hub class driver, played by a scripted device: a
// recording fake at the core's submission entry answers each request with
// the data and status the test's script gives and runs its completion, so
// the driver's chains run as on a device. The enumerator's routines, the
// timer services and the cancel are recording fakes writing one event log.
#pragma once
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

namespace usb_test {

const uint32_t kHubRecordArray = 0x8D6C0C, kHubRecordCount = 0x8D6C08, kHubsInUse = 0x8D6C0A;
const uint32_t kHubDescriptors = 0x8D6B50, kHubPortRequest = 0x8D6B80, kHubPortChild = 0x8D6BB0;
const uint32_t kHubTimerObject = 0x8D6BB8, kHubTimerDpc = 0x8D6BE0, kHubAction = 0x8D6BFC;
const uint32_t kSettling = 0x8D6C00, kBusyHubs = 0x8D6B4C;

// What the device does with one request.
struct Reply {
    uint32_t status = 0;
    std::vector<uint8_t> data;  // copied to the buffer; its size is the bytes moved
    bool hold = false;          // kept pending until the test completes it
};

class HubTest : public UsbTest {
protected:
    void SetUp() override {
        timer_.reset();
        fakes_.reset();
        log_.clear();
        bytes_.clear();
        pending_.clear();
        held_.clear();
        UsbTest::SetUp();
        node_ = heap(32);
        records_ = heap(64 * 3);
        wr32(kHubRecordArray, records_);
        wr16(kHubRecordCount, 3);
        wr16(kHubsInUse, 0);
        wr32(kBusyHubs, 0);
        wr32(kSettling, 0);
        device_ = [](const std::string&) { return Reply{}; };
        fakes_ = std::make_unique<Fakes>();
        Fakes& f = *fakes_;
        f.submit.args(1).body([this](const FakeCall& c) { g_eax = submitted(c.arg(0)); });
        f.add_complete.args(1).body([this](const FakeCall& c) { note("add-complete %08X", c.arg(0)); });
        f.reset_finished.args(2).body(
            [this](const FakeCall& c) { note("reset-finished %08X %08X", c.arg(0), c.arg(1)); });
        f.disable_finished.args(2).body(
            [this](const FakeCall& c) { note("disable-finished %08X %08X", c.arg(0), c.arg(1)); });
        f.detach.args(1).body([this](const FakeCall& c) { note("detach %u", c.arg(0)); });
        f.attach.args(2).body([this](const FakeCall& c) { note("attach %u %u", c.arg(0), c.arg(1)); });
        f.reenumerate.body([this](const FakeCall&) { note("reenumerate"); });
        f.release.body([this](const FakeCall&) { note("release"); });
        f.cancel.args(1).body([this](const FakeCall& c) { note("cancel %08X", c.arg(0)); });
        timer_ = std::make_unique<TimerFakes>();
        timer_->set.args(4).body([this](const FakeCall& c) {
            note("timer %u %d", rd32(kHubAction), static_cast<int32_t>(c.arg(1)));
        });
        timer_->cancel.args(1).body([this](const FakeCall&) { note("cancel timer"); });
    }
    void TearDown() override {
        timer_.reset();
        fakes_.reset();
        UsbTest::TearDown();
    }

    uint32_t hub() const { return rd32(node_ + 28); }
    uint32_t record(int i) const { return records_ + 64u * i; }

    template <typename... A>
    void note(const char* format, A... a) {
        char text[96];
        snprintf(text, sizeof text, format, a...);
        log_.push_back(text);
    }

    // One line per request: what a device would see of it.
    static std::string describe(uint32_t r) {
        char text[96];
        switch (rd8(r + 1)) {
        case 0x40:
            snprintf(text, sizeof text, "ctl %02X %02X %04X %04X %04X", rd8(r + 40), rd8(r + 41), rd16(r + 42),
                     rd16(r + 44), rd16(r + 46));
            break;
        case 0x41: snprintf(text, sizeof text, "poll %u", rd32(r + 20)); break;
        case 0x02:
            snprintf(text, sizeof text, "open %02X %u %u %u", rd8(r + 21), rd8(r + 22), rd8(r + 23), rd16(r + 28));
            break;
        case 0x05: snprintf(text, sizeof text, "state %08X %u", rd32(r + 16), rd32(r + 20)); break;
        case 0x43: snprintf(text, sizeof text, "close %08X", rd32(r + 16)); break;
        case 0xC3: snprintf(text, sizeof text, "close default"); break;
        default: snprintf(text, sizeof text, "function %02X", rd8(r + 1)); break;
        }
        return text;
    }

    // The submission entry: requests without a completion are answered at
    // once (an opened endpoint gets a handle), the others queued.
    uint32_t submitted(uint32_t r) {
        const std::string what = describe(r);
        log_.push_back(what);
        bytes_.push_back(rd32(r + 20));
        if (rd32(r + 8) == 0) {
            const Reply reply = device_(what);
            if (rd8(r + 1) == 0x02) wr32(r + 16, kStatusHandle);
            wr32(r + 4, reply.status);
            return reply.status;
        }
        pending_.push_back(r);
        return 0x40000000;
    }
    // Answers the queued requests, each completion possibly queueing more,
    // until only held ones are left.
    void pump(int most = 200) {
        for (int i = 0; i < most && !pending_.empty(); i++) {
            const uint32_t r = pending_.front();
            pending_.pop_front();
            const Reply reply = device_(describe(r));
            if (reply.hold) {
                held_.push_back(r);
                continue;
            }
            complete(r, reply);
        }
        ASSERT_TRUE(pending_.empty()) << "the chain did not come to rest";
    }
    void complete(uint32_t r, const Reply& reply) {
        if (!reply.data.empty()) vavodo_copy_in(rd32(r + 24), reply.data.data(), reply.data.size());
        wr32(r + 20, reply.data.empty() ? (reply.status == 0 ? rd32(r + 20) : 0) : uint32_t(reply.data.size()));
        wr32(r + 4, reply.status);
        const uint32_t completion = rd32(r + 8), context = rd32(r + 12);
        vavodo_test::GuestCall(completion).args({r, context}).pops(8).result(vavodo_test::Result::None).run();
    }
    // The oldest held request (the status-change poll) completes now.
    void complete_held(const Reply& reply) {
        ASSERT_FALSE(held_.empty()) << "no request is pending on the device";
        const uint32_t r = held_.front();
        held_.pop_front();
        complete(r, reply);
        pump();
    }
    std::vector<std::string> log_since(size_t from) const {
        return std::vector<std::string>(log_.begin() + static_cast<long>(from), log_.end());
    }

    static constexpr uint32_t kStatusHandle = 0x00ABC000;

    struct Fakes {
        FakeFn submit{0x0016AEFA, 4};
        FakeFn add_complete{0x0016C39F, 4};
        FakeFn reset_finished{0x0016BE68, 8};
        FakeFn disable_finished{0x0016C29A, 8};
        FakeFn detach{0x0016C14A, 4};
        FakeFn attach{0x0016BD82, 8};
        FakeFn reenumerate{0x0016C1C1, 0};
        FakeFn release{0x0016BFD3, 0};
        FakeFn cancel{0x0016AB32, 4};
    };
    // The kernel's timer services; a test that runs the real timer drops them.
    struct TimerFakes {
        SlotFake set{kKeSetTimer, 16};
        SlotFake cancel{kKeCancelTimer, 4};
    };
    std::unique_ptr<Fakes> fakes_;
    std::unique_ptr<TimerFakes> timer_;
    std::vector<uint32_t> bytes_;  // the length each request carried when submitted
    std::function<Reply(const std::string&)> device_;
    std::vector<std::string> log_;
    std::deque<uint32_t> pending_, held_;
    uint32_t node_ = 0, records_ = 0;
};

}  // namespace usb_test
