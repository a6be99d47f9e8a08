// The checks of the script error reports' formats and texts (report_texts.h).
#include "guest/script/report_texts.h"

#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace script {

namespace {

const uint32_t kMostWords = 8;

// The formats already logged in this life of the logs (the reports, the
// event dispatch's lines, the log command and the commands' debug lines
// use about thirty; past the table nothing more is logged). Game thread
// only.
struct LoggedFormat {
    uint32_t format, epoch;
};
LoggedFormat s_logged[48];

bool first_report_of(uint32_t format) {
    const uint32_t epoch = __atomic_load_n(&g_vavodo_log_once_epoch, __ATOMIC_RELAXED) + 1;
    for (const LoggedFormat& l : s_logged)
        if (l.epoch == epoch && l.format == format) return false;
    for (LoggedFormat& l : s_logged) {
        if (l.epoch != epoch) {
            l = {format, epoch};
            return true;
        }
    }
    return false;
}

}  // namespace

bool report_format_fits(uint32_t format, const char* kinds) {
    if (crt_format_takes(format, kinds, kReportTextBytes)) return true;
    if (first_report_of(format))
        mk_dbg("[SCRIPT] report format at %08X does not take (%s): left out of the report\n", format, kinds);
    return false;
}

uint32_t report_text(uint32_t text, uint32_t empty) {
    return crt_text_ends(text, kReportTextBytes) ? text : empty;
}

void report_print(uint32_t format, const char* kinds, std::initializer_list<uint32_t> values, uint32_t ra) {
    if (!report_format_fits(format, kinds)) return;
    const uint32_t mark = g_esp;
    const uint32_t empty = vavodo_locals(4, 4);
    wr32(empty, 0);
    uint32_t words[kMostWords] = {};
    uint32_t n = 0;
    const uint32_t* v = values.begin();
    for (const char* k = kinds; *k != 0 && v != values.end() && n < kMostWords; k++) {
        const uint32_t count = *k == 'f' ? 2 : 1;
        for (uint32_t w = 0; w < count && v != values.end() && n < kMostWords; w++, v++)
            words[n++] = *k == 's' ? report_text(*v, empty) : *v;
    }
    for (uint32_t i = n; i-- > 0;) vavodo_push32(words[i]);
    vavodo_push32(format);
    vavodo_call(sub_000E3CA0, ra);
    g_esp += 4 * (n + 1);
    vavodo_locals_release(mark);
}

}  // namespace script
