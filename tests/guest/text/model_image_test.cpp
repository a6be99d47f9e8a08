// Model images: the two in-place loads (relocation, size sum, protection,
// registration in order), the bound on the part count and the empty part
// entry, the data offset and data size queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/model_image.h"
#include "model_builder.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using text::ModelImage;
using text::ModelInstance;
using text::ModelPart;

namespace VAVODO_TEST_FILE {
using namespace text_test;

class ModelImageTest : public GuestCodeTest {
protected:
    // Both callees are replaced by recorders, so the tests see which addresses and sizes would be
    // protected and registered without doing either.
    void SetUp() override {
        GuestCodeTest::SetUp();
        protect_ = std::make_unique<FakeFn>(0x000F8A33, 12);
        reg_ = std::make_unique<FakeFn>(0x000DFE60, 0);
        reg_->args(2);
        instance_ = heap(24);
    }
    // The count word is separate from the number of records, so a test can claim more parts than
    // it builds. The block has room for one record more than that.
    uint32_t image(const std::vector<PartSpec>& parts, uint32_t count, uint32_t offset = 0x40) {
        const uint32_t at = heap(model_image_bytes(static_cast<uint32_t>(parts.size()) + 1));
        return build_model_image(at, parts, count, offset);
    }
    // Takes the image alone: the data is found inside it, at the image address plus its data
    // offset.
    uint32_t load_in_place(uint32_t img) {
        return GuestCall(0x0003D560).ecx(instance_).args({img}).pops(4).result(Result::Al).run().eax;
    }
    // Takes a second address, and the data offset is then counted from there instead of from the
    // image.
    uint32_t load_apart(uint32_t img, uint32_t data) {
        return GuestCall(0x0003D660).ecx(instance_).args({img, data}).pops(8).result(Result::Al).run().eax;
    }
    uint32_t data_size() { return GuestCall(0x0003E030).ecx(instance_).result(Result::Eax).run().eax; }
    std::unique_ptr<FakeFn> protect_, reg_;
    uint32_t instance_ = 0;
};

PartSpec sized(uint32_t s, uint32_t p) {
    PartSpec part;
    part.first_size = s;
    part.second_size = p;
    return part;
}

TEST_F(ModelImageTest, NoPartsProtectsOnePageAndRegistersNothing) {
    const uint32_t img = image({}, 0, 0x230);
    EXPECT_EQ(load_in_place(img) & 0xFF, 1u);
    EXPECT_EQ(rd32(instance_ + ModelInstance::kImage), img);
    ASSERT_EQ(protect_->calls.size(), 1u);
    // The size is the total plus 4096, cut down to a whole page, so a total of 0 still protects
    // one page.
    EXPECT_EQ(protect_->calls[0].args, (std::vector<uint32_t>{img + 0x230, 4096, 0x402}));
    EXPECT_EQ(reg_->calls.size(), 0u);
}

TEST_F(ModelImageTest, ProtectedSizeAndPartSizes) {
    // The first size counts with its remainder by 4 added once more: 7 becomes 7 + 3 = 10, while 8
    // stays 8. With 4086 beside it the total is 4096, which gives two pages; rounding 7 up to 8
    // would give 4094 and one page.
    struct Case {
        const char* name;
        std::vector<PartSpec> parts;
        uint32_t protected_size;
    } cases[] = {
        {"total 8192 still gets one more page", {sized(8000, 192)}, 12288},
        {"total 8191", {sized(8000, 191)}, 8192},
        {"s = 7 counts 10", {sized(7, 0)}, 4096},
        {"4086 + s = 7 counts 4096", {sized(7, 4086)}, 8192},
        {"s = 8 counts 8: 4088 + 8 stays in one page", {sized(8, 4087)}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        protect_->calls.clear();
        const uint32_t img = image(c.parts, static_cast<uint32_t>(c.parts.size()));
        load_in_place(img);
        ASSERT_EQ(protect_->calls.size(), 1u);
        EXPECT_EQ(protect_->calls[0].arg(1), c.protected_size);
    }
}

TEST_F(ModelImageTest, DataSizeSumsThePartsAndChangesNothing) {
    const uint32_t img = image({sized(1024, 64), sized(6, 0)}, 2);
    load_in_place(img);
    // 1024 + 64 for the first part, then 6 + 2 = 8 for the second, makes 1096.
    EXPECT_EQ(data_size(), 1096u);
    EXPECT_EQ(rd32(img + ModelImage::part(0)), img + kImageHeaderBytes);
}

TEST_F(ModelImageTest, RelocatesRegistersInOrderAgainstTheDataBase) {
    const uint32_t img = image({sized(16, 4), sized(32, 8)}, 2, 0x100);
    // A block of its own, so an address counted from the image by mistake cannot match.
    const uint32_t data = heap(0x1000);
    EXPECT_EQ(load_apart(img, data) & 0xFF, 1u);
    const uint32_t p0 = img + kImageHeaderBytes, p1 = p0 + kPartRecordBytes;
    EXPECT_EQ(rd32(img + ModelImage::part(0)), p0);
    EXPECT_EQ(rd32(img + ModelImage::part(1)), p1);
    ASSERT_EQ(protect_->calls.size(), 1u);
    EXPECT_EQ(protect_->calls[0].arg(0), data + 0x100);
    ASSERT_EQ(reg_->calls.size(), 4u);
    // The expected order is part by part, vertex header before index header.
    const uint32_t headers[4] = {p0 + ModelPart::kVertexHeader, p0 + ModelPart::kIndexHeader,
                                 p1 + ModelPart::kVertexHeader, p1 + ModelPart::kIndexHeader};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(reg_->calls[k].arg(0), data + 0x100);
        EXPECT_EQ(reg_->calls[k].arg(1), headers[k]);
        EXPECT_GT(reg_->calls[k].seq, protect_->calls[0].seq);  // protection first
    }
    EXPECT_EQ(GuestCall(0x0003E020).ecx(instance_).result(Result::Eax).run().eax, 0x100u);
    // Entering seven bytes earlier must give the same answer.
    EXPECT_EQ(GuestCall(0x0003E019).ecx(instance_).result(Result::Eax).run().eax, 0x100u);
}

// A load does not notice that the entries are already addresses. The second one adds the image
// address again, 0x00C00000 twice plus the header size, so an image must be loaded once for its
// entries to be usable.
TEST_F(ModelImageTest, SecondLoadRelocatesAgain) {
    // Placed low so that the twice-relocated entry still lies in guest memory.
    const uint32_t img = build_model_image(0x00C00000, {sized(4, 0)}, 1);
    load_in_place(img);
    load_in_place(img);
    EXPECT_EQ(rd32(img + ModelImage::part(0)), img + img + kImageHeaderBytes);
}

TEST_F(ModelImageTest, PartCountBoundKeepsTheCornerPoints) {
    // 33 parts: entry 32 would be the first corner word.
    for (uint32_t count : {32u, 33u}) {
        SCOPED_TRACE(count);
        reg_->calls.clear();
        // There are 32 records even when the count says 33, since the table has no more entries
        // than that.
        std::vector<PartSpec> parts(32, sized(4, 0));
        const uint32_t img = image(parts, count);
        wr32(img + ModelImage::kCorners, 0x11223344);
        testing::internal::CaptureStderr();
        load_in_place(img);
        const std::string log = testing::internal::GetCapturedStderr();
        // A loop that trusted the count of 33 would add the image address to this word.
        EXPECT_EQ(rd32(img + ModelImage::kCorners), 0x11223344u);
        // Two registrations, vertex and index, for each of the 32 parts.
        EXPECT_EQ(reg_->calls.size(), 64u);
        EXPECT_EQ(rd32(img + ModelImage::part(31)), img + kImageHeaderBytes + 31 * kPartRecordBytes);
        EXPECT_EQ(data_size(), 32u * 4);
        // The log speaks up for 33 parts, while exactly 32 is a legal full table and stays silent.
        EXPECT_EQ(log.find("parts") != std::string::npos, count == 33) << log;
    }
}

TEST_F(ModelImageTest, EmptyEntryIsSkippedEverywhere) {
    std::vector<PartSpec> parts = {sized(100, 0), sized(200, 0), sized(300, 0)};
    // The record keeps its size of 200 but the table entry is 0, so that size must not be counted:
    // 100 + 300 = 400.
    parts[1].empty_entry = true;
    const uint32_t img = image(parts, 3);
    testing::internal::CaptureStderr();
    load_in_place(img);
    const std::string log = testing::internal::GetCapturedStderr();
    // Still 0 after the load. Relocating it would make it the image address, and the header would
    // then be taken for a part.
    EXPECT_EQ(rd32(img + ModelImage::part(1)), 0u);
    EXPECT_EQ(reg_->calls.size(), 4u);
    EXPECT_EQ(data_size(), 400u);
    EXPECT_NE(log.find("entry 1 empty"), std::string::npos) << log;
}

}  // namespace
