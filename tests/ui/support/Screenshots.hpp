#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tarnwick::test {

// Where view tests leave their pictures: build/test/tests/screenshots/<name>.png.
inline QString screenshotPath(const QString& name) {
    const QString dir = QStringLiteral(TARNWICK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png"));
}

inline bool saveScreenshot(const QImage& image, const QString& name) { return image.save(screenshotPath(name)); }

// Renders `widget` at its current size (device pixel ratio 1) and saves it.
inline QImage renderAndSave(QWidget& widget, const QString& name) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    saveScreenshot(image, name);
    return image;
}

}  // namespace tarnwick::test
