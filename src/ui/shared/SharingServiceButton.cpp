#include "ui/shared/SharingServiceButton.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <system_error>

#include "shared/AtomicFile.hpp"
#include "ui/shared/DialogLook.hpp"

namespace tarnwick {

std::optional<QString> saveShareImage(const QImage& image, const QString& path) {
    if (image.isNull()) return QStringLiteral("There is no image to save.");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return QStringLiteral("The image could not be encoded as PNG.");
    try {
        writeFileAtomically(QFile::encodeName(path).toStdString(), std::string_view(png.constData(), std::size_t(png.size())));
    } catch (const std::system_error& error) {
        return QStringLiteral("The image could not be saved to %1: %2")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.code().message().c_str()));
    }
    return std::nullopt;
}

namespace {

std::optional<QString> promptForSharePath(QWidget* parent) {
    const QString start = QDir(QDir::homePath()).filePath(QStringLiteral("Tarnwick.png"));
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Image"), start,
                                                QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty()) return std::nullopt;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    return path;
}

}  // namespace

SharingServiceButton::SharingServiceButton(Items items, QWidget* parent)
    : QToolButton(parent), items_(std::move(items)), savePathPrompt_(promptForSharePath) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &SharingServiceButton::present);
}

void SharingServiceButton::present() {
    // What is shared is made now, once per press, so it shows the data as it
    // is at the press.
    const QImage image = items_ ? items_() : QImage();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy Image"), this, [this, image] { copyImage(image); });
    menu->addAction(QStringLiteral("Save Image\u2026"), this, [this, image] { saveImage(image); });
    menu_ = menu;
    connect(menu, &QObject::destroyed, this, [this, menu] {
        if (menu_ == menu) menu_ = nullptr;
    });
    menu->popup(mapToGlobal(rect().bottomLeft()));
}

void SharingServiceButton::copyImage(const QImage& image) {
    if (image.isNull()) return fail(QStringLiteral("There is no image to copy."));
    QGuiApplication::clipboard()->setImage(image);
    Q_EMIT imageCopied();
}

void SharingServiceButton::saveImage(const QImage& image) {
    if (image.isNull()) return fail(QStringLiteral("There is no image to save."));
    const auto path = savePathPrompt_ ? savePathPrompt_(window()) : std::nullopt;
    if (!path) return;
    if (const auto error = saveShareImage(image, *path)) return fail(*error);
    Q_EMIT imageSaved(*path);
}

void SharingServiceButton::fail(const QString& message) {
    Q_EMIT shareFailed(message);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Share"), message, QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    applyDialogLook(*box);
    box->open();
}

}  // namespace tarnwick
