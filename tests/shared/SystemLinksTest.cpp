#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shared/SystemLinks.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

TEST(SystemLinks, AppBundleUrlIsTheCanonicalExecutable) {
    const fs::path running = appBundleURL();
    EXPECT_TRUE(running.is_absolute());
    EXPECT_TRUE(fs::equivalent(running, fs::read_symlink("/proc/self/exe")));

    const fs::path dir = fs::temp_directory_path() / ("tarnwick-links-" + std::to_string(::getpid()));
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin" / "tarnwick") << "#!/bin/sh\n";
    fs::create_symlink(dir / "bin" / "tarnwick", dir / "launcher");
    const fs::path real = fs::canonical(dir / "bin" / "tarnwick");
    EXPECT_EQ(appBundleURL(dir / "launcher"), real) << "links resolve to the program";
    EXPECT_EQ(appBundleURL(dir / "bin" / ".." / "bin" / "." / "tarnwick"), real);
    EXPECT_EQ(appBundleURL(dir / "gone" / ".." / "missing"), (dir / "missing").lexically_normal())
        << "a path that does not resolve is still normalised";
    fs::remove_all(dir);
}
