#pragma once

#include <QAbstractAnimation>
#include <QObject>
#include <QTest>

namespace tarnwick::test {

// Whether an animation that ends, owned by `root` or by one of its children,
// still runs; endless ones (a pulse, a shimmer) never settle and do not count.
inline bool animationsRunning(const QObject& root) {
    for (const auto* animation : root.findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1) return true;
    }
    return false;
}

// Waits until no animation under `root` runs: its fades, counts and springs
// have settled (reduced motion ends each at once). False after `timeoutMs`.
inline bool waitForAnimationsToEnd(const QObject& root, int timeoutMs = 10000) {
    return QTest::qWaitFor([&root] { return !animationsRunning(root); }, timeoutMs);
}

}  // namespace tarnwick::test
