#include "ui/drill/DrillScreenView.hpp"

#include <QPainter>
#include <QTimer>
#include <utility>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

constexpr int kSurfaceMargin = 40;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DrillScreenView::DrillScreenView(DrillDiagnosis diagnosis, DrillScreenChoice choice, bool allowCorrections,
                                 QWidget* parent)
    : QWidget(parent),
      diagnosis_(std::move(diagnosis)),
      choice_(std::move(choice)),
      timers_(this),
      engine_(std::make_unique<DrillEngine>(diagnosis_, choice_.allowCorrections.value_or(allowCorrections),
                                            std::function<double()>{}, &timers_)),
      keys_([this](const DrillKeyEvent& event) { engine_->handleDrillKeyEvent(event); }) {
    setFocusPolicy(Qt::StrongFocus);
    // Composed characters come as input-method commits.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    engine_->loadFullText(choice_.drillText);
    engine_->onBufferExhausted = [this] { endDrill(DrillCompletionReason::textExhausted); };
    engine_->onEscape = [this] { endDrill(DrillCompletionReason::manualExit); };
    engineChanged_ = engine_->changed.connect([this] { update(); });
}

DrillScreenView::~DrillScreenView() {
    keys_.remove();
    engine_->stop();
}

void DrillScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    engine_->start();
    keys_.install();
    if (callbacks_.onAppear) callbacks_.onAppear();
}

void DrillScreenView::endDrill(DrillCompletionReason reason) {
    if (std::exchange(ended_, true)) return;
    keys_.remove();
    if (reason == DrillCompletionReason::manualExit && engine_->keystrokeLog().empty()) {
        engine_->stop();
        // Leaving replaces this screen: after the key that asked for it.
        QTimer::singleShot(0, this, [this] {
            if (callbacks_.onExit) callbacks_.onExit();
        });
        return;
    }
    auto result = engine_->finish(reason, choice_.drillText);
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

void DrillScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), tokens::backgroundBase());
    const QRect content = rect().adjusted(kSurfaceMargin, kSurfaceMargin, -kSurfaceMargin, -kSurfaceMargin);

    painter.setFont(tokens::system22Bold());
    painter.setPen(tokens::white95());
    const QRect titleRect(content.left(), content.top(), content.width(), 30);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, qs(diagnosis_.displayTitle()));
    painter.setFont(tokens::system14Medium());
    painter.setPen(tokens::tealLight());
    painter.drawText(QRect(content.left(), titleRect.bottom() + 6, content.width(), 20), Qt::AlignLeft,
                     qs(diagnosis_.targetLabel()));

    // The text: typed characters dim, missed ones coral, the caret underlines the next one.
    painter.setFont(tokens::mono20Bold());
    const QFontMetrics metrics(painter.font());
    const int lineHeight = metrics.height() + 8;
    const int shake = static_cast<int>(engine_->shakeOffset());
    int x = content.left() + shake;
    int y = content.top() + 100;
    const auto& characters = engine_->characters();
    const auto& states = engine_->charStates();
    const auto caret = static_cast<std::size_t>(engine_->currentIndex());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const QString character = qs(characters[i]);
        const int width = metrics.horizontalAdvance(character);
        if (x + width > content.right() + shake) {
            x = content.left() + shake;
            y += lineHeight;
        }
        switch (states[i]) {
        case CharState::pending: painter.setPen(tokens::white90()); break;
        case CharState::correct: painter.setPen(tokens::white35()); break;
        case CharState::error: painter.setPen(tokens::coral()); break;
        }
        painter.drawText(QPoint(x, y), character);
        if (i == caret && engine_->cursorVisible()) {
            painter.fillRect(QRect(x, y + 4, std::max(width, 8), 2), tokens::mint());
        }
        x += width;
    }
    if (engine_->showErrorBorder()) {
        painter.setPen(QPen(tokens::coral(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }

    // Onboarding's first test can only be finished: Escape does nothing there.
    if (diagnosis_.drillType == DrillType::onboarding && !choice_.allowsOnboardingExit) return;
    painter.setFont(tokens::system12Regular());
    painter.setPen(tokens::white50());
    painter.drawText(QRect(content.left(), content.bottom() - 20, content.width(), 20), Qt::AlignLeft,
                     QStringLiteral("Esc to leave"));
}

}  // namespace tarnwick
