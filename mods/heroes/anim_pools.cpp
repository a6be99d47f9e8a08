// The extra heroes' animation pools and menu stance lists (see anim_pools.h).
#include "mods/heroes/anim_pools.h"

#include <cstring>

#include "runtime/env.h"

// Lists by class: idle, move, speed, fierce, parry, ranged, hit, knock, death, kick.
AnimPoolRow s_pools[kPoolRows] = {  // not per player: the pool table
    {"tavrin", {"34,33", "9", "41", "43", "21", "21", "20", "27", "", "69"}, 1.0f, "krp"},
    {"mervald", {"34,33", "9", "41,43,55", "57,55", "56", "35", "20", "27", "27", "43"}, 0.0f, ""},
    {"pellin", {"34,33", "9", "41", "43", "176", "20", "20", "27", "27", "175"}, 1.0f, "krp"},
    {"grosk", {"34,33", "9", "45,74", "43,69", "111", "187", "20", "", "", "188"}, 1.0f, "n"},
    {"seradel", {"34,33", "9", "66", "66", "20", "20", "20", "27", "27", "20"}, 1.0f, "krp"},
    {"vaxarath", {"34,33", "2,0,1", "43,41", "41,43", "43", "43", "20", "27", "", "43"}, 0.0f, ""},
    {"grak", {"34,33", "9", "104,43,69", "43,69", "69", "110", "20", "27", "24", "69"}, 0.0f, ""},
    {"corvath", {"34,33", "", "64,62", "65,66", "20", "49", "22", "", "", "20"}, 1.0f, "kpn"},
    {"grakcap", {"34,33", "9", "41", "172,69", "20", "20", "20,21", "27", "24", "20"}, 1.0f, "krp"},
    {"troll", {"34,33", "9", "41,43", "45,43,113", "20", "20", "20,21", "", "24", "20"}, 1.0f, "krpn"},
    {"elvenwarrior", {"34,33", "9", "66", "66", "20", "20", "20", "", "", "20"}, 1.0f, "krpn"},
    {"nightwarden", {"34,33", "9", "69,41,45", "43,45", "37", "41", "20,21", "2,2,2,34", "2", "41"}, 1.0f, "kpr"},
    {"orc", {"34,33", "9", "41,104,69", "43,45", "40", "41", "20,21", "27", "24", "69"}, 1.0f, "kpr"},
    {"brannoc", {"34,33", "9", "41,69", "43,41", "41", "41", "20,21", "27", "24", "69"}, 1.0f, "kpr"},
    {"troll2", {"34,33", "9", "41,43", "45,43,113", "20", "20", "20,21", "", "24", "20"}, 1.0f, "krpn"},
    {"sylvar", {"34,33", "0", "", "", "", "", "33", "", "", ""}, 1.0f, "sfkrpn"},
};

const char* const s_menu_moves[kMenuMoveRows][3] = {
    {"34,33", "41,34", "43,41"},   {"34,33", "36,35", "35,57"}, {"34,33", "2,1", "41,43"},
    {"34,33", "187,113", "43,69"}, {"34,33", "66,33", "66,33"}, {"34", "41,43", "43,41"},
    {"34,33", "43,41", "41,43"},
};

namespace {

const char* const kClassKeys[kPoolClasses] = {"idle",   "move", "speed", "fierce", "parry",
                                              "ranged", "hit",  "knock", "death",  "kick"};

// The switch cache is keyed by the name's address, so every skin's name is
// a constant of its own.
struct OverrideName {
    const char* key;
    const char* name;
};
constexpr OverrideName kOverrideNames[] = {
    {"tavrin", "MK_ANIMS_tavrin"},       {"mervald", "MK_ANIMS_mervald"},
    {"pellin", "MK_ANIMS_pellin"},       {"grosk", "MK_ANIMS_grosk"},
    {"seradel", "MK_ANIMS_seradel"},     {"vaxarath", "MK_ANIMS_vaxarath"},
    {"grak", "MK_ANIMS_grak"},           {"corvath", "MK_ANIMS_corvath"},
    {"grakcap", "MK_ANIMS_grakcap"},     {"troll", "MK_ANIMS_troll"},
    {"elvenwarrior", "MK_ANIMS_elvenwarrior"}, {"nightwarden", "MK_ANIMS_nightwarden"},
    {"orc", "MK_ANIMS_orc"},             {"brannoc", "MK_ANIMS_brannoc"},
    {"troll2", "MK_ANIMS_troll2"},       {"sylvar", "MK_ANIMS_sylvar"},
};

constexpr int kOverrideChars = 127;
char s_override[kPoolClasses][kOverrideChars + 1];  // not per player: the last override text per class

const char* override_text(const char* key) {
    if (!key) return nullptr;
    for (const OverrideName& o : kOverrideNames)
        if (std::strcmp(o.key, key) == 0) return mk_getenv(o.name);
    return nullptr;
}

constexpr int kMaxKept = 32;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One decimal number as the C library reads it: blanks, a sign, the digits
// up to the first other character (0 without digits). Saturates far above
// any clip index instead of overflowing.
long long read_number(const char* p) {
    while (blank(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < (1ll << 40)) v = v * 10 + (*p - '0');
    return negative ? -v : v;
}

uint32_t table_entry(const uint8_t* table, uint32_t i) {
    const uint8_t* e = table + 4ull * i;
    return static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[2]) << 16 |
           static_cast<uint32_t>(e[3]) << 24;
}

}  // namespace

const char* pool_list(int row, int cls) {
    if (row < 0 || row >= kPoolRows || cls < 0 || cls >= kPoolClasses) return nullptr;
    const AnimPoolRow& r = s_pools[row];
    if (const char* value = override_text(r.key)) {
        const char* key = kClassKeys[cls];
        const char* at = std::strstr(value, key);
        if (at && at[std::strlen(key)] == ':') {
            const char* from = at + std::strlen(key) + 1;
            size_t length = 0;
            while (length < kOverrideChars && from[length] && from[length] != ';') length++;
            std::memcpy(s_override[cls], from, length);
            s_override[cls][length] = 0;
            return s_override[cls];
        }
    }
    return r.lists[cls];
}

int pool_pick(const char* list, int n, const uint8_t* table, uint32_t count) {
    if (!list || !*list) return -1;
    int kept[kMaxKept];
    int k = 0;
    for (const char* p = list; *p && k < kMaxKept;) {
        const long long v = read_number(p);
        // The list may be the user's: a negative number must not index before the table.
        if (v >= 0 && v < count && table && table_entry(table, static_cast<uint32_t>(v)) != 0)
            kept[k++] = static_cast<int>(v);
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    if (k == 0) return -1;
    int at = n % k;
    if (at < 0) at += k;
    return kept[at];
}

void anim_pools_reset_for_tests() { std::memset(s_override, 0, sizeof s_override); }
