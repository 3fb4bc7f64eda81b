/*
 * Drives a client data set through loads, moves, deletions, closing and destruction, and compares
 * the exact order of the strings its handlers append to `events`. The shared fixture's handlers
 * log the row key or the change count at the moment of the call, so an expectation pins both the
 * order and the state a handler sees. Many tests load rows, clear the log and then act, which
 * keeps the opening events out of the comparison. Some swap in handlers that throw or close the
 * set; others attach data sources and links that write to the same log.
 */
#include <gtest/gtest.h>

#include "DataSetFixture.h"
#include "rtl/Exceptions.h"

namespace {

using Events = std::vector<std::string>;

// gtest builds a new object for each test, so the handlers are wired afresh and the log starts
// empty.
class DataSetEvents : public ::testing::Test, public dbtest::ListFixture {};

TEST_F(DataSetEvents, OpeningWithRowsScrollsOnceToTheFirstRow) {
    cds.SetData(dbtest::ThreeRows());
    EXPECT_EQ(events, (Events{"open", "scroll:1"}));
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecNo(), 1u);
    EXPECT_EQ(cds.RecordCount(), 3u);
}

TEST_F(DataSetEvents, OpeningAnEmptyPacketNeverScrolls) {
    cds.SetData(dbtest::RenegotiationPacket({}));
    // For an empty set the fixture's scroll handler would log "scroll:-", so its absence means the
    // handler was not called.
    EXPECT_EQ(events, (Events{"open"}));
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(key.AsString(), "");
}

TEST_F(DataSetEvents, ReloadingScrollsAgainEvenOnTheSameRowNumber) {
    cds.SetData(dbtest::ThreeRows());
    cds.Next();
    events.clear();
    cds.SetData(dbtest::RenegotiationPacket({{"Outro", "9"}}));
    // Loading over an open set logs no "close". Key 9 exists in the new packet alone, so the
    // handler already reads the new rows.
    EXPECT_EQ(events, (Events{"open", "scroll:9"}));
}

TEST_F(DataSetEvents, MovesScrollOnlyWhenTheRowChanges) {
    cds.SetData(dbtest::ThreeRows());
    events.clear();
    cds.Next();
    cds.Next();
    cds.Next();  // already at the last row
    EXPECT_TRUE(cds.Eof());
    cds.Last();  // same row
    cds.Prior();
    cds.First();
    cds.First();  // same row
    EXPECT_TRUE(cds.Bof());
    cds.Prior();  // before the first
    cds.MoveBy(2);
    cds.MoveBy(5);  // clamps to the last row, which is current already
    cds.SetRecNo(2);
    cds.MoveBy(0);
    // Twelve moves give six entries: Next to 2, Next to 3, Prior to 2, First to 1, MoveBy(2) to 3
    // and SetRecNo to 2. The other six leave the row as it was and must stay silent.
    EXPECT_EQ(events, (Events{"scroll:2", "scroll:3", "scroll:2", "scroll:1", "scroll:3", "scroll:2"}));
    // Record numbers run from 1 to RecordCount. Unlike MoveBy, which clamps, SetRecNo throws
    // outside that range.
    EXPECT_THROW(cds.SetRecNo(4), rtl::Exception);
    EXPECT_THROW(cds.SetRecNo(0), rtl::Exception);
}

TEST_F(DataSetEvents, ALoopOverAllRowsEnds) {
    cds.SetData(dbtest::ThreeRows());
    std::string keys;
    // Eof has to stay false while the last row is current and turn true on the Next that finds no
    // further row. If it were set on reaching row 3, the keys would be "12".
    for (cds.First(); !cds.Eof(); cds.Next()) keys += key.AsString();
    EXPECT_EQ(keys, "123");
}

TEST_F(DataSetEvents, DeleteRunsBeforeDeleteThenAfterDeleteThenScrollsToTheNextRow) {
    cds.SetData(dbtest::ThreeRows());
    cds.Next();
    events.clear();
    cds.Delete();
    // BeforeDelete still sees the doomed row's key, while the 1 after "after-delete" is the change
    // count, not a key. Row 3 then slides into position 2, so RecNo stays 2.
    EXPECT_EQ(events, (Events{"before-delete:2", "after-delete:1", "scroll:3"}));
    EXPECT_EQ(cds.RecordCount(), 2u);
    EXPECT_EQ(cds.RecNo(), 2u);
}

TEST_F(DataSetEvents, DeletingTheLastRowMakesTheNewLastRowCurrent) {
    cds.SetData(dbtest::ThreeRows());
    cds.Last();
    events.clear();
    cds.Delete();
    EXPECT_EQ(events, (Events{"before-delete:3", "after-delete:1", "scroll:2"}));
    EXPECT_EQ(cds.RecNo(), 2u);
}

TEST_F(DataSetEvents, DeletingTheOnlyRowStillScrollsAndFieldsReadEmpty) {
    cds.SetData(dbtest::RenegotiationPacket({{"Única", "7"}}));
    // Differs from the expected empty string, so the check below also proves that the handler ran
    // and assigned it.
    std::string keyInScroll = "unset";
    cds.AfterScroll = [&](db::TDataSet&) { keyInScroll = key.AsString(); events.push_back("scroll"); };
    events.clear();
    cds.Delete();
    EXPECT_EQ(events, (Events{"before-delete:7", "after-delete:1", "scroll"}));
    EXPECT_EQ(keyInScroll, "");
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(client.DisplayText(), "");
    EXPECT_EQ(date.AsDateTime(), rtl::TDateTime());
    // Zero means there is no current row. The set is still open, yet a further Delete throws.
    EXPECT_EQ(cds.RecNo(), 0u);
    EXPECT_THROW(cds.Delete(), rtl::Exception);
}

TEST_F(DataSetEvents, ClosingFiresNoScrollAndFieldsReadEmpty) {
    cds.SetData(dbtest::ThreeRows());
    events.clear();
    cds.Close();
    cds.Close();
    // The second Close does nothing, hence a single entry.
    EXPECT_EQ(events, (Events{"close"}));
    EXPECT_FALSE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(key.AsString(), "");
    EXPECT_EQ(cds.RecordCount(), 0u);
    // Reading a field of a closed set gives an empty value, but moving in it throws.
    EXPECT_THROW(cds.Next(), rtl::Exception);
}

TEST_F(DataSetEvents, AFailingScrollHandlerPropagatesAndLeavesTheNewContent) {
    cds.AfterScroll = [](db::TDataSet&) { throw rtl::Exception("falha na carga de contas"); };
    EXPECT_THROW(cds.SetData(dbtest::ThreeRows()), rtl::Exception);
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecordCount(), 3u);
    EXPECT_EQ(key.AsString(), "1");
    // Moving still works and still fails the same way.
    EXPECT_THROW(cds.Next(), rtl::Exception);
    // The cursor moves before the handler runs, and its exception does not move it back.
    EXPECT_EQ(key.AsString(), "2");
}

TEST_F(DataSetEvents, AFailingAfterDeleteStopsTheScrollButKeepsTheDeletion) {
    cds.SetData(dbtest::ThreeRows());
    cds.AfterDelete = [this](db::TDataSet&) {
        events.push_back("after-delete");
        throw rtl::EAbort();
    };
    events.clear();
    EXPECT_THROW(cds.Delete(), rtl::EAbort);
    EXPECT_EQ(events, (Events{"before-delete:1", "after-delete"}));
    EXPECT_EQ(cds.RecordCount(), 2u);
    EXPECT_EQ(cds.ChangeCount(), 1);
    // The next row is already current although no scroll was announced.
    EXPECT_EQ(key.AsString(), "2");
}

TEST_F(DataSetEvents, AFailingBeforeDeleteDeletesNothing) {
    cds.SetData(dbtest::ThreeRows());
    cds.BeforeDelete = [](db::TDataSet&) { throw rtl::Exception("não"); };
    events.clear();
    EXPECT_THROW(cds.Delete(), rtl::Exception);
    EXPECT_EQ(cds.RecordCount(), 3u);
    EXPECT_EQ(cds.ChangeCount(), 0);
    // The throwing handler replaced the one that logs, so an entry here could come only from a
    // later step of the deletion.
    EXPECT_TRUE(events.empty());
}

TEST_F(DataSetEvents, ADeletionInsideAfterDeleteKeepsTheOrderPerDeletion) {
    // The screen sends the change packet from AfterDelete; a handler that
    // closes the set there must not get an after-scroll.
    cds.SetData(dbtest::ThreeRows());
    cds.AfterDelete = [this](db::TDataSet& ds) {
        events.push_back("after-delete");
        ds.Close();
    };
    events.clear();
    cds.Delete();
    // "close" is logged from inside the AfterDelete handler. Delete must notice on return that the
    // set is closed and leave out the scroll.
    EXPECT_EQ(events, (Events{"before-delete:1", "after-delete", "close"}));
}

// Records what a grid would hear.
class RecordingLink : public db::TDataLink {
public:
    // Not owned. The tests pass the fixture's `events`, so links and data set handlers share one
    // ordered log.
    std::vector<std::string>* out;
    explicit RecordingLink(std::vector<std::string>* o) : out(o) {}
    void ActiveChanged() override { out->push_back("link:active"); }
    void DataSetChanged() override { out->push_back("link:data"); }
    void RecordChanged() override { out->push_back("link:record"); }
};

TEST_F(DataSetEvents, DataSourceAndLinksFollowTheSetBeforeItsEvents) {
    db::TDataSource dts(&owner, "dtsPadrao");
    RecordingLink link(&events);
    link.SetDataSource(&dts);
    dts.SetDataSet(&cds);
    dts.OnStateChange = [this](db::TDataSource& s) {
        events.push_back(s.State() == db::TDataSetState::Browse ? "state:browse" : "state:inactive");
    };
    // Drops whatever attaching the link and the source may have logged.
    events.clear();

    cds.SetData(dbtest::ThreeRows());
    // On opening, the link and the source hear of the change first, then the set's own events run.
    // The initial row reaches the link as "link:data", without a separate "link:record".
    EXPECT_EQ(events, (Events{"link:active", "state:browse", "link:data", "open", "scroll:1"}));
    events.clear();
    cds.SetData(dbtest::ThreeRows());  // already open: no state change
    EXPECT_EQ(events, (Events{"link:data", "open", "scroll:1"}));
    events.clear();
    cds.Next();
    cds.Delete();
    // Next gives the first two entries and Delete the rest. The link learns of the removal between
    // BeforeDelete and AfterDelete, and of the new current row just before the scroll.
    EXPECT_EQ(events, (Events{"link:record", "scroll:2", "before-delete:2", "link:data",
                              "after-delete:1", "link:record", "scroll:3"}));
    events.clear();
    cds.Close();
    EXPECT_EQ(events, (Events{"link:active", "state:inactive", "close"}));
}

TEST_F(DataSetEvents, ALinkRemovedByAnotherLinksNotificationIsNotCalled) {
    db::TDataSource dts(&owner, "dtsPadrao");
    dts.SetDataSet(&cds);
    auto second = std::make_unique<RecordingLink>(&events);
    struct Closer : db::TDataLink {
        std::unique_ptr<RecordingLink>* victim;
        // Destroys the other link while the data change is still being announced.
        void DataSetChanged() override { victim->reset(); }
    } first;
    // Set before attaching, because DataSetChanged dereferences it.
    first.victim = &second;
    first.SetDataSource(&dts);
    second->SetDataSource(&dts);
    events.clear();
    cds.SetData(dbtest::ThreeRows());
    EXPECT_EQ(second, nullptr);
    // "link:active" comes from the second link while it is still alive. It is gone before its turn
    // for the data change, so "link:data" must be missing.
    EXPECT_EQ(events, (Events{"link:active", "open", "scroll:1"}));
}

TEST_F(DataSetEvents, DestroyingTheSetFirstLeavesFieldsAndSourcesSafe) {
    // Held by pointer so that it can be destroyed ahead of the field and the source, which live
    // until the end of the test.
    auto set = std::make_unique<db::TClientDataSet>(nullptr, "cdsTemp");
    db::TStringField field(nullptr, "cdsTempNRLANCTONF", *set, "NRLANCTONF", 10);
    db::TDataSource dts(nullptr, "dtsTemp");
    dts.SetDataSet(set.get());
    set->SetData(dbtest::ThreeRows());
    EXPECT_EQ(field.AsString(), "1");
    set.reset();
    EXPECT_EQ(dts.DataSet(), nullptr);
    EXPECT_EQ(field.AsString(), "");
    EXPECT_TRUE(field.IsNull());
}

}  // namespace

namespace {

// Components of one owner may go in any order: whoever goes first clears
// the others' pointers to it.
TEST(DataSetOwnership, FieldsAndSourcesOutliveTheirSetAndASetOutlivesThem) {
    QObject owner;
    auto* cds = new db::TClientDataSet(&owner, "cdsLista");
    auto* key = new db::TStringField(&owner, "cdsListaNRLANCTONF", *cds, "NRLANCTONF", 10);
    auto* source = new db::TDataSource(&owner, "dtsLista");
    source->SetDataSet(cds);
    cds->SetData(dbtest::ThreeRows());
    EXPECT_EQ(key->AsString(), "1");
    delete cds;
    EXPECT_EQ(key->AsString(), "");
    EXPECT_TRUE(key->IsNull());
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(source->State(), db::TDataSetState::Inactive);

    auto* other = new db::TClientDataSet(&owner, "cdsOutra");
    auto* field = new db::TStringField(&owner, "cdsOutraNRLANCTONF", *other, "NRLANCTONF", 10);
    // A source that lost its set can be given another one.
    source->SetDataSet(other);
    other->SetData(dbtest::ThreeRows());
    delete field;
    delete source;
    other->Next();  // no field or source left to notify
    EXPECT_EQ(other->RecordCount(), 3u);
}

}  // namespace
