#include "ui/settings/TypingLanguageRow.hpp"

#include <QEnterEvent>
#include <QPushButton>

namespace tarnwick {

TypingLanguageRow::TypingLanguageRow(QPushButton* remove, bool alwaysShown)
    : remove_(remove), alwaysShown_(alwaysShown) {
    auto policy = remove_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    remove_->setSizePolicy(policy);
    remove_->setVisible(alwaysShown_);
}

void TypingLanguageRow::enterEvent(QEnterEvent* event) {
    remove_->setVisible(true);
    QWidget::enterEvent(event);
}

void TypingLanguageRow::leaveEvent(QEvent* event) {
    remove_->setVisible(alwaysShown_);
    QWidget::leaveEvent(event);
}

}  // namespace tarnwick
