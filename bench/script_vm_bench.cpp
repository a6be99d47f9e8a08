// The script interpreter of the translated game on a script image built with
// the script tests' builder and loaded as the level build loads it (noted
// chunk, then the loader), checks off. Each iteration is one call from the
// host: the global `main` pushed by name and run under the protected call.
// `main` runs a loop whose every pass does arithmetic, string-keyed and
// number-keyed table writes and reads, a global write and read, a string
// order comparison (the instruction set has no concatenation and the string
// layer creates no strings, so comparison is the string work a script does)
// and one numbered command call; every command of the C-function table is
// one trivial host function that answers no results.
//
// A call of `main` runs 20 + 49 n instructions for n passes, checked once
// against the interpreter's own instruction counter (which the game keeps
// without tracing) before timing. The figures: instructions per second
// (`instr/s`), and for the level script's typical frame (1,000 instructions
// with 20 command calls: n = 20) its cost as a share of a 60 Hz frame
// (`frame_pct`, goal below 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "bench/guest_window.h"
#include "guest/script/script_layout.h"
#include "guest/script/script_state.h"
#include "platform/hostsync.h"
#include "runtime/guest_calls.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "tests/guest/script/script_image_builder.h"
#include "tests/guest/script/vm_image_data.h"

namespace {

using namespace vavodo_test;
namespace S = script;

constexpr double kFrameSeconds = 1.0 / 60;
// The command number the loop calls, the free code address of its host
// function, the text the host names `main` by, and where the image is loaded.
constexpr uint32_t kCommandNumber = 7, kCommand = 0x0016FF10, kMainText = 0x00700000;
constexpr uint32_t kImage = 0x01000000;
// The thread block the protected call's setjmp reads the exception list of
// (the main thread's own lies below the window): no handlers.
constexpr uint32_t kThreadBlock = 0x01380000;
constexpr uint32_t kGlobalNodes = 16;

uint64_t g_commands = 0;

// The command: takes the state, answers no results.
void command() {
    g_commands++;
    g_eax = 0;
    vavodo_ret();
}

// Guest memory from 0x10000 up to 0x01400000: the image's tables and texts,
// the script image from 0x01000000, the stack below 0x01300000, the thread
// block above it.
struct GuestWindow : bench_guest::RecordWindow<> {
    std::vector<vavodo_entry> manual;
    uint8_t lengths[64] = {};
    const uint32_t fs_base = g_fs_base;

    GuestWindow() {
        wr32(kThreadBlock, 0xFFFFFFFF);
        g_fs_base = kThreadBlock;
        vavodo_bind_program();
        size_t count = 0;
        const vavodo_entry* program = vavodo_program_manual(&count);
        manual.assign(program, program + count);
        manual.push_back({kCommand, 0, command});
        std::sort(manual.begin(), manual.end(), [](const vavodo_entry& a, const vavodo_entry& b) { return a.address < b.address; });
        vavodo_set_manual(manual.data(), manual.size());
        // The protected call and the command calls resolve through the flat table, as in the game.
        if (!vavodo_dispatch_init()) abort();
        uint32_t opcode_of[50];
        plant_vm_image_data(lengths, opcode_of);
        wr32(S::g_script_cfunctions + S::ScriptCFunction::kBytes * kCommandNumber + S::ScriptCFunction::kHandler,
             kCommand);
        vavodo_copy_in(kMainText, "main", 5);
    }
    ~GuestWindow() {
        g_fs_base = fs_base;
        S::g_script_loaded_image = S::LoadedScriptImage();
        vavodo_dispatch_shutdown();
        vavodo_set_table(nullptr, 0);
        vavodo_set_manual(nullptr, 0);
    }
};

// A program being assembled: instructions with their byte positions, so
// that jumps can name their targets.
class Program {
public:
    explicit Program(const uint8_t (&lengths)[64]) : lengths_(lengths) {}
    void in(uint32_t handler, uint32_t operand = 0) {
        const uint8_t op = static_cast<uint8_t>(vm_opcode(handler));
        program_.push_back(Instruction{op, operand});
        bytes_ += lengths_[op];
    }
    uint32_t here() const { return bytes_; }
    // A jump to `target`, a byte position before or after it.
    void jump(uint32_t handler, uint32_t target) {
        const int32_t after = static_cast<int32_t>(bytes_ + lengths_[vm_opcode(handler)]);
        in(handler, operand_s(static_cast<int32_t>(target) - after));
    }
    // A forward jump whose target is set later by `land`.
    size_t forward(uint32_t handler) {
        in(handler, operand_s(0));
        return program_.size() - 1;
    }
    void land(size_t jump) {
        uint32_t after = 0;
        for (size_t i = 0; i <= jump; i++) after += lengths_[program_[i].op];
        program_[jump].operand = operand_s(static_cast<int32_t>(bytes_ - after));
    }
    std::vector<uint8_t> code() const { return assemble(program_, lengths_); }

private:
    const uint8_t (&lengths_)[64];
    std::vector<Instruction> program_;
    uint32_t bytes_ = 0;
};

// Instructions a call of `main` runs for `passes` passes.
constexpr uint32_t instructions(uint32_t passes) { return 20 + 49 * passes; }

// `main` with `passes` passes of the loop, as its compiler would emit
//   local i, acc, t, scale = 0, 2.5, T, Scale
//   t.y = 0.25; t[1] = 0; t.x = 0; delta = 0
//   repeat
//     acc = acc * scale + i - 1; t.x = acc; acc = acc + t.y
//     t[1] = i + t.x; delta = t[1] - acc; acc = delta / 4
//     if "door" < "lamp" then acc = acc + 1 end
//     Command7(i, "door", acc)
//     i = i + 1
//   until not (i < passes)
//   return acc
std::vector<uint8_t> main_code(const uint8_t (&lengths)[64], uint32_t passes) {
    enum Strings : uint32_t { T, X, Y, DELTA, DOOR, LAMP, SCALE };
    enum Numbers : uint32_t { ACC0, Y0, FOUR };
    enum Locals : uint32_t { I, ACC, TABLE, SCALE_L, CALL };
    using namespace op;
    Program p(lengths);
    p.in(PUSHINT2, operand_s2(0));
    p.in(PUSHNUM, ACC0);
    p.in(GETGLOBAL, T);
    p.in(GETGLOBAL, SCALE);
    p.in(GETLOCAL, TABLE), p.in(PUSHSTRING, Y), p.in(PUSHNUM2, Y0), p.in(SETTABLE, operand_ab(3, 3));
    p.in(GETLOCAL, TABLE), p.in(PUSHINT2, operand_s2(1)), p.in(PUSHINT2, operand_s2(0)), p.in(SETTABLE, operand_ab(3, 3));
    p.in(GETLOCAL, TABLE), p.in(PUSHSTRING, X), p.in(PUSHINT2, operand_s2(0)), p.in(SETTABLE, operand_ab(3, 3));
    p.in(PUSHINT2, operand_s2(0)), p.in(SETGLOBAL, DELTA);
    const uint32_t loop = p.here();
    // acc = acc * scale + i - 1; t.x = acc; acc = acc + t.y
    p.in(GETLOCAL, ACC), p.in(GETLOCAL, SCALE_L), p.in(MULT), p.in(GETLOCAL, I), p.in(ADD);
    p.in(ADDI2, operand_s2(-1)), p.in(SETLOCAL, ACC);
    p.in(GETLOCAL, TABLE), p.in(PUSHSTRING, X), p.in(GETLOCAL, ACC), p.in(SETTABLE, operand_ab(3, 3));
    p.in(GETLOCAL, ACC), p.in(GETLOCALFIELD, operand_ab(TABLE, Y)), p.in(ADD), p.in(SETLOCAL, ACC);
    // t[1] = i + t.x; delta = t[1] - acc; acc = delta / 4
    p.in(GETLOCAL, TABLE), p.in(PUSHINT2, operand_s2(1)), p.in(GETLOCAL, I), p.in(GETLOCAL, TABLE);
    p.in(GETDOTTED, X), p.in(ADD), p.in(SETTABLE, operand_ab(3, 3));
    p.in(GETLOCAL, TABLE), p.in(PUSHINT2, operand_s2(1)), p.in(GETTABLE), p.in(GETLOCAL, ACC), p.in(SUB);
    p.in(SETGLOBAL, DELTA);
    p.in(GETGLOBAL, DELTA), p.in(PUSHNUM2, FOUR), p.in(DIV), p.in(SETLOCAL, ACC);
    // if "door" < "lamp" then acc = acc + 1 end
    p.in(PUSHSTRING, DOOR), p.in(PUSHSTRING, LAMP);
    const size_t skip = p.forward(JMPGE);
    p.in(GETLOCAL, ACC), p.in(ADDI2, operand_s2(1)), p.in(SETLOCAL, ACC);
    p.land(skip);
    // Command7(i, "door", acc); i = i + 1
    p.in(PUSHINT2, operand_s2(kCommandNumber)), p.in(GETLOCAL, I), p.in(PUSHSTRING, DOOR), p.in(GETLOCAL, ACC);
    p.in(CALLNUMBERED, operand_ab(CALL, 0));
    p.in(GETLOCAL, I), p.in(ADDI2, operand_s2(1)), p.in(SETLOCAL, I);
    p.in(GETLOCAL, I), p.in(PUSHINT, operand_s(static_cast<int32_t>(passes)));
    p.jump(JMPLT, loop);
    p.in(GETLOCAL, ACC), p.in(RETURN, CALL);
    return p.code();
}

// The state image with `main`, the globals `T` (a table) and `Scale`, and
// the strings the program names, loaded as the level build loads it; the
// state's address, 0 when refused.
uint32_t load_image(const GuestWindow& w, uint32_t passes) {
    ScriptImageBuilder b(64, 16, kGlobalNodes);
    const Ref main_name = b.string("main"), t = b.string("T"), scale = b.string("Scale");
    const Ref strings[] = {t, b.string("x"), b.string("y"), b.string("delta"), b.string("door"), b.string("lamp"), scale};
    const Ref proto = b.proto(main_code(w.lengths, passes), 0, 16);
    b.set_strings(proto, std::vector<Ref>(std::begin(strings), std::end(strings)));
    b.set_numbers(proto, {2.5f, 0.25f, 4.0f});
    const Ref table = b.table(8);
    // main, T and Scale at their main nodes (distinct for 16 nodes); delta
    // is inserted by the first call into a free node.
    const uint32_t mask = kGlobalNodes - 1;
    b.set_node(b.globals(), test_name_hash("main") & mask, Value::string(main_name), Value::function(b.script_closure(proto)));
    b.set_node(b.globals(), test_name_hash("T") & mask, Value::string(t), Value::table(table));
    b.set_node(b.globals(), test_name_hash("Scale") & mask, Value::string(scale), Value::number(0.5f));
    b.set_first_free(b.globals(), 14);
    b.relocatable(kImage);
    S::script_image_extent(kImage, b.relocatable_bytes());
    vavodo_call_cdecl(sub_0009F1A0, 0x00012345, {kImage});
    return rd32(S::g_script_state);
}

// The host's call of `main`: pushed by name, run protected; eax the status.
uint32_t call_main(uint32_t state) {
    vavodo_call_cdecl(sub_0009F420, 0x00012345, {state, kMainText});
    vavodo_call_cdecl(sub_000A05E0, 0x00012345, {state, 0, 0});
    return g_eax;
}

// Runs `main` of `passes` passes once per iteration; the seconds of CPU
// time of the thread the iterations took.
double run_main(benchmark::State& state, uint32_t passes) {
    GuestWindow w;
    const uint32_t s = load_image(w, passes);
    if (s == 0) {
        state.SkipWithError("the loader refused the image");
        return 0;
    }
    const uint32_t stack = rd32(s + S::ScriptState::kStack);
    // One call first (it inserts the keys the program writes), counted by
    // the interpreter itself.
    wr32(S::g_script_instruction_count, 0);
    g_commands = 0;
    if (call_main(s) != 0 || rd32(s + S::ScriptState::kTop) != stack) {
        state.SkipWithError("main did not run to its end");
        return 0;
    }
    if (rd32(S::g_script_instruction_count) != instructions(passes) || g_commands != passes) {
        state.SkipWithError("main ran another number of instructions or commands than its program");
        return 0;
    }
    wr32(S::g_script_instruction_count, 0);
    g_commands = 0;
    uint32_t status = 0;
    // The thread's CPU time: other processes on a loaded machine do not count.
    const uint64_t start = hs_thread_cpu_ns();
    for (auto _ : state) status |= call_main(s);
    const double seconds = static_cast<double>(hs_thread_cpu_ns() - start) * 1e-9;
    const uint64_t n = static_cast<uint64_t>(state.iterations());
    if (status != 0 || rd32(s + S::ScriptState::kTop) != stack) state.SkipWithError("a call of main broke");
    if (rd32(S::g_script_instruction_count) != static_cast<uint32_t>(n * instructions(passes)) || g_commands != n * passes)
        state.SkipWithError("the calls ran another number of instructions or commands than the program");
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.counters["instr/s"] = benchmark::Counter(instructions(passes), benchmark::Counter::kIsIterationInvariantRate);
    return seconds;
}

// The throughput on a long loop: 500 passes, 24,520 instructions a call.
void BM_ScriptLoop(benchmark::State& state) {
    run_main(state, 500);
}
BENCHMARK(BM_ScriptLoop);

// The level script's typical frame: 1,000 instructions, 20 command calls.
void BM_LevelScriptFrame(benchmark::State& state) {
    static_assert(instructions(20) == 1000);
    const double seconds = run_main(state, 20);
    // An iteration's seconds over the frame's, in percent.
    state.counters["frame_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_LevelScriptFrame);

}  // namespace
