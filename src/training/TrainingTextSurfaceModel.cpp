#include "training/TrainingTextSurfaceModel.hpp"

#include <algorithm>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

const TrainingTextSurfaceMetrics& TrainingTextSurfaceMetrics::standard() {
    static const TrainingTextSurfaceMetrics metrics;
    return metrics;
}

const TrainingTextSurfaceModel& TrainingTextSurfaceModel::empty() {
    static const TrainingTextSurfaceModel model;
    return model;
}

int TrainingTextSurfaceModel::slots() const {
    return static_cast<int>(characters.size()) + (includesTrailingCursorSlot ? 1 : 0);
}

double TrainingTextSurfaceModel::contentWidth() const {
    const int n = slots();
    if (n < 1) return 0;
    return metrics.charWidth * n + metrics.interCharacterSpacing * (n - 1);
}

std::optional<TrainingTextSurfaceRect> TrainingTextSurfaceModel::slotFrame(int index,
                                                                           const TrainingTextSurfaceRect& bounds) const {
    if (index < 0 || index >= slots()) return std::nullopt;
    const double left = std::max((bounds.width - contentWidth()) * 0.5, 0.0);
    const double top = std::max((bounds.height - metrics.charHeight) * 0.5, 0.0);
    return TrainingTextSurfaceRect{left + index * (metrics.charWidth + metrics.interCharacterSpacing), top,
                                   metrics.charWidth, metrics.charHeight};
}

std::optional<int> TrainingTextSurfaceModel::caretIndex() const {
    const int n = slots();
    if (n < 1) return std::nullopt;
    if (currentIndex < 0) return 0;
    if (currentIndex < n) return currentIndex;
    if (includesTrailingCursorSlot) return static_cast<int>(characters.size());
    return std::nullopt;
}

TrainingTextSurfaceModel::GlyphState TrainingTextSurfaceModel::glyphState(int index) const {
    // The trailing slot holds no glyph; the view draws the caret there from caretIndex.
    if (index < 0 || index >= static_cast<int>(characters.size())) return GlyphState::pending;
    if (caretIndex() == index) return GlyphState::caret;
    if (index >= static_cast<int>(charStates.size())) return GlyphState::pending;
    switch (charStates[static_cast<std::size_t>(index)]) {
    case CharState::correct: return GlyphState::correct;
    case CharState::error: return GlyphState::error;
    case CharState::pending: break;
    }
    return isTarget(index) ? GlyphState::pendingTarget : GlyphState::pending;
}

bool TrainingTextSurfaceModel::caretOnPendingTarget(bool reduceMotion) const {
    if (reduceMotion) return false;
    const auto caret = caretIndex();
    if (!caret) return false;
    const int p = *caret;
    if (p >= static_cast<int>(characters.size()) || p >= static_cast<int>(charStates.size())) return false;
    if (charStates[static_cast<std::size_t>(p)] != CharState::pending) return false;
    return isTarget(p);
}

bool TrainingTextSurfaceModel::isTarget(int index) const {
    if (index < 0 || index >= static_cast<int>(characters.size())) return false;
    if (targetIndices.contains(index)) return true;
    if (!targetLetters) return false;
    const auto letter = lowercaseASCIILetter(characters[static_cast<std::size_t>(index)]);
    return letter && targetLetters->contains(*letter);
}

bool TrainingTextSurfaceModel::hasSameLayout(const TrainingTextSurfaceModel& other) const {
    return characters.size() == other.characters.size() && metrics == other.metrics &&
           includesTrailingCursorSlot == other.includesTrailingCursorSlot;
}

std::optional<std::uint8_t> lowercaseASCIILetter(std::string_view text) {
    if (text.empty() || text::characterCount(text) != 1) return std::nullopt;
    const char32_t scalar = text::scalars(text).front();
    if (scalar >= U'A' && scalar <= U'Z') return static_cast<std::uint8_t>(scalar + 32);
    if (scalar >= U'a' && scalar <= U'z') return static_cast<std::uint8_t>(scalar);
    return std::nullopt;
}

}  // namespace tarnwick
