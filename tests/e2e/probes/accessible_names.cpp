// Prints the name of every accessible object of the running applications
// whose name is not empty, one per line, "<application>\t<role>\t<name>".
// The end-to-end scripts read what a window shows through it.
//   accessible_names              every named object
//   accessible_names --showing    only those on screen and enabled (an open
//                                 menu's commands, not a closed one's)
//   accessible_names --descriptions
//                                 every object that carries a description,
//                                 "<application>\t<role>\t<name>\t<description>"
//                                 (line breaks and tabs in it become spaces),
//                                 for views that keep their state there
//   accessible_names --extents    every named object with its place on the
//                                 screen, "<application>\t<role>\t<name>\t<x> <y> <w> <h>",
//                                 for scripts that point at it
#include <atspi/atspi.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr gint kAnswerTimeoutMs = 10000;

bool showingOnly = false;
bool descriptions = false;
bool extents = false;

// "x y w h" on the screen, or "none" for an object without a component.
void printExtents(AtspiAccessible* node) {
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    AtspiRect* rect = nullptr;
    if (component) {
        GError* error = nullptr;
        rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) g_clear_error(&error);
        g_object_unref(component);
    }
    if (rect) {
        std::printf("\t%d %d %d %d\n", rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
    } else {
        std::printf("\tnone\n");
    }
}

bool isShowingAndEnabled(AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states) return false;
    const bool result = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                        atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
    g_object_unref(states);
    return result;
}

void printTree(AtspiAccessible* node, const char* application, int depth) {
    if (!node || depth > 40) return;
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(node, &error);
    if (error) g_clear_error(&error);
    gchar* role = atspi_accessible_get_role_name(node, &error);
    if (error) g_clear_error(&error);
    if (descriptions) {
        gchar* description = atspi_accessible_get_description(node, &error);
        if (error) g_clear_error(&error);
        if (description && *description) {
            for (gchar* c = description; *c; ++c) {
                if (*c == '\n' || *c == '\t') *c = ' ';
            }
            std::printf("%s\t%s\t%s\t%s\n", application, role ? role : "", name ? name : "", description);
        }
        g_free(description);
    } else if (name && *name && (!showingOnly || isShowingAndEnabled(node))) {
        std::printf("%s\t%s\t%s", application, role ? role : "", name);
        if (extents) {
            printExtents(node);
        } else {
            std::printf("\n");
        }
    }
    g_free(name);
    g_free(role);
    const gint count = atspi_accessible_get_child_count(node, &error);
    if (error) {
        g_clear_error(&error);
        return;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        printTree(child, application, depth + 1);
        if (child) g_object_unref(child);
    }
}

}  // namespace

int main(int argc, char** argv) {
    showingOnly = argc == 2 && std::strcmp(argv[1], "--showing") == 0;
    descriptions = argc == 2 && std::strcmp(argv[1], "--descriptions") == 0;
    extents = argc == 2 && std::strcmp(argv[1], "--extents") == 0;
    if (atspi_init() < 0) return 1;
    // A program busy on a loaded machine can take more than the library's
    // 0.8 s to answer; its windows would be missing from the listing.
    atspi_set_timeout(kAnswerTimeoutMs, kAnswerTimeoutMs);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop, &error);
    if (error) g_clear_error(&error);
    for (gint i = 0; i < apps; ++i) {
        // One application that is gone or does not answer leaves the others listed.
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (error) g_clear_error(&error);
        if (!app) continue;
        gchar* appName = atspi_accessible_get_name(app, nullptr);
        printTree(app, appName ? appName : "", 0);
        g_free(appName);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    std::fflush(stdout);
    return 0;
}
