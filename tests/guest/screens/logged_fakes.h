// Fakes that log their name and their first stack words in call order, for
// the play screen's tests that check which calls a path makes.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace screens_test {

struct LoggedFake {
    const char* name;
    uint32_t address, pops;
    int args;  // stack words logged after the name
};

using LoggedFakes = std::map<std::string, std::unique_ptr<vavodo_test::FakeFn>>;

// Each fake answers eax 0 unless the test sets another answer.
inline void add_logged_fakes(LoggedFakes& fakes, std::vector<std::string>* log, std::initializer_list<LoggedFake> list) {
    for (const LoggedFake& f : list) {
        std::string name = f.name;
        const int args = f.args;
        auto fake = std::make_unique<vavodo_test::FakeFn>(f.address, f.pops);
        fake->args(5).returns_eax(0).body([name, args, log](const vavodo_test::FakeCall& c) {
            std::string line = name;
            for (int i = 0; i < args; i++) line += " " + std::to_string(c.arg(i));
            log->push_back(line);
        });
        fakes[name] = std::move(fake);
    }
}

// Fakes that describe each call as a line of text (nothing logged for an
// empty line or no describer), answering eax 0 unless the describer sets it;
// `x87` fakes answer on the FPU stack. For the frame loops' tests, which
// compare the calls a path makes in order.
struct EventFakes {
    using Describe = std::function<std::string(const vavodo_test::FakeCall&)>;

    void add(uint32_t address, Describe describe, uint32_t pops = 0) {
        auto f = std::make_unique<vavodo_test::FakeFn>(address, pops);
        f->args(7).body([this, describe](const vavodo_test::FakeCall& c) {
            g_eax = 0;
            if (!describe) return;
            const std::string text = describe(c);
            if (!text.empty()) events.push_back(text);
        });
        fakes.push_back(std::move(f));
    }
    void x87(uint32_t address, std::function<double(const vavodo_test::FakeCall&)> value) {
        auto f = std::make_unique<vavodo_test::FakeFn>(address, 0);
        f->args(4).body([value](const vavodo_test::FakeCall& c) { vavodo_fpush(value(c)); });
        fakes.push_back(std::move(f));
    }

    std::vector<std::string> events;
    std::vector<std::unique_ptr<vavodo_test::FakeFn>> fakes;
};

}  // namespace screens_test
