/*
 * Numbers, sends and receives the chat lines, and keeps the shared log that the banner shows. Each
 * line goes out in three copies, and the receiver takes the first and refuses the rest because
 * their id is no longer above s_chat_last for that author. Ids of one author must therefore only
 * rise. The host sends a line it takes from a joiner on to the other slots.
 */
#include "mods/net/chat.h"

#include <cstdio>
#include <cstring>

#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "runtime/clock.h"
#include "runtime/env.h"

void chat_send_line(int author, uint32_t id, const char* text, int to_host) {
    net_state& n = net_live();
    const net_packet p = net_build_chat(n, author, id, text);
    for (int pass = 0; pass < 3; pass++) {
        if (to_host) {
            net_send_to(0, p.bytes, p.length);
            continue;
        }
        // Slot 0 is the host, so the pass starts at 1.
        for (int slot = 1; slot < kNetPlayers; slot++)
            if (slot != author) net_send_to(slot, p.bytes, p.length);
    }
}

void chat_recv(const uint8_t* d, int length, int from_host) {
    net_state& n = net_live();
    // The length test comes first, so bytes 12 and 13 exist before they are read. A 20-byte
    // datagram may claim 2 characters of text, not 3.
    if (length < 18 || d[12] > 3 || d[13] > kNetChatMax || d[13] + 18 > length) return;
    const int author = d[12];
    const uint32_t id = static_cast<uint32_t>(d[14]) | static_cast<uint32_t>(d[15]) << 8 |
                        static_cast<uint32_t>(d[16]) << 16 | static_cast<uint32_t>(d[17]) << 24;
    if (id <= n.s_chat_last[author]) {
        // A repeat of a line already shown, or one older than the newest.
        n.s_refused.by_reason[static_cast<int>(net_refusal::repeated_id)]++;
        return;
    }
    n.s_chat_last[author] = id;
    char text[kNetChatMax + 1];
    for (int i = 0; i < d[13]; i++) {
        const uint8_t c = d[18 + i];
        text[i] = c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
    }
    text[d[13]] = 0;
    // Copies from the oldest line down, so no line is overwritten before it has moved.
    for (int line = kNetChatLines - 1; line > 0; line--)
        std::memcpy(n.s_chat_log[line], n.s_chat_log[line - 1], kNetChatLineBytes);
    std::snprintf(n.s_chat_log[0], kNetChatLineBytes, "P%d: %s", author + 1, text);
    mk_dbg("[CHAT] P%d: %s\n", author + 1, text);
    const uint32_t until = static_cast<uint32_t>(mk_tick_ms()) + 7000u;
    // Zero means no line is showing, so a deadline that wraps to 0 becomes 1.
    n.s_chat_until = until ? until : 1;
    if (!from_host && n.s_role == 1) chat_send_line(author, id, text, 0);
}

uint32_t chat_next_id(int author) {
    net_state& n = net_live();
    const int a = author >= 0 && author < kNetPlayers ? author : 0;
    // Tick 1000 with a counter of 2 gives 256003. When the product wraps and falls below the last
    // id, the next line takes the last id plus one.
    uint32_t id = static_cast<uint32_t>(mk_tick_ms()) * 256u + n.s_chat_id + 1u;
    n.s_chat_id++;
    if (id <= n.s_chat_last[a]) id = n.s_chat_last[a] + 1u;
    // Recording the id here also makes chat_recv refuse this line if it comes back.
    n.s_chat_last[a] = id;
    return id;
}
