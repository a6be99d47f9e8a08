// Fakes that log their name and their first stack words in call order, for
// the play screen's tests that check which calls a path makes.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace screens_test
