#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPainter>

#include <filesystem>

#include "tests/ui/support/Screenshots.hpp"
#include "platform/fake/FakeInstalledApplications.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/TempHome.hpp"
#include "ui/shared/AppIcons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/ShareableInsightCardView.hpp"
#include "ui/shared/SharingServiceButton.hpp"
#include "ui/shared/SpeedGaugeView.hpp"
#include "ui/shared/TarnwickLogo.hpp"
#include "view_components/AppDisplayNames.hpp"

namespace tarnwick {
namespace {

using E = InsightShareEvidence;

struct ShareCase {
    const char* name;
    E evidence;
    const char* headline;
};

const ShareCase kShareCases[] = {
    {"personal_best", {E::PersonalBest{92.4, 88, 4.4}}, "Your fastest day yet, four words a minute above the last best."},
    {"speed_demon", {E::SpeedDemon{97.3, 1.8, 0.92}}, "Fast and clean all week."},
    {"streak", {E::Streak{21}}, "Three weeks of typing every day."},
    {"improvement_streak", {E::ImprovementStreak{"because", 23.5}}, "Quicker on a word you type a lot."},
    {"consistency", {E::Consistency{98.6, -0.4, 0.88}}, "Steady accuracy from day to day."},
};

ShareableInsightCardView makeCard(const E& evidence, const QString& headline) {
    return ShareableInsightCardView(QStringLiteral("Title"), QStringLiteral("trophy.fill"), headline, evidence,
                                    QStringLiteral("December 17, 2026"));
}

bool nearColor(QRgb pixel, const QColor& color, int tolerance = 3) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

TEST(ShareableInsightCard, EveryEvidenceRendersAtTwiceItsFixedSize) {
    for (const auto& c : kShareCases) {
        SCOPED_TRACE(c.name);
        const auto card = makeCard(c.evidence, QString::fromUtf8(c.headline));
        const QImage image = card.renderImage();
        ASSERT_EQ(image.size(), QSize(2400, 1350));
        EXPECT_EQ(image.devicePixelRatio(), 2.0);
        // Beyond radius 500 the background is the last gradient colour.
        EXPECT_TRUE(nearColor(image.pixel(2, 2), tokens::backgroundBase()));
        test::saveScreenshot(image, QStringLiteral("share_card_%1").arg(QString::fromUtf8(c.name)));

        const auto layout = card.layout();
        const bool streak = std::holds_alternative<E::Streak>(c.evidence.value);
        EXPECT_EQ(layout.rows, streak ? 3 : 4);
        EXPECT_EQ(layout.delta.has_value(), !streak);
        EXPECT_DOUBLE_EQ(layout.card.width(), 700);
        EXPECT_DOUBLE_EQ(layout.card.center().x(), 600);
        EXPECT_DOUBLE_EQ(layout.footer.bottom(), 675 - 40);
        // The card sits in the middle of the height the footer leaves.
        EXPECT_NEAR(layout.card.top() - 40, layout.footer.top() - layout.card.bottom(), 0.01);
    }
}

TEST(ShareableInsightCard, ALongHeadlineIsCutToTwoLinesAndTheFooterWorksWithoutAnIcon) {
    QString longHeadline;
    for (int i = 0; i < 40; ++i) longHeadline += QStringLiteral("steady progress on the home row ");
    auto card = makeCard({E::PersonalBest{120, 110, 10}}, longHeadline);
    auto layout = card.layout();
    EXPECT_EQ(layout.headlineLines, 2);
    EXPECT_DOUBLE_EQ(layout.footerNameX, layout.footer.left() + 16 + 6);
    const QImage withIcon = card.renderImage();

    card.setAppIcon(QImage());
    layout = card.layout();
    EXPECT_DOUBLE_EQ(layout.footerNameX, layout.footer.left() + 6);  // still padded on its leading side
    const QImage image = card.renderImage();
    EXPECT_EQ(image.size(), QSize(2400, 1350));
    EXPECT_NE(image, withIcon);
    test::saveScreenshot(image, QStringLiteral("share_card_long_headline_no_icon"));
}

TEST(SpeedGauge, RegularIsAtMost200WideAndCompactTakesTheWholeWidth) {
    SpeedGaugeView regular;
    regular.setValues(70, 20, 120);
    regular.resize(320, regular.sizeHint().height());
    EXPECT_DOUBLE_EQ(regular.barRect().width(), 200);
    EXPECT_DOUBLE_EQ(regular.barRect().height(), 16);
    EXPECT_DOUBLE_EQ(regular.barRect().left(), 60);
    EXPECT_DOUBLE_EQ(regular.markerRect().left() - regular.barRect().left(), (200 - 2) * 0.5);
    EXPECT_DOUBLE_EQ(regular.markerRect().top(), regular.barRect().top() - 4);

    SpeedGaugeView compact;
    compact.setCompact(true);
    compact.setValues(70, 20, 120);
    compact.resize(320, compact.sizeHint().height());
    EXPECT_DOUBLE_EQ(compact.barRect().width(), 320);
    EXPECT_DOUBLE_EQ(compact.barRect().height(), 12);
    EXPECT_DOUBLE_EQ(compact.markerRect().left(), (320 - 2) * 0.5);
    EXPECT_GE(compact.markerRect().top(), 0);  // the lifted marker stays inside the view
    EXPECT_LT(compact.sizeHint().height(), regular.sizeHint().height());

    for (auto* gauge : {&regular, &compact}) {
        QImage image(gauge->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(tokens::backgroundBase());
        gauge->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // on the dark fill
        test::saveScreenshot(image, gauge == &regular ? QStringLiteral("speed_gauge_regular")
                                                      : QStringLiteral("speed_gauge_compact"));
    }
}

TEST(TarnwickLogo, PathIsTheTableStretchedIntoTheRectangle) {
    const QPainterPath design = tarnwickLogoPath(QRectF(0, 0, 831, 802));
    int moves = 0;
    bool topPoint = false;
    for (int i = 0; i < design.elementCount(); ++i) {
        const auto element = design.elementAt(i);
        moves += element.isMoveTo();
        topPoint = topPoint || (element.x == 426.5 && element.y == 0);
    }
    EXPECT_EQ(moves, 6);
    EXPECT_TRUE(topPoint);
    EXPECT_EQ(design.boundingRect(), QRectF(0, 0, 831, 802));
    EXPECT_EQ(tarnwickLogoPath(QRectF(10, 20, 18, 18)).boundingRect(), QRectF(10, 20, 18, 18));
}

TEST(TarnwickLogo, MenuBarImageIs36PixelsInTheCallersColour) {
    const QImage image = renderMenuBarLogoImage(tokens::teal());
    ASSERT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // Inside the fan, near the common point at about (14.8, 18) pt.
    const QRgb fan = image.pixel(29, 33);
    EXPECT_GT(qAlpha(fan), 200);
    EXPECT_TRUE(nearColor(qUnpremultiply(fan), tokens::teal(), 6));
    EXPECT_FALSE(makeMenuBarLogoImage(tokens::white()).isNull());
    test::saveScreenshot(image, QStringLiteral("logo_menu_bar_36px"));
    test::saveScreenshot(tarnwickAppIconImage(256), QStringLiteral("logo_app_icon"));
}

// What a button reported, counted.
struct ShareOutcomes {
    explicit ShareOutcomes(SharingServiceButton& button) {
        QObject::connect(&button, &SharingServiceButton::imageCopied, [this] { ++copied; });
        QObject::connect(&button, &SharingServiceButton::imageSaved, [this](const QString& path) { saved << path; });
        QObject::connect(&button, &SharingServiceButton::shareFailed, [this](const QString& why) { failed << why; });
    }
    int copied = 0;
    QStringList saved;
    QStringList failed;
};

class SharingServiceButtonTest : public ::testing::Test {
protected:
    QMenu* press(SharingServiceButton& button) {
        button.click();
        QMenu* menu = button.openMenu();
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    QAction* action(QMenu* menu, const QString& text) {
        for (auto* a : menu->actions()) {
            if (a->text() == text) return a;
        }
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    test::TempDir dir;
};

TEST_F(SharingServiceButtonTest, ItemsAreMadeAtPressTimeAndCopiedToTheClipboard) {
    int made = 0;
    QColor fill = tokens::teal();
    SharingServiceButton button([&] {
        ++made;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(fill);
        return image;
    });
    EXPECT_EQ(made, 0);
    fill = tokens::orange();  // changed after the button was built
    ShareOutcomes outcomes(button);
    QMenu* menu = press(button);
    EXPECT_EQ(made, 1);
    ASSERT_NE(menu, nullptr);
    action(menu, QStringLiteral("Copy Image"))->trigger();
    EXPECT_EQ(outcomes.copied, 1);
    EXPECT_EQ(QApplication::clipboard()->image().pixelColor(0, 0), tokens::orange());
    EXPECT_EQ(made, 1);
    // Dismissed, the menu goes and the button is idle again.
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button.openMenu(), nullptr);
}

TEST_F(SharingServiceButtonTest, SaveWritesAWholePngOrReportsWhyNot) {
    const auto card = makeCard(kShareCases[0].evidence, QStringLiteral("Saved"));
    SharingServiceButton button([&] { return card.renderImage(); });
    const QString target = QString::fromStdString((dir / "share.png").string());
    writeFileAtomically(dir / "share.png", "old");
    std::optional<QString> chosen = target;
    button.setSavePathPrompt([&](QWidget*) { return chosen; });
    ShareOutcomes outcomes(button);

    action(press(button), QStringLiteral("Save Image\u2026"))->trigger();
    ASSERT_EQ(outcomes.saved, QStringList{target});
    EXPECT_EQ(QImage(target).size(), QSize(2400, 1350));

    chosen = std::nullopt;  // the user cancels: nothing happens
    action(press(button), QStringLiteral("Save Image\u2026"))->trigger();
    EXPECT_EQ(outcomes.saved.size(), 1);
    EXPECT_TRUE(outcomes.failed.isEmpty());

    chosen = QString::fromStdString((dir / "missing" / "share.png").string());
    action(press(button), QStringLiteral("Save Image\u2026"))->trigger();
    ASSERT_EQ(outcomes.failed.size(), 1);
    EXPECT_TRUE(outcomes.failed.front().contains(QStringLiteral("could not be saved")));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    for (auto* box : button.window()->findChildren<QWidget*>()) box->close();
}

TEST_F(SharingServiceButtonTest, AnImageThatCouldNotBeMadeIsNeitherCopiedNorSaved) {
    SharingServiceButton button([] { return QImage(); });
    bool asked = false;
    button.setSavePathPrompt([&](QWidget*) -> std::optional<QString> {
        asked = true;
        return QString::fromStdString((dir / "empty.png").string());
    });
    ShareOutcomes outcomes(button);
    QApplication::clipboard()->clear();
    action(press(button), QStringLiteral("Copy Image"))->trigger();
    action(press(button), QStringLiteral("Save Image\u2026"))->trigger();
    EXPECT_EQ(outcomes.failed.size(), 2);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
    EXPECT_EQ(saveShareImage(QImage(), QStringLiteral("/tmp/x.png")), QStringLiteral("There is no image to save."));
}

TEST(AppIcons, TheEntrysIconElseTheGenericOneResolvedOncePerId) {
    test::TempDir dir;
    const QString iconFile = QString::fromStdString((dir / "editor.png").string());
    ASSERT_TRUE(tarnwickAppIconImage(32).save(iconFile));
    auto applications = std::make_shared<FakeInstalledApplications>();
    applications->install("org.example.Editor", std::string("Editor"), iconFile.toStdString());
    AppDisplayNames names(applications, nullptr);
    AppIcons icons(names);

    const QIcon editor = icons.appIcon("org.example.Editor");
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
              tarnwickAppIconImage(32).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(icons.appIcon("org.example.Editor").cacheKey(), editor.cacheKey());

    // Without an entry: the theme's generic icon, or where the theme has none a drawn one, never a gap.
    const QIcon missing = icons.appIcon("org.example.Missing");
    EXPECT_FALSE(missing.isNull());
    EXPECT_FALSE(missing.pixmap(32).isNull());
    EXPECT_EQ(missing.pixmap(32).toImage(), genericApplicationIcon().pixmap(32).toImage());
    EXPECT_EQ(icons.appIcon("org.example.Missing").cacheKey(), missing.cacheKey());
}

// An SVG icon that draws letters: under the program's font, which is set by
// pixel size, Qt's own drawing of it leaves the letters no size.
TEST(AppIcons, AThemeIconDrawnInLettersIsDrawnWhole) {
    test::TempDir dir;
    const auto apps = dir / "hicolor" / "scalable" / "apps";
    std::filesystem::create_directories(apps);
    writeFileAtomically(dir / "hicolor" / "index.theme",
                        "[Icon Theme]\nName=hicolor\nDirectories=scalable/apps\n\n"
                        "[scalable/apps]\nSize=48\nMinSize=1\nMaxSize=512\nType=Scalable\n");
    writeFileAtomically(apps / "lettered.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">"
                        "<text x=\"0\" y=\"44\" transform=\"scale(1.02,0.98)\" "
                        "style=\"line-height:0%;font-family:serif;fill:#f00\">"
                        "<tspan x=\"0\" y=\"44\" style=\"font-size:52px;line-height:1.25\">W</tspan></text></svg>");
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    const QFont font = QGuiApplication::font();
    QIcon::setThemeSearchPaths({QString::fromStdString(dir.path().string())});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    tokens::installApplicationFont();

    const QImage image = themeApplicationIcon(QStringLiteral("lettered")).pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(drawn, 32 * 32 / 10);
    EXPECT_TRUE(themeApplicationIcon(QStringLiteral("absent")).isNull());

    QGuiApplication::setFont(font);
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(paths);
}

}  // namespace
}  // namespace tarnwick
