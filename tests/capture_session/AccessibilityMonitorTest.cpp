// Runs on the test desktop's accessibility bus, where this test plays a
// program: one accessible object that answers, and one that hangs.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/AtspiAccessibilityMonitor.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

constexpr guint32 kPasswordTextRole = 40;
constexpr guint32 kFocusedState = 12;

// A program on the accessibility bus with four objects: "/app/field" answers
// with the password-text role, "/app/hung" never answers, "/app/late" leaves
// only its first question unanswered (a program busy for a moment), and
// "/app/busy" answers its role at once but not the first question of its state.
class FakeAccessibleProgram {
public:
    FakeAccessibleProgram() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~FakeAccessibleProgram() {
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    bool connected() const { return connection_ != nullptr; }

    // Tells the desktop that `path` took the focus.
    void focus(const char* path) {
        GVariant* props = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
        g_dbus_connection_emit_signal(connection_, nullptr, path, "org.a11y.atspi.Event.Object", "StateChanged",
                                      g_variant_new("(siiv@a{sv})", "focused", 1, 0, g_variant_new_int32(0), props),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    void run() {
        g_main_context_push_thread_default(context_);
        gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            session, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(session);
        GVariant* address = bus ? g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                              "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
                                : nullptr;
        if (address) {
            const gchar* text = nullptr;
            g_variant_get(address, "(&s)", &text);
            connection_ = g_dbus_connection_new_for_address_sync(
                text, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            g_variant_unref(address);
        }
        if (bus) g_object_unref(bus);
        if (connection_) {
            static const char* xml =
                "<node><interface name='org.a11y.atspi.Accessible'>"
                "<method name='GetRole'><arg type='u' direction='out'/></method>"
                "<method name='GetState'><arg type='au' direction='out'/></method>"
                "<property name='Parent' type='(so)' access='read'/>"
                "<property name='Name' type='s' access='read'/>"
                "</interface></node>";
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
            static const GDBusInterfaceVTable vtable{&FakeAccessibleProgram::onCall, &FakeAccessibleProgram::onProperty,
                                                     nullptr, {}};
            for (const char* path : {"/app/field", "/app/hung", "/app/late", "/app/busy"}) {
                g_dbus_connection_register_object(connection_, path, info->interfaces[0], &vtable, this, nullptr, nullptr);
            }
            g_dbus_node_info_unref(info);
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        for (auto* invocation : held_) g_object_unref(invocation);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_pop_thread_default(context_);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
        auto* program = static_cast<FakeAccessibleProgram*>(self);
        if (std::string_view(method) == "GetState") {
            if (std::string_view(path) == "/app/busy" && program->busyStateQuestions_++ == 0) {
                program->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
                return;
            }
            GVariantBuilder words;
            g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
            g_variant_builder_add(&words, "u", 1u << kFocusedState);
            g_variant_builder_add(&words, "u", 0u);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(au)", &words));
            return;
        }
        if (std::string_view(path) == "/app/hung" ||
            (std::string_view(path) == "/app/late" && program->lateQuestions_++ == 0)) {
            program->held_.push_back(
                G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kPasswordTextRole));
    }

    static GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError**, gpointer) {
        if (std::string_view(name) == "Parent") return g_variant_new("(so)", "", "/org/a11y/atspi/null");
        return g_variant_new_string("");
    }

    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* connection_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;
    int lateQuestions_ = 0;  // on the program's thread
    int busyStateQuestions_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::thread thread_;
};

class AccessibilityMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("TARNWICK_TEST_ACCESSIBILITY_BUS")) GTEST_SKIP() << "needs the test desktop's accessibility bus";
    }

    // Waits until a focus reading in `state` for serial > `after` arrives.
    FocusedElement await(FocusedElement::State state, std::uint64_t after) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 15s, [&] {
            for (const auto& f : seen_) {
                if (f.state == state && f.serial > after) return true;
            }
            return false;
        });
        for (const auto& f : seen_) {
            if (f.state == state && f.serial > after) return f;
        }
        return {};
    }

    void record(const FocusedElement& focus) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(focus);
        }
        arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<FocusedElement> seen_;
};

TEST_F(AccessibilityMonitorTest, AHungProgramFailsItsFocusQuicklyAndTheNextFocusStillResolves) {
    AtspiAccessibilityMonitor monitor;
    auto connection = monitor.focusChanged.connect([this](const FocusedElement& f) { record(f); });
    for (int i = 0; i < 300 && !monitor.isEnabled(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(monitor.isEnabled());
    FakeAccessibleProgram program;
    ASSERT_TRUE(program.connected());

    program.focus("/app/hung");
    const FocusedElement pending = await(FocusedElement::State::resolving, 0);
    EXPECT_EQ(pending.processId, getpid());
    const FocusedElement failed = await(FocusedElement::State::failed, 0);
    EXPECT_EQ(failed.serial, pending.serial);
    EXPECT_FALSE(failed.isPasswordField);

    program.focus("/app/field");
    const FocusedElement field = await(FocusedElement::State::resolved, failed.serial);
    EXPECT_TRUE(field.isPasswordField);
    EXPECT_EQ(field.role, "password text");
    EXPECT_TRUE(field.resolvedFor(getpid()));
    EXPECT_TRUE(monitor.focusedElement().isPasswordField);
}

TEST_F(AccessibilityMonitorTest, AFocusWhoseProgramWasBusyIsReadAgainWithoutANewFocusEvent) {
    AtspiAccessibilityMonitor monitor;
    auto connection = monitor.focusChanged.connect([this](const FocusedElement& f) { record(f); });
    for (int i = 0; i < 300 && !monitor.isEnabled(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(monitor.isEnabled());
    FakeAccessibleProgram program;
    ASSERT_TRUE(program.connected());

    program.focus("/app/late");
    const FocusedElement failed = await(FocusedElement::State::failed, 0);
    ASSERT_NE(failed.serial, 0u);
    const FocusedElement field = await(FocusedElement::State::resolved, failed.serial);
    EXPECT_TRUE(field.isPasswordField);
    EXPECT_TRUE(field.resolvedFor(getpid()));
}

TEST_F(AccessibilityMonitorTest, AConfirmationTheProgramWasTooBusyToAnswerIsAskedAgainAndItsAnswerAnnounced) {
    AtspiAccessibilityMonitor monitor;
    std::atomic<int> confirmations{0};
    auto connection = monitor.focusChanged.connect([this](const FocusedElement& f) { record(f); });
    auto confirmed = monitor.focusConfirmed.connect([&](const FocusedElement& f) {
        if (f.isPasswordField && f.state == FocusedElement::State::resolved) ++confirmations;
    });
    for (int i = 0; i < 300 && !monitor.isEnabled(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(monitor.isEnabled());
    FakeAccessibleProgram program;
    ASSERT_TRUE(program.connected());

    program.focus("/app/busy");
    ASSERT_EQ(await(FocusedElement::State::resolved, 0).processId, getpid());
    // The first question of the state goes unanswered: nothing is confirmed now.
    const double notBefore = MonotonicClock::nowSeconds();
    EXPECT_FALSE(monitor.confirmFocus(getpid(), notBefore, 20).resolvedFor(getpid()));
    for (int i = 0; i < 250 && confirmations == 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(confirmations, 1);
    const FocusedElement reading = monitor.confirmFocus(getpid(), notBefore, 20);
    EXPECT_TRUE(reading.resolvedFor(getpid()));
    EXPECT_GE(reading.confirmedAt, notBefore);
}

}  // namespace
}  // namespace tarnwick
