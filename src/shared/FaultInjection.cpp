#include "shared/FaultInjection.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

struct Rule {
    FileOperation operation;
    FileFault fault;
    int remaining;  // kUntilDisarmed: no end
    std::string pathPart;
};

std::mutex rulesMutex;
std::vector<Rule> rules;  // under rulesMutex

std::optional<FileOperation> operationNamed(std::string_view name) {
    if (name == "write") return FileOperation::write;
    if (name == "sync") return FileOperation::sync;
    if (name == "rename") return FileOperation::rename;
    if (name == "read") return FileOperation::read;
    if (name == "truncate") return FileOperation::truncate;
    if (name == "space") return FileOperation::freeSpace;
    return std::nullopt;
}

std::optional<FileFault> faultNamed(std::string_view name) {
    if (name == "ENOSPC") return FileFault::noSpace;
    if (name == "EIO") return FileFault::ioError;
    if (name == "short") return FileFault::shortWrite;
    return std::nullopt;
}

std::optional<Rule> parseRule(const std::string& line) {
    std::istringstream words(line);
    std::string operation, fault, count, pathPart;
    if (!(words >> operation >> fault >> count)) return std::nullopt;
    words >> pathPart;
    const auto op = operationNamed(operation);
    const auto kind = faultNamed(fault);
    if (!op || !kind) return std::nullopt;
    int remaining = FaultInjection::kUntilDisarmed;
    if (count != "always") {
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), remaining);
        if (error != std::errc() || end != count.data() + count.size() || remaining <= 0) return std::nullopt;
    }
    return Rule{*op, *kind, remaining, pathPart};
}

std::string controlText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PollingFollower final : public FaultInjection::ControlFileFollower {
public:
    explicit PollingFollower(std::filesystem::path file)
        : thread_([this, file = std::move(file)](std::stop_token stop) { follow(file, stop); }) {}
    ~PollingFollower() override {
        thread_.request_stop();
        thread_.join();
        FaultInjection::disarm();
    }

private:
    void follow(const std::filesystem::path& file, std::stop_token stop) {
        std::optional<std::string> applied;
        std::mutex mutex;
        std::condition_variable_any wake;
        while (!stop.stop_requested()) {
            std::string text = controlText(file);
            if (text != applied) {
                FaultInjection::applyRules(text);
                applied = std::move(text);
            }
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, std::chrono::milliseconds(50), [] { return false; });
        }
    }

    std::jthread thread_;
};

}  // namespace

std::atomic<bool> FaultInjection::armed_{false};

void FaultInjection::failNext(FileOperation operation, FileFault fault, int count, std::string pathPart) {
    if (count == 0) return;
    std::lock_guard lock(rulesMutex);
    rules.push_back({operation, fault, count, std::move(pathPart)});
    armed_.store(true, std::memory_order_relaxed);
}

void FaultInjection::disarm() {
    std::lock_guard lock(rulesMutex);
    rules.clear();
    armed_.store(false, std::memory_order_relaxed);
}

std::optional<FileFault> FaultInjection::takeArmed(FileOperation operation, std::string_view path) {
    std::lock_guard lock(rulesMutex);
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->operation != operation || path.find(it->pathPart) == std::string_view::npos) continue;
        const FileFault fault = it->fault;
        if (it->remaining != kUntilDisarmed && --it->remaining == 0) rules.erase(it);
        armed_.store(!rules.empty(), std::memory_order_relaxed);
        return fault;
    }
    return std::nullopt;
}

int FaultInjection::errorNumber(FileFault fault) { return fault == FileFault::ioError ? EIO : ENOSPC; }

bool FaultInjection::applyRules(std::string_view text) {
    std::vector<Rule> parsed;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto rule = parseRule(line);
        if (!rule) {
            disarm();
            return false;
        }
        parsed.push_back(std::move(*rule));
    }
    std::lock_guard lock(rulesMutex);
    rules = std::move(parsed);
    armed_.store(!rules.empty(), std::memory_order_relaxed);
    return true;
}

std::unique_ptr<FaultInjection::ControlFileFollower> FaultInjection::followControlFile(
    std::filesystem::path controlFile) {
    return std::make_unique<PollingFollower>(std::move(controlFile));
}

}  // namespace tarnwick
