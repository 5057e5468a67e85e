#include "ui/app/MainContentView.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "diagnostics/TabSwitchTiming.hpp"
#include "ui/app/IdleWarmUp.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr qreal kPlaceholderSymbolSide = 40;
constexpr qreal kPlaceholderGap = 14;
// After the first tab's frame: the start-up's own results and paints come first.
constexpr int kWarmUpDelayMs = 500;

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A tab that is not built yet: its symbol over its title, centred.
class TabPlaceholder final : public QWidget {
public:
    explicit TabPlaceholder(SidebarTab tab) : tab_(tab) {
        setObjectName(QStringLiteral("tabPlaceholder.") + qText(rawValue(tab)));
        setAccessibleName(qText(title(tab)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont& font = tokens::system16Medium();
        const qreal textHeight = QFontMetricsF(font).height();
        const qreal top = (height() - kPlaceholderSymbolSide - kPlaceholderGap - textHeight) / 2;
        const QRectF symbol((width() - kPlaceholderSymbolSide) / 2, top, kPlaceholderSymbolSide, kPlaceholderSymbolSide);
        paintSymbol(painter, symbol, symbolName(tab_), tokens::white30());
        painter.setFont(font);
        painter.setPen(tokens::white50());
        painter.drawText(QRectF(0, symbol.bottom() + kPlaceholderGap, width(), textHeight), Qt::AlignCenter,
                         qText(title(tab_)));
    }

private:
    SidebarTab tab_;
};

}  // namespace

MainContentView::MainContentView(TabViewContext context, TabViewFactory factory, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), factory_(std::move(factory)) {
    setObjectName(QStringLiteral("mainContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shownTab_ = context_.selectedTab.get ? context_.selectedTab.get() : SidebarTab::overview;
    rebuild();
}

QWidget* MainContentView::makePlaceholder(SidebarTab tab) { return new TabPlaceholder(tab); }

void MainContentView::setFactory(TabViewFactory factory) {
    factory_ = std::move(factory);
    rebuild();
}

void MainContentView::showTab(SidebarTab tab) {
    if (tab == shownTab_ && tabView_) return;
    shownTab_ = tab;
    rebuild();
}

void MainContentView::rebuild() {
    if (tabView_) {
        tabView_->removeEventFilter(this);
        layout()->removeWidget(tabView_);
        delete tabView_.data();
    }
    QWidget* view = factory_ ? factory_(shownTab_, context_) : nullptr;
    if (!view) view = makePlaceholder(shownTab_);
    tabView_ = view;
    layout()->addWidget(view);
    firstFramePending_ = true;
    view->installEventFilter(this);
}

bool MainContentView::eventFilter(QObject* watched, QEvent* event) {
    // A paint while hidden goes into a picture (see paintAhead), not on screen.
    if (watched == tabView_ && firstFramePending_ && event->type() == QEvent::Paint && tabView_->isVisible()) {
        firstFramePending_ = false;
        // After this paint: the frame is on screen once the event has run.
        const SidebarTab tab = shownTab_;
        QMetaObject::invokeMethod(this, [tab] { recordTabSwitchFirstFrame(rawValue(tab)); }, Qt::QueuedConnection);
        // Once the window has shown its first tab, the other tabs' one-time work
        // runs in idle time, ahead of the first switch to them.
        if (!warmUpStarted_) {
            warmUpStarted_ = true;
            startIdleWarmUp(this, kWarmUpDelayMs);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarnwick
