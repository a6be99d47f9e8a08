// File information classes, sizes and positions, deletion, attributes by name,
// the volume size, flushes and deletes.
#include "file_fixture.h"
#include "platform/host_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks what the information, volume, flush and delete bridges report and change, mostly on a
// 5000-byte file, against both exact guest record bytes and the host's own view. open_sized makes
// the file and its handle; query and set wrap one bridge call each with a new status block, and
// set64 and position build on them for single 64-bit values. le packs expected and input records
// field by field. Tests change the file through the handle, then look at it by host path, so a
// bridge that only reports success is caught.
const uint64_t kCreation = 131000000000000000ull;  // 2016
// The three times differ, so swapped fields show up, and each is a whole number of seconds, so a
// host with coarse timestamps can still keep them exactly.
const uint64_t kAccess = 132000000000000000ull;    // 2019
const uint64_t kWrite = 132500000000000000ull;     // 2020

class FileInformation : public FileFixture {
protected:
    uint32_t handle_ = 0;

    // Rewrites the file on each call, so a test can call it again after deleting the file. The
    // open uses kOpen, which needs the file to exist already.
    uint32_t open_sized(uint32_t access = kGenericRead | kGenericWrite) {
        write_file(game / "info.bin", std::string(5000, 'i'));
        Opened o = create("D:\\info.bin", access, kOpen);
        EXPECT_EQ(o.status, XSTATUS_SUCCESS);
        return o.handle;
    }

    struct Answer {
        uint32_t status, io_status, information;
    };

    Answer query(uint32_t handle, uint32_t buffer, uint32_t length, uint32_t info_class) {
        uint32_t io = alloc(8);
        // The filler tells a status block the bridge cleared from one it never touched.
        wr32(io, 0xCCCCCCCC);
        wr32(io + 4, 0xCCCCCCCC);
        uint32_t status = call(bridge_NtQueryInformationFile, {handle, io, buffer, length, info_class});
        return {status, rd32(io), rd32(io + 4)};
    }

    // The length passed is the record's own size, so a short vector is enough to exercise the size
    // check.
    Answer set(uint32_t handle, const std::vector<uint8_t>& record, uint32_t info_class) {
        uint32_t io = alloc(8), buffer = alloc(static_cast<uint32_t>(record.size()));
        vavodo_copy_in(buffer, record.data(), static_cast<uint32_t>(record.size()));
        uint32_t status = call(bridge_NtSetInformationFile,
                               {handle, io, buffer, static_cast<uint32_t>(record.size()), info_class});
        return {status, rd32(io), rd32(io + 4)};
    }

    Answer set64(uint32_t handle, uint64_t value, uint32_t info_class) {
        std::vector<uint8_t> r(8);
        // Stores the value low byte first, as the guest reads it; a negative offset such as -5
        // arrives as FB followed by seven FF bytes.
        for (int i = 0; i < 8; i++) r[i] = static_cast<uint8_t>(value >> (8 * i));
        return set(handle, r, info_class);
    }

    uint64_t position(uint32_t handle) {
        uint32_t buffer = alloc(8);
        EXPECT_EQ(query(handle, buffer, 8, 14).status, XSTATUS_SUCCESS);
        return rd64(buffer);
    }

    // The host's own view of the file.
    plat_file_info host_info(const fs::path& p) {
        plat_file_info info{};
        uint32_t error;
        EXPECT_TRUE(plat_path_query(p.u16string().c_str(), &info, &error));
        return info;
    }
};

// Packs value and width pairs in little-endian order without padding: {5000, 8} gives 88 13 and
// six zero bytes. Padding has to be spelled out as a zero field.
std::vector<uint8_t> le(std::initializer_list<std::pair<uint64_t, int>> fields) {
    std::vector<uint8_t> out;
    for (auto [value, bytes] : fields)
        for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

TEST_F(FileInformation, RecordsOfAFileWithKnownTimesAndSize) {
    uint32_t h = open_sized();
    uint32_t scratch = alloc(16);
    // The read comes before the times are set, since reading may itself move the last access time.
    ASSERT_EQ(read(h, scratch, 16, 84).status, XSTATUS_SUCCESS);  // the position becomes 100
    // The fourth time and the attribute word are zero, which leaves them as they are; the last
    // four bytes are padding.
    std::vector<uint8_t> times = le({{kCreation, 8}, {kAccess, 8}, {kWrite, 8}, {0, 8}, {0, 4}, {0, 4}});
    ASSERT_EQ(set(h, times, 4).status, XSTATUS_SUCCESS);
    plat_file_info host = host_info(game / "info.bin");
    EXPECT_EQ(host.last_access, kAccess);
    EXPECT_EQ(host.last_write, kWrite);
    uint64_t created = host.creation;  // not every host file system keeps a set creation time
    uint32_t attributes = host.attributes;
    EXPECT_FALSE(attributes & 0x10u);

    // record is the length passed in and reported back, while written counts the bytes really
    // filled. Class 4 has four 8-byte times and a 4-byte attribute word, 36 bytes of 40. The
    // allocation size is 5000 rounded up to a multiple of 4096, so 8192, and the change time
    // repeats the last write time.
    struct {
        uint32_t info_class, record, written;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {4, 40, 36, le({{created, 8}, {kAccess, 8}, {kWrite, 8}, {kWrite, 8}, {attributes, 4}})},
        {5, 24, 22, le({{8192, 8}, {5000, 8}, {1, 4}, {0, 1}, {0, 1}})},
        {14, 8, 8, le({{100, 8}})},
        {34, 56, 52,
         le({{created, 8}, {kAccess, 8}, {kWrite, 8}, {kWrite, 8}, {8192, 8}, {5000, 8}, {attributes, 4}})},
    };
    for (const auto& c : cases) {
        uint32_t buffer = alloc(64);
        vavodo_fill(buffer, 0xAA, 64);
        Answer a = query(h, buffer, c.record, c.info_class);
        EXPECT_EQ(a.status, XSTATUS_SUCCESS) << c.info_class;
        EXPECT_EQ(a.io_status, XSTATUS_SUCCESS) << c.info_class;
        EXPECT_EQ(a.information, c.record) << c.info_class;
        std::string got = guest_bytes(buffer, c.written);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), c.bytes) << c.info_class;
        // Covers the record's tail padding as well as the bytes beyond it; both must keep the
        // filler.
        for (uint32_t i = c.written; i < 64; i++) EXPECT_EQ(rd8(buffer + i), 0xAA) << c.info_class << " byte " << i;
    }
}

TEST_F(FileInformation, ShortBuffersAreRefusedWithoutWriting) {
    uint32_t h = open_sized();
    for (uint32_t info_class : {4u, 5u, 14u, 34u}) {
        uint32_t buffer = alloc(64);
        vavodo_fill(buffer, 0xAA, 64);
        // Four bytes are too few even for class 14, whose record is the smallest of these at 8
        // bytes.
        Answer a = query(h, buffer, 4, info_class);
        EXPECT_EQ(a.status, XSTATUS_BUFFER_TOO_SMALL) << info_class;
        EXPECT_EQ(a.io_status, XSTATUS_BUFFER_TOO_SMALL) << info_class;
        EXPECT_EQ(a.information, 0u);
        for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(rd8(buffer + i), 0xAA) << info_class;
    }
    // An end of file needs 8 bytes; the unchanged size below shows that the three given were not
    // taken as a length.
    EXPECT_EQ(set(h, {1, 2, 3}, 20).status, XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(fs::file_size(game / "info.bin"), 5000u);
}

TEST_F(FileInformation, UnhandledClassesAndBadArguments) {
    uint32_t h = open_sized();
    uint32_t buffer = alloc(64);
    Answer a = query(h, buffer, 64, 9);
    EXPECT_EQ(a.status, XSTATUS_NOT_IMPLEMENTED);
    // query filled the block with 0xCC, so zeros here mean the bridge clears it even though it
    // returns a failure.
    EXPECT_EQ(a.io_status, 0u);
    EXPECT_EQ(a.information, 0u);
    EXPECT_EQ(set(h, std::vector<uint8_t>(8), 10).status, XSTATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(query(h, 0, 8, 14).status, XSTATUS_ACCESS_VIOLATION);
    // A null buffer with length 0 is an invalid parameter, not an access violation or a short
    // buffer.
    EXPECT_EQ(query(h, 0, 0, 14).status, XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(query(0x48000999, buffer, 64, 5).status, XSTATUS_INVALID_HANDLE);
    EXPECT_EQ(set64(h, static_cast<uint64_t>(-5), 14).status, XSTATUS_UNSUCCESSFUL);
}

TEST_F(FileInformation, EndOfFileBelowAndAboveThePosition) {
    uint32_t h = open_sized();
    ASSERT_EQ(set64(h, 100, 14).status, XSTATUS_SUCCESS);
    // The position was 100, past the new end of 50, so it is pulled back to 50.
    EXPECT_EQ(set64(h, 50, 20).status, XSTATUS_SUCCESS);
    EXPECT_EQ(position(h), 50u);  // the position follows the cut
    EXPECT_EQ(fs::file_size(game / "info.bin"), 50u);
    ASSERT_EQ(set64(h, 30, 14).status, XSTATUS_SUCCESS);
    // Growing the file leaves the position at 30, because it already lies inside the new size.
    EXPECT_EQ(set64(h, 200, 20).status, XSTATUS_SUCCESS);
    EXPECT_EQ(position(h), 30u);
    EXPECT_EQ(fs::file_size(game / "info.bin"), 200u);
}

TEST_F(FileInformation, AllocationSizeNeverResizes) {
    uint32_t h = open_sized();
    ASSERT_EQ(set64(h, 123, 14).status, XSTATUS_SUCCESS);
    // One request lies above the 5000 bytes and the later one of 10 below, so neither growth nor
    // truncation can slip through.
    EXPECT_EQ(set64(h, 1u << 20, 19).status, XSTATUS_SUCCESS);
    EXPECT_EQ(fs::file_size(game / "info.bin"), 5000u);
    EXPECT_EQ(set64(h, 10, 19).status, XSTATUS_SUCCESS);
    EXPECT_EQ(fs::file_size(game / "info.bin"), 5000u);
    EXPECT_EQ(position(h), 123u);
    close(h);
    // Read after the close, so a resize put off until then would show as well.
    EXPECT_EQ(read_file(game / "info.bin"), std::string(5000, 'i'));
}

TEST_F(FileInformation, DeleteOnClose) {
    uint32_t h = open_sized(kGenericRead | kDeleteAccess);
    // A nonzero byte in class 13 marks the file for deletion, but the name stays until the handle
    // is closed.
    EXPECT_EQ(set(h, {1}, 13).status, XSTATUS_SUCCESS);
    EXPECT_TRUE(fs::exists(game / "info.bin"));
    close(h);
    EXPECT_FALSE(fs::exists(game / "info.bin"));
    // Without delete access the host refuses, and the game hears it.
    uint32_t kept = open_sized(kGenericRead);
    Answer refused = set(kept, {1}, 13);
    EXPECT_EQ(refused.status, XSTATUS_ACCESS_DENIED);
    EXPECT_EQ(refused.io_status, XSTATUS_ACCESS_DENIED);
    close(kept);
    EXPECT_TRUE(fs::exists(game / "info.bin"));
}

TEST_F(FileInformation, BasicInformationAttributes) {
    uint32_t h = open_sized();
    const uint64_t written = host_info(game / "info.bin").last_write;
    // Basic information with zero times and the given attribute word.
    auto basic = [](uint32_t attributes) { return le({{0, 8}, {0, 8}, {0, 8}, {0, 8}, {attributes, 4}, {0, 4}}); };
    // The rows run in order on one file, each starting from the state the last one left. That is
    // why 0 gives read-only after 0x01 but writable after 0x80. 0x21 sets the read-only bit along
    // with 0x20, and 0x20 alone clears it again.
    struct {
        uint32_t attributes;
        bool read_only;  // afterwards
    } cases[] = {
        {0x01, true},
        {0, true},  // 0 leaves them as they are
        {0x80, false},
        {0, false},
        {0x21, true},
        {0x20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Answer a = set(h, basic(c.attributes), 4);
        EXPECT_EQ(a.status, XSTATUS_SUCCESS);
        const plat_file_info host = host_info(game / "info.bin");
        EXPECT_EQ((host.attributes & PLAT_ATTR_READONLY) != 0, c.read_only);
        EXPECT_EQ(host.last_write, written) << "zero times are left as they are";
    }
    // A read-only file made writable so can be deleted (the library does
    // that before it deletes one).
    EXPECT_EQ(set(h, basic(0x01), 4).status, XSTATUS_SUCCESS);
    close(h);
    // The first handle lacked delete access. The file is read-only by now, so this open asks for
    // attribute writes rather than kGenericWrite, which a read-only file would normally refuse.
    h = create("D:\\info.bin", kGenericRead | kDeleteAccess | 0x100u, kOpen).handle;  // with write attributes
    EXPECT_EQ(set(h, basic(0x80), 4).status, XSTATUS_SUCCESS);
    EXPECT_EQ(set(h, {1}, 13).status, XSTATUS_SUCCESS);
    close(h);
    EXPECT_FALSE(fs::exists(game / "info.bin"));
}

TEST_F(FileInformation, FullAttributesByName) {
    write_file(game / "attr.bin", std::string(10, 'a'));
    fs::create_directories(game / "dir");
    uint32_t record = alloc(56);
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa("D:\\attr.bin"), record}), XSTATUS_SUCCESS);
    plat_file_info host = host_info(game / "attr.bin");
    // Offsets 16 and 24 hold the last write and change times, and both carry the host's last write
    // time.
    EXPECT_EQ(rd64(record + 16), host.last_write);
    EXPECT_EQ(rd64(record + 24), host.last_write);
    // Ten bytes take one 4096-byte allocation unit; the true size follows at offset 40.
    EXPECT_EQ(rd64(record + 32), 4096u);
    EXPECT_EQ(rd64(record + 40), 10u);
    EXPECT_EQ(rd32(record + 48), host.attributes);
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa("D:\\dir"), record}), XSTATUS_SUCCESS);
    EXPECT_TRUE(rd32(record + 48) & 0x10u);
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa("D:\\missing.bin"), record}), XSTATUS_NAME_NOT_FOUND);
    // A missing parent folder gives the same status as a missing file. Path not found is kept for
    // null object attributes and for a drive that has no mapping, such as Q: below.
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa("D:\\nodir\\x"), record}), XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa("D:\\attr.bin"), 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {0, record}), XSTATUS_PATH_NOT_FOUND);
    EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa("Q:\\x"), record}), XSTATUS_PATH_NOT_FOUND);
}

TEST_F(FileInformation, VolumeSizeOfTheSaveFolder) {
    uint32_t h = open_sized();
    uint32_t buffer = alloc(32), io = alloc(8);
    // Class 3 fills 24 bytes: total units, available units, sectors per unit and bytes per sector.
    EXPECT_EQ(call(bridge_NtQueryVolumeInformationFile, {h, io, buffer, 24, 3}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(io + 4), 24u);
    uint64_t total = 0, available = 0;
    uint32_t error;
    // The handle is on a file in the game folder, yet the figures are compared with the save
    // folder's volume.
    ASSERT_TRUE(plat_volume_space(save.u16string().c_str(), &total, &available, &error));
    // A unit is 32 sectors of 512 bytes, hence the division by 16384.
    EXPECT_EQ(rd64(buffer), total / 16384);
    // Free space can change between the two queries, so 4096 units, or 64 MiB, of drift is
    // allowed.
    EXPECT_NEAR(static_cast<double>(rd64(buffer + 8)), static_cast<double>(available / 16384), 4096.0);
    EXPECT_EQ(rd32(buffer + 16), 32u);
    EXPECT_EQ(rd32(buffer + 20), 512u);
    EXPECT_EQ(call(bridge_NtQueryVolumeInformationFile, {h, io, buffer, 16, 3}), XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(call(bridge_NtQueryVolumeInformationFile, {h, io, buffer, 24, 1}), XSTATUS_NOT_IMPLEMENTED);
}

TEST_F(FileInformation, FlushAndDelete) {
    uint32_t h = open_sized();
    uint32_t io = alloc(8);
    wr32(io, 0xCCCCCCCC);
    EXPECT_EQ(call(bridge_NtFlushBuffersFile, {h, io}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(io), 0u);
    EXPECT_EQ(rd32(io + 4), 0u);
    // The handle was opened with no sharing, so on Windows the delete by name would fail while it
    // stayed open.
    close(h);
    EXPECT_EQ(call(bridge_NtDeleteFile, {put_oa("D:\\info.bin")}), XSTATUS_SUCCESS);
    EXPECT_FALSE(fs::exists(game / "info.bin"));
    fs::create_directories(game / "empty");
    // The same call removes an empty folder, with no separate directory option.
    EXPECT_EQ(call(bridge_NtDeleteFile, {put_oa("D:\\empty")}), XSTATUS_SUCCESS);
    EXPECT_FALSE(fs::exists(game / "empty"));
    EXPECT_EQ(call(bridge_NtDeleteFile, {put_oa("D:\\info.bin")}), XSTATUS_NAME_NOT_FOUND);
    // Null object attributes give path not found, unlike the well-formed name above whose file is
    // already gone.
    EXPECT_EQ(call(bridge_NtDeleteFile, {0}), XSTATUS_PATH_NOT_FOUND);
}

}  // namespace
