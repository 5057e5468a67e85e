#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/linux/ProcessName.hpp"

namespace tarnwick {
namespace {

// Running programs are named as their user knows them: a desktop entry's
// name, an application id, the script an interpreter runs, the program.
TEST(ProcessName, ProgramsAreNamedAsTheirUserKnowsThem) {
    const auto entryName = [](const std::string& id) -> std::optional<std::string> {
        if (id == "org.kde.kate") return "Kate";
        if (id == "org.example.Notes") return "Notes";
        return std::nullopt;
    };
    struct Case {
        const char* what;
        ProcessFacts facts;
        std::string name;
    };
    const std::string gnomeScope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    const Case cases[] = {
        {"launched through its desktop entry",
         {{"/usr/bin/kate"}, {"HOME=/home/u", "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.kde.kate.desktop"}, "", "kate"},
         "Kate"},
        {"a GNOME scope with the launcher's name",
         {{"python3", "/opt/notes/main.py"}, {}, gnomeScope + "app-gnome-org.example.Notes-4711.scope\n", "python3"},
         "Notes"},
        {"a KDE service without a launcher",
         {{"/usr/bin/kate"}, {}, "0::/user.slice/app.slice/app-org.kde.kate@0f3c2a.service\n", "kate"},
         "Kate"},
        {"an escaped dash in an id without an entry",
         {{"/usr/bin/tool"}, {}, gnomeScope + "app-gnome-my\\x2dtool-12.scope\n", "tool"},
         "my-tool"},
        {"two Python programs: each by its script",
         {{"/usr/bin/python3", "-u", "/home/u/bin/photo-sorter.py"}, {}, gnomeScope + "vte-spawn-1.scope\n", "python3"},
         "photo-sorter.py"},
        {"a versioned interpreter", {{"python3.11", "ledger_gui.py", "--dark"}, {}, "", "python3.11"}, "ledger_gui.py"},
        {"a module run by name", {{"python3", "-m", "qtodo"}, {}, "", "python3"}, "qtodo"},
        {"inline code: the interpreter", {{"python3", "-c", "import x"}, {}, "", "python3"}, "python3"},
        {"a program of its own", {{"/usr/lib/qt6/bin/designer"}, {}, "", "designer"}, "designer"},
        {"no command line (a kernel name only)", {{}, {}, "", "qterminal"}, "qterminal"},
        {"pythonista is no interpreter", {{"/usr/bin/pythonista", "x.py"}, {}, "", "pythonista"}, "pythonista"},
    };
    for (const auto& c : cases) EXPECT_EQ(knownProgramName(c.facts, entryName), c.name) << c.what;
}

TEST(ProcessName, ThisProcessIsReadFromProc) {
    const ProcessFacts facts = processFacts(getpid());
    ASSERT_FALSE(facts.arguments.empty());
    EXPECT_FALSE(facts.kernelName.empty());
    EXPECT_FALSE(facts.cgroup.empty());
    EXPECT_TRUE(processFacts(-1).arguments.empty());
}

}  // namespace
}  // namespace tarnwick
