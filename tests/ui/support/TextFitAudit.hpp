#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace tarnwick::test {

// One run of text as a window drew it, in window coordinates.
struct DrawnText {
    QString text;
    QString widget;  // the class and object name of the widget that painted it
    QRectF ink;      // the glyphs' ink
    bool elided = false;
};

// What auditing a window found: every text it drew, and the ones that do not
// fit (glyphs cut by a clip, a widget's edge or the window's edge; scrolled-away
// parts of a scroll area do not count) or that sit on another text.
struct TextFitReport {
    std::vector<DrawnText> texts;
    QStringList problems;

    // Whether some drawn text contains `part`.
    bool drew(const QString& part) const;
    // The problems as one text, a line each, under a title.
    QString describe(const QString& title) const;
};

// Paints `window` with its children as the screen would (its size, pixel
// ratio 1) onto a device that keeps each text the painter was asked to draw,
// with the clip in force, instead of its pixels. Pixmap caches of the views
// are painted through, so cached text is seen too.
TextFitReport auditTextFit(QWidget& window);

// The picture's name of a screen: "textfit-<screen>", with the face's name
// after it when the program's own face is not the one in use.
QString textFitShotName(const QString& screen);

// Settles the events, saves the picture of `window` as it stands and fails
// the running test on every text of it that does not fit.
void expectTextFits(QWidget& window, const QString& screen);

}  // namespace tarnwick::test
