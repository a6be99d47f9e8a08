// Fuzz target of the netplay start-up settings: online.ini's text up to the
// input's first zero byte, and the rest as the value of every MK_NET variable
// (and MK_FPS). Whatever they hold, every text of the settings stays
// terminated within its field, ports lie in 1 to 65535, the delay in 1 to 30
// and the settings block's given bytes in 0 to 64. The settings read then
// make the next relaunch's environment list in every mode (the same value
// as the pad-script chain's), which stays within its fields with the block
// as 128 hexadecimal digits; and the ini text is a missing file's host path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/net/missing_files.h"
#include "mods/net/net_connection.h"
#include "mods/net/relaunch.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

std::string s_value;  // not per player
bool s_set = false;   // not per player

const char* every_variable(const char*) { return s_set ? s_value.c_str() : nullptr; }

template <size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, 0, N) != nullptr;
}

// The record the relaunch reads, on the heap (large); its banner goes nowhere.
net_state& record() {
    static net_state* n = [] {
        net_state* r = new net_state();  // not per player: one for the run
        r->game.banner = [](const char* title, const char* text) { check(title && text && std::strlen(text) < 200); };
        return r;
    }();
    return *n;
}

void check_relaunch(const net_config& c) {
    net_state& n = record();
    std::memcpy(n.s_settings.b, c.settings.b, sizeof(n.s_settings.b));
    std::memcpy(n.s_host_addr, c.join_address, sizeof(n.s_host_addr));
    n.s_port = c.port;
    n.s_my_hero = c.hero;
    n.s_me = c.want_slot;
    static net_env_list list;  // not per player
    for (int mode : {0, 1, 3, 4}) {
        for (int role : {1, 2}) {
            n.s_role = role;
            net_relaunch_env(n, mode, &list, every_variable);
            check(list.count > 0 && list.count <= kNetEnvChanges);
            for (int i = 0; i < list.count; i++) check(terminated(list.items[i].name) && terminated(list.items[i].value));
            const char* hex = net_env_value(list, "MK_NET_SETTINGS");
            check(hex && std::strlen(hex) == 128);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::string ini(bytes, zero ? static_cast<size_t>(zero - bytes) : size);
    s_set = zero != nullptr;
    s_value = zero ? std::string(zero + 1, size - static_cast<size_t>(zero - bytes) - 1) : std::string();
    s_value.resize(std::strlen(s_value.c_str()));
    const net_config c = net_config_read(every_variable, ini.c_str());
    check(terminated(c.address) && std::strlen(c.address) <= 159 && c.address[0] != 0);
    check(terminated(c.join_address) && terminated(c.note) && terminated(c.save_file));
    check(c.file_port >= 1 && c.file_port <= 65535);
    check(c.port >= 1 && c.port <= 65535);
    check(c.delay_steps >= 1 && c.delay_steps <= 30);
    check(c.settings_bytes >= 0 && c.settings_bytes <= 64);
    check(c.lobby <= 1 && c.lobby_page <= 1 && c.post_wait <= 1);
    check_relaunch(c);
    net_bind_thread(&record());
    net_missing_file(ini.c_str());
    net_bind_thread(nullptr);
    return 0;
}
