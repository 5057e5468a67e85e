#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {
namespace {

std::string filledIn(std::string_view pattern, std::string_view part, std::string_view with) {
    std::string text(pattern);
    text.replace(text.find(part), part.size(), with);
    return text;
}

// Each line of the compiled-in table: every language that Firefox's and
// Chromium's packaged translations have, as those packages have it.
struct Line {
    std::string engine, language, pattern;
};
std::vector<Line> tableLines() {
    std::vector<Line> lines;
    std::string_view data = BrowserTable::translatedMarkerData();
    while (!data.empty()) {
        const std::string_view line = data.substr(0, data.find('\n'));
        data.remove_prefix(std::min(data.size(), line.size() + 1));
        if (line.empty() || line.front() == '#') continue;
        const auto first = line.find('\t'), second = line.find('\t', first + 1);
        lines.push_back({std::string(line.substr(0, first)), std::string(line.substr(first + 1, second - first - 1)),
                         std::string(line.substr(second + 1))});
    }
    return lines;
}

TEST(BrowserTableTest, EveryTranslatedMarkerMarksPrivateWindowsOnly) {
    const auto* firefox = BrowserTable::find("org.mozilla.firefox");
    const auto* waterfox = BrowserTable::find("net.waterfox.waterfox");
    const auto* chrome = BrowserTable::find("com.google.Chrome");
    const auto* thorium = BrowserTable::find("rocks.thorium.Thorium");
    ASSERT_TRUE(firefox && waterfox && chrome && thorium);
    const auto lines = tableLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        SCOPED_TRACE(line.engine + " " + line.language + " " + line.pattern);
        const bool isFirefox = line.engine == "firefox";
        ASSERT_TRUE(isFirefox || line.engine == "chromium");
        const std::string_view part = isFirefox ? "{brand}" : "{title}";
        if (isFirefox) {
            for (const auto& [row, brand] : {std::pair{firefox, "Mozilla Firefox"}, std::pair{waterfox, "Waterfox"}}) {
                const std::string marked = filledIn(line.pattern, part, brand);
                for (const auto& title : {marked, "Inbox — " + marked, "Inbox — Work — " + marked})
                    EXPECT_TRUE(BrowserTable::marksPrivate(*row, title)) << title;
                // Ordinary windows, one of a page titled as a private window is.
                for (const auto& title : {std::string(brand), "Inbox — " + std::string(brand),
                                          marked + " — " + brand, "Inbox — " + marked + " — Work — " + brand})
                    EXPECT_FALSE(BrowserTable::marksPrivate(*row, title)) << title;
            }
        } else {
            for (const auto* row : {chrome, thorium}) {
                const std::string title = "Inbox - " + std::string(row->name);
                const std::string marked = filledIn(line.pattern, part, title);
                EXPECT_TRUE(BrowserTable::marksPrivate(*row, marked)) << marked;
                for (const auto& text : {title, marked + " - " + std::string(row->name)})
                    EXPECT_FALSE(BrowserTable::marksPrivate(*row, text)) << text;
            }
        }
    }
}

// The markers as the browsers show them, whatever their brand: Firefox's
// Czech one names a brand with cases in its genitive, others after " — ".
TEST(BrowserTableTest, MarkersMatchOnlyWhereTheBrowserPutsThem) {
    const auto* firefox = BrowserTable::find("org.mozilla.firefox");
    const auto* chrome = BrowserTable::find("com.google.Chrome");
    ASSERT_TRUE(firefox && chrome);
    struct Case {
        const BrowserRow* row;
        std::string text;
        bool marked;
    };
    const Case cases[] = {
        {firefox, "Domů — Anonymní prohlížení Firefoxu", true},
        {firefox, "Domů — Anonymní prohlížení — LibreWolf", true},
        {firefox, "Anonymní prohlížení — LibreWolf", true},
        {firefox, "Anonymní prohlížení — Domů — Mozilla Firefox", false},
        {firefox, "Приватный просмотр — Mozilla Firefox", false},  // a page titled with the words
        {firefox, "Приватный просмотр Mozilla Firefox", true},
        {firefox, "Приватный просмотр ", false},
        {firefox, "Тамошобинии хусусии «Mozilla Firefox»", true},
        {firefox, "Private Browsing", false},
        {firefox, "Start — Mozilla Firefox (Private Browsing)", true},  // an older version's
        {chrome, "(Incognito)", false},
        {chrome, "„Inbox – Google Chrome“ (Inkognito)", true},
        {chrome, "Inbox (Incognito) - Google Chrome", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserTable::marksPrivate(*c.row, c.text), c.marked) << c.text;
}

}  // namespace
}  // namespace tarnwick
