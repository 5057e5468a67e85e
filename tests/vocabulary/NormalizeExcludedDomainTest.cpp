#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick {
namespace {

TEST(NormalizeExcludedDomainTest, CanonicalFormsAndRefusals) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        // bare hosts
        {"  WWW.Example.COM. \n", "example.com"},
        {"example.com", "example.com"},
        {"localhost", "localhost"},
        {"www.", "www"},  // the dot goes first, so nothing is left to strip "www." from
        {"..example.com..", "example.com"},
        {"bücher.de", "bücher.de"},
        {"ÉCOLE.fr", "école.fr"},
        // addresses with a scheme, a path, a query or a fragment
        {"https://www.example.com/path?q=1", "example.com"},
        {"//www.example.com/path?q=1", "example.com"},
        {"example.com/some/path", "example.com"},
        {"example.com#fragment", "example.com"},
        {"example.com?q", "example.com"},
        {"HTTPS://user:pw@Example.com:8443/x", "example.com"},
        {"chrome://settings", "settings"},  // hosts of URLs skip the validity test
        {"http://[::1]:8080/", "[::1]"},
        {"https://", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"https://./", std::nullopt},
        // user names, ports and IPv6 literals
        {"user@example.com:8080", "example.com"},
        {"a@b@example.com", "example.com"},
        {"example.com:", "example.com"},
        {"[::1]:80", "[::1]:80"},
        {"[2001:db8::1]", "[2001:db8::1]"},
        // refused
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"...", std::nullopt},
        {"@", std::nullopt},
        {"/", std::nullopt},
        {"-", std::nullopt},
        {"not a domain", std::nullopt},
        {"chrome", std::nullopt},
        {"About", std::nullopt},
        {"https", std::nullopt},
        {"moz-extension", std::nullopt},
        {"www.safari", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeExcludedDomain(c.input), c.expected) << '"' << c.input << '"';
}

}  // namespace
}  // namespace tarnwick
