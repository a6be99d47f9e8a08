// The release digest as the build was given it (VAVODO_XBE_SHA256): without
// one every folder is refused with that reason and how to set it, instead of
// blaming the disc; with one, a folder whose default.xbe has it is taken.
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_fixture.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

class BuildDigest : public LauncherTest {};

TEST_F(BuildDigest, TheLauncherHoldsTheDigestTheBuildWasGiven) {
    std::string given = VAVODO_TEST_BUILD_DIGEST;
    for (char& c : given)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c + 32);
    EXPECT_EQ(g_expectedDigest, given);
}

TEST_F(BuildDigest, WithoutADigestEveryFolderIsRefusedWithHowToSetIt) {
    g_expectedDigest.clear();
    const fs::path folder = dir.path() / "game_files";
    write_file(folder / "default.xbe", "XBEH any");
    std::string msg;
    EXPECT_FALSE(xbeOk(folder, msg));
    EXPECT_EQ(msg, noDigestMessage());
    EXPECT_EQ(msg.rfind("This launcher was built without the release's digest", 0), 0u) << msg;
    EXPECT_NE(msg.find("VAVODO_XBE_SHA256"), std::string::npos) << msg;
    EXPECT_NE(msg.find("sha256sum default.xbe"), std::string::npos) << msg;

    start();
    EXPECT_EQ(ui.text(g_status), W(noDigestMessage()));
    EXPECT_FALSE(ui.enabled(g_play));
}

// The digest in force taken from a file the test makes: that file is
// accepted, the same file with one byte more is refused as another release.
TEST_F(BuildDigest, AFolderWhoseImageHasTheDigestInForceIsAccepted) {
    const std::string image = "XBEH a release this test makes";
    g_expectedDigest = sha256Hex(std::vector<uint8_t>(image.begin(), image.end()));
    const fs::path folder = dir.path() / "extracted disc";
    write_file(folder / "default.xbe", image);
    std::string msg;
    EXPECT_TRUE(xbeOk(folder, msg)) << msg;
    write_file(folder / "default.xbe", image + "!");
    EXPECT_FALSE(xbeOk(folder, msg));
    EXPECT_EQ(msg, "That default.xbe is not the USA retail release this port was built from.");
}

// With VAVODO_TEST_XBE naming a file whose SHA-256 the build was given.
TEST_F(BuildDigest, AFolderWhoseImageHasTheBuiltDigestIsAccepted) {
    if (g_expectedDigest.empty()) GTEST_SKIP() << "built without VAVODO_XBE_SHA256";
    const char* image = std::getenv("VAVODO_TEST_XBE");
    if (!image || !*image) GTEST_SKIP() << "VAVODO_TEST_XBE names no file with the built digest";
    const fs::path folder = dir.path() / "extracted disc";
    fs::create_directories(folder);
    fs::copy_file(image, folder / "default.xbe");
    std::string msg;
    EXPECT_TRUE(xbeOk(folder, msg)) << msg;
    std::string changed = read_file(folder / "default.xbe") + "!";
    write_file(folder / "default.xbe", changed);
    EXPECT_FALSE(xbeOk(folder, msg));
    EXPECT_EQ(msg, "That default.xbe is not the USA retail release this port was built from.");
}

}  // namespace
