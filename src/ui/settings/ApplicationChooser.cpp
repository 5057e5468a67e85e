#include "ui/settings/ApplicationChooser.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shared/DialogLook.hpp"

namespace tarnwick {

ApplicationChooser::ApplicationChooser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Exclude an Application"));
    setModal(true);
    applyDialogLook(*this);
    resize(420, 420);
    auto* layout = new QVBoxLayout(this);
    filter_ = new QLineEdit;
    filter_->setPlaceholderText(QStringLiteral("Search or type an application id"));
    filter_->setAccessibleName(QStringLiteral("Application"));
    list_ = new QListWidget;
    list_->setAccessibleName(QStringLiteral("Applications"));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* exclude = new QPushButton(QStringLiteral("Exclude"));
    cancel->setAutoDefault(false);
    exclude->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(exclude);
    layout->addWidget(filter_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(exclude, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(filter_, &QLineEdit::textChanged, this, &ApplicationChooser::filter);
}

void ApplicationChooser::filter(const QString& text) {
    for (int i = 0; i < list_->count(); ++i) {
        auto* item = list_->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive) &&
                        !item->data(Qt::UserRole).toString().contains(text, Qt::CaseInsensitive));
    }
}

void ApplicationChooser::setApplications(const std::vector<ApplicationChoice>& applications) {
    for (const auto& application : applications) {
        auto* item = new QListWidgetItem(QString::fromStdString(application.name), list_);
        item->setData(Qt::UserRole, QString::fromStdString(application.applicationId));
        item->setToolTip(QString::fromStdString(application.applicationId));
    }
    list_->sortItems();
    filter(filter_->text());
}

std::optional<ApplicationChoice> ApplicationChooser::choice() const {
    const auto* item = list_->currentItem();
    if (item && !item->isHidden()) {
        return ApplicationChoice{item->data(Qt::UserRole).toString().toStdString(), item->text().toStdString()};
    }
    const QString typed = filter_->text().trimmed();
    if (typed.isEmpty()) return std::nullopt;
    return ApplicationChoice{typed.toStdString(), typed.toStdString()};
}

}  // namespace tarnwick
