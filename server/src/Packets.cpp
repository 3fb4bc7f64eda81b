/*
 * Turns query results into data packets. The field lists fix each packet's columns, and a cell is
 * matched to its field by position alone, so a SELECT must list its columns in the order of the
 * fields. WritePacket handles whole tables held in memory; WriteRow adds one row at a time to a
 * writer its caller owns. Both refuse a source with fewer columns than fields.
 */
#include "Packets.h"

#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace srv {
namespace {
using db::FieldDef;
using db::FieldType;
FieldDef Text(const char* name, int size) { return FieldDef{name, FieldType::String, size}; }
FieldDef Date(const char* name) { return FieldDef{name, FieldType::DateTime, 0}; }
FieldDef Number(const char* name) { return FieldDef{name, FieldType::Float, 0}; }

// Reads a RowTable's row or a statement's current one alike.
template <class Source, class... Row>
void WriteCell(db::PacketWriter& w, const FieldDef& def, const Source& t, std::size_t col, Row... row) {
    // The pack is empty for a statement's row and holds the row index for a table, so this becomes
    // IsNull(col) or IsNull(row, col). The writer is told no column number, so a cell must make
    // exactly one write, NULL included, or later values would land in the wrong fields.
    if (t.IsNull(row..., col)) {
        w.Null();
        return;
    }
    switch (def.type) {
        case FieldType::String: w.Text(t.Text(row..., col)); break;
        case FieldType::DateTime: w.DateTime(t.DateTime(row..., col)); break;
        case FieldType::Float: w.Float(t.Float(row..., col)); break;
        case FieldType::Integer: w.Integer(t.Integer(row..., col)); break;
        case FieldType::Boolean: w.Boolean(t.Boolean(row..., col)); break;
    }
}

[[noreturn]] void TooFewColumns(std::size_t columns, std::size_t fields) {
    throw rtl::Exception("Consulta devolveu " + std::to_string(columns) + " colunas para " + std::to_string(fields) +
                         " campos.");
}
}  // namespace

const std::vector<FieldDef>& RenegociacaoFields() {
    static const std::vector<FieldDef> f{Date("DTHISTRENEGOFIN"), Text("NRINSJURCLIE", 20), Text("NMRAZSOCCLIE", 50),
                                         Text("NMOPERADOR", 40),  Text("DSHISTRENEGOFIN", 200), Text("IDTPIJURCLIE", 1),
                                         Text("CDCLIENTE", 21),   Text("NRSEQHISTRENEGO", 10), Text("CDFILIALNF", 4),
                                         Text("NRLANCTONF", 10)};
    return f;
}

const std::vector<FieldDef>& ContaOrigemFields() {
    static const std::vector<FieldDef> f{Date("DTATUAVENREC"), Text("NRSEQVENREC", 2), Text("NRPARCELAREC", 2),
                                         Text("DSCONTAREC", 200), Number("VRATUAREC")};
    return f;
}

const std::vector<FieldDef>& ContasOriginadasFields() {
    // Extends a copy of the origin fields, so the first five columns of both packets stay alike; a
    // field added there moves the three appended here.
    static const std::vector<FieldDef> f = [] {
        auto v = ContaOrigemFields();
        v.push_back(Text("IDSTATREC", 1));
        v.push_back(Text("NRLANBOLREC", 10));
        v.push_back(Text("CDFILIBOLREC", 4));
        return v;
    }();
    return f;
}

const std::vector<FieldDef>& OriginadasBaixadasFields() {
    static const std::vector<FieldDef> f{Text("NRSEQVENREC", 2)};
    return f;
}

const std::vector<FieldDef>& BolAssFields() {
    static const std::vector<FieldDef> f{Number("QTD")};
    return f;
}

rtl::Bytes WritePacket(const std::vector<FieldDef>& fields, const std::vector<const db::RowTable*>& tables,
                       const std::vector<RowRef>* order) {
    for (const auto* t : tables)
        if (t->FieldCount() < fields.size()) TooFewColumns(t->FieldCount(), fields.size());
    db::PacketWriter w(fields);
    auto row = [&](const db::RowTable& t, std::size_t r) {
        for (std::size_t c = 0; c < fields.size(); ++c) WriteCell(w, fields[c], t, c, r);
    };
    // A ref of {1, 0} writes the first row of the second table. The refs index directly without a
    // range check, and rows they leave out are not written.
    if (order) {
        for (const auto& ref : *order) row(*tables[ref.table], ref.row);
    } else {
        for (const auto* t : tables)
            for (std::size_t r = 0; r < t->RowCount(); ++r) row(*t, r);
    }
    return w.Finish();
}

void WriteRow(db::PacketWriter& w, const std::vector<FieldDef>& fields, const sql::ResultRow& row,
              const ReplacedText* replaced) {
    // Extra columns are allowed and ignored.
    if (row.Fields().size() < fields.size()) TooFewColumns(row.Fields().size(), fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
        // Replacement applies to text fields alone; one that holds no text is written as NULL by
        // the last branch.
        if (fields[c].type != FieldType::String) {
            WriteCell(w, fields[c], row, c);
        } else if (const auto text = replaced && replaced->col == c ? replaced->text : row.TextOrNull(c)) {
            w.Text(*text);
        } else {
            w.Null();
        }
    }
}

rtl::Bytes EmptyPacket(const std::vector<FieldDef>& fields) { return db::PacketWriter(fields).Finish(); }

}  // namespace srv
