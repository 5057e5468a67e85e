#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/diagnostics/ChildProcess.hpp"
#include "app/DiagnosticBundle.hpp"
#include "diagnostics/CrashReporter.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

std::string joined(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

Lines split(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

void writeFile(const fs::path& path, const std::string& text, fs::file_time_type::duration age = {}) {
    std::ofstream(path, std::ios::binary) << text;
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

const std::string kSegvNote = joined({
    "Process: tarnwick [4242]",
    "Exception Type:  EXC_BAD_ACCESS (SIGSEGV)",
    "Exception Codes: 1, 0x0000000000000010",
    "Termination Signal: SIGSEGV",
    "Termination Reason: Namespace SIGNAL, Code 11",
    "Crashed Thread: 0",
    "",
    "Thread 0 Crashed:",
    "0   tarnwick   0x000055d0c0ffee01 tarnwick::CaptureProcessor::handle(...) + 17",
    "1   libc.so.6   0x00007f0628e4524a + 160330",
    "2   ld-linux-x86-64.so.2   0x00007f0628e45305",
    "",
});

}  // namespace

TEST(CrashKeyLines, ReduceAReportToAllowListedTokens) {
    EXPECT_EQ(DiagnosticBundle::crashKeyLines(kSegvNote), (Lines{
                                                              "Exception Type: bad_access",
                                                              "Exception Codes: nonzero",
                                                              "Termination Signal: segmentation",
                                                              "Termination Namespace: signal",
                                                              "Termination Code: numeric",
                                                              "Crashed Thread: 0",
                                                              "Thread 0 Crashed:",
                                                              "frame=0 image=app",
                                                              "frame=1 image=system",
                                                              "frame=2 image=other",
                                                          }));
}

TEST(CrashKeyLines, EachFieldByItself) {
    struct Case {
        Lines report;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {{R"({"exception":{"type":"EXC_BAD_ACCESS"},"threads":[]})"}, {"No allowlisted crash metadata available"}},
        {{"Exception Type: EXC_WEIRD_THING (SIGSEGV)"}, {"Exception Type: other"}},
        {{"Exception Type: exc_bad_access"}, {"No allowlisted crash metadata available"}},
        {{"Exception Type:\tEXC_CRASH"}, {"Exception Type: crash"}},
        {{" Exception Type: EXC_CRASH"}, {"No allowlisted crash metadata available"}},  // not at the line start
        {{"Exception Codes: 0x0000000000000001, 0x0000000000000000"}, {"Exception Codes: nonzero"}},
        {{"Exception Codes: 0x0, 0"}, {"Exception Codes: zero"}},
        {{"Exception Codes: 0x0000000000000000, -0"}, {"Exception Codes: zero"}},
        {{"Exception Codes: KERN_INVALID_ADDRESS at 0x0000000000000010"}, {"No allowlisted crash metadata available"}},
        {{"Exception Codes: 1, 2, 3, 4, 5"}, {"No allowlisted crash metadata available"}},
        {{"Termination Signal: SIGKILL"}, {"Termination Signal: killed"}},
        {{"Termination Signal: SIGWINCH"}, {"Termination Signal: other"}},
        {{"Termination Signal: Segmentation fault: 11"}, {"No allowlisted crash metadata available"}},
        {{"Termination Reason: Namespace SIGNAL, Code 0xb"},
         {"Termination Namespace: signal", "Termination Code: hex"}},
        {{"Termination Reason: namespace CODESIGNING, code -9"},
         {"Termination Namespace: code_signing", "Termination Code: numeric"}},
        {{"Termination Reason: Namespace SOMETHING_NEW"}, {"Termination Namespace: other"}},
        {{"Crashed Thread: 3  Dispatch queue: com.example"}, {"Crashed Thread: 3"}},
        {{"Crashed Thread: 1", "Thread 1 Crashed:", "not a frame", "0 Tarnwick 0xabc", "1 libfoo.so.2 0x1",
          "Thread 1 crashed with register state", "2 libbar 0x2"},
         {"Crashed Thread: 1", "Thread 1 Crashed:", "frame=0 image=app", "frame=1 image=system"}},
        {{"Crashed Thread: 0", "Thread 0 Crashed:: Dispatch queue: main", "0 Widgets.framework 0x1",
          "Thread 1 name: worker", "1 libc.so.6 0x2"},
         {"Crashed Thread: 0", "Thread 0 Crashed:", "frame=0 image=system"}},
        {{"Crashed Thread: 0", "Thread 0 Crashed:", "0 dyld 0x1", "Binary Images:", "1 libc 0x2"},
         {"Crashed Thread: 0", "Thread 0 Crashed:", "frame=0 image=system"}},
        {{"Crashed Thread: 0", "Thread 0 Crashed:", "nothing here", ""}, {"Crashed Thread: 0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(DiagnosticBundle::crashKeyLines(joined(c.report)), c.expected) << c.report[0];
}

TEST(CrashKeyLines, KeepAtMostThirtyFrames) {
    Lines report = {"Crashed Thread: 2", "Thread 2 Crashed:"};
    for (int i = 0; i < 40; ++i) report.push_back(std::to_string(i) + "   libkernel.so.1   0x00000001a0b2c0dc");
    const auto keyLines = DiagnosticBundle::crashKeyLines(joined(report));
    ASSERT_EQ(keyLines.size(), 32u);
    EXPECT_EQ(keyLines[1], "Thread 2 Crashed:");
    EXPECT_EQ(keyLines[2], "frame=0 image=system");
    EXPECT_EQ(keyLines.back(), "frame=29 image=system");
}

TEST(CrashKeyLines, LineValueTakesTheFirstLineWithThePrefix) {
    const Lines lines = {"Crashed Thread:\t 7 \t", "Crashed Thread: 8", "crashed thread: 9"};
    EXPECT_EQ(DiagnosticBundle::lineValue("Crashed Thread:", lines), "7");
    EXPECT_EQ(DiagnosticBundle::lineValue("Exception Type:", lines), std::nullopt);
    EXPECT_EQ(DiagnosticBundle::imageCategory("TarnWick_tests"), "app");
    EXPECT_EQ(DiagnosticBundle::imageCategory("dyld"), "system");
    EXPECT_EQ(DiagnosticBundle::imageCategory("dyld2"), "other");
    EXPECT_EQ(DiagnosticBundle::exceptionTypeToken("exc_guard"), "guard");
    EXPECT_EQ(DiagnosticBundle::terminationNamespaceToken("codesign"), "code_signing");
}

TEST(CrashReportsSection, ListsTheNewestThreeAndReadsTheNewest) {
    test::TempDir dir;
    writeFile(dir / "tarnwick-1.crash", "Exception Type: EXC_GUARD", std::chrono::hours(4));
    writeFile(dir / "TarnWick-2.CRASH", "Exception Type: EXC_RESOURCE", std::chrono::hours(3));
    writeFile(dir / "old-tarnwik-3.ips", "Exception Type: EXC_BREAKPOINT", std::chrono::hours(2));
    writeFile(dir / "tarnwick-4.crash", kSegvNote, std::chrono::hours(1));
    writeFile(dir / ".tarnwick-5.tmp", "Exception Type: EXC_SYSCALL");
    writeFile(dir / "othertool-6.crash", "Exception Type: EXC_SYSCALL");
    writeFile(dir / "breadcrumbs.log", "");

    const Lines lines = split(DiagnosticBundle::crashReportsSection(dir.path()));
    ASSERT_EQ(lines.size(), 3u + 2u + 10u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind("  Crash " + std::to_string(i + 1) + " (", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].back(), ')');
        EXPECT_GT(lines[i].size(), std::string("  Crash 1 ()").size());
    }
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "  --- Most Recent Crash (key lines) ---");
    EXPECT_EQ(lines[5], "  Exception Type: bad_access");
    EXPECT_EQ(lines.back(), "  frame=2 image=other");
}

TEST(CrashReportsSection, SaysWhatIsMissing) {
    test::TempDir dir;
    EXPECT_EQ(DiagnosticBundle::crashReportsSection(dir / "absent"), "  No crash reports directory found");
    writeFile(dir / "othertool.crash", "Exception Type: EXC_CRASH");
    writeFile(dir / ".tarnwick-hidden.crash", "Exception Type: EXC_CRASH");
    EXPECT_EQ(DiagnosticBundle::crashReportsSection(dir.path()), "  No crash reports found");

    writeFile(dir / "tarnwick-broken.crash", "Exception Type: EXC_CRASH \xff\xfe");
    const Lines lines = split(DiagnosticBundle::crashReportsSection(dir.path()));
    ASSERT_EQ(lines.size(), 1u);  // not UTF-8: listed, not read
    EXPECT_EQ(lines[0].rfind("  Crash 1 (", 0), 0u);
}

TEST(CrashReporter, AFatalSignalLeavesANoteThatTheReportLists) {
    struct Case {
        const char* how;
        int signal;
        Lines keyLines;
    };
    const Case cases[] = {
        {"segv", SIGSEGV,
         {"  Exception Type: bad_access", "  Exception Codes: nonzero", "  Termination Signal: segmentation",
          "  Termination Namespace: signal", "  Termination Code: numeric", "  Crashed Thread: 0",
          "  Thread 0 Crashed:", "  frame=0 image=app"}},
        {"overflow", SIGSEGV,
         {"  Exception Type: bad_access", "  Exception Codes: nonzero", "  Termination Signal: segmentation",
          "  Termination Namespace: signal", "  Termination Code: numeric", "  Crashed Thread: 0",
          "  Thread 0 Crashed:", "  frame=0 image=app"}},
        {"abort-thread", SIGABRT,
         {"  Exception Type: crash", "  Exception Codes: zero", "  Termination Signal: abort",
          "  Termination Namespace: signal", "  Termination Code: numeric", "  Crashed Thread: 2",
          "  Thread 2 Crashed:", "  frame=0 image=system"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        test::TempDir home;
        test::ChildProcess child(home.path(), {"crash", c.how});
        const int status = child.wait();
        // The signal still ends the process.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const fs::path folder = home.path() / "state" / "Diagnostics";
        const Lines lines = split(DiagnosticBundle::crashReportsSection(folder));
        ASSERT_GE(lines.size(), 3u + c.keyLines.size());
        EXPECT_EQ(lines[0].rfind("  Crash 1 (", 0), 0u);
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "  --- Most Recent Crash (key lines) ---");
        const Lines keyLines(lines.begin() + 3, lines.begin() + 3 + static_cast<long>(c.keyLines.size()));
        EXPECT_EQ(keyLines, c.keyLines);
        EXPECT_LE(lines.size(), 3u + 7u + 30u);
        for (std::size_t i = 3 + c.keyLines.size(); i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("  frame=", 0), 0u) << lines[i];
        }
        // Nothing but the note and no half-written temporary file.
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++entries;
            EXPECT_EQ(entry.path().extension(), ".crash");
        }
        EXPECT_EQ(entries, 1u);
    }
}

TEST(CrashReporter, CoreDumpsAreOffEvenWhenTheShellAllowedThem) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &unlimited);  // as `ulimit -c unlimited` leaves it (root may raise it)
        ::prctl(PR_SET_DUMPABLE, 1);
        const bool off = CrashReporter::disableCoreDumps();
        rlimit now{};
        ::getrlimit(RLIMIT_CORE, &now);
        const int code = (off ? 0 : 1) | (::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 2) | (now.rlim_cur == 0 ? 0 : 4);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 not reported off, 2 still dumpable, 4 core limit kept";
}
