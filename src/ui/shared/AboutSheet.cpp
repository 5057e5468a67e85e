#include "ui/shared/AboutSheet.hpp"

#include <cmath>

#include <QEasingCurve>
#include <QFile>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include "shared/BuildInfo.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

// The sheet in the program's own dark look: a dim veil over the window (which
// stays drawn behind it), the dialog on the deep surface with hairline edges.
struct AboutPalette {
    QColor veil = tokens::black50();
    QColor face = tokens::backgroundDeep();
    QColor titleBar = tokens::white04();
    QColor edge = tokens::white10();
    QColor separator = tokens::white08();
    QColor well = tokens::backgroundBase();
    QColor control = tokens::white08();
    QColor thumb = tokens::white25();
    QColor title = tokens::white95();
    QColor text = tokens::white80();
    QColor secondaryText = tokens::white60();
    QColor accent = tokens::teal();
};

const AboutPalette& aboutPalette() {
    static const AboutPalette palette;
    return palette;
}

constexpr qreal kDialogRadius = 12;
constexpr qreal kControlRadius = 6;

const QFont& win31Bold13() {
    static const QFont font = [] {
        QFont f = tokens::system13Regular();
        f.setWeight(QFont::Bold);
        return f;
    }();
    return font;
}

const QFont& win31Bold11() {
    static const QFont font = [] {
        QFont f = tokens::system11Regular();
        f.setWeight(QFont::Bold);
        return f;
    }();
    return font;
}

constexpr int kDialogWidth = 340;
constexpr int kBodyPadding = 16;
constexpr int kTitleBarHeight = 20;
constexpr int kNoticeBoxHeight = 120;
constexpr qreal kNoticeLineSpacing = 2;
constexpr int kNoticeInset = 4;
constexpr int kFadeMs = 200;

// A hairline frame inside `rect`.
void paintEdge(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(aboutPalette().edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insetContinuousRoundedRect(rect, radius, 1));
    painter.restore();
}

void paintArrow(QPainter& painter, const QRectF& button, bool up) {
    const QPointF c = button.center();
    const qreal apex = up ? -2 : 2;
    const QPointF points[] = {{c.x(), c.y() + apex}, {c.x() - 3.5, c.y() - apex}, {c.x() + 3.5, c.y() - apex}};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(aboutPalette().secondaryText);
    painter.drawPolygon(points, 3);
    painter.restore();
}

// A rounded button with a centred label, or the close glyph when `symbol`
// is given; a prominent one wears the accent.
class Win31Button final : public QAbstractButton {
public:
    Win31Button(const QString& label, const QFont& font, QSize size, bool prominent, const QString& accessibleName,
                QWidget* parent, const char* symbol = nullptr)
        : QAbstractButton(parent), font_(font), prominent_(prominent), symbol_(symbol) {
        setText(label);
        setFixedSize(size);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(accessibleName);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        const QPainterPath shape = continuousRoundedRect(frame, kControlRadius);
        const QColor& tint = aboutPalette().accent;
        if (symbol_) {
            if (underMouse()) painter.fillPath(shape, aboutPalette().control);
            const qreal side = 8;
            paintSymbol(painter, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbol_,
                        aboutPalette().secondaryText);
            return;
        }
        painter.fillPath(shape, prominent_ ? tokens::withOpacity(tint, 0.18) : aboutPalette().control);
        if (underMouse()) paintHoverWash(painter, shape);
        painter.setPen(QPen(prominent_ ? tokens::withOpacity(tint, 0.45) : aboutPalette().edge, 1));
        painter.drawPath(insetContinuousRoundedRect(frame, kControlRadius, 1));
        painter.setFont(font_);
        painter.setPen(prominent_ ? tokens::tealLight() : aboutPalette().title);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont font_;
    bool prominent_;
    const char* symbol_;
};

// The hairline edge laid over the notice box, children included.
class Win31SunkenBevelOverlay final : public QWidget {
public:
    explicit Win31SunkenBevelOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintEdge(painter, QRectF(rect()), kControlRadius);
    }
};

// The dialog: title bar with close box, version, notice line, privacy block,
// notice box and "OK", on the grey face with a raised bevel.
class Win31Dialog final : public QWidget {
public:
    Win31Dialog(const QString& notice, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("aboutDialog"));
        closeBox = new Win31Button(QString(), win31Bold11(), QSize(20, 20), false, AboutSheet::tr("Close"), this,
                                   "xmark");
        closeBox->setObjectName(QStringLiteral("aboutCloseBox"));
        okButton = new Win31Button(QStringLiteral("OK"), tokens::system13Semibold(), QSize(88, 28), true,
                                   QStringLiteral("OK"), this);
        okButton->setObjectName(QStringLiteral("aboutOkButton"));
        licenseBox = new Win31LicenseBox(notice, this);
        layOut();
    }

    Win31Button* closeBox;
    Win31Button* okButton;
    Win31LicenseBox* licenseBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        const QPainterPath shape = continuousRoundedRect(frame, kDialogRadius);
        painter.fillPath(shape, aboutPalette().face);
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRect(0, 0, width(), kTitleBarHeight + 4), aboutPalette().titleBar);
        painter.restore();
        painter.fillRect(QRect(0, kTitleBarHeight + 4, width(), 1), aboutPalette().separator);
        painter.setFont(win31Bold13());
        painter.setPen(aboutPalette().title);
        drawElidedText(painter, QRectF(12, 2, kDialogWidth - 12 - 28, kTitleBarHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       AboutSheet::tr("About Tarnwick"));

        painter.setPen(aboutPalette().title);
        painter.setFont(win31Bold13());
        drawElidedText(painter, versionLine_, Qt::AlignCenter, versionText());
        painter.setFont(tokens::system13Regular());
        painter.setPen(aboutPalette().secondaryText);
        drawElidedText(painter, noticeLine_, Qt::AlignCenter, AboutSheet::tr("\u00A9 2026 The Tarnwick developers"));
        painter.setPen(aboutPalette().text);
        for (int i = 0; i < 3; ++i) drawElidedText(painter, privacyLines_[i], Qt::AlignCenter, privacyText(i));
        for (int y : separators_) painter.fillRect(QRect(kBodyPadding, y, bodyWidth(), 1), aboutPalette().separator);
        painter.setPen(QPen(aboutPalette().edge, 1));
        painter.drawPath(insetContinuousRoundedRect(frame, kDialogRadius, 1));
    }

private:
    static int bodyWidth() { return kDialogWidth - 2 * kBodyPadding; }
    static QString versionText() {
        return AboutSheet::tr("Tarnwick Version %1")
            .arg(QString::fromStdString(aboutSheetVersion(build::kApplicationVersion)));
    }
    static QString privacyText(int line) {
        switch (line) {
            case 0: return AboutSheet::tr("All data stored locally.");
            case 1: return AboutSheet::tr("Database encrypted via SQLCipher.");
            default: return AboutSheet::tr("Zero network connections.");
        }
    }

    void layOut() {
        closeBox->move(kDialogWidth - 8 - closeBox->width(), 2 + (kTitleBarHeight - closeBox->height()) / 2);
        const int bold = QFontMetrics(win31Bold13()).height();
        const int regular = QFontMetrics(tokens::system13Regular()).height();
        int y = 2 + kTitleBarHeight + 14;
        versionLine_ = QRect(kBodyPadding, y, bodyWidth(), bold);
        y += bold;
        noticeLine_ = QRect(kBodyPadding, y, bodyWidth(), regular);
        y += regular + 10;
        separators_[0] = y;
        y += 2 + 10;
        for (int i = 0; i < 3; ++i) {
            privacyLines_[i] = QRect(kBodyPadding, y, bodyWidth(), regular);
            y += regular + (i < 2 ? 2 : 0);
        }
        y += 10;
        separators_[1] = y;
        y += 2 + 10;
        licenseBox->setGeometry(kBodyPadding, y, bodyWidth(), kNoticeBoxHeight);
        y += kNoticeBoxHeight + 12;
        okButton->move(kBodyPadding + (bodyWidth() - okButton->width()) / 2, y);
        y += okButton->height() + 12;
        setFixedSize(kDialogWidth, y);
    }

    QRect versionLine_;
    QRect noticeLine_;
    QRect privacyLines_[3];
    int separators_[2] = {0, 0};
};

}  // namespace

Win31ScrollbarView::Win31ScrollbarView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutScrollbar"));
    setFixedWidth(kWidth);
}

void Win31ScrollbarView::setFraction(double fraction) {
    fraction = win31::clampFraction(fraction);
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

QRect Win31ScrollbarView::upButtonRect() const { return QRect(0, 0, kWidth, kButtonHeight); }
QRect Win31ScrollbarView::downButtonRect() const { return QRect(0, height() - kButtonHeight, kWidth, kButtonHeight); }
QRect Win31ScrollbarView::trackRect() const {
    return QRect(0, kButtonHeight, kWidth, std::max(height() - 2 * kButtonHeight, 0));
}
QRect Win31ScrollbarView::thumbRect() const {
    const QRect track = trackRect();
    const double top = win31::thumbTop(fraction_, track.height(), kThumbHeight);
    return QRect(0, track.top() + int(std::lround(top)), kWidth, kThumbHeight);
}

void Win31ScrollbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect track = trackRect();
    painter.fillPath(capsulePath(QRectF(track).adjusted(5, 2, -5, -2)), tokens::white04());
    for (const auto& [button, up] : {std::pair{upButtonRect(), true}, std::pair{downButtonRect(), false}}) {
        paintArrow(painter, QRectF(button), up);
    }
    painter.save();
    painter.setClipRect(track);
    painter.fillPath(capsulePath(QRectF(thumbRect()).adjusted(4, 1, -4, -1)), aboutPalette().thumb);
    painter.restore();
}

Win31ScrollbarView::Part Win31ScrollbarView::partAt(QPoint point) const {
    if (upButtonRect().contains(point)) return Part::up;
    if (downButtonRect().contains(point)) return Part::down;
    if (thumbRect().contains(point)) return Part::thumb;
    if (trackRect().contains(point)) return Part::track;
    return Part::none;
}

void Win31ScrollbarView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = partAt(event->position().toPoint());
    pressPoint_ = event->position().toPoint();
}

void Win31ScrollbarView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ != Part::thumb) return;
    const QPoint delta = event->position().toPoint() - pressPoint_;
    const double travel = win31::trackTravel(trackRect().height(), kThumbHeight);
    if (const auto fraction = drag_.changed(fraction_, delta.x(), delta.y(), travel)) change(*fraction);
}

void Win31ScrollbarView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Part pressed = std::exchange(pressed_, Part::none);
    drag_.ended();
    // Buttons and the track act on a click that ends where it began.
    if (pressed == Part::thumb || partAt(event->position().toPoint()) != pressed) return;
    switch (pressed) {
        case Part::up: change(win31::arrowUp(fraction_)); break;
        case Part::down: change(win31::arrowDown(fraction_)); break;
        case Part::track:
            change(win31::trackClick(fraction_, pressPoint_.y() - trackRect().top(), trackRect().height(), kThumbHeight));
            break;
        default: break;
    }
}

void Win31ScrollbarView::change(double fraction) {
    fraction = win31::clampFraction(fraction);
    if (fraction == fraction_) return;
    setFraction(fraction);
    Q_EMIT fractionChanged(fraction_);
}

Win31LicenseBox::Win31LicenseBox(const QString& text, QWidget* parent)
    : QWidget(parent), textView_(new QTextEdit(this)), scrollbar_(new Win31ScrollbarView(this)) {
    setObjectName(QStringLiteral("aboutLicenseBox"));
    textView_->setObjectName(QStringLiteral("aboutNoticeText"));
    textView_->setFrameStyle(QFrame::NoFrame);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setReadOnly(true);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setLineWrapMode(QTextEdit::WidgetWidth);
    QPalette palette = textView_->palette();
    palette.setColor(QPalette::Base, aboutPalette().well);
    palette.setColor(QPalette::Text, aboutPalette().text);
    palette.setColor(QPalette::Highlight, tokens::teal30());
    palette.setColor(QPalette::HighlightedText, tokens::white());
    textView_->setPalette(palette);
    textView_->document()->setDefaultFont(tokens::system11Regular());
    textView_->document()->setDocumentMargin(kNoticeInset);
    textView_->setPlainText(text);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kNoticeLineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor all(textView_->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spacing);

    bevel_ = new Win31SunkenBevelOverlay(this);
    connect(scrollbar_, &Win31ScrollbarView::fractionChanged, this, &Win31LicenseBox::setFraction);
    connect(textView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The text's own scrolling reports back once the current change is
        // done; the scrolls made here for the scroll bar do not report back.
        if (!isUpdatingFromScrollbar_) QTimer::singleShot(0, this, &Win31LicenseBox::textScrolled);
    });
}

void Win31LicenseBox::setFraction(double fraction) {
    fraction_ = win31::clampFraction(fraction);
    scrollbar_->setFraction(fraction_);
    scrollTextToFraction();
}

void Win31LicenseBox::scrollTextToFraction() {
    QScrollBar* bar = textView_->verticalScrollBar();
    const double documentHeight = textView_->document()->size().height();
    const double target = win31::textTargetOffset(fraction_, documentHeight, textView_->viewport()->height());
    if (!win31::textNeedsScroll(target, bar->value())) return;
    isUpdatingFromScrollbar_ = true;
    bar->setValue(int(std::lround(target)));
    isUpdatingFromScrollbar_ = false;
}

void Win31LicenseBox::textScrolled() {
    const double documentHeight = textView_->document()->size().height();
    fraction_ = win31::fractionForTextOffset(textView_->verticalScrollBar()->value(), documentHeight,
                                             textView_->viewport()->height());
    scrollbar_->setFraction(fraction_);
}

void Win31LicenseBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), kControlRadius), aboutPalette().well);
}

void Win31LicenseBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    textView_->setGeometry(0, 0, width() - Win31ScrollbarView::kWidth, height());
    scrollbar_->setGeometry(width() - Win31ScrollbarView::kWidth, 0, Win31ScrollbarView::kWidth, height());
    bevel_->setGeometry(rect());
    bevel_->raise();
    scrollTextToFraction();
}

AboutSheet::AboutSheet(QWidget* window, const QString& notice) : QWidget(window) {
    setObjectName(QStringLiteral("aboutSheet"));
    auto* dialog = new Win31Dialog(notice.isNull() ? bundledNotice() : notice, this);
    dialog_ = dialog;
    licenseBox_ = dialog->licenseBox;
    okButton_ = dialog->okButton;
    closeBox_ = dialog->closeBox;
    connect(okButton_, &QAbstractButton::clicked, this, &AboutSheet::dismiss);
    connect(closeBox_, &QAbstractButton::clicked, this, &AboutSheet::dismiss);
    window->installEventFilter(this);
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

QString AboutSheet::bundledNotice() {
    QFile file(QStringLiteral(":/about/notice.txt"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

void AboutSheet::present() {
    if (!presented_) {
        // Seen ahead of every filter installed before it, the window's tab keys among them.
        qApp->installEventFilter(this);
        focusBefore_ = QApplication::focusWidget();
    }
    presented_ = true;
    licenseBox_->setFraction(0);
    licenseBox_->textView()->verticalScrollBar()->setValue(0);
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    fade(true);
}

void AboutSheet::dismiss() {
    if (!presented_) return;
    presented_ = false;
    qApp->removeEventFilter(this);
    if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::OtherFocusReason);
    focusBefore_ = nullptr;
    fade(false);
}

void AboutSheet::fade(bool in) {
    if (fadeAnimation_) fadeAnimation_->stop();
    const int duration = motionDuration(kFadeMs);
    if (duration == 0) {
        setGraphicsEffect(nullptr);
        setVisible(in);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(in ? 0.0 : 1.0);
        setGraphicsEffect(effect);
    }
    auto* animation = new QPropertyAnimation(effect, "opacity", this);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(easeInOut);
    animation->setDuration(duration);
    animation->setEndValue(in ? 1.0 : 0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this, in] {
        // Drawn without the effect once still, so the text stays sharp.
        setGraphicsEffect(nullptr);
        if (!in) hide();
    });
    fadeAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool AboutSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (!presented_) return false;
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    // Keys for another top-level window (a dialog of its own) are not the
    // sheet's. A key reaches the window's QWindow before its focus widget.
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target && watched == window()->windowHandle()) target = window();
    if (!target || target->window() != window()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Quit)) return false;
    // Modal over the window: "OK" is the default button, Escape closes, and
    // no other key reaches the window beneath (its tab keys included); the
    // notice box keeps its own keys for selecting and scrolling.
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            if (type == QEvent::KeyPress) dismiss();
            event->accept();
            return true;
        default: break;
    }
    if (licenseBox_->isAncestorOf(target) && !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        return false;
    }
    if (key->modifiers() & Qt::ControlModifier && key->key() == Qt::Key_C && licenseBox_->isAncestorOf(target)) {
        return false;
    }
    event->accept();
    return true;
}

void AboutSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), aboutPalette().veil);
}

void AboutSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
}

}  // namespace tarnwick
