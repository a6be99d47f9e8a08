// The texture file writer over the system library and the kernel's file
// services into a temporary save folder (the file read back from disk), and
// with recording file routines for the chunks and the failures.
#include <memory>
#include <string>
#include <vector>

#include "../xapi/kernel_file_fakes.h"
#include "../xapi/xapi_disk_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Entry address of the guest routine that save() calls with three stack arguments: the resource,
// the path and the flag.
constexpr uint32_t kWriter = 0x000FF38F;
// The standard E_FAIL result. A missing folder, a wrong resource type and a failed write all end
// in this one value, so the tests tell them apart by their side effects.
constexpr uint32_t kFailed = 0x80004005;

// Little-endian word, built from its highest byte down. The cast to uint8_t keeps a byte of 0x80
// or more from being sign-extended over the others. The offset is not checked, so assert the
// file's size before calling.
uint32_t word_at(const std::string& file, size_t offset) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--) v = (v << 8) | static_cast<uint8_t>(file[offset + k]);
    return v;
}

class TextureWriter : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        std::filesystem::create_directories(user_data());
        // Replaces the size routine, which takes ten words (40 bytes). It answers data_bytes_ as
        // it stands at the time of the call, so the length of the pixel data is whatever the last
        // resource() chose, not what the header implies.
        size_ = std::make_unique<FakeFn>(0x001275FB, 40);
        size_->body([this](const FakeCall&) { g_eax = data_bytes_; });
    }
    void TearDown() override {
        // Each block goes back through the free routine's pointer while the guest is still set up.
        // Restoring g_esp afterwards drops the pushed argument whether or not the callee popped
        // it.
        for (uint32_t block : blocks_) {
            const uint32_t after = g_esp;
            vavodo_push32(block);
            vavodo_icall(rd32(0x0016FFBC), 0x00012345);
            g_esp = after;
        }
        size_.reset();
        XapiDiskTest::TearDown();
    }

    // A resource whose pixels lie in a contiguous block filled with a
    // pattern; the size routine answers `bytes`.
    uint32_t resource(uint32_t common, uint32_t format, uint32_t size, uint32_t bytes) {
        data_bytes_ = bytes;
        const uint32_t after = g_esp;
        // Pushed last argument first, so the callee sees size bytes + 4, lowest 0, highest
        // 0x07FFFFFF, alignment 0 and 0x404.
        for (uint32_t a : {0x404u, 0u, 0x07FFFFFFu, 0u, bytes + 4}) vavodo_push32(a);
        vavodo_icall(rd32(0x0016FFB0), 0x00012345);
        g_esp = after;
        const uint32_t block = g_eax;
        // An ASSERT macro needs a function returning void, so a failed allocation is reported here
        // but does not stop the helper.
        EXPECT_NE(block, 0u);
        blocks_.push_back(block);
        // The i * 13 term alone would repeat every 256 bytes. Adding i / 251 makes the 2048-byte
        // chunks differ: byte 0 is 0 and byte 2048 is 8, so swapped or repeated chunks show up.
        for (uint32_t i = 0; i < bytes; i++) wr8(block + i, static_cast<uint8_t>(i * 13 + i / 251));
        // Six words, enough for a surface with its parent word; a texture uses the first five.
        const uint32_t r = heap(24);
        wr32(r, common);
        // The header holds the address without bit 31; pixels() sets the bit again to read the
        // block.
        wr32(r + 4, block & 0x7FFFFFFF);
        wr32(r + 0xC, format);
        wr32(r + 0x10, size);
        return r;
    }
    uint32_t save(uint32_t r, const char* name, uint32_t as_texture) {
        return GuestCall(kWriter).args({r, text(std::string("U:\\") + name), as_texture}).pops(12).result(Result::Eax).run().eax;
    }
    std::string file(const char* name) { return read_all(user_data() / name); }
    // Read from guest memory after the save, through the resource's own data word, so the
    // comparison follows the header and not the pattern's formula.
    static std::string pixels(uint32_t r, uint32_t bytes) {
        std::string s(bytes, '\0');
        vavodo_copy_out(s.data(), rd32(r + 4) | 0x80000000, bytes);
        return s;
    }

    std::unique_ptr<FakeFn> size_;
    uint32_t data_bytes_ = 0;
    std::vector<uint32_t> blocks_;
};

TEST_F(TextureWriter, ASwizzledTextureGivesTheHeaderThenItsPixels) {
    // 256 x 256, one level, 32 bits: log2 sizes in the format word, no Size.
    const uint32_t format = 0x29 | (0x06 << 8) | (1 << 16) | (8 << 20) | (8 << 24);
    const uint32_t r = resource(0x01040001, format, 0, 262144);
    EXPECT_EQ(save(r, "t.xpr", 1), 0u);
    ASSERT_EQ(size_->calls.size(), 1u);
    // Width, height, depth, levels, format code, pitch, cube and volume. The last two arguments
    // are left out of the comparison: they are the addresses for the results.
    const std::vector<uint32_t> head(size_->calls[0].args.begin(), size_->calls[0].args.begin() + 8);
    EXPECT_EQ(head, (std::vector<uint32_t>{256, 256, 1, 1, 6, 0, 0, 0}));

    const std::string f = file("t.xpr");
    ASSERT_EQ(f.size(), 2048u + 262144u);
    EXPECT_EQ(f.substr(0, 4), "XPR0");
    // Length of the whole file, 2048 + 262144; the next word is the header's length, where the
    // pixels start.
    EXPECT_EQ(word_at(f, 4), 264192u);
    EXPECT_EQ(word_at(f, 8), 2048u);
    EXPECT_EQ(word_at(f, 12), 0x00040001u) << "bit 24 cleared";
    EXPECT_EQ(word_at(f, 16), 0u);
    EXPECT_EQ(word_at(f, 20), 0u);
    EXPECT_EQ(word_at(f, 24), format);
    EXPECT_EQ(word_at(f, 28), 0u);
    // The end mark follows the 12-byte file header and the five resource words: 12 + 20 = 32.
    // Zeros fill the rest, 36 + 2012 = 2048.
    EXPECT_EQ(word_at(f, 32), 0xFFFFFFFFu);
    EXPECT_EQ(f.substr(36, 2012), std::string(2012, '\0'));
    EXPECT_TRUE(f.substr(2048) == pixels(r, 262144)) << "the pixels follow the header";
}

TEST_F(TextureWriter, ASurfaceSavedWithTheFlagBecomesATextureWithoutAParent) {
    // Linear 32 x 4 with a 128-byte pitch in the Size word.
    const uint32_t format = 0x29 | (0x12 << 8) | (1 << 16), size = 0x1F | (3 << 12) | (1u << 24);
    struct Row {
        uint32_t flag, common, end;
    };
    // With the flag the type in bits 16-18 goes from 5 to 4 and the end mark sits at 32. Without
    // it the type stays 5 and a sixth word moves the mark to 36. Both keep the low count of 3 and
    // lose bit 24.
    const Row rows[] = {{1, 0x00040003, 32}, {0, 0x00050003, 36}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flag);
        const uint32_t r = resource(0x01050003, format, size, 512);
        EXPECT_EQ(save(r, "s.xpr", row.flag), 0u);
        const std::vector<uint32_t> head(size_->calls.back().args.begin(), size_->calls.back().args.begin() + 8);
        EXPECT_EQ(head, (std::vector<uint32_t>{32, 4, 1, 1, 0x12, 0, 0, 0}));
        const std::string f = file("s.xpr");
        ASSERT_EQ(f.size(), 2048u + 512u);
        EXPECT_EQ(word_at(f, 4), 2560u);
        EXPECT_EQ(word_at(f, 12), row.common);
        EXPECT_EQ(word_at(f, 28), size);
        if (row.end == 36) { EXPECT_EQ(word_at(f, 32), 0u) << "the parent word"; }
        EXPECT_EQ(word_at(f, row.end), 0xFFFFFFFFu);
        EXPECT_EQ(f.substr(row.end + 4, 2044 - row.end), std::string(2044 - row.end, '\0'));
        EXPECT_TRUE(f.substr(2048) == pixels(r, 512));
    }
}

TEST_F(TextureWriter, TheExtentComesFromTheSizeWordOrTheFormatWord) {
    FakeFn create(0x000F9A92, 28);
    // An invalid handle makes every save below fail, yet the size call is already recorded by
    // then.
    create.returns_eax(0xFFFFFFFF);  // nothing to write: the size call comes first
    struct Row {
        uint32_t format, size;
        std::vector<uint32_t> args;
    };
    // With a Size word of 0 the extents are powers of two from the format word: 5 and 2 give 32 x
    // 4. Otherwise the Size word wins: 0x00ABC27F gives 0x27F + 1 = 640 and 0xABC + 1 = 0xABD,
    // with one level although the format word says 9. Bit 2 of the format marks a cube and bit 4 a
    // volume; with both set, only the cube flag is passed.
    const Row rows[] = {
        {0x29 | (0x06 << 8) | (3 << 16) | (5 << 20) | (2 << 24), 0, {32, 4, 1, 3, 6, 0, 0, 0}},
        {0x2D | (0x06 << 8) | (1 << 16) | (4 << 20) | (4 << 24), 0, {16, 16, 1, 1, 6, 0, 1, 0}},   // cube
        {0x39 | (0x0B << 8) | (0 << 16) | (6 << 20) | (6 << 24) | (6u << 28), 0, {64, 64, 64, 0, 0x0B, 0, 0, 1}},
        {0x3D | (0x0B << 8) | (1 << 16) | (2 << 20) | (2 << 24), 0, {4, 4, 1, 1, 0x0B, 0, 1, 0}},  // a cube is no volume
        {0x39 | (0x1E << 8) | (9 << 16) | (6 << 20), 0x00ABC27F, {640, 0xABD, 1, 1, 0x1E, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.format);
        const uint32_t r = resource(0x00040001, row.format, row.size, 16);
        EXPECT_EQ(save(r, "x.xpr", 1), kFailed);
        const std::vector<uint32_t> head(size_->calls.back().args.begin(), size_->calls.back().args.begin() + 8);
        EXPECT_EQ(head, row.args);
    }
}

TEST_F(TextureWriter, OnlyTexturesAndSurfacesAreSaved) {
    // The type values other than 4 and 5, which are the two that can be saved.
    for (uint32_t type : {0x00000u, 0x10000u, 0x20000u, 0x30000u, 0x60000u, 0x70000u}) {
        SCOPED_TRACE(type);
        const uint32_t r = resource(type | 1, 0x29, 0, 16);
        EXPECT_EQ(save(r, "n.xpr", 1), kFailed);
    }
    // The type is checked before the size call and before the file is created, so a refused
    // resource leaves nothing behind.
    EXPECT_TRUE(size_->calls.empty());
    EXPECT_FALSE(std::filesystem::exists(user_data() / "n.xpr"));
}

TEST_F(TextureWriter, AFileThatDoesNotOpenFails) {
    const uint32_t r = resource(0x00040001, 0x29 | (1 << 16) | (4 << 20) | (4 << 24), 0, 1024);
    EXPECT_EQ(save(r, "no folder\\t.xpr", 1), kFailed);
    EXPECT_TRUE(called(0x000FF392, 0x000F9FD1)) << "the last error is read";
    EXPECT_FALSE(std::filesystem::exists(user_data() / "no folder"));
}

// The recording file routines: every field through its own write, the data
// in chunks of 2048 bytes and a short last one, the padding zeros whatever
// the stack held.
TEST_F(TextureWriter, EachFieldAndChunkIsOneWriteAndThePaddingIsZero) {
    KernelFileFakes files;
    // Stale non-zero bytes below the stack pointer: padding that was not cleared explicitly would
    // reach the file as 0xCC.
    vavodo_fill(g_esp - 0x2000, 0xCC, 0x2000);  // where the writer's work buffer will lie
    const uint32_t r = resource(0x00050001, 0x29 | (0x12 << 8) | (1 << 16), 0x1F | (3 << 12), 5000);
    EXPECT_EQ(save(r, "p.xpr", 0), 0u);
    std::vector<uint32_t> counts;
    for (const FakeCall& c : files.write.calls) counts.push_back(c.arg(2));
    // The seven small writes add up to 40 bytes and the padding of 2008 completes the 2048-byte
    // header. The data follows as 5000 = 2048 + 2048 + 904.
    EXPECT_EQ(counts, (std::vector<uint32_t>{12, 4, 4, 4, 8, 4, 4, 2008, 2048, 2048, 904}));
    EXPECT_EQ(files.write.calls[4].arg(1), r + 0xC) << "Format and Size straight from the resource";
    ASSERT_EQ(files.create.calls.size(), 1u);
    // The file name's address is skipped. The rest are Win32 CreateFile arguments: write access,
    // no sharing, and disposition 2, which replaces an existing file.
    EXPECT_EQ(std::vector<uint32_t>(files.create.calls[0].args.begin() + 1, files.create.calls[0].args.end()),
              (std::vector<uint32_t>{0x40000000, 0, 0, 2, 0, 0}));
    EXPECT_EQ(files.close.calls.size(), 1u);
    const std::string f = file("p.xpr");
    ASSERT_EQ(f.size(), 2048u + 5000u);
    EXPECT_EQ(f.substr(40, 2008), std::string(2008, '\0'));
    EXPECT_TRUE(f.substr(2048) == pixels(r, 5000));
}

TEST_F(TextureWriter, AFailedOrShortWriteClosesTheFileAndFails) {
    struct Row {
        const char* what;
        uint32_t limit, status;
    };
    // In the second row the status is 0, a success, so only the count of bytes written can reveal
    // the failure.
    const Row rows[] = {{"a failing write", 0xFFFFFFFF, 0xC000007F}, {"a short write", 1000, 0}};
    testing::internal::CaptureStderr();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Built anew for each row, so the recorded calls start from none.
        KernelFileFakes files;
        files.write_limit = row.limit;
        files.write_status = row.status;
        const uint32_t r = resource(0x00040001, 0x29 | (0x12 << 8) | (1 << 16), 0x1F | (3 << 12), 5000);
        EXPECT_EQ(save(r, "f.xpr", 1), kFailed);
        EXPECT_EQ(files.close.calls.size(), 1u) << "the handle is not left open";
        EXPECT_LT(files.write.calls.size(), 11u) << "no write after the failed one";
        EXPECT_LT(file("f.xpr").size(), 2048u + 5000u);
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vavodo_test
