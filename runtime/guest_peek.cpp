// The guest memory probe of the crash, exit and time-limit reports.
#include <cstdio>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/write_watch.h"

void xbox_PeekSample(const char* label) {
    const char* items = mk_getenv("VAVODO_PEEK");
    if (!items || !g_xbox_mem_offset) return;
    char text[256];
    strncpy(text, items, sizeof text - 1);
    text[sizeof text - 1] = 0;
    fprintf(stderr, "  %s:", label ? label : "peek");
    const char* p = text;
    while (*p) {
        guest_chain chain;
        const char* end = guest_chain_parse(p, &chain);
        uint32_t address;
        if (guest_chain_resolve(chain, &address) && xbox_IsMappedWord(address))
            fprintf(stderr, " [%08X]=%08X", address, rd32(address));
        else
            fprintf(stderr, " [%08X]=??", address);
        // On to the next item, past anything this one did not consume.
        p = strchr(end, ',');
        if (!p) break;
        p++;
    }
    fprintf(stderr, "\n");
    fflush(stderr);
}
