#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "tests/ui/support/Screenshots.hpp"
#include "models/records/DrillRecords.hpp"
#include "shared/BootClock.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/AppToastSurface.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

void clickToastAt(QWidget& widget, QPointF point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

AppToast toastOf(std::string id, std::string text, TWStatusTone tone = TWStatusTone::success) {
    AppToast toast;
    toast.id = std::move(id);
    toast.text = std::move(text);
    toast.tone = tone;
    return toast;
}

// A window of 1200 × 900 whose content fills it, with the host over it.
class AppToastHostTest : public ::testing::Test {
protected:
    AppToastHostTest() {
        setMotionReducedForTesting(true);
        window.resize(1200, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QWidget(&window);
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, tokens::backgroundDeep());
        content->setPalette(palette);
        layout->addWidget(content);
        host = new AppToastHost(center, content);
        window.show();
        QApplication::processEvents();
    }
    ~AppToastHostTest() override { setMotionReducedForTesting(std::nullopt); }

    // The region's top edge `above` points above the content's bottom.
    QWidget* regionAt(int above, int height = 40) {
        auto* region = new QWidget(content);
        region->setGeometry(100, content->height() - above, 300, height);
        region->show();
        host->addClearanceRegion(region);
        return region;
    }

    // A point of a card (a sibling of the content) in the content's coordinates.
    QPoint inContent(QWidget* card, QPoint point) {
        return card->mapTo(&window, point) - content->mapTo(&window, QPoint(0, 0));
    }

    // The bottom of the lowest card, as a distance from the content's bottom.
    int cardsBottomInset() {
        int bottom = 0;
        for (auto* card : host->cards()) bottom = std::max(bottom, inContent(card, QPoint(0, card->height())).y());
        return content->height() - bottom;
    }

    AppToastCenter center{BootClock::system(), MainThreadExecutor::current()};
    QWidget window;
    QWidget* content = nullptr;
    AppToastHost* host = nullptr;
};

TEST_F(AppToastHostTest, ThreeToastsLiftedAboveClearanceRegions) {
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents)) << "empty: clicks reach the content";
    center.show(toastOf("scores-updated", "Scores updated"));
    AppToast milestone = toastOf("practice-milestone",
                                 "Nice work! 15 min of focused practice today. Research shows short daily sessions "
                                 "build skill fastest.");
    milestone.isDismissible = true;
    center.show(milestone);
    AppToast graduation = toastOf("graduation", "", TWStatusTone::celebration);
    DrillAttribution th;
    th.pattern = "th";
    graduation.text = makeGraduationToastText("Your \"th\" drills paid off: errors fell by half.", {th});
    graduation.isDismissible = true;
    graduation.action = AppToast::Action{"Review", "Review the drills", false, [] {}};
    center.show(graduation);
    QApplication::processEvents();
    EXPECT_FALSE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_EQ(host->cards().size(), 3u);
    EXPECT_EQ(host->cards().front()->toast().id, "scores-updated") << "earliest shown at the top";
    EXPECT_EQ(cardsBottomInset(), 20);
    const QPoint corner = inContent(host->cards().back(), QPoint(host->cards().back()->width(), 0));
    EXPECT_EQ(content->width() - corner.x(), 20) << "20 points from the trailing edge";

    QWidget* footer = regionAt(100);
    QApplication::processEvents();
    EXPECT_EQ(host->bottomInset(), 120);
    EXPECT_EQ(cardsBottomInset(), 120);
    test::renderAndSave(window, QStringLiteral("toast-host-region-100"));

    QWidget* tall = regionAt(700, 700);
    QApplication::processEvents();
    EXPECT_EQ(cardsBottomInset(), 470) << "at most half the content's height";
    test::renderAndSave(window, QStringLiteral("toast-host-region-700"));

    tall->hide();
    QApplication::processEvents();
    EXPECT_EQ(cardsBottomInset(), 120) << "a hidden region no longer counts";
    delete footer;
    QApplication::processEvents();
    EXPECT_EQ(cardsBottomInset(), 20);

    QWidget outside;  // no content around it: its own height
    outside.resize(50, 64);
    outside.show();
    host->addClearanceRegion(&outside);
    EXPECT_EQ(host->bottomInset(), 84);
}

TEST_F(AppToastHostTest, CardButtonsReachTheCenter) {
    int handled = 0;
    std::vector<std::string> dismissed;
    AppToast keep = toastOf("keep", "Action that keeps the toast");
    keep.action = AppToast::Action{"Open", "Open it", false, [&] { ++handled; }};
    keep.onDismiss = [&] { dismissed.push_back("keep"); };
    AppToast closable = toastOf("closable", "Can be closed");
    closable.isDismissible = true;
    closable.onDismiss = [&] { dismissed.push_back("closable"); };
    center.show(keep);
    center.show(closable);
    QApplication::processEvents();
    auto cards = host->cards();
    ASSERT_EQ(cards.size(), 2u);
    clickToastAt(*cards[0], cards[0]->actionButtonRect().center());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(center.toasts().size(), 2u) << "an action that does not dismiss leaves the toast";
    EXPECT_TRUE(cards[0]->closeButtonRect().isEmpty());
    clickToastAt(*cards[1], cards[1]->closeButtonRect().center());
    EXPECT_EQ(dismissed, std::vector<std::string>{"closable"});
    QApplication::processEvents();
    EXPECT_EQ(host->cards().size(), 1u);
    EXPECT_FALSE(host->isAnimating()) << "reduced motion: no transition";
}

TEST_F(AppToastHostTest, CardIsAFixedWidthAndCutsItsTextAtThreeLines) {
    AppToast plain = toastOf("plain", "Scores updated");
    AppToastSurface small(plain, {});
    EXPECT_EQ(small.rowRect().width(), 312);
    EXPECT_TRUE(small.actionButtonRect().isEmpty());
    EXPECT_TRUE(small.closeButtonRect().isEmpty());
    EXPECT_EQ(small.textLineCount(), 1);

    AppToast wordy = toastOf("wordy", std::string(40, 'x') + " " + std::string(400, 'y'));
    wordy.action = AppToast::Action{"A rather long caption", "caption", true, [] {}};
    wordy.isDismissible = true;
    AppToastSurface large(wordy, {});
    EXPECT_EQ(large.rowRect().width(), 312);
    EXPECT_EQ(large.width(), AppToastSurface::kCardWidth);
    EXPECT_EQ(large.textLineCount(), 3);
    EXPECT_TRUE(large.textIsTruncated());
    EXPECT_GE(large.actionButtonRect().width(),
              QFontMetricsF(tokens::system12Semibold()).horizontalAdvance(QStringLiteral("A rather long caption")));
    test::renderAndSave(large, QStringLiteral("toast-surface-truncated"));
}

TEST_F(AppToastHostTest, CardsSlideWhenMotionIsOn) {
    setMotionReducedForTesting(false);
    center.show(toastOf("a", "Moving in"));
    EXPECT_TRUE(host->isAnimating());
    const int start = host->cards().front()->x();
    QElapsedTimer timer;
    timer.start();
    while (host->isAnimating() && timer.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(host->isAnimating());
    EXPECT_LT(host->cards().front()->x(), start) << "in from the trailing edge";
}

}  // namespace
}  // namespace tarnwick
