// The decoder object: creation and its failures, the methods before and
// after the first read arrives, reference counting, the destructor and the
// restart, over the real critical sections and faked file calls.
#include <gtest/gtest.h>

#include "decoder_bench.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Drives the decoder object through guest calls and checks its fields, its results and the faked
// system calls it makes. A test creates an object, queues completions for the overlapped queries
// and then calls a method; a pump takes the next completion and moves the flags from header
// pending and read in flight to ready or to the last read. Creation leaves a read in flight, so
// release and restart must collect it before they free or reuse the ring and the overlapped
// record. Some tests start from a constructed object instead and set its fields by hand.
class DecoderObject : public DecoderBench {};

// One read fills half the ring, 0x4000 of 0x8000 bytes, and the container begins at 0x0600 in the
// file.
const uint32_t kRing = 0x8000, kStart = 0x0600;

TEST_F(DecoderObject, AFailedObjectAllocationCallsNothing) {
    // The object's own block is the first allocation, so its refusal comes before a file is opened
    // and leaves nothing to free.
    refuse_allocation(1);
    uint32_t result = 0;
    EXPECT_EQ(create(params(kName, 0, kStart, kRing), &result), 0u);
    EXPECT_EQ(result, 0x8007000Eu);
    EXPECT_EQ(sys().create_file.calls.size(), 0u);
    EXPECT_EQ(sys().free_block.calls.size(), 0u);
}

// Both a name and the handle 0x777 are passed. The name wins: the file is opened, the new handle
// is stored and the object owns it.
TEST_F(DecoderObject, OpensTheNamedFileAndIssuesTheFirstRead) {
    uint32_t result = 1;
    const uint32_t o = create(params(kName, 0x777, kStart, kRing), &result);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(sys().create_file.calls.size(), 1u);
    EXPECT_EQ(sys().create_file.calls[0].args,
              (std::vector<uint32_t>{kName, 0x80000000u, 1, 0, 3, 0x60000000u, 0}));
    // The blocks come in a fixed order, the object of 136 bytes first and the ring second; the
    // checks below rely on it.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], o);
    EXPECT_EQ(sys().alloc.calls[0].arg(0), 136u);
    EXPECT_EQ(sys().alloc.calls[1].arg(0), kRing);
    EXPECT_EQ(rd32(o + ad::kVtable), kDecoderVtable);
    EXPECT_EQ(rd32(o + ad::kSourceKind), 2u);
    EXPECT_EQ(rd32(o + ad::kRefCount), 1u);
    EXPECT_EQ(rd32(o + ad::kFileHandle), kHandle);
    EXPECT_EQ(rd8(o + ad::kHandleBorrowed), 0u);
    EXPECT_EQ(rd32(o + ad::kReadRing), blocks[1]);
    // The whole word is compared, so a further flag set at creation would fail here.
    EXPECT_EQ(rd32(o + ad::kFlags), decoder_flags::kHeaderPending | decoder_flags::kReadInFlight);
    ASSERT_EQ(sys().read_file.calls.size(), 1u);
    const FakeCall& read = sys().read_file.calls[0];
    EXPECT_EQ(read.arg(0), kHandle);
    EXPECT_EQ(read.arg(1), blocks[1]);
    EXPECT_EQ(read.arg(2), kRing / 2);
    EXPECT_EQ(read.arg(4), o + ad::kReadOverlapped);
    // The offset still stands at the start: it moves when a read completes, not when it is issued.
    EXPECT_EQ(rd32(o + ad::kReadOffset), kStart);
}

// The last error of a failed open: 0 or less unchanged, else its low 16 bits
// in the system facility. The half-made object is released: the bad handle
// goes to the cancel and, being owned, to the close.
TEST_F(DecoderObject, AFileThatDoesNotOpenReleasesTheObject) {
    struct Row {
        uint32_t error, result;
    };
    // For 0x00012345 the low half 0x2345 is joined to 0x80070000, giving 0x80072345. 0x80000001 is
    // negative as a signed number and passes through unchanged.
    for (const Row row : {Row{2, 0x80070002u}, Row{0x00012345, 0x80072345u}, Row{0x80000001u, 0x80000001u},
                          Row{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(row.error);
        // The fakes keep their calls from row to row, so the records are emptied for the counts
        // below to belong to one row.
        sys().create_file.calls.clear();
        cancel().calls.clear();
        sys().close_handle.calls.clear();
        sys().free_block.calls.clear();
        blocks.clear();
        sys().create_file.returns_eax(0xFFFFFFFFu);
        set_last_error(row.error);
        uint32_t result = 0;
        EXPECT_EQ(create(params(kName, 0, kStart, kRing), &result), 0u);
        EXPECT_EQ(result, row.result);
        ASSERT_EQ(cancel().calls.size(), 1u);
        EXPECT_EQ(cancel().calls[0].arg(0), 0xFFFFFFFFu);
        ASSERT_EQ(sys().close_handle.calls.size(), 1u);
        EXPECT_EQ(sys().close_handle.calls[0].arg(0), 0xFFFFFFFFu);
        ASSERT_EQ(sys().free_block.calls.size(), 1u);
        EXPECT_EQ(sys().free_block.calls[0].arg(0), blocks[0]);
        EXPECT_EQ(sys().read_file.calls.size(), 0u);
    }
}

// A ring that cannot be had: 0x8007000E; an owned file is closed by the
// release, a borrowed one never.
TEST_F(DecoderObject, AFailedRingAllocationClosesOnlyAnOwnedFile) {
    for (const bool borrowed : {false, true}) {
        SCOPED_TRACE(borrowed);
        sys().close_handle.calls.clear();
        cancel().calls.clear();
        // The second allocation from here is the ring. The first must succeed, or there would be
        // no object whose release could be watched.
        refuse_allocation(2);
        uint32_t result = 0;
        // A null name is what makes the object borrow the handle 0x777; with a name the same
        // handle is ignored.
        EXPECT_EQ(create(params(borrowed ? 0 : kName, 0x777, kStart, kRing), &result), 0u);
        EXPECT_EQ(result, 0x8007000Eu);
        ASSERT_EQ(cancel().calls.size(), 1u);
        EXPECT_EQ(cancel().calls[0].arg(0), borrowed ? 0x777u : kHandle);
        EXPECT_EQ(sys().close_handle.calls.size(), borrowed ? 0u : 1u);
    }
}

TEST_F(DecoderObject, ABorrowedHandleIsKeptAndNeverClosed) {
    const uint32_t o = create(params(0, 0x777, kStart, kRing));
    ASSERT_NE(o, 0u);
    EXPECT_EQ(sys().create_file.calls.size(), 0u);
    EXPECT_EQ(rd8(o + ad::kHandleBorrowed), 1u);
    EXPECT_EQ(rd32(o + ad::kFileHandle), 0x777u);
    // No completion is queued for the read in flight. The faked query then answers success with 0
    // bytes, which lets the destructor's wait end. The cancel still goes to the borrowed handle,
    // but the close does not.
    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(sys().close_handle.calls.size(), 0u);
    ASSERT_EQ(cancel().calls.size(), 1u);
    EXPECT_EQ(cancel().calls[0].arg(0), 0x777u);
}

// The word is first filled with 0x5555, so a status of 0 counts only if the method really wrote
// it.
uint32_t status_of(uint32_t o, uint32_t word) {
    wr32(word, 0x5555);
    EXPECT_EQ(GuestCall(0x0014FC17).args({o, word}).pops(8).result(Result::Eax).run().eax, 0u);
    return rd32(word);
}

// Before the first pump: status 0, a decode request refused with the packet
// failed; after the pump finds the read complete: status 2, the request
// forwarded to the decode driver.
TEST_F(DecoderObject, StatusAndDecodeRequestsFollowTheFirstPump) {
    // The decode driver is faked, so the test sees whether a request reaches it and with which
    // arguments.
    FakeFn driver(0x0014F9B5, 8);
    driver.returns_eax(0);
    const uint32_t o = create(params(kName, 0, kStart, kRing));
    const uint32_t word = heap(4), packet = heap(audio_packet::kBytes), size = heap(4), status = heap(4);
    EXPECT_EQ(status_of(o, word), 0u);
    GuestCall(0x0014FC17).args({o, 0}).pops(8).result(Result::Eax).run();  // a null word is not written
    // The packet holds the addresses of its size and status words, not the values. The size starts
    // at 77 so that the refusal's 0 is seen to be written.
    wr32(packet + audio_packet::kCompletedSize, size);
    wr32(packet + audio_packet::kStatus, status);
    wr32(size, 77);
    EXPECT_EQ(GuestCall(0x0014FE35).args({o, 0x1234, packet}).pops(12).result(Result::Eax).run().eax, 0x8000FFFFu);
    EXPECT_EQ(rd32(status), 0x80004005u);
    EXPECT_EQ(rd32(size), 0u);
    const uint32_t bare = heap(audio_packet::kBytes);  // no words to write: only the result
    EXPECT_EQ(GuestCall(0x0014FE35).args({o, 0, bare}).pops(12).result(Result::Eax).run().eax, 0x8000FFFFu);
    EXPECT_EQ(driver.calls.size(), 0u);

    // A completed half ring lets the pump open the header, which is faked here, and make the
    // object ready.
    completions.push_back({kRing / 2, 0});
    EXPECT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(status_of(o, word), 2u);
    EXPECT_EQ(header_open().calls.size(), 1u);
    EXPECT_EQ(header_open().calls[0].ecx, o);
    // An unusual result shows that the driver's answer is handed back unchanged.
    driver.returns_eax(0x4242);
    EXPECT_EQ(GuestCall(0x0014FE35).args({o, 0, packet}).pops(12).result(Result::Eax).run().eax, 0x4242u);
    ASSERT_EQ(driver.calls.size(), 1u);
    // The driver receives the object and the packet; the request's middle argument is not passed
    // on.
    EXPECT_EQ(driver.calls[0].args, (std::vector<uint32_t>{o, packet}));
}

TEST_F(DecoderObject, ReferenceCountsAndTheDestructor) {
    const uint32_t o = create(params(kName, 0, kStart, kRing));
    const uint32_t ring = rd32(o + ad::kReadRing);
    // A parser address is planted so that the destructor has a parser to destroy. The destroy call
    // receives the address of the field, not the value in it.
    wr32(o + ad::kParser, 0x00301000);
    // The count goes from 1 to 2 and back to 1, and a release that leaves a reference must free
    // and cancel nothing.
    EXPECT_EQ(GuestCall(0x0014FD54).args({o}).pops(4).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(sys().free_block.calls.size(), 0u);
    EXPECT_EQ(cancel().calls.size(), 0u);
    // The first read is still in flight: the destructor pumps until it arrives.
    completions.push_back({0, 996});
    completions.push_back({kRing / 2, 0});
    EXPECT_EQ(GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    // Two queries: the first finds the read pending with 996, the second finds it done.
    EXPECT_EQ(sys().overlapped_result.calls.size(), 2u);
    ASSERT_EQ(parser_destroy().calls.size(), 1u);
    EXPECT_EQ(parser_destroy().calls[0].arg(0), o + ad::kParser);
    ASSERT_EQ(cancel().calls.size(), 1u);
    EXPECT_EQ(cancel().calls[0].arg(0), kHandle);
    ASSERT_EQ(sys().close_handle.calls.size(), 1u);
    ASSERT_EQ(sys().free_block.calls.size(), 2u);
    // The ring is freed before the object, because the ring's address is kept in the object.
    EXPECT_EQ(sys().free_block.calls[0].arg(0), ring);
    EXPECT_EQ(sys().free_block.calls[1].arg(0), o);
}

// A read that completes with an error ends the reading instead of staying in
// flight: the destructor's wait ends after one pump.
TEST_F(DecoderObject, AReadCompletedWithAnErrorEndsTheReading) {
    const uint32_t o = create(params(kName, 0, kStart, kRing));
    completions.push_back({0, 23});
    EXPECT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(o + ad::kFlags) & (decoder_flags::kReadInFlight | decoder_flags::kLastReadIssued),
              decoder_flags::kLastReadIssued);
    // A failed read brought no bytes, so the offset does not move.
    EXPECT_EQ(rd32(o + ad::kReadOffset), kStart);
    EXPECT_EQ(sys().read_file.calls.size(), 1u);  // no read after the end

    const uint32_t o2 = create(params(kName, 0, kStart, kRing));
    completions.push_back({0, 23});
    EXPECT_EQ(GuestCall(0x0014FEE1).args({o2}).pops(4).result(Result::Eax).run().eax, 0u);
    // The count covers both objects: one query for the pump above and one for this release.
    EXPECT_EQ(sys().overlapped_result.calls.size(), 2u);
}

// The restart waits for a read in flight before it reuses the overlapped
// record, then starts the pass again at the container's start.
TEST_F(DecoderObject, RestartCollectsTheReadInFlightFirst) {
    const uint32_t o = create(params(kName, 0, kStart, kRing));
    wr32(o + ad::kConsumedPos, 0x1234);
    // Ready and restart are set by hand so that the restart can be seen to clear them along with
    // the consumed position.
    wr32(o + ad::kFlags, rd32(o + ad::kFlags) | decoder_flags::kReady | decoder_flags::kRestartDecoding);
    completions.push_back({0, 996});
    completions.push_back({0, 996});
    completions.push_back({kRing / 2, 0});
    // When the new read is issued the queue must be empty, which proves that all three queries
    // came first. A read issued earlier would share the overlapped record with one still in
    // flight.
    sys().read_file.body([&](const FakeCall&) { EXPECT_TRUE(completions.empty()); });
    EXPECT_EQ(GuestCall(0x0014FDF1).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(sys().overlapped_result.calls.size(), 3u);
    EXPECT_EQ(rd32(o + ad::kFlags), decoder_flags::kHeaderPending | decoder_flags::kReadInFlight);
    EXPECT_EQ(rd32(o + ad::kConsumedPos), 0u);
    EXPECT_EQ(rd32(o + ad::kReadOffset), kStart);
    // The first read belongs to the creation and the second to the restart, which fills the ring
    // from its beginning again.
    ASSERT_EQ(sys().read_file.calls.size(), 2u);
    EXPECT_EQ(sys().read_file.calls[1].arg(1), rd32(o + ad::kReadRing));
    // A refused read: the restart fails and leaves the header alone.
    sys().read_file.returns_eax(0);
    set_last_error(5);
    // The read left by the first restart has to complete, or the second would never come to issue
    // the read that is refused.
    completions.push_back({kRing / 2, 0});
    EXPECT_EQ(GuestCall(0x0014FDF1).args({o}).pops(4).result(Result::Eax).run().eax, 0x80004005u);
    // With nothing in flight and no more reads to come, a later release has nothing to wait for.
    EXPECT_EQ(rd32(o + ad::kFlags), decoder_flags::kLastReadIssued);
}

TEST_F(DecoderObject, PositionLengthInformationAndFormat) {
    const uint32_t o = constructed();
    const uint32_t word = heap(4);
    wr32(o + ad::kConsumedPos, 0x2468);
    wr32(word, 9);
    EXPECT_EQ(GuestCall(0x0014FC96).args({o, 0, 1, word}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(word), 0x2468u);
    // A null word is accepted and skipped, here and in the length call below.
    GuestCall(0x0014FC96).args({o, 0, 1, 0}).pops(16).result(Result::Eax).run();
    EXPECT_EQ(GuestCall(0x0014FCAC).args({o, word}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(word), 0u);  // before the header
    wr32(o + format_info::kLastPacketPos, 0x9000);
    wr32(o + format_info::kPacketSize, 0x0800);
    GuestCall(0x0014FCAC).args({o, word}).pops(8).result(Result::Eax).run();
    // The length is the end of the last packet: 0x9000 + 0x0800 = 0x9800.
    EXPECT_EQ(rd32(word), 0x9800u);
    GuestCall(0x0014FCAC).args({o, 0}).pops(8).result(Result::Eax).run();

    wr32(o + format_info::kChannels, 2);
    const uint32_t info = heap(buffer_info::kBytes);
    // Each word gets its own pattern, so the second one, which the method leaves alone, can be
    // told from those it writes.
    for (uint32_t i = 0; i < 16; i += 4) wr32(info + i, 0xAAAA0000 + i);
    EXPECT_EQ(GuestCall(0x0014FBD9).args({o, info}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(info + 0), 3u);
    EXPECT_EQ(rd32(info + 4), 0xAAAA0004u);
    EXPECT_EQ(rd32(info + 8), 8192u);
    EXPECT_EQ(rd32(info + 12), 0u);

    EXPECT_EQ(GuestCall(0x0014FC12).args({o}).pops(4).result(Result::Eax).run().eax, 0u);

    // Codes 0 to 6 have a rate; 7 and the last entry, tried as 0xFFFFFFFF, lie outside the table
    // and answer 0.
    const uint32_t rates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000, 0, 0};
    const uint32_t format = heap(decoder_format::kBytes);
    wr32(o + format_info::kVersion, 2);
    wr32(o + format_info::kDurationMs, 61234);
    wr32(o + format_info::kBitsPerSecond, 128000);
    for (uint32_t code = 0; code < 9; code++) {
        SCOPED_TRACE(code);
        wr32(o + format_info::kRateCode, code == 8 ? 0xFFFFFFFFu : code);
        // The record is refilled for each code, so a value left by the pass before cannot satisfy
        // the checks.
        for (uint32_t i = 0; i < 20; i += 4) wr32(format + i, 0x55555555);
        EXPECT_EQ(GuestCall(0x0014FD72).args({o, format}).pops(8).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(format + 0), 2u);
        EXPECT_EQ(rd32(format + 4), rates[code]);
        EXPECT_EQ(rd32(format + 8), 2u);
        EXPECT_EQ(rd32(format + 12), 61234u);
        EXPECT_EQ(rd32(format + 16), 128000u);
    }
}

TEST_F(DecoderObject, TextBlockReadsOnlyWhenReady) {
    FakeFn texts(0x0015033D, 8);
    const uint32_t o = constructed();
    const uint32_t request = heap(text_block_request::kBytes);
    wr32(o + ad::kParser, 0x00301000);
    EXPECT_EQ(GuestCall(0x0014FC4C).args({o, request}).pops(8).result(Result::Eax).run().eax, 0x8000FFFFu);
    EXPECT_EQ(texts.calls.size(), 0u);
    wr32(o + ad::kFlags, decoder_flags::kReady);
    // An answer of 0 from the reader stays 0, and the other two answers tried both become
    // 0x80004005.
    for (const uint32_t answer : {0u, 2u, 3u}) {
        texts.returns_eax(answer);
        EXPECT_EQ(GuestCall(0x0014FC4C).args({o, request}).pops(8).result(Result::Eax).run().eax,
                  answer == 0 ? 0u : 0x80004005u);
    }
    ASSERT_EQ(texts.calls.size(), 3u);
    EXPECT_EQ(texts.calls[0].args, (std::vector<uint32_t>{0x00301000, request}));
}

// The holder's constructor enters the section, stores its address in the holder and returns the
// holder.
TEST_F(DecoderObject, TheLockHolderEntersAndNamesTheSection) {
    const uint32_t o = constructed();
    const uint32_t holder = heap(4);
    EXPECT_EQ(GuestCall(0x0014F820).ecx(holder).args({o + ad::kLock}).pops(4).result(Result::Eax).run().eax,
              holder);
    EXPECT_EQ(rd32(holder), o + ad::kLock);
    // Held by this thread: the object's methods enter again.
    const uint32_t word = heap(4);
    // The section is not left before this call, so the status method must enter it a second time
    // on the same thread; a lock without re-entry would hang here.
    wr32(o + ad::kFlags, decoder_flags::kReady);
    EXPECT_EQ(status_of(o, word), 2u);
}

}  // namespace
