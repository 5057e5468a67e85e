#pragma once

#include <optional>

#include <QAbstractButton>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace tarnwick {

class HoverBrighten;

// "Copy Path": a plain teal text button that brightens under the pointer and
// leaves exactly its text on the clipboard.
class CopyPathButton final : public QAbstractButton {
    Q_OBJECT
public:
    CopyPathButton(QString copyableText, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    HoverBrighten& hover() const { return *hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString copyableText_;
    HoverBrighten* hover_;
};

// What a tooltip shows: its text wrapped in a column 260 pixels wide (a short
// text gets the full width too; a help text only the width of its words), with
// "Copy Path" under it when there is a longer text to copy. The floating
// window puts it on its surface.
class TooltipContent final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 260;
    enum class Width { column, text };

    TooltipContent(const QString& text, const std::optional<QString>& copyableText, Width width = Width::column,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override;
    CopyPathButton* copyButton() const { return copyButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal textHeight() const;

    QTextLayout text_;
    int columnWidth_ = kColumnWidth;
    CopyPathButton* copyButton_ = nullptr;
};

}  // namespace tarnwick
