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
    // The area package's text table queries (count, name, value, code),
    // answered from `entries` rows of (name, value, code).
    void package_list(const std::vector<std::vector<uint32_t>>* entries) {
        add(0xD3A10, 0, 1);
        add(0xD3BB0, 0, 2);
        add(0xD3B00, 0, 2);
        add(0xD3B50, 0, 2);
        answers[0xD3A10] = [entries](const vavodo_test::FakeCall&) { return static_cast<uint32_t>(entries->size()); };
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t mark = k == 0 ? 0xD3BB0 : k == 1 ? 0xD3B00 : 0xD3B50;
            answers[mark] = [entries, k](const vavodo_test::FakeCall& c) { return entries->at(c.arg(0)).at(k); };
        }
    }
    // The loader object at `loader` (its vtable at `vtable`) behind the word
    // 0x4B8328: slot 0x2C, marked 0x102C, answers 0xD000 + the name.
    void picture_loader(uint32_t loader, uint32_t vtable) {
        wr32(loader, vtable);
        wr32(0x4B8328, loader);
        vavodo_test::FakeVtable(vtable).slot(0x2C, add(0, 12, 3, 0x102C));
        answers[0x102C] = [](const vavodo_test::FakeCall& c) { return 0xD000 + c.arg(0); };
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
