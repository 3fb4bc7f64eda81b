/*
 * Takes db::TClientDataSet through loading, deleting, undoing and closing, and reads the outcome
 * through its fields and through the change packet from Delta. A deletion removes the row from the
 * list and, while logging is on, puts its loaded values into a log that Delta encodes. Merging,
 * cancelling, emptying, reloading and closing each clear that log. The fixture's fields follow the
 * current row and its events list records notifications, so a test clears the list before the step
 * it watches.
 */
#include <gtest/gtest.h>

#include "DataSetFixture.h"
#include "rtl/Exceptions.h"

namespace {

// ListFixture supplies the set, its fields and the event list. It does not depend on the test
// framework's base, so a test of another suite can create one as a local.
class ClientDataSet : public ::testing::Test, public dbtest::ListFixture {};

TEST_F(ClientDataSet, ChangePacketAfterTwoDeletionsCarriesBothRowsAsLoaded) {
    cds.SetData(dbtest::ThreeRows());
    // The row after the deleted one becomes current, here key 2, so Next reaches key 3. Deleting
    // that last row falls back to the one before it, key 2 again.
    cds.Delete();  // key 1
    cds.Next();    // key 3
    cds.Delete();
    ASSERT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(cds.RecordCount(), 1u);
    EXPECT_EQ(key.AsString(), "2");

    const db::ChangePacket delta = db::DecodeChangePacket(cds.Delta());
    ASSERT_EQ(delta.rows.RowCount(), 2u);
    EXPECT_EQ(delta.kinds, (std::vector<db::ChangeKind>{db::ChangeKind::Deleted, db::ChangeKind::Deleted}));
    // Every packet field travels, also those the set declares no field for.
    ASSERT_EQ(delta.rows.FieldCount(), 4u);
    const int k = delta.rows.FieldIndex("NRLANCTONF");
    const int c = delta.rows.FieldIndex("NMRAZSOCCLIE");
    const int d = delta.rows.FieldIndex("DTHISTRENEGOFIN");
    const int x = delta.rows.FieldIndex("EXTRA");
    EXPECT_EQ(delta.rows.AsString(0, k), "1");
    EXPECT_EQ(delta.rows.AsString(0, c), "Padaria Pão Quente");
    EXPECT_EQ(delta.rows.DateTime(0, d), rtl::TDateTime(45000));
    EXPECT_EQ(delta.rows.AsString(1, k), "3");
    EXPECT_EQ(delta.rows.AsString(1, c), "Açougue Boi Bom");
    EXPECT_EQ(delta.rows.AsString(1, x), "x");
}

TEST_F(ClientDataSet, MergeEmptiesTheLogAndKeepsTheContent) {
    cds.SetData(dbtest::ThreeRows());
    cds.Delete();
    // Merging makes the deletion final: the log empties but the row stays gone, so a later cancel
    // has nothing to bring back.
    cds.MergeChangeLog();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(db::DecodeChangePacket(cds.Delta()).rows.RowCount(), 0u);
    EXPECT_EQ(cds.RecordCount(), 2u);
    EXPECT_EQ(key.AsString(), "2");
    // A later deletion is logged on its own.
    cds.Delete();
    const auto delta = db::DecodeChangePacket(cds.Delta());
    ASSERT_EQ(delta.rows.RowCount(), 1u);
    EXPECT_EQ(delta.rows.AsString(0, std::size_t(delta.rows.FieldIndex("NRLANCTONF"))), "2");
}

// The keys of the rows in list order.
std::string Keys(db::TClientDataSet& cds, db::TField& key) {
    // Reads by zero-based row index without moving the current row, so the checks of the current
    // key that follow still hold.
    std::string keys;
    for (std::size_t r = 0; r < cds.RecordCount(); ++r) keys += key.AsStringAt(r);
    return keys;
}

TEST_F(ClientDataSet, CancelUpdatesPutsDeletedRowsBackInTheirPlacesAndEmptiesTheLog) {
    // Each position counts in the list as the earlier deletions left it: {2, 1, 1} deletes keys 2,
    // 1 and 3. Undoing the last one first gives 3, then 13, then 123, with each row back at the
    // place it was deleted from.
    const struct {
        const char* name;
        std::vector<std::size_t> deleteAt;  // 1-based row made current before each deletion
        std::string current;                // key current after cancelling
    } cases[] = {
        {"first row", {1}, "1"},
        {"middle row", {2}, "2"},
        {"last row", {3}, "3"},
        {"two rows, the later one before the earlier place", {3, 1}, "3"},
        {"every row", {2, 1, 1}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading restores the three rows and drops any log, so the cases do not affect each
        // other.
        cds.SetData(dbtest::ThreeRows());
        for (std::size_t at : c.deleteAt) {
            cds.SetRecNo(at);
            cds.Delete();
        }
        events.clear();
        cds.CancelUpdates();
        EXPECT_EQ(Keys(cds, key), "123");
        EXPECT_EQ(key.AsString(), c.current) << "the row current before the first deletion";
        EXPECT_EQ(cds.ChangeCount(), 0);
        EXPECT_EQ(db::DecodeChangePacket(cds.Delta()).rows.RowCount(), 0u);
        // The message is evaluated only when the check fails, and then the list has a front
        // element.
        EXPECT_TRUE(events.empty()) << "no after-scroll: " << events.front();
        // RecNo counts from 1 and AsStringAt from 0. The two reads agree only if the field follows
        // the restored current row.
        EXPECT_EQ(client.AsString(), client.AsStringAt(cds.RecNo() - 1));
    }
    // The restored rows are whole, and a later deletion sends only itself.
    cds.SetRecNo(2);
    EXPECT_EQ(client.AsString(), "Mercado São João");
    EXPECT_EQ(date.AsDateTime(), rtl::TDateTime(45001.5));
    cds.Delete();
    const auto delta = db::DecodeChangePacket(cds.Delta());
    ASSERT_EQ(delta.rows.RowCount(), 1u);
    EXPECT_EQ(delta.rows.AsString(0, std::size_t(delta.rows.FieldIndex("NRLANCTONF"))), "2");
    // Nothing pending, or a closed set: nothing to undo.
    cds.MergeChangeLog();
    cds.CancelUpdates();
    EXPECT_EQ(Keys(cds, key), "13");
    cds.Close();
    cds.CancelUpdates();
    EXPECT_FALSE(cds.Active());
}

TEST_F(ClientDataSet, WithLoggingOffADeleteIsNotLogged) {
    EXPECT_TRUE(cds.LogChanges());
    cds.SetData(dbtest::ThreeRows());
    // Switched off only after loading, so the row is deleted from a loaded set without leaving a
    // trace in the log.
    cds.SetLogChanges(false);
    cds.Delete();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 2u);
    EXPECT_EQ(db::DecodeChangePacket(cds.Delta()).rows.RowCount(), 0u);
}

TEST_F(ClientDataSet, ReloadingOrClosingDiscardsPendingDeletions) {
    cds.SetData(dbtest::ThreeRows());
    cds.Delete();
    cds.SetData(dbtest::ThreeRows());
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 3u);
    // Makes a new pending deletion, so that Close has something to discard.
    cds.Delete();
    cds.Close();
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(ClientDataSet, CreateDataSetOpensEmptyWithTheDeclaredFields) {
    cds.CreateDataSet();
    EXPECT_EQ(events, (std::vector<std::string>{"open"}));
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    // The columns come from the three declared fields alone, without the EXTRA column that loaded
    // packets bring.
    ASSERT_EQ(cds.Table().FieldCount(), 3u);
    EXPECT_EQ(cds.Table().Fields()[1], (db::FieldDef{"NMRAZSOCCLIE", db::FieldType::String, 50}));
    EXPECT_EQ(client.AsString(), "");
}

TEST_F(ClientDataSet, EmptyDataSetRemovesRowsAndChangesAndStaysOpen) {
    cds.SetData(dbtest::ThreeRows());
    cds.Delete();
    events.clear();
    cds.EmptyDataSet();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(cds.ChangeCount(), 0);
    // On an empty set a field reads as empty text instead of throwing.
    EXPECT_EQ(key.AsString(), "");
    cds.Close();
    // Emptying needs an open set, unlike CancelUpdates, which does nothing on a closed one.
    EXPECT_THROW(cds.EmptyDataSet(), rtl::Exception);
}

TEST(ClientDataSetFields, CreateDataSetNeedsFields) {
    db::TClientDataSet cds(nullptr, "cdsSemCampos");
    // With neither declared fields nor a packet there are no columns to build a table from.
    EXPECT_THROW(cds.CreateDataSet(), rtl::Exception);
}

TEST(ClientDataSetFields, MatchesByNameWithoutCaseAndReadsMissingFieldsAsNull) {
    QObject owner;
    db::TClientDataSet cds(&owner, "cdsContaOrigem");
    db::TStringField name(&owner, "cdsContaOrigemNMRAZSOCCLIE", cds, "nmRazSocClie", 50);
    db::TStringField missing(&owner, "cdsContaOrigemIDSTATREC", cds, "IDSTATREC", 1);
    cds.SetData(dbtest::ThreeRows());
    EXPECT_EQ(name.AsString(), "Padaria Pão Quente");
    EXPECT_EQ(name.ColumnIndex(), 1);
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.AsString(), "");
    EXPECT_EQ(missing.ColumnIndex(), -1);
    // Only declared fields are the set's fields; extra packet columns stay unused.
    EXPECT_EQ(cds.Fields().size(), 2u);
    // The packet has this column but no field declares it. FindField answers with null in such a
    // case, while FieldByName throws.
    EXPECT_EQ(cds.FindField("EXTRA"), nullptr);
    EXPECT_EQ(&cds.FieldByName("idstatrec"), &missing);
    EXPECT_THROW(cds.FieldByName("NRLANCTONF"), rtl::Exception);
}

TEST(ClientDataSetFields, AnInconvertibleTypeIsAClearErrorAndChangesNothing) {
    QObject owner;
    db::TClientDataSet cds(&owner, "cdsBolAss");
    db::TFloatField qtd(&owner, "cdsBolAssQTD", cds, "QTD");
    db::PacketWriter good({{"QTD", db::FieldType::Integer, 0}});
    good.Integer(3);
    cds.SetData(good.Finish());
    EXPECT_DOUBLE_EQ(qtd.AsFloat(), 3.0);  // an integer column reads as a number

    db::PacketWriter bad({{"QTD", db::FieldType::String, 10}});
    bad.Text("três");
    try {
        // Column types must be checked before the loaded rows are given up; otherwise the failed
        // load would lose the 3 that is still read below.
        cds.SetData(bad.Finish());
        FAIL() << "expected a type error";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("QTD"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(cds.Active());
    EXPECT_DOUBLE_EQ(qtd.AsFloat(), 3.0);
}

TEST(ClientDataSetFields, AMalformedPacketLeavesTheSetAsItWas) {
    dbtest::ListFixture f;
    f.cds.SetData(dbtest::ThreeRows());
    f.cds.Next();
    f.events.clear();
    const std::string good(dbtest::ThreeRows().View());
    // Without its last three bytes the packet cannot be decoded in full. Decoding has to succeed
    // before the set is touched, which is why row 2 stays current and no event is recorded.
    EXPECT_THROW(f.cds.SetData(rtl::Bytes(good.substr(0, good.size() - 3))), rtl::EDecodeError);
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.key.AsString(), "2");
    EXPECT_EQ(f.cds.RecordCount(), 3u);
}

TEST(ClientDataSetFields, WithoutDeclaredFieldsFieldsComeFromThePacketAndSurviveReloads) {
    db::TClientDataSet cds(nullptr, "cdsOriginadasBaixadas");
    cds.SetData(dbtest::ThreeRows());
    ASSERT_EQ(cds.Fields().size(), 4u);
    db::TField* key = &cds.FieldByName("nrlanctonf");
    // A field made from the packet is named after the set followed by the column.
    EXPECT_EQ(key->objectName(), "cdsOriginadasBaixadasNRLANCTONF");
    EXPECT_EQ(key->AsString(), "1");
    cds.SetData(dbtest::RenegotiationPacket({{"Outro", "8"}}));
    // The same field object serves the new rows, so a pointer kept across a reload remains valid.
    EXPECT_EQ(&cds.FieldByName("NRLANCTONF"), key);
    EXPECT_EQ(key->AsString(), "8");
}

TEST(ClientDataSetFields, TheBaseDataSetIsReadOnly) {
    db::TDataSet ds(nullptr, "qryEmpresa");
    // The base class is given a decoded table directly and refuses to delete from it, leaving all
    // three rows.
    ds.AssignTable(db::DecodePacket(dbtest::ThreeRows()));
    EXPECT_THROW(ds.Delete(), rtl::Exception);
    EXPECT_EQ(ds.RecordCount(), 3u);
}

}  // namespace
