// Packets' fields as the schema gives them, the screens' fields made from
// them, and rows written by field name.
#include <gtest/gtest.h>

#include <QObject>
#include <span>
#include <type_traits>

#include "ReceivablesSchema.h"
#include "contract/DataSetFields.h"
#include "contract/PacketRow.h"
#include "contract/Renegociacao.h"
#include "db/DataSet.h"

namespace {

using db::FieldType;

// Pairs a packet's declaration with the fields resolved from it. Both are only referred to, not
// copied, so what they point to must outlive the list.
struct DeclaredPacket {
    std::string method;
    std::span<const contract::FieldDecl> specs;
    const std::vector<db::FieldDef>* fields;
};

// Every packet a reply of the module carries, as declared and as resolved.
template <class... M>
std::vector<DeclaredPacket> ReplyPackets(contract::MethodList<M...>*) {
    // The pointer parameter is there only for its type, from which the methods are deduced;
    // callers pass null and it is never dereferenced.
    std::vector<DeclaredPacket> out;
    // Deduces the packets of one payload and adds an entry for each, so a reply with two packets
    // gives two entries under the same method name.
    auto add = [&]<class Method, contract::Packet... P>(contract::Payload<P...>*) {
        (out.push_back({std::string(Method::kName), P::kFields, &contract::Fields<P>()}), ...);
    };
    // Methods that reply with nothing are left out at compile time, since NoPayload would not
    // match the payload type that add deduces from.
    auto each = [&]<class Method>() {
        if constexpr (!std::is_same_v<typename Method::Reply, contract::NoPayload>)
            add.template operator()<Method>(static_cast<typename Method::Reply*>(nullptr));
    };
    (each.template operator()<M>(), ...);
    return out;
}

TEST(FieldList, EveryReplyFieldThatIsAColumnHasTheColumnsTypeAndSize) {
    const auto& schema = dbschema::ReceivablesSchema();
    const auto packets = ReplyPackets(static_cast<contract::RenegociacaoMethods*>(nullptr));
    // Guards the loops below, which would pass without checking anything if the list came out
    // empty. Adding a packet to a reply means changing this number.
    ASSERT_EQ(packets.size(), 7u);
    for (const auto& p : packets) {
        // The two lists are walked by one index, so they must be equally long before the loop
        // starts.
        ASSERT_EQ(p.fields->size(), p.specs.size()) << p.method;
        for (std::size_t i = 0; i < p.specs.size(); ++i) {
            const contract::FieldDecl& decl = p.specs[i];
            const db::FieldDef& f = (*p.fields)[i];
            const std::string where = p.method + " " + std::string(decl.name);
            EXPECT_EQ(f.name, decl.name) << where;
            // A field without a table is computed: there is no column to compare with, and its
            // declared type is all it has to match.
            if (decl.table.empty()) {
                EXPECT_EQ(f.type, decl.type) << where;
                continue;
            }
            const sql::schema::Column* c = schema.FindColumn(std::string(decl.table), std::string(decl.name));
            ASSERT_NE(c, nullptr) << where;
            using sql::schema::ColumnType;
            // Spells out the expected mapping from column type to field type independently of the
            // code that resolves it. Only the text cases check a size as well.
            switch (c->type) {
                case ColumnType::Varchar:
                    EXPECT_EQ(f.type, FieldType::String) << where;
                    EXPECT_EQ(f.size, c->size) << where;
                    break;
                case ColumnType::Date:
                case ColumnType::Timestamp: EXPECT_EQ(f.type, FieldType::DateTime) << where; break;
                case ColumnType::Numeric: EXPECT_EQ(f.type, FieldType::Float) << where; break;
                case ColumnType::Identity:  // sent as the digits of the number
                    EXPECT_TRUE(decl.numberAsText) << where;
                    EXPECT_EQ(f.type, FieldType::String) << where;
                    EXPECT_EQ(f.size, 20) << where;
                    break;
                // A column type new to the packets fails here until its mapping is added above.
                default: ADD_FAILURE() << where << ": a column type no packet carries";
            }
        }
    }
}

// Accounts has five fields. GeneratedAccounts puts its three after them, eight in all, and
// DeletedAccounts puts its two before them, seven in all, so the shared run starts at 0 in one and
// at 2 in the other.
TEST(FieldList, PacketsMadeOfOthersKeepTheirFieldsInPlace) {
    const auto& accounts = contract::Fields<contract::Accounts>();
    const auto& generated = contract::Fields<contract::GeneratedAccounts>();
    ASSERT_EQ(generated.size(), accounts.size() + 3);
    EXPECT_EQ(std::vector<db::FieldDef>(generated.begin(), generated.begin() + 5), accounts);
    EXPECT_EQ(generated[5], (db::FieldDef{"IDSTATREC", FieldType::String, 1}));
    const auto& deleted = contract::Fields<contract::DeletedAccounts>();
    ASSERT_EQ(deleted.size(), accounts.size() + 2);
    EXPECT_EQ(std::vector<db::FieldDef>(deleted.begin() + 2, deleted.end()), accounts);
    EXPECT_EQ(deleted[0], (db::FieldDef{"NRSEQAUDITEXC", FieldType::String, 20}));
    // A place found by name is that field's, with the type and size of the column it takes.
    EXPECT_EQ(contract::Fields<contract::RenegotiationList>()[contract::IndexOf<contract::RenegotiationList>("NMOPERADOR")],
              (db::FieldDef{"NMOPERADOR", FieldType::String, 40}));
}

TEST(FieldList, AFieldTheSchemaCannotGiveIsRefusedNamingIt) {
    // The second case joins a column that HISTRENEGOFIN does have to another table name, so the
    // table is looked up along with the column. The third asks for a column as number text.
    const struct {
        contract::FieldDecl decl;
        const char* named;
    } cases[] = {
        {contract::Column("HISTRENEGOFIN", "NMCLIENTE"), "HISTRENEGOFIN.NMCLIENTE"},
        {contract::Column("HISTRENEGO", "CDCLIENTE"), "HISTRENEGO.CDCLIENTE"},
        {contract::NumberAsText("CONTAREC", "DSCONTAREC"), "CONTAREC.DSCONTAREC"},
    };
    for (const auto& c : cases) {
        try {
            // Reaching the next line means that no exception came, which is the failure; the
            // message of one that does come must hold both table and column.
            contract::Resolve(std::span(&c.decl, 1));
            ADD_FAILURE() << c.named << " resolved";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // A computed field needs nothing from the schema: it keeps its own name and type and gets size
    // 0.
    const contract::FieldDecl computed = contract::Computed("QTD", FieldType::Float);
    EXPECT_EQ(contract::Resolve(std::span(&computed, 1)), (std::vector<db::FieldDef>{{"QTD", FieldType::Float, 0}}));
}

TEST(FieldList, AScreensFieldsTakeTheirNameTypeAndSizeFromThePacket) {
    QObject owner;
    db::TClientDataSet set(&owner, QStringLiteral("cdsLista"));
    contract::DataSetFields<contract::RenegotiationList> fields(&owner, set);
    // The call gives only name and caption; the size of 50 checked below comes from the packet.
    db::TStringField* name = fields.Text("NMRAZSOCCLIE", "Cliente");
    db::TStringField* hidden = fields.Text("CDCLIENTE", nullptr, false);
    db::TDateTimeField* date = fields.DateTime("DTHISTRENEGOFIN", "Data");
    // The object name is the data set's name followed by the field's: cdsLista and NMRAZSOCCLIE.
    EXPECT_EQ(name->objectName(), "cdsListaNMRAZSOCCLIE");
    EXPECT_EQ(name->FieldName(), "NMRAZSOCCLIE");
    EXPECT_EQ(name->Size(), 50);
    EXPECT_EQ(name->DisplayLabel(), "Cliente");
    EXPECT_TRUE(name->Visible());
    EXPECT_FALSE(hidden->Visible());
    EXPECT_EQ(hidden->Size(), 21);
    EXPECT_EQ(date->DataType(), FieldType::DateTime);
    // A field asked for as another type than the packet's is refused.
    EXPECT_THROW(fields.Text("DTHISTRENEGOFIN"), rtl::Exception);
    EXPECT_THROW(fields.Float("NRLANCTONF"), rtl::Exception);
    // The two refused requests must not leave a half-made field in the set.
    EXPECT_EQ(set.Fields().size(), 3u);
}

TEST(FieldList, ARowGivenByNameIsWrittenInThePacketsOrder) {
    using contract::Deletions;
    db::PacketWriter w(contract::Fields<Deletions>());
    contract::PacketRow<Deletions> row;
    // Set in another order than the packet's, so values written in the order of the calls would
    // land in the wrong columns.
    row.Set("VRGERADO", 10.5);
    row.Set("CDCLIENTE", "000001");
    row.Set("NRSEQAUDITEXC", "7");
    row.WriteTo(w);
    row.Set("DSHISTRENEGOFIN", "só esta");  // the row starts empty again
    row.WriteTo(w);
    // Decoding the finished packet checks what is really sent, and IndexOf finds each place by
    // name, so the test does not depend on the order of the fields.
    const db::RowTable t = db::DecodePacket(w.Finish());
    ASSERT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(t.Text(0, contract::IndexOf<Deletions>("NRSEQAUDITEXC")), "7");
    EXPECT_EQ(t.Text(0, contract::IndexOf<Deletions>("CDCLIENTE")), "000001");
    EXPECT_EQ(t.Float(0, contract::IndexOf<Deletions>("VRGERADO")), 10.5);
    EXPECT_TRUE(t.IsNull(0, contract::IndexOf<Deletions>("DTAUDITEXC")));
    // The client set for the first row must not carry over into the second, where nobody set it.
    EXPECT_TRUE(t.IsNull(1, contract::IndexOf<Deletions>("CDCLIENTE")));
    EXPECT_EQ(t.Text(1, contract::IndexOf<Deletions>("DSHISTRENEGOFIN")), "só esta");
}

}  // namespace
