// The script log command: every argument written to the game log, a
// table as its key and value pairs. Texts from scripts are written as
// they stand (never used as a format) and in pieces the log's 512-byte
// buffer holds; the image's own texts and number format go through
// report_print (report_texts.h), which leaves out one that does not fit.
#include <cstring>

#include "guest/script/report_texts.h"
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kNumberFormat = 0x0017A4A4, kLineEnd = 0x00173D84;
const uint32_t kTableOpen = 0x0017AA18, kPairSeparator = 0x0017AA14, kFunctionText = 0x0017A584;
// The log formats into 512 bytes: one piece is at most 511 characters.
const uint32_t kPieceBytes = 511;
const int32_t kKey = -2, kValue = -1;

// Writes through the game log, each call with the next return address.
class LogWriter {
public:
    LogWriter(uint32_t state, uint32_t first_ra) : state_(state), ra_(first_ra) {}

    // A guest text from the image (a fixed line of the log's own).
    void fixed(uint32_t text) { report_print(text, "", {}, ra_++); }

    // A script's text as it stands: copied piece by piece into a local
    // buffer and written through a "%s" format of the routine's own.
    void literal(uint32_t text) {
        const uint32_t mark = g_esp;
        const uint32_t piece = vavodo_locals(kPieceBytes + 1 + 4, 4);
        const uint32_t format = piece + kPieceBytes + 1;
        wr8(format, '%');
        wr8(format + 1, 's');
        wr8(format + 2, 0);
        uint32_t at = text;
        do {
            uint32_t n = 0;
            for (; n < kPieceBytes; n++) {
                const uint8_t c = rd8(at + n);
                if (c == 0) break;
                wr8(piece + n, c);
            }
            wr8(piece + n, 0);
            if (n > 0 || at == text) vavodo_call_cdecl(sub_000E3CA0, ra_++, {format, piece});
            at += n;
        } while (rd8(at) != 0);
        vavodo_locals_release(mark);
    }

    void number(double v) {
        uint32_t w[2];
        std::memcpy(w, &v, 8);
        report_print(kNumberFormat, "f", {w[0], w[1]}, ra_++);
    }

    // The interface functions on the state.
    uint32_t height() {
        vavodo_call_cdecl(sub_0009F210, ra_++, {state_});
        return g_eax;
    }
    int32_t tag(int32_t index) {
        vavodo_call_cdecl(sub_0009F250, ra_++, {state_, static_cast<uint32_t>(index)});
        return static_cast<int32_t>(g_eax);
    }
    uint32_t text(int32_t index) {
        vavodo_call_cdecl(sub_0009F2E0, ra_++, {state_, static_cast<uint32_t>(index)});
        return g_eax;
    }
    double number_at(int32_t index) {
        vavodo_call_cdecl(sub_0009F2A0, ra_++, {state_, static_cast<uint32_t>(index)});
        return vavodo_fpop();
    }
    uint32_t call(vavodo_fn fn, std::initializer_list<uint32_t> args) {
        vavodo_call_cdecl(fn, ra_++, args);
        return g_eax;
    }
    // The table routine, which takes the state and the index in registers.
    void table(uint32_t index) {
        g_eax = state_;
        g_ecx = index;
        vavodo_call(sub_000AB3A0, ra_++);
    }

    // A text value at `index` as it stands; 0 (no text) writes nothing.
    void text_at(int32_t index) {
        const uint32_t t = text(index);
        if (t != 0) literal(t);
    }

private:
    uint32_t state_, ra_;
};

}  // namespace

// A table's pairs to the log: state in eax, the table's stack index in ecx
// (an internal routine; its only caller is the log command below).
void sub_000AB3A0() {
    const uint32_t state = g_eax;
    const uint32_t table = g_ecx;
    LogWriter log(state, 0x000AB3A1);
    log.fixed(kTableOpen);
    log.call(sub_0009F320, {state});
    while (log.call(sub_0009F4B0, {state, table}) != 0) {
        if (log.tag(kKey) == kTagString) log.text_at(kKey);
        log.fixed(kPairSeparator);
        switch (log.tag(kValue)) {
            case kTagString: log.text_at(kValue); break;
            case kTagNumber: log.number(log.number_at(kValue)); break;
            case kTagFunction: log.fixed(kFunctionText); break;
            default: break;
        }
        log.call(sub_0009F220, {state, static_cast<uint32_t>(kKey)});
        log.fixed(kLineEnd);
    }
    log.fixed(kLineEnd);
    vavodo_ret();
}

// (state) any arguments: each written to the game log and followed by the
// line end; eax 0.
void sub_000AB490() {
    CommandFrame f(0x000AB490);
    LogWriter log(f.state(), 0x000AB491);
    for (uint32_t i = 1; i <= log.height(); i++) {
        const int32_t index = static_cast<int32_t>(i);
        switch (log.tag(index)) {
            case kTagTable: log.table(i); break;
            case kTagString: log.text_at(index); break;
            case kTagNumber: log.number(log.number_at(index)); break;
            default: break;
        }
        log.fixed(kLineEnd);
    }
    f.done(0);
}
