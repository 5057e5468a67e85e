#include "ui/settings/SettingsCard.hpp"

#include <QVBoxLayout>

#include <utility>

#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/TWToggle.hpp"

namespace tarnwick {

SettingsCard::SettingsCard(const QString& title, QWidget* parent)
    : QWidget(parent), rows_(settingsStyle::column(this)) {
    if (title.isEmpty()) return;
    auto* header = new CardHeader(title, settingsStyle::white(0.60));
    header->setContentsMargins(0, 0, 0, 10);
    rows_->addWidget(header);
}

SettingsCard::SyncScope::SyncScope(SettingsCard& card) : card_(card), was_(std::exchange(card.syncing_, true)) {}

SettingsCard::SyncScope::~SyncScope() { card_.syncing_ = was_; }

void SettingsCard::onToggle(TWToggle* toggle, std::function<void()> action) {
    connect(toggle, &TWToggle::toggled, this, [this, action = std::move(action)] {
        if (!syncing_) action();
    });
}

}  // namespace tarnwick
