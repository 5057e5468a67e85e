#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/drill/WordDrillScreen.hpp"

namespace tarnwick {

// The contrast drill screen: the words of the text once each in random order,
// then, marked "RETRY", once more each word whose first attempt had a wrong key.
// The header and footer show the share of words typed right first time.
class ContrastDrillView final : public WordDrillScreen {
    Q_OBJECT
public:
    using Shuffle = std::function<void(std::vector<std::string>&)>;

    // `shuffle` orders each pass; a uniform random shuffle when empty.
    ContrastDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                      QWidget* parent = nullptr, Shuffle shuffle = {});

    const std::string& currentWord() const { return currentWord_; }
    bool isRetry() const { return isRetry_; }
    int firstAttemptCorrect() const { return totalFirstAttemptCorrect_; }
    int firstAttemptTotal() const { return totalFirstAttemptTotal_; }
    QString progressText() const;
    QString footerText() const;  // empty before the first finished first attempt
    QString accuracyText() const override;

private:
    void startWords() override;
    int surfaceCentreY() const override;
    void paintBody(QPainter& painter) override;
    void advanceToNextWord();
    void handleWordCompleted();

    Shuffle shuffle_;
    std::vector<std::string> wordQueue_;
    std::vector<std::string> retryQueue_;
    std::string currentWord_;
    bool isRetry_ = false;
    std::map<std::string, bool> firstAttemptResults_;
    int totalFirstAttemptCorrect_ = 0;
    int totalFirstAttemptTotal_ = 0;
    bool currentWordHadError_ = false;
};

}  // namespace tarnwick
