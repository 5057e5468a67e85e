#include "ui/words/KeystrokeReplayView.hpp"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/words/KeystrokeReplayStrip.hpp"

namespace tarnwick {

KeystrokeReplayView::KeystrokeReplayView(std::string word, DatabaseManager* db, Loader loader, QWidget* parent)
    : QWidget(parent), word_(std::move(word)), db_(db), loader_(std::move(loader)), placeholder_(new QLabel) {
    if (!loader_) loader_ = [db](const std::string& text) { return loadReplay(db, text); };
    setObjectName(QStringLiteral("keystrokeReplayView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    placeholder_->setObjectName(QStringLiteral("replayPlaceholder"));
    placeholder_->setFixedHeight(44);
    placeholder_->setContentsMargins(36, 0, 12, 0);
    placeholder_->setFont(tokens::mono11Medium());
    placeholder_->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(255,255,255,40%); background: rgba(255,255,255,2%); border-radius: 6px; }"));
    layout->addWidget(placeholder_);
    showPlaceholder(kLoadingText);
}

QString KeystrokeReplayView::placeholderText() const { return placeholder_->isVisible() || !strip_ ? placeholder_->text() : QString(); }

void KeystrokeReplayView::showPlaceholder(const char* text) {
    placeholder_->setText(QString::fromUtf8(text));
    placeholder_->setAccessibleName(QString::fromUtf8(text));
    placeholder_->show();
}

std::optional<std::vector<KeystrokeReplayStep>> KeystrokeReplayView::loadReplay(DatabaseManager* db,
                                                                               const std::string& word) {
    if (!db) return std::nullopt;
    try {
        auto reader = db->requireReader();
        const auto replay = reader->read([&](Connection& connection) {
            return word_history_queries::fetchLatestCorrectedKeystrokeReplay(connection, word);
        });
        if (!replay) return std::nullopt;
        return KeystrokeReplayStep::parse(replay->keystrokeSequence);
    } catch (...) {
        AppLog::error(AppLog::EventID::keystrokeReplayViewFailedToLoadReplayFor, {}, std::current_exception());
        return std::nullopt;
    }
}

void KeystrokeReplayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    QPointer<KeystrokeReplayView> guard(this);
    auto& main = MainThreadExecutor::current();
    TaskPool::shared().submit(TaskPriority::userInitiated, [guard, &main, loader = loader_, word = word_] {
        auto steps = loader(word);
        main.post([guard, steps = std::move(steps)]() mutable {
            if (guard) guard->applyResult(std::move(steps));
        });
    });
}

void KeystrokeReplayView::applyResult(std::optional<std::vector<KeystrokeReplayStep>> steps) {
    steps_ = std::move(steps);
    loaded_ = true;
    if (strip_) delete strip_.data();
    if (steps_ && !steps_->empty()) {
        placeholder_->hide();
        strip_ = new KeystrokeReplayStrip(*steps_, KeystrokeReplayStrip::Style::panel, true);
        layout()->addWidget(strip_);
    } else {
        showPlaceholder(kNoDataText);
    }
}

KeystrokeReplayStrip* KeystrokeReplayView::strip() const { return strip_; }

}  // namespace tarnwick
