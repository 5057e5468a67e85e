#include "dashboard/OverviewStore.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "dashboard/OverviewAggregationEngine.hpp"
#include "dashboard/OverviewProjectionEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

struct OverviewStore::Impl {
    Dependencies deps;
    MainThreadExecutor* mainThread = nullptr;
    ObservationHandle observationTask;
    std::shared_ptr<std::stop_source> startupProjectionTask;
};

std::string_view OverviewStore::rawValue(RefreshReason reason) {
    switch (reason) {
        case RefreshReason::initial: return "initial";
        case RefreshReason::dbChange: return "dbChange";
        case RefreshReason::manual: return "manual";
        case RefreshReason::foreground: return "foreground";
    }
    return "initial";
}

std::int64_t OverviewStore::readRefreshWatermark(Connection& db) {
    static constexpr const char* kMaxima[] = {
        "SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
        "SELECT COALESCE(MAX(rowid), 0) FROM typing_bursts",
        "SELECT COALESCE(MAX(rowid), 0) FROM word_events",
        "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_sessions",
        "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_sessions",
        "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_steps",
        "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_steps",
    };
    std::uint64_t sum = 0;  // wraps instead of overflowing
    for (const char* sql : kMaxima) sum += static_cast<std::uint64_t>(db.fetchOne<std::int64_t>(sql).value_or(0));
    return static_cast<std::int64_t>(sum);
}

std::shared_ptr<OverviewStore> OverviewStore::create(Dependencies dependencies) {
    return std::shared_ptr<OverviewStore>(new OverviewStore(std::move(dependencies)));
}

OverviewStore::OverviewStore(Dependencies dependencies) : impl_(std::make_unique<Impl>()) {
    auto& deps = impl_->deps;
    deps = std::move(dependencies);
    impl_->mainThread = deps.mainThread ? deps.mainThread : &MainThreadExecutor::current();
    if (!deps.currentLayoutID) deps.currentLayoutID = [] { return std::string(); };
    if (!deps.currentStage) deps.currentStage = [] { return std::optional<std::string>(); };
    if (!deps.now) deps.now = [] { return Clock::now(); };
    if (!deps.runInBackground) {
        deps.runInBackground = [](TaskPriority priority, std::function<void()> work) {
            TaskPool::shared().submit(priority, std::move(work));
        };
    }
    if (!deps.projectionEngine && deps.db) {
        deps.projectionEngine = std::make_shared<OverviewProjectionEngine>(
            OverviewProjectionEngine::Dependencies{deps.db, {}, {}});
    }
    if (!deps.projectionSnapshotLoader) {
        deps.projectionSnapshotLoader = [engine = deps.projectionEngine](const std::string& inputSourceId) {
            return engine ? engine->loadSnapshot(inputSourceId) : std::nullopt;
        };
    }
    if (!deps.startObservation && deps.db) {
        deps.startObservation = [db = deps.db](std::function<void(std::int64_t)> onChange) {
            return db->startObservation<std::int64_t>(
                ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                    &OverviewStore::readRefreshWatermark),
                std::move(onChange));
        };
    }
}

OverviewStore::~OverviewStore() {
    impl_->observationTask.cancel();
    if (impl_->startupProjectionTask) impl_->startupProjectionTask->request_stop();
}

void OverviewStore::start() {
    if (isStopped_) isStopped_ = false;
    if (hasStarted_) return;
    hasStarted_ = true;
    changed.emit();
    if (impl_->deps.startObservation) {
        impl_->observationTask = impl_->deps.startObservation(
            [weak = weak_from_this(), main = impl_->mainThread](std::int64_t) {
                main->post([weak] {
                    if (auto store = weak.lock()) store->requestRefresh(RefreshReason::dbChange);
                });
            });
    }
    if (snapshot_) return;
    const auto layout = impl_->deps.currentLayoutID();
    auto stop = std::make_shared<std::stop_source>();
    impl_->startupProjectionTask = stop;
    impl_->deps.runInBackground(
        TaskPriority::userInitiated,
        [weak = weak_from_this(), main = impl_->mainThread, loader = impl_->deps.projectionSnapshotLoader, layout,
         stop] {
            std::optional<OverviewSnapshot> loaded;
            std::exception_ptr error;
            try {
                loaded = loader(layout);
            } catch (...) {
                error = std::current_exception();
            }
            main->post([weak, stop, loaded = std::move(loaded), error] {
                auto store = weak.lock();
                if (!store || stop->stop_requested() || store->isStopped_) return;
                if (loaded) {
                    store->setSnapshot(*loaded);
                    store->lastRefreshAt_ = store->impl_->deps.now();
                    store->setLastErrorMessage(std::nullopt);
                } else if (error) {
                    store->setLastErrorMessage(exceptionText(error));
                }
            });
        });
}

void OverviewStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    hasStarted_ = false;
    impl_->observationTask.cancel();
    impl_->observationTask = ObservationHandle();
    if (impl_->startupProjectionTask) {
        impl_->startupProjectionTask->request_stop();
        impl_->startupProjectionTask.reset();
    }
    changed.emit();
}

const OverviewData& OverviewStore::overviewData(OverviewTimeRange range) const {
    if (snapshot_) {
        const auto it = snapshot_->byRange.find(range);
        if (it != snapshot_->byRange.end()) return it->second;
    }
    return OverviewData::placeholder();
}

void OverviewStore::requestRefresh(RefreshReason, std::optional<std::set<OverviewTimeRange>>,
                                   std::function<void()> completion) {
    if (completion) completion();
}

void OverviewStore::waitUntilIdle(std::function<void()> resume) { resume(); }

void OverviewStore::refreshUpNextPlan(std::function<void()> completion) {
    if (!planItems_) {
        planItems_ = std::vector<PlanItem>{};
        changed.emit();
    }
    if (completion) completion();
}

void OverviewStore::setSnapshot(std::optional<OverviewSnapshot> snapshot) {
    snapshot_ = std::move(snapshot);
    changed.emit();
}

void OverviewStore::setRefreshing(bool refreshing) {
    if (isRefreshing_ == refreshing) return;
    isRefreshing_ = refreshing;
    changed.emit();
}

void OverviewStore::setLastErrorMessage(std::optional<std::string> message) {
    if (lastErrorMessage_ == message) return;
    lastErrorMessage_ = std::move(message);
    changed.emit();
}

void OverviewStore::setLiveRefreshRanges(std::set<OverviewTimeRange> ranges) {
    if (liveRefreshRanges_ == ranges) return;
    liveRefreshRanges_ = std::move(ranges);
    changed.emit();
}

void OverviewStore::setPlanItems(std::optional<std::vector<PlanItem>> items) {
    planItems_ = std::move(items);
    changed.emit();
}

void OverviewStore::setPlanDismissedDate(std::optional<Clock::time_point> date) {
    if (planDismissedDate_ == date) return;
    planDismissedDate_ = date;
    changed.emit();
}

namespace {
bool fallsOnToday(const std::optional<OverviewStore::Clock::time_point>& date, OverviewStore::Clock::time_point now) {
    return date && formatDayKey(*date) == formatDayKey(now);
}
}  // namespace

bool OverviewStore::hasActivePlanItems() const {
    if (fallsOnToday(planDismissedDate_, impl_->deps.now())) return false;
    return planItems_ && !planItems_->empty();
}

bool OverviewStore::isUpNextVisible() const {
    if (fallsOnToday(planDismissedDate_, impl_->deps.now())) return false;
    return planItems_.has_value();
}

std::vector<DrillDiagnosis> OverviewStore::planDiagnoses() const {
    std::vector<DrillDiagnosis> diagnoses;
    if (!planItems_) return diagnoses;
    for (const auto& item : *planItems_) diagnoses.push_back(item.diagnosis);
    return diagnoses;
}

}  // namespace tarnwick
