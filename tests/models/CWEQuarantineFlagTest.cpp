#include <gtest/gtest.h>
#include <sys/stat.h>

#include "models/CWEQuarantineFlag.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;

namespace {

CWEQuarantineFlag sampleFlag() {
    CWEQuarantineFlag flag;
    flag.migrationID = "v86_cwe_stage_2_pipeline_v1_dedupe";
    flag.reasonCode = "trigger_install_assertion_failed";
    flag.sqliteVersion = "3.46.1";
    flag.createdMs = 1'760'000'000'123;
    flag.counts = {{"word_events", 12}};
    return flag;
}

TEST(CWEQuarantineFlag, NoFileMeansNoQuarantine) {
    test::TempDir dir;
    EXPECT_EQ(CWEQuarantineFlag::load(dir / "cwe_quarantine.json"), std::nullopt);
}

TEST(CWEQuarantineFlag, WrittenFlagLoadsEqualAndReadsAsSortedSnakeCaseJSON) {
    test::TempDir dir;
    const auto file = dir / "nested" / "folder" / "cwe_quarantine.json";  // the folder is created
    CWEQuarantineFlag::write(sampleFlag(), file);
    EXPECT_EQ(CWEQuarantineFlag::load(file), sampleFlag());
    EXPECT_EQ(readFile(file),
              "{\n"
              "  \"counts\": {\n"
              "    \"word_events\": 12\n"
              "  },\n"
              "  \"created_ms\": 1760000000123,\n"
              "  \"migration_id\": \"v86_cwe_stage_2_pipeline_v1_dedupe\",\n"
              "  \"reason_code\": \"trigger_install_assertion_failed\",\n"
              "  \"schema_version\": 1,\n"
              "  \"sqlite_version\": \"3.46.1\"\n"
              "}");
}

TEST(CWEQuarantineFlag, AnyUnusableFileStillKeepsTheQuarantine) {
    const char* contents[] = {
        "",
        "{}",
        "not json",
        R"({"counts":{},"created_ms":1,"migration_id":"m","reason_code":"r","schema_version":2,"sqlite_version":"s"})",
        R"({"counts":{},"created_ms":1,"migration_id":"m","reason_code":"","schema_version":1,"sqlite_version":"s"})",
        R"({"counts":{},"created_ms":1,"migration_id":"","reason_code":"r","schema_version":1,"sqlite_version":"s"})",
        R"({"counts":{"a":"b"},"created_ms":1,"migration_id":"m","reason_code":"r","schema_version":1,"sqlite_version":"s"})",
        R"({"created_ms":1,"migration_id":"m","reason_code":"r","schema_version":1,"sqlite_version":"s"})",
    };
    for (const char* text : contents) {
        test::TempDir dir;
        const auto file = dir / "cwe_quarantine.json";
        writeFileAtomically(file, text);
        const auto flag = CWEQuarantineFlag::load(file);
        ASSERT_TRUE(flag) << text;
        EXPECT_EQ(flag->reasonCode, "quarantine_flag_unreadable") << text;
        EXPECT_EQ(flag->migrationID, "unknown");
        EXPECT_EQ(flag->schemaVersion, 1);
        EXPECT_FALSE(flag->sqliteVersion.empty());
        EXPECT_TRUE(flag->counts.empty());
    }
    // A file that cannot even be read counts too.
    test::TempDir dir;
    const auto file = dir / "cwe_quarantine.json";
    writeFileAtomically(file, sampleFlag().encoded(), 0000);
    if (::geteuid() != 0) {
        EXPECT_EQ(CWEQuarantineFlag::load(file)->reasonCode, "quarantine_flag_unreadable");
    }
}

TEST(CWEQuarantineFlag, WriteReplacesALeftoverTemporaryAndKeepsTheOldFlagOnFailure) {
    test::TempDir dir;
    const auto file = dir / "cwe_quarantine.json";
    writeFileAtomically(dir / "cwe_quarantine.json.tmp", "stale");
    CWEQuarantineFlag::write(sampleFlag(), file);
    EXPECT_EQ(CWEQuarantineFlag::load(file), sampleFlag());
    EXPECT_FALSE(std::filesystem::exists(dir / "cwe_quarantine.json.tmp"));

    // A temporary name that cannot be cleared: the write fails, the old flag stays.
    std::filesystem::create_directories(dir / "cwe_quarantine.json.tmp" / "blocked");
    auto other = sampleFlag();
    other.reasonCode = "migration_failed";
    EXPECT_THROW(CWEQuarantineFlag::write(other, file), std::filesystem::filesystem_error);
    EXPECT_EQ(CWEQuarantineFlag::load(file), sampleFlag());
}

TEST(CWEQuarantineError, DescriptionNamesTheReasonAndAFailedFlagWrite) {
    auto flag = sampleFlag();
    flag.reasonCode = "migration_failed";
    EXPECT_STREQ(CWEQuarantineError(flag, "boom", std::nullopt).what(),
                 "CWE migration quarantine is active (migration_failed).");
    EXPECT_STREQ(CWEQuarantineError(flag, "boom", "disk full").what(),
                 "CWE migration quarantine is active (migration_failed), but writing the quarantine flag failed: "
                 "disk full");
}

}  // namespace
