#include <gtest/gtest.h>

#include <set>

#include "tests/support/RecordTestSupport.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/InsightObservation.hpp"
#include "models/records/InsightUnlockRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/StageRecords.hpp"
#include "models/records/TypingBurst.hpp"

namespace tarnwick {
namespace {

using test::describe;
using test::fullSample;

static_assert(ColumnName("key").view() == "key");
static_assert(ColumnName("evidenceJSON").view() == "evidence_json");

TEST(RecordColumnNameTest, FieldNamesBecomeSnakeCaseColumns) {
#define column(field) std::string(ColumnName(field).view())
    EXPECT_EQ(column("key"), "key");
    EXPECT_EQ(column("inputSourceId"), "input_source_id");
    EXPECT_EQ(column("lastMasteryCompute"), "last_mastery_compute");
    EXPECT_EQ(column("evidenceJSON"), "evidence_json");
    EXPECT_EQ(column("factsJson"), "facts_json");
    EXPECT_EQ(column("InsightPBMetric"), "insight_pb_metric");
    EXPECT_EQ(column("dialAvgWpmMet"), "dial_avg_wpm_met");
    EXPECT_EQ(column("classificationQuarantinedAppVersion"), "classification_quarantined_app_version");
#undef column
}

// How a sample of each record is made to fit its table: parents for foreign
// keys, texts that the table's checks admit.
struct SampleFitBase {
    static constexpr bool singleRow = false;
};

template <typename R>
struct SampleFit : SampleFitBase {
    static void apply(Connection&, R&, int) {}
};

std::int64_t insertWordEvent(Connection& db, int seed) {
    db.run("INSERT INTO word_events (timestamp, app_bundle_id, first_attempt, final_word, was_corrected, "
           "was_misspelled, event_source, attempt_id) VALUES (?1, 'com.example.editor', 'teh', 'the', 1, 0, "
           "'passive', ?2)",
           1000 + seed, "attempt-" + std::to_string(seed) + "-" + std::to_string(db.lastInsertRowid()));
    return db.lastInsertRowid();
}

template <>
struct SampleFit<KeystrokeReplay> : SampleFitBase {
    static void apply(Connection& db, KeystrokeReplay& r, int seed) { r.wordEventId = insertWordEvent(db, seed); }
};
template <>
struct SampleFit<DrillBaseline> : SampleFitBase {
    static void apply(Connection& db, DrillBaseline& r, int seed) {
        auto session = fullSample<DrillSession>(seed);
        session.id.reset();
        insertRecord(db, session);
        r.drillSessionId = *session.id;
    }
};
template <>
struct SampleFit<DrillAttribution> : SampleFitBase {
    static void apply(Connection& db, DrillAttribution& r, int seed) {
        auto baseline = fullSample<DrillBaseline>(seed);
        baseline.id.reset();
        SampleFit<DrillBaseline>::apply(db, baseline, seed);
        insertRecord(db, baseline);
        r.drillSessionId = baseline.drillSessionId;
        r.drillBaselineId = *baseline.id;
    }
};
template <>
struct SampleFit<InsightCardMaterialized> : SampleFitBase {
    static void apply(Connection& db, InsightCardMaterialized& r, int seed) {
        auto unlock = fullSample<InsightUnlock>(seed);
        unlock.id.reset();
        insertRecord(db, unlock);
        r.insightUnlockId = unlock.id;
    }
};
template <>
struct SampleFit<BottleneckFocus> : SampleFitBase {
    static void apply(Connection&, BottleneckFocus& r, int) {
        r.targetType = "bigram";
        r.status = "active";
    }
};
template <>
struct SampleFit<ClassifierVersionState> : SampleFitBase {
    static constexpr bool singleRow = true;  // the table admits only id 1
    static void apply(Connection&, ClassifierVersionState& r, int) { r.id = 1; }
};

template <typename R>
class RecordRoundTripTest : public ::testing::Test {
protected:
    RecordRoundTripTest() {
        db().execute("PRAGMA foreign_keys = ON");
        // Rows that the migrations leave (a settings marker) are not this test's.
        db().execute("DELETE FROM " + std::string(RecordMapping<R>::table()));
    }
    Connection& db() { return database_.db(); }

    // A record of `seed` that the table accepts, with its row id absent.
    R sample(int seed) {
        R record = fullSample<R>(seed);
        if constexpr (RecordTable<R>::assignsRowId) record.id.reset();
        SampleFit<R>::apply(db(), record, seed);
        return record;
    }

    // The stored row of `record` selected column by column, with `replaced`
    // selected as NULL, or left out when `omit` is set.
    std::string selectWith(std::string_view replaced, bool omit) {
        std::string columns;
        for (auto name : RecordMapping<R>::columnNames()) {
            std::string column = RecordMapping<R>::quoted(name);
            if (name == replaced) {
                if (omit) continue;
                column = "NULL AS " + column;
            }
            columns += (columns.empty() ? "" : ", ") + column;
        }
        return "SELECT " + columns + " FROM " + std::string(RecordMapping<R>::table()) + " LIMIT 1";
    }

private:
    test::RecordDatabase database_;
};

using PersistableRecords =
    ::testing::Types<KeystrokeReplay, KeyStat, KeyStatDaily, LetterTransition, LetterTransitionDaily, FingerStat,
                     DailyStat, AppStat, PersonalBest, TypingBurst, FocusSession, WeeklyReport, Setting, ExcludedApp,
                     ExcludedDomain, LearnedWord, DrillSession, DrillBaseline, DrillAttribution, BottleneckFocus,
                     StageSnapshot, ClassifierVersionState, InsightObservation, InsightUnlock,
                     InsightCardMaterialized, InsightEvalState, InsightAppDaily, InsightWordLengthDaily,
                     InsightPBMetric>;

class RecordNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::string(RecordMapping<T>::table());
    }
};

TYPED_TEST_SUITE(RecordRoundTripTest, PersistableRecords, RecordNames);

TYPED_TEST(RecordRoundTripTest, EveryFieldHasItsColumnInTheMigratedTable) {
    const auto table = std::string(RecordMapping<TypeParam>::table());
    const auto columns = this->db().template fetchColumn<std::string>("SELECT name FROM pragma_table_info(?)", table);
    const std::set<std::string> present(columns.begin(), columns.end());
    ASSERT_FALSE(present.empty()) << table;
    for (auto name : RecordMapping<TypeParam>::columnNames()) {
        EXPECT_TRUE(present.contains(std::string(name))) << table << "." << name;
    }
}

TYPED_TEST(RecordRoundTripTest, InsertThenFetchGivesTheSameValueAndWritesTheRowIdBack) {
    std::vector<TypeParam> inserted{this->sample(1)};
    if (!SampleFit<TypeParam>::singleRow) inserted.push_back(this->sample(2));
    std::set<std::int64_t> rowIds;
    for (auto& record : inserted) {
        insertRecord(this->db(), record);
        if constexpr (RecordTable<TypeParam>::assignsRowId) {
            ASSERT_TRUE(record.id.has_value());
            EXPECT_EQ(*record.id, this->db().lastInsertRowid());
            rowIds.insert(*record.id);
        }
    }
    if constexpr (RecordTable<TypeParam>::assignsRowId) {
        EXPECT_EQ(rowIds.size(), inserted.size());
    }

    const auto fetched = fetchAllRecords<TypeParam>(this->db());
    ASSERT_EQ(fetched.size(), inserted.size());
    std::multiset<std::string> stored;
    for (const auto& record : fetched) stored.insert(describe(record));
    for (const auto& record : inserted) EXPECT_TRUE(stored.contains(describe(record))) << describe(record);
    EXPECT_EQ(countRecords<TypeParam>(this->db()), static_cast<std::int64_t>(inserted.size()));
}

TYPED_TEST(RecordRoundTripTest, RequiredColumnNullOrMissingFailsNamingTableAndColumn) {
    TypeParam record = this->sample(1);
    insertRecord(this->db(), record);
    const std::string table(RecordMapping<TypeParam>::table());
    RecordMapping<TypeParam>::forEach([&](const auto& field, auto) {
        using Member = typename std::decay_t<decltype(field)>::MemberType;
        const std::string column(field.name.view());
        for (bool omit : {false, true}) {
            const auto sql = this->selectWith(field.name.view(), omit);
            if constexpr (record_detail::OptionalTraits<Member>::isOptional) {
                const auto fetched = fetchRecord<TypeParam>(this->db(), sql);
                ASSERT_TRUE(fetched.has_value()) << sql;
                EXPECT_FALSE(((*fetched).*(field.member)).has_value()) << sql;
            } else {
                try {
                    fetchRecords<TypeParam>(this->db(), sql);
                    ADD_FAILURE() << "decoded without " << table << "." << column;
                } catch (const RecordDecodingError& error) {
                    EXPECT_EQ(error.table(), table);
                    EXPECT_EQ(error.column(), column);
                    EXPECT_NE(std::string(error.what()).find(table + "." + column), std::string::npos);
                }
            }
        }
    });
}

TYPED_TEST(RecordRoundTripTest, UpdateRewritesTheRowFoundByItsKey) {
    TypeParam record = this->sample(1);
    insertRecord(this->db(), record);
    // A changed value with the same primary key.
    TypeParam changed = this->sample(3);
    RecordMapping<TypeParam>::forEach([&](const auto& field, auto) {
        if (RecordMapping<TypeParam>::isPrimaryKey(field.name.view())) changed.*(field.member) = record.*(field.member);
    });
    updateRecord(this->db(), changed);
    const auto fetched = fetchAllRecords<TypeParam>(this->db());
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(describe(fetched[0]), describe(changed));
    EXPECT_TRUE(deleteRecord(this->db(), changed));
    EXPECT_FALSE(deleteRecord(this->db(), changed));
    EXPECT_THROW(updateRecord(this->db(), changed), RecordNotFoundError);
}

}  // namespace
}  // namespace tarnwick
