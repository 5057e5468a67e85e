#pragma once

#include <QObject>

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GObject GObject;
typedef struct _GVariant GVariant;

namespace tarnwick {

// Whether the desktop prefers a dark appearance: the desktop portal's
// "color-scheme" setting, read without waiting and followed as it changes.
// Without a portal (or before it answers) the desktop counts as light.
class SystemAppearance final : public QObject {
    Q_OBJECT
public:
    // `watch` false: no bus at all (tests), always light unless set.
    explicit SystemAppearance(bool watch = true, QObject* parent = nullptr);
    ~SystemAppearance() override;

    bool isDark() const { return dark_; }
    // Sets the value as if the portal had said it.
    void setDark(bool dark);

Q_SIGNALS:
    void changed();

private:
    static void busReady(GObject*, GAsyncResult* result, void* self);
    static void settingRead(GObject*, GAsyncResult* result, void* self);
    static void settingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, void* self);

    bool dark_ = false;
    GCancellable* cancellable_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    unsigned subscription_ = 0;
};

}  // namespace tarnwick
