#pragma once

#include <QString>
#include <QWidget>

namespace tarnwick {

class ActionButton;

// The small window the "UPDATE" chip opens: which version is available and
// that the package manager installs it. It only informs; it has no install
// button because the program installs nothing itself.
class UpdateWindow final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    // The version shown; `runningVersion` is the one this program is.
    void setVersions(const QString& displayVersion, const QString& runningVersion);
    const QString& headline() const { return headline_; }
    const QString& detail() const { return detail_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString headline_;
    QString detail_;
    ActionButton* closeButton_;
};

}  // namespace tarnwick
