#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <string>

namespace tarnwick {

class AppDisplayNames;

// The desktop's generic application icon; where the icon theme has none, a
// drawn one (a window on a tinted tile), so an application row never shows a gap.
QIcon genericApplicationIcon();

// The icon theme's icon `name`. A scalable icon that draws its letters in
// the application's font comes out nearly empty, because that font is set by
// pixel size and such text is left no size (XTerm's "mini.xterm"): it is then
// drawn from its SVG with a font of a point size. Null when the theme has none.
QIcon themeApplicationIcon(const QString& name);

// The icons of the applications statistics are recorded under: the icon its
// desktop entry names (from the icon theme, or a file), else the desktop's
// generic application icon. Each identifier is resolved once; GUI thread only.
class AppIcons {
public:
    // `names` finds the installed applications and must outlive this object.
    explicit AppIcons(AppDisplayNames& names) : names_(names) {}

    QIcon appIcon(const std::string& bundleId);

private:
    AppDisplayNames& names_;
    QHash<QString, QIcon> cache_;  // by bundle id, never evicted
};

}  // namespace tarnwick
