#pragma once

#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

#include "overview/OverviewData.hpp"
#include "ui/overview/ShareStatRow.hpp"

namespace tarnwick {

// The words typed card's panel: the range's words against the lengths of well-known texts.
class WordsBookLadder final : public QWidget {
public:
    struct BookMilestone {
        const char* name;
        const char* author;  // empty: no author line
        double words;
    };
    enum class RungState { reached, next, ahead };
    struct Visible {
        int startIndex = 0;
        std::vector<BookMilestone> milestones;  // six rows
    };

    // Where the panel's parts go at one width: the ladder takes the width its
    // titles need, leaving the summary column a quarter of the width and its
    // widest word (or its whole texts); the summary wraps there, with no line limit.
    struct Geometry {
        qreal ladderLeft = 0;
        qreal summaryWidth = 0;
        QStringList summaryLines;  // the summary texts as broken into lines
        qreal summaryHeight = 0;
        qreal stackHeight = 0;  // the taller of the summary and the ladder
        QStringList ladderTitles;  // as drawn, elided where even that width is short
    };

    explicit WordsBookLadder(const OverviewData& data, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Geometry geometry(qreal width) const;

    static const std::array<BookMilestone, 67>& bookMilestones();
    // The first row longer than `words`; 67 when every row is reached.
    static int nextIndex(double words);
    static Visible visibleMilestones(double words);
    static RungState rungState(int row, int nextIndex);
    // The summary column, top to bottom.
    static QStringList summaryTexts(double words);
    static std::vector<ShareStatItem> statItems(const OverviewData& data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewData data_;
};

}  // namespace tarnwick
