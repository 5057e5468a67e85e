#include "classification/ErrorClassifier.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "models/db/Statement.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

using Characters = ErrorClassifier::Characters;
using ErrorType = ErrorClassifier::ErrorType;
using EditOp = ErrorClassifier::EditOp;

constexpr const auto& kRawValues = EnumRawValues<ErrorType>::texts;

// Canonical equivalence of two characters.
bool equivalent(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (text::isAscii(a) && text::isAscii(b)) return false;
    return text::composed(a) == text::composed(b);
}

Characters prefix(const Characters& chars, std::size_t count) {
    return Characters(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(std::min(count, chars.size())));
}

std::size_t occurrences(const Characters& chars, const std::string& c) {
    return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [&](const auto& x) { return equivalent(x, c); }));
}

bool isAnticipation(const std::string& c, int s, const Characters& f, const std::optional<Characters>& lookahead) {
    if (!lookahead || lookahead->empty()) return false;
    const std::size_t head = std::min<std::size_t>(3, lookahead->size());
    const bool inLookahead =
        std::any_of(lookahead->begin(), lookahead->begin() + static_cast<std::ptrdiff_t>(head),
                    [&](const auto& x) { return equivalent(x, c); });
    if (!inLookahead) return false;
    const int from = std::max(s - 1, 0);
    const int to = std::min(s + 1, static_cast<int>(f.size()) - 1);
    for (int i = from; i <= to; ++i) {
        if (equivalent(f[static_cast<std::size_t>(i)], c)) return false;
    }
    return true;
}

// Slashes escaped the way the stored JSON has always had them.
std::string escapedSolidus(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string_view ErrorClassifier::rawValue(ErrorType type) { return kRawValues[static_cast<std::size_t>(type)]; }

std::optional<ErrorType> ErrorClassifier::fromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == text) return allCases[i];
    }
    return std::nullopt;
}

std::optional<ErrorType> ErrorClassifier::fromDatabaseValue(const Statement& row, int column) {
    switch (row.columnType(column)) {
    case Statement::ValueType::text:
        return fromRawValue(row.columnText(column));
    case Statement::ValueType::blob: {
        const auto blob = row.columnBlob(column);
        return fromRawValue(std::string(blob.begin(), blob.end()));
    }
    default:
        return std::nullopt;
    }
}

Characters ErrorClassifier::normalised(const Characters& characters) {
    std::string joined;
    for (const auto& c : characters) joined += c;
    return text::characters(text::lowercased(text::composed(joined)));
}

std::vector<ErrorType> ErrorClassifier::classify(const Characters& typed, const Characters& intended,
                                                 const std::optional<Characters>& lookahead,
                                                 ClassificationSignal signal) {
    const Characters a = normalised(typed);
    const Characters f = normalised(intended);
    if (f.empty() || a.empty() || a == f || f.size() == 1) return {};
    if (isAbandonment(a, f)) return {ErrorType::abandonment};
    if (signal.any()) return {ErrorType::autocompleteReplacement};

    const int d = levenshteinDistance(a, f);
    const int n = static_cast<int>(f.size());
    const bool tooDifferent = n >= 6 ? d > n / 2 : d >= 4;
    if (tooDifferent) return {a.front() == f.front() ? ErrorType::unknown : ErrorType::autocompleteReplacement};
    return errorTypes(editOperations(a, f), a, f, lookahead);
}

int ErrorClassifier::levenshteinDistance(const Characters& x, const Characters& y) {
    if (x.empty()) return static_cast<int>(y.size());
    if (y.empty()) return static_cast<int>(x.size());
    std::vector<int> previous(y.size() + 1), current(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= x.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const int cost = equivalent(x[i - 1], y[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j - 1] + cost, current[j - 1] + 1, previous[j] + 1});
        }
        std::swap(previous, current);
    }
    return previous[y.size()];
}

bool ErrorClassifier::isAbandonment(const Characters& a, const Characters& f) {
    if (f.size() <= a.size() || a.empty()) return false;
    const Characters p = prefix(f, a.size());
    if (!(a == p || levenshteinDistance(a, p) < 2)) return false;
    if (f.size() - a.size() > 2) return true;
    return levenshteinDistance(a, f) > 1;
}

std::vector<EditOp> ErrorClassifier::editOperations(const Characters& a, const Characters& f) {
    const std::size_t m = a.size(), n = f.size();
    std::vector<std::vector<int>> d(m + 1, std::vector<int>(n + 1));
    for (std::size_t i = 0; i <= m; ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= n; ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= m; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            d[i][j] = equivalent(a[i - 1], f[j - 1]) ? d[i - 1][j - 1]
                                                     : 1 + std::min({d[i - 1][j - 1], d[i][j - 1], d[i - 1][j]});
        }
    }
    std::vector<EditOp> ops;
    std::size_t i = m, j = n;
    while (i >= 1 || j >= 1) {
        const int si = static_cast<int>(i) - 1, tj = static_cast<int>(j) - 1;
        if (i >= 1 && j >= 1 && equivalent(a[i - 1], f[j - 1])) {
            ops.push_back({EditOp::Kind::match, si, tj});
            --i, --j;
        } else if (i >= 1 && j >= 1 && d[i][j] == d[i - 1][j - 1] + 1) {
            ops.push_back({EditOp::Kind::substitute, si, tj});
            --i, --j;
        } else if (i >= 1 && d[i][j] == d[i - 1][j] + 1) {
            ops.push_back({EditOp::Kind::insert, si, static_cast<int>(j)});
            --i;
        } else if (j >= 1 && d[i][j] == d[i][j - 1] + 1) {
            ops.push_back({EditOp::Kind::remove, static_cast<int>(i), tj});
            --j;
        } else {
            break;
        }
    }
    std::reverse(ops.begin(), ops.end());
    return ops;
}

std::vector<ErrorType> ErrorClassifier::errorTypes(const std::vector<EditOp>& operations, const Characters& a,
                                                   const Characters& f, const std::optional<Characters>& lookahead) {
    std::vector<ErrorType> types;
    const int aLength = static_cast<int>(a.size()), fLength = static_cast<int>(f.size());
    bool skip = false;
    for (std::size_t k = 0; k < operations.size(); ++k) {
        if (skip) {
            skip = false;
            continue;
        }
        const EditOp& op = operations[k];
        switch (op.kind) {
        case EditOp::Kind::match:
            break;
        case EditOp::Kind::remove:
            types.push_back(ErrorType::omission);
            break;
        case EditOp::Kind::substitute: {
            const int s = op.sourceIndex;
            const auto& a0 = a[static_cast<std::size_t>(s)];
            if (k + 1 < operations.size() && operations[k + 1].kind == EditOp::Kind::substitute &&
                operations[k + 1].sourceIndex == s + 1 && s + 1 < aLength && s + 1 < fLength) {
                const auto& a1 = a[static_cast<std::size_t>(s + 1)];
                if (equivalent(a0, f[static_cast<std::size_t>(s + 1)]) && equivalent(a1, f[static_cast<std::size_t>(s)])) {
                    types.push_back(ErrorType::transposition);
                    skip = true;
                    break;
                }
            }
            types.push_back(isAnticipation(a0, s, f, lookahead) ? ErrorType::anticipation : ErrorType::substitution);
            break;
        }
        case EditOp::Kind::insert: {
            const int s = op.sourceIndex, t = op.targetIndex;
            const auto& c = a[static_cast<std::size_t>(s)];
            if (t < fLength && equivalent(f[static_cast<std::size_t>(t)], c) && occurrences(f, c) == 1) {
                types.push_back(ErrorType::doubledKey);
            } else {
                types.push_back(isAnticipation(c, s, f, lookahead) ? ErrorType::anticipation : ErrorType::insertion);
            }
            break;
        }
        }
    }
    return types;
}

std::optional<ErrorDetails> computeErrorDetails(const Characters& typed, const Characters& intended,
                                                const std::vector<ErrorType>& errorTypes) {
    const auto holds = [&](ErrorType t) { return std::find(errorTypes.begin(), errorTypes.end(), t) != errorTypes.end(); };
    const bool positional = std::any_of(errorTypes.begin(), errorTypes.end(), [](ErrorType t) {
        return t != ErrorType::abandonment && t != ErrorType::autocompleteReplacement && t != ErrorType::unknown;
    });
    if (!positional) return std::nullopt;

    const std::size_t m = std::min(typed.size(), intended.size());
    if (holds(ErrorType::transposition) && m >= 2) {
        for (std::size_t p = 0; p + 1 < m; ++p) {
            if (!equivalent(typed[p], intended[p]) && !equivalent(typed[p + 1], intended[p + 1]) &&
                equivalent(typed[p], intended[p + 1]) && equivalent(typed[p + 1], intended[p])) {
                return ErrorDetails{{static_cast<int>(p), static_cast<int>(p + 1)},
                                    {typed[p], typed[p + 1]},
                                    {intended[p], intended[p + 1]}};
            }
        }
    }
    ErrorDetails details;
    for (std::size_t p = 0; p < m; ++p) {
        if (equivalent(typed[p], intended[p])) continue;
        details.positions.push_back(static_cast<int>(p));
        details.errorKeys.push_back(typed[p]);
        details.intendedKeys.push_back(intended[p]);
    }
    if (details.positions.empty() && typed.size() > intended.size()) {
        details.positions.push_back(static_cast<int>(m));
        details.errorKeys.push_back(typed[m]);
    } else if (details.positions.empty() && intended.size() > typed.size()) {
        details.positions.push_back(static_cast<int>(m));
        details.errorKeys.push_back(intended[m]);
        details.intendedKeys.push_back(intended[m]);
    }
    if (details.positions.empty()) return std::nullopt;
    return details;
}

std::string errorTypesJson(const std::vector<ErrorType>& types) {
    nlohmann::json array = nlohmann::json::array();
    for (ErrorType t : types) array.push_back(std::string(ErrorClassifier::rawValue(t)));
    return escapedSolidus(array.dump());
}

std::string integersJson(const std::vector<int>& values) { return nlohmann::json(values).dump(); }

std::string stringsJson(const std::vector<std::string>& values) {
    return escapedSolidus(nlohmann::json(values).dump());
}

}  // namespace tarnwick
