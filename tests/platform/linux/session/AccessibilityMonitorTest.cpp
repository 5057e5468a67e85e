// Runs on the test desktop's accessibility bus, where this test plays a
// program: one accessible object that answers, and one that hangs.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/AtspiAccessibilityMonitor.hpp"
#include "tests/platform/linux/session/AccessibilityBus.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using namespace testbus;

constexpr guint32 kPasswordTextRole = 40;
constexpr guint32 kTextRole = 61;
constexpr guint32 kFocusedState = 12;

constexpr const char* kAccessibleXml =
    "<node><interface name='org.a11y.atspi.Accessible'>"
    "<method name='GetRole'><arg type='u' direction='out'/></method>"
    "<method name='GetState'><arg type='au' direction='out'/></method>"
    "<property name='Parent' type='(so)' access='read'/>"
    "<property name='Name' type='s' access='read'/>"
    "</interface></node>";

GVariant* stateWords(bool focused) {
    GVariantBuilder words;
    g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
    g_variant_builder_add(&words, "u", focused ? 1u << kFocusedState : 0u);
    g_variant_builder_add(&words, "u", 0u);
    return g_variant_new("(au)", &words);
}

GVariant* topLevelProperty(const gchar* name) {
    if (std::string_view(name) == "Parent") return g_variant_new("(so)", "", "/org/a11y/atspi/null");
    return g_variant_new_string("");
}

// A program on the accessibility bus with four objects: "/app/field" answers
// with the password-text role, "/app/hung" never answers, "/app/late" leaves
// only its first question unanswered (a program busy for a moment), and
// "/app/busy" answers its role at once but not the first question of its state.
class FakeAccessibleProgram {
public:
    FakeAccessibleProgram() : thread_([this] { setUp(); }) {}
    ~FakeAccessibleProgram() {
        g_main_context_invoke(thread_.context(), [](gpointer self) -> gboolean {
            static_cast<FakeAccessibleProgram*>(self)->tearDown();
            return G_SOURCE_REMOVE;
        }, this);
    }
    bool connected() const { return connection_ != nullptr; }

    // Tells the desktop that `path` took the focus.
    void focus(const char* path) { emitFocus(connection_, path); }

private:
    void setUp() {
        connection_ = connectToAccessibilityBus();
        if (connection_) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kAccessibleXml, nullptr);
            static const GDBusInterfaceVTable vtable{&FakeAccessibleProgram::onCall, &FakeAccessibleProgram::onProperty,
                                                     nullptr, {}};
            for (const char* path : {"/app/field", "/app/hung", "/app/late", "/app/busy"}) {
                g_dbus_connection_register_object(connection_, path, info->interfaces[0], &vtable, this, nullptr, nullptr);
            }
            g_dbus_node_info_unref(info);
        }
    }

    void tearDown() {
        for (auto* invocation : held_) g_object_unref(invocation);
        held_.clear();
        closeConnection(connection_);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
        auto* program = static_cast<FakeAccessibleProgram*>(self);
        if (std::string_view(method) == "GetState") {
            if (std::string_view(path) == "/app/busy" && program->busyStateQuestions_++ == 0) {
                program->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
                return;
            }
            g_dbus_method_invocation_return_value(invocation, stateWords(true));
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
        return topLevelProperty(name);
    }

    GDBusConnection* connection_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;
    int lateQuestions_ = 0;  // on the program's thread
    int busyStateQuestions_ = 0;
    BusThread thread_;  // last: started once the members above exist
};

// A registry slower than the monitor's questions to a program: it holds the
// key questions of accessibility bridges until someone else asks it
// something, then answers everything in the order asked.
class SlowKeyRegistry {
public:
    static constexpr const char* kName = "org.tarnwick.test.KeyRegistry";

    SlowKeyRegistry()
        : thread_([this] {
              connection_ = connectToAccessibilityBusAs(kName);
              if (!connection_) return;
              static const char* xml =
                  "<node><interface name='org.a11y.atspi.DeviceEventController'>"
                  "<method name='NotifyListenersSync'><arg type='b' direction='out'/></method></interface>"
                  "<interface name='org.a11y.atspi.Registry'>"
                  "<method name='GetRegisteredEvents'><arg type='a(ss)' direction='out'/></method></interface></node>";
              GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
              static const GDBusInterfaceVTable vtable{&SlowKeyRegistry::onCall, nullptr, nullptr, {}};
              for (int i = 0; info->interfaces[i]; ++i)
                  g_dbus_connection_register_object(connection_, "/org/a11y/atspi/registry", info->interfaces[i],
                                                    &vtable, this, nullptr, nullptr);
              g_dbus_node_info_unref(info);
          }) {}
    ~SlowKeyRegistry() {
        g_main_context_invoke(thread_.context(), [](gpointer self) -> gboolean {
            auto* registry = static_cast<SlowKeyRegistry*>(self);
            for (auto* invocation : registry->held_) g_object_unref(invocation);
            registry->held_.clear();
            closeConnection(registry->connection_);
            return G_SOURCE_REMOVE;
        }, this);
    }
    bool connected() const { return connection_ != nullptr; }

private:
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
        auto* registry = static_cast<SlowKeyRegistry*>(self);
        if (std::string_view(method) == "NotifyListenersSync") {
            registry->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
            return;
        }
        for (auto* held : registry->held_) {
            g_dbus_method_invocation_return_value(held, g_variant_new("(b)", FALSE));
            g_object_unref(held);
        }
        registry->held_.clear();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ss))", nullptr));
    }

    GDBusConnection* connection_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;  // on the registry's thread
    BusThread thread_;  // last: started once the members above exist
};

// A program whose accessibility bridge holds each key it reads until the
// registry has answered its question about the key, then queues the key
// behind what the program already has to do (as Qt's does). Its focus is on
// "/app/plain"; the Tab it is sent moves it to "/app/secret", a password field.
class BridgedProgram {
public:
    BridgedProgram()
        : thread_([this] {
              connection_ = connectToAccessibilityBus();
              if (!connection_) return;
              GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kAccessibleXml, nullptr);
              static const GDBusInterfaceVTable vtable{&BridgedProgram::onCall, &BridgedProgram::onProperty, nullptr, {}};
              for (const char* path : {"/app/plain", "/app/secret"})
                  g_dbus_connection_register_object(connection_, path, info->interfaces[0], &vtable, this, nullptr, nullptr);
              g_dbus_node_info_unref(info);
          }) {}
    ~BridgedProgram() {
        g_main_context_invoke(thread_.context(), [](gpointer self) -> gboolean {
            auto* program = static_cast<BridgedProgram*>(self);
            closeConnection(program->connection_);
            return G_SOURCE_REMOVE;
        }, this);
    }
    bool connected() const { return connection_ != nullptr; }
    void focusPlainField() { emitFocus(connection_, "/app/plain"); }

    // The Tab arrives: the next read of the input (`readInput`) hands it to the bridge.
    void sendTab() { tabSent_ = true; }
    // The program reads its input, as it does when it answers a ping: the
    // bridge asks the registry about a Tab sent, before this returns.
    void readInput() {
        if (!tabSent_.exchange(false)) return;
        std::promise<void> asked;
        auto done = asked.get_future();
        struct Read {
            BridgedProgram* program;
            std::promise<void>* asked;
        };
        g_main_context_invoke(thread_.context(), [](gpointer data) -> gboolean {
            auto* read = static_cast<Read*>(data);
            BridgedProgram* program = read->program;
            g_dbus_connection_call(program->connection_, SlowKeyRegistry::kName, "/org/a11y/atspi/registry",
                                   "org.a11y.atspi.DeviceEventController", "NotifyListenersSync", nullptr,
                                   G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                   &BridgedProgram::onKeyAnswered, program);
            g_dbus_connection_flush_sync(program->connection_, nullptr, nullptr);
            read->asked->set_value();
            return G_SOURCE_REMOVE;
        }, new Read{this, &asked});
        done.wait();
    }

private:
    // No listener took the Tab: it is queued behind what is already waiting,
    // and moves the focus when its turn comes. Its turn is in arrival order,
    // at the priority of the bus's calls, as a posted event's is: an idle
    // source would let a question that came after it go first whenever the
    // program is slow to get back to its loop.
    static void onKeyAnswered(GObject* source, GAsyncResult* result, gpointer self) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) g_variant_unref(reply);
        GSource* turn = g_idle_source_new();
        g_source_set_priority(turn, G_PRIORITY_DEFAULT);
        g_source_set_callback(turn, [](gpointer self) -> gboolean {
            auto* program = static_cast<BridgedProgram*>(self);
            if (!program->connection_) return G_SOURCE_REMOVE;
            program->focused_ = "/app/secret";
            emitFocus(program->connection_, "/app/secret");
            return G_SOURCE_REMOVE;
        }, self, nullptr);
        g_source_attach(turn, g_main_context_get_thread_default());
        g_source_unref(turn);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
        auto* program = static_cast<BridgedProgram*>(self);
        if (std::string_view(method) == "GetState") {
            g_dbus_method_invocation_return_value(invocation, stateWords(program->focused_ == path));
            return;
        }
        const bool secret = std::string_view(path) == "/app/secret";
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", secret ? kPasswordTextRole : kTextRole));
    }

    static GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError**, gpointer) {
        return topLevelProperty(name);
    }

    GDBusConnection* connection_ = nullptr;
    std::string focused_ = "/app/plain";  // on the program's thread
    std::atomic<bool> tabSent_{false};
    BusThread thread_;  // last: started once the members above exist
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
    EXPECT_EQ(failed.lastUnsafeSerial, failed.serial);  // unread: keys typed into it may be a password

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

// The harmful order: a Tab the program has read but its bridge still holds
// (the registry slow to answer) while the monitor asks about the focus. The
// old field still looks focused then, across both barriers; it must not be
// confirmed, and the password field the Tab moved to must be.
TEST_F(AccessibilityMonitorTest, AKeyHeldByTheProgramsBridgeIsHandledBeforeItsFocusIsConfirmed) {
    SlowKeyRegistry registry;
    BridgedProgram program;
    ASSERT_TRUE(registry.connected() && program.connected());
    AtspiAccessibilityMonitor monitor(
        [&](int) {
            program.readInput();
            return true;
        },
        SlowKeyRegistry::kName);
    auto connection = monitor.focusChanged.connect([this](const FocusedElement& f) { record(f); });
    for (int i = 0; i < 300 && !monitor.isEnabled(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(monitor.isEnabled());

    program.focusPlainField();
    const FocusedElement plain = await(FocusedElement::State::resolved, 0);
    ASSERT_TRUE(plain.resolvedFor(getpid()));
    ASSERT_FALSE(plain.isPasswordField);

    program.sendTab();
    const double afterTab = MonotonicClock::nowSeconds();
    const FocusedElement reading = monitor.confirmFocus(getpid(), afterTab, 5000);
    EXPECT_FALSE(reading.resolvedFor(getpid()) && !reading.isPasswordField)
        << "the field the Tab left was confirmed as focused after the Tab";

    const FocusedElement secret = await(FocusedElement::State::resolved, plain.serial);
    EXPECT_TRUE(secret.isPasswordField);
    const FocusedElement confirmed = monitor.confirmFocus(getpid(), MonotonicClock::nowSeconds(), 5000);
    EXPECT_TRUE(confirmed.resolvedFor(getpid()));
    EXPECT_TRUE(confirmed.isPasswordField);
    // Every reading and confirmation names the newest password field seen so
    // far, for keys held since an earlier reading.
    EXPECT_LT(plain.lastUnsafeSerial, plain.serial);
    EXPECT_EQ(secret.lastUnsafeSerial, secret.serial);
    EXPECT_EQ(confirmed.lastUnsafeSerial, secret.serial);
}

}  // namespace
}  // namespace tarnwick
