// Versus functions whose rules come later: empty bodies that record their calls.
#include "mods/versus/vs_later.h"

#include <cstdarg>
#include <cstdio>

vs_later_record g_vs_later;  // not per player

namespace {

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    vs_later_record& r = g_vs_later;
    if (r.n < kVsLaterNotes) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(r.notes[r.n], sizeof r.notes[r.n], format, args);
        va_end(args);
    }
    r.n++;
}

}  // namespace

