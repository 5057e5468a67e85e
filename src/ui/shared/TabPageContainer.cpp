#include "ui/shared/TabPageContainer.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace tarnwick {

QWidget* makeTabPageContainer(QWidget* content) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPageContainer"));
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(0);
    // A content that stops growing keeps to the top of the page.
    layout->addWidget(content, 1);
    return page;
}

}  // namespace tarnwick
