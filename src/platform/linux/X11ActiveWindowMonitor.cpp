#include "platform/linux/X11ActiveWindowMonitor.hpp"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/res.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/BrowserProcesses.hpp"
#include "platform/linux/BrowserProfilePrivacy.hpp"
#include "platform/linux/CredentialPrompters.hpp"
#include "platform/linux/ProcessName.hpp"
#include "platform/linux/XcbEventLoop.hpp"

namespace tarnwick {
namespace {

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The desktop portal's back ends (xdg-desktop-portal-gtk, -gnome, -kde, ...)
// show file choosers for other programs' windows. Known by the file the
// kernel says the process runs, installed by the system.
bool runsDesktopPortal(std::int32_t pid) {
    if (pid <= 0) return false;
    std::error_code error;
    const std::filesystem::path exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || !exe.filename().string().starts_with("xdg-desktop-portal")) return false;
    struct stat info {};
    return stat(exe.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

X11ActiveWindowMonitor::X11ActiveWindowMonitor()
    : X11ActiveWindowMonitor(std::make_unique<BrowserProfilePrivacy>(std::vector<std::filesystem::path>{})) {}

X11ActiveWindowMonitor::X11ActiveWindowMonitor(std::unique_ptr<BrowserProfilePrivacy> browserSettings)
    : browserSettings_(std::move(browserSettings)) {
    loop_ = XcbEventLoop::connect(nullptr, reason_);
    if (!loop_) return;
    activeAtom_ = loop_->atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = loop_->atom("_NET_WM_PID");
    nameAtom_ = loop_->atom("_NET_WM_NAME");
    utf8Atom_ = loop_->atom("UTF8_STRING");
    gtkIdAtom_ = loop_->atom("_GTK_APPLICATION_ID");
    xcb_connection_t* c = loop_->connection();
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (res && res->present) {
        auto version = xcbReply(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
        hasResourceExtension_ = version && (version->server_major > 1 || version->server_minor >= 2);
    }
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(loop_->connection(), loop_->root(), XCB_CW_EVENT_MASK, &mask);
    readActiveWindow();
    loop_->start(
        "Tarnwick.Windows",
        [this](const xcb_generic_event_t& event, std::uint64_t) {
            switch (event.response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                if (property.window == loop_->root() && property.atom == activeAtom_) {
                    readActiveWindow();
                } else if (property.window == window_ && (property.atom == nameAtom_ || property.atom == XCB_ATOM_WM_NAME)) {
                    readTitle();
                }
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_) readActiveWindow();
                break;
            default:
                break;
            }
        },
        {});
}

X11ActiveWindowMonitor::~X11ActiveWindowMonitor() {
    if (loop_) loop_->stop();
    if (pidFd_ >= 0) close(pidFd_);
}

ActiveWindow X11ActiveWindowMonitor::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::string X11ActiveWindowMonitor::windowTitle(std::uint32_t window) {
    xcb_connection_t* c = loop_->connection();
    auto utf8 = xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, nameAtom_, utf8Atom_, 0, 1024), nullptr));
    if (utf8 && xcb_get_property_value_length(utf8.get()) > 0) {
        return std::string(static_cast<const char*>(xcb_get_property_value(utf8.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(utf8.get())));
    }
    auto latin1 = xcbReply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!latin1) return {};
    return latin1ToUtf8(std::string_view(static_cast<const char*>(xcb_get_property_value(latin1.get())),
                                         static_cast<std::size_t>(xcb_get_property_value_length(latin1.get()))));
}

void X11ActiveWindowMonitor::readActiveWindow() {
    xcb_connection_t* c = loop_->connection();
    std::uint32_t window = 0;
    auto active = xcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, loop_->root(), activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (active && xcb_get_property_value_length(active.get()) >= 4) {
        window = *static_cast<const std::uint32_t*>(xcb_get_property_value(active.get()));
    }

    ActiveWindow info;
    info.windowId = window;
    if (window != 0) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        info.processId = windowProcessId(window);
        auto wmClass = xcbReply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
        if (wmClass) {
            const std::string both(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                                   static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
            const std::size_t split = both.find('\0');
            info.windowInstance = both.substr(0, split);
            if (split != std::string::npos) {
                const std::string rest = both.substr(split + 1);
                info.windowClass = rest.substr(0, rest.find('\0'));
            }
        }
        std::string gtkId;
        auto gtk = xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, gtkIdAtom_, utf8Atom_, 0, 256), nullptr));
        if (gtk) {
            gtkId.assign(static_cast<const char*>(xcb_get_property_value(gtk.get())),
                         static_cast<std::size_t>(xcb_get_property_value_length(gtk.get())));
        }
        info.title = windowTitle(window);
        info.isOwnWindow = isOwnWindow(window) || isPortalDialogForOwnWindow(window);
        // A window that names our process but was made by another is taken
        // for the one that made it.
        if (!info.isOwnWindow && info.processId == getpid()) info.processId = creatorProcessId(window);
        if (info.isOwnWindow) {
            info.applicationId = std::string(ApplicationIdTable::ownApplicationId);
        } else {
            const std::vector<std::string> candidates{gtkId, info.windowClass, info.windowInstance};
            info.applicationId = ApplicationIdTable::resolve(candidates);
            // A browser renamed by its own options (--class) is still that browser.
            if (const BrowserRow* browser = BrowserProcesses::browserOfProcess(info.processId))
                info.applicationId = std::string(browser->applicationId);
        }
        const std::string comm = processName(info.processId);
        const std::string_view names[] = {info.windowInstance, info.windowClass, comm};
        info.isCredentialPrompt = CredentialPrompters::matches(names);
    }
    if (window_ != 0 && window_ != window) {
        const std::uint32_t none = 0;
        xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &none);
    }
    window_ = window;

    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = !(current_ == info);
        current_ = info;
        pid_.store(info.processId, std::memory_order_relaxed);
    }
    watchProcess(info.processId);
    if (changed) windowChanged.emit(info);
}

std::int32_t X11ActiveWindowMonitor::windowProcessId(std::uint32_t window) {
    xcb_connection_t* c = loop_->connection();
    auto pid = xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!pid || xcb_get_property_value_length(pid.get()) < 4) return 0;
    return static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
}

std::int32_t X11ActiveWindowMonitor::creatorProcessId(std::uint32_t window) {
    if (!hasResourceExtension_) return 0;
    xcb_connection_t* c = loop_->connection();
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto reply = xcbReply(xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
            return static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
    }
    return 0;
}

// _NET_WM_PID is the window's own say, which any program can set: it counts
// only on a server that cannot name the window's maker.
bool X11ActiveWindowMonitor::isOwnWindow(std::uint32_t window) {
    if (hasResourceExtension_) return creatorProcessId(window) == getpid();
    return windowProcessId(window) == getpid();
}

// A dialog that the desktop portal shows for one of our windows (its file
// chooser) names that window in WM_TRANSIENT_FOR, perhaps through a dialog of
// its own in between. Any program can name our window there: only the
// portal's dialogs count.
bool X11ActiveWindowMonitor::isPortalDialogForOwnWindow(std::uint32_t window) {
    if (!hasResourceExtension_ || !runsDesktopPortal(creatorProcessId(window))) return false;
    xcb_connection_t* c = loop_->connection();
    for (int depth = 0; depth < kMaxTransientChain; ++depth) {
        auto owner = xcbReply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!owner || xcb_get_property_value_length(owner.get()) < 4) return false;
        const std::uint32_t next = *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get()));
        if (next == 0 || next == window || next == loop_->root()) return false;
        if (isOwnWindow(next)) return true;
        window = next;
    }
    return false;
}

void X11ActiveWindowMonitor::readTitle() {
    const std::string title = windowTitle(window_);
    ActiveWindow info;
    {
        std::lock_guard lock(mutex_);
        if (current_.title == title) return;
        current_.title = title;
        info = current_;
    }
    titleChanged.emit(info);
}

void X11ActiveWindowMonitor::watchProcess(std::int32_t pid) {
    if (pid == watchedPid_) return;
    if (pidFd_ >= 0) {
        loop_->unwatch();
        close(pidFd_);
        pidFd_ = -1;
    }
    watchedPid_ = pid;
    if (pid <= 0) return;
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd_ < 0) return;  // gone already, or in another pid namespace
    watchedApplication_ = current().applicationId;
    loop_->watch(pidFd_, [this] {
        const Termination ended{watchedPid_, watchedApplication_};
        loop_->unwatch();
        close(pidFd_);
        pidFd_ = -1;
        watchedPid_ = 0;
        applicationTerminated.emit(ended);
    });
}

BrowserSettingsPrivacy X11ActiveWindowMonitor::browserSettingsPrivacy(std::int32_t processId,
                                                                      std::string_view applicationId) const {
    return browserSettings_->privacyOf(processId, applicationId);
}

std::vector<std::string> X11ActiveWindowMonitor::processArguments(std::int32_t processId) const {
    std::vector<std::string> arguments;
    if (processId <= 0) return arguments;
    std::ifstream file("/proc/" + std::to_string(processId) + "/cmdline", std::ios::binary);
    std::string argument;
    // A browser's command line is short; a long one is read only this far.
    constexpr std::size_t kLimit = 64 * 1024;
    std::size_t read = 0;
    while (read < kLimit && std::getline(file, argument, '\0')) {
        read += argument.size() + 1;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace tarnwick
