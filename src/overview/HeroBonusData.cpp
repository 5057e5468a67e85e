#include "overview/HeroBonusData.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/Statement.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

HeroBonusSeries heroBonusSeries(ShareableCard card) {
    switch (card) {
        case ShareableCard::accuracy: return HeroBonusSeries::dailyAccuracy;
        case ShareableCard::wpm: return HeroBonusSeries::dailyWpm;
        case ShareableCard::peakWPM: return HeroBonusSeries::burstSpeeds;
        default: return HeroBonusSeries::none;
    }
}

void assignHeroBonusSeries(HeroBonusData& into, HeroBonusSeries series, const HeroBonusData& from) {
    switch (series) {
        case HeroBonusSeries::dailyWpm: into.dailyWpm = from.dailyWpm; break;
        case HeroBonusSeries::dailyAccuracy: into.dailyAccuracy = from.dailyAccuracy; break;
        case HeroBonusSeries::burstSpeeds: into.burstSpeeds = from.burstSpeeds; break;
        case HeroBonusSeries::none: break;
    }
}

std::string heroBonusStartDay(std::chrono::system_clock::time_point now) {
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone, status);
    calendar.setTime(static_cast<UDate>(nowMs), status);
    calendar.add(UCAL_DATE, -30, status);
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status)) return formatDayKey(now, *zone);
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(start))),
                        *zone);
}

HeroBonusData readHeroBonusSeries(DatabaseManager& database, ShareableCard card, const std::string& sinceDay,
                                  const std::string& inputSourceId, DatabaseQueryIntent intent) {
    HeroBonusData data;
    switch (heroBonusSeries(card)) {
        case HeroBonusSeries::dailyAccuracy: {
            const auto source = inputSourceId.empty() ? std::nullopt : std::optional(inputSourceId);
            for (auto& [day, accuracy] : word_accuracy_queries::fetchDailyWordAccuracy(database, sinceDay, source)) {
                data.dailyAccuracy.push_back({std::move(day), accuracy});
            }
            break;
        }
        case HeroBonusSeries::dailyWpm:
            data.dailyWpm = database.scheduledRead(
                "hero_bonus_data.read_hero_bonus_series",
                [&sinceDay](Connection& reader) {
                    return hero_bonus_data_queries::dailyAverageBurstWpm(reader, sinceDay);
                },
                intent);
            break;
        case HeroBonusSeries::burstSpeeds:
            data.burstSpeeds = database.scheduledRead(
                "hero_bonus_data.read_hero_bonus_series_2",
                [&sinceDay](Connection& reader) { return hero_bonus_data_queries::burstWpmValues(reader, sinceDay); },
                intent);
            break;
        case HeroBonusSeries::none: break;
    }
    return data;
}

HeroBonusLoader::HeroBonusLoader(Dependencies dependencies) : deps_(std::move(dependencies)) {}

void HeroBonusLoader::load(ShareableCard card, Apply apply) {
    const HeroBonusSeries series = heroBonusSeries(card);
    if (series == HeroBonusSeries::none || !apply) return;
    DatabaseManager* database = nullptr;
    if (deps_.database) {
        database = deps_.database();
    } else {
        database = DatabaseManager::sharedIfConfigured();  // none configured: no series
    }
    if (!database) return;
    const std::string sinceDay = heroBonusStartDay(deps_.now ? deps_.now() : std::chrono::system_clock::now());
    // Read on the main thread, before the background work starts.
    const std::string layout =
        series == HeroBonusSeries::dailyAccuracy && deps_.currentLayoutID ? deps_.currentLayoutID() : std::string();
    MainThreadExecutor* mainThread = deps_.mainThread ? deps_.mainThread : &MainThreadExecutor::current();
    auto work = [database, card, series, sinceDay, layout, mainThread, intent = currentDatabaseQueryIntent(),
                 apply = std::move(apply)]() mutable {
        HeroBonusData data;
        try {
            data = readHeroBonusSeries(*database, card, sinceDay, layout, intent);
        } catch (...) {
            logCaughtError("hero_bonus_loader.read_series");
            return;  // a failed read leaves the panel in its missing-data state
        }
        mainThread->post([apply = std::move(apply), series, data = std::move(data)]() mutable {
            apply(series, std::move(data));
        });
    };
    if (deps_.runInBackground) {
        deps_.runInBackground(std::move(work));
    } else {
        TaskPool::shared().submit(TaskPriority::userInitiated, std::move(work));
    }
}

}  // namespace tarnwick
