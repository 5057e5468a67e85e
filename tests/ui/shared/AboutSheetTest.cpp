#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include "tests/ui/support/Screenshots.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {
namespace {

QString longNotice() {
    QString text;
    for (int i = 1; i <= 12; ++i)
        text += QStringLiteral("Paragraph %1 of the keypress sound notice, long enough to wrap in the box.\n\n").arg(i);
    return text;
}

// A window holding a presented sheet with a notice that scrolls.
struct SheetFixture {
    QWidget window;
    AboutSheet* sheet;

    explicit SheetFixture(const QString& notice = longNotice()) {
        setMotionReducedForTesting(true);
        window.resize(700, 560);
        sheet = new AboutSheet(&window, notice);
        window.show();
        sheet->present();
        QApplication::processEvents();
    }
    ~SheetFixture() { setMotionReducedForTesting(std::nullopt); }

    Win31ScrollbarView* bar() const { return sheet->licenseBox()->scrollbar(); }
    QScrollBar* text() const { return sheet->licenseBox()->textView()->verticalScrollBar(); }
    double fraction() const { return sheet->licenseBox()->fraction(); }
    void click(QPoint at) {
        QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    void drag(QPoint from, QList<QPoint> through) {
        QTest::mousePress(bar(), Qt::LeftButton, Qt::NoModifier, from);
        for (QPoint point : through) QTest::mouseMove(bar(), point);
        QTest::mouseRelease(bar(), Qt::LeftButton, Qt::NoModifier, through.last());
        QApplication::processEvents();
    }
};

}  // namespace

TEST(AboutSheet, ArrowsAndTrackMoveTheTextThroughTheSharedFraction) {
    SheetFixture f;
    ASSERT_GT(f.text()->maximum(), 100) << "the notice must scroll for this test";
    const QPoint down = f.bar()->downButtonRect().center();
    for (int i = 0; i < 3; ++i) f.click(down);
    EXPECT_NEAR(f.fraction(), 0.24, 1e-9);
    EXPECT_NEAR(f.text()->value(), 0.24 * f.text()->maximum(), 1.0);
    EXPECT_NEAR(f.bar()->thumbRect().top() - f.bar()->trackRect().top(),
                0.24 * (f.bar()->trackRect().height() - Win31ScrollbarView::kThumbHeight), 1.0);

    f.click(QPoint(8, f.bar()->trackRect().bottom() - 2));
    EXPECT_NEAR(f.fraction(), 0.44, 1e-9) << "below the thumb pages down";
    f.click(QPoint(8, f.bar()->trackRect().top() + 2));
    EXPECT_NEAR(f.fraction(), 0.24, 1e-9) << "above the thumb pages up";
    for (int i = 0; i < 5; ++i) f.click(f.bar()->upButtonRect().center());
    EXPECT_EQ(f.fraction(), 0.0);
    EXPECT_EQ(f.text()->value(), 0);
}

TEST(AboutSheet, ThumbDragsClampAndShortDragsChangeNothing) {
    SheetFixture f;
    const QPoint thumb = f.bar()->thumbRect().center();
    f.drag(thumb, {thumb + QPoint(0, 4), thumb + QPoint(0, 8)});
    EXPECT_EQ(f.fraction(), 0.0) << "a drag under 10 pixels";
    f.drag(thumb, {thumb + QPoint(0, 12), thumb + QPoint(0, 400)});
    EXPECT_EQ(f.fraction(), 1.0);
    EXPECT_EQ(f.text()->value(), f.text()->maximum());
    const QPoint bottom = f.bar()->thumbRect().center();
    f.drag(bottom, {bottom - QPoint(0, 12), bottom - QPoint(0, 400)});
    EXPECT_EQ(f.fraction(), 0.0);
}

TEST(AboutSheet, ScrollingTheTextMovesTheThumbAndAFittingTextStaysPut) {
    SheetFixture f;
    f.text()->setValue(f.text()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(f.fraction(), 1.0);
    EXPECT_EQ(f.bar()->thumbRect().bottom(), f.bar()->trackRect().bottom());

    SheetFixture fitting(QStringLiteral("Short notice."));
    EXPECT_EQ(fitting.text()->maximum(), 0);
    fitting.click(fitting.bar()->downButtonRect().center());
    EXPECT_NEAR(fitting.fraction(), 0.08, 1e-9) << "the thumb still moves";
    EXPECT_EQ(fitting.text()->value(), 0);
}

TEST(AboutSheet, RendersAtTheTopAndTheBottomOfTheNotice) {
    SheetFixture f;
    EXPECT_EQ(f.sheet->dialog()->width(), 340);
    // The window stays drawn behind the sheet, dimmed by half.
    f.window.setAutoFillBackground(true);
    QPalette palette = f.window.palette();
    palette.setColor(QPalette::Window, QColor(200, 100, 40));
    f.window.setPalette(palette);
    const QImage top = test::renderAndSave(f.window, QStringLiteral("about_sheet_fraction_0"));
    const QColor behind = top.pixelColor(5, 5);
    EXPECT_NEAR(behind.red(), 100, 2) << "the window behind, dimmed";
    EXPECT_NEAR(behind.green(), 50, 2);
    EXPECT_NEAR(behind.blue(), 20, 2);
    // The dialog wears the program's dark surface, not a light face.
    const QPoint dialog = f.sheet->dialog()->mapTo(&f.window, QPoint(0, 0));
    for (const QPoint at : {QPoint(250, 12), QPoint(20, 60)}) EXPECT_LT(top.pixelColor(dialog + at).value(), 60) << at.x();
    f.sheet->licenseBox()->setFraction(1);
    QApplication::processEvents();
    test::renderAndSave(f.window, QStringLiteral("about_sheet_fraction_1"));
    EXPECT_FALSE(AboutSheet::bundledNotice().isEmpty());
}

TEST(AboutSheet, TheApplicationMenuShowsItAndOkAndTheCloseBoxDismissIt) {
    setMotionReducedForTesting(true);
    MainWindow window;
    window.show();
    QAction* about = window.findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("About Tarnwick"));
    about->trigger();
    AboutSheet* sheet = window.aboutSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->geometry(), window.rect());
    sheet->licenseBox()->setFraction(0.5);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    about->trigger();
    EXPECT_EQ(sheet->licenseBox()->fraction(), 0.0) << "each showing starts at the top";
    QTest::mouseClick(sheet->closeBox(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    setMotionReducedForTesting(std::nullopt);
}

}  // namespace tarnwick
