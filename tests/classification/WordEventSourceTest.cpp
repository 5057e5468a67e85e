#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "classification/WordEventSource.hpp"
#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"

namespace tarnwick {
namespace {

TEST(WordEventSourceTest, StoredTextsRoundTripThroughJsonAndTheDatabase) {
    for (auto s : kAllWordEventSources) {
        EXPECT_EQ(nlohmann::json(s).get<WordEventSource>(), s);
        EXPECT_EQ(wordEventSourceFromText(storedText(s)), s);
    }
    for (auto s : kAllClassificationSources) EXPECT_EQ(nlohmann::json(s).get<ClassificationSource>(), s);
    EXPECT_EQ(nlohmann::json(WordEventSource::pipelineV1Legacy).dump(), R"("pipeline_v1_legacy")");
    EXPECT_EQ(storedText(WordEventSource::syntheticModel), "synthetic_model");
    EXPECT_EQ(storedText(ClassificationSource::legacyDetect), "legacy_detect");
    EXPECT_THROW(nlohmann::json("pipeline_v2").get<ClassificationSource>(), nlohmann::json::exception);

    Connection db(":memory:", Connection::OpenMode::readWriteCreate);
    Statement row = db.prepare("SELECT CAST('pipeline_v1' AS BLOB), 'pipeline_v2', 7, NULL, 'passive'");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(classificationSourceFromDatabaseValue(row, 0), ClassificationSource::pipelineV1);
    for (int column : {1, 2, 3, 4}) EXPECT_FALSE(classificationSourceFromDatabaseValue(row, column)) << column;
    EXPECT_EQ(wordEventSourceFromDatabaseValue(row, 4), WordEventSource::passive);
    EXPECT_FALSE(wordEventSourceFromDatabaseValue(row, 1));
}

}  // namespace
}  // namespace tarnwick
