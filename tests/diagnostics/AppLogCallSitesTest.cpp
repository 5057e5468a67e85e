#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/AppLogEventID.hpp"
#include "diagnostics/AppLogField.hpp"
#include "tests/support/AppLogDeclaredKeys.hpp"

// Every event logged under src/ is handed each field its name declares. The
// check reads the sources: at each call of an AppLog entry point it compares
// the keys the event's text id declares with the `Key::` cases written in the
// call, or in the definitions of the field variables the call passes. An event
// handed to a helper that logs it is checked against the keys of the file's
// calls that log an event variable.

using namespace tarnwick;

namespace log_call_sites {

struct Gap {
    std::string file;
    int line = 0;
    std::string event;  // the case name
    std::string key;    // the key's text
    bool operator==(const Gap&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Gap& gap) {
    return out << gap.file << ":" << gap.line << " " << gap.event << " lacks " << gap.key;
}

using EventCases = std::map<std::string, AppLogEventID, std::less<>>;

bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The source with comments and the contents of literals blanked, so nothing
// written in them counts; line breaks stay where they were.
std::string codeOnly(std::string_view source) {
    std::string code(source);
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < code.size(); ++i)
            if (code[i] != '\n') code[i] = ' ';
    };
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (source.substr(i, 2) == "//") {
            const auto end = std::min(source.find('\n', i), source.size());
            blank(i, end);
            i = end;
        } else if (source.substr(i, 2) == "/*") {
            const auto end = std::min(source.find("*/", i + 2), source.size() - 2) + 2;
            blank(i, end);
            i = end;
        } else if (c == 'R' && source.substr(i + 1, 1) == "\"" && (i == 0 || !isIdentifierChar(source[i - 1]))) {
            // R"delimiter( ... )delimiter"
            const auto open = source.find('(', i);
            const std::string close = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
            const auto end = std::min(source.find(close, open), source.size());
            blank(open + 1, end);
            i = end + close.size();
        } else if (c == '"' || (c == '\'' && (i == 0 || !isIdentifierChar(source[i - 1])))) {
            std::size_t j = i + 1;
            while (j < source.size() && source[j] != c && source[j] != '\n') j += source[j] == '\\' ? 2 : 1;
            blank(i + 1, j);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// One identifier of the code; `qualifier` is the identifier before a "::" in
// front of it ("FieldKey" for `AppLog::FieldKey::reason`).
struct Token {
    std::string_view text;
    std::size_t at = 0;
    std::string_view qualifier;
};

std::vector<Token> tokens(std::string_view code) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < code.size()) {
        if (!isIdentifierChar(code[i]) || (code[i] >= '0' && code[i] <= '9')) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < code.size() && isIdentifierChar(code[j])) ++j;
        Token token{code.substr(i, j - i), i, {}};
        if (!out.empty() && i >= 2 && code.substr(i - 2, 2) == "::" &&
            out.back().at + out.back().text.size() == i - 2) {
            token.qualifier = out.back().text;
        }
        out.push_back(token);
        i = j;
    }
    return out;
}

// The position just past the bracket that closes the one at `open`.
std::size_t closing(std::string_view code, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '(' || code[i] == '{' || code[i] == '[') ++depth;
        if (code[i] == ')' || code[i] == '}' || code[i] == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return code.size();
}

// The end of the statement that starts at `from`: its first ";" outside brackets.
std::size_t statementEnd(std::string_view code, std::size_t from) {
    int depth = 0;
    for (std::size_t i = from; i < code.size(); ++i) {
        if (code[i] == '(' || code[i] == '{' || code[i] == '[') ++depth;
        if (code[i] == ')' || code[i] == '}' || code[i] == ']') {
            if (--depth < 0) return i;
        }
        if (code[i] == ';' && depth == 0) return i;
    }
    return code.size();
}

// A key from its case name: snake case, with "Milliseconds" written "ms".
std::optional<AppLogFieldKey> keyFromCaseName(std::string_view name) {
    std::string snake;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            snake += '_';
            snake += char(c - 'A' + 'a');
        } else {
            snake += c;
        }
    }
    for (std::size_t at; (at = snake.find("milliseconds")) != std::string::npos;) snake.replace(at, 12, "ms");
    return appLogFieldKey(snake);
}

bool isKeyQualifier(std::string_view q) { return q == "Key" || q == "FieldKey" || q == "AppLogFieldKey"; }

class SourceFile {
public:
    SourceFile(std::string name, std::string_view source, const EventCases& events)
        : name_(std::move(name)), code_(codeOnly(source)), tokens_(tokens(code_)), events_(events) {}

    std::vector<Gap> gaps(std::size_t* eventReferences = nullptr) const {
        struct Call {
            std::size_t begin, end;
            bool namesEvent = false;
        };
        std::vector<Call> calls;
        for (std::size_t t = 0; t < tokens_.size(); ++t) {
            const Token& token = tokens_[t];
            if (token.qualifier != "AppLog") continue;
            if (token.text != "info" && token.text != "warning" && token.text != "error" &&
                token.text != "captureInfo")
                continue;
            std::size_t open = token.at + token.text.size();
            while (open < code_.size() && code_[open] == ' ') ++open;
            if (open >= code_.size() || code_[open] != '(') continue;
            calls.push_back({token.at, closing(code_, open)});
        }
        struct Reference {
            std::size_t at;
            std::string_view caseName;
            AppLogEventID event;
        };
        std::vector<Reference> references;
        for (const Token& token : tokens_) {
            if (token.qualifier.empty()) continue;
            if (const auto it = events_.find(token.text); it != events_.end())
                references.push_back({token.at, token.text, it->second});
        }
        for (auto& call : calls) {
            for (const auto& reference : references)
                call.namesEvent = call.namesEvent || (reference.at > call.begin && reference.at < call.end);
        }
        // What the helpers that log an event handed to them pass.
        std::set<AppLogFieldKey> helperKeys;
        for (const auto& call : calls) {
            if (!call.namesEvent) helperKeys.merge(keysPassed(call.begin, call.end));
        }

        std::vector<Gap> found;
        for (const auto& reference : references) {
            std::set<AppLogFieldKey> passed;
            const Call* innermost = nullptr;
            for (const auto& call : calls) {
                if (reference.at > call.begin && reference.at < call.end &&
                    (!innermost || call.begin > innermost->begin))
                    innermost = &call;
            }
            if (innermost) {
                passed = keysPassed(innermost->begin, innermost->end);
            } else {
                passed = helperKeys;
                passed.merge(keysPassed(statementStart(reference.at), statementEnd(code_, reference.at)));
            }
            for (const AppLogFieldKey key : test::declaredKeys(reference.event)) {
                if (!passed.contains(key))
                    found.push_back({name_, lineOf(reference.at), std::string(reference.caseName),
                                     std::string(rawValue(key))});
            }
        }
        if (eventReferences) *eventReferences = references.size();
        return found;
    }

private:
    // The keys named between `begin` and `end`, and in the definitions of the
    // variables used there: `name = ...`, `name{...}`, `name.push_back(...)`.
    std::set<AppLogFieldKey> keysPassed(std::size_t begin, std::size_t end) const {
        std::set<AppLogFieldKey> keys = keysNamed(begin, end);
        std::set<std::string_view> variables;
        for (const Token& token : tokens_) {
            if (token.at >= begin && token.at < end && token.qualifier.empty() && token.text[0] >= 'a' &&
                token.text[0] <= 'z')
                variables.insert(token.text);
        }
        for (const Token& token : tokens_) {
            if (!token.qualifier.empty() || !variables.contains(token.text)) continue;
            std::size_t next = token.at + token.text.size();
            while (next < code_.size() && code_[next] == ' ') ++next;
            const std::string_view rest = std::string_view(code_).substr(next);
            const bool defines = (rest.starts_with("=") && !rest.starts_with("==")) || rest.starts_with("{") ||
                                 rest.starts_with(".push_back(") || rest.starts_with(".emplace_back(");
            if (defines) keys.merge(keysNamed(token.at, statementEnd(code_, next)));
        }
        return keys;
    }

    std::set<AppLogFieldKey> keysNamed(std::size_t begin, std::size_t end) const {
        std::set<AppLogFieldKey> keys;
        for (const Token& token : tokens_) {
            if (token.at < begin || token.at >= end || !isKeyQualifier(token.qualifier)) continue;
            if (const auto key = keyFromCaseName(token.text)) keys.insert(*key);
        }
        return keys;
    }

    std::size_t statementStart(std::size_t at) const {
        const auto start = code_.find_last_of(";{}", at);
        return start == std::string::npos ? 0 : start + 1;
    }

    int lineOf(std::size_t at) const {
        return 1 + static_cast<int>(std::count(code_.begin(), code_.begin() + std::ptrdiff_t(at), '\n'));
    }

    std::string name_;
    std::string code_;
    std::vector<Token> tokens_;
    const EventCases& events_;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The events by case name, read from the enumeration's "caseName = raw," lines.
EventCases eventCases() {
    const std::string header = readFile(std::filesystem::path(TARNWICK_SOURCE_DIR) / "diagnostics/AppLogEventID.hpp");
    EventCases cases;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find(" = ");
        if (equals == std::string::npos || !line.ends_with(",")) continue;
        const auto begin = line.find_first_not_of(' ');
        const std::string name = line.substr(begin, equals - begin);
        const int raw = std::stoi(line.substr(equals + 3));
        cases.emplace(name, static_cast<AppLogEventID>(raw));
    }
    return cases;
}

const EventCases& allEventCases() {
    static const EventCases cases = eventCases();
    return cases;
}

}  // namespace log_call_sites

using log_call_sites::Gap;
using log_call_sites::SourceFile;

TEST(AppLogCallSites, FindsTheFieldsACallLeavesOut) {
    // The keyboard's slow refresh declares total_ms and reason.
    const std::string event = "keyboardTabKeyboardRefreshSlowTotalMsReason";
    const std::string logged = "AppLog::EventID::" + event;
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> missing;
    };
    const std::vector<Case> cases = {
        {"both in the call",
         "AppLog::error(" + logged +
             ", {Field::integer(Key::totalMilliseconds, ms), Field::name(AppLog::FieldKey::reason, r)});",
         {}},
        {"no fields", "AppLog::error(" + logged + ");", {"total_ms", "reason"}},
        {"one left out", "AppLog::info(" + logged + ", {Field::integer(Key::totalMilliseconds, ms)});", {"reason"}},
        {"a key in a comment or a literal counts for nothing",
         "AppLog::info(" + logged + ", /* Key::reason */ {Field::integer(Key::totalMilliseconds, ms)}); // Key::reason\n"
             "const char* text = \"Key::reason\";",
         {"reason"}},
        {"a field variable",
         "const AppLog::Field reasonField = AppLog::Field::name(Key::reason, r);\n"
         "const auto total = [&] { return Field::integer(Key::totalMilliseconds, ms()); };\n"
         "AppLog::error(" + logged + ", {reasonField, total()});",
         {}},
        {"a vector of fields",
         "std::vector<AppLog::Field> fields;\nfields.push_back(Field::name(Key::reason, r));\n"
         "AppLog::error(" + logged + ", fields);",
         {"total_ms"}},
        {"one of two events in a call",
         "AppLog::info(slow ? " + logged + " : AppLog::EventID::keyboardTabKeyboardRefreshFailedReason,\n"
             "             {Field::name(Key::reason, r)});",
         {"total_ms"}},
        {"an event handed to a helper",
         "void logIt(AppLog::EventID e) { AppLog::info(e, {Field::name(Key::reason, r)}); }\n"
         "void run() { logIt(" + logged + "); }",
         {"total_ms"}},
    };
    for (const auto& c : cases) {
        std::vector<Gap> expected;
        const int line = 1 + int(std::count(c.source.begin(), c.source.begin() + std::ptrdiff_t(c.source.find(logged)), '\n'));
        for (const auto& key : c.missing) expected.push_back({"fixture.cpp", line, event, key});
        EXPECT_EQ(SourceFile("fixture.cpp", c.source, log_call_sites::allEventCases()).gaps(), expected) << c.name;
    }
}

TEST(AppLogCallSites, EveryLoggedEventIsGivenEachFieldItsNameDeclares) {
    // Slug words that read as a key but carry no value at their call: each
    // event and key, and why.
    const std::set<std::pair<std::string, std::string>> justified = {
        // "source file": none was selected, and a file is never logged.
        {"settingsTabImportRequestedWithoutASelectedSourceFile", "source"},
        // "top cards": the read of the cards failed.
        {"insightsTabFailedLoadingMaterializedTopCards", "cards"},
        {"insightsTabFailedLoadingTopInsightCards", "cards"},
        // The result is "match" or "drift", no token word; drift_count says which.
        {"insightUnlockSchedulerInsightUnlockShadowCompareResultDriftCountBaselineShadow", "result"},
        // "bundle id": the updater's bundle identifier, a text.
        {"updaterControllerUpdaterCachePrepareInitFailedBundleId", "id"},
        // "special keys": printed as special_key_count.
        {"keypressSoundEngineKeypresssoundenginePreloadedPackDefaultDownUpSpecialKeysKeyupFormat", "keys"},
        // A failed planner call: no token word means failure; the error fields say it.
        {"curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceId", "result"},
        {"curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceId2", "result"},
        // "without row id", "missing ... id": the event is that there is none.
        {"focusSessionWriterFocusSessionInsertCompletedWithoutRowId", "id"},
        {"classificationPipelineClassificationpipelineFinalizeMissingCanonicalWordeventId", "id"},
    };
    const auto& events = log_call_sites::allEventCases();
    ASSERT_EQ(events.size(), kAllAppLogEventIDs.size());

    std::vector<Gap> gaps;
    std::size_t references = 0;
    const std::filesystem::path root(TARNWICK_SOURCE_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".hpp") continue;
        if (path.stem() == "AppLogEventID") continue;  // the table of every event
        std::size_t inFile = 0;
        for (auto& gap : SourceFile(path.lexically_relative(root).string(), log_call_sites::readFile(path), events)
                             .gaps(&inFile))
            gaps.push_back(std::move(gap));
        references += inFile;
    }
    // The sources were read: most events are logged somewhere.
    EXPECT_GT(references, kAllAppLogEventIDs.size() / 2);

    std::set<std::pair<std::string, std::string>> used;
    for (const auto& gap : gaps) {
        if (justified.contains({gap.event, gap.key})) {
            used.insert({gap.event, gap.key});
            continue;
        }
        ADD_FAILURE() << gap;
    }
    for (const auto& exception : justified) {
        EXPECT_TRUE(used.contains(exception)) << exception.first << " " << exception.second
                                              << " is given now: drop it from the list";
    }
}
