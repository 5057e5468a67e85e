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
#include "ui/shared/ElidedLabel.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

// The 1-point line between two rows, white at 4 %, from `indent` points in.
QWidget* rowDivider(int indent) {
    auto* holder = new QWidget;
    holder->setFixedHeight(1);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("listRowDivider"));
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(white(0.04))));
    layout->addWidget(line);
    return holder;
}

}  // namespace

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

void CollapsibleList::showRows(std::vector<QWidget*> rows, int dividerIndent, bool expand) {
    clearLayout(rows_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) rows_->addWidget(rowDivider(dividerIndent));
        rows_->addWidget(rows[i]);
    }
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

QWidget* CollapsibleList::makeRow(std::vector<QWidget*> items, const QString& shownText, std::function<void()> remove) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(8);
    for (auto* item : items) layout->addWidget(item);
    layout->addStretch(1);
    const QString removeName = QStringLiteral("Remove ") + shownText;
    auto* button = removeButton(removeName);
    button->setToolTip(removeName);
    QObject::connect(button, &QPushButton::clicked, row, std::move(remove));
    layout->addWidget(button);
    return row;
}

QLabel* CollapsibleList::rowText(const QString& text, const QFont& font) {
    auto* label = new ElidedLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(0.60));
    label->setPalette(palette);
    label->setAccessibleName(text);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

}  // namespace tarnwick
