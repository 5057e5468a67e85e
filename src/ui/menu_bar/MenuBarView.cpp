#include "ui/menu_bar/MenuBarView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "capture/CaptureCoordinator.hpp"
#include "capture/InputSourceManager.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "menu_bar/MenuBarStatus.hpp"
#include "menu_bar/MenuBarWPMProvider.hpp"
#include "shared/Formatters.hpp"
#include "ui/shared/AccessibleElements.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/StatusChipView.hpp"
#include "ui/shared/Symbols.hpp"
#include "update/UpdaterController.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

using tokens::controlAccentColor;
using tokens::MenuBarPalette;
using tokens::menuBarPalette;
using tokens::withOpacity;

namespace {

constexpr qreal kCornerRadius = 16;
constexpr const char* kEnDash = "\u2013";

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* sectionTitle(const QString& text, const MenuBarPalette& colors) {
    return makeLabel(text.toUpper(), withLetterSpacing(tokens::system10Medium(), 0.55), colors.textTertiary);
}

QFont keycapFont() {
    return tokens::monoFont(16, QFont::Medium);
}

// A 1-point line between sections.
class SectionDivider final : public QWidget {
public:
    SectionDivider(const QColor& color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// A figure: the value over its label, centred.
QWidget* statCell(const QString& value, const QString& label, const MenuBarPalette& colors) {
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* valueLabel = makeLabel(value, tokens::system14Semibold(), colors.textPrimary);
    valueLabel->setObjectName(QStringLiteral("menuBar.figure.") + label);
    auto* nameLabel = makeLabel(label, tokens::system10Medium(), colors.textTertiary);
    column->addWidget(valueLabel, 0, Qt::AlignHCenter);
    column->addWidget(nameLabel, 0, Qt::AlignHCenter);
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return cell;
}

// A weak key: its keycap, then its percentage in the warning colour.
class KeyChip final : public QWidget, public AccessibleElementSource {
public:
    KeyChip(QString key, QString accuracy, const MenuBarPalette& colors, QWidget* parent = nullptr)
        : QWidget(parent), key_(std::move(key)), accuracy_(std::move(accuracy)), colors_(colors) {
        setObjectName(QStringLiteral("menuBar.weakKey"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        enableAccessibleElements();
    }
    QString text() const { return key_ + QLatin1Char(' ') + accuracy_; }
    std::vector<Element> accessibleElements() const override { return {Element(text(), QRectF(rect()))}; }
    QSize sizeHint() const override {
        const int textWidth = QFontMetrics(tokens::system10Medium()).horizontalAdvance(accuracy_);
        return {24 + 6 + textWidth + 1, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF cap(0, 0, 24, 24);
        painter.fillPath(continuousRoundedRect(cap, 4), colors_.inputFill);
        painter.setFont(keycapFont());
        painter.setPen(colors_.textPrimary);
        painter.drawText(cap, Qt::AlignCenter, key_);
        painter.setFont(tokens::system10Medium());
        painter.setPen(colors_.warningText);
        painter.drawText(QRectF(30, 0, width() - 30, 24), Qt::AlignLeft | Qt::AlignVCenter, accuracy_);
    }

private:
    QString key_;
    QString accuracy_;
    MenuBarPalette colors_;
};

// An action row: symbol, title, and a hover wash (light) or brightening (dark).
class MenuBarActionButton final : public QAbstractButton {
public:
    MenuBarActionButton(const QString& title, std::string icon, const MenuBarPalette& colors, bool dark,
                        QWidget* parent = nullptr)
        : QAbstractButton(parent), icon_(std::move(icon)), colors_(colors), dark_(dark), hover_(new HoverBrighten(this)) {
        setText(title);
        setObjectName(QStringLiteral("menuBar.action"));
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override {
        return {8 + 20 + 8 + QFontMetrics(tokens::system13Regular()).horizontalAdvance(text()) + 8,
                6 + QFontMetrics(tokens::system13Regular()).height() + 6};
    }
    HoverBrighten& hover() { return *hover_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()), 6);
        if (!dark_ && hover_->amount() > 0) {
            painter.fillPath(shape, withOpacity(colors_.hoverWash, hover_->amount()));
        }
        const QColor symbolColor = dark_ ? tokens::white60() : colors_.textSecondary;
        const QColor titleColor = dark_ ? tokens::white95() : colors_.textPrimary;
        const QFont symbolFont = tokens::system12Regular();
        const qreal side = symbolSide(symbolFont);
        const QRectF symbolFrame(8, 0, 20, height());
        paintSymbol(painter, QRectF(symbolFrame.center().x() - side / 2, symbolFrame.center().y() - side / 2, side, side),
                    icon_, symbolColor);
        painter.setFont(tokens::system13Regular());
        painter.setPen(titleColor);
        painter.drawText(QRectF(36, 0, width() - 44, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (dark_) hover_->paint(painter, shape);
    }

private:
    std::string icon_;
    MenuBarPalette colors_;
    bool dark_;
    HoverBrighten* hover_;
};

}  // namespace

MenuBarView::MenuBarView(Dependencies dependencies, bool dark, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(dependencies)),
      dark_(dark),
      figures_([this] {
          auto figures = deps_.figures;
          if (!figures.layoutIDProvider) {
              figures.layoutIDProvider = [inputs = deps_.inputSources] {
                  return inputs ? inputs->currentLayoutID() : std::string();
              };
          }
          if (!figures.layoutData) {
              figures.layoutData = [inputs = deps_.inputSources]() -> std::shared_ptr<const KeyboardLayout> {
                  return inputs ? inputs->layoutData() : nullptr;
              };
          }
          return figures;
      }()) {
    if (!deps_.statusChips) deps_.statusChips = &StatusChipCenter::shared();
    setObjectName(QStringLiteral("menuBar.view"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    auto schedule = [this] {
        // Hidden, the popup is rebuilt when it is shown: a rebuild per change
        // of today's speed took the main thread for a frame's time while typing.
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        // Several changes in one turn of the event loop make one rebuild.
        if (rebuildPending_) return;
        rebuildPending_ = true;
        QTimer::singleShot(0, this, [this] {
            rebuildPending_ = false;
            rebuild();
        });
    };
    connections_.push_back(deps_.wpmProvider->wpmChanged.connect([schedule](const std::optional<int>&) { schedule(); }));
    connections_.push_back(figures_.changed.connect(schedule));
    connections_.push_back(deps_.statusChips->changed.connect(schedule));
    if (deps_.captureChanged) connections_.push_back(deps_.captureChanged->connect(schedule));
    if (deps_.updaterController) {
        connections_.push_back(deps_.updaterController->availableUpdateChanged.connect(
            [schedule](const std::optional<UpdaterController::AvailableUpdate>&) { schedule(); }));
    }
    if (deps_.inputSources) {
        connections_.push_back(deps_.inputSources->currentLayoutIDChanged.connect([this] { handleLayoutChange(); }));
    }
    // Built when first placed, shown or read: made at launch, it held up a frame there.
    stale_ = true;
}

MenuBarView::~MenuBarView() { figures_.stopObservations(); }

void MenuBarView::bringUpToDate() {
    if (stale_) rebuild();
}

void MenuBarView::rebuild() {
    stale_ = false;
    QWidget* content = buildContent();
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();  // a row's own press may be what changed the state
    }
    content_ = content;
    layout_->addWidget(content);
    adjustSize();
    if (auto* window = this->window(); window != this) window->adjustSize();
}

QWidget* MenuBarView::buildContent() {
    const MenuBarPalette colors = menuBarPalette(dark_);
    actions_.clear();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    for (const auto& chip : deps_.statusChips->chips()) {
        if (chip.id != "language") continue;
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("menuBar.languageChip"));
        auto* inset = new QHBoxLayout(holder);
        inset->setContentsMargins(12, 12, 12, 0);
        inset->addWidget(new StatusChipView(chip, StatusChipPresentation::compact));
        column->addWidget(holder);
        break;
    }
    column->addWidget(buildHeader());
    column->addWidget(new SectionDivider(colors.divider));
    column->addWidget(buildToday());
    column->addWidget(new SectionDivider(colors.divider));
    column->addWidget(buildWeakKeys());
    column->addWidget(new SectionDivider(colors.divider));
    column->addWidget(buildActions());
    return content;
}

void MenuBarView::bindCoordinator(Dependencies& dependencies, CaptureCoordinator& coordinator) {
    dependencies.captureState = [&coordinator]() -> std::optional<CaptureState> {
        return CaptureState{coordinator.captureStatus(), coordinator.presentedCaptureStatus(),
                            coordinator.presentedTransientPrivacyIndicatorText()};
    };
    dependencies.captureChanged = &coordinator.changed;
    dependencies.setCaptureEnabled = [&coordinator](bool enabled) { coordinator.setCaptureEnabled(enabled); };
}

// Without capture on this desktop the popup shows it as unavailable, with the
// way to its help.
MenuBarView::CaptureState MenuBarView::captureState() const {
    if (auto state = deps_.captureState ? deps_.captureState() : std::nullopt) return *state;
    return {CaptureStatus::permissionMissing, CaptureStatus::permissionMissing, std::nullopt};
}

QString MenuBarView::badgeText() const {
    const auto state = captureState();
    return qt(MenuBarStatus::badgeText(state.presented, state.live, state.transientPrivacyIndicator));
}

QColor MenuBarView::badgeColor() const {
    const auto state = captureState();
    switch (MenuBarStatus::badgeColor(state.presented, state.transientPrivacyIndicator)) {
        case MenuBarStatus::BadgeColor::orange:
            return tokens::orange();
        case MenuBarStatus::BadgeColor::active:
            return dark_ ? tokens::teal() : controlAccentColor();
        case MenuBarStatus::BadgeColor::amber:
            break;
    }
    return tokens::yellow();
}

QWidget* MenuBarView::buildHeader() {
    const MenuBarPalette colors = menuBarPalette(dark_);
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 12);
    row->addWidget(makeLabel(QStringLiteral("Tarnwick"), tokens::system16Bold(), colors.textPrimary));
    row->addStretch(1);
    auto* badge = new StatusBadge(badgeText(), std::nullopt, badgeColor());
    badge->setObjectName(QStringLiteral("menuBar.status"));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    return header;
}

QString MenuBarView::wpmText() const {
    const auto wpm = deps_.wpmProvider->wpm();
    return QString::fromStdString(wpmFigureText(wpm ? std::optional<double>(*wpm) : std::nullopt));
}

QWidget* MenuBarView::buildToday() {
    const MenuBarPalette colors = menuBarPalette(dark_);
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(sectionTitle(QStringLiteral("Today's Stats"), colors));
    titleRow->addStretch(1);
    if (deps_.typingLanguages) {
        auto languages = deps_.typingLanguages->typingLanguages().languages;
        if (languages.size() > 1) {
            auto* pills = new LanguagePillRow(std::move(languages), 4);
            pills->setObjectName(QStringLiteral("menuBar.languagePills"));
            // White labels vanish on the light popup's pale teal pills.
            if (!dark_) pills->setTextColor(colors.textSecondary);
            pills->setContentsMargins(0, 2, 0, 0);
            titleRow->addWidget(pills);
        }
    }
    column->addLayout(titleRow);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    figures->addWidget(statCell(qt(figures_.cleanRate()), QStringLiteral("Accuracy"), colors), 1);
    // Today's real-world output, named as the Dashboard's speed card names this figure.
    figures->addWidget(statCell(wpmText(), QStringLiteral("Output"), colors), 1);
    figures->addWidget(statCell(qt(figures_.timeLost()), QStringLiteral("Time Lost"), colors), 1);
    column->addLayout(figures);
    return section;
}

QWidget* MenuBarView::buildWeakKeys() {
    const MenuBarPalette colors = menuBarPalette(dark_);
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    column->addWidget(sectionTitle(QStringLiteral("Weak Keys"), colors));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (figures_.weakKeys().empty()) {
        row->addWidget(new KeyChip(QString::fromUtf8(kEnDash), QString::fromUtf8(kEnDash), colors));
    }
    for (const auto& key : figures_.weakKeys()) row->addWidget(new KeyChip(qt(key.key), qt(key.accuracy), colors));
    row->addStretch(1);
    column->addLayout(row);
    return section;
}

QWidget* MenuBarView::buildActions() {
    const MenuBarPalette colors = menuBarPalette(dark_);
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto add = [&](const QString& title, std::string icon, std::function<void()> action) {
        auto* button = new MenuBarActionButton(title, std::move(icon), colors, dark_);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        column->addWidget(button);
        actions_.emplace_back(title, button);
    };
    if (deps_.updaterController && deps_.updaterController->availableUpdate()) {
        add(QStringLiteral("Update Available"), "arrow.down.circle.fill", [this] {
            dismissRequested.emit();
            performAfterDelay([this] {
                if (deps_.updaterController) deps_.updaterController->showUpdateWindow();
            });
        });
    }
    add(QStringLiteral("Open Tarnwick"), "macwindow", [this] {
        dismissRequested.emit();
        performAfterDelay([this] {
            if (deps_.openMainWindow) deps_.openMainWindow();
        });
    });
    const auto capture = MenuBarStatus::captureAction(captureState().live);
    add(qt(capture.title), std::string(capture.symbol), [this] { performCaptureAction(); });
    auto* spacer = new QWidget;
    auto* line = new QVBoxLayout(spacer);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(new SectionDivider(colors.divider));
    column->addWidget(spacer);
    add(QStringLiteral("Quit Tarnwick"), "power", [this] {
        dismissRequested.emit();
        if (deps_.quitApplication) deps_.quitApplication();
    });
    return section;
}

void MenuBarView::performCaptureAction() {
    // The live status at the moment of the press decides.
    switch (MenuBarStatus::captureAction(captureState().live).kind) {
        case MenuBarStatus::CaptureActionKind::grantAccess:
            if (deps_.grantAccess) deps_.grantAccess();
            break;
        case MenuBarStatus::CaptureActionKind::retryCapture:
            if (deps_.retryCapture) deps_.retryCapture();
            break;
        case MenuBarStatus::CaptureActionKind::resume:
            if (deps_.setCaptureEnabled) deps_.setCaptureEnabled(true);
            break;
        case MenuBarStatus::CaptureActionKind::pause:
            if (deps_.setCaptureEnabled) deps_.setCaptureEnabled(false);
            break;
        case MenuBarStatus::CaptureActionKind::none:
            break;
    }
}

void MenuBarView::performAfterDelay(std::function<void()> work) {
    QTimer::singleShot(kActionDelayMs, this, std::move(work));
}

void MenuBarView::handleLayoutChange() {
    if (!isVisible()) return;
    deps_.wpmProvider->refresh();
    figures_.restartObservations();
}

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    figures_.restartObservations();
    rebuild();  // the chips and languages as they are now
}

void MenuBarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    figures_.stopObservations();
}

QStringList MenuBarView::actionTitles() {
    bringUpToDate();
    QStringList titles;
    for (const auto& [title, button] : actions_) titles << title;
    return titles;
}

bool MenuBarView::triggerAction(const QString& title) {
    bringUpToDate();
    for (const auto& [shown, button] : actions_) {
        if (shown == title) {
            button->click();
            return true;
        }
    }
    return false;
}

QStringList MenuBarView::weakKeyTexts() {
    bringUpToDate();
    QStringList texts;
    if (!content_) return texts;
    for (auto* chip : content_->findChildren<QWidget*>(QStringLiteral("menuBar.weakKey"))) {
        texts << static_cast<KeyChip*>(chip)->text();
    }
    return texts;
}

bool MenuBarView::showsLanguagePills() {
    bringUpToDate();
    return content_ && content_->findChild<QWidget*>(QStringLiteral("menuBar.languagePills"));
}

bool MenuBarView::showsLanguageChip() {
    bringUpToDate();
    return content_ && content_->findChild<QWidget*>(QStringLiteral("menuBar.languageChip"));
}

void MenuBarView::paintEvent(QPaintEvent*) {
    const MenuBarPalette colors = menuBarPalette(dark_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(bounds, kCornerRadius);
    // Without a compositor a translucent window shows black: start opaque.
    if (!compositorRunning()) painter.fillRect(rect(), dark_ ? QColor(22, 27, 31) : QColor(238, 238, 240));
    painter.setClipPath(shape);
    // Back to front: the surfaces, then the material over them.
    if (dark_) {
        painter.fillPath(shape, colors.surfaceBase);
        painter.fillPath(shape, colors.surfaceTint);
        painter.fillPath(shape, QColor(28, 30, 34, 90));  // ultra-thin material
    } else {
        painter.fillPath(shape, colors.surfaceTint);
        painter.fillPath(shape, colors.surfaceBase);
        painter.fillPath(shape, QColor(236, 236, 238, 200));  // regular material
    }
    painter.setClipping(false);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(shape);
}

}  // namespace tarnwick
