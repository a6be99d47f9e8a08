// Fakes of the text and 2D routines the menu draws call, each call logged
// as one line in call order, with the text state the call sees:
//   "font 1"                              select font
//   "begin" / "reset" / "end"             text begin, cursor reset, text end
//   "layout T box x,y,w,h"                lay out text address T
//   "flush c C align h,v box x,y,w,h"     draw the laid-out text in colour C
//   "slot13 T O" / "slot14 T" / "slot15 T" the current view's texture slots
//   "quad T x,y c u,v -> x,y c u,v mode M" the screen quad, corners decoded
//   "rect x,y,w,h C", "gradient x,y,w,h C C2", "clip l,t,r,b", "unclip"
//   "fan N" (vertex list of N), "vertex x,y C" / "tvertex u,v x,y C", "draw fan" / "draw tfan"
// Make one inside a test: the fixture's set-up clears the overrides.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace app_test {

using vavodo_test::FakeCall;
using vavodo_test::FakeFn;
using vavodo_test::FakeVtable;

inline std::string fmt(const char* f, ...) {
    char b[256];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

inline std::string box() {
    return fmt("box %d,%d,%d,%d", static_cast<int32_t>(rd32(0x3A7840)), static_cast<int32_t>(rd32(0x3A7844)),
               static_cast<int32_t>(rd32(0x3A7848)), static_cast<int32_t>(rd32(0x3A784C)));
}

inline std::string corner(uint32_t xy, uint32_t colour, uint32_t uv) {
    return fmt("%d,%d %08X %u,%u", static_cast<int16_t>(xy & 0xFFFF), static_cast<int16_t>(xy >> 16), colour,
               uv & 0xFFFF, uv >> 16);
}

struct MenuDrawFakes {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<FakeFn>> fakes;
    uint32_t view = 0;

    // view: a guest record of 4 bytes for the view object, vtable: 64 bytes.
    MenuDrawFakes(uint32_t view_object, uint32_t vtable) : view(view_object) {
        wr32(0x4B8328, view);
        wr32(view, vtable);
        add(0x3ED40, 0, 1, [this](const FakeCall& c) { log.push_back(fmt("font %u", c.arg(0))); });
        add(0x3ED90, 0, 0, [this](const FakeCall&) { log.push_back("begin"); });
        add(0x3EDB0, 0, 0, [this](const FakeCall&) { log.push_back("reset"); });
        add(0x3EDD0, 0, 0, [this](const FakeCall&) { log.push_back("end"); });
        add(0x3F1C0, 0, 1, [this](const FakeCall& c) { log.push_back(fmt("layout %X ", c.arg(0)) + box()); });
        add(0x3F4A0, 0, 0, [this](const FakeCall&) {
            log.push_back(fmt("flush c %08X align %d,%d ", rd32(0x3A783C), static_cast<int32_t>(rd32(0x3A7820)),
                              static_cast<int32_t>(rd32(0x3A7824))) + box());
        });
        add(0xE1680, 0, 8, [this](const FakeCall& c) {
            log.push_back(fmt("quad %X ", c.arg(0)) + corner(c.arg(1), c.arg(2), c.arg(3)) + " -> " +
                          corner(c.arg(4), c.arg(5), c.arg(6)) + fmt(" mode %u", c.arg(7)));
        });
        add(0xE09B0, 0, 5, [this](const FakeCall& c) {
            log.push_back(fmt("rect %d,%d,%d,%d %08X", c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4)));
        });
        add(0xE0B60, 0, 6, [this](const FakeCall& c) {
            log.push_back(fmt("gradient %d,%d,%d,%d %08X %08X", c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5)));
        });
        add(0xE1300, 0, 4, [this](const FakeCall& c) {
            log.push_back(fmt("clip %d,%d,%d,%d", c.arg(0), c.arg(1), c.arg(2), c.arg(3)));
        });
        add(0xE1340, 0, 0, [this](const FakeCall&) { log.push_back("unclip"); });
        add(0xE14C0, 0, 1, [this](const FakeCall& c) { log.push_back(fmt("fan %u", c.arg(0))); });
        add(0xE1370, 0, 2, [this](const FakeCall& c) {
            log.push_back(fmt("vertex %.6g,%.6g %08X", rdf(c.arg(0)), rdf(c.arg(0) + 4), rd32(c.arg(1))));
        });
        add(0xE14E0, 0, 3, [this](const FakeCall& c) {
            log.push_back(fmt("tvertex %.6g,%.6g %.6g,%.6g %08X", rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(1)),
                              rdf(c.arg(1) + 4), rd32(c.arg(2))));
        });
        add(0xE1440, 0, 0, [this](const FakeCall&) { log.push_back("draw fan"); });
        add(0xE15B0, 0, 0, [this](const FakeCall&) { log.push_back("draw tfan"); });
        add(0x7E500, 0, 4, [this](const FakeCall& c) {
            wr32(0x3A7840, c.arg(0));
            wr32(0x3A7844, c.arg(1));
            wr32(0x3A7848, c.arg(2));
            wr32(0x3A784C, c.arg(3));
        });
        FakeFn& s13 = slot(8, [this](const FakeCall& c) { log.push_back(fmt("slot13 %X %u", c.arg(0), c.arg(1))); });
        FakeFn& s14 = slot(4, [this](const FakeCall& c) { log.push_back(fmt("slot14 %X", c.arg(0))); });
        FakeFn& s15 = slot(4, [this](const FakeCall& c) { log.push_back(fmt("slot15 %X", c.arg(0))); });
        FakeVtable(vtable).slot(52, s13).slot(56, s14).slot(60, s15);
    }
    FakeFn& fake(uint32_t address) {
        for (auto& f : fakes)
            if (f->address() == address) return *f;
        return *fakes.front();
    }
    // The log lines from the first one that starts with `prefix` on.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }

private:
    FakeFn& add(uint32_t address, uint32_t pops, uint32_t args, std::function<void(const FakeCall&)> fn) {
        fakes.push_back(std::make_unique<FakeFn>(address, pops));
        fakes.back()->args(args).body(std::move(fn));
        return *fakes.back();
    }
    FakeFn& slot(uint32_t pops, std::function<void(const FakeCall&)> fn) {
        fakes.push_back(std::make_unique<FakeFn>(0, pops));
        fakes.back()->body([this, fn](const FakeCall& c) {
            if (c.ecx != view) log.push_back(fmt("slot on %X, not the view", c.ecx));
            fn(c);
        });
        return *fakes.back();
    }
};

}  // namespace app_test
