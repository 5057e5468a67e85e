#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/sounds/SoundTestSupport.hpp"
#include "shared/Preferences.hpp"
#include "sounds/SoundPackManager.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

std::string config(const std::string& brand, const std::string& name, bool keyUp = false) {
    return R"({"metadata": {"name": ")" + name + R"(", "brand": ")" + brand + R"(", "author": "us", "supportsKeyUp": )" +
           (keyUp ? "true" : "false") +
           R"(, "category": "c"}, "license": {"type": "t", "url": "u"}, "sounds": {"default": {"down": ["d.wav"], "up": []}}})";
}

class SoundPackManagerTest : public testing::Test {
protected:
    SoundPackManagerTest() : preferences(dir / "preferences.json") {}

    void addPack(const std::string& id, const std::string& text) { test::writeText(dir / "SoundPacks" / id / "config.json", text); }

    std::unique_ptr<SoundPackManager> makeCatalogue() {
        SoundPackManager::Dependencies deps;
        deps.preferences = &preferences;
        deps.resourceDirectory = dir.path();
        deps.loadSoundPack = [this](const SoundPackConfig& config, const std::filesystem::path& folder) {
            loads.emplace_back(config.metadata.name, folder);
        };
        return std::make_unique<SoundPackManager>(std::move(deps));
    }

    static std::vector<std::string> ids(const SoundPackManager& catalogue) {
        std::vector<std::string> result;
        for (const auto& pack : catalogue.availablePacks()) result.push_back(pack.id);
        return result;
    }

    test::TempDir dir;
    Preferences preferences;
    std::vector<std::pair<std::string, std::filesystem::path>> loads;
};

TEST_F(SoundPackManagerTest, ListsDecodablePacksSortedByBrandAndName) {
    addPack("zeta", config("Acme", "Blue", true));
    addPack("alpha", config("Zed", "Alpha"));
    addPack("b-twin", config("Acme", "Red"));
    addPack("a-twin", config("Acme", "Red"));  // equal key: folder order
    addPack("case", config("acme", "Aa"));     // lower case sorts after upper case
    addPack("broken", "{\"metadata\": {}}");
    addPack(".hidden", config("Acme", "Hidden"));
    std::filesystem::create_directories(dir / "SoundPacks" / "empty");
    test::writeText(dir / "SoundPacks" / "loose-file", "x");
    test::LogRingMark mark;

    const auto catalogue = makeCatalogue();
    EXPECT_EQ(ids(*catalogue), (std::vector<std::string>{"zeta", "a-twin", "b-twin", "alpha", "case"}));
    const SoundPackInfo& first = catalogue->availablePacks().front();
    EXPECT_EQ(first, (SoundPackInfo{"zeta", "Blue", "Acme", "us", true, dir / "SoundPacks" / "zeta"}));
    EXPECT_EQ(catalogue->configCache().size(), 5u);

    int failures = 0;
    int discovered = 0;
    for (const auto& line : mark.linesSince()) {
        failures += line.find("soundpackmanager_failed_to_parse_config") != std::string::npos;
        discovered += line.find("soundpackmanager_discovered_sound_packs_active") != std::string::npos;
    }
    EXPECT_EQ(failures, 2) << "the broken pack and the folder without a config";
    EXPECT_EQ(discovered, 1);
}

TEST_F(SoundPackManagerTest, WithoutAPackFolderTheCatalogueIsEmpty) {
    test::LogRingMark mark;
    const auto catalogue = makeCatalogue();
    EXPECT_TRUE(catalogue->availablePacks().empty());
    EXPECT_FALSE(catalogue->activePack());
    const auto lines = mark.linesSince();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("soundpackmanager_soundpacks_directory_not_found_in_bundle"), std::string::npos);

    catalogue->applySavedChoice();
    EXPECT_TRUE(loads.empty());
}

TEST_F(SoundPackManagerTest, TheSavedChoiceIsActiveAndLoadedAtStartUp) {
    addPack("one", config("A", "One"));
    addPack("two", config("B", "Two"));
    preferences.set("selectedSoundPack", "two");
    const auto catalogue = makeCatalogue();
    EXPECT_EQ(catalogue->selectedPackId(), "two");
    EXPECT_EQ(catalogue->activePack()->id, "two");
    EXPECT_TRUE(loads.empty()) << "the scan loads nothing";
    catalogue->applySavedChoice();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], std::make_pair(std::string("Two"), dir / "SoundPacks" / "two"));
}

TEST_F(SoundPackManagerTest, ASavedChoiceThatNamesNoPackFallsBackToTheFirstAndIsSaved) {
    addPack("one", config("A", "One"));
    addPack("two", config("B", "Two"));
    preferences.set("selectedSoundPack", "gone");
    const auto catalogue = makeCatalogue();
    EXPECT_EQ(catalogue->selectedPackId(), "gone") << "the scan alone changes nothing stored";
    EXPECT_EQ(catalogue->activePack()->id, "one");

    catalogue->applySavedChoice();
    EXPECT_EQ(catalogue->selectedPackId(), "one");
    EXPECT_EQ(preferences.string("selectedSoundPack"), "one");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].first, "One");
}

TEST_F(SoundPackManagerTest, NothingStoredMeansOurDefaultPackAndNothingIsWritten) {
    addPack("tarnwick_soft_tactile", config("Tarnwick", "Soft Tactile"));
    addPack("a_first", config("A", "First"));
    const auto catalogue = makeCatalogue();
    EXPECT_EQ(catalogue->selectedPackId(), "tarnwick_soft_tactile");
    EXPECT_EQ(catalogue->activePack()->id, "tarnwick_soft_tactile");
    EXPECT_FALSE(preferences.hasStoredValue("selectedSoundPack"));
}

TEST_F(SoundPackManagerTest, SelectingStoresTheChoiceAndLoadsOnlyAListedPack) {
    addPack("one", config("A", "One"));
    addPack("two", config("B", "Two"));
    const auto catalogue = makeCatalogue();
    int changes = 0;
    auto watch = catalogue->changed().connect([&changes] { ++changes; });

    catalogue->selectPack("two");
    catalogue->selectPack("two");  // no short cut: stored and loaded again
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(catalogue->activePack()->id, "two");

    catalogue->selectPack("unknown");
    EXPECT_EQ(loads.size(), 2u) << "the engine keeps what it had";
    EXPECT_EQ(preferences.string("selectedSoundPack"), "unknown");
    EXPECT_EQ(catalogue->activePack()->id, "two");

    catalogue->setSelectedPackId("one");
    EXPECT_EQ(loads.size(), 2u) << "writing the id alone does not load";
    EXPECT_EQ(catalogue->activePack()->id, "one");
    EXPECT_EQ(preferences.string("selectedSoundPack"), "one");
    EXPECT_EQ(changes, 4);
}

TEST_F(SoundPackManagerTest, TheSharedCatalogueScansOnFirstUse) {
    EXPECT_THROW(SoundPackManager::shared(), std::logic_error);
    SoundPackManager::configureShared({&preferences, dir.path(), {}});
    addPack("late", config("A", "Late"));  // there before the first use: listed
    SoundPackManager& first = SoundPackManager::shared();
    EXPECT_EQ(ids(first), std::vector<std::string>{"late"});
    EXPECT_EQ(&SoundPackManager::shared(), &first);
    SoundPackManager::releaseShared();
    EXPECT_THROW(SoundPackManager::shared(), std::logic_error);
}

}  // namespace
}  // namespace tarnwick
