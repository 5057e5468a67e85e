#include <gtest/gtest.h>

#include "platform/linux/WaylandSession.hpp"

namespace tarnwick {
namespace {

TEST(WaylandSession, CaptureIsUnavailableWithAReasonInAWaylandSession) {
    EXPECT_TRUE(waylandSessionReason("wayland", nullptr).has_value());
    EXPECT_TRUE(waylandSessionReason(nullptr, "wayland-0").has_value());
    EXPECT_FALSE(waylandSessionReason("x11", "wayland-1").has_value());  // a compositor nested in an X session
    EXPECT_NE(waylandSessionReason("wayland", nullptr)->find("Wayland"), std::string::npos);
    EXPECT_FALSE(waylandSessionReason("x11", nullptr).has_value());
    EXPECT_FALSE(waylandSessionReason(nullptr, "").has_value());
    EXPECT_FALSE(waylandSessionReason(nullptr, nullptr).has_value());
}

}  // namespace
}  // namespace tarnwick
