// Fakes at fixed addresses that log each call as (mark, ecx, arguments),
// keep its return address and answer through a function set per mark; the
// pad's stick query answers on the FPU stack as the guest's does.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace screens_test {

struct AnsweredFakes {
    using Call = std::vector<uint32_t>;  // mark, ecx, arguments
    using Answer = std::function<uint32_t(const vavodo_test::FakeCall&)>;
    static constexpr uint32_t kStickQuery = 0xE86D0;

    // mark 0 logs and answers under the address itself.
    vavodo_test::FakeFn& add(uint32_t address, uint32_t pops, uint32_t args, uint32_t mark = 0) {
        if (mark == 0) mark = address;
        auto f = std::make_unique<vavodo_test::FakeFn>(address, pops);
        f->args(args).body([this, mark](const vavodo_test::FakeCall& c) {
            Call v = {mark, c.ecx};
            for (uint32_t x : c.args) v.push_back(x);
            log.push_back(v);
            ras[mark].push_back(c.ra);
            const auto it = answers.find(mark);
            const uint32_t r = it == answers.end() ? 0 : it->second(c);
            if (mark == kStickQuery) {
                float f32;
                std::memcpy(&f32, &r, 4);
                vavodo_fpush(f32);
            } else {
                g_eax = r;
            }
        });
        fakes.push_back(std::move(f));
        return *fakes.back();
    }
    void clear() { log.clear(), ras.clear(); }
    std::vector<Call> calls_to(uint32_t mark) const {
        std::vector<Call> out;
        for (const Call& v : log)
            if (v[0] == mark) out.push_back(v);
        return out;
    }

    std::vector<Call> log;
    std::map<uint32_t, std::vector<uint32_t>> ras;
    std::map<uint32_t, Answer> answers;
    std::vector<std::unique_ptr<vavodo_test::FakeFn>> fakes;
};

}  // namespace screens_test
