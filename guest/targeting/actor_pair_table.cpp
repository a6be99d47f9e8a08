// Table C: records keyed by four words (two actor type ids, a third type id
// and 0, as the animation code asks), with fourteen parameters and a list of
// up to eight numbers parsed from one text property.
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

constexpr uint32_t kList = 0x38, kListCount = 0x58;
constexpr uint32_t kMostValues = 8;
// The loader's locals: the 64-byte text, then the 4-byte number buffer.
constexpr uint32_t kTextBytes = 64, kNumber = 64, kNumberBytes = 4, kLocalBytes = 68;

const PropertyRead kReads[] = {
    {0x001731C4, 0x00, Getter::Integer},
    {0x001731B4, 0x04, Getter::Integer},
    {0x001731A0, 0x08, Getter::Integer},
    {0x0017318C, 0x0C, Getter::Integer},
    {0x0017317C, 0x10, Getter::Integer},
    {0x00173170, 0x14, Getter::Integer},
    {0x00173160, 0x18, Getter::Integer},
    {0x00173150, 0x1C, Getter::Integer},
    {0x00173140, 0x20, Getter::Integer},
    {0x0017312C, 0x24, Getter::Integer},
    {0x00173118, 0x28, Getter::Integer},
    {0x00173108, 0x2C, Getter::Integer},
    {0x001730FC, 0x30, Getter::Integer},
    {0x001730EC, 0x34, Getter::Integer},
    {0x001730DC, 0x5C, Getter::Integer},
    {0x001730CC, 0x60, Getter::Integer},
    {0x001730BC, 0x64, Getter::Bool},
    {0x001730A8, 0x68, Getter::Integer},
    {0x00173098, 0, Getter::String, Into::Locals},
};
constexpr uint32_t kIsDigitCall = kFirstReadCall + sizeof kReads / sizeof kReads[0], kAtoiCall = kIsDigitCall + 1;

void clear_number(uint32_t number) {
    for (uint32_t b = 0; b < kNumberBytes; b++) wr8(number + b, 0);
}

// The text into the list: digits and '-' are collected (at most three
// characters a number, the rest until the next separator ignored), any other
// character and the terminator convert what was collected. At most eight
// values; the count to +0x58.
void parse_list(const RecordStep& step) {
    const uint32_t text = step.locals, number = step.locals + kNumber;
    clear_number(number);
    uint32_t collected = 0, values = 0;
    const uint32_t len = vavodo_guest_strlen(text, kTextBytes);
    for (uint32_t at = 0; len != 0 && at <= len && values < kMostValues; at++) {
        const int8_t c = static_cast<int8_t>(rd8(text + at));
        vavodo_call_cdecl(sub_00100236, step.fn + 1 + kIsDigitCall, {static_cast<uint32_t>(static_cast<int32_t>(c))});
        if (g_eax != 0 || c == '-') {
            if (collected < kNumberBytes - 1) wr8(number + collected++, static_cast<uint8_t>(c));
            continue;
        }
        vavodo_call_cdecl(sub_00100231, step.fn + 1 + kAtoiCall, {number});
        wr32(step.record + kList + 4 * values++, g_eax);
        clear_number(number);
        collected = 0;
    }
    wr32(step.record + kListCount, values);
}

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006CD50() { reset(kActorPairs); }

// String getter over table C's block; the loader's text has room for 63
// characters.
void sub_0006CD60() { string_getter(kActorPairs, kTextBytes); }

// Loader (block): al 1 when the records were built. The text and number
// buffers live on the guest stack, where the getter and atoi reach them; the
// text starts empty, so a first record without it has no numbers.
void sub_0006CE30() {
    LoaderForm form = reading(kReads);
    form.convert = parse_list;
    form.local_bytes = kLocalBytes;
    form.cleared_once = kTextBytes;
    loader(kActorPairs, 0x0006CE30, form);
}

// Finder by the four key words (cdecl): eax the first record whose +0x00,
// +0x04, +0x08 and +0x0C equal them, or 0; -1 is an ordinary key.
void sub_0006D150() {
    const uint32_t k1 = vavodo_arg(0), k2 = vavodo_arg(1), k3 = vavodo_arg(2), k4 = vavodo_arg(3);
    g_eax = find_first(kActorPairs, [=](uint32_t r) {
        return rd32(r) == k1 && rd32(r + 4) == k2 && rd32(r + 8) == k3 && rd32(r + 12) == k4;
    });
    vavodo_ret();
}

// Initialiser: ecx the record; the keys -1, -1, -1, 0, the parameters and
// eight list slots of -1; +0x58 untouched; eax -1, ecx 0, edx 0.
void sub_0006D1C0() {
    const uint32_t record = g_ecx;
    wr32(record + 0x00, 0xFFFFFFFFu);
    wr32(record + 0x04, 0xFFFFFFFFu);
    wr32(record + 0x08, 0xFFFFFFFFu);
    wr32(record + 0x0C, 0);
    wr32(record + 0x10, 0xFFFFFFFFu);
    for (uint32_t a = 0x14; a <= 0x2C; a += 4) wr32(record + a, 0);
    wr32(record + 0x30, 0x3F800000u);  // 1.0
    wr32(record + 0x34, 0);
    for (uint32_t k = 0; k < kMostValues; k++) wr32(record + kList + 4 * k, 0xFFFFFFFFu);
    wr32(record + 0x5C, 0);
    wr32(record + 0x60, 0xBF800000u);  // -1.0
    wr8(record + 0x64, 0);
    wr32(record + 0x68, 0x3F800000u);  // 1.0
    g_eax = 0xFFFFFFFFu;
    g_ecx = 0;
    g_edx = 0;
    vavodo_ret();
}
