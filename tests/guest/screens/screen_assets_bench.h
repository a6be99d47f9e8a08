// The slot screens' enters' bench: every callee of the package and
// element set-up faked, the package's entries scripted (`entries_`), the
// scene's resource lookup a fake vtable slot answering 0x9000 + name.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

struct Entry {
    uint32_t name, value, code;
};

class ScreenAssetsBench : public GuestCodeTest {
protected:
    struct Fakes {
        FakeFn step{0x000EFB50, 0}, fade_end{0x000C3610, 0}, music{0x000C32F0, 0}, package{0x000D3C00, 0},
            place_view{0x000CB060, 0}, at_exit{0x000FFECB, 0}, room_view{0x000CAE90, 12}, count{0x000D3A10, 0},
            name{0x000D3BB0, 0}, value{0x000D3B00, 0}, code{0x000D3B50, 0}, elements{0x000CB0B0, 8},
            strings{0x0003FA60, 4}, texts_on{0x000CB7E0, 0}, restart{0x000CB4C0, 4}, loading_off{0x000E7940, 0},
            fade_colour{0x0003EBE0, 12}, timing{0x000E32A0, 0}, info{0x000C9240, 4}, lookup{0x00160820, 12};
    };
    std::unique_ptr<Fakes> f_;
    std::vector<Entry> entries_;
    uint32_t screen_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        f_ = std::make_unique<Fakes>();
        screen_ = heap(0x400);
        for (FakeFn* f : {&f_->music, &f_->package}) f->args(2);
        for (FakeFn* f : {&f_->count, &f_->at_exit}) f->args(1);
        f_->count.body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(entries_.size()); });
        f_->name.args(2).body([this](const FakeCall& c) { g_eax = entries_.at(c.arg(0)).name; });
        f_->value.args(2).body([this](const FakeCall& c) { g_eax = entries_.at(c.arg(0)).value; });
        f_->code.args(2).body([this](const FakeCall& c) { g_eax = entries_.at(c.arg(0)).code; });
        f_->strings.body([](const FakeCall& c) { g_eax = 0x2700000 + c.arg(0); });
        f_->lookup.body([](const FakeCall& c) { g_eax = 0x9000 + c.arg(0); });
        const uint32_t scene = heap(16), vtable = heap(0x40);
        wr32(scene, vtable);
        FakeVtable(vtable).slot(0x2C, f_->lookup);
        ImagePlanter().u32(0x4B8328, scene);
    }
};

}  // namespace vavodo_test
