// CommandBench: script commands called as the machine's numbered call calls
// them: a planted state whose function slot holds the command, the
// arguments above it as the C frame, the report's lines recorded through a
// fake debug print, and named objects in a faked object database.
//
//   CommandBench::Call c = call(0x000A0630, {num(1), num(0), num(2), num(3)});
//   c.eax; c.pushed[0];
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../script/script_bench.h"

namespace vavodo_test {

// An object's position: x, y, z and 1.0.
inline void place(uint32_t o, float x, float y, float z) {
    const float p[4] = {x, y, z, 1.0f};
    for (uint32_t k = 0; k < 4; k++) wrf(o + 0xF0 + 4 * k, p[k]);
}

// The frame's line for a handler given a name of no object.
inline std::string no_object_line(uint32_t handler, const std::string& name) {
    char head[32];
    std::snprintf(head, sizeof head, "[SCRIPT] sub_%08X", handler);
    return std::string(head) + ": no object named \"" + name + "\"";
}

// How many times `line` stands in `log`.
inline size_t occurrences(const std::string& log, const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
    return n;
}

class CommandBench : public ScriptBench {
protected:
    struct Arg {
        int32_t tag;
        float number;
        std::string text;
        // A table's pairs, key then value (keys are strings); a function's
        // code address.
        std::vector<Arg> pairs = {};
        uint32_t code = 0;
    };
    static Arg num(float f) { return {script::kTagNumber, f, ""}; }
    static Arg str(const std::string& s) { return {script::kTagString, 0.0f, s}; }
    static Arg nil() { return {script::kTagNil, 0.0f, ""}; }
    static Arg fn(uint32_t code) { return {script::kTagFunction, 0.0f, "", {}, code}; }
    // A table of eight nodes, each string key at its hash's node (the test
    // picks keys whose nodes differ).
    static Arg table(const std::vector<std::pair<std::string, Arg>>& entries) {
        Arg t{script::kTagTable, 0.0f, ""};
        for (const auto& e : entries) {
            t.pairs.push_back(str(e.first));
            t.pairs.push_back(e.second);
        }
        return t;
    }

    struct Pushed {
        int32_t tag;
        uint32_t payload;
        float number() const {
            float f;
            std::memcpy(&f, &payload, 4);
            return f;
        }
    };
    struct Call {
        uint32_t eax;
        std::vector<Pushed> pushed;
    };

    void SetUp() override {
        ScriptBench::SetUp();
        ImagePlanter()
            .cstr(0x0017ABE8, "count %d, got %d")
            .cstr(0x0017AC08, "want %s at %d, got %s")
            .cstr(0x0017A620, "%s")
            .f32(0x0018AC58, -2.5f)
            .cstr(0x0017AD80, "%g")
            .cstr(0x0017AC3C, "hero");  // the player's name: "pero"
        for (uint32_t t = 0; t < 6; t++) wr32(0x0017AC50 + 4 * t, text("tag" + std::to_string(t)));
        wr32(0x0017A710, 0);
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        print_->args(2).body([this](const FakeCall& c) {
            const std::string f = guest_text(c.arg(0));
            report_.push_back(f == "%s" ? guest_text(c.arg(1)) : f);
        });
        traceback_ = std::make_unique<FakeFn>(0x0009E290, 0);
        listing_ = std::make_unique<FakeFn>(0x0009E3B0, 0);
        traceback_->args(1);
        listing_->args(1);
        search_ = std::make_unique<FakeFn>(0x00098F30, 4);
        search_->args(1).body([this](const FakeCall& c) {
            const auto it = objects_.find(c.arg(0));
            g_eax = it == objects_.end() ? 0 : it->second;
        });
        wr32(0x008D2484, heap(0x84 + 4 * 2048, 4));
    }

    // An object named `name` in the database; `bytes` of zeroed record.
    uint32_t object(const std::string& name, uint32_t bytes = 0x1000) {
        const uint32_t o = heap(bytes, 16);
        for (uint32_t k = 0; k < bytes; k += 4) wr32(o + k, 0);
        wr32(o + 20, test_name_hash(name));
        objects_[test_name_hash(name)] = o;
        return o;
    }
    void set_self(uint32_t o) { wr32(script::g_script_self, o); }

    static Value value(ScriptImageBuilder& b, const Arg& a) {
        switch (a.tag) {
            case script::kTagNumber: return Value::number(a.number);
            case script::kTagString: return Value::string(b.string(a.text));
            case script::kTagFunction: return Value::function(b.c_closure(a.code));
            case script::kTagTable: {
                const Ref t = b.table(8);
                std::vector<bool> used(8, false);
                for (size_t k = 0; k + 1 < a.pairs.size(); k += 2) {
                    const uint32_t at = test_name_hash(a.pairs[k].text) & 7;
                    EXPECT_FALSE(used[at]) << "keys share node " << at;
                    used[at] = true;
                    b.set_node(t, at, value(b, a.pairs[k]), value(b, a.pairs[k + 1]));
                }
                return Value::table(t);
            }
            default: return Value::nil();
        }
    }

    // The float whose bits are `w` (handles travel as raw float bits).
    static float from_bits(uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // What the commands log while `body` runs.
    static std::string logged(const std::function<void()>& body) {
        testing::internal::CaptureStderr();
        body();
        return testing::internal::GetCapturedStderr();
    }

    // The numbers a call pushed, in order.
    static std::vector<float> numbers(const Call& c) {
        std::vector<float> v;
        for (const Pushed& p : c.pushed) v.push_back(p.number());
        return v;
    }

    // Calls `handler` with the arguments as a numbered command: eax and the
    // values it pushed.
    Call call(uint32_t handler, const std::vector<Arg>& args) {
        ScriptImageBuilder b(64, 16, 8);
        b.stack_value(0, Value::function(b.c_closure(handler)));
        for (uint32_t i = 0; i < args.size(); i++) b.stack_value(1 + i, value(b, args[i]));
        for (const std::string& s : interned_) b.string(s);
        b.set_c_base(1);
        b.set_top(1 + static_cast<uint32_t>(args.size()));
        state_ = plant(b);
        wr32(script::g_script_state, state_);
        const uint32_t top = rd32(state_);
        Call c;
        c.eax = GuestCall(handler).args({state_}).pops(0).result(Result::Eax).run().eax;
        for (uint32_t v = top; v < rd32(state_); v += 8) c.pushed.push_back({tag_at(v), rd32(v + 4)});
        return c;
    }

    // A command that hands its arguments to one actor script helper: the
    // helper once with `want` (ecx the helpers' object); a first name that
    // names nothing, a number first and one argument too many call it no
    // more, the last two with one report each.
    struct HelperRow {
        uint32_t handler, helper, pops;
        std::vector<Arg> args;
        std::vector<uint32_t> want;
    };
    void expect_helper_rows(const std::vector<HelperRow>& rows) {
        for (const HelperRow& row : rows) {
            FakeFn helper(row.helper, row.pops);
            helper.args(row.pops / 4);
            EXPECT_EQ(call(row.handler, row.args).eax, 0u) << std::hex << row.handler;
            ASSERT_EQ(helper.calls.size(), 1u) << std::hex << row.handler;
            EXPECT_EQ(helper.calls[0].args, row.want) << std::hex << row.handler;
            EXPECT_EQ(helper.calls[0].ecx, 0x0043C5E8u);
            std::vector<Arg> wrong = row.args;
            wrong[0] = str("nobody");
            call(row.handler, wrong);
            report_.clear();
            wrong[0] = num(1);
            call(row.handler, wrong);
            wrong = row.args;
            wrong.push_back(num(0));
            call(row.handler, wrong);
            EXPECT_EQ(report_.size(), 2u) << std::hex << row.handler;
            EXPECT_EQ(helper.calls.size(), 1u) << std::hex << row.handler;
        }
    }

    std::unique_ptr<FakeFn> print_, traceback_, listing_, search_;
    std::vector<std::string> report_;
    std::vector<std::string> interned_;  // strings every call's state holds
    std::map<uint32_t, uint32_t> objects_;
    uint32_t state_ = 0;
};

}  // namespace vavodo_test
