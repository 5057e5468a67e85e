#pragma once

#include <cstddef>

#include "diagnosis/DiagnosisEngine.hpp"
#include "diagnosis/KeyDiagnosisEngine.hpp"

namespace tarnwick::DiagnosisEngine {

// The rollover evidence as loadRolloverEvidence counts it, each page of word
// ids (`models/RolloverEvidencePages.hpp`) taken from its stored totals while
// they are current, the others read `pagesPerCall` at a time, each group in
// one call of `read` so that no read grows with the history, and stored
// through `write`, one call per group, unless one of its words changed
// meanwhile. A word stored after the first read counts at the next load.
inline constexpr std::size_t kRolloverEvidencePagesPerCall = 2;  // a read of some 40 ms where words are dense
RolloverEvidence loadRolloverEvidenceInPages(const KeyDiagnosisEngine::PageAccess& read,
                                             const KeyDiagnosisEngine::PageAccess& write,
                                             std::size_t pagesPerCall = kRolloverEvidencePagesPerCall);

}  // namespace tarnwick::DiagnosisEngine
