// Vertex and index buffers: creation, the lock rules and the whole upload.
#include <gtest/gtest.h>

#include <cstring>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "support/d3d11_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;

// Checks the buffers against a fake Direct3D device that the fixture puts into the global device
// state, where creation and Unlock look for it. Lock hands out a pointer into the buffer's own
// memory copy, and Unlock sends that copy to the device. The tests call through the vtbl as a
// client would, then look at the fake's stored bytes, call counts and live objects.
class MovieBuffers : public testing::Test {
protected:
    void SetUp() override { g_device_state.device = &fake; }
    // The fake dies with the fixture, so the global must not keep pointing at it.
    void TearDown() override { g_device_state.device = nullptr; }
    // The caller owns the one reference this returns and has to Release it. A failed creation is
    // only recorded by EXPECT_EQ, and the null pointer is still returned.
    d3d8_buffer* make(bool index, uint32_t length = 64) {
        d3d8_buffer* b = nullptr;
        const uint32_t rc = index ? d3d8_CreateIndexBufferImpl(length, 0, 101, &b)
                                  : d3d8_CreateVertexBufferImpl(length, 0, 0x104, &b);
        EXPECT_EQ(rc, D3D8_OK);
        return b;
    }
    FakeD3dDevice fake;
};

TEST_F(MovieBuffers, BothKindsMakeTheirDirect3DBufferAndGoAwayWhole) {
    for (bool index : {false, true}) {
        d3d8_buffer* b = make(index);
        ASSERT_NE(b, nullptr);
        // Belongs to the Direct3D buffer, so it is read before the last Release destroys that.
        const auto& desc = FakeD3dDevice::buffer_of(b->buffer).desc;
        EXPECT_EQ(desc.size, 64u);
        EXPECT_EQ(desc.usage, uint32_t{PLAT_D3D_USAGE_DEFAULT});
        EXPECT_EQ(desc.bind, index ? PLAT_D3D_BIND_INDEX_BUFFER : PLAT_D3D_BIND_VERTEX_BUFFER);
        EXPECT_EQ(desc.cpu_access, 0u);
        EXPECT_EQ(b->vtbl->GetType(b), index ? 7u : 6u);
        EXPECT_EQ(b->vtbl->QueryInterface(b, nullptr, nullptr), D3D8_E_NOINTERFACE);
        EXPECT_EQ(b->vtbl->GetDesc(b, nullptr), D3D8_E_NOTIMPL);
        // Creation leaves the count at 1, so it goes 2, 1, 0, and the last Release must take the
        // Direct3D buffer along.
        EXPECT_EQ(b->vtbl->AddRef(b), 2u);
        EXPECT_EQ(b->vtbl->Release(b), 1u);
        EXPECT_EQ(b->vtbl->Release(b), 0u);
        EXPECT_EQ(fake.live(), 0);
    }
}

TEST_F(MovieBuffers, CreationFailuresLeaveNothing) {
    d3d8_buffer* b = nullptr;
    EXPECT_EQ(d3d8_CreateVertexBufferImpl(64, 0, 0, nullptr), D3D8_E_INVALIDARG);
    // The device's own error code has to come back unchanged, with the out pointer still null and
    // no half-made object left.
    fake.fail[FakeD3dDevice::BUFFER] = 0x887A0005u;
    EXPECT_EQ(d3d8_CreateVertexBufferImpl(64, 0, 0, &b), 0x887A0005u);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(fake.live(), 0);
    g_device_state.device = nullptr;
    EXPECT_EQ(d3d8_CreateIndexBufferImpl(64, 0, 101, &b), D3D8_E_FAIL);
}

TEST_F(MovieBuffers, OneLockAtATime) {
    d3d8_buffer* b = make(false);
    uint8_t* p = nullptr;
    EXPECT_EQ(b->vtbl->Unlock(b), D3D8_E_FAIL);
    EXPECT_EQ(b->vtbl->Lock(b, 0, 0, &p, 0), D3D8_OK);
    EXPECT_EQ(b->vtbl->Lock(b, 0, 0, &p, 0), D3D8_E_FAIL);
    // The null pointer is reported even though the buffer is locked, so that check comes before
    // the one for a held lock. Neither refused call ends the first lock: the next Unlock still
    // succeeds.
    EXPECT_EQ(b->vtbl->Lock(b, 0, 0, nullptr, 0), D3D8_E_INVALIDARG);
    EXPECT_EQ(b->vtbl->Unlock(b), D3D8_OK);
    EXPECT_EQ(b->vtbl->Unlock(b), D3D8_E_FAIL);
    b->vtbl->Release(b);
}

TEST_F(MovieBuffers, UnlockUploadsEveryByte) {
    for (bool index : {false, true}) {
        d3d8_buffer* b = make(index);
        uint8_t* p = nullptr;
        // Bytes 16 to 23 are locked, yet the comparison below covers the full 64.
        ASSERT_EQ(b->vtbl->Lock(b, 16, 8, &p, 0), D3D8_OK);
        EXPECT_EQ(p, b->system + 16);
        std::memset(p, 0xAB, 8);
        b->system[0] = 0x11;  // outside the locked range: uploaded as well
        EXPECT_EQ(b->vtbl->Unlock(b), D3D8_OK);
        const auto& bytes = FakeD3dDevice::buffer_of(b->buffer).bytes;
        ASSERT_EQ(bytes.size(), 64u);
        EXPECT_EQ(0, std::memcmp(bytes.data(), b->system, 64));
        EXPECT_EQ(bytes[16], 0xAB);
        EXPECT_EQ(bytes[0], 0x11);
        b->vtbl->Release(b);
    }
}

TEST_F(MovieBuffers, UnlockWithoutAContextKeepsTheCopy) {
    d3d8_buffer* b = make(false);
    uint8_t* p = nullptr;
    b->vtbl->Lock(b, 0, 0, &p, 0);
    // The device goes away while the lock is held. Unlock still reports success but sends no
    // update, and Release has to work without a device too.
    g_device_state.device = nullptr;
    EXPECT_EQ(b->vtbl->Unlock(b), D3D8_OK);
    EXPECT_EQ(fake.count(FakeD3dDevice::UPDATE), 0);
    b->vtbl->Release(b);
}

TEST_F(MovieBuffers, LockRangesStayInsideTheCopy) {
    struct range_case {
        uint32_t offset, size, result;
    };
    // The end may touch 64 but not pass it: 60 + 8 is 68 and refused, 64 + 0 is allowed. The last
    // two would wrap in 32 bits, 4 + 0xFFFFFFFF to 3 and 0xFFFFFFF0 + 0x20 to 16, and look valid
    // if only the sum were compared.
    const range_case cases[] = {
        {60, 8, D3D8_E_INVALIDARG},  {16, 0, D3D8_OK},  {0, 64, D3D8_OK},   {64, 0, D3D8_OK},
        {65, 0, D3D8_E_INVALIDARG},  {0, 65, D3D8_E_INVALIDARG}, {4, 0xFFFFFFFFu, D3D8_E_INVALIDARG},
        {0xFFFFFFF0u, 0x20, D3D8_E_INVALIDARG},
    };
    for (bool index : {false, true}) {
        d3d8_buffer* b = make(index);
        for (const auto& c : cases) {
            uint8_t* p = nullptr;
            EXPECT_EQ(b->vtbl->Lock(b, c.offset, c.size, &p, 0), c.result) << c.offset << " + " << c.size;
            if (c.result == D3D8_OK) {
                EXPECT_EQ(p, b->system + c.offset);
                // Ends the lock, or the next case would be refused for the held lock and not for
                // its range.
                b->vtbl->Unlock(b);
            } else {
                EXPECT_EQ(p, nullptr);
                // A refused range must not count as a lock, so this branch needs no Unlock.
                EXPECT_EQ(b->locked, 0u);
            }
        }
        b->vtbl->Release(b);
    }
}

}  // namespace
