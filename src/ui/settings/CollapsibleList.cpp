#include "ui/settings/CollapsibleList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

using namespace settingsStyle;

CollapsibleList::CollapsibleList(const QString& title, const QString& noun, const char* symbol, QWidget* parent)
    : QWidget(parent), title_(title), noun_(noun) {
    auto* layout = column(this);
    emptyRow_ = new QWidget;
    emptyRow_->setAccessibleName(title_ + QStringLiteral(", none"));
    emptyLayout_ = new QHBoxLayout(emptyRow_);
    emptyLayout_->setContentsMargins(0, 6, 0, 6);
    emptyLayout_->addWidget(rowLabel(symbol, title_));
    emptyLayout_->addStretch(1);
    layout->addWidget(emptyRow_);

    header_ = makeHeader(title_);
    connect(header_, &QPushButton::clicked, this, [this] {
        const bool wasVisible = !body_->isHidden();
        expanded_ = !expanded_;
        showState();
        playTransition(body_, wasVisible);
    });
    layout->addWidget(header_);
    body_ = new QWidget;
    bodyLayout_ = column(body_);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("collapsibleListRows"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("QWidget#collapsibleListRows { background: %1; border-radius: 6px; }")
                             .arg(rgba(QColor(0, 0, 0, 51))));
    rows_ = column(panel);
    rows_->setContentsMargins(0, 4, 0, 4);
    bodyLayout_->addWidget(panel);
    bodyLayout_->addSpacing(8);
    layout->addWidget(body_);
}

void CollapsibleList::setEntry(QWidget* entry) {
    entry_ = entry;
    entry_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    showState();
}

void CollapsibleList::showRows(std::vector<QWidget*> rows, bool expand) {
    clearLayout(rows_);
    for (auto* row : rows) rows_->addWidget(row);
    const bool wasVisible = !body_->isHidden();
    const bool expands = expand && !expanded_;
    if (expand) expanded_ = true;
    count_ = static_cast<int>(rows.size());
    showState();
    if (expands) playTransition(body_, wasVisible);
}

void CollapsibleList::showState() {
    // One entry, moved to where the block shows it: beside the title while the
    // list is empty, else under the rows.
    if (count_ == 0) {
        emptyLayout_->addWidget(entry_);
    } else {
        bodyLayout_->addWidget(entry_, 0, Qt::AlignLeft);
    }
    entry_->show();
    emptyRow_->setVisible(count_ == 0);
    header_->setVisible(count_ > 0);
    body_->setVisible(count_ > 0 && expanded_);
    showHeader(header_, title_, count_, noun_, expanded_);
    header_->setAccessibleDescription(expanded_ ? QStringLiteral("Double-tap to collapse")
                                                : QStringLiteral("Double-tap to expand"));
}

QPushButton* CollapsibleList::makeHeader(const QString& title) {
    auto* header = new QPushButton;
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setFont(tokens::system12Regular());
    header->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent;"
                                         " text-align: left; padding: 6px 0; }")
                              .arg(rgba(white(0.95))));
    header->setAccessibleName(title);
    new HoverBrighten(header);
    return header;
}

void CollapsibleList::showHeader(QPushButton* header, const QString& title, int count, const QString& plural,
                                 bool expanded) {
    const QString noun = count == 1 ? plural.chopped(1) : plural;
    header->setText(QStringLiteral("%1  %2   %3 %4")
                        .arg(expanded ? QStringLiteral("▾") : QStringLiteral("▸"), title)
                        .arg(count)
                        .arg(noun));
    header->setAccessibleName(count == 0 ? title + QStringLiteral(", none")
                                         : QStringLiteral("%1, %2 %3").arg(title).arg(count).arg(noun));
}

void CollapsibleList::playTransition(QWidget* body, bool wasVisible) {
    static const char* const kName = "listTransition";
    if (auto* running = body->findChild<QVariantAnimation*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) {
        running->disconnect();
        running->stop();
        running->setObjectName(QString());
        running->deleteLater();
        body->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    const bool open = !body->isHidden();
    const int duration = motionDuration(200);
    if (open == wasVisible || duration == 0) return;
    const int full = std::max(body->sizeHint().height(), body->height());
    if (!open) body->show();
    body->setMaximumHeight(open ? 0 : full);
    auto* animation = new QVariantAnimation(body);
    animation->setObjectName(QLatin1String(kName));
    animation->setStartValue(open ? 0 : full);
    animation->setEndValue(open ? full : 0);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, body,
                     [body](const QVariant& height) { body->setMaximumHeight(height.toInt()); });
    QObject::connect(animation, &QVariantAnimation::finished, body, [body, animation, open] {
        animation->setObjectName(QString());
        animation->deleteLater();
        body->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!open) body->hide();
    });
    animation->start();
}

QWidget* CollapsibleList::makeRow(const char* symbol, const QString& text, const QString& detail,
                                  const QString& removeName, std::function<void()> remove) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(symbol, white(0.40)));
    layout->addWidget(textLabel(text, tokens::system12Regular(), white(0.95)));
    if (!detail.isEmpty()) layout->addWidget(textLabel(detail, tokens::system10Medium(), white(0.40)));
    layout->addStretch(1);
    auto* removeButton = new QPushButton;
    removeButton->setFlat(true);
    removeButton->setCursor(Qt::PointingHandCursor);
    removeButton->setIcon(rowSymbol("xmark.circle.fill", white(0.40)));
    removeButton->setAccessibleName(removeName);
    removeButton->setToolTip(removeName);
    removeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    new HoverBrighten(removeButton);
    QObject::connect(removeButton, &QPushButton::clicked, row, std::move(remove));
    layout->addWidget(removeButton);
    return row;
}

}  // namespace tarnwick
