// The name search: pattern rules, the walk over folders never opened, the refusal.
#include "results/SearchDriver.h"

#include <gtest/gtest.h>

#include "controls/CheckTree.h"
#include "results/ResultsView.h"
#include "support/FakeEngine.h"
#include "support/RecordingHost.h"

namespace quillon {
namespace {

// Fixture volume: a folder Docs holding a folder Deep with Budget.XLS and letter.doc, plus
// photo.jpg and a folder named "." with hidden.doc; beside Docs sit notes.docx and the childless
// folder EmptyDocFolder.
class SearchDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const RecordRef docs = engine.add(0, u"Docs", true);
        const RecordRef deep = engine.add(docs, u"Deep", true);
        engine.add(deep, u"Budget.XLS", false);
        engine.add(deep, u"letter.doc", false);
        engine.add(docs, u"photo.jpg", false);
        // hidden.doc under this "." folder appears in none of the expected hits, so the walk
        // reports nothing below a folder named ".".
        const RecordRef dot = engine.add(docs, u".", true);
        engine.add(dot, u"hidden.doc", false);
        engine.add(0, u"notes.docx", false);
        engine.add(0, u"EmptyDocFolder", true);
        engine.parse(RecoveryMode::Standard);
        // Only the top level is filled and placeholders stand in for children, so a search must
        // open Docs and Deep itself.
        fillTopLevel(engine, tree, IconProvider{}, host);
        ResultsView(tree, engine, IconProvider{}).addPlaceholders();
    }

    // Hit paths in the order the driver reports them; `compiled`, when given, receives whether the
    // pattern was accepted.
    std::vector<std::u16string> search(const std::u16string& pattern, bool* compiled = nullptr) {
        std::vector<std::u16string> paths;
        const bool ok = driver.run(tree, pattern, [&](const SearchHit& hit) { paths.push_back(hit.path); });
        if (compiled) *compiled = ok;
        return paths;
    }

    FileReadSeekRaw reader;
    test::RecordingHost host;
    WorkerControl control;
    CheckTree tree;
    // Members initialise in declaration order, so the reader, host, control and tree the engine
    // uses already exist here.
    test::FakeEngine engine{reader, host, control, &tree};
    SearchDriver driver{engine, control, host};
};

// Hits come depth first in tree order, so Deep's files precede notes.docx; XLS matches xls
// ignoring case, and EmptyDocFolder matches "doc" in mid-name.
TEST_F(SearchDriverTest, AlternativesIgnoringCaseAnywhereInTheNameAndInUnopenedFolders) {
    EXPECT_EQ(search(u"doc|xls"), (std::vector<std::u16string>{u"Volume 0 (FAKE)\\Docs\\Deep\\Budget.XLS",
                                                               u"Volume 0 (FAKE)\\Docs\\Deep\\letter.doc",
                                                               u"Volume 0 (FAKE)\\notes.docx",
                                                               u"Volume 0 (FAKE)\\EmptyDocFolder"}));
    // One status per hit, the last one naming the count, 4.
    EXPECT_EQ(host.statuses.back(), "searched file 4");
    EXPECT_EQ(host.messages.back(), "Searching Finished");
    EXPECT_FALSE(control.busy);
    // "$" anchors at the end of the name, so only photo.jpg qualifies.
    EXPECT_EQ(search(u"\\.jpg$"), (std::vector<std::u16string>{u"Volume 0 (FAKE)\\Docs\\photo.jpg"}));
    // A glob is matched against the whole name.
    EXPECT_EQ(search(u"*.doc|*.xls"), (std::vector<std::u16string>{u"Volume 0 (FAKE)\\Docs\\Deep\\Budget.XLS",
                                                                   u"Volume 0 (FAKE)\\Docs\\Deep\\letter.doc"}));
}

// An empty pattern still finishes normally and reports its end.
TEST_F(SearchDriverTest, EmptyPatternFindsNothingAndABadOneIsRefused) {
    EXPECT_TRUE(search(u"").empty());
    EXPECT_EQ(host.messages.back(), "Searching Finished");
    bool compiled = true;
    // "(" is refused before any walk, and run returns false.
    EXPECT_TRUE(search(u"(", &compiled).empty());
    EXPECT_FALSE(compiled);
    // The refusal sentence, a newline, then the problem naming the character at fault.
    EXPECT_EQ(host.messages.back(), "such characters are not allowed for search.Try again with different pattern.\n"
                                    "The \"(\" at character 1 is never closed.");
    EXPECT_FALSE(control.busy) << "the screen stays usable";
    EXPECT_EQ(search(u"photo").size(), 1u) << "and the next search works";
}

// The stop is requested before the search starts.
TEST_F(SearchDriverTest, StopEndsOnlyTheCurrentTopLevelFolder) {
    control.requestStop();
    // Docs is skipped by the stop; the top-level file is still tested, and the flag is
    // cleared after the folder.
    EXPECT_EQ(search(u"doc"), (std::vector<std::u16string>{u"Volume 0 (FAKE)\\notes.docx",
                                                           u"Volume 0 (FAKE)\\EmptyDocFolder"}));
    // The flag is consumed by the skipped folder, so it does not linger into later searches.
    EXPECT_FALSE(control.stopRequested());
}

TEST_F(SearchDriverTest, EachTopLevelFolderWalkIsAnnouncedBeforeAndAfter) {
    // Each announcement with the number of hits reported so far.
    std::vector<std::pair<bool, std::size_t>> events;
    // Records whether a walk begins (true) or ends (false), with the hit count at that moment.
    driver.folderWalk = [&](bool walking) { events.emplace_back(walking, host.statuses.size()); };
    search(u"doc|xls");
    // Two hits, Budget.XLS and letter.doc, fall inside the Docs walk; notes.docx and
    // EmptyDocFolder come after it.
    EXPECT_EQ(events, (std::vector<std::pair<bool, std::size_t>>{{true, 0}, {false, 2}}))
        << "only Docs is walked; the folder without children is tested by its name";
    EXPECT_EQ(host.statuses.size(), 4u);
}

}  // namespace
}  // namespace quillon
