#include "ui/insights/InsightShareMenu.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/ShareableInsightCardView.hpp"
#include "ui/shared/SharingServiceButton.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr int kButtonSpacing = 4;
constexpr qreal kRenderScale = 2.0;
constexpr int kShareIconSide = 10;

QString menuText(const std::string& text) { return QString::fromStdString(text); }

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

void styleIconButton(QToolButton* button, std::string_view symbol, const QColor& color) {
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(symbolIcon(symbol, color));
    button->setIconSize(QSize(kShareIconSide, kShareIconSide));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
}

}  // namespace

InsightShareMenu::InsightShareMenu(LegacyInsightCard card, InsightShareEvidence evidence, QWidget* parent)
    : QWidget(parent),
      card_(std::move(card)),
      evidence_(std::move(evidence)),
      copyButton_(new QToolButton(this)),
      shareButton_(new SharingServiceButton([this] { return makeShareImage(today_ ? today_() : QDate::currentDate()); },
                                            this)),
      today_() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonSpacing);
    row->addWidget(copyButton_, 0, Qt::AlignVCenter);
    row->addWidget(shareButton_, 0, Qt::AlignVCenter);

    copyButton_->setToolTip(QStringLiteral("Copy share image"));
    copyButton_->setAccessibleName(QStringLiteral("Copy share image"));
    styleIconButton(copyButton_, "doc.on.doc", tokens::white40());
    connect(copyButton_, &QToolButton::clicked, this, [this] { copyShareImage(); });

    shareButton_->setToolTip(QStringLiteral("Share"));
    shareButton_->setAccessibleName(QStringLiteral("Share"));
    styleIconButton(shareButton_, "square.and.arrow.up", tokens::white40());
}

QString InsightShareMenu::shareDateText(const QDate& date) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString("yMMMMd"), icu::Locale::getDefault(), status));
    const QDateTime noon(date, QTime(12, 0));
    if (U_FAILURE(status) || !format) return QLocale().toString(date, QStringLiteral("MMMM d, yyyy"));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(noon.toMSecsSinceEpoch()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

QImage InsightShareMenu::makeShareImage(const QDate& date) const {
    // Title, symbol and headline only: the subline and message stay on screen.
    ShareableInsightCardView view(menuText(card_.title), menuText(card_.icon), menuText(card_.headline), evidence_, shareDateText(date));
    return view.renderImage(kRenderScale);
}

void InsightShareMenu::copyShareImage() {
    const QImage image = makeShareImage(today_ ? today_() : QDate::currentDate());
    if (image.isNull()) {
        setCopyState(CopyState::failed);
        return;
    }
    auto* clipboard = QGuiApplication::clipboard();
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), pngBytes(image));
    clipboard->setMimeData(data);
    // Copied only when the clipboard now holds our image.
    const QMimeData* held = clipboard->mimeData();
    const bool copied = clipboard->ownsClipboard() || (held && held->hasImage());
    if (!copied) {
        setCopyState(CopyState::failed);
        return;
    }
    setCopyState(CopyState::copied);
    // The feedback clears 2 s after this click, whatever happened since.
    QTimer::singleShot(kCopyFeedbackMs, this, [this] { setCopyState(CopyState::idle); });
}

void InsightShareMenu::setCopyState(CopyState state) {
    copyState_ = state;
    const bool copied = state == CopyState::copied;
    copyButton_->setIcon(symbolIcon(copied ? "checkmark" : "doc.on.doc", copied ? tokens::teal() : tokens::white40()));
}

}  // namespace tarnwick
