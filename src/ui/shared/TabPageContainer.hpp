#pragma once

class QWidget;

namespace tarnwick {

// The page frame of a dashboard tab: `content` inset by 16 on the leading and
// trailing edges, 14 on top and 16 at the bottom, filling the tab with the
// content at the top. The returned widget takes ownership of `content`.
QWidget* makeTabPageContainer(QWidget* content);

}  // namespace tarnwick
