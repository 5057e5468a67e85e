#include "ui/settings/ExcludedDomainsList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/NotificationCenter.hpp"
#include "ui/settings/SettingsBackground.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"
#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick {

using namespace settingsStyle;

ExcludedDomainsList::ExcludedDomainsList(DatabaseManager* database, QWidget* parent)
    : CollapsibleList(QStringLiteral("Excluded Domains"), QStringLiteral("domains"), "globe", parent),
      database_(database) {
    newDomain_ = new QLineEdit;
    newDomain_->setPlaceholderText(QStringLiteral("e.g. chase.com"));
    newDomain_->setAccessibleName(QStringLiteral("New excluded domain"));
    newDomain_->setFont(tokens::system12Regular());
    newDomain_->setFixedWidth(160);
    newDomain_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                             " border-radius: 6px; padding: 4px 8px; }")
                                  .arg(rgba(white(0.95)), rgba(white(0.05))));
    connect(newDomain_, &QLineEdit::returnPressed, this, [this] { addTypedDomain(); });
    auto* add = pillButton(QStringLiteral("Add"), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    add->setAccessibleName(QStringLiteral("Add Domain"));
    add->setEnabled(false);
    connect(newDomain_, &QLineEdit::textChanged, this,
            [add](const QString& text) { add->setEnabled(!text.trimmed().isEmpty()); });
    connect(add, &QPushButton::clicked, this, [this] { addTypedDomain(); });
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(newDomain_);
    row->addWidget(add);
    setEntry(entry);
}

void ExcludedDomainsList::reload(bool expand) {
    if (!database_) return;
    runInBackground(this, [database = database_, expand, this]() -> std::function<void()> {
        try {
            auto domains = database->requireReader()->read(&exclusion_queries::fetchExcludedDomains);
            return [this, domains = std::move(domains), expand]() mutable {
                showDomains(std::move(domains), expand);
            };
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToLoadExcludedDomains, {}, error);
            return {};
        }
    });
}

void ExcludedDomainsList::showDomains(std::vector<ExcludedDomain> domains, bool expand) {
    std::vector<QWidget*> rows;
    for (const auto& domain : domains) {
        auto* globe = new QLabel;
        globe->setPixmap(symbolIcon("globe", white(0.40)).pixmap(10, 10));
        const QString shown = qtext(domain.domain);
        rows.push_back(makeRow({globe, rowText(shown, tokens::mono12Medium())}, shown,
                               [this, name = domain.domain] { remove(name); }));
    }
    showRows(std::move(rows), 8, expand);
}

void ExcludedDomainsList::addTypedDomain() {
    // Text that holds no acceptable domain (a browser's name, words with
    // spaces) is not an error: it stays in the field for the user to correct.
    const auto domain = normalizeExcludedDomain(newDomain_->text().toStdString());
    if (!domain || domain->empty()) return;
    writeInBackground(
        this, database_, [domain = *domain](Connection& db) { exclusion_queries::addExcludedDomain(db, domain); },
        AppLog::EventID::settingsTabFailedToAddExcludedDomain, [this] {
            newDomain_->clear();
            reload(true);
            NotificationCenter::standard().post(Notifications::excludedDomainsDidChange);
        });
}

void ExcludedDomainsList::remove(const std::string& domain) {
    writeInBackground(
        this, database_, [domain](Connection& db) { exclusion_queries::removeExcludedDomain(db, domain); },
        AppLog::EventID::settingsTabFailedToRemoveExcludedDomain, [this] {
            reload();
            NotificationCenter::standard().post(Notifications::excludedDomainsDidChange);
        });
}

}  // namespace tarnwick
