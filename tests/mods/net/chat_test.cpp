// Chat lines on the decoder with crafted sources: shown once per id, older
// ids dropped, unprintable bytes as "?", the host's relay to every other
// joiner with the same id, and the sends of own lines. Sends are captured at
// the transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/net/chat.h"
#include "packet_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Crafted datagrams go straight into the decoder through from(), and whatever the module sends in
// answer is caught by capture(), which on_air() puts in place of the transport's send. Received
// lines are judged by the chat log, where index 0 is the newest, and by the bytes and ports in
// sent(). That list is shared by the whole process, so SetUp empties it before each test.
struct Sent {
    std::vector<uint8_t> bytes;
    uint16_t port;
};
std::vector<Sent>& sent() {
    static std::vector<Sent> s;  // not per player
    return s;
}
// Copies the bytes, so a test can still inspect them after the sender's buffer is gone, and
// returns the full length so the sender sees a complete send.
int capture(plat_udp, const void* bytes, int length, const plat_udp_addr& to) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    uint16_t port = 0;
    plat_udp_addr_ipv4(to, nullptr, &port);
    sent().push_back({std::vector<uint8_t>(b, b + length), port});
    return length;
}

class Chat : public PacketTest {
protected:
    void SetUp() override {
        PacketTest::SetUp();
        sent().clear();
    }
    void on_air() {
        n_->s_sock = 77;
        n_->transport.send = capture;
    }
    // Builds a chat datagram: the author at byte 12, the text length at 13, the id at 14 to 17 and
    // the text from 18 on. Sender and author are separate because the host passes on lines that
    // others wrote.
    static Dgram line(int sender, int author, uint32_t id, const std::string& text) {
        Dgram d(11, sender, 5, 18 + static_cast<int>(text.size()));
        d.u8(12, static_cast<uint8_t>(author)).u8(13, static_cast<uint8_t>(text.size())).u32(14, id);
        for (size_t i = 0; i < text.size(); i++) d.u8(18 + i, static_cast<uint8_t>(text[i]));
        return d;
    }
    bool from(const Dgram& d, const plat_udp_addr& source) {
        return on_packet(d.b.data(), static_cast<int>(d.b.size()), source);
    }
};

TEST_F(Chat, AJoinersLineIsShownOnceAndRelayedToTheOthersOnly) {
    host();
    on_air();
    set_peer(3, addr(40003));
    const Dgram d = line(2, 2, 0x500, "hello");
    // Only the first copy is shown. The other two count as repeated ids, yet the relay still
    // reaches six sends.
    for (int i = 0; i < 3; i++) from(d, addr(40002));
    EXPECT_STREQ(n_->s_chat_log[0], "P3: hello");
    EXPECT_EQ(n_->s_chat_log[1][0], 0);
    EXPECT_EQ(n_->s_chat_until, 707000u);
    EXPECT_EQ(n_->s_chat_last[2], 0x500u);
    // Three passes to slots 1 and 3, the same author and id, never to slot 2.
    ASSERT_EQ(sent().size(), 6u);
    for (const Sent& s : sent()) {
        EXPECT_NE(s.port, 40002);
        EXPECT_EQ(s.bytes[12], 2);
        // The id 0x500 is little-endian on the wire, so byte 14 holds 0x00 and byte 15 holds 0x05.
        EXPECT_EQ(s.bytes[14], 0x00);
        EXPECT_EQ(s.bytes[15], 0x05);
    }
    EXPECT_EQ(net_refused(*n_, net_refusal::repeated_id), 2u);
}

TEST_F(Chat, OlderIdsAreDroppedAndUnprintableBytesShowAsQuestionMarks) {
    joiner();
    ASSERT_TRUE(from(line(0, 1, 20, "new"), addr(40000)));
    from(line(0, 1, 19, "old"), addr(40000));
    EXPECT_STREQ(n_->s_chat_log[0], "P2: new");
    EXPECT_EQ(n_->s_chat_log[1][0], 0);
    // Id 1 passes although 20 was already seen, because ids are compared per author and this is
    // author 0's first. The literal is split because "\xC8c" would be read as one longer hex
    // escape.
    ASSERT_TRUE(from(line(0, 0, 1, std::string("a\tb\xC8" "c")), addr(40000)));
    EXPECT_STREQ(n_->s_chat_log[0], "P1: a?b?c");
    EXPECT_STREQ(n_->s_chat_log[1], "P2: new");
    for (int i = 0; i < 4; i++) from(line(0, 3, 100 + static_cast<uint32_t>(i), "x" + std::to_string(i)), addr(40000));
    EXPECT_STREQ(n_->s_chat_log[0], "P4: x3");
    EXPECT_STREQ(n_->s_chat_log[2], "P4: x1");
    EXPECT_TRUE(sent().empty()) << "a joiner relays nothing";
}

TEST_F(Chat, OwnLinesGoToTheHostOrToEveryJoiner) {
    joiner();
    on_air();
    // The 70 characters are cut to 60, which with the 18 bytes before the text makes 78.
    chat_send_line(2, 7, std::string(70, 'z').c_str(), 1);
    ASSERT_EQ(sent().size(), 3u);
    for (const Sent& s : sent()) {
        EXPECT_EQ(s.port, 40000);
        EXPECT_EQ(s.bytes.size(), 18u + 60u);
    }

    sent().clear();
    n_ = std::make_unique<net_state>();
    // The old record is gone once n_ is replaced, so the thread has to be bound to the new one
    // before anything uses it.
    net_bind_thread(n_.get());
    host();
    on_air();
    n_->s_have_peer[1] = n_->s_have_peer[2] = 0;
    chat_send_line(0, 7, "hi", 0);
    EXPECT_TRUE(sent().empty()) << "no joiner present";
    n_->s_have_peer[1] = n_->s_have_peer[2] = 1;
    chat_send_line(0, 8, "hi", 0);
    // Three passes to each of the two joiners.
    EXPECT_EQ(sent().size(), 6u);
}

TEST_F(Chat, LineIdsRiseForEveryAuthor) {
    joiner();
    const uint32_t first = chat_next_id(2);
    EXPECT_EQ(first, 700000u * 256u + 1u);
    EXPECT_EQ(chat_next_id(2), first + 1u) << "the counter";
    // This last id is far above what the clock gives, 179200001, so the next id has to come from
    // the author's last one.
    n_->s_chat_last[1] = 0xFFFFFF00u;
    EXPECT_EQ(chat_next_id(1), 0xFFFFFF01u) << "above the author's last";
}

}  // namespace
