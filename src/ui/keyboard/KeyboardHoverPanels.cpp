#include "ui/keyboard/KeyboardHoverPanels.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"

namespace tarnwick {
namespace {

const QColor kHoverTeal(56, 178, 172);
const QColor kHoverAmber(236, 201, 75);
const QColor kHoverOrange(237, 137, 54);

QColor hoverWhite(qreal opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QLabel* hoverLabel(const QString& text, bool mono, int size, QFont::Weight weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(mono ? tokens::monoFont(size, weight) : tokens::sansFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

class HoverDot final : public QWidget {
public:
    HoverDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(rect());
    }

private:
    QColor color_;
};

QColor severityColor(double severity) {
    if (severity >= 0.5) return kHoverOrange;
    if (severity >= 0.2) return kHoverAmber;
    return kHoverTeal;
}

}  // namespace

std::string HoverOwner::panelOwner() const {
    switch (kind) {
        case Kind::motorRole: return "keyboard.motorRole." + text;
        case Kind::accuracy: return "keyboard.accuracy";
        case Kind::diagnosis: return "keyboard.diagnosis";
    }
    return "keyboard";
}

const char* keyReasonLabel(KeyDiagnosisEngine::KeyReasonType type) {
    using T = KeyDiagnosisEngine::KeyReasonType;
    switch (type) {
        case T::lowAccuracy: return "Accuracy";
        case T::badTransition: return "Transition";
        case T::hesitation: return "Hesitation";
        case T::speedSensitive: return "Speed ceiling";
        case T::fingerWeakness: return "Finger";
        case T::transposition: return "Swap";
        case T::fatigue: return "Fatigue";
        case T::contextSpecific: return "App gap";
    }
    return "";
}

DiagnosisTooltipView::DiagnosisTooltipView(std::vector<KeyDiagnosisEngine::KeyReason> reasons, std::string keyLabel,
                                           int accuracy, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("keyDiagnosisTooltip"));
    setAccessibleName(QStringLiteral("Diagnosis of %1").arg(QString::fromStdString(keyLabel)));
    setFixedWidth(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (reasons.empty()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(6);
        row->addWidget(new HoverDot(kHoverTeal, this));
        row->addWidget(hoverLabel(QStringLiteral("%1% accurate, steady timing").arg(accuracy), false, 11,
                                  QFont::Medium, kHoverTeal, this));
        row->addStretch(1);
        column->addLayout(row);
        return;
    }
    bool first = true;
    for (const auto& reason : reasons) {
        if (!first) {
            auto* divider = new QWidget(this);
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, hoverWhite(0.06));
            divider->setPalette(palette);
            column->addWidget(divider);
        }
        first = false;
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(8);
        row->addWidget(new HoverDot(severityColor(reason.severity), this));
        row->addWidget(hoverLabel(QString::fromUtf8(keyReasonLabel(reason.type)), false, 11, QFont::Medium,
                                  hoverWhite(0.6), this));
        row->addStretch(1);
        row->addWidget(hoverLabel(QString::fromStdString(reason.displayData), true, 11, QFont::DemiBold,
                                  hoverWhite(0.95), this));
        column->addLayout(row);
    }
}

PatternExplanationHover::PatternExplanationHover(const Content& content, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("patternExplanationHover"));
    setAccessibleName(QString::fromStdString(content.title));
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = hoverLabel(QString::fromStdString(content.title), true, 12, QFont::Bold, hoverWhite(0.95), this);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1, Qt::AlignTop);
    titleRow->addSpacing(8);
    auto* pill = hoverLabel(QString::fromStdString(content.instanceLabel), true, 11, QFont::DemiBold,
                            QColor(79, 209, 197), this);
    pill->setContentsMargins(7, 2, 7, 2);
    pill->setStyleSheet(QStringLiteral("background: rgba(56, 178, 172, 36); border-radius: 8px;"));
    pill->setAccessibleName(QString());
    titleRow->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(titleRow);
    const auto section = [this, column](const QString& label, const std::string& text) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(hoverLabel(label.toUpper(), true, 10, QFont::Bold, hoverWhite(0.4), this));
        auto* body = hoverLabel(QString::fromStdString(text), false, 11, QFont::Medium, hoverWhite(0.6), this);
        body->setWordWrap(true);
        box->addWidget(body);
        column->addLayout(box);
    };
    section(QStringLiteral("Definition"), content.definition);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, hoverWhite(0.08));
    divider->setPalette(palette);
    column->addWidget(divider);
    section(QStringLiteral("Why it matters"), content.consequence);
}

KeyboardHoverCoordinator& KeyboardHoverCoordinator::shared() {
    static auto* coordinator = new KeyboardHoverCoordinator;  // lives for the process
    return *coordinator;
}

template <typename MakeView>
void KeyboardHoverCoordinator::request(const HoverOwner& owner, QPoint at, QWidget* anchor, MakeView makeView) {
    const std::uint64_t token = ++requestToken_;
    currentOwner_ = owner;
    QTimer::singleShot(0, this, [this, token, owner, at, anchored = anchor != nullptr, view = QPointer<QWidget>(anchor),
                                 makeView = std::move(makeView)]() mutable {
        if (requestToken_ != token || currentOwner_ != owner) return;
        if (anchored && !view) return;
        FloatingPanels::showAt(makeView(), owner.panelOwner(), at, view);
    });
}

void KeyboardHoverCoordinator::requestDiagnosisTooltip(const HoverOwner& owner,
                                                       std::vector<KeyDiagnosisEngine::KeyReason> reasons,
                                                       std::string keyLabel, int accuracy, QPoint at,
                                                       QWidget* anchor) {
    request(owner, at, anchor, [reasons = std::move(reasons), keyLabel = std::move(keyLabel), accuracy]() -> QWidget* {
        return new DiagnosisTooltipView(reasons, keyLabel, accuracy);
    });
}

void KeyboardHoverCoordinator::requestPatternExplanation(const HoverOwner& owner,
                                                         PatternExplanationHover::Content content, QPoint at,
                                                         QWidget* anchor) {
    request(owner, at, anchor, [content = std::move(content)]() -> QWidget* { return new PatternExplanationHover(content); });
}

void KeyboardHoverCoordinator::dismiss() {
    ++requestToken_;
    if (!currentOwner_) return;
    if (auto* panels = FloatingPanels::existingPanels()) panels->hide(currentOwner_->panelOwner());
    currentOwner_.reset();
}

}  // namespace tarnwick
