#include "ui/settings/ArmedConfirmRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

QWidget* armedRowText(const QString& title, const QString& subtitle) {
    auto* box = new QWidget;
    auto* layout = column(box);
    layout->setSpacing(2);
    layout->addWidget(textLabel(title, tokens::system12Regular(), white(0.95)));
    layout->addWidget(textLabel(subtitle, tokens::system10Medium(), white(0.40)));
    return box;
}

QPushButton* armedRowPill(const QString& title, qreal fill, qreal border) {
    return pillButton(title, kErrorOrange, tokens::withOpacity(kErrorOrange, fill),
                      tokens::withOpacity(kErrorOrange, border));
}

QPushButton* armedRowCancel() {
    auto* button = new QPushButton(QStringLiteral("Cancel"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(tokens::system10Medium());
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                              .arg(rgba(white(0.40))));
    new HoverBrighten(button);
    return button;
}

}  // namespace

ArmedConfirmRow::ArmedConfirmRow(const char* symbol, const Texts& texts, std::function<void()> confirmed,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* idle = armedRowPill(texts.button, 0.08, 0.25);
    idle->setAccessibleName(texts.buttonName);
    idle->setAccessibleDescription(texts.buttonDescription);
    auto* confirm = armedRowPill(texts.confirm, 0.12, 0.30);
    confirm->setAccessibleName(texts.confirmName);
    auto* cancel = armedRowCancel();
    idle_ = idle;
    armed_ = new QWidget;
    {
        auto* pair = new QHBoxLayout(armed_);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(4);
        pair->addWidget(confirm);
        pair->addWidget(cancel);
    }
    armed_->hide();
    done_ = textLabel(texts.done, tokens::system10Medium(), kTeal);
    done_->hide();
    if (texts.doneMayCarryReason) done_->setWordWrap(true);
    connect(idle, &QPushButton::clicked, this, [this] { arm(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { arm(false); });
    connect(confirm, &QPushButton::clicked, this, std::move(confirmed));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->addWidget(symbolLabel(symbol, white(0.40)));
    row->addWidget(armedRowText(texts.title, texts.subtitle));
    row->addStretch(1);
    row->addWidget(idle_);
    row->addWidget(armed_);
    row->addWidget(done_);
}

void ArmedConfirmRow::arm(bool armed) {
    (armed ? idle_ : armed_)->hide();
    (armed ? armed_ : idle_)->show();
}

void ArmedConfirmRow::showIdle() {
    armed_->hide();
    done_->hide();
    idle_->show();
}

void ArmedConfirmRow::showRunning() { armed_->hide(); }

void ArmedConfirmRow::showDone(const QString& text, const QColor& color) {
    done_->setText(text);
    done_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    showDone();
}

void ArmedConfirmRow::showDone() {
    armed_->hide();
    done_->show();
}

}  // namespace tarnwick
