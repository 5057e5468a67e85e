#pragma once

#include <QString>
#include <QWidget>

namespace tarnwick {

class ActionButton;

// The small window the "UPDATE" chip opens: which version is available and
// that the package manager installs it. It only informs; it has no install
// button because the program installs nothing itself. After a check the user
// started it also says that nothing newer exists, or why the check failed.
class UpdateWindow final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    enum class State { available, upToDate, failed };

    // `displayVersion` is available; `runningVersion` is the one this program is.
    void showAvailable(const QString& displayVersion, const QString& runningVersion);
    void showUpToDate(const QString& runningVersion);
    void showCheckFailed(const QString& reason);
    State state() const { return state_; }
    const QString& headline() const { return headline_; }
    const QString& detail() const { return detail_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTexts(State state, QString headline, QString detail);

    State state_ = State::available;
    QString headline_;
    QString detail_;
    ActionButton* closeButton_;
};

}  // namespace tarnwick
