#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarnwick {

// A list of the Settings tab that folds away: while it has no rows, one row
// of its title and its entry (a button or a field); else a header with the
// count over the rows, the entry under them. A click on the header opens or
// closes the rows, moving unless motion is reduced.
class CollapsibleList : public QWidget {
    Q_OBJECT
public:
    // `noun`: of the count, plural ("apps": "3 apps", "1 app").
    CollapsibleList(const QString& title, const QString& noun, const char* symbol, QWidget* parent = nullptr);

    // The header of a list with a count: flat, its text set by `showHeader`.
    static QPushButton* makeHeader(const QString& title);
    // "▸  Title   3 things"; `plural` counts many, one thing takes it without its last letter.
    static void showHeader(QPushButton* header, const QString& title, int count, const QString& plural, bool expanded);
    // Plays a list body's opening or closing once its visibility is set: the
    // body grows from no height, or shrinks to none before it hides, with an
    // ease-out of 0.2 s. Nothing moves under reduced motion or when nothing changed.
    static void playTransition(QWidget* body, bool wasVisible);
    // A row of a list: `items` 8 points apart, then the remove button at the
    // trailing edge, named "Remove " and `shownText`; padded 8 × 5.
    static QWidget* makeRow(std::vector<QWidget*> items, const QString& shownText, std::function<void()> remove);
    // The row's text in its font at white 60 %, eliding what the row cannot hold.
    static QLabel* rowText(const QString& text, const QFont& font);

protected:
    // The entry the list shows beside its title or under its rows; set once, by the subclass.
    void setEntry(QWidget* entry);
    // Replaces the rows, a faint line above each but the first, indented
    // `dividerIndent` points; `expand` opens a closed list (after an addition).
    void showRows(std::vector<QWidget*> rows, int dividerIndent, bool expand);

private:
    void showState();

    QString title_;
    QString noun_;
    QWidget* emptyRow_;
    QBoxLayout* emptyLayout_;
    QPushButton* header_;
    QWidget* body_;
    QBoxLayout* bodyLayout_;
    QVBoxLayout* rows_;
    QWidget* entry_ = nullptr;
    bool expanded_ = false;
    int count_ = 0;
};

}  // namespace tarnwick
