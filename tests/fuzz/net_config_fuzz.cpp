// Fuzz target of the netplay start-up settings: online.ini's text up to the
// input's first zero byte, and the rest as the value of every MK_NET variable
// (and MK_FPS). Whatever they hold, every text of the settings stays
// terminated within its field, ports lie in 1 to 65535, the delay in 1 to 30
// and the settings block's given bytes in 0 to 64.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/net/net_connection.h"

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
    return 0;
}
