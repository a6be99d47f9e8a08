// Chat lines between the players of an online game: sent to the host, shown
// there and passed on by it to every other joiner; each machine keeps the
// three newest lines.
#pragma once
#include <cstdint>

// Sends `text` (its first 60 characters) as `author`'s line `id`: to the host
// three times, or (the host's own line, or a relay) to every present joiner
// but the author, the whole pass three times.
void chat_send_line(int author, uint32_t id, const char* text, int to_host);
// A taken CHAT datagram: shown and logged once per id, relayed by the host.
void chat_recv(const uint8_t* packet, int length, int from_host);
// The id of `author`'s next own line (above every id of that author so far).
uint32_t chat_next_id(int author);
