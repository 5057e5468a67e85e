// Runs on a private session bus (scripts/test-desktop --no-display), where this
// test plays the screen saver.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/DesktopSessionMonitor.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 15s;

// A screen saver on the session bus that answers GetActive, or hangs.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(bool answers) : answers_(answers) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~FakeScreenSaver() {
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    // Changes the state and announces it, as a locker does.
    void setActive(bool active) {
        active_ = active;
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                      "ActiveChanged", g_variant_new("(b)", active), nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }
    void setAnswers(bool answers) { answers_ = answers; }

private:
    void run() {
        g_main_context_push_thread_default(context_);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        static const char* xml =
            "<node><interface name='org.freedesktop.ScreenSaver'>"
            "<method name='GetActive'><arg type='b' direction='out'/></method>"
            "<signal name='ActiveChanged'><arg type='b'/></signal>"
            "</interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeScreenSaver::onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/ScreenSaver", info->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        for (auto* invocation : held_) g_object_unref(invocation);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_main_context_pop_thread_default(context_);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
        auto* saver = static_cast<FakeScreenSaver*>(self);
        if (!saver->answers_) {
            saver->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));  // never answered
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", saver->active_.load()));
    }

    std::atomic<bool> answers_;
    std::atomic<bool> active_{false};
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* connection_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::thread thread_;
};

// Waits for the monitor to report `locked`.
bool awaitLocked(DesktopSessionMonitor& monitor, bool locked) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (monitor.isLocked() == locked) return true;
        std::this_thread::sleep_for(20ms);
    }
    return monitor.isLocked() == locked;
}

class SessionMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("TARNWICK_TEST_PRIVATE_SESSION")) GTEST_SKIP() << "needs a private session bus";
    }
};

TEST_F(SessionMonitorTest, FollowsTheScreenSaver) {
    FakeScreenSaver saver(true);
    DesktopSessionMonitor monitor;
    std::mutex mutex;
    std::vector<bool> changes;
    auto connection = monitor.lockChanged.connect([&](bool locked) {
        std::lock_guard lock(mutex);
        changes.push_back(locked);
    });
    std::this_thread::sleep_for(300ms);  // lets the monitor take its first reading; none yet reads unlocked too
    EXPECT_FALSE(monitor.isLocked());
    saver.setActive(true);
    EXPECT_TRUE(awaitLocked(monitor, true));
    saver.setActive(false);
    EXPECT_TRUE(awaitLocked(monitor, false));
    // The signal follows the state it announces: wait for it too.
    for (const auto deadline = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < deadline;) {
        {
            std::lock_guard lock(mutex);
            if (changes.size() >= 2) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(SessionMonitorTest, ALockServiceThatDoesNotAnswerCountsAsLocked) {
    FakeScreenSaver saver(false);
    DesktopSessionMonitor monitor;
    EXPECT_TRUE(awaitLocked(monitor, true));
    // Once it answers again (unlocked), the retry clears the lock.
    saver.setAnswers(true);
    EXPECT_TRUE(awaitLocked(monitor, false));
}

TEST_F(SessionMonitorTest, NoLockServiceIsAnUnlockedSession) {
    DesktopSessionMonitor monitor;
    std::this_thread::sleep_for(300ms);  // the monitor must stay unlocked: no state to await
    EXPECT_FALSE(monitor.isLocked());
}

// A process named like a screen locker (a copy of sleep), on the display given.
class FakeLocker {
public:
    explicit FakeLocker(const std::string& display) {
        folder_ = std::filesystem::temp_directory_path() / ("tarnwick-locker-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const auto program = folder_ / "swaylock";
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        std::string displayEntry = "DISPLAY=" + display;
        char* argv[] = {const_cast<char*>("swaylock"), const_cast<char*>("60"), nullptr};
        char* envp[] = {displayEntry.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp) != 0) pid_ = 0;
    }
    ~FakeLocker() {
        end();
        std::filesystem::remove_all(folder_);
    }
    bool started() const { return pid_ > 0; }
    void end() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
};

TEST_F(SessionMonitorTest, AScreenLockerOnOurDisplayLocksTheSessionWhileItRuns) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs the test desktop's display";
    DesktopSessionMonitor monitor;
    {
        FakeLocker elsewhere(":9999");  // another desktop's locker
        ASSERT_TRUE(elsewhere.started());
        std::this_thread::sleep_for(1500ms);  // more than one scan: the monitor must stay unlocked
        EXPECT_FALSE(monitor.isLocked());
    }
    FakeLocker locker(display);
    ASSERT_TRUE(locker.started());
    EXPECT_TRUE(awaitLocked(monitor, true));
    locker.end();
    EXPECT_TRUE(awaitLocked(monitor, false));
}

}  // namespace
}  // namespace tarnwick
