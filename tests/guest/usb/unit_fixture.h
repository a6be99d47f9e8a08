// A memory unit's record over plain memory with its interface record and
// bulk endpoint handles, played against a scripted device: a recording fake
// at the core's submission entry queues each request, the test's script
// answers it, and its completion runs, so the transport's chains run as on
// a device. The unit driver's completion routine, the cancel, the
// re-enumeration and the unit timer's services are recording fakes.
#pragma once
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

namespace usb_test {

const uint32_t kUnitDone = 0x0016FF60;  // the unit driver's completion routine (a fake)
const uint32_t kUnitPageBuffer = 0x8D39B4;

class UnitTest : public UsbTest {
protected:
    static constexpr uint32_t kIn = 0x000E1000, kOut = 0x000E2000;

    // What the device does with one request: its status, the bytes it moves
    // (data copied into an IN buffer when given), and for the status
    // wrapper the bCSWStatus and whether the tag matches.
    struct Reply {
        uint32_t status = 0;
        uint8_t csw_status = 0;
        bool csw_tag_ok = true;
    };

    void SetUp() override {
        fakes_.reset();
        log_.clear();
        buffers_.clear();
        queued_.clear();
        pending_.clear();
        in_flight_.clear();
        done_.clear();
        timers_.clear();
        UsbTest::SetUp();
        node_ = heap(32);
        interface_ = heap(8);
        wr32(interface_, node_);
        wr8(interface_ + 4, 0);
        wr8(interface_ + 5, 0x81);
        wr8(interface_ + 6, 0x02);
        unit_ = heap(368);
        wr32(unit_ + 8, interface_);
        wr32(unit_ + 32, kIn);
        wr32(unit_ + 36, kOut);
        wr32(unit_ + 48, kUnitDone);
        wr16(unit_ + 52, 500);
        script_ = [](const std::string&) { return Reply{}; };
        fakes_ = std::make_unique<Fakes>();
        Fakes& f = *fakes_;
        f.submit.args(1).body([this](const FakeCall& c) { g_eax = submitted(c.arg(0)); });
        f.done.args(2).body([this](const FakeCall& c) {
            char text[32];
            snprintf(text, sizeof text, "done %08X", c.arg(1));
            log_.push_back(text);
            done_.push_back(c.arg(1));
        });
        f.cancel.args(1).body([this](const FakeCall& c) { log_.push_back("cancel " + block_name(c.arg(0))); });
        f.reenumerate.body([this](const FakeCall&) { log_.push_back("reenumerate"); });
        f.set_timer.args(4).body([this](const FakeCall& c) {
            timers_.push_back(static_cast<int32_t>(c.arg(1)));
        });
    }
    void TearDown() override {
        fakes_.reset();
        UsbTest::TearDown();
    }

    // A prepared command: data length, direction, buffer (0: none), retries.
    void command(uint32_t length, uint8_t direction, uint32_t buffer, uint8_t retries = 0) {
        wr32(unit_ + 16, 0x00C0FFEE);
        wr32(unit_ + 40, buffer);
        wr32(unit_ + 44, length);
        wr8(unit_ + 54, retries);
        wr8(unit_ + 55, direction);
    }
    void start() {
        vavodo_test::GuestCall(0x0016D1C1).ecx(unit_).pops(0).result(vavodo_test::Result::None).run();
        pump();
    }

    std::string block_name(uint32_t r) const {
        return r == unit_ + 184 ? "A" : r == unit_ + 232 ? "B" : "?";
    }
    std::string describe(uint32_t r) const {
        char text[96];
        const std::string block = block_name(r);
        switch (rd8(r + 1)) {
        case 0x41: {
            const uint32_t buffer = rd32(r + 24);
            const char* what = buffer == unit_ + 64 ? "cbw" : buffer == unit_ + 95 ? "csw" : "data";
            snprintf(text, sizeof text, "%s %s %s %u", block.c_str(), rd8(r + 28) == 2 ? "in" : "out", what,
                     rd32(r + 20));
            break;
        }
        case 0x05: snprintf(text, sizeof text, "%s state %s", block.c_str(), rd32(r + 16) == kIn ? "in" : "out"); break;
        case 0x40:
            snprintf(text, sizeof text, "%s ctl %02X %02X %04X %04X %u", block.c_str(), rd8(r + 40), rd8(r + 41),
                     rd16(r + 42), rd16(r + 44), rd8(r + 28));
            break;
        default: snprintf(text, sizeof text, "%s function %02X", block.c_str(), rd8(r + 1)); break;
        }
        return text;
    }
    uint32_t submitted(uint32_t r) {
        const std::string what = describe(r);
        log_.push_back(what);
        buffers_.push_back(rd32(r + 24));
        queued_.push_back(rd32(unit_ + 108));
        if (rd32(r + 8) == 0) {  // completes inside the call
            wr32(r + 4, script_(what).status);
            return rd32(r + 4);
        }
        if (!in_flight_.insert(r).second) ADD_FAILURE() << what << ": submitted while still in flight";
        pending_.push_back(r);
        return 0x40000000;
    }
    // Completes the queued requests in order until none is left.
    void pump(int most = 200) {
        for (int i = 0; i < most && !pending_.empty(); i++) {
            const uint32_t r = pending_.front();
            pending_.pop_front();
            complete(r, script_(describe(r)));
        }
        ASSERT_TRUE(pending_.empty()) << "the chain did not come to rest";
    }
    void complete(uint32_t r, const Reply& reply) {
        in_flight_.erase(r);
        if (rd32(r + 24) == unit_ + 95) {
            wr32(unit_ + 95, 0x53425355);
            wr32(unit_ + 99, rd32(unit_ + 68) + (reply.csw_tag_ok ? 0 : 1));
            wr32(unit_ + 103, 0);
            wr8(unit_ + 107, reply.csw_status);
        }
        wr32(r + 4, reply.status);
        vavodo_test::GuestCall(rd32(r + 8)).args({r, rd32(r + 12)}).pops(8).result(vavodo_test::Result::None).run();
    }
    std::vector<std::string> requests() const { return log_; }

    struct Fakes {
        FakeFn submit{0x0016AEFA, 4};
        FakeFn done{kUnitDone, 8};
        FakeFn cancel{0x0016AB32, 4};
        FakeFn reenumerate{0x0016C1C1, 0};
        SlotFake set_timer{kKeSetTimer, 16};
        SlotFake cancel_timer{kKeCancelTimer, 4};
    };
    std::unique_ptr<Fakes> fakes_;
    std::function<Reply(const std::string&)> script_;
    std::vector<std::string> log_;
    std::vector<uint32_t> buffers_, queued_, done_;
    std::vector<int32_t> timers_;
    std::deque<uint32_t> pending_;
    std::set<uint32_t> in_flight_;
    uint32_t node_ = 0, interface_ = 0, unit_ = 0;
};

}  // namespace usb_test
