#pragma once

#include <QImage>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;

namespace tarnwick {

// Writes `image` as a PNG file at `path` atomically: the old file, if any,
// stays whole until the new one is complete. The error's text when the image
// is empty, cannot be encoded or the file cannot be written.
std::optional<QString> saveShareImage(const QImage& image, const QString& path);

// A plain button that shares what its caller makes at the moment it is
// pressed: pressing it asks `items` for the image once, then opens a menu
// anchored to its bottom edge with "Copy Image" (to the clipboard) and "Save
// Image…" (a PNG file the user names). The desktop has no sharing service;
// these two are what it offers.
class SharingServiceButton : public QToolButton {
    Q_OBJECT

public:
    using Items = std::function<QImage()>;
    // Asks where to save; none when the user cancels. The default shows a file dialog.
    using SavePathPrompt = std::function<std::optional<QString>(QWidget* parent)>;

    explicit SharingServiceButton(Items items, QWidget* parent = nullptr);

    void setSavePathPrompt(SavePathPrompt prompt) { savePathPrompt_ = std::move(prompt); }

    // The menu while it is open (tests drive it); null otherwise.
    QMenu* openMenu() const { return menu_; }

Q_SIGNALS:
    void imageCopied();
    void imageSaved(const QString& path);
    // Copying or saving failed; the text says why. Also shown to the user.
    void shareFailed(const QString& message);

private:
    void present();
    void copyImage(const QImage& image);
    void saveImage(const QImage& image);
    void fail(const QString& message);

    Items items_;
    SavePathPrompt savePathPrompt_;
    QMenu* menu_ = nullptr;
};

}  // namespace tarnwick
