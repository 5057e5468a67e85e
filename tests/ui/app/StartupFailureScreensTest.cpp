#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/app/StartupFailureScreens.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/WrappingLabel.hpp"

using namespace tarnwick;

namespace {

QString failureScreenshotPath(const QString& name) {
    const QString dir = QStringLiteral(TARNWICK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

QString valueOf(const QWidget& view, const QString& label) {
    auto* value = view.findChild<QLabel*>(QStringLiteral("value:") + label);
    return value ? value->text() : QStringLiteral("<none>");
}

int cardCount(const QWidget& view) {
    int cards = 0;
    for (auto* frame : view.findChildren<QFrame*>()) cards += frame->objectName() == QStringLiteral("failureCard");
    return cards;
}

void render(QWidget& view, const QString& file) {
    view.resize(800, 500);
    view.show();
    QApplication::processEvents();
    const QPixmap shot = view.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(failureScreenshotPath(file)));
}

CWEQuarantineFlag sampleFlag() {
    CWEQuarantineFlag flag;
    flag.migrationID = "v84_provenance";
    flag.reasonCode = "contract_failed";
    flag.sqliteVersion = "3.46.1";
    flag.createdMs = 0;
    flag.counts = {{"word_events", 12}, {"daily_stats", 3}};
    return flag;
}

DatabaseReadOnlyDiagnosticsSnapshot sampleSnapshot() {
    DatabaseReadOnlyDiagnosticsSnapshot snapshot;
    snapshot.quickCheck = "ok";
    snapshot.userVersion = 0;
    snapshot.tableCount = 61;
    return snapshot;
}

}  // namespace

TEST(StartupFailureScreens, DiagnosticsShowTheFlagCountsInKeyOrderAndTheSnapshot) {
    auto snapshot = sampleSnapshot();
    snapshot.wordEventCount = 1200;
    snapshot.dataRepairRequiresReviewCount = 2;
    CWEDiagnosticsView view(sampleFlag(), snapshot);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("failureTitle"))->text(), QStringLiteral("Database Diagnostics"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Migration")), QStringLiteral("v84_provenance"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Created")), QStringLiteral("1970-01-01T00:00:00Z"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Word events")), QStringLiteral("1200"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Repairs")), QStringLiteral("2 require review"));
    EXPECT_EQ(cardCount(view), 3);

    const auto labels = view.findChildren<QLabel*>();
    int dailyRow = -1, wordRow = -1;
    for (int i = 0; i < labels.size(); ++i) {
        if (labels[i]->objectName() == QStringLiteral("value:daily_stats")) dailyRow = i;
        if (labels[i]->objectName() == QStringLiteral("value:word_events")) wordRow = i;
    }
    EXPECT_LT(dailyRow, wordRow);
    render(view, QStringLiteral("database-diagnostics.png"));
    // A count's key wider than the label column wraps there, whole; a short one keeps one line.
    for (const auto& [key, lines] : {std::pair{"keystroke_replay_events", 2}, std::pair{"letter_transitions", 2},
                                     std::pair{"daily_stats", 1}}) {
        auto flag = sampleFlag();
        flag.counts = {{key, 7}};
        CWEDiagnosticsView keyed(flag, std::nullopt);
        keyed.resize(800, 500);
        keyed.show();
        QApplication::processEvents();
        auto* label = keyed.findChild<WrappingLabel*>(QStringLiteral("label:") + QString::fromLatin1(key));
        ASSERT_NE(label, nullptr) << key;
        EXPECT_EQ(label->text(), QString::fromLatin1(key));
        EXPECT_EQ(label->width(), 90);
        EXPECT_GE(label->lineCount(), lines) << key;
        if (lines == 1) {
            EXPECT_EQ(label->lineCount(), 1) << key;
        }
        EXPECT_GE(label->height(), label->heightForWidth(90)) << key;
    }
}

TEST(StartupFailureScreens, CardsAndRowsAppearOnlyWithTheirData) {
    auto flag = sampleFlag();
    flag.counts.clear();
    EXPECT_EQ(cardCount(CWEDiagnosticsView(flag, std::nullopt)), 1);
    const CWEDiagnosticsView withSnapshot(flag, sampleSnapshot());
    EXPECT_EQ(cardCount(withSnapshot), 2);
    EXPECT_EQ(valueOf(withSnapshot, QStringLiteral("Word events")), QStringLiteral("<none>"));
    EXPECT_EQ(valueOf(withSnapshot, QStringLiteral("Repairs")), QStringLiteral("<none>"));
    EXPECT_EQ(valueOf(withSnapshot, QStringLiteral("Tables")), QStringLiteral("61"));

    const DatabaseInstallIdentityRecoveryView bare(QStringLiteral("mismatch"), std::nullopt, std::nullopt, {});
    EXPECT_EQ(cardCount(bare), 1);
    EXPECT_EQ(valueOf(bare, QStringLiteral("Reason")), QStringLiteral("mismatch"));
    EXPECT_EQ(valueOf(bare, QStringLiteral("Recovery")), QStringLiteral("<none>"));
}

TEST(StartupFailureScreens, TheRestoreCheckConfirmsThroughItsButton) {
    int confirmations = 0;
    DatabaseInstallIdentityRecoveryView view(QStringLiteral("The database's install identity does not match."),
                                             std::string("The secret store is locked."), sampleSnapshot(),
                                             [&] { ++confirmations; });
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("failureTitle"))->text(), QStringLiteral("Database Restore Check"));
    EXPECT_EQ(valueOf(view, QStringLiteral("Recovery")), QStringLiteral("The secret store is locked."));
    auto* button = view.findChild<ActionButton*>(QStringLiteral("confirmIdentityButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->content().title, QStringLiteral("This database is mine"));
    render(view, QStringLiteral("database-restore-check.png"));
    button->click();
    EXPECT_EQ(confirmations, 1);
}

TEST(StartupFailureScreens, AStartupProblemShowsItsDetailAndOnlyTheActionsItOffers) {
    struct Case {
        const char* title;
        bool offersTryAgain;
        bool offersNewHistory;
        const char* screenshot;
        const char* message;
        const char* detail;
    };
    const Case cases[] = {
        {"Keyring Locked", true, false, "startup-keyring-locked.png",
         "Tarnwick keeps the key of your typing history in the keyring, and the keyring is locked.",
         "The keyring is locked, so Tarnwick could not read its secret."},
        {"Typing History Unreadable", false, true, "startup-history-unreadable.png",
         "The key in the keyring does not open your typing history. The file is kept as it is.",
         "/home/user/.local/share/tarnwick/tarnwick.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int tries = 0, newHistories = 0, quits = 0;
        StartupProblemView::Actions actions;
        if (c.offersTryAgain) actions.tryAgain = [&] { ++tries; };
        if (c.offersNewHistory) actions.startNewHistory = [&] { ++newHistories; };
        actions.quit = [&] { ++quits; };
        StartupProblemView view(QString::fromUtf8(c.title), QString::fromUtf8(c.message), QString::fromUtf8(c.detail),
                                std::move(actions));
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("failureTitle"))->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(valueOf(view, QStringLiteral("Detail")), QString::fromUtf8(c.detail));
        auto* tryAgain = view.findChild<ActionButton*>(QStringLiteral("tryAgainButton"));
        auto* newHistory = view.findChild<ActionButton*>(QStringLiteral("startNewHistoryButton"));
        auto* quit = view.findChild<ActionButton*>(QStringLiteral("quitButton"));
        ASSERT_EQ(tryAgain != nullptr, c.offersTryAgain);
        ASSERT_EQ(newHistory != nullptr, c.offersNewHistory);
        ASSERT_NE(quit, nullptr);
        // The program's own buttons on the dark page, never the desktop's light ones.
        EXPECT_TRUE(view.findChildren<QPushButton*>().isEmpty());
        EXPECT_EQ(quit->content().style, ActionButtonStyle::secondary);
        if (tryAgain) {
            EXPECT_EQ(tryAgain->content().style, ActionButtonStyle::primary);
        }
        render(view, QString::fromUtf8(c.screenshot));
        if (tryAgain) tryAgain->click();
        if (newHistory) newHistory->click();
        quit->click();
        EXPECT_EQ(tries, c.offersTryAgain ? 1 : 0);
        EXPECT_EQ(newHistories, c.offersNewHistory ? 1 : 0);
        EXPECT_EQ(quits, 1);
    }
}

TEST(StartupFailureScreens, TheScreensDrawWithTheDesignTokens) {
    CWEDiagnosticsView view(sampleFlag(), sampleSnapshot());
    view.resize(800, 700);
    const QImage image = view.grab().toImage();
    // The backdrop's gradient starts at backgroundBase in the top-left corner.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), tokens::backgroundBase().rgb());
    auto* title = view.findChild<QLabel*>(QStringLiteral("failureTitle"));
    auto* message = view.findChild<QLabel*>(QStringLiteral("failureMessage"));
    auto* value = view.findChild<QLabel*>(QStringLiteral("value:Migration"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), tokens::white95());
    EXPECT_EQ(message->palette().color(QPalette::WindowText), tokens::white68());
    EXPECT_EQ(message->font(), tokens::system14Regular());
    EXPECT_EQ(value->palette().color(QPalette::WindowText), tokens::white88());
    EXPECT_EQ(value->font().pixelSize(), 13);
    EXPECT_EQ(value->font().family(), tokens::mono12Medium().family());
}
