#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/shared/FloatingPanels.hpp"

class QWidget;

namespace tarnwick {

// Gives a region (any widget) the program's own tooltip: entering the region
// shows it above the region, leaving starts its delayed hide, and hiding or
// deleting the region hides it at once, so a tooltip never outlives its
// anchor. `id` is the tooltip's owner. Made a child of the region.
class TooltipAnchor final : public QObject {
    Q_OBJECT
public:
    TooltipAnchor(QWidget* region, QString text, QString id, std::optional<QString> copyableText = std::nullopt,
                  TooltipStyle style = TooltipStyle::info);
    ~TooltipAnchor() override;

    const QString& text() const { return text_; }
    const std::optional<QString>& copyableText() const { return copyableText_; }
    void setText(QString text) { text_ = std::move(text); }
    void setCopyableText(std::optional<QString> copyableText) { copyableText_ = std::move(copyableText); }
    const QString& id() const { return id_; }
    void setSide(TooltipSide side) { side_ = side; }
    bool isHovering() const { return hovering_; }

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);

    QPointer<QWidget> region_;
    QString text_;
    QString id_;
    std::optional<QString> copyableText_;
    TooltipStyle style_;
    TooltipSide side_ = TooltipSide::above;
    bool hovering_ = false;
};

}  // namespace tarnwick
