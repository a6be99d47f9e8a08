// The explosive props the test switches put players beside.
#include "mods/coop/bomb_objects.h"

#include <cctype>
#include <cstring>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/status_report.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kRole = 0x114, kHealth = 0x2FC;
constexpr uint32_t kBombRole = 7;
constexpr size_t kNameReach = 60;

// `text` holds `piece` within its first `limit` characters, in any letter case.
bool holds(const char* text, const char* piece, size_t limit) {
    const size_t n = std::strlen(piece), length = std::strlen(text);
    for (size_t i = 0; i + n <= length && i + n <= limit; i++) {
        size_t k = 0;
        while (k < n && std::toupper(static_cast<unsigned char>(text[i + k])) ==
                            std::toupper(static_cast<unsigned char>(piece[k])))
            k++;
        if (k == n) return true;
    }
    return false;
}

}  // namespace

uint32_t coop_bomb_object(long n, const char* label, char (&name)[64]) {
    long seen = 0;
    for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects; i++) {
        const uint32_t o = coop_wobjs[i];
        if (!coop_report::there(o, 0x300) || rd32(o) != coop_words::kWeaponClass || rd32(o + kRole) != kBombRole ||
            static_cast<int32_t>(rd32(o + kHealth)) < 1 || !coop_actor_name(o, name) ||
            !holds(name, "BOMB", kNameReach))
            continue;
        if (label && !std::strstr(coop_nm(o), label)) continue;
        if (seen++ < n) continue;
        return o;
    }
    name[0] = 0;
    return 0;
}
