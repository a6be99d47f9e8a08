// The netplay datagram target's seeds: the choice byte, then one valid
// datagram of each kind for the receiver that takes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_fuzz {

// The choice byte: bit 0 the receiver, bits 1-2 the source, bit 3 the
// receiver's own frame hashes of steps 80 to 120 held (step × 7), bit 4 the
// receiver in the lobby (its heartbeat, rows and status text after the
// datagram), bit 5 the rest is not a datagram but online_save.bin as a new
// process reads it at start-up (the frames before the first step then run).
constexpr unsigned char kNetHostReceives = 0;    // a host of four with three joiners, meeting 5, step 100
constexpr unsigned char kNetJoinerReceives = 1;  // player 3 of three, welcomed
constexpr unsigned char kNetFromSlot1 = 0 << 1;  // slot 1 on the host, the host on a joiner
constexpr unsigned char kNetFromSlot2 = 1 << 1;
constexpr unsigned char kNetFromStranger = 2 << 1;
constexpr unsigned char kNetFromSlot3 = 3 << 1;
constexpr unsigned char kNetHashedHere = 1 << 3;
constexpr unsigned char kNetInTheLobby = 1 << 4;
constexpr unsigned char kNetSaveFile = 1 << 5;
constexpr uint32_t kNetFuzzMeeting = 5, kNetFuzzStep = 100;

inline std::string net_datagram(uint8_t kind, uint8_t sender, uint32_t meeting, size_t length) {
    std::string d(length, '\0');
    const uint8_t head[12] = {0x31, 0x4E, 0x4B, 0x4D, 1, kind, sender, 0, static_cast<uint8_t>(meeting),
                              static_cast<uint8_t>(meeting >> 8), static_cast<uint8_t>(meeting >> 16),
                              static_cast<uint8_t>(meeting >> 24)};
    for (size_t i = 0; i < 12 && i < length; i++) d[i] = static_cast<char>(head[i]);
    return d;
}

inline void net_put32(std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) d[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::vector<std::string> net_seeds() {
    const char host = static_cast<char>(kNetHostReceives | kNetFromSlot1);
    const char joiner = static_cast<char>(kNetJoinerReceives | kNetFromSlot1);
    std::vector<std::string> out;
    std::string hello = net_datagram(1, 0, 0, 16);
    hello[12] = 1;
    hello[13] = 2;
    out.push_back(static_cast<char>(kNetHostReceives | kNetFromStranger) + hello);
    std::string welcome = net_datagram(2, 0, kNetFuzzMeeting, 84);
    welcome[12] = 2;
    welcome[13] = 3;
    welcome[14] = 3;
    out.push_back(joiner + welcome);
    welcome[20 + 1] = static_cast<char>(200);  // a block of 200 players
    out.push_back(static_cast<char>(joiner | kNetInTheLobby) + welcome);
    out.push_back(host + net_datagram(3, 1, kNetFuzzMeeting, 12));
    out.push_back(joiner + net_datagram(4, 0, kNetFuzzMeeting, 108));
    std::string one = net_datagram(5, 1, kNetFuzzMeeting, 28 + 20 * 3);
    net_put32(one, 12, kNetFuzzStep);
    net_put32(one, 16, 3);
    out.push_back(host + one);
    std::string all = net_datagram(6, 0, kNetFuzzMeeting, 32 + 20 * 2 * 3);
    net_put32(all, 12, kNetFuzzStep - 1);
    net_put32(all, 16, 2);
    all[20] = 3;
    out.push_back(joiner + all);
    // The same frame packets with a hash of a step hashed here: one that
    // matches (step × 7), one that does not.
    net_put32(one, 20, kNetFuzzStep - 2);
    net_put32(one, 24, (kNetFuzzStep - 2) * 7);
    out.push_back(static_cast<char>(host | kNetHashedHere) + one);
    net_put32(all, 24, kNetFuzzStep - 3);
    net_put32(all, 28, 0xBAD);
    out.push_back(static_cast<char>(joiner | kNetHashedHere) + all);
    out.push_back(host + net_datagram(7, 1, 0, 12));
    std::string lobby = net_datagram(9, 1, 0, 16);
    lobby[13] = 3;
    lobby[14] = 1;
    out.push_back(host + lobby);
    std::string save = net_datagram(10, 0, 0, 22 + 424);
    net_put32(save, 12, 4096);
    save[16] = static_cast<char>(424 & 255);
    save[17] = static_cast<char>(424 >> 8);
    out.push_back(joiner + save);
    std::string chat = net_datagram(11, 1, 0, 18 + 5);
    chat[12] = 1;
    chat[13] = 5;
    net_put32(chat, 14, 0x101);
    chat.replace(18, 5, "hello");
    out.push_back(host + chat);
    std::string upgrades = net_datagram(12, 1, 0x1235, 933);
    upgrades[12] = 2;
    out.push_back(host + upgrades);
    // The host's answer to a program that did not play its running level.
    out.push_back(joiner + net_datagram(13, 0, kNetFuzzMeeting, 12));
    // The save file: whole, a byte short, a byte long.
    std::string file(4520, '\0');
    for (size_t i = 0; i < file.size(); i++) file[i] = static_cast<char>(i * 7);
    out.push_back(static_cast<char>(kNetSaveFile) + file);
    out.push_back(static_cast<char>(kNetSaveFile) + file.substr(0, 4519));
    out.push_back(static_cast<char>(kNetSaveFile) + file + "x");
    // The chunks of a save in the order 4096, 0, 1024 (the fuzzer joins them
    // with the others only one datagram at a time).
    std::string first = net_datagram(10, 0, 0, 22 + 1024);
    net_put32(first, 12, 0);
    first[17] = 4;
    out.push_back(joiner + first);
    return out;
}

}  // namespace vavodo_fuzz
