#include "ui/settings/TypingLanguagesBlock.hpp"

#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "settings/SettingsStore.hpp"
#include "ui/settings/CollapsibleList.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/settings/TypingLanguageRow.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

constexpr int kTypingLanguageReorderDelayMs = 500;

QPushButton* addLanguageButton() {
    auto* add = pillButton(QStringLiteral("Add Language..."), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    add->setAccessibleName(QStringLiteral("Add Language..."));
    return add;
}

}  // namespace

TypingLanguagesBlock::TypingLanguagesBlock(SettingsStore& store,
                                           std::function<std::vector<std::string>()> availableSpellingLanguages,
                                           QWidget* parent)
    : QWidget(parent), store_(store), availableSpellingLanguages_(std::move(availableSpellingLanguages)) {
    auto* layout = column(this);
    auto* emptyAdd = addLanguageButton();
    connect(emptyAdd, &QPushButton::clicked, this, [this] { openPicker(); });
    empty_ = controlRow(rowLabel("globe", QStringLiteral("Typing Languages")), {emptyAdd});
    empty_->setAccessibleName(QStringLiteral("Typing Languages, none"));
    layout->addWidget(empty_);

    header_ = CollapsibleList::makeHeader(QStringLiteral("Typing Languages"));
    connect(header_, &QPushButton::clicked, this, [this] {
        const bool wasVisible = !body_->isHidden();
        expanded_ = !expanded_;
        showLanguages();
        CollapsibleList::playTransition(body_, wasVisible);
    });
    layout->addWidget(header_);

    body_ = new QWidget;
    auto* body = column(body_);
    list_ = new QListWidget;
    list_->setAccessibleName(QStringLiteral("Typing languages"));
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: %1; border-radius: 6px; padding: 4px 0; }"
                                        " QListWidget::item { background: transparent; }")
                             .arg(rgba(QColor(0, 0, 0, 51))));
    // The view moved its item; the rows are drawn afresh from the block's list.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int destination) {
                std::vector<int> offsets;
                for (int row = start; row <= end; ++row) offsets.push_back(row);
                QTimer::singleShot(0, this, [this, offsets, destination] { moveLanguages(offsets, destination); });
            });
    body->addWidget(list_);
    body->addSpacing(8);
    addLanguage_ = addLanguageButton();
    connect(addLanguage_, &QPushButton::clicked, this, [this] { openPicker(); });
    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 8, 0, 8);
    footerLayout->setSpacing(4);
    footerLayout->addWidget(addLanguage_, 0, Qt::AlignLeft);
    auto* hint = textLabel(QStringLiteral("Drag to reorder. First language is primary and used for ambiguous words."),
                           tokens::system10Medium(), white(0.30));
    footerLayout->addWidget(hint);
    body->addWidget(footer);
    layout->addWidget(body_);

    reorderTimer_ = new QTimer(this);
    reorderTimer_->setObjectName(QStringLiteral("typingLanguageReorderTimer"));
    reorderTimer_->setSingleShot(true);
    reorderTimer_->setInterval(kTypingLanguageReorderDelayMs);
    connect(reorderTimer_, &QTimer::timeout, this, [this] { commitReorder(); });
    syncFromStore();
}

QString TypingLanguagesBlock::displayName(const LanguageCode& code) {
    return typingLanguageLabel(code, code.displayName());
}

void TypingLanguagesBlock::syncFromStore() {
    cancelReorder();
    typingLanguages_ = store_.typingLanguages();
    showLanguages();
}

void TypingLanguagesBlock::showLanguages() {
    if (availableSpellingLanguages_) {
        installedDictionaries_.clear();
        for (const auto& id : availableSpellingLanguages_()) {
            if (auto code = LanguageCode::normalize(id)) installedDictionaries_.push_back(*code);
        }
    }
    const int count = static_cast<int>(typingLanguages_.size());
    empty_->setVisible(count == 0);
    header_->setVisible(count > 0);
    body_->setVisible(count > 0 && expanded_);
    CollapsibleList::showHeader(header_, QStringLiteral("Typing Languages"), count, QStringLiteral("languages"), expanded_);
    header_->setAccessibleDescription(expanded_ ? QStringLiteral("Double-tap to collapse")
                                                : QStringLiteral("Double-tap to expand"));
    addLanguage_->setEnabled(!isFull());
    addLanguage_->setToolTip(isFull() ? QStringLiteral("Maximum 10 languages") : QStringLiteral("Add typing language"));
    showListRows();
    if (picker_) picker_->showActive(typingLanguages_, isFull());
}

void TypingLanguagesBlock::showListRows() {
    const QSignalBlocker quiet(list_->model());
    list_->clear();
    const int count = static_cast<int>(typingLanguages_.size());
    const bool removable = count > 1;
    for (int index = 0; index < count; ++index) {
        const auto& code = typingLanguages_[static_cast<std::size_t>(index)];
        const QString label = displayName(code);
        auto* remove = removeButton(QStringLiteral("Remove %1").arg(label));
        remove->setEnabled(removable);
        remove->setToolTip(removable ? QStringLiteral("Remove %1").arg(label)
                                     : QStringLiteral("At least one language required"));
        connect(remove, &QPushButton::clicked, this, [this, code] { removeLanguage(code); });
        auto* row = new TypingLanguageRow(remove, !removable);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 5, 8, 5);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(symbolLabel("line.3.horizontal", white(0.40)));
        rowLayout->addWidget(textLabel(label, tokens::monoFont(12, QFont::Medium), white(0.60)));
        const bool missing = availableSpellingLanguages_ &&
                             std::find(installedDictionaries_.begin(), installedDictionaries_.end(),
                                       code.rawValue()) == installedDictionaries_.end();
        if (missing) {
            // The language stays in the list; its words wait for a dictionary.
            auto* warning = textLabel(QStringLiteral("No dictionary installed"), tokens::system10Medium(), kErrorOrange);
            warning->setToolTip(QStringLiteral("Words in this language are not spell-checked until a Hunspell "
                                               "dictionary for it is installed."));
            rowLayout->addWidget(warning);
        }
        rowLayout->addStretch(1);
        if (index == 0) rowLayout->addWidget(textLabel(QStringLiteral("Primary"), tokens::system10Medium(), white(0.30)));
        rowLayout->addWidget(remove);
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, qtext(code.rawValue()));
        item->setSizeHint(QSize(0, 30));
        list_->setItemWidget(item, row);
    }
    const int visibleRows = std::clamp(count, 1, 5);
    list_->setMinimumHeight(28);
    list_->setMaximumHeight(30 * visibleRows + 8);
    list_->setFixedHeight(30 * visibleRows + 8);
    list_->setVerticalScrollBarPolicy(count < 6 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TypingLanguagesBlock::applyLanguages(std::vector<LanguageCode> languages) {
    typingLanguages_ = SettingsStore::normalizedTypingLanguages(std::move(languages));
    if (typingLanguages_ != store_.typingLanguages()) store_.setTypingLanguages(typingLanguages_);
    showLanguages();
}

void TypingLanguagesBlock::cancelReorder() {
    reorderTimer_->stop();
    reorderStart_.clear();
}

void TypingLanguagesBlock::scheduleReorderCommit() {
    // A newer move cuts the wait short: the order so far is stored at once.
    if (reorderTimer_->isActive()) commitReorder();
    if (reorderStart_.empty()) reorderStart_ = store_.typingLanguages();
    reorderTimer_->start();
}

void TypingLanguagesBlock::commitReorder() {
    reorderTimer_->stop();
    reorderStart_.clear();
    auto normalized = SettingsStore::normalizedTypingLanguages(typingLanguages_);
    if (normalized != store_.typingLanguages()) store_.setTypingLanguages(std::move(normalized));
}

void TypingLanguagesBlock::moveLanguages(std::vector<int> fromOffsets, int toOffset) {
    if (reorderStart_.empty()) reorderStart_ = typingLanguages_;
    std::sort(fromOffsets.begin(), fromOffsets.end());
    fromOffsets.erase(std::unique(fromOffsets.begin(), fromOffsets.end()), fromOffsets.end());
    const int count = static_cast<int>(typingLanguages_.size());
    std::vector<LanguageCode> moved;
    std::vector<LanguageCode> rest;
    int insertAt = 0;
    for (int index = 0; index < count; ++index) {
        const auto& code = typingLanguages_[static_cast<std::size_t>(index)];
        if (std::binary_search(fromOffsets.begin(), fromOffsets.end(), index)) {
            moved.push_back(code);
        } else {
            if (index < toOffset) ++insertAt;
            rest.push_back(code);
        }
    }
    if (moved.empty()) return;
    rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
    typingLanguages_ = std::move(rest);
    scheduleReorderCommit();
    showLanguages();
}

void TypingLanguagesBlock::addLanguage(const LanguageCode& code) {
    if (isFull()) return;
    if (std::find(typingLanguages_.begin(), typingLanguages_.end(), code) != typingLanguages_.end()) return;
    cancelReorder();
    auto languages = typingLanguages_;
    languages.push_back(code);
    applyLanguages(std::move(languages));
    if (picker_) picker_->close();
}

void TypingLanguagesBlock::removeLanguage(const LanguageCode& code) {
    if (typingLanguages_.size() < 2) return;
    cancelReorder();
    auto languages = typingLanguages_;
    std::erase(languages, code);
    applyLanguages(std::move(languages));
}

std::vector<TypingLanguageOption> TypingLanguagesBlock::availableOptions() const {
    std::vector<TypingLanguageOption> options;
    if (!availableSpellingLanguages_) return options;
    for (const auto& id : availableSpellingLanguages_()) {
        auto code = LanguageCode::make(id);
        if (!code) continue;
        const bool seen = std::any_of(options.begin(), options.end(),
                                      [&](const TypingLanguageOption& option) { return option.code == *code; });
        if (!seen) options.push_back({*code, code->displayName()});
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(options.begin(), options.end(), [&](const auto& a, const auto& b) {
        return collator.compare(qtext(a.name), qtext(b.name)) < 0;
    });
    return options;
}

std::vector<TypingLanguageOption> TypingLanguagesBlock::filteredOptions() const {
    return picker_ ? picker_->filteredOptions() : availableOptions();
}

void TypingLanguagesBlock::openPicker() {
    if (!picker_) picker_ = new TypingLanguagePicker([this](const LanguageCode& code) { addLanguage(code); }, window());
    picker_->present(availableOptions(), typingLanguages_, isFull());
}

}  // namespace tarnwick
