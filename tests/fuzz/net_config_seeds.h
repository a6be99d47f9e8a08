// The netplay start-up settings target's seeds: online.ini's text, a zero
// byte, then the value every MK_NET variable is given.
#pragma once
#include <string>
#include <vector>

namespace vavodo_fuzz {

inline std::string net_config_input(const std::string& ini, const std::string& value) {
    return ini + std::string(1, '\0') + value;
}

inline std::vector<std::string> net_config_seeds() {
    return {
        net_config_input("address=192.168.0.7\nport=27961\nplayers=3\ndelay=4\n", ""),
        net_config_input("# last game\r\n  port = 0\r\n;players=9\r\naddress=\r\n", "host:5000"),
        net_config_input("port=65535\nport=65536\n", "join:10.0.0.2:6000"),
        net_config_input(std::string(300, 'a') + "=1\n", "join:myhost"),
        net_config_input("delay=31\n", "0a0b0c"),
    };
}

}  // namespace vavodo_fuzz
