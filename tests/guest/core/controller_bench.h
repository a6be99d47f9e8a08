// The controller bench of the game core's tests: the four port records, the
// ControlMap, the kind tables of the poll and of the classification helpers
// (their targets planted in a permuted order), the stick-source switch and
// the constants; and the "pad" fakes of the controller library that answer a
// scripted report per port and per poll.
//
//   ControllerBench bench;              // in the test or in SetUp
//   bench.plant();                      // tables, map, constants
//   bench.open_port(0);                 // record 0 holds a handle
//   bench.pads().hold(0, {.buttons = 0x10});
//   poll();                             // sub_000E7DB0 through GuestCall
//
// The bench's controls (ControlMap entry in brackets):
//   buttons (the entry is the mask): 0 START [0x10], 1 BACK [0x20], 2..5 the
//     pad [0x01, 0x02, 0x04, 0x08], 16 [0x40], 17 [0x80];
//   analog buttons (bit 8 + the analog index): 6 [0], 7 [1], 8 [2], 11 [3],
//     12 [4], 13 [5], 14 [6], 15 [7];
//   stick directions: 9 left X [8], 10 left Y [9], 18 right X [10], 19 right
//     Y [11], bits 16 to 19.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guest/core/controller_ports.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace controller_bench {

enum Kind { kButton, kAnalogButton, kStick };

struct Control {
    Kind kind;
    uint16_t entry;
};

inline const Control kControls[20] = {
    {kButton, 0x10}, {kButton, 0x20}, {kButton, 0x01}, {kButton, 0x02}, {kButton, 0x04},
    {kButton, 0x08}, {kAnalogButton, 0}, {kAnalogButton, 1}, {kAnalogButton, 2}, {kStick, 8},
    {kStick, 9}, {kAnalogButton, 3}, {kAnalogButton, 4}, {kAnalogButton, 5}, {kAnalogButton, 6},
    {kAnalogButton, 7}, {kButton, 0x40}, {kButton, 0x80}, {kStick, 10}, {kStick, 11},
};

// The mask a control has, from the table above (not from the code).
inline uint32_t mask_of(uint32_t control) {
    const Control& c = kControls[control];
    return c.kind == kButton ? c.entry : 1u << (c.entry + 8);
}

// Image addresses of what the bench plants.
const uint32_t kFrameSeconds = 0x4B8BA0;
const uint32_t kA = 0x18AC34, kB = 0x17C71C, kD = 0x1741BC, kK = 0x17C718, kZ = 0x18AC58, kN = 0x170334,
               kP = 0x18AC38, kRumbleFactor = 0x170A64, kAnalogScale = 0x170A60, kSecondDeadZone = 0x17C724,
               kSecondRangeScale = 0x17C720;

// The stick constants. Natural: the image's zero, signs and dead-zone
// scale with an odd offset and dead zone; odd: every constant odd.
struct StickConstants {
    float a, b, d, k, z, n, p;
};
inline const StickConstants kNatural = {0.75f, 1.0f / 32768.0f, 0.2f, 1.25f, 0.0f, -1.0f, 1.0f};
inline const StickConstants kOdd = {0.75f, 1.5f / 32768.0f, 0.2f, 1.375f, 0.125f, -1.5f, 1.25f};

// The report a pad answers: the 18 bytes after the packet number.
struct Report {
    uint16_t buttons = 0;
    uint8_t analog[8] = {};
    int16_t sticks[4] = {};
};

inline uint32_t handle_of(uint32_t port) {
    return 0x00AB0000 + 0x100 * port;
}

// The controller library's entries as fakes. Each poll starts with the
// change query, which moves the script to the next poll; a port's report
// holds from the poll it was set for until another is set.
class Pads {
public:
    Pads()
        : changes_(0x001698C1, 12), read_(0x001697D9, 8), open_(0x00169599, 16), close_(0x001695EF, 4),
          caps_(0x001695FB, 8), rumble_(0x00169845, 8), devices_(0x0016989F, 4) {
        changes_.body([this](const vavodo_test::FakeCall& c) {
            poll_++;
            const auto it = changes_at_.find(poll_);
            wr32(c.arg(1), it == changes_at_.end() ? 0 : it->second.first);
            wr32(c.arg(2), it == changes_at_.end() ? 0 : it->second.second);
            order.push_back("changes");
        });
        changes_.returns_eax(0);
        read_.body([this](const vavodo_test::FakeCall& c) {
            const uint32_t port = (c.arg(0) - handle_of(0)) / 0x100;
            const Report r = report(port);
            const uint32_t out = c.arg(1);
            wr32(out, static_cast<uint32_t>(poll_));
            wr16(out + 4, r.buttons);
            for (uint32_t i = 0; i < 8; i++) wr8(out + 6 + i, r.analog[i]);
            for (uint32_t i = 0; i < 4; i++) wr16(out + 14 + 2 * i, static_cast<uint16_t>(r.sticks[i]));
            order.push_back("read " + std::to_string(port));
        });
        read_.returns_eax(0);
        open_.body([this](const vavodo_test::FakeCall& c) {
            g_eax = refuse_open_ ? 0 : handle_of(c.arg(1));
            order.push_back("open " + std::to_string(c.arg(1)));
        });
        close_.body([this](const vavodo_test::FakeCall& c) { order.push_back("close " + std::to_string(c.arg(0))); });
        caps_.body([this](const vavodo_test::FakeCall& c) {
            wr8(c.arg(1), 0x5A);
            order.push_back("caps " + std::to_string(c.arg(0)));
        });
        caps_.returns_eax(0);
        rumble_.body([this](const vavodo_test::FakeCall& c) {
            if (busy_after_rumble_) wr32(c.arg(1), 997);
            order.push_back("rumble " + std::to_string(c.arg(0)));
        });
        rumble_.returns_eax(997);
        devices_.returns_eax(0);
    }

    // The changes of poll `n` (the first poll is 1).
    void changes(int n, uint32_t inserted, uint32_t removed) { changes_at_[n] = {inserted, removed}; }
    // From the next poll on, `port` reports `r`.
    void hold(uint32_t port, const Report& r) { reports_[port][poll_ + 1] = r; }
    void devices(uint32_t mask) { devices_.returns_eax(mask); }
    void refuse_open(bool refuse) { refuse_open_ = refuse; }
    void busy_after_rumble(bool busy) { busy_after_rumble_ = busy; }
    int polls() const { return poll_; }

    vavodo_test::FakeFn& reads() { return read_; }
    vavodo_test::FakeFn& opens() { return open_; }
    vavodo_test::FakeFn& closes() { return close_; }
    vavodo_test::FakeFn& capabilities() { return caps_; }
    vavodo_test::FakeFn& rumbles() { return rumble_; }
    vavodo_test::FakeFn& device_queries() { return devices_; }

    // Every library call in order ("open 2", "read 0", ...).
    std::vector<std::string> order;

private:
    Report report(uint32_t port) const {
        const auto by_port = reports_.find(port);
        if (by_port == reports_.end()) return {};
        Report r;
        for (const auto& [from, report] : by_port->second)
            if (from <= poll_) r = report;
        return r;
    }

    vavodo_test::FakeFn changes_, read_, open_, close_, caps_, rumble_, devices_;
    std::map<int, std::pair<uint32_t, uint32_t>> changes_at_;
    std::map<uint32_t, std::map<int, Report>> reports_;
    int poll_ = 0;
    bool refuse_open_ = false, busy_after_rumble_ = false;
};

class ControllerBench {
public:
    // The tables, the map and the constants (odd stick constants unless a
    // test asks for the image's, frame time 1/60 s, no primary port).
    void plant(const StickConstants& c = kOdd) {
        for (uint32_t control = 0; control < 20; control++) wr16(pad::kControlMap + 2 * control, kControls[control].entry);
        // The poll's kind table, targets swapped: index 1 is the button kind.
        wr32(0xE827C, 0xE8180);
        wr32(0xE8280, 0xE817A);
        for (uint32_t control = 0; control <= 17; control++) wr8(0xE8284 + control, kControls[control].kind == kButton);
        // The helpers' tables, each with its two targets in swapped order.
        plant_helper(0xE7C42, 0xE7C40, 0xE7C39, 0xE7C3C, 6, 16, kAnalogButton);
        plant_helper(0xE7C7F, 0xE7C80, 0xE7C79, 0xE7C7C, 9, 19, kStick);
        plant_helper(0xE7CC4, 0xE7CBC, 0xE7CB6, 0xE7CB9, 0, 17, kButton);
        plant_helper(0xE7D1C, 0xE7D14, 0xE7CF6, 0xE7CFF, 0, 17, kButton);
        // The stick-source switch, its five targets permuted.
        const uint32_t targets[5] = {0xE85F0, 0xE85BA, 0xE8599, 0xE85AF, 0xE85A4};
        for (uint32_t i = 0; i < 5; i++) wr32(0xE85F4 + 4 * i, targets[i]);
        for (uint32_t control = 9; control <= 19; control++) wr8(0xE85FF + control, 0);
        wr8(0xE85FF + 9, 2);
        wr8(0xE85FF + 10, 4);
        wr8(0xE85FF + 18, 3);
        wr8(0xE85FF + 19, 1);
        constants(c);
        wrf(kFrameSeconds, 1.0f / 60.0f);
        wrf(kRumbleFactor, 40000.5f);
        wrf(kAnalogScale, 0.00390625f * 1.125f);
        wrf(kSecondDeadZone, 0.15f);
        wrf(kSecondRangeScale, 1.1875f);
        wr32(pad::kPrimaryPort, 0xFFFFFFFF);
    }

    static void constants(const StickConstants& c) {
        wrf(kA, c.a);
        wrf(kB, c.b);
        wrf(kD, c.d);
        wrf(kK, c.k);
        wrf(kZ, c.z);
        wrf(kN, c.n);
        wrf(kP, c.p);
    }

    // A record that holds a pad (the poll reads it).
    static void open_port(uint32_t port) { wr32(pad::record(port) + pad::kHandle, handle_of(port)); }

    Pads& pads() {
        if (!pads_) pads_ = std::make_unique<Pads>();
        return *pads_;
    }

private:
    // A byte per control in [first, last]: 1 (the "yes" target, planted
    // second) for the controls of `kind`, else 0.
    static void plant_helper(uint32_t bytes, uint32_t targets, uint32_t yes, uint32_t no, uint32_t first,
                             uint32_t last, Kind kind) {
        wr32(targets, no);
        wr32(targets + 4, yes);
        for (uint32_t control = first; control <= last; control++) wr8(bytes + control, kControls[control].kind == kind);
    }

    std::unique_ptr<Pads> pads_;
};

}  // namespace controller_bench
