#include "ui/overview/UpNextCard.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

// A 3-wide rounded bar in the severity colour at 80 %.
class UpNextSeverityBar final : public QWidget {
public:
    explicit UpNextSeverityBar(QColor color) : color_(std::move(color)) {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens::withOpacity(color_, 0.8));
        painter.drawRoundedRect(QRectF(0, 2, width(), height() - 4), 2, 2);
    }

private:
    QColor color_;
};

class UpNextDivider final : public QWidget {
public:
    UpNextDivider() {
        setObjectName(QStringLiteral("upNextDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens::white06()); }
};

// The plain "×" that hides the card.
class UpNextDismissButton final : public QAbstractButton {
public:
    UpNextDismissButton() {
        setAccessibleName(QStringLiteral("Dismiss Up Next"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSymbol(painter, QRectF(2.5, 2.5, 9, 9), "xmark", tokens::white40());
    }
};

// The targets' font, which no other view of the window uses.
QFont targetFont() {
    QFont font = tokens::mono12Medium();
    font.setWeight(QFont::DemiBold);
    return font;
}

// Whether the card would show `a` and `b` alike.
bool sameShown(const UpNextInputs& a, const UpNextInputs& b) {
    const auto none = std::vector<DrillDiagnosis>();
    const auto& left = a.items ? *a.items : none;
    const auto& right = b.items ? *b.items : none;
    const auto celebration = [](const UpNextInputs& inputs) {
        return inputs.celebration.value_or(std::string());
    };
    if (left.size() != right.size() || a.sessionComplete != b.sessionComplete ||
        celebration(a) != celebration(b)) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto& x = left[i];
        const auto& y = right[i];
        if (x.targetLabel() != y.targetLabel() || x.displayTitle() != y.displayTitle() ||
            UpNextCard::severityColor(x.severity) != UpNextCard::severityColor(y.severity) ||
            overview::wholeNumberText(x.baselineAccuracy) != overview::wholeNumberText(y.baselineAccuracy) ||
            UpNextCard::accuracyColor(x.baselineAccuracy) != UpNextCard::accuracyColor(y.baselineAccuracy)) {
            return false;
        }
    }
    return true;
}

}  // namespace

UpNextCard::UpNextCard(Actions actions, QWidget* parent)
    : GlassCard(std::nullopt, parent), actions_(std::move(actions)), dismissButton_(new UpNextDismissButton) {
    setObjectName(QStringLiteral("upNextCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contentLayout()->setSpacing(6);
    contentLayout()->addWidget(new CardHeader(QStringLiteral("UP NEXT"), tokens::white60(), dismissButton_));
    connect(dismissButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.dismiss) actions_.dismiss();
    });
    rebuild();
    // The rows' fonts: their first load, when the first plan came after the
    // window was shown, held that frame up; here it is part of building the window.
    for (const QFont& font : {targetFont(), tokens::system10Medium(), tokens::mono11Medium()}) {
        (void)QFontMetricsF(font).leading();
    }
}

void UpNextCard::setInputs(UpNextInputs inputs) {
    // The overview publishes several times as it loads: what shows the same stays.
    const bool same = sameShown(inputs_, inputs);
    inputs_ = std::move(inputs);
    if (!same) rebuild();
}

QColor UpNextCard::severityColor(double severity) { return overviewToneColor(overview::severityTone(severity)); }

QColor UpNextCard::accuracyColor(double baselineAccuracy) {
    return overviewToneColor(overview::baselineAccuracyTone(baselineAccuracy));
}

void UpNextCard::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    actionButton_.clear();
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::vector<DrillDiagnosis> items = inputs_.items.value_or(std::vector<DrillDiagnosis>{});
    setAccessibleName(overviewQText(overview::upNextAccessibilityLabel(items.size())));

    if (inputs_.celebration && !inputs_.celebration->empty()) {
        auto* line = overviewLabel(overviewQText(*inputs_.celebration), tokens::system10Medium(), tokens::white60());
        line->setWordWrap(true);
        line->setContentsMargins(0, 0, 0, 4);
        column->addWidget(line);
    }
    if (items.empty()) {
        auto* message = overviewLabel(inputs_.sessionComplete
                                          ? QStringLiteral("All done for now \u2014 open Training to start a new session.")
                                          : QStringLiteral("Not enough data yet \u2014 keep typing."),
                                      tokens::system10Medium(), tokens::white60());
        message->setWordWrap(true);
        column->addWidget(message);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (i > 0) column->addWidget(new UpNextDivider);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("upNextRow"));
        row->setFixedHeight(24);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new UpNextSeverityBar(severityColor(item.severity)));
        layout->addWidget(overviewLabel(overviewQText(item.targetLabel()), targetFont(), tokens::white95()));
        auto* title = overviewLabel(overviewQText(item.displayTitle()), tokens::system10Medium(), tokens::white40());
        title->setMinimumWidth(0);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(title, 1);
        layout->addSpacing(6);
        const std::string accuracy = overview::wholeNumberText(item.baselineAccuracy);
        auto* accuracyLabel = overviewLabel(overviewQText(accuracy == "--" ? accuracy : accuracy + "%"),
                                            tokens::mono11Medium(), accuracyColor(item.baselineAccuracy));
        accuracyLabel->setObjectName(QStringLiteral("upNextAccuracy"));
        layout->addWidget(accuracyLabel);
        column->addWidget(row);
    }
    column->addStretch(1);

    auto* actionArea = new QWidget;
    actionArea->setFixedHeight(44);
    auto* actionLayout = new QVBoxLayout(actionArea);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(4);
    actionLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    if (!items.empty()) {
        // The plan as it stands at the press: inputs that show the same keep these rows.
        auto* start = new ActionButton({QStringLiteral("Start Training"), QStringLiteral("play.fill")}, false,
                                       [this] {
                                           if (actions_.startPlan && inputs_.items) actions_.startPlan(*inputs_.items);
                                       });
        start->setAccessibleName(QStringLiteral("Start Training"));
        actionLayout->addWidget(start);
        actionButton_ = start;
    } else if (inputs_.sessionComplete) {
        auto* open = new QPushButton(QStringLiteral("Open Training"));
        open->setFlat(true);
        open->setFont(tokens::system10Medium());
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.6); border: none; "
                                           "background: transparent; padding: 0; text-align: left; }"));
        connect(open, &QPushButton::clicked, this, [this] {
            if (actions_.openTraining) actions_.openTraining();
        });
        actionLayout->addWidget(open);
        actionButton_ = open;
    }
    column->addWidget(actionArea);
    contentLayout()->addWidget(body_, 1);
}

QStringList UpNextCard::texts() const {
    QStringList texts;
    for (auto* label : body_->findChildren<QLabel*>()) texts << label->text();
    if (actionButton_) texts << (qobject_cast<QPushButton*>(actionButton_.data()) ? actionButton_->text()
                                                                                    : QStringLiteral("Start Training"));
    return texts;
}

std::vector<QColor> UpNextCard::severityColors() const {
    std::vector<QColor> colors;
    for (auto* child : body_->findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<UpNextSeverityBar*>(child)) colors.push_back(bar->color());
    }
    return colors;
}

std::vector<QColor> UpNextCard::accuracyColors() const {
    std::vector<QColor> colors;
    for (auto* label : body_->findChildren<QLabel*>(QStringLiteral("upNextAccuracy"))) {
        colors.push_back(label->palette().color(QPalette::WindowText));
    }
    return colors;
}

int UpNextCard::dividerCount() const {
    return int(body_->findChildren<QWidget*>(QStringLiteral("upNextDivider")).size());
}

}  // namespace tarnwick
