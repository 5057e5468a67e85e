// Presses the first accessible object of the running applications whose name
// is the given text, through its first accessibility action, as assistive
// technology would; the pointer and the keyboard focus stay where they are.
// With `--in`, only inside the object (a window) of that name.
//   accessible_press <name> [--in <window name>]
//                               exit 0 when pressed, 1 when no such object acts
#include <atspi/atspi.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr gint kAnswerTimeoutMs = 10000;

bool pressIn(AtspiAccessible* node, const char* wanted, const char* within, int depth) {
    if (!node || depth > 40) return false;
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(node, &error);
    if (error) g_clear_error(&error);
    const bool match = !within && name && std::strcmp(name, wanted) == 0;
    if (within && name && std::strcmp(name, within) == 0) within = nullptr;
    g_free(name);
    if (match) {
        AtspiAction* action = atspi_accessible_get_action_iface(node);
        if (action) {
            const gboolean done = atspi_action_do_action(action, 0, &error);
            if (error) g_clear_error(&error);
            g_object_unref(action);
            if (done) return true;
        }
    }
    const gint count = atspi_accessible_get_child_count(node, &error);
    if (error) {
        g_clear_error(&error);
        return false;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        const bool pressed = pressIn(child, wanted, within, depth + 1);
        if (child) g_object_unref(child);
        if (pressed) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool scoped = argc == 4 && std::strcmp(argv[2], "--in") == 0;
    if (argc != 2 && !scoped) {
        std::fputs("usage: accessible_press <name> [--in <window name>]\n", stderr);
        return 2;
    }
    if (atspi_init() < 0) return 1;
    // A program busy on a loaded machine can take more than the library's
    // 0.8 s to answer; its controls would not be found.
    atspi_set_timeout(kAnswerTimeoutMs, kAnswerTimeoutMs);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const bool pressed = pressIn(desktop, argv[1], scoped ? argv[3] : nullptr, 0);
    g_object_unref(desktop);
    return pressed ? 0 : 1;
}
