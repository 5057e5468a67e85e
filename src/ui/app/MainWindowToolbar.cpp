#include "ui/app/MainWindowToolbar.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/DashboardToolbarCoordinator.hpp"
#include "ui/keyboard/KeyboardToolbarLegend.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/StatusChipLane.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TWSegmentedPicker.hpp"
#include "ui/shared/TWTitlebarElement.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

namespace {

QString toolbarText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The overview's share button: the share symbol, brightening on hover.
class ShareOverviewButton final : public QAbstractButton {
public:
    explicit ShareOverviewButton(std::function<void()> action) : hover_(this) {
        setObjectName(QStringLiteral("shareOverviewButton"));
        setFixedSize(int(shell_metrics::shareButtonSide), int(shell_metrics::shareButtonSide));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Share overview as image"));
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) action();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = symbolSide(tokens::system12Medium());
        const QRectF symbol(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
        paintSymbol(painter, symbol, "square.and.arrow.up", tokens::white60());
        QPainterPath whole;
        whole.addRect(rect());
        hover_.paint(painter, whole);
    }

private:
    HoverBrighten hover_;
};

const char* trendsRangeLabel(TimeRange range) {
    switch (range) {
        case TimeRange::sevenDays: return "7d";
        case TimeRange::thirtyDays: return "30d";
        case TimeRange::ninetyDays: return "90d";
        case TimeRange::all: return "All";
    }
    return "All";
}

constexpr std::array<TimeRange, 4> allTrendsRanges{TimeRange::sevenDays, TimeRange::thirtyDays, TimeRange::ninetyDays,
                                                   TimeRange::all};

ToolbarTabControls registeredKind(const DashboardToolbarContext& context) {
    if (std::holds_alternative<OverviewToolbarContext>(context)) return ToolbarTabControls::overviewRangeAndShare;
    if (std::holds_alternative<TrendsToolbarContext>(context)) return ToolbarTabControls::trendsRange;
    return ToolbarTabControls::none;
}

}  // namespace

MainWindowToolbar::MainWindowToolbar(QWidget* parent)
    : QWidget(parent),
      leading_(new QWidget),
      placeholder_(new QWidget),
      title_(new QLabel),
      laneFrame_(new QWidget),
      trailingHost_(new QWidget) {
    setObjectName(QStringLiteral("mainWindowToolbar"));
    // 40 pt, whatever the tab's controls and chips.
    setMinimumHeight(TWTitlebarElement::kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    placeholder_->setFixedSize(1, 1);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setObjectName(QStringLiteral("toolbarTitle"));
    title_->setFont(tokens::system14Semibold());
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, tokens::white95());
    title_->setPalette(palette);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setTextFormat(Qt::PlainText);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    // The title with the chip lane is the window's anchor; the lane is tagged on its own.
    new TWViewGeometryMarker(QStringLiteral("tarnwick.main-window.anchor"), leading_);
    new TWViewGeometryMarker(QStringLiteral("tarnwick.main-window.chip-lane"), laneFrame_);
    auto* laneRow = new QHBoxLayout(laneFrame_);
    laneRow->setContentsMargins(0, 0, 0, 0);

    auto* leadingRow = new QHBoxLayout(leading_);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(0);
    leadingRow->addWidget(placeholder_);
    leadingRow->addWidget(title_);
    leadingRow->addWidget(laneFrame_);

    auto* trailingRow = new QHBoxLayout(trailingHost_);
    trailingRow->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new TWTitlebarElement(shell_metrics::titleLeadingInset, 0, leading_));
    row->addStretch(1);
    row->addWidget(new TWTitlebarElement(0, shell_metrics::controlsTrailingInset, trailingHost_));
    rebuild();
}

void MainWindowToolbar::setChipCenter(StatusChipCenter* center) {
    center_ = center;
    chipConnection_.disconnect();
    delete lane_;
    lane_ = nullptr;
    if (center_) {
        lane_ = new StatusChipLane(*center_, laneFrame_);
        laneFrame_->layout()->addWidget(lane_);
        chipConnection_ = center_->changed.connect([this] { rebuild(); });
    }
    rebuild();
}

void MainWindowToolbar::setCoordinator(DashboardToolbarCoordinator* coordinator) {
    coordinator_ = coordinator;
    registrationConnection_.disconnect();
    if (coordinator_) {
        registrationConnection_ = coordinator_->registrationChanged.connect([this] {
            registrationChanged_ = true;
            rebuild();
        });
    }
    registrationChanged_ = true;
    rebuild();
}

void MainWindowToolbar::setSurface(const MainWindowSurface& surface) {
    if (surface == surface_) return;
    surface_ = surface;
    rebuild();
}

void MainWindowToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!ctrlConnection_.connected()) {
        ShortcutHintState& hints = shortcutHintState(this);
        ctrlConnection_ = hints.commandHeldChanged.connect([this](bool held) { followCtrl(held); });
        followCtrl(hints.isCommandHeld());
    }
}

void MainWindowToolbar::rebuild() {
    ToolbarInputs inputs;
    inputs.surface = surface_;
    inputs.hasDependencies = center_ != nullptr;
    if (center_) {
        if (const auto exclusive = center_->exclusiveChip()) inputs.exclusiveChipWeight = exclusive->weight;
        inputs.independentChipCount = int(center_->independentChips().size());
    }
    if (coordinator_) inputs.registeredControls = registeredKind(coordinator_->context(surface_.tab));
    ToolbarLayout layout = toolbarLayout(inputs);
    if (lane_ && layout.showsTitleAndLane) {
        // The chips as this layout shows them, measured uncut: a long capture
        // reason widens the lane rather than losing its words.
        lane_->setShowsIndependentChips(layout.showsIndependentChips);
        inputs.laneContentWidth = lane_->contentWidth();
        layout = toolbarLayout(inputs);
    }

    placeholder_->setVisible(!layout.showsTitleAndLane);
    title_->setVisible(layout.showsTitleAndLane);
    laneFrame_->setVisible(layout.showsTitleAndLane);
    if (layout.showsTitleAndLane) {
        title_->setText(toolbarText(title(surface_.tab)));
        title_->setFixedWidth(int(layout.titleWidth));
        laneFrame_->setFixedWidth(int(layout.laneWidth));
        laneFrame_->setAttribute(Qt::WA_TransparentForMouseEvents, !layout.laneTakesClicks);
        if (lane_) {
            lane_->setShowsIndependentChips(layout.showsIndependentChips);
            laneFrame_->layout()->setAlignment(lane_, (layout.laneLeftAligned ? Qt::AlignLeft : Qt::AlignHCenter) |
                                                          Qt::AlignVCenter);
        }
    }
    const bool controlsChanged = layout.controls != layout_.controls || registrationChanged_ || !controls_;
    layout_ = layout;
    registrationChanged_ = false;
    if (controlsChanged) rebuildControls(layout);
}

void MainWindowToolbar::rebuildControls(const ToolbarLayout& layout) {
    // Later: the share button's own click may be what changed the surface.
    if (controls_) {
        controls_->hide();
        trailingHost_->layout()->removeWidget(controls_);
        controls_->deleteLater();
    }
    controls_ = nullptr;
    pickers_.clear();
    if (layout.controls == ToolbarTabControls::none || !coordinator_) return;
    const DashboardToolbarContext context = coordinator_->context(surface_.tab);
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(shell_metrics::overviewControlsSpacing));
    if (const auto* overview = std::get_if<OverviewToolbarContext>(&context)) {
        auto* picker = TWSegmentedPicker::forCases<OverviewTimeRange, 4>(
            allOverviewTimeRanges, overview->range.get ? overview->range.get() : OverviewTimeRange::today,
            [](OverviewTimeRange range) { return toolbarText(rawValue(range)); }, QStringLiteral("Dashboard range"),
            overview->range.set);
        row->addWidget(picker);
        pickers_.append(picker);
        row->addWidget(new ShareOverviewButton(overview->enterShareMode));
    } else if (const auto* trends = std::get_if<TrendsToolbarContext>(&context)) {
        auto* picker = TWSegmentedPicker::forCases<TimeRange, 4>(
            allTrendsRanges, trends->range.get ? trends->range.get() : TimeRange::sevenDays,
            [](TimeRange range) { return QString::fromLatin1(trendsRangeLabel(range)); }, QStringLiteral("Trends range"),
            trends->range.set);
        row->addWidget(picker);
        pickers_.append(picker);
    }
    if (layout.controls == ToolbarTabControls::keyboardLegend) row->addWidget(new KeyboardToolbarLegend);
    controls_ = box;
    trailingHost_->layout()->addWidget(box);
    followCtrl(shortcutHintState(this).isCommandHeld());
}

void MainWindowToolbar::followCtrl(bool held) {
    for (const auto& picker : pickers_) {
        if (picker) picker->setShowNumberBadges(held);
    }
}

}  // namespace tarnwick
