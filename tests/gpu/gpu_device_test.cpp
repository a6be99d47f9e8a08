// The renderer choice: software when asked for, and when no HLSL compiler
// (so no Direct3D 11 back end) is found; decided once per process.
#include <string>

#include <gtest/gtest.h>

#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

namespace VAVODO_TEST_FILE {

std::string decide(const char* renderer, int* result) {
    mk_setenv("VAVODO_RENDERER", renderer);
    mk_env_reset_for_tests();
    gpu_device_reset_for_tests();
    testing::internal::CaptureStderr();
    *result = gpu_on();
    return testing::internal::GetCapturedStderr();
}

TEST(GpuDevice, SoftwareRendererIsChosenSilentlyInAnyCase) {
    for (const char* value : {"software", "SoftWare", "SOFTWARE"}) {
        int on = -1;
        EXPECT_EQ(decide(value, &on), "") << value;
        EXPECT_EQ(on, 0);
    }
}

TEST(GpuDevice, WithoutTheDeviceBackEndTheSoftwareRendererDraws) {
    int on = -1;
    const std::string log = decide(nullptr, &on);
#ifdef _WIN32
    // The host decides: a device (a display), or the software renderer with
    // the reason logged (without a display Wine has no device: 0x887A0004).
    if (on == 1) {
        EXPECT_NE(log.find("[D3D11] renderer up (feature level b000)"), std::string::npos) << log;
        gpu_device_reset_for_tests();
        return;
    }
    if (log.find("[D3D11] no Direct3D 11") != std::string::npos)
        EXPECT_NE(log.find("[D3D11] no Direct3D 11 (feature level 11_0) graphics card or driver (0x887A0004); using "
                           "the software renderer\n"),
                  std::string::npos)
            << log;
#endif
    EXPECT_EQ(on, 0);
#ifndef _WIN32
    EXPECT_NE(log.find("[D3D11] no HLSL compiler (d3dcompiler_47.dll or _43.dll); using the software renderer."),
              std::string::npos)
        << log;
    EXPECT_EQ(d3dcompiler_load(), 0);
#endif
    testing::internal::CaptureStderr();
    EXPECT_EQ(gpu_on(), 0);
    EXPECT_EQ(d3dcompiler_load(), d3dcompiler_load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "decided once, searched once";
}

// The device bring-up opened on the host's library is closed by the reset,
// and so by the end every test program runs before it leaves; the end does
// nothing when no device was opened.
TEST(GpuDevice, TheResetAndTheProgramsEndCloseTheDeviceBringUpOpened) {
    int on = -1;
    decide(nullptr, &on);
    const int open = plat_d3d_devices_open();
    gpu_device_reset_for_tests();
    if (open == 0) GTEST_SKIP() << "no Direct3D 11 device on this host";
    EXPECT_EQ(plat_d3d_devices_open(), open - 1) << "the reset closed it";
    decide(nullptr, &on);
    ASSERT_EQ(plat_d3d_devices_open(), open);
    gpu_device_end_for_tests();
    EXPECT_EQ(plat_d3d_devices_open(), open - 1) << "the program's end closed it";
    gpu_device_end_for_tests();
    EXPECT_EQ(plat_d3d_devices_open(), open - 1);
}

TEST(GpuDevice, OtherRendererNamesStillLookForTheCompiler) {
    int on = -1;
    const std::string log = decide("softwar", &on);
    EXPECT_EQ(on, 0);
    EXPECT_NE(log.find("[D3D11]"), std::string::npos);
}

}  // namespace
