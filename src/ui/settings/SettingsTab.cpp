#include "ui/settings/SettingsTab.hpp"

#include <map>
#include <string_view>

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "capture/CaptureCoordinator.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/KeychainStore.hpp"
#include "models/records/SettingsRecords.hpp"
#include "settings/BackupError.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "shared/TaskPool.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/DialogLook.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TWToggle.hpp"
#include "ui/shared/TabPageContainer.hpp"
#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

// Marks the views being set from the state, so their signals change nothing.
struct SyncScope {
    explicit SyncScope(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
    ~SyncScope() { flag_ = was_; }
    bool& flag_;
    bool was_;
};

using Event = AppLog::EventID;

constexpr int kAccessibilityRecheckMs = 5000;
constexpr int kTypingLanguageReorderDelayMs = 500;
constexpr std::size_t kMaxTypingLanguages = 10;
const QColor& kYellow = kAmber;
const QColor& kOrange = kErrorOrange;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    return label;
}

// The nearest drawing of the program's symbol set for a row's symbol.
const char* drawnSymbol(const char* symbol) {
    static const std::map<std::string_view, const char*> nearest = {
        {"menubar.rectangle", "macwindow"},
        {"dock.rectangle", "macwindow"},
        {"circle.lefthalf.filled", "square.grid.2x2"},
        {"lock.shield", "lock.open"},
        {"record.circle", "waveform.path.ecg"},
        {"pause.circle", "pause"},
        {"hand.raised", "hand.raised.fill"},
        {"arrow.trianglehead.2.clockwise.rotate.90", "arrow.counterclockwise"},
        {"app.dashed", "macwindow"},
        {"globe", "target"},
        {"delete.backward", "arrow.counterclockwise"},
        {"text.cursor", "textformat.abc"},
        {"square.and.arrow.down", "arrow.down.circle.fill"},
        {"doc.on.clipboard", "doc.on.doc"},
        {"externaldrive.badge.icloud", "externaldrive.badge.exclamationmark"},
        {"xmark.circle.fill", "xmark"},
    };
    const auto found = nearest.find(symbol);
    return found == nearest.end() ? symbol : found->second;
}

QIcon rowSymbol(const char* symbol, const QColor& color) { return symbolIcon(drawnSymbol(symbol), color); }

QLabel* symbolLabel(const char* symbol, const QColor& color) {
    auto* icon = new QLabel;
    icon->setFixedWidth(14);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(rowSymbol(symbol, color).pixmap(12, 12));
    return icon;
}

// The symbol in a 14-point frame and the title, 6 points apart.
QWidget* rowLabel(const char* symbol, const QString& title) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (symbol) row->addWidget(symbolLabel(symbol, white(0.40)));
    row->addWidget(textLabel(title, tokens::system12Regular(), white(0.95)));
    return label;
}

// A drop-down of the settings in the program's dark look: a faint rounded
// field with the chosen item and a chevron, and a dark list when it opens.
class SettingsComboBox final : public QComboBox {
public:
    SettingsComboBox() {
        setFont(tokens::system12Regular());
        setCursor(Qt::PointingHandCursor);
        // The open list is a child of the box: the sheet reaches it.
        setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                                     " selection-background-color: %4; selection-color: %2; outline: 0; padding: 2px; }")
                          .arg(rgba(tokens::backgroundDeep()), rgba(white(0.95)), rgba(white(0.12)),
                               rgba(tokens::teal30())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(white(0.10), 1));
        painter.setBrush(underMouse() && isEnabled() ? white(0.08) : white(0.05));
        painter.drawRoundedRect(field, 6, 6);
        const QColor ink = isEnabled() ? white(0.95) : white(0.30);
        const QRectF textRect = QRectF(rect()).adjusted(8, 0, -22, 0);
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font()).elidedText(currentText(), Qt::ElideRight, textRect.width()));
        // The chevron: a small "v" at the right.
        const QPointF c(width() - 12.5, height() / 2.0 + 0.5);
        QPainterPath chevron;
        chevron.moveTo(c + QPointF(-3.5, -1.75));
        chevron.lineTo(c + QPointF(0, 1.75));
        chevron.lineTo(c + QPointF(3.5, -1.75));
        painter.setPen(QPen(isEnabled() ? white(0.60) : white(0.30), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
    }
    void enterEvent(QEnterEvent* event) override {
        QComboBox::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QComboBox::leaveEvent(event);
        update();
    }
};

QWidget* separator() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(white(0.06))));
    return line;
}

// A row: label, flexible space, controls; 6 points above and below.
QWidget* controlRow(QWidget* label, std::initializer_list<QWidget*> controls) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(label);
    layout->addStretch(1);
    for (auto* control : controls) layout->addWidget(control);
    return row;
}

QLabel* caption(const QString& text) {
    auto* label = textLabel(text, tokens::system10Medium(), white(0.40));
    label->setWordWrap(true);
    label->setContentsMargins(20, 0, 0, 2);
    return label;
}

// A plain button drawn as a small pill; brightens on hover.
QPushButton* pillButton(const QString& title, const QColor& text, const QColor& fill, const QColor& border) {
    auto* button = new QPushButton(title);
    button->setFont(tokens::system10Semibold());
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 4px 10px; }")
                              .arg(rgba(text), rgba(fill), rgba(border)));
    new HoverBrighten(button);
    return button;
}

QPushButton* plainPill(const QString& title) { return pillButton(title, white(0.95), white(0.05), white(0.08)); }

QWidget* indented(QWidget* content, int top, int bottom) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(20, top, 0, bottom);
    layout->setSpacing(4);
    layout->addWidget(content);
    layout->addStretch(1);
    return box;
}

// An indented line of a symbol and a text in one colour.
QWidget* symbolLine(const char* symbol, const QString& text, const QColor& color, QLabel** textOut = nullptr) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(20, 0, 0, 6);
    layout->setSpacing(4);
    layout->addWidget(symbolLabel(symbol, color));
    auto* label = textLabel(text, tokens::system10Medium(), color);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    if (textOut) *textOut = label;
    return box;
}

GlassCard* card(QWidget* content) {
    auto* glass = new GlassCard;
    glass->contentLayout()->addWidget(content);
    return glass;
}

QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void clearLayout(QBoxLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
}

// The "Add App..." chooser: the desktop's applications, filtered as the user
// types; a typed id that no entry matches is added as it stands (a program
// without a desktop entry is known by its window class).
class ApplicationChooser final : public QDialog {
public:
    explicit ApplicationChooser(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Exclude an Application"));
        setModal(true);
        applyDialogLook(*this);
        resize(420, 420);
        auto* layout = new QVBoxLayout(this);
        filter_ = new QLineEdit;
        filter_->setPlaceholderText(QStringLiteral("Search or type an application id"));
        filter_->setAccessibleName(QStringLiteral("Application"));
        list_ = new QListWidget;
        list_->setAccessibleName(QStringLiteral("Applications"));
        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        auto* exclude = new QPushButton(QStringLiteral("Exclude"));
        cancel->setAutoDefault(false);
        exclude->setAutoDefault(false);
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        buttons->addWidget(exclude);
        layout->addWidget(filter_);
        layout->addWidget(list_, 1);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(exclude, &QPushButton::clicked, this, &QDialog::accept);
        connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
            for (int i = 0; i < list_->count(); ++i) {
                auto* item = list_->item(i);
                item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive) &&
                                !item->data(Qt::UserRole).toString().contains(text, Qt::CaseInsensitive));
            }
        });
    }

    void setApplications(const std::vector<SettingsTab::ApplicationChoice>& applications) {
        for (const auto& application : applications) {
            auto* item = new QListWidgetItem(qs(application.name), list_);
            item->setData(Qt::UserRole, qs(application.applicationId));
            item->setToolTip(qs(application.applicationId));
        }
        list_->sortItems();
        Q_EMIT filter_->textChanged(filter_->text());
    }

    std::optional<SettingsTab::ApplicationChoice> choice() const {
        const auto* item = list_->currentItem();
        if (item && !item->isHidden()) {
            return SettingsTab::ApplicationChoice{item->data(Qt::UserRole).toString().toStdString(),
                                                  item->text().toStdString()};
        }
        const QString typed = filter_->text().trimmed();
        if (typed.isEmpty()) return std::nullopt;
        return SettingsTab::ApplicationChoice{typed.toStdString(), typed.toStdString()};
    }

private:
    QLineEdit* filter_;
    QListWidget* list_;
};

// The folder the last export or import went to, for this run of the program.
QString& lastTransferFolder() {
    static QString folder;
    return folder;
}

void rememberTransferFolder(const QString& chosenFile) { lastTransferFolder() = QFileInfo(chosenFile).absolutePath(); }

}  // namespace

QString SettingsTab::transferDialogStartFolder() {
    const QString& last = lastTransferFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void SettingsTab::prepareTransferFileDialog(QFileDialog& dialog,
                                            const std::shared_ptr<DatabaseBackupManager>& backups) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Tarnwick export (*.tarnwick)"));
    // Hidden folders stay out of sight; the automatic backups, which live in
    // one, are a click away in the side bar.
    dialog.setFilter(dialog.filter() & ~QDir::Hidden);
    dialog.setDirectory(transferDialogStartFolder());
    QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath())};
    if (backups) {
        const QString folder = QString::fromStdString(backups->backupsDirectory().string());
        if (QFileInfo(folder).isDir()) places.append(QUrl::fromLocalFile(folder));
    }
    dialog.setSidebarUrls(places);
}

SettingsTab::SettingsTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(dependencies)),
      store_(deps_.store ? *deps_.store : *SettingsStore::shared()),
      preferences_(deps_.preferences ? *deps_.preferences : Preferences::standard()) {
    setObjectName(QStringLiteral("settingsTab"));
    if (!deps_.chooseExportFile) {
        deps_.chooseExportFile = [backups = deps_.backups](QWidget* parent, const QString& suggestedName) {
            QFileDialog dialog(parent, QStringLiteral("Export Typing Data"));
            prepareTransferFileDialog(dialog, backups);
            applyDialogLook(dialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.selectFile(suggestedName);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::filesystem::path();
            rememberTransferFolder(dialog.selectedFiles().front());
            return std::filesystem::path(dialog.selectedFiles().front().toStdString());
        };
    }
    if (!deps_.chooseImportFile) {
        deps_.chooseImportFile = [backups = deps_.backups](QWidget* parent) {
            QFileDialog dialog(parent, QStringLiteral("Import Typing Data"));
            prepareTransferFileDialog(dialog, backups);
            applyDialogLook(dialog);
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::filesystem::path();
            rememberTransferFolder(dialog.selectedFiles().front());
            return std::filesystem::path(dialog.selectedFiles().front().toStdString());
        };
    }

    auto* page = new QWidget;
    auto* cards = new QVBoxLayout(page);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(card(buildGeneralCard()));
    cards->addWidget(card(buildCaptureCard()));
    cards->addWidget(card(buildTrainingCard()));
    cards->addWidget(card(buildDictionaryCard()));
    cards->addWidget(card(buildDataCard()));
    cards->addWidget(buildDangerZone());
    cards->addWidget(buildAboutRow());
    cards->addStretch(1);
    page->setMaximumWidth(720);
    // One scrolling column, centred in the tab, as wide as the tab allows up
    // to its maximum whatever its content: the cards never shift sideways.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    centring->addWidget(page, 1000);
    centring->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Scrolled by wheel, touchpad and keys, without indicators.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#settingsScroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    centred->setAutoFillBackground(false);
    scroll->setWidget(centred);
    centred->setAutoFillBackground(false);  // setWidget turned it on
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeTabPageContainer(scroll));

    storeConnection_ = store_.changed.connect([this](const std::string& property) {
        syncFromStore();
        // A language added elsewhere (a detection suggestion) shows at once.
        if (property == "languageSetVersion") syncTypingLanguagesFromStore();
    });
    if (!deps_.learnedWords.load && deps_.database) {
        auto* database = deps_.database;
        deps_.learnedWords.load = [database] {
            return database->requireReader()->read(&DatabaseManager::fetchLearnedWords);
        };
        deps_.learnedWords.add = [database](const std::string& word) {
            database->requireWriter()->write([&](Connection& db) { DatabaseManager::addLearnedWord(db, word); });
        };
        deps_.learnedWords.remove = [database](const std::string& word) {
            database->requireWriter()->write([&](Connection& db) { DatabaseManager::removeLearnedWord(db, word); });
        };
    }
    typingLanguageReorderTimer_.setSingleShot(true);
    typingLanguageReorderTimer_.setInterval(kTypingLanguageReorderDelayMs);
    connect(&typingLanguageReorderTimer_, &QTimer::timeout, this, [this] { commitTypingLanguageReorder(); });
    syncTypingLanguagesFromStore();
    loadLearnedWords();
    accessibilityTimer_.setInterval(kAccessibilityRecheckMs);
    connect(&accessibilityTimer_, &QTimer::timeout, this, [this] { refreshAccessibilityStatus(); });
    syncFromStore();
    syncDataCard();
    reloadExcludedApps();
    reloadExcludedDomains();
    refreshBackupStatus();
}

SettingsTab::~SettingsTab() {
    storeConnection_.disconnect();
    if (dialog_) {
        dialog_->dismiss();
        delete dialog_.data();
    }
}

void SettingsTab::inBackground(std::function<std::function<void()>()> work) {
    QPointer<SettingsTab> self(this);
    TaskPool::shared().submit(TaskPriority::userInitiated, [work = std::move(work), self] {
        auto then = work();
        QMetaObject::invokeMethod(
            qApp, [self, then = std::move(then)] {
                if (self && then) then();
            },
            Qt::QueuedConnection);
    });
}

void SettingsTab::writeInBackground(std::function<void(Connection&)> edit, AppLogEventID failure,
                                    std::function<void()> then) {
    if (!deps_.database) return;
    inBackground([database = deps_.database, edit = std::move(edit), failure,
                  then = std::move(then)]() -> std::function<void()> {
        try {
            database->requireWriter()->write(edit);
        } catch (...) {
            AppLog::error(failure, {}, std::current_exception());
            return {};
        }
        return then;
    });
}

void SettingsTab::onToggle(TWToggle* toggle, std::function<void()> action) {
    // `toggled`, not `clicked`: assistive technology flips a switch without a click.
    connect(toggle, &TWToggle::toggled, this, [this, action = std::move(action)] {
        if (!syncing_) action();
    });
}

void SettingsTab::afterDelay(int ms, std::function<void()> action) { QTimer::singleShot(ms, this, std::move(action)); }

CaptureCoordinator* SettingsTab::coordinator() const { return deps_.coordinator ? deps_.coordinator() : nullptr; }

void SettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshAccessibilityStatus();
    accessibilityTimer_.start();
}

void SettingsTab::hideEvent(QHideEvent* event) {
    accessibilityTimer_.stop();
    QWidget::hideEvent(event);
}

// ---- General

QWidget* SettingsTab::buildGeneralCard() {
    auto* section = new QWidget;
    auto* layout = column(section);
    auto* header = new CardHeader(QStringLiteral("General"), white(0.60));
    header->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(header);

    launchAtLogin_ = new TWToggle;
    launchAtLogin_->setAccessibleName(QStringLiteral("Launch at Login"));
    onToggle(launchAtLogin_, [this] { store_.setLaunchAtLogin(launchAtLogin_->isOn()); });
    layout->addWidget(controlRow(rowLabel("power", QStringLiteral("Launch at Login")), {launchAtLogin_}));
    layout->addWidget(separator());

    showInMenuBar_ = new TWToggle;
    showInMenuBar_->setAccessibleName(QStringLiteral("Show in Tray"));
    onToggle(showInMenuBar_, [this] { store_.setShowInMenuBar(showInMenuBar_->isOn()); });
    layout->addWidget(controlRow(rowLabel("menubar.rectangle", QStringLiteral("Show in Tray")), {showInMenuBar_}));
    layout->addWidget(separator());

    showInDock_ = new TWToggle;
    showInDock_->setAccessibleName(QStringLiteral("Show in Taskbar"));
    onToggle(showInDock_, [this] { store_.setShowInDock(showInDock_->isOn()); });
    layout->addWidget(controlRow(rowLabel("dock.rectangle", QStringLiteral("Show in Taskbar")), {showInDock_}));
    layout->addWidget(separator());

    menuBarStyle_ = new SettingsComboBox;
    menuBarStyle_->setAccessibleName(QStringLiteral("Tray Style"));
    menuBarStyle_->setFixedWidth(140);
    menuBarStyle_->addItem(QStringLiteral("System"), QStringLiteral("auto"));
    menuBarStyle_->addItem(QStringLiteral("Dark"), QStringLiteral("dark"));
    menuBarStyle_->addItem(QStringLiteral("Light"), QStringLiteral("light"));
    connect(menuBarStyle_, &QComboBox::activated, this, [this](int index) {
        store_.setMenuBarAppearanceModeRaw(menuBarStyle_->itemData(index).toString().toStdString());
    });
    layout->addWidget(controlRow(rowLabel("circle.lefthalf.filled", QStringLiteral("Tray Style")), {menuBarStyle_}));
    layout->addWidget(caption(QStringLiteral("System follows your desktop theme")));
    return section;
}

// ---- Capture

QWidget* SettingsTab::buildCaptureCard() {
    auto* section = new QWidget;
    auto* layout = column(section);
    auto* header = new CardHeader(QStringLiteral("Capture"), white(0.60));
    header->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(header);

    accessibility_ = new TWToggle;
    accessibility_->setAccessibleName(QStringLiteral("Accessibility"));
    accessibility_->setOverrideTap([this] { requestAccessibilityAccess(); });
    onToggle(accessibility_, [this] {
        syncFromStore();  // the switch only shows the state
        afterDelay(0, [this] { requestAccessibilityAccess(); });
    });
    auto* accessibilityLabel = rowLabel("lock.shield", QStringLiteral("Accessibility"));
    // The help names where this program lives; "Copy Path" in its tooltip copies that path.
    const QString programPath = QCoreApplication::applicationFilePath();
    auto* accessibilityHelp = new InfoTooltip(
        QStringLiteral("Capture needs an X11 session with the accessibility bus switched on, so that password "
                       "fields can be recognised and skipped.\n\nCurrent app path:\n") +
            programPath,
        programPath);
    accessibilityHelp->setContentsMargins(2, 0, 0, 0);
    static_cast<QHBoxLayout*>(accessibilityLabel->layout())->addWidget(accessibilityHelp);
    layout->addWidget(controlRow(accessibilityLabel, {accessibility_}));
    auto* warning = new QPushButton(QStringLiteral("Required for keystroke capture — Open Settings"));
    warning->setFlat(true);
    warning->setCursor(Qt::PointingHandCursor);
    warning->setIcon(rowSymbol("exclamationmark.triangle.fill", kOrange));
    warning->setIconSize(QSize(10, 10));
    warning->setFont(tokens::system10Medium());
    warning->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent;"
                                          " text-align: left; margin: 0 0 6px 20px; }")
                               .arg(rgba(kOrange)));
    new HoverBrighten(warning);
    connect(warning, &QPushButton::clicked, this, [this] { requestAccessibilityAccess(); });
    accessibilityWarning_ = warning;
    layout->addWidget(warning);
    layout->addWidget(separator());

    captureEnabled_ = new TWToggle;
    captureEnabled_->setAccessibleName(QStringLiteral("Capture Enabled"));
    onToggle(captureEnabled_, [this] {
        const bool on = captureEnabled_->isOn();
        store_.setCaptureEnabled(on);
        if (auto* capture = coordinator()) capture->setCaptureEnabled(on);
    });
    layout->addWidget(controlRow(rowLabel("record.circle", QStringLiteral("Capture Enabled")), {captureEnabled_}));
    capturePaused_ = symbolLine("pause.circle", QStringLiteral("Paused — no data being collected"), kYellow);
    layout->addWidget(capturePaused_);
    layout->addWidget(separator());

    excludePrivateBrowsing_ = new TWToggle;
    excludePrivateBrowsing_->setAccessibleName(QStringLiteral("Exclude Private Browsing"));
    onToggle(excludePrivateBrowsing_, [this] {
        const bool on = excludePrivateBrowsing_->isOn();
        store_.setExcludePrivateBrowsing(on);
        if (coordinator() && deps_.setExcludePrivateBrowsing) deps_.setExcludePrivateBrowsing(on);
    });
    layout->addWidget(controlRow(rowLabel("hand.raised", QStringLiteral("Exclude Private Browsing")),
                                 {excludePrivateBrowsing_}));
    layout->addWidget(caption(QStringLiteral("Skip incognito/private browser windows")));
    layout->addWidget(separator());

    replayPersistence_ = new TWToggle;
    replayPersistence_->setAccessibleName(QStringLiteral("Store Replay Data"));
    onToggle(replayPersistence_, [this] {
        const bool on = replayPersistence_->isOn();
        store_.setReplayPersistenceEnabled(on);
        if (auto* capture = coordinator()) capture->setReplayPersistenceEnabled(on);
    });
    layout->addWidget(controlRow(rowLabel("arrow.trianglehead.2.clockwise.rotate.90", QStringLiteral("Store Replay Data")),
                                 {replayPersistence_}));
    layout->addWidget(caption(QStringLiteral("Saves corrected-word replay sequences for up to 30 days")));
    layout->addWidget(separator());
    layout->addWidget(buildExcludedAppsBlock());
    layout->addWidget(separator());
    layout->addWidget(buildExcludedDomainsBlock());
    return section;
}

void SettingsTab::requestAccessibilityAccess() {
    // The desktop has no permission prompt: the program's own help explains
    // what capture lacks and offers to switch the accessibility bus on.
    if (deps_.openAccessibilitySettings) deps_.openAccessibilitySettings();
    refreshAccessibilityStatus();
}

void SettingsTab::refreshAccessibilityStatus() {
    if (!deps_.isCaptureTrusted) return;
    const bool granted = deps_.isCaptureTrusted();
    if (granted == accessibilityGranted_) return;
    accessibilityGranted_ = granted;
    syncFromStore();
}

namespace {

QPushButton* listHeader(const QString& title) {
    auto* header = new QPushButton;
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setFont(tokens::system12Regular());
    header->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent;"
                                         " text-align: left; padding: 6px 0; }")
                              .arg(rgba(white(0.95))));
    header->setAccessibleName(title);
    new HoverBrighten(header);
    return header;
}

// `plural` ("apps") counts many; one thing takes it without its last letter ("1 app").
void setHeaderText(QPushButton* header, const QString& title, int count, const QString& plural, bool expanded) {
    const QString noun = count == 1 ? plural.chopped(1) : plural;
    header->setText(QStringLiteral("%1  %2   %3 %4")
                        .arg(expanded ? QStringLiteral("▾") : QStringLiteral("▸"), title)
                        .arg(count)
                        .arg(noun));
    header->setAccessibleName(count == 0 ? title + QStringLiteral(", none")
                                         : QStringLiteral("%1, %2 %3").arg(title).arg(count).arg(noun));
}

// Plays a list body's opening or closing once its visibility is set: the body
// grows from no height, or shrinks to none before it hides, with an ease-out
// of 0.2 s. Nothing moves under reduced motion or when nothing changed.
void playListTransition(QWidget* body, bool wasVisible) {
    static const char* const kName = "listTransition";
    if (auto* running = body->findChild<QVariantAnimation*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) {
        running->disconnect();
        running->stop();
        running->setObjectName(QString());
        running->deleteLater();
        body->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    const bool open = !body->isHidden();
    const int duration = motionDuration(200);
    if (open == wasVisible || duration == 0) return;
    const int full = std::max(body->sizeHint().height(), body->height());
    if (!open) body->show();
    body->setMaximumHeight(open ? 0 : full);
    auto* animation = new QVariantAnimation(body);
    animation->setObjectName(QLatin1String(kName));
    animation->setStartValue(open ? 0 : full);
    animation->setEndValue(open ? full : 0);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, body,
                     [body](const QVariant& height) { body->setMaximumHeight(height.toInt()); });
    QObject::connect(animation, &QVariantAnimation::finished, body, [body, animation, open] {
        animation->setObjectName(QString());
        animation->deleteLater();
        body->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!open) body->hide();
    });
    animation->start();
}

QWidget* listRow(const char* symbol, const QString& text, const QString& detail, const QString& removeName,
                 std::function<void()> remove) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(symbol, white(0.40)));
    layout->addWidget(textLabel(text, tokens::system12Regular(), white(0.95)));
    if (!detail.isEmpty()) layout->addWidget(textLabel(detail, tokens::system10Medium(), white(0.40)));
    layout->addStretch(1);
    auto* removeButton = new QPushButton;
    removeButton->setFlat(true);
    removeButton->setCursor(Qt::PointingHandCursor);
    removeButton->setIcon(rowSymbol("xmark.circle.fill", white(0.40)));
    removeButton->setAccessibleName(removeName);
    removeButton->setToolTip(removeName);
    removeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    new HoverBrighten(removeButton);
    QObject::connect(removeButton, &QPushButton::clicked, row, std::move(remove));
    layout->addWidget(removeButton);
    return row;
}

}  // namespace

QWidget* SettingsTab::buildCollapsibleList(CollapsibleList& list, const char* symbol, QWidget* entry) {
    auto* block = new QWidget;
    auto* layout = column(block);
    list.entry = entry;
    entry->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    list.emptyRow = new QWidget;
    list.emptyRow->setAccessibleName(list.title + QStringLiteral(", none"));
    list.emptyLayout = new QHBoxLayout(list.emptyRow);
    list.emptyLayout->setContentsMargins(0, 6, 0, 6);
    list.emptyLayout->addWidget(rowLabel(symbol, list.title));
    list.emptyLayout->addStretch(1);
    layout->addWidget(list.emptyRow);

    list.header = listHeader(list.title);
    connect(list.header, &QPushButton::clicked, this, [this, &list] {
        const bool wasVisible = !list.body->isHidden();
        list.expanded = !list.expanded;
        showCollapsibleList(list);
        playListTransition(list.body, wasVisible);
    });
    layout->addWidget(list.header);
    list.body = new QWidget;
    list.bodyLayout = column(list.body);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("collapsibleListRows"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("QWidget#collapsibleListRows { background: %1; border-radius: 6px; }")
                             .arg(rgba(QColor(0, 0, 0, 51))));
    list.rows = column(panel);
    list.rows->setContentsMargins(0, 4, 0, 4);
    list.bodyLayout->addWidget(panel);
    list.bodyLayout->addSpacing(8);
    layout->addWidget(list.body);
    showCollapsibleList(list);
    return block;
}

void SettingsTab::showCollapsibleList(CollapsibleList& list) {
    // One entry, moved to where the block shows it: beside the title while the
    // list is empty, else under the rows.
    if (list.count == 0) {
        list.emptyLayout->addWidget(list.entry);
    } else {
        list.bodyLayout->addWidget(list.entry, 0, Qt::AlignLeft);
    }
    list.entry->show();
    list.emptyRow->setVisible(list.count == 0);
    list.header->setVisible(list.count > 0);
    list.body->setVisible(list.count > 0 && list.expanded);
    setHeaderText(list.header, list.title, list.count, list.noun, list.expanded);
    list.header->setAccessibleDescription(list.expanded ? QStringLiteral("Double-tap to collapse")
                                                        : QStringLiteral("Double-tap to expand"));
}

void SettingsTab::showListRows(CollapsibleList& list, std::vector<QWidget*> rows, bool expand) {
    clearLayout(list.rows);
    for (auto* row : rows) list.rows->addWidget(row);
    const bool wasVisible = !list.body->isHidden();
    const bool expands = expand && !list.expanded;
    if (expand) list.expanded = true;
    list.count = static_cast<int>(rows.size());
    showCollapsibleList(list);
    if (expands) playListTransition(list.body, wasVisible);
}

QWidget* SettingsTab::buildExcludedAppsBlock() {
    auto* add = pillButton(QStringLiteral("Add App..."), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    connect(add, &QPushButton::clicked, this, [this] { addExcludedApp(); });
    apps_.title = QStringLiteral("Excluded Apps");
    apps_.noun = QStringLiteral("apps");
    return buildCollapsibleList(apps_, "app.dashed", add);
}

QWidget* SettingsTab::buildExcludedDomainsBlock() {
    newDomain_ = new QLineEdit;
    newDomain_->setPlaceholderText(QStringLiteral("e.g. chase.com"));
    newDomain_->setAccessibleName(QStringLiteral("New excluded domain"));
    newDomain_->setFont(tokens::system12Regular());
    newDomain_->setFixedWidth(160);
    newDomain_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                             " border-radius: 6px; padding: 4px 8px; }")
                                  .arg(rgba(white(0.95)), rgba(white(0.05))));
    connect(newDomain_, &QLineEdit::returnPressed, this, [this] { addExcludedDomain(); });
    auto* add = pillButton(QStringLiteral("Add"), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    add->setAccessibleName(QStringLiteral("Add Domain"));
    add->setEnabled(false);
    connect(newDomain_, &QLineEdit::textChanged, this,
            [add](const QString& text) { add->setEnabled(!text.trimmed().isEmpty()); });
    connect(add, &QPushButton::clicked, this, [this] { addExcludedDomain(); });
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(newDomain_);
    row->addWidget(add);
    domains_.title = QStringLiteral("Excluded Domains");
    domains_.noun = QStringLiteral("domains");
    return buildCollapsibleList(domains_, "globe", entry);
}

void SettingsTab::reloadExcludedApps(bool expand) {
    if (!deps_.database) return;
    inBackground([database = deps_.database, expand, this]() -> std::function<void()> {
        try {
            auto apps = database->requireReader()->read(&DatabaseManager::fetchExcludedApps);
            return [this, apps = std::move(apps), expand]() mutable { showExcludedApps(std::move(apps), expand); };
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToLoadExcludedApps, {}, std::current_exception());
            return {};
        }
    });
}

void SettingsTab::showExcludedApps(std::vector<ExcludedApp> apps, bool expand) {
    std::vector<QWidget*> rows;
    for (const auto& app : apps) {
        const QString name = qs(app.appName.value_or(app.appBundleId));
        const QString detail = app.appName && *app.appName != app.appBundleId ? qs(app.appBundleId) : QString();
        rows.push_back(listRow("app.dashed", name, detail, QStringLiteral("Remove %1").arg(name),
                               [this, id = app.appBundleId] { removeExcludedApp(id); }));
    }
    showListRows(apps_, std::move(rows), expand);
}

void SettingsTab::addExcludedApp() {
    auto* chooser = new ApplicationChooser(window());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    if (deps_.installedApplications) {
        QPointer<ApplicationChooser> target(chooser);
        TaskPool::shared().submit(TaskPriority::userInitiated, [list = deps_.installedApplications, target] {
            auto applications = list();
            QMetaObject::invokeMethod(
                qApp, [target, applications = std::move(applications)] {
                    if (target) target->setApplications(applications);
                },
                Qt::QueuedConnection);
        });
    }
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        if (auto choice = chooser->choice()) addExcludedApplication(std::move(*choice));
    });
    chooser->open();
}

void SettingsTab::addExcludedApplication(ApplicationChoice choice) {
    if (choice.applicationId.empty()) return;
    writeInBackground(
        [choice = std::move(choice)](Connection& db) {
            DatabaseManager::addExcludedApp(db, choice.applicationId, choice.name);
        },
        Event::settingsTabFailedToAddExcludedApp,
        [this] {
            reloadExcludedApps(true);
            NotificationCenter::standard().post(Notifications::excludedAppsDidChange);
        });
}

void SettingsTab::removeExcludedApp(const std::string& applicationId) {
    writeInBackground([applicationId](Connection& db) { DatabaseManager::removeExcludedApp(db, applicationId); },
                      Event::settingsTabFailedToRemoveExcludedApp, [this] {
                          reloadExcludedApps();
                          NotificationCenter::standard().post(Notifications::excludedAppsDidChange);
                      });
}

void SettingsTab::reloadExcludedDomains(bool expand) {
    if (!deps_.database) return;
    inBackground([database = deps_.database, expand, this]() -> std::function<void()> {
        try {
            auto domains = database->requireReader()->read(&DatabaseManager::fetchExcludedDomains);
            return [this, domains = std::move(domains), expand]() mutable {
                showExcludedDomains(std::move(domains), expand);
            };
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToLoadExcludedDomains, {}, std::current_exception());
            return {};
        }
    });
}

void SettingsTab::showExcludedDomains(std::vector<ExcludedDomain> domains, bool expand) {
    std::vector<QWidget*> rows;
    for (const auto& domain : domains) {
        rows.push_back(listRow("globe", qs(domain.domain), QString(),
                               QStringLiteral("Remove %1").arg(qs(domain.domain)),
                               [this, name = domain.domain] { removeExcludedDomain(name); }));
    }
    showListRows(domains_, std::move(rows), expand);
}

void SettingsTab::addExcludedDomain() {
    // Text that holds no acceptable domain (a browser's name, words with
    // spaces) is not an error: it stays in the field for the user to correct.
    const auto domain = normalizeExcludedDomain(newDomain_->text().toStdString());
    if (!domain || domain->empty()) return;
    writeInBackground([domain = *domain](Connection& db) { DatabaseManager::addExcludedDomain(db, domain); },
                      Event::settingsTabFailedToAddExcludedDomain, [this] {
                          newDomain_->clear();
                          reloadExcludedDomains(true);
                          NotificationCenter::standard().post(Notifications::excludedDomainsDidChange);
                      });
}

void SettingsTab::removeExcludedDomain(const std::string& domain) {
    writeInBackground([domain](Connection& db) { DatabaseManager::removeExcludedDomain(db, domain); },
                      Event::settingsTabFailedToRemoveExcludedDomain, [this] {
                          reloadExcludedDomains();
                          NotificationCenter::standard().post(Notifications::excludedDomainsDidChange);
                      });
}

// ---- Training

QWidget* SettingsTab::buildTrainingCard() {
    auto* section = new QWidget;
    auto* layout = column(section);
    auto* header = new CardHeader(QStringLiteral("Training"), white(0.60));
    header->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(header);

    allowCorrections_ = new TWToggle;
    allowCorrections_->setAccessibleName(QStringLiteral("Allow Corrections During Drills"));
    onToggle(allowCorrections_, [this] { store_.setAllowDrillCorrections(allowCorrections_->isOn()); });
    layout->addWidget(controlRow(rowLabel("delete.backward", QStringLiteral("Allow Corrections During Drills")),
                                 {allowCorrections_}));
    layout->addWidget(caption(QStringLiteral("Disabling corrections trains accuracy. Recommended by typing research.")));
    layout->addWidget(separator());

    cursorStyle_ = new SettingsComboBox;
    cursorStyle_->setAccessibleName(QStringLiteral("Cursor Style"));
    cursorStyle_->setFixedWidth(140);
    cursorStyle_->addItem(QStringLiteral("Smooth Caret"), QStringLiteral("smoothCaret"));
    cursorStyle_->addItem(QStringLiteral("Underline"), QStringLiteral("underline"));
    connect(cursorStyle_, &QComboBox::activated, this, [this](int index) {
        store_.setTrainingCursorStyleRaw(cursorStyle_->itemData(index).toString().toStdString());
    });
    layout->addWidget(controlRow(rowLabel("text.cursor", QStringLiteral("Cursor Style")), {cursorStyle_}));
    layout->addWidget(caption(QStringLiteral("Choose the moving position indicator shown during text drills")));

    if (auto* sounds = deps_.sounds) {
        layout->addWidget(separator());
        auto* soundEnabled = new TWToggle;
        soundEnabled->setAccessibleName(QStringLiteral("Sound Enabled"));
        soundEnabled->setOn(!sounds->isMuted());
        connect(soundEnabled, &TWToggle::toggled, this, [this, sounds](bool on) {
            sounds->setMuted(!on);
            dimSoundRows(!on);
        });
        layout->addWidget(controlRow(rowLabel("speaker.wave.2", QStringLiteral("Sound Enabled")), {soundEnabled}));
        layout->addWidget(separator());

        auto* volume = new QSlider(Qt::Horizontal);
        volume->setAccessibleName(QStringLiteral("Volume"));
        volume->setRange(0, 100);
        volume->setFixedWidth(100);
        volume->setValue(static_cast<int>(sounds->volume() * 100.0F));
        auto* percent = textLabel(QStringLiteral("%1%").arg(volume->value()), tokens::mono11Medium(), white(0.40));
        percent->setFixedWidth(32);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(volume, &QSlider::valueChanged, this, [sounds, percent](int value) {
            sounds->setVolume(static_cast<float>(value) / 100.0F);
            percent->setText(QStringLiteral("%1%").arg(value));
        });
        volumeRow_ = controlRow(rowLabel("speaker.wave.1", QStringLiteral("Volume")), {volume, percent});
        layout->addWidget(volumeRow_);
    }
    if (auto* packs = deps_.soundPacks) {
        layout->addWidget(separator());
        auto* pack = new SettingsComboBox;
        pack->setAccessibleName(QStringLiteral("Sound Pack"));
        pack->setFixedWidth(160);
        for (const auto& info : packs->availablePacks()) pack->addItem(qs(info.brand + " " + info.name), qs(info.id));
        pack->setCurrentIndex(pack->findData(qs(packs->selectedPackId())));
        connect(pack, &QComboBox::activated, this, [packs, pack](int index) {
            packs->selectPack(pack->itemData(index).toString().toStdString());
        });
        previewButton_ = new QPushButton;
        previewButton_->setFlat(true);
        previewButton_->setCursor(Qt::PointingHandCursor);
        previewButton_->setFixedSize(24, 24);
        previewButton_->setIconSize(QSize(10, 10));
        previewButton_->setAccessibleName(QStringLiteral("Preview Sound Pack"));
        previewButton_->setToolTip(QStringLiteral("Preview Sound Pack"));
        previewButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; background: %1; }")
                                          .arg(rgba(QColor(30, 40, 45, qRound(255 * 0.45 * 0.30)))));
        new HoverBrighten(previewButton_);
        connect(previewButton_, &QPushButton::clicked, this, [this, packs] { previewSoundPack(packs->selectedPackId()); });
        showPreviewState();
        packRow_ = controlRow(rowLabel("keyboard", QStringLiteral("Sound Pack")), {pack, previewButton_});
        layout->addWidget(packRow_);
    }
    if (deps_.sounds) dimSoundRows(deps_.sounds->isMuted());
    return section;
}

// While sounds are off, the rows that only matter for sounds are dimmed; they
// stay usable, so volume and pack can be set beforehand.
void SettingsTab::dimSoundRows(bool dimmed) {
    for (QWidget* row : {volumeRow_, packRow_}) {
        if (!row) continue;
        if (!dimmed) {
            row->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = new QGraphicsOpacityEffect(row);
        effect->setOpacity(kDimmedSoundRowOpacity);
        row->setGraphicsEffect(effect);
    }
}

void SettingsTab::showPreviewState() {
    if (!previewButton_) return;
    previewButton_->setIcon(symbolIcon(isPlayingPreview_ ? "speaker.wave.2.fill" : "play.fill", white(0.40)));
    previewButton_->setEnabled(!isPlayingPreview_);
}

void SettingsTab::previewSoundPack(const std::string& packId) {
    if (isPlayingPreview_ || !deps_.sounds) return;
    const std::string restore = deps_.soundPacks ? deps_.soundPacks->selectedPackId() : packId;
    if (deps_.soundPacks && restore != packId) deps_.soundPacks->selectPack(packId);
    isPlayingPreview_ = true;
    showPreviewState();
    playPreviewKey(0, packId, restore);
}

// One key of "thock test", then a pause of 90 ms; a muted engine stays silent
// but the preview keeps its length. It outlives the tab: the engine and the
// pack manager are the process's.
void SettingsTab::playPreviewKey(std::size_t index, std::string packId, std::string restorePackId) {
    static constexpr std::string_view kPreviewKeys[] = {"t", "h", "o", "c", "k", " ", "t", "e", "s", "t"};
    deps_.sounds->playKeyDown(kPreviewKeys[index]);
    QTimer::singleShot(90, qApp,
                       [tab = QPointer<SettingsTab>(this), packs = deps_.soundPacks, index, packId = std::move(packId),
                        restorePackId = std::move(restorePackId)]() mutable {
                           if (tab && index + 1 < std::size(kPreviewKeys)) {
                               tab->playPreviewKey(index + 1, std::move(packId), std::move(restorePackId));
                               return;
                           }
                           if (tab) {
                               tab->isPlayingPreview_ = false;
                               tab->showPreviewState();
                           }
                           if (packs && packId != restorePackId) packs->selectPack(restorePackId);
                       });
}

// ---- Data

QWidget* SettingsTab::buildDataCard() {
    auto* section = new QWidget;
    auto* layout = column(section);
    auto* header = new CardHeader(QStringLiteral("Data"), white(0.60));
    header->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(header);

    const auto statusText = [](const QColor& color) {
        auto* label = textLabel(QString(), tokens::system10Medium(), color);
        label->hide();
        return label;
    };
    exportButton_ = plainPill(QStringLiteral("Export"));
    exportStatus_ = statusText(white(0.40));
    connect(exportButton_, &QPushButton::clicked, this, [this] { startExport(); });
    layout->addWidget(controlRow(rowLabel("square.and.arrow.up", QStringLiteral("Export Typing Data...")),
                                 {exportButton_, exportStatus_}));
    layout->addWidget(separator());

    importButton_ = plainPill(QStringLiteral("Import"));
    importStatus_ = statusText(white(0.40));
    connect(importButton_, &QPushButton::clicked, this, [this] { chooseImportFile(); });
    layout->addWidget(controlRow(rowLabel("square.and.arrow.down", QStringLiteral("Import Typing Data...")),
                                 {importButton_, importStatus_}));
    layout->addWidget(separator());

    copyButton_ = plainPill(QStringLiteral("Copy"));
    copyStatus_ = statusText(white(0.40));
    connect(copyButton_, &QPushButton::clicked, this, [this] { startCopyDiagnostics(); });
    layout->addWidget(
        controlRow(rowLabel("doc.on.clipboard", QStringLiteral("Copy Diagnostics")), {copyButton_, copyStatus_}));
    layout->addWidget(separator());

    autoBackup_ = new TWToggle;
    autoBackup_->setAccessibleName(QStringLiteral("Auto-Backup"));
    // The switch shows the stored status; a tap asks for the change.
    autoBackup_->setOverrideTap([this] { setAutoBackupEnabled(!backupStatus_.autoBackupEnabled); });
    onToggle(autoBackup_, [this] {
        syncDataCard();  // the switch only shows the stored status
        afterDelay(0, [this] { setAutoBackupEnabled(!backupStatus_.autoBackupEnabled); });
    });
    layout->addWidget(
        controlRow(rowLabel("externaldrive.badge.icloud", QStringLiteral("Auto-Backup")), {autoBackup_}));
    lastBackup_ = textLabel(QString(), tokens::system10Medium(), white(0.40));
    lastBackup_->setObjectName(QStringLiteral("lastBackup"));
    layout->addWidget(indented(lastBackup_, 0, 4));
    backupCount_ = textLabel(QString(), tokens::system10Medium(), white(0.40));
    backupCount_->setObjectName(QStringLiteral("backupCount"));
    layout->addWidget(indented(backupCount_, 0, 0));
    lastFailureBox_ = symbolLine("exclamationmark.triangle.fill", QString(), kOrange, &lastFailure_);
    lastFailureBox_->setContentsMargins(0, 4, 0, 0);
    lastFailureBox_->hide();
    layout->addWidget(lastFailureBox_);

    auto* confirm = pillButton(QStringLiteral("Confirm Now"), kPaleYellow, tokens::withOpacity(kYellow, 0.16),
                               tokens::withOpacity(kYellow, 0.35));
    connect(confirm, &QPushButton::clicked, this, [this] { beginPassphraseConfirmation(); });
    auto* confirmLabel = new QWidget;
    {
        auto* row = new QHBoxLayout(confirmLabel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(symbolLabel("exclamationmark.triangle.fill", kYellow));
        row->addWidget(textLabel(QStringLiteral("Confirm your backup passphrase"), tokens::system12Regular(),
                                 white(0.95)));
    }
    confirmRow_ = new QWidget;
    {
        auto* rows = column(confirmRow_);
        rows->addWidget(separator());
        rows->addWidget(controlRow(confirmLabel, {confirm}));
    }
    layout->addWidget(confirmRow_);

    auto* change = plainPill(QStringLiteral("Change"));
    connect(change, &QPushButton::clicked, this, [this] { showChangePassphrase(false); });
    forgotButton_ = pillButton(QStringLiteral("Forgot?"), kPaleYellow, tokens::withOpacity(kYellow, 0.15),
                               tokens::withOpacity(kYellow, 0.35));
    connect(forgotButton_, &QPushButton::clicked, this, [this] { showChangePassphrase(true); });
    passphraseRow_ = new QWidget;
    {
        auto* rows = column(passphraseRow_);
        rows->addWidget(separator());
        rows->addWidget(controlRow(rowLabel(nullptr, QStringLiteral("Backup Passphrase")), {change, forgotButton_}));
    }
    layout->addWidget(passphraseRow_);

    actionError_ = textLabel(QString(), tokens::system10Medium(), kOrange);
    actionError_->setObjectName(QStringLiteral("backupActionError"));
    actionError_->setWordWrap(true);
    actionError_->setContentsMargins(0, 6, 0, 6);
    actionErrorBox_ = new QWidget;
    {
        auto* rows = column(actionErrorBox_);
        rows->addWidget(separator());
        rows->addWidget(actionError_);
    }
    actionErrorBox_->hide();
    layout->addWidget(actionErrorBox_);
    return section;
}

namespace {

QWidget* dangerRowText(const QString& title, const QString& subtitle) {
    auto* box = new QWidget;
    auto* layout = column(box);
    layout->setSpacing(2);
    layout->addWidget(textLabel(title, tokens::system12Regular(), white(0.95)));
    layout->addWidget(textLabel(subtitle, tokens::system10Medium(), white(0.40)));
    return box;
}

QWidget* pair(QWidget* first, QWidget* second) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(first);
    layout->addWidget(second);
    return box;
}

QPushButton* cancelButton() {
    auto* button = new QPushButton(QStringLiteral("Cancel"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(tokens::system10Medium());
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                              .arg(rgba(white(0.40))));
    new HoverBrighten(button);
    return button;
}

}  // namespace

QWidget* SettingsTab::buildDangerZone() {
    auto* zone = new QWidget;
    zone->setObjectName(QStringLiteral("dangerZone"));
    zone->setAttribute(Qt::WA_StyledBackground, true);
    zone->setStyleSheet(QStringLiteral("QWidget#dangerZone { background: %1; border-radius: 12px; }")
                            .arg(rgba(tokens::withOpacity(QColor(252, 129, 129), 0.04))));
    auto* layout = column(zone);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* header = new QWidget;
    {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 6);
        row->setSpacing(5);
        row->addWidget(symbolLabel("exclamationmark.triangle.fill", kOrange));
        row->addWidget(textLabel(QStringLiteral("DANGER ZONE"), tokens::system11Medium(), kOrange));
        row->addStretch(1);
    }
    layout->addWidget(header);

    const auto orangePill = [](const QString& title, qreal fill, qreal border) {
        return pillButton(title, kOrange, tokens::withOpacity(kOrange, fill), tokens::withOpacity(kOrange, border));
    };
    const auto doneLabel = [](const QString& text) {
        auto* label = textLabel(text, tokens::system10Medium(), kTeal);
        label->hide();
        return label;
    };

    auto* reset = orangePill(QStringLiteral("Reset"), 0.08, 0.25);
    reset->setAccessibleName(QStringLiteral("Reset Stats"));
    reset->setAccessibleDescription(QStringLiteral("Clears all typing data but keeps your settings"));
    auto* confirmReset = orangePill(QStringLiteral("Confirm Reset"), 0.12, 0.30);
    confirmReset->setAccessibleName(QStringLiteral("Confirm Reset Stats"));
    auto* cancelReset = cancelButton();
    resetIdle_ = reset;
    resetArmed_ = pair(confirmReset, cancelReset);
    resetArmed_->hide();
    resetDone_ = doneLabel(QStringLiteral("Done"));
    resetDone_->setWordWrap(true);
    connect(reset, &QPushButton::clicked, this, [this] {
        resetIdle_->hide();
        resetArmed_->show();
    });
    connect(cancelReset, &QPushButton::clicked, this, [this] {
        resetArmed_->hide();
        resetIdle_->show();
    });
    connect(confirmReset, &QPushButton::clicked, this, [this] { confirmResetStats(); });
    auto* resetRow = new QWidget;
    {
        auto* row = new QHBoxLayout(resetRow);
        row->setContentsMargins(0, 6, 0, 6);
        row->addWidget(symbolLabel("arrow.counterclockwise", white(0.40)));
        row->addWidget(dangerRowText(QStringLiteral("Reset Stats"),
                                     QStringLiteral("Clear typing data, keep settings and exclusions")));
        row->addStretch(1);
        row->addWidget(resetIdle_);
        row->addWidget(resetArmed_);
        row->addWidget(resetDone_);
    }
    layout->addWidget(resetRow);
    layout->addWidget(separator());

    auto* remove = orangePill(QStringLiteral("Delete"), 0.08, 0.25);
    remove->setAccessibleName(QStringLiteral("Delete Everything"));
    remove->setAccessibleDescription(
        QStringLiteral("Permanently removes all data, settings, and requires re-onboarding"));
    auto* confirmDelete = orangePill(QStringLiteral("Delete Everything"), 0.12, 0.30);
    confirmDelete->setAccessibleName(QStringLiteral("Confirm Delete Everything"));
    auto* cancelDelete = cancelButton();
    deleteIdle_ = remove;
    deleteArmed_ = pair(confirmDelete, cancelDelete);
    deleteArmed_->hide();
    deleteDone_ = doneLabel(QStringLiteral("Deleted"));
    connect(remove, &QPushButton::clicked, this, [this] {
        deleteIdle_->hide();
        deleteArmed_->show();
    });
    connect(cancelDelete, &QPushButton::clicked, this, [this] {
        deleteArmed_->hide();
        deleteIdle_->show();
    });
    connect(confirmDelete, &QPushButton::clicked, this, [this] { confirmDeleteEverything(); });
    auto* deleteRow = new QWidget;
    {
        auto* row = new QHBoxLayout(deleteRow);
        row->setContentsMargins(0, 6, 0, 6);
        row->addWidget(symbolLabel("xmark", white(0.40)));
        row->addWidget(dangerRowText(QStringLiteral("Delete Everything"),
                                     QStringLiteral("Wipe all data, settings, and re-run onboarding")));
        row->addStretch(1);
        row->addWidget(deleteIdle_);
        row->addWidget(deleteArmed_);
        row->addWidget(deleteDone_);
    }
    layout->addWidget(deleteRow);
    return zone;
}

void SettingsTab::confirmResetStats() {
    resetArmed_->hide();
    if (!deps_.database) {
        resetIdle_->show();
        return;
    }
    inBackground([database = deps_.database, this]() -> std::function<void()> {
        std::optional<std::string> failure;
        try {
            database->requireWriter()->write(&DatabaseManager::resetStatistics);
        } catch (...) {
            AppLog::error(Event::settingsTabResetFailed, {}, std::current_exception());
            failure = exceptionText(std::current_exception());
        }
        // "Done" only once the reset is committed; a failure says why.
        return [this, failure] {
            resetDone_->setText(failure ? qs(*failure) : QStringLiteral("Done"));
            resetDone_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                          .arg(rgba(failure ? kOrange : kTeal)));
            resetDone_->show();
            afterDelay(SettingsRules::kDoneDisplayMs, [this] {
                resetDone_->hide();
                resetIdle_->show();
            });
        };
    });
}

void SettingsTab::confirmDeleteEverything() {
    deleteArmed_->hide();
    deleteDone_->show();
    if (deps_.requestFullResetAndQuit) deps_.requestFullResetAndQuit();
}

QWidget* SettingsTab::buildAboutRow() {
    // "&&": a single ampersand would mark a mnemonic and show as an underscore.
    auto* about = pillButton(QStringLiteral("About Tarnwick && Privacy"), kTeal, Qt::transparent, Qt::transparent);
    about->setIcon(rowSymbol("info.circle.fill", kTeal));
    connect(about, &QPushButton::clicked, this, [this] {
        if (deps_.showAboutSheet) deps_.showAboutSheet();
    });
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(about);
    layout->addStretch(1);
    return row;
}

void SettingsTab::syncFromStore() {
    const SyncScope scope(syncing_);
    const QSignalBlocker blockers[] = {QSignalBlocker(menuBarStyle_), QSignalBlocker(cursorStyle_)};
    launchAtLogin_->setOn(store_.launchAtLogin());
    showInMenuBar_->setOn(store_.showInMenuBar());
    showInDock_->setOn(store_.showInDock());
    const int style = menuBarStyle_->findData(qs(store_.menuBarAppearanceModeRaw()));
    menuBarStyle_->setCurrentIndex(style < 0 ? 0 : style);
    menuBarStyle_->setEnabled(store_.showInMenuBar());
    accessibility_->setOn(accessibilityGranted_);
    accessibilityWarning_->setVisible(!accessibilityGranted_);
    captureEnabled_->setOn(store_.captureEnabled());
    capturePaused_->setVisible(!store_.captureEnabled());
    excludePrivateBrowsing_->setOn(store_.excludePrivateBrowsing());
    replayPersistence_->setOn(store_.replayPersistenceEnabled());
    allowCorrections_->setOn(store_.allowDrillCorrections());
    const int cursor = cursorStyle_->findData(qs(store_.trainingCursorStyleRaw()));
    cursorStyle_->setCurrentIndex(cursor < 0 ? 0 : cursor);
}

void SettingsTab::syncDataCard() {
    const SyncScope scope(syncing_);
    const auto showState = [](QPushButton* button, QLabel* status, SettingsActionState state, const char* working,
                              const char* done) {
        const auto text = SettingsRules::actionStateText(state, working, done);
        // The status stands in the button's place at its height: the row keeps still.
        status->setMinimumHeight(button->sizeHint().height());
        button->setVisible(!text);
        status->setVisible(text.has_value());
        if (text) {
            status->setText(qs(*text));
            status->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(rgba(state == SettingsActionState::done ? kTeal : white(0.40))));
        }
    };
    showState(exportButton_, exportStatus_, exportState_, "Exporting...", "Exported");
    showState(importButton_, importStatus_, importState_, "Importing...", "Imported");
    showState(copyButton_, copyStatus_, feedbackState_, "Copying...", "Copied");
    autoBackup_->setOn(backupStatus_.autoBackupEnabled);
    QString date = QStringLiteral("No backups yet");
    if (backupStatus_.lastBackupDate) {
        date = QLocale().toString(QDateTime::fromMSecsSinceEpoch(*backupStatus_.lastBackupDate),
                                  QLocale::ShortFormat);
    }
    lastBackup_->setText(QStringLiteral("Last backup: ") + date);
    backupCount_->setText(qs(SettingsRules::backupCountText(backupStatus_.backupCount)));
    const bool failed = backupStatus_.lastError && !backupStatus_.lastError->empty();
    lastFailure_->setText(failed ? QStringLiteral("Last backup failed: ") + qs(*backupStatus_.lastError) : QString());
    lastFailureBox_->setVisible(failed);
    confirmRow_->setVisible(backupStatus_.autoBackupEnabled && backupStatus_.needsPassphraseConfirmation);
    passphraseRow_->setVisible(backupStatus_.autoBackupEnabled);
    forgotButton_->setVisible(hasBackupKey_);
    const bool showError = backupActionError_ && !backupActionError_->empty();
    actionError_->setText(showError ? qs(*backupActionError_) : QString());
    actionErrorBox_->setVisible(showError);
}

void SettingsTab::refreshBackupStatus() {
    if (!deps_.backups) return;
    inBackground([backups = deps_.backups, secrets = deps_.secretStore, this]() -> std::function<void()> {
        bool hasKey = false;
        if (secrets) {
            try {
                KeychainStore keychain(*secrets);
                hasKey = keychain.read(KeychainStore::kService, KeychainStore::kBackupKeyAccount).has_value();
            } catch (...) {
                // An unreadable key counts as missing: "Forgot?" stays hidden.
            }
        }
        try {
            auto status = backups->backupStatus();
            return [this, status, hasKey] {
                backupStatus_ = status;
                hasBackupKey_ = hasKey;
                syncDataCard();
            };
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToReadBackupStatus, {}, std::current_exception());
            return [this, text = exceptionText(std::current_exception()), hasKey] {
                hasBackupKey_ = hasKey;
                backupActionError_ = text;
                syncDataCard();
            };
        }
    });
}

void SettingsTab::presentDialog(PassphraseDialog* dialog) {
    closeDialog();
    dialog_ = dialog;
    dialog->open();
}

void SettingsTab::closeDialog() {
    if (!dialog_) return;
    dialog_->dismiss();
    dialog_->deleteLater();
    dialog_ = nullptr;
}

std::string SettingsTab::pendingImportPath() const {
    return preferences_.string(SettingsRules::kPendingImportPathKey).value_or(std::string());
}

void SettingsTab::setPendingImportPath(const std::string& path) {
    preferences_.set(SettingsRules::kPendingImportPathKey, path);
}

void SettingsTab::startExport() {
    if (!deps_.backups) return;
    presentDialog(PassphraseDialog::exportDialog(
        [this] { closeDialog(); }, [this](const std::string& passphrase) { return exportWithPassphrase(passphrase); },
        window()));
}

std::optional<std::string> SettingsTab::exportWithPassphrase(const std::string& passphrase) {
    const QString suggested = qs(DatabaseBackupManager::exportFileName(std::chrono::system_clock::now()));
    const auto destination = deps_.chooseExportFile(dialog_ ? static_cast<QWidget*>(dialog_.data()) : window(), suggested);
    if (destination.empty()) return SettingsRules::kExportCancelled;
    closeDialog();
    exportState_ = SettingsActionState::working;
    backupActionError_.reset();
    syncDataCard();
    runExport(destination, passphrase);
    return std::nullopt;
}

void SettingsTab::runExport(std::filesystem::path destination, std::string passphrase) {
    inBackground([backups = deps_.backups, destination = std::move(destination),
                  passphrase = std::move(passphrase), this]() -> std::function<void()> {
        try {
            backups->exportDatabase(passphrase, destination);
        } catch (...) {
            AppLog::error(Event::settingsTabExportFailed, {}, std::current_exception());
            return [this, text = exceptionText(std::current_exception())] {
                exportState_ = SettingsActionState::idle;
                backupActionError_ = text;
                syncDataCard();
            };
        }
        return [this] {
            exportState_ = SettingsActionState::done;
            syncDataCard();
            afterDelay(SettingsRules::kDoneDisplayMs, [this] {
                exportState_ = SettingsActionState::idle;
                syncDataCard();
            });
        };
    });
}

void SettingsTab::chooseImportFile() {
    const auto chosen = deps_.chooseImportFile(window());
    if (chosen.empty()) return;
    selectedImportPath_ = chosen;
    setPendingImportPath(chosen.string());
    AppLog::info(Event::settingsTabImportFileSelected);
    importDialogMode_ = ImportDialogMode::importFile;
    importPassphraseError_.reset();
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Replace current typing data?"),
                      QStringLiteral("This will replace all current typing data with the imported data."),
                      QMessageBox::NoButton, window());
    applyDialogLook(alert);
    auto* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* import = alert.addButton(QStringLiteral("Import"), QMessageBox::DestructiveRole);
    // Return and Escape keep the current data: only a deliberate Import replaces it.
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    if (alert.clickedButton() == import) beginImportPassphraseEntry();
}

void SettingsTab::beginImportPassphraseEntry() {
    importDialogMode_ = ImportDialogMode::importFile;
    importPassphraseError_.reset();
    presentDialog(PassphraseDialog::importDialog(
        [this] {
            importPassphraseError_.reset();
            closeDialog();
        },
        [this](const std::string& passphrase) { return submitPassphraseEntry(passphrase); }, window()));
}

void SettingsTab::beginPassphraseConfirmation() {
    importDialogMode_ = ImportDialogMode::confirmBackupPassphrase;
    importPassphraseError_.reset();
    presentDialog(PassphraseDialog::importDialog(
        [this] {
            importPassphraseError_.reset();
            closeDialog();
        },
        [this](const std::string& passphrase) { return submitPassphraseEntry(passphrase); }, window()));
}

std::optional<std::string> SettingsTab::submitPassphraseEntry(const std::string& passphrase) {
    return importDialogMode_ == ImportDialogMode::confirmBackupPassphrase ? confirmBackupPassphrase(passphrase)
                                                                          : importWithPassphrase(passphrase);
}

std::optional<std::string> SettingsTab::importWithPassphrase(const std::string& passphrase) {
    std::filesystem::path source;
    if (selectedImportPath_) {
        source = *selectedImportPath_;
    } else {
        const auto pending = pendingImportPath();
        if (pending.empty()) {
            AppLog::error(Event::settingsTabImportRequestedWithoutASelectedSourceFile);
            return SettingsRules::kSelectExportFileFirst;
        }
        source = pending;
    }
    AppLog::info(Event::settingsTabImportRequestedForFile);
    importState_ = SettingsActionState::working;
    importPassphraseError_.reset();
    backupActionError_.reset();
    if (dialog_) {
        dialog_->form()->setErrorOverride(std::nullopt);
        dialog_->setBusy(true);
    }
    syncDataCard();
    runImport(std::move(source), passphrase);
    return std::nullopt;
}

void SettingsTab::runImport(std::filesystem::path source, std::string passphrase) {
    if (auto* capture = coordinator()) capture->pauseCapture();
    inBackground([backups = deps_.backups, source = std::move(source), passphrase = std::move(passphrase),
                  this]() -> std::function<void()> {
        std::optional<std::string> failure;
        try {
            backups->importDatabase(source, passphrase);
        } catch (...) {
            AppLog::error(Event::settingsTabImportFailed, {}, std::current_exception());
            failure = exceptionText(std::current_exception());
        }
        return [this, failure] {
            if (failure) {
                importState_ = SettingsActionState::idle;
                importPassphraseError_ = failure;
                if (dialog_) {
                    dialog_->setBusy(false);
                    dialog_->form()->setErrorOverride(qs(*failure));
                }
            } else {
                closeDialog();
                selectedImportPath_.reset();
                setPendingImportPath("");
                importState_ = SettingsActionState::done;
                refreshBackupStatus();
                reloadExcludedApps();
                reloadExcludedDomains();
                afterDelay(SettingsRules::kDoneDisplayMs, [this] {
                    importState_ = SettingsActionState::idle;
                    syncDataCard();
                });
            }
            syncDataCard();
            // A failed import must not leave capture paused against the setting.
            if (auto* capture = coordinator()) capture->setCaptureEnabled(store_.captureEnabled());
        };
    });
}

void SettingsTab::setAutoBackupEnabled(bool on) {
    if (!deps_.backups) return;
    if (on) {
        presentDialog(PassphraseDialog::autoBackupDialog(
            [this] { closeDialog(); }, [this](const std::string& passphrase) { return enableAutoBackup(passphrase); },
            window()));
        return;
    }
    inBackground([backups = deps_.backups, this]() -> std::function<void()> {
        try {
            backups->forgetBackupKey();
        } catch (...) {
            AppLog::error(Event::settingsTabDisableAutoBackupFailed, {}, std::current_exception());
            return [this, text = exceptionText(std::current_exception())] {
                backupActionError_ = text;
                syncDataCard();
            };
        }
        return [this] { refreshBackupStatus(); };
    });
}

namespace {

// Runs a backup-manager call for an open passphrase dialog: the dialog waits
// (its submit disabled) and shows the error text, if any, when the call ends.
struct DialogCall {
    QPointer<PassphraseDialog> dialog;
    void begin() const {
        if (!dialog) return;
        dialog->form()->setErrorOverride(std::nullopt);
        dialog->setBusy(true);
    }
    void fail(const std::string& text) const {
        if (!dialog) return;
        dialog->setBusy(false);
        dialog->form()->setErrorOverride(qs(text));
    }
};

}  // namespace

std::optional<std::string> SettingsTab::enableAutoBackup(const std::string& passphrase) {
    const DialogCall call{dialog_};
    call.begin();
    inBackground([backups = deps_.backups, passphrase, call, this]() -> std::function<void()> {
        try {
            backups->enableAutoBackup(passphrase);
        } catch (...) {
            AppLog::error(Event::settingsTabEnableAutoBackupFailed, {}, std::current_exception());
            return [call, text = exceptionText(std::current_exception())] { call.fail(text); };
        }
        return [this] {
            closeDialog();
            refreshBackupStatus();
        };
    });
    return std::nullopt;
}

std::optional<std::string> SettingsTab::confirmBackupPassphrase(const std::string& passphrase) {
    if (!deps_.backups) return std::nullopt;
    const DialogCall call{dialog_};
    call.begin();
    inBackground([backups = deps_.backups, passphrase, call, this]() -> std::function<void()> {
        bool matches = false;
        try {
            matches = backups->confirmBackupPassphrase(passphrase);
        } catch (...) {
            AppLog::error(Event::settingsTabPassphraseConfirmationFailed, {}, std::current_exception());
            return [call, text = exceptionText(std::current_exception())] { call.fail(text); };
        }
        if (!matches) return [call] { call.fail(SettingsRules::kIncorrectPassphrase); };
        return [this] {
            importPassphraseError_.reset();
            closeDialog();
            refreshBackupStatus();
        };
    });
    return std::nullopt;
}

void SettingsTab::showChangePassphrase(bool reset) {
    if (!deps_.backups) return;
    auto submit = [this, reset](const std::string& passphrase) { return changeBackupPassphrase(passphrase, reset); };
    presentDialog(
        reset ? PassphraseDialog::changeDialog(QStringLiteral("Reset Backup Passphrase"),
                                               QStringLiteral("Old backups will be deleted. This works only while "
                                                              "your backup key is still in the keyring."),
                                               QStringLiteral("Reset"), [this] { closeDialog(); }, submit, window())
              : PassphraseDialog::changeDialog(
                    QStringLiteral("Change Backup Passphrase"),
                    QStringLiteral("Existing backups will be deleted and recreated with your new passphrase."),
                    QStringLiteral("Change"), [this] { closeDialog(); }, submit, window()));
}

std::optional<std::string> SettingsTab::changeBackupPassphrase(const std::string& passphrase, bool reset) {
    const DialogCall call{dialog_};
    call.begin();
    inBackground([backups = deps_.backups, secrets = deps_.secretStore, passphrase, reset, call,
                  this]() -> std::function<void()> {
        const auto event = reset ? Event::settingsTabResetPassphraseFailed : Event::settingsTabChangePassphraseFailed;
        try {
            if (reset) {
                // A reset only stands in for a change while the old key is still stored.
                if (!secrets || !KeychainStore(*secrets)
                                     .read(KeychainStore::kService, KeychainStore::kBackupKeyAccount)
                                     .has_value()) {
                    throw BackupFailure(BackupError::wrongPassphrase);
                }
            }
            backups->changeBackupPassphrase(passphrase);
        } catch (...) {
            AppLog::error(event, {}, std::current_exception());
            return [call, text = exceptionText(std::current_exception())] { call.fail(text); };
        }
        return [this] {
            closeDialog();
            refreshBackupStatus();
        };
    });
    return std::nullopt;
}

void SettingsTab::startCopyDiagnostics() {
    if (!deps_.generateDiagnosticReport) return;
    feedbackState_ = SettingsActionState::working;
    syncDataCard();
    QPointer<SettingsTab> self(this);
    deps_.generateDiagnosticReport([self](std::string report) {
        QApplication::clipboard()->setText(qs(report));
        if (!self) return;
        self->feedbackState_ = SettingsActionState::done;
        self->syncDataCard();
        self->afterDelay(SettingsRules::kDoneDisplayMs, [self] {
            if (!self) return;
            self->feedbackState_ = SettingsActionState::idle;
            self->syncDataCard();
        });
    });
}

// ---- Dictionary

namespace {

QString languageLabel(const LanguageCode& code, const QString& name) {
    return QStringLiteral("%1 (%2)").arg(name, qs(code.rawValue()));
}

QFont monospaced12() {
    return tokens::monoFont(12, QFont::Medium);
}

QPushButton* removeButton(const QString& name) {
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(rowSymbol("xmark.circle.fill", white(0.40)));
    button->setAccessibleName(name);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    new HoverBrighten(button);
    return button;
}

// A typing-language row: its remove button shows on hover, and always
// when it is the last language (greyed out).
class LanguageRow final : public QWidget {
public:
    LanguageRow(QPushButton* remove, bool alwaysShown) : remove_(remove), alwaysShown_(alwaysShown) {
        auto policy = remove_->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        remove_->setSizePolicy(policy);
        remove_->setVisible(alwaysShown_);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        remove_->setVisible(true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        remove_->setVisible(alwaysShown_);
        QWidget::leaveEvent(event);
    }

private:
    QPushButton* remove_;
    bool alwaysShown_;
};

QPushButton* addLanguageButton() {
    auto* add = pillButton(QStringLiteral("Add Language..."), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    add->setAccessibleName(QStringLiteral("Add Language..."));
    return add;
}

}  // namespace

QString SettingsTab::typingLanguageDisplayName(const LanguageCode& code) {
    return languageLabel(code, qs(code.displayName()));
}

QWidget* SettingsTab::buildDictionaryCard() {
    auto* section = new QWidget;
    auto* layout = column(section);
    layout->addWidget(new CardHeader(QStringLiteral("Dictionary"), white(0.60)));
    layout->addSpacing(10);
    layout->addWidget(buildTypingLanguagesBlock());
    layout->addWidget(separator());
    layout->addWidget(buildLearnedWordsBlock());
    return section;
}

QWidget* SettingsTab::buildTypingLanguagesBlock() {
    auto* block = new QWidget;
    auto* layout = column(block);

    auto* emptyAdd = addLanguageButton();
    connect(emptyAdd, &QPushButton::clicked, this, [this] { openTypingLanguagePicker(); });
    languagesEmpty_ = controlRow(rowLabel("globe", QStringLiteral("Typing Languages")), {emptyAdd});
    languagesEmpty_->setAccessibleName(QStringLiteral("Typing Languages, none"));
    layout->addWidget(languagesEmpty_);

    languagesHeader_ = listHeader(QStringLiteral("Typing Languages"));
    connect(languagesHeader_, &QPushButton::clicked, this, [this] {
        const bool wasVisible = !languagesBody_->isHidden();
        typingLanguagesExpanded_ = !typingLanguagesExpanded_;
        showTypingLanguages();
        playListTransition(languagesBody_, wasVisible);
    });
    layout->addWidget(languagesHeader_);

    languagesBody_ = new QWidget;
    auto* body = column(languagesBody_);
    languageList_ = new QListWidget;
    languageList_->setAccessibleName(QStringLiteral("Typing languages"));
    languageList_->setDragDropMode(QAbstractItemView::InternalMove);
    languageList_->setDefaultDropAction(Qt::MoveAction);
    languageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    languageList_->setFrameShape(QFrame::NoFrame);
    languageList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    languageList_->setStyleSheet(QStringLiteral("QListWidget { background: %1; border-radius: 6px; padding: 4px 0; }"
                                                " QListWidget::item { background: transparent; }")
                                     .arg(rgba(QColor(0, 0, 0, 51))));
    // The view moved its item; the rows are drawn afresh from the tab's list.
    connect(languageList_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int destination) {
                std::vector<int> offsets;
                for (int row = start; row <= end; ++row) offsets.push_back(row);
                QTimer::singleShot(0, this, [this, offsets, destination] { moveTypingLanguages(offsets, destination); });
            });
    body->addWidget(languageList_);
    body->addSpacing(8);
    addLanguage_ = addLanguageButton();
    connect(addLanguage_, &QPushButton::clicked, this, [this] { openTypingLanguagePicker(); });
    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 8, 0, 8);
    footerLayout->setSpacing(4);
    footerLayout->addWidget(addLanguage_, 0, Qt::AlignLeft);
    auto* hint = textLabel(QStringLiteral("Drag to reorder. First language is primary and used for ambiguous words."),
                           tokens::system10Medium(), white(0.30));
    footerLayout->addWidget(hint);
    body->addWidget(footer);
    layout->addWidget(languagesBody_);
    return block;
}

void SettingsTab::syncTypingLanguagesFromStore() {
    cancelTypingLanguageReorder();
    typingLanguages_ = store_.typingLanguages();
    showTypingLanguages();
}

void SettingsTab::showTypingLanguages() {
    if (deps_.availableSpellingLanguages) {
        installedDictionaries_.clear();
        for (const auto& id : deps_.availableSpellingLanguages()) {
            if (auto code = LanguageCode::normalize(id)) installedDictionaries_.push_back(*code);
        }
    }
    const int count = static_cast<int>(typingLanguages_.size());
    languagesEmpty_->setVisible(count == 0);
    languagesHeader_->setVisible(count > 0);
    languagesBody_->setVisible(count > 0 && typingLanguagesExpanded_);
    setHeaderText(languagesHeader_, QStringLiteral("Typing Languages"), count, QStringLiteral("languages"),
                  typingLanguagesExpanded_);
    languagesHeader_->setAccessibleDescription(typingLanguagesExpanded_ ? QStringLiteral("Double-tap to collapse")
                                                                        : QStringLiteral("Double-tap to expand"));
    const bool full = typingLanguages_.size() >= kMaxTypingLanguages;
    addLanguage_->setEnabled(!full);
    addLanguage_->setToolTip(full ? QStringLiteral("Maximum 10 languages") : QStringLiteral("Add typing language"));

    const QSignalBlocker quiet(languageList_->model());
    languageList_->clear();
    const bool removable = count > 1;
    for (int index = 0; index < count; ++index) {
        const auto& code = typingLanguages_[static_cast<std::size_t>(index)];
        const QString label = typingLanguageDisplayName(code);
        auto* remove = removeButton(QStringLiteral("Remove %1").arg(label));
        remove->setEnabled(removable);
        remove->setToolTip(removable ? QStringLiteral("Remove %1").arg(label)
                                     : QStringLiteral("At least one language required"));
        connect(remove, &QPushButton::clicked, this, [this, code] { removeTypingLanguage(code); });
        auto* row = new LanguageRow(remove, !removable);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 5, 8, 5);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(symbolLabel("line.3.horizontal", white(0.40)));
        auto* name = textLabel(label, monospaced12(), white(0.60));
        rowLayout->addWidget(name);
        const bool missing = deps_.availableSpellingLanguages &&
                             std::find(installedDictionaries_.begin(), installedDictionaries_.end(),
                                       code.rawValue()) == installedDictionaries_.end();
        if (missing) {
            // The language stays in the list; its words wait for a dictionary.
            auto* warning = textLabel(QStringLiteral("No dictionary installed"), tokens::system10Medium(), kOrange);
            warning->setToolTip(QStringLiteral("Words in this language are not spell-checked until a Hunspell "
                                               "dictionary for it is installed."));
            rowLayout->addWidget(warning);
        }
        rowLayout->addStretch(1);
        if (index == 0) rowLayout->addWidget(textLabel(QStringLiteral("Primary"), tokens::system10Medium(), white(0.30)));
        rowLayout->addWidget(remove);
        auto* item = new QListWidgetItem(languageList_);
        item->setData(Qt::UserRole, qs(code.rawValue()));
        item->setSizeHint(QSize(0, 30));
        languageList_->setItemWidget(item, row);
    }
    const int visibleRows = std::clamp(count, 1, 5);
    languageList_->setMinimumHeight(28);
    languageList_->setMaximumHeight(30 * visibleRows + 8);
    languageList_->setFixedHeight(30 * visibleRows + 8);
    languageList_->setVerticalScrollBarPolicy(count < 6 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (picker_) showPickerOptions();
}

void SettingsTab::applyTypingLanguages(std::vector<LanguageCode> languages) {
    typingLanguages_ = SettingsStore::normalizedTypingLanguages(std::move(languages));
    if (typingLanguages_ != store_.typingLanguages()) store_.setTypingLanguages(typingLanguages_);
    showTypingLanguages();
}

void SettingsTab::cancelTypingLanguageReorder() {
    typingLanguageReorderTimer_.stop();
    typingLanguageReorderStart_.clear();
}

void SettingsTab::scheduleTypingLanguageReorderCommit() {
    // A newer move cuts the wait short: the order so far is stored at once.
    if (typingLanguageReorderTimer_.isActive()) commitTypingLanguageReorder();
    if (typingLanguageReorderStart_.empty()) typingLanguageReorderStart_ = store_.typingLanguages();
    typingLanguageReorderTimer_.start();
}

void SettingsTab::commitTypingLanguageReorder() {
    typingLanguageReorderTimer_.stop();
    typingLanguageReorderStart_.clear();
    auto normalized = SettingsStore::normalizedTypingLanguages(typingLanguages_);
    if (normalized != store_.typingLanguages()) store_.setTypingLanguages(std::move(normalized));
}

void SettingsTab::moveTypingLanguages(std::vector<int> fromOffsets, int toOffset) {
    if (typingLanguageReorderStart_.empty()) typingLanguageReorderStart_ = typingLanguages_;
    std::sort(fromOffsets.begin(), fromOffsets.end());
    fromOffsets.erase(std::unique(fromOffsets.begin(), fromOffsets.end()), fromOffsets.end());
    const int count = static_cast<int>(typingLanguages_.size());
    std::vector<LanguageCode> moved;
    std::vector<LanguageCode> rest;
    int insertAt = 0;
    for (int index = 0; index < count; ++index) {
        const auto& code = typingLanguages_[static_cast<std::size_t>(index)];
        if (std::binary_search(fromOffsets.begin(), fromOffsets.end(), index)) {
            moved.push_back(code);
        } else {
            if (index < toOffset) ++insertAt;
            rest.push_back(code);
        }
    }
    if (moved.empty()) return;
    rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
    typingLanguages_ = std::move(rest);
    scheduleTypingLanguageReorderCommit();
    showTypingLanguages();
}

void SettingsTab::addTypingLanguage(const LanguageCode& code) {
    if (typingLanguages_.size() >= kMaxTypingLanguages) return;
    if (std::find(typingLanguages_.begin(), typingLanguages_.end(), code) != typingLanguages_.end()) return;
    cancelTypingLanguageReorder();
    auto languages = typingLanguages_;
    languages.push_back(code);
    applyTypingLanguages(std::move(languages));
    if (picker_) picker_->close();
}

void SettingsTab::removeTypingLanguage(const LanguageCode& code) {
    if (typingLanguages_.size() < 2) return;
    cancelTypingLanguageReorder();
    auto languages = typingLanguages_;
    std::erase(languages, code);
    applyTypingLanguages(std::move(languages));
}

std::vector<SettingsTab::TypingLanguageOption> SettingsTab::availableTypingLanguageOptions() const {
    std::vector<TypingLanguageOption> options;
    if (!deps_.availableSpellingLanguages) return options;
    for (const auto& id : deps_.availableSpellingLanguages()) {
        auto code = LanguageCode::make(id);
        if (!code) continue;
        const bool seen = std::any_of(options.begin(), options.end(),
                                      [&](const TypingLanguageOption& option) { return option.code == *code; });
        if (!seen) options.push_back({*code, code->displayName()});
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(options.begin(), options.end(), [&](const auto& a, const auto& b) {
        return collator.compare(qs(a.name), qs(b.name)) < 0;
    });
    return options;
}

std::vector<SettingsTab::TypingLanguageOption> SettingsTab::filteredTypingLanguageOptions() const {
    const QString query = pickerSearch_ ? pickerSearch_->text().trimmed() : QString();
    auto options = picker_ ? pickerAvailable_ : availableTypingLanguageOptions();
    if (query.isEmpty()) return options;
    std::erase_if(options, [&](const TypingLanguageOption& option) {
        return !qs(option.name).contains(query, Qt::CaseInsensitive) &&
               !qs(option.code.rawValue()).contains(query, Qt::CaseInsensitive);
    });
    return options;
}

void SettingsTab::openTypingLanguagePicker() {
    if (!picker_) picker_ = static_cast<QDialog*>(buildTypingLanguagePicker());
    pickerSearch_->clear();
    pickerAvailable_ = availableTypingLanguageOptions();
    showPickerOptions();
    picker_->open();
}

QWidget* SettingsTab::buildTypingLanguagePicker() {
    auto* dialog = new QDialog(window());
    dialog->setWindowTitle(QStringLiteral("Add Typing Language"));
    dialog->setModal(true);
    dialog->setMinimumSize(360, 420);
    dialog->setObjectName(QStringLiteral("typingLanguagePicker"));
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setStyleSheet(QStringLiteral("QDialog#typingLanguagePicker { background: rgb(5, 8, 10); }"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* title = textLabel(QStringLiteral("Add Typing Language"), tokens::system11Medium(), white(0.95));
    auto* close = removeButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(controlRow(title, {close}));
    pickerSearch_ = new QLineEdit;
    pickerSearch_->setPlaceholderText(QStringLiteral("Search languages"));
    pickerSearch_->setAccessibleName(QStringLiteral("Search languages"));
    pickerSearch_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                                " border-radius: 6px; padding: 5px 8px; }")
                                     .arg(rgba(white(0.95)), rgba(white(0.05))));
    connect(pickerSearch_, &QLineEdit::textChanged, this, [this] { showPickerOptions(); });
    layout->addWidget(pickerSearch_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border-radius: 6px; }")
                              .arg(rgba(QColor(0, 0, 0, 51))));
    scroll->viewport()->setAutoFillBackground(false);
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("typingLanguageOptions"));
    options->setAttribute(Qt::WA_StyledBackground, true);
    options->setStyleSheet(QStringLiteral("QWidget#typingLanguageOptions { background: transparent; }"));
    pickerOptions_ = column(options);
    scroll->setWidget(options);
    layout->addWidget(scroll, 1);
    pickerNote_ = textLabel(QStringLiteral("Maximum 10 languages reached."), tokens::system10Medium(), white(0.30));
    layout->addWidget(pickerNote_);
    return dialog;
}

void SettingsTab::showPickerOptions() {
    clearLayout(pickerOptions_);
    const bool full = typingLanguages_.size() >= kMaxTypingLanguages;
    pickerNote_->setVisible(full);
    const auto options = filteredTypingLanguageOptions();
    if (pickerAvailable_.empty()) {
        // Nothing to offer: say why instead of an empty list.
        auto* none = textLabel(QStringLiteral("No spelling dictionaries are installed. Install a Hunspell dictionary "
                                              "package for a language to add it here."),
                               tokens::system10Medium(), kOrange);
        none->setWordWrap(true);
        none->setContentsMargins(8, 6, 8, 6);
        pickerOptions_->addWidget(none);
    }
    for (const auto& option : options) {
        const bool active = std::find(typingLanguages_.begin(), typingLanguages_.end(), option.code) !=
                            typingLanguages_.end();
        auto* button = new QPushButton;
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(languageLabel(option.code, qs(option.name)));
        button->setMinimumHeight(30);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-top: 1px solid %1;"
                                             " background: transparent; }")
                                  .arg(rgba(white(pickerOptions_->count() == 0 ? 0.0 : 0.04))));
        auto* content = new QHBoxLayout(button);
        content->setContentsMargins(8, 6, 8, 6);
        content->setSpacing(8);
        auto* name = textLabel(languageLabel(option.code, qs(option.name)), monospaced12(),
                               white(active ? 0.30 : 0.60));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(name);
        content->addStretch(1);
        if (active) {
            auto* check = symbolLabel("checkmark", white(0.30));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            content->addWidget(check);
        }
        button->setEnabled(!active && !full);
        button->setToolTip(active ? QStringLiteral("Already active")
                           : full ? QStringLiteral("Maximum 10 languages")
                                  : QStringLiteral("Add %1").arg(qs(option.name)));
        connect(button, &QPushButton::clicked, this, [this, code = option.code] { addTypingLanguage(code); });
        pickerOptions_->addWidget(button);
    }
    pickerOptions_->addStretch(1);
}

// ---- Learned words

QWidget* SettingsTab::buildLearnedWordsBlock() {
    auto* block = new QWidget;
    auto* layout = column(block);

    newLearnedWord_ = new QLineEdit;
    newLearnedWord_->setPlaceholderText(QStringLiteral("e.g. pytorch"));
    newLearnedWord_->setAccessibleName(QStringLiteral("New learned word"));
    newLearnedWord_->setFont(tokens::system12Regular());
    newLearnedWord_->setFixedWidth(160);
    newLearnedWord_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                                  " border-radius: 6px; padding: 4px 8px; }")
                                       .arg(rgba(white(0.95)), rgba(white(0.05))));
    addWord_ = pillButton(QStringLiteral("Add Word"), white(0.95), white(0.05), white(0.10));
    addWord_->setIcon(symbolIcon("plus", white(0.95)));
    addWord_->setEnabled(false);
    connect(newLearnedWord_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addWord_->setEnabled(!text.trimmed().isEmpty()); });
    connect(newLearnedWord_, &QLineEdit::returnPressed, this, [this] { addLearnedWord(); });
    connect(addWord_, &QPushButton::clicked, this, [this] { addLearnedWord(); });
    wordsEntry_ = new QWidget;
    auto* entry = new QHBoxLayout(wordsEntry_);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->addWidget(newLearnedWord_);
    entry->addWidget(addWord_);
    wordsEntry_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    wordsEmpty_ = new QWidget;
    wordsEmpty_->setAccessibleName(QStringLiteral("Learned Words, none"));
    wordsEmptyLayout_ = new QHBoxLayout(wordsEmpty_);
    wordsEmptyLayout_->setContentsMargins(0, 6, 0, 6);
    wordsEmptyLayout_->addWidget(rowLabel("text.book.closed", QStringLiteral("Learned Words")));
    wordsEmptyLayout_->addStretch(1);
    layout->addWidget(wordsEmpty_);

    wordsHeader_ = listHeader(QStringLiteral("Learned Words"));
    connect(wordsHeader_, &QPushButton::clicked, this, [this] {
        const bool wasVisible = !wordsBody_->isHidden();
        wordsExpanded_ = !wordsExpanded_;
        showLearnedWords();
        playListTransition(wordsBody_, wasVisible);
    });
    layout->addWidget(wordsHeader_);
    wordsBody_ = new QWidget;
    wordsBodyLayout_ = column(wordsBody_);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("learnedWordList"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("QWidget#learnedWordList { background: %1; border-radius: 6px; }")
                             .arg(rgba(QColor(0, 0, 0, 51))));
    wordRows_ = column(panel);
    wordRows_->setContentsMargins(0, 4, 0, 4);
    wordsBodyLayout_->addWidget(panel);
    wordsBodyLayout_->addSpacing(8);
    layout->addWidget(wordsBody_);
    showLearnedWords();
    return block;
}

void SettingsTab::showLearnedWords() {
    clearLayout(wordRows_);
    for (const auto& word : learnedWords_) {
        wordRows_->addWidget(listRow("textformat.abc", qs(word.word),
                                     word.manuallyAdded ? QStringLiteral("Manual") : QString(),
                                     QStringLiteral("Remove %1").arg(qs(word.word)),
                                     [this, text = word.word] { removeLearnedWord(text); }));
    }
    const int count = static_cast<int>(learnedWords_.size());
    // One entry row, moved to where the block shows it.
    if (count == 0) {
        wordsEmptyLayout_->addWidget(wordsEntry_);
    } else {
        wordsBodyLayout_->addWidget(wordsEntry_, 0, Qt::AlignLeft);
    }
    wordsEntry_->show();
    wordsEmpty_->setVisible(count == 0);
    wordsHeader_->setVisible(count > 0);
    wordsBody_->setVisible(count > 0 && wordsExpanded_);
    setHeaderText(wordsHeader_, QStringLiteral("Learned Words"), count, QStringLiteral("words"), wordsExpanded_);
    wordsHeader_->setAccessibleDescription(wordsExpanded_ ? QStringLiteral("Double-tap to collapse")
                                                          : QStringLiteral("Double-tap to expand"));
}

void SettingsTab::loadLearnedWords() {
    if (!deps_.learnedWords.load) return;
    inBackground([load = deps_.learnedWords.load, this]() -> std::function<void()> {
        try {
            auto words = load();
            return [this, words = std::move(words)]() mutable {
                learnedWords_ = std::move(words);
                showLearnedWords();
            };
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToLoadLearnedWords, {}, std::current_exception());
            return {};
        }
    });
}

void SettingsTab::addLearnedWord() {
    const std::string word = newLearnedWord_->text().trimmed().toLower().toStdString();
    if (word.empty() || !deps_.learnedWords.add) return;
    inBackground([actions = deps_.learnedWords, reload = deps_.reloadLearnedWords, word, this]() -> std::function<void()> {
        std::vector<LearnedWord> words;
        try {
            actions.add(word);
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToAddLearnedWord, {}, std::current_exception());
            return {};
        }
        if (reload) reload();
        try {
            words = actions.load();
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToLoadLearnedWords, {}, std::current_exception());
            return [this] { newLearnedWord_->clear(); };
        }
        return [this, words = std::move(words)]() mutable {
            newLearnedWord_->clear();
            const bool wasVisible = !wordsBody_->isHidden();
            const bool expands = !wordsExpanded_;
            wordsExpanded_ = true;
            learnedWords_ = std::move(words);
            showLearnedWords();
            if (expands) playListTransition(wordsBody_, wasVisible);
        };
    });
}

void SettingsTab::removeLearnedWord(const std::string& word) {
    if (!deps_.learnedWords.remove) return;
    inBackground([actions = deps_.learnedWords, reload = deps_.reloadLearnedWords, word, this]() -> std::function<void()> {
        try {
            actions.remove(word);
        } catch (...) {
            AppLog::error(Event::settingsTabFailedToRemoveLearnedWord, {}, std::current_exception());
            return {};
        }
        if (reload) reload();
        return [this] { loadLearnedWords(); };
    });
}

}  // namespace tarnwick
