#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

#include "insight_cards/InsightShareEvidence.hpp"
#include "insight_cards/InsightsSnapshot.hpp"
#include "view_components/CopyState.hpp"

class QToolButton;

namespace tarnwick {

class SharingServiceButton;

// The two icon buttons in an insight card's header: Copy puts a 2400 × 1350
// image of the insight on the clipboard; Share offers "Copy Image" and
// "Save Image…" (PNG) of the same image. The image is made anew on every
// click, dated that day.
class InsightShareMenu final : public QWidget {
    Q_OBJECT
public:
    InsightShareMenu(LegacyInsightCard card, InsightShareEvidence evidence, QWidget* parent = nullptr);

    CopyState copyState() const { return copyState_; }
    QToolButton* copyButton() const { return copyButton_; }
    SharingServiceButton* shareButton() const { return shareButton_; }

    // The share image of the card, dated `date`; null when it cannot be made.
    QImage makeShareImage(const QDate& date) const;
    // The copy button's action.
    void copyShareImage();

    // The image's date line: month in full, day and year in the user's locale.
    static QString shareDateText(const QDate& date);

    // Replaces today's date (tests).
    void setTodayForTesting(std::function<QDate()> today) { today_ = std::move(today); }

    static constexpr int kCopyFeedbackMs = 2000;

private:
    void setCopyState(CopyState state);

    LegacyInsightCard card_;
    InsightShareEvidence evidence_;
    CopyState copyState_ = CopyState::idle;
    QToolButton* copyButton_;
    SharingServiceButton* shareButton_;
    std::function<QDate()> today_;
};

}  // namespace tarnwick
