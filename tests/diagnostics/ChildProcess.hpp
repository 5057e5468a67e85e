#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarnwick::test {

// The diagnostics helper program run as a child process, with its standard
// output on a pipe and `TARNWICK_HOME` set to `home`.
class ChildProcess {
public:
    ChildProcess(const std::string& home, std::vector<std::string> arguments) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);

        arguments.insert(arguments.begin(), TARNWICK_DIAGNOSTICS_CHILD);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        std::vector<std::string> environment = {"TARNWICK_HOME=" + home};
        for (char** variable = environ; *variable; ++variable) {
            if (std::string(*variable).rfind("TARNWICK_HOME=", 0) != 0) environment.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);

        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (error != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start " + arguments.front());
        }
        output_ = ::fdopen(fds[0], "r");
    }

    ~ChildProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (output_) std::fclose(output_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the child printed, without its line end; empty at the end.
    std::string readLine() {
        char buffer[512];
        if (!std::fgets(buffer, sizeof buffer, output_)) return "";
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    void kill(int signal) { ::kill(pid_, signal); }

    // The wait status.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* output_ = nullptr;
};

}  // namespace tarnwick::test
