#include "diagnostics/CrashReporter.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "diagnostics/DiagnosticsJournal.hpp"

namespace tarnwick {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Prepared at install; read by the handler.
char folderPath[PATH_MAX];
std::size_t folderLength = 0;
struct sigaction previousActions[std::size(kFatalSignals)];
alignas(16) char alternateStack[64 * 1024];
std::atomic<bool> installed{false};
// 0 idle, 1 a thread is writing its note, 2 written.
std::atomic<int> crashState{0};

// Text built without allocation or locale: everything snprintf is not allowed to do here.
class NoteBuffer {
public:
    void append(const char* text) { append(text, std::strlen(text)); }
    void append(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length && size_ < sizeof data_; ++i) data_[size_++] = text[i];
    }
    void appendDecimal(long long value) {
        char digits[24];
        int count = 0;
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) append("-");
        while (count > 0) append(&digits[--count], 1);
    }
    void appendHex16(std::uintptr_t value) {
        char digits[19] = "0x";
        for (int i = 0; i < 16; ++i) digits[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
        append(digits, 18);
    }
    // An image name as the crash-report reader's frame pattern takes it.
    void appendImageName(const char* path) {
        const char* name = std::strrchr(path, '/');
        name = name ? name + 1 : path;
        std::size_t written = 0;
        for (; *name && written < 80; ++name, ++written) {
            const char c = *name;
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '.' || c == '-';
            append(allowed ? &c : "_", 1);
        }
        if (written == 0) append("???");
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char data_[24 * 1024];
    std::size_t size_ = 0;
};

NoteBuffer note;  // one crash is noted per process

const char* exceptionTypeName(int signal) {
    switch (signal) {
        case SIGSEGV: return "EXC_BAD_ACCESS (SIGSEGV)";
        case SIGBUS: return "EXC_BAD_ACCESS (SIGBUS)";
        case SIGILL: return "EXC_BAD_INSTRUCTION (SIGILL)";
        case SIGFPE: return "EXC_ARITHMETIC (SIGFPE)";
        default: return "EXC_CRASH (SIGABRT)";
    }
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        default: return "SIGABRT";
    }
}

long currentThreadID() { return syscall(SYS_gettid); }

// The crashed thread's number: 0 for the main thread, otherwise its place
// among the process's other threads by thread id.
long crashedThreadNumber() {
    const long self = currentThreadID();
    const long process = getpid();
    if (self == process) return 0;
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    long number = 1;
    alignas(8) char entries[4096];
    for (;;) {
        const long length = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (length <= 0) break;
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
            long id = 0;
            bool numeric = entry->d_name[0] != '\0';
            for (const char* c = entry->d_name; *c; ++c) {
                if (*c < '0' || *c > '9') numeric = false;
                else id = id * 10 + (*c - '0');
            }
            if (numeric && id != process && id < self) ++number;
            offset += entry->d_reclen;
        }
    }
    close(fd);
    return number;
}

std::uintptr_t interruptedInstruction(void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void appendFrames(long threadNumber, void* context) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Skip the handler's own frames: start at the interrupted instruction.
    int first = 0;
    const std::uintptr_t pc = context ? interruptedInstruction(context) : 0;
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    note.append("Thread ");
    note.appendDecimal(threadNumber);
    note.append(" Crashed:\n");
    for (int i = first; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        Dl_info info{};
        const bool found = dladdr(frames[i], &info) != 0;
        note.appendDecimal(i - first);
        note.append("   ");
        note.appendImageName(found && info.dli_fname && info.dli_fname[0] ? info.dli_fname
                                                                           : program_invocation_short_name);
        note.append("   ");
        note.appendHex16(address);
        if (found && info.dli_sname && info.dli_saddr) {
            note.append(" ");
            note.append(info.dli_sname);
            note.append(" + ");
            note.appendDecimal(static_cast<long long>(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr)));
        } else if (found && info.dli_fbase) {
            note.append(" + ");
            note.appendDecimal(static_cast<long long>(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
        }
        note.append("\n");
    }
    note.append("\n");
}

void buildNote(int signal, const siginfo_t* info, void* context) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long threadNumber = crashedThreadNumber();

    note.append("Process: ");
    note.append(program_invocation_short_name);
    note.append(" [");
    note.appendDecimal(getpid());
    note.append("]\nTime: ");
    note.appendDecimal(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
    note.append(" ms since 1970\n\nException Type:  ");
    note.append(exceptionTypeName(signal));
    note.append("\nException Codes: ");
    if (info && info->si_code > 0) {  // raised by the kernel for a faulting instruction
        note.appendDecimal(info->si_code);
        note.append(", ");
        note.appendHex16(reinterpret_cast<std::uintptr_t>(info->si_addr));
    } else {
        note.append("0x0000000000000000, 0x0000000000000000");
    }
    note.append("\nTermination Signal: ");
    note.append(signalName(signal));
    note.append("\nTermination Reason: Namespace SIGNAL, Code ");
    note.appendDecimal(signal);
    note.append("\nCrashed Thread: ");
    note.appendDecimal(threadNumber);
    note.append("\n\n");
    appendFrames(threadNumber, context);
}

// Writes "<folder>/.tarnwick-<ms>-<pid>.tmp" and renames it to
// "<folder>/tarnwick-<ms>-<pid>.crash" once complete, so that a half-written
// note is never read.
bool writeNote(int signal, const siginfo_t* info, void* context) {
    buildNote(signal, info, context);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char stem[64];
    std::size_t stemLength = 0;
    auto appendStem = [&](const char* text) {
        while (*text && stemLength + 1 < sizeof stem) stem[stemLength++] = *text++;
    };
    auto appendStemNumber = [&](long long value) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0 && stemLength + 1 < sizeof stem) stem[stemLength++] = digits[--count];
    };
    appendStem("tarnwick-");
    appendStemNumber(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
    appendStem("-");
    appendStemNumber(getpid());
    stem[stemLength] = '\0';

    char temporary[PATH_MAX + 80];
    char finalPath[PATH_MAX + 80];
    std::size_t t = 0, f = 0;
    auto put = [](char* out, std::size_t& at, const char* text) {
        while (*text && at + 1 < PATH_MAX + 80) out[at++] = *text++;
        out[at] = '\0';
    };
    std::memcpy(temporary, folderPath, folderLength);
    std::memcpy(finalPath, folderPath, folderLength);
    t = f = folderLength;
    put(temporary, t, "/.");
    put(temporary, t, stem);
    put(temporary, t, ".tmp");
    put(finalPath, f, "/");
    put(finalPath, f, stem);
    put(finalPath, f, ".crash");

    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* bytes = note.data();
    std::size_t remaining = note.size();
    while (remaining > 0) {
        const ssize_t written = write(fd, bytes, remaining);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        remaining -= static_cast<std::size_t>(written);
    }
    fsync(fd);
    close(fd);
    if (remaining > 0 || rename(temporary, finalPath) != 0) {
        unlink(temporary);
        return false;
    }
    return true;
}

std::size_t signalIndex(int signal) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] == signal) return i;
    }
    return 0;
}

void handleFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    int expected = 0;
    if (crashState.compare_exchange_strong(expected, 1)) {
        writeNote(signal, info, context);
        crashState.store(2);
    } else {
        // Another thread is writing the note: give it up to two seconds.
        for (int i = 0; i < 200 && crashState.load() == 1; ++i) {
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    // End as the process would have without us: the previous action (the
    // default unless someone else had a handler), then the signal again.
    struct sigaction previous = previousActions[signalIndex(signal)];
    if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
    sigaction(signal, &previous, nullptr);
    errno = savedErrno;
    raise(signal);
}

}  // namespace

bool CrashReporter::install(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = std::filesystem::absolute(folder, ec).string();
    if (ec || path.empty() || path.size() >= sizeof folderPath) return false;
    if (installed.exchange(true)) return false;
    std::memcpy(folderPath, path.c_str(), path.size() + 1);
    folderLength = path.size();

    // backtrace loads its unwinder on first use; do that now, not in the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = handleFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kFatalSignals[i], &action, &previousActions[i]);
    }
    return true;
}

bool CrashReporter::install() { return install(DiagnosticsJournal::defaultFolder()); }

bool CrashReporter::debuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    }
    return false;
}

bool CrashReporter::disableCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // A core piped to a handler ignores RLIMIT_CORE; only "not dumpable" stops it.
    if (debuggerAttached()) return false;
    return ::prctl(PR_SET_DUMPABLE, 0) == 0;
}

}  // namespace tarnwick
