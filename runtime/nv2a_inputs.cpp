/*
 * Turns two comma-separated strings into the fixed arrays g_dsp_ack and g_poke and their counts.
 * Each parser copies its text into a bounded buffer, resets its count and walks the items with
 * parse_number and next_item, so a new call replaces the earlier list. An item that does not start
 * with a number is dropped without ending the list.
 */
#include "runtime/nv2a_inputs.h"

#include <cstdlib>
#include <cstring>

#include "runtime/address_space.h"

uint32_t g_dsp_ack[8];
int g_dsp_ack_count;
xbox_poke g_poke[8];
int g_poke_count;

// The first out_size - 1 characters of `text` (none when null).
static void copy_limited(char* out, size_t out_size, const char* text) {
    out[0] = 0;
    if (text) strncat(out, text, out_size - 1);
}

// One number at *p in C notation; advances past it. 0 when there is none.
static int parse_number(const char** p, uint32_t* value) {
    char* end;
    unsigned long v = strtoul(*p, &end, 0);
    if (end == *p) return 0;
    *value = static_cast<uint32_t>(v);
    *p = end;
    return 1;
}

static const char* next_item(const char* p) {
    const char* comma = strchr(p, ',');
    return comma ? comma + 1 : nullptr;
}

void xbox_parse_dsp_ack(const char* text) {
    char buf[128];
    copy_limited(buf, sizeof buf, text);
    g_dsp_ack_count = 0;
    for (const char* p = buf[0] ? buf : nullptr; p && g_dsp_ack_count < 8; p = next_item(p)) {
        uint32_t v;
        if (parse_number(&p, &v)) g_dsp_ack[g_dsp_ack_count++] = v;
    }
}

void xbox_parse_poke(const char* text) {
    char buf[192];
    copy_limited(buf, sizeof buf, text);
    g_poke_count = 0;
    for (const char* p = buf[0] ? buf : nullptr; p && g_poke_count < 8; p = next_item(p)) {
        // "0x10:5,abc,0x20" stores {0x10, 5} and {0x20, 0}: "abc" yields no number, and `continue`
        // still runs next_item, which moves on past the comma.
        xbox_poke poke = {0, 0};
        if (!parse_number(&p, &poke.address)) continue;
        if (*p == ':') {
            p++;
            parse_number(&p, &poke.value);
        }
        g_poke[g_poke_count++] = poke;
    }
}

void xbox_clear_nv2a_inputs() {
    memset(g_dsp_ack, 0, sizeof g_dsp_ack);
    g_dsp_ack_count = 0;
    memset(g_poke, 0, sizeof g_poke);
    g_poke_count = 0;
}
