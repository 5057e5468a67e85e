// The small rule sets of capture: typing domains, key rollover, excluded
// domains and their readings.
#include <gtest/gtest.h>

#include "capture/ExcludedDomainProbe.hpp"
#include "capture/RolloverTracker.hpp"
#include "vocabulary/NormalizeExcludedDomain.hpp"
#include "platform/FocusedElement.hpp"
#include "vocabulary/TypingDomainClassifier.hpp"

namespace tarnwick::test {
namespace {

TEST(TypingDomainClassifierTest, CodeLikeWords) {
    for (const char* word : {"foo_bar", "path/to", "-v", "x=1", "getValue", "f(x)", "éCole"})
        EXPECT_TRUE(TypingDomainClassifier::isCodeLike(word)) << word;
    for (const char* word : {"-", "Hello", "hello", "", "don't"}) EXPECT_FALSE(TypingDomainClassifier::isCodeLike(word)) << word;
}

TEST(TypingDomainClassifierTest, DefaultsHintsAndTheWindow) {
    TypingDomainClassifier c;
    const std::optional<std::string> terminal = "com.apple.Terminal";
    EXPECT_EQ(c.classify(terminal, "make", std::nullopt), TypingDomain::terminal);
    EXPECT_EQ(c.classify(terminal, "make", true), TypingDomain::prose);
    EXPECT_EQ(c.classify(std::string("com.tarnwick.drill"), "word", true), TypingDomain::unknown);
    EXPECT_EQ(c.windowSizeForTesting(), 2u);  // the drill word is not kept

    TypingDomainClassifier window;
    const std::optional<std::string> app = "org.example.editor";
    for (int i = 0; i < 15; ++i) window.classify(app, "plainword", std::nullopt);
    for (int i = 0; i < 4; ++i) window.classify(app, "a_b", std::nullopt);
    EXPECT_EQ(window.classify(app, "x_y", std::nullopt), TypingDomain::code);     // 5 of 20
    TypingDomainClassifier four;
    for (int i = 0; i < 16; ++i) four.classify(app, "plainword", std::nullopt);
    for (int i = 0; i < 3; ++i) four.classify(app, "a_b", std::nullopt);
    EXPECT_EQ(four.classify(app, "c_d", std::nullopt), TypingDomain::code);  // the word itself is code-like
    EXPECT_EQ(four.classify(app, "another", std::nullopt), TypingDomain::prose);  // 4 of 20: by length
    window.setCurrentApp(std::string("other"));
    EXPECT_EQ(window.windowSizeForTesting(), 0u);

    TypingDomainClassifier even;
    for (const char* w : {"abcd", "abcde", "abcd", "abcde"}) even.classify(app, w, std::nullopt);
    EXPECT_EQ(even.classify(app, "abcd_", std::nullopt), TypingDomain::code);
    TypingDomainClassifier average;
    for (const char* w : {"abcd", "abcde", "abcd", "abcde"}) average.classify(app, w, std::nullopt);
    EXPECT_EQ(average.classify(app, "abcd", std::nullopt), TypingDomain::chat);  // 4.4
    TypingDomainClassifier exact;
    for (const char* w : {"abcd", "abcde", "abcd", "abcde"}) exact.classify(app, w, std::nullopt);
    EXPECT_EQ(exact.classify(app, "abcde", std::nullopt), TypingDomain::prose);  // 4.6
}

TEST(RolloverTrackerTest, CountsKeysThatGoDownWhileThePreviousIsHeld) {
    constexpr std::uint64_t ms = 1'000'000;
    RolloverTracker held;
    held.recordKeyDown(0, 0, 0);
    held.recordKeyDown(11, 0, 50 * ms);
    EXPECT_EQ(held.totalBigramCount, 2);
    EXPECT_EQ(held.rolloverCount, 1);
    RolloverTracker slow;
    slow.recordKeyDown(0, 0, 0);
    slow.recordKeyDown(11, 0, 90 * ms);
    EXPECT_EQ(slow.rolloverCount, 0);
    RolloverTracker released;
    released.recordKeyDown(0, 0, 0);
    released.recordKeyUp(0, 10 * ms);
    released.recordKeyDown(11, 0, 20 * ms);
    EXPECT_EQ(released.rolloverCount, 0);
    RolloverTracker ignored;
    ignored.recordKeyDown(56, 0, 0);            // Shift itself
    ignored.recordKeyDown(8, 0x100000, 1 * ms);  // Command-C
    EXPECT_EQ(ignored.totalBigramCount, 0);
    ignored.recordKeyDown(0, 0, 2 * ms);
    ignored.observeCharacter(" ");
    ignored.recordKeyDown(11, 0, 3 * ms);
    EXPECT_EQ(ignored.rolloverCount, 0);
}

TEST(ExcludedDomainRulesTest, NormalisationAndMatching) {
    EXPECT_EQ(normalizeExcludedDomain("  Mail.Example.COM "), "mail.example.com");
    EXPECT_EQ(normalizeExcludedDomain("https://user@Example.com:8443/x?y"), "example.com");
    EXPECT_EQ(normalizeExcludedDomain("example.com/path#frag"), "example.com");
    EXPECT_EQ(normalizeExcludedDomain("[::1]:80"), "[::1]:80");
    EXPECT_EQ(normalizeExcludedDomain("not a domain"), std::nullopt);
    EXPECT_EQ(normalizeExcludedDomain("  "), std::nullopt);
    const std::set<std::string> domains{"example.com"};
    EXPECT_TRUE(ExcludedDomainProbe::hostMatchesExcludedDomain("a.b.example.com", domains));
    EXPECT_TRUE(ExcludedDomainProbe::hostMatchesExcludedDomain("EXAMPLE.com", domains));
    EXPECT_FALSE(ExcludedDomainProbe::hostMatchesExcludedDomain("notexample.com", domains));
}

ExcludedDomainProbe::LocationCandidate reading(ExcludedDomainProbe::Source source, std::string text,
                                               bool topLevel = true) {
    using namespace ExcludedDomainProbe;
    LocationCandidate c;
    c.source = source;
    c.observation = {Observation::Kind::value, std::move(text), 0};
    c.role = "AXWebArea";
    c.bundleId = "org.mozilla.firefox";
    c.ancestorRoles = {"AXWindow", "AXApplication"};
    c.surface = Surface::webContent;
    c.isTopLevelPageDocument = topLevel;
    return c;
}

TEST(ExcludedDomainRulesTest, OnlyATrustedReadingClearsAPageAnyReadingBlocks) {
    using namespace ExcludedDomainProbe;
    const std::set<std::string> domains{"example.com"};
    const auto browser = DomainAppClassification::browserCapable;
    EXPECT_EQ(resolve(browser, domains, {reading(Source::axURL, "https://mail.example.com/")}), ExcludedDomainState::matched);
    EXPECT_EQ(resolve(browser, domains, {reading(Source::axURL, "https://notexample.com/")}), ExcludedDomainState::unmatched);
    EXPECT_EQ(resolve(browser, domains, {reading(Source::axValue, "https://other.org/")}), ExcludedDomainState::unknown);
    EXPECT_EQ(resolve(browser, domains, {reading(Source::axValue, "mail.example.com")}), ExcludedDomainState::matched);
    EXPECT_EQ(resolve(browser, domains, {reading(Source::axURL, "https://other.org/", false)}), ExcludedDomainState::unknown);
    EXPECT_EQ(resolve(browser, domains, {}), ExcludedDomainState::unknown);
    EXPECT_EQ(resolve(DomainAppClassification::unknown, domains, {reading(Source::axURL, "https://other.org/")}),
              ExcludedDomainState::unknown);
    EXPECT_EQ(resolve(DomainAppClassification::nonBrowser, domains, {}), ExcludedDomainState::unmatched);
    auto failed = reading(Source::axURL, "");
    failed.observation = {Observation::Kind::failure, "", -25200};
    EXPECT_EQ(resolve(browser, domains, {failed, reading(Source::axURL, "https://other.org/")}), ExcludedDomainState::unknown);

    // The Firefox address field counts only with its own identifiers inside a toolbar chain.
    LocationCandidate field;
    field.source = Source::axURL;
    field.observation = {Observation::Kind::value, "https://other.org/", 0};
    field.role = "AXTextField";
    field.identifier = " urlbar-input ";
    field.bundleId = "org.mozilla.firefox";
    field.ancestorRoles = {"AXGroup", "AXToolbar", "AXWindow", "AXApplication"};
    field.surface = Surface::browserChrome;
    EXPECT_TRUE(isAuthoritativeLocation(field));
    field.identifier = "omnibox";
    EXPECT_FALSE(isAuthoritativeLocation(field));
    EXPECT_EQ(deduplicated({field, field}).size(), 1u);
}

TEST(ExcludedDomainRulesTest, TheAccessibilityBusGivesTheDocumentOfTheFocusedObject) {
    FocusedElement focus;
    focus.state = FocusedElement::State::resolved;
    focus.processId = 7;
    focus.documentUrl = "https://example.com/";
    focus.documentIsTopLevel = true;
    const auto candidates = ExcludedDomainProbe::candidatesFromFocus(focus, 7, std::string("org.mozilla.firefox"));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_TRUE(ExcludedDomainProbe::isAuthoritativeLocation(candidates[0]));
    EXPECT_TRUE(ExcludedDomainProbe::candidatesFromFocus(focus, 8, std::nullopt).empty());
}

}  // namespace
}  // namespace tarnwick::test
