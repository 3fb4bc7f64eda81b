#include "ReceivablesSchema.h"

#include <stdexcept>
#include <string>

namespace dbschema {

// Each new version comes with an upgrade from the one before (below).
const int kSchemaVersion = 8;

namespace {

using sql::schema::Column;
using sql::schema::ColumnType;
using sql::schema::Definition;
using sql::schema::ForeignKey;
using sql::schema::Table;

Column Text(const char* name, int size, bool notNull = true, const char* defaultValue = "") {
    return Column{name, ColumnType::Varchar, size, 0, notNull, defaultValue};
}
Column Money(const char* name) { return Column{name, ColumnType::Numeric, 15, 2, true, ""}; }
// A total the database keeps (d.totals), zero until there is something to add.
Column Total(const char* name) { return Column{name, ColumnType::Numeric, 15, 2, true, "0"}; }
Column Day(const char* name) { return Column{name, ColumnType::Date, 0, 0, true, ""}; }
Column Moment(const char* name) { return Column{name, ColumnType::Timestamp, 0, 0, true, ""}; }
Column Number(const char* name) { return Column{name, ColumnType::Integer, 0, 0, true, ""}; }
Column Identity(const char* name) { return Column{name, ColumnType::Identity, 0, 0, true, ""}; }

Table& TableNamed(Definition& d, const std::string& name) {
    for (Table& t : d.tables)
        if (t.name == name) return t;
    throw std::logic_error("tabela ausente da definição: " + name);
}

// --- Version 6: undoing a deletion -----------------------------------------
//
// A deletion keeps the rows it removes whole, so that it can be undone
// exactly: the renegotiation's row, its links to the replaced accounts and
// the accounts (replaced and generated), each under its audit row. An undo
// is recorded once per deletion. Undoing is a right an operator is given.

// The rows of `source` a deletion kept, under its audit row: the same
// columns, types and sizes (without defaults or checks, which held when the
// rows were written), after the audit row's number and `extra`.
Table KeptRowsOf(const Table& source, const char* name, std::vector<Column> extra = {}) {
    Table kept{.name = name, .primaryKeyName = std::string("PK_") + name};
    kept.columns.push_back(Column{"NRSEQAUDITEXC", ColumnType::BigInt, 0, 0, true, ""});
    kept.primaryKey.push_back("NRSEQAUDITEXC");
    for (Column& c : extra) kept.columns.push_back(std::move(c));
    for (Column c : source.columns) {
        c.defaultValue.clear();
        kept.columns.push_back(std::move(c));
    }
    kept.primaryKey.insert(kept.primaryKey.end(), source.primaryKey.begin(), source.primaryKey.end());
    kept.foreignKeys = {ForeignKey{std::string("FK_") + name + "_AUDIT", {"NRSEQAUDITEXC"}, "AUDITEXCLUSAO",
                                   {"NRSEQAUDITEXC"}}};
    return kept;
}

void AddDeletionUndo(Definition& d) {
    d.tables.push_back(Table{
        .name = "OPERADORDIREITO",
        .columns = {Text("CDOPERADOR", 20), Text("CDDIREITO", 30)},
        .primaryKeyName = "PK_OPERADORDIREITO",
        .primaryKey = {"CDOPERADOR", "CDDIREITO"},
        .foreignKeys = {ForeignKey{"FK_OPERDIREITO_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}, true}}});
    d.tables.push_back(KeptRowsOf(*d.FindTable("HISTRENEGOFIN"), "AUDITEXCRENEGO"));
    d.tables.push_back(KeptRowsOf(*d.FindTable("HISTRENEGOCONTA"), "AUDITEXCVINCULO"));
    // IDTIPOCONTA: replaced ("S") or generated ("G"); a replaced one as it
    // was before the deletion reopened it.
    Table accounts = KeptRowsOf(*d.FindTable("CONTAREC"), "AUDITEXCCONTA", {Text("IDTIPOCONTA", 1)});
    accounts.checks = {{"CK_AUDITEXCCONTA_TIPO", "IDTIPOCONTA IN ('S', 'G')"}};
    d.tables.push_back(std::move(accounts));
    d.tables.push_back(Table{
        .name = "AUDITDESFAZEXC",
        .columns = {Column{"NRSEQAUDITEXC", ColumnType::BigInt, 0, 0, true, ""}, Moment("DTDESFAZ"),
                    Text("CDOPERADOR", 20)},
        .primaryKeyName = "PK_AUDITDESFAZEXC",
        .primaryKey = {"NRSEQAUDITEXC"},
        .foreignKeys = {ForeignKey{"FK_AUDITDESFAZEXC_AUDIT", {"NRSEQAUDITEXC"}, "AUDITEXCLUSAO", {"NRSEQAUDITEXC"}}}});
    const std::vector<sql::schema::Grant> grants = {
        {"SELECT", "OPERADORDIREITO", "REC_CLIENTE"},
        {"SELECT", "OPERADORDIREITO", "REC_SERVIDOR"},
        {"SELECT, INSERT", "AUDITEXCRENEGO", "REC_SERVIDOR"},
        {"SELECT, INSERT", "AUDITEXCVINCULO", "REC_SERVIDOR"},
        {"SELECT, INSERT", "AUDITEXCCONTA", "REC_SERVIDOR"},
        {"SELECT, INSERT", "AUDITDESFAZEXC", "REC_SERVIDOR"},
        // The undo writes the rows back.
        {"INSERT", "HISTRENEGOFIN", "REC_SERVIDOR"},
        {"INSERT", "HISTRENEGOCONTA", "REC_SERVIDOR"},
        {"INSERT", "CONTAREC", "REC_SERVIDOR"},
    };
    d.grants.insert(d.grants.end(), grants.begin(), grants.end());
    d.upgrades.push_back({.fromVersion = 5,
                          .addedTables = {"OPERADORDIREITO", "AUDITEXCRENEGO", "AUDITEXCVINCULO", "AUDITEXCCONTA",
                                          "AUDITDESFAZEXC"}});
}

// --- Version 7: logins and idempotency --------------------------------------
//
// Device tokens: a desktop that has logged in as an operator presents its
// token at the next login and is throttled by its own failures only; only
// the token's hash is kept. And the digest of the request an idempotency key
// was first recorded for, so a key sent again with another request is
// refused.
void AddLoginDevicesAndRequestDigests(Definition& d) {
    d.tables.push_back(Table{.name = "DISPOSITIVOOPER",
                             .columns = {Text("DSHASHDISPOSITIVO", 64), Text("CDOPERADOR", 20), Moment("DTEXPIRA"),
                                         Moment("DTULTIMOUSO")},
                             .primaryKeyName = "PK_DISPOSITIVOOPER",
                             .primaryKey = {"DSHASHDISPOSITIVO"},
                             .foreignKeys = {ForeignKey{"FK_DISPOSITIVO_OPERADOR", {"CDOPERADOR"}, "OPERADOR",
                                                        {"CDOPERADOR"}, true}}});
    // Null in rows recorded before this version: those keys are not bound.
    TableNamed(d, "CHAMADAIDEMP").columns.push_back(Text("DSHASHPEDIDO", 64, false));
    d.indexes.push_back({.name = "IX_DISPOSITIVO_OPERADOR", .table = "DISPOSITIVOOPER", .columns = {"CDOPERADOR"},
                         .forForeignKey = true});
    d.indexes.push_back({.name = "IX_DISPOSITIVO_EXPIRA", .table = "DISPOSITIVOOPER", .columns = {"DTEXPIRA"}});
    d.grants.push_back({"SELECT, INSERT, UPDATE, DELETE", "DISPOSITIVOOPER", "REC_SERVIDOR"});
    d.upgrades.push_back({.fromVersion = 6,
                          .table = "CHAMADAIDEMP",
                          .addedColumns = {"DSHASHPEDIDO"},
                          .addedTables = {"DISPOSITIVOOPER"}});
}

// --- Version 8: the access version -----------------------------------------
//
// One row, moved on by the database whenever an operator's company access
// may have changed, so a server keeps each connection's access and reads it
// again only when this moves. And an index that finds a renegotiation by its
// whole key with its company, where an engine can read both from the index:
// no table row.
void AddAccessVersion(Definition& d) {
    d.tables.push_back(Table{.name = "VERSAOACESSO",
                             .columns = {Number("NRVERSAOACESSO")},
                             .primaryKeyName = "PK_VERSAOACESSO",
                             .primaryKey = {"NRVERSAOACESSO"}});
    d.indexes.push_back({.name = "IX_HISTRENEGO_LANCTO", .table = "HISTRENEGOFIN",
                         .columns = {"CDFILIALNF", "NRLANCTONF"},
                         .covering = {"CDCLIENTE", "NRSEQHISTRENEGO", "CDEMPRESA"}, .coveringOnly = true});
    // What the access rule reads: access rows, and whether the operator is active.
    d.counters.push_back({.table = "OPERADOREMPRESA",
                          .counter = "VERSAOACESSO",
                          .column = "NRVERSAOACESSO",
                          .onInsert = "TR_OPEREMP_ACESSO_INS",
                          .onUpdate = "TR_OPEREMP_ACESSO_ALT",
                          .onDelete = "TR_OPEREMP_ACESSO_EXC"});
    d.counters.push_back({.table = "OPERADOR",
                          .changed = "NEW.IDATIVOOPER IS DISTINCT FROM OLD.IDATIVOOPER OR "
                                     "NEW.CDOPERADOR IS DISTINCT FROM OLD.CDOPERADOR",
                          .counter = "VERSAOACESSO",
                          .column = "NRVERSAOACESSO",
                          .onInsert = "TR_OPERADOR_ACESSO_INS",
                          .onUpdate = "TR_OPERADOR_ACESSO_ALT",
                          .onDelete = "TR_OPERADOR_ACESSO_EXC"});
    d.grants.push_back({"SELECT", "VERSAOACESSO", "REC_SERVIDOR"});
    d.rows.push_back({"VERSAOACESSO", {"NRVERSAOACESSO"}, {"0"}});
    d.upgrades.push_back({.fromVersion = 7, .addedTables = {"VERSAOACESSO"}, .addedIndexes = {"IX_HISTRENEGO_LANCTO"}});
}

Definition Make() {
    Definition d;
    d.tables = {
        Table{.name = "EMPRESA",
              .columns = {Text("CDEMPRESA", 2), Text("NMEMPRESA", 40)},
              .primaryKeyName = "PK_EMPRESA",
              .primaryKey = {"CDEMPRESA"}},
        Table{.name = "CLIENTE",
              .columns = {Text("CDCLIENTE", 21), Text("IDTPIJURCLIE", 1), Text("NRINSJURCLIE", 20),
                          Text("NMFANTCLIE", 50, false), Text("NMRAZSOCCLIE", 50)},
              .primaryKeyName = "PK_CLIENTE",
              .primaryKey = {"CDCLIENTE"},
              .checks = {{"CK_CLIENTE_TPIJUR", "IDTPIJURCLIE IN ('F', 'J')"}}},
        Table{.name = "OPERADOR",
              .columns = {Text("CDOPERADOR", 20), Text("NMOPERADOR", 40), Text("DSHASHSENHA", 128),
                          Text("IDATIVOOPER", 1, true, "'S'")},
              .primaryKeyName = "PK_OPERADOR",
              .primaryKey = {"CDOPERADOR"},
              .checks = {{"CK_OPERADOR_ATIVO", "IDATIVOOPER IN ('S', 'N')"}}},
        Table{.name = "OPERADOREMPRESA",
              .columns = {Text("CDOPERADOR", 20), Text("CDEMPRESA", 2)},
              .primaryKeyName = "PK_OPERADOREMPRESA",
              .primaryKey = {"CDOPERADOR", "CDEMPRESA"},
              .foreignKeys = {ForeignKey{"FK_OPEREMP_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}},
                              ForeignKey{"FK_OPEREMP_EMPRESA", {"CDEMPRESA"}, "EMPRESA", {"CDEMPRESA"}}}},
        Table{.name = "BOLETOREC",
              .columns = {Text("CDFILIBOLREC", 4), Text("NRLANBOLREC", 10), Text("IDBOLREAL", 1), Day("DTEMISBOL"),
                          Money("VRBOLETO")},
              .primaryKeyName = "PK_BOLETOREC",
              .primaryKey = {"CDFILIBOLREC", "NRLANBOLREC"},
              .checks = {{"CK_BOLETOREC_REAL", "IDBOLREAL IN ('S', 'N')"}}},
        Table{.name = "CONTAREC",
              .columns = {Text("CDFILIALNF", 4), Text("NRLANCTONF", 10), Text("NRSEQVENREC", 2), Text("CDEMPRESA", 2),
                          Text("CDCLIENTE", 21), Text("NRPARCELAREC", 2), Day("DTATUAVENREC"),
                          Text("DSCONTAREC", 200), Money("VRATUAREC"), Text("IDSTATREC", 1),
                          Text("CDFILIBOLREC", 4, false), Text("NRLANBOLREC", 10, false)},
              .primaryKeyName = "PK_CONTAREC",
              .primaryKey = {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
              .foreignKeys = {ForeignKey{"FK_CONTAREC_EMPRESA", {"CDEMPRESA"}, "EMPRESA", {"CDEMPRESA"}},
                              ForeignKey{"FK_CONTAREC_CLIENTE", {"CDCLIENTE"}, "CLIENTE", {"CDCLIENTE"}},
                              ForeignKey{"FK_CONTAREC_BOLETO", {"CDFILIBOLREC", "NRLANBOLREC"}, "BOLETOREC",
                                         {"CDFILIBOLREC", "NRLANBOLREC"}}},
              .checks = {{"CK_CONTAREC_STAT", "IDSTATREC IN ('A', 'B', 'R')"},
                         // A slip is named by both of its key columns or by none.
                         {"CK_CONTAREC_BOLETO", "(CDFILIBOLREC IS NULL AND NRLANBOLREC IS NULL) "
                                                "OR (CDFILIBOLREC IS NOT NULL AND NRLANBOLREC IS NOT NULL)"}}},
        Table{.name = "HISTRENEGOFIN",
              .columns = {Text("CDCLIENTE", 21), Text("NRSEQHISTRENEGO", 10), Text("CDEMPRESA", 2),
                          Moment("DTHISTRENEGOFIN"), Text("CDOPERADOR", 20), Text("DSHISTRENEGOFIN", 200),
                          Text("CDFILIALNF", 4), Text("NRLANCTONF", 10),
                          // The client's, kept by the database (copies below).
                          Text("IDTPIJURCLIE", 1, false), Text("NRINSJURCLIE", 20, false),
                          Text("NMRAZSOCCLIE", 50, false),
                          // The amounts of its accounts, kept by the database (totals below).
                          Total("VRSUBSTITUIDO"), Total("VRGERADO")},
              .primaryKeyName = "PK_HISTRENEGOFIN",
              .primaryKey = {"CDCLIENTE", "NRSEQHISTRENEGO"},
              .uniques = {{"UQ_HISTRENEGOFIN_LANCTO", {"CDFILIALNF", "NRLANCTONF"}}},
              .foreignKeys = {ForeignKey{"FK_HISTRENEGO_EMPRESA", {"CDEMPRESA"}, "EMPRESA", {"CDEMPRESA"}},
                              ForeignKey{"FK_HISTRENEGO_CLIENTE", {"CDCLIENTE"}, "CLIENTE", {"CDCLIENTE"}},
                              ForeignKey{"FK_HISTRENEGO_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}}}},
        // One row per account a renegotiation replaced. CDFILIALNF/NRLANCTONF/
        // NRSEQVENREC here are the replaced account's key, not the
        // renegotiation's entry; IDSTATANTREC is the status it had before,
        // restored on deletion.
        Table{.name = "HISTRENEGOCONTA",
              .columns = {Text("CDCLIENTE", 21), Text("NRSEQHISTRENEGO", 10), Text("CDFILIALNF", 4),
                          Text("NRLANCTONF", 10), Text("NRSEQVENREC", 2), Text("IDSTATANTREC", 1, true, "'A'")},
              .primaryKeyName = "PK_HISTRENEGOCONTA",
              .primaryKey = {"CDCLIENTE", "NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
              .foreignKeys = {ForeignKey{"FK_HISTRENEGOCONTA_HIST", {"CDCLIENTE", "NRSEQHISTRENEGO"}, "HISTRENEGOFIN",
                                         {"CDCLIENTE", "NRSEQHISTRENEGO"}},
                              ForeignKey{"FK_HISTRENEGOCONTA_CONTA", {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
                                         "CONTAREC", {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"}}},
              .checks = {{"CK_HISTRENEGOCONTA_STAT", "IDSTATANTREC IN ('A', 'B', 'R')"}}},
        Table{.name = "AUDITEXCLUSAO",
              .columns = {Identity("NRSEQAUDITEXC"), Moment("DTAUDITEXC"), Text("CDOPERADOR", 20),
                          Text("NMTABELA", 31), Text("DSCHAVEAUDIT", 200), Text("DSDADOSAUDIT", 2000, false)},
              .primaryKeyName = "PK_AUDITEXCLUSAO",
              .primaryKey = {"NRSEQAUDITEXC"}},
        // Sessions of the application servers, shared by every server of the
        // database: only the token's hash, never the token.
        Table{.name = "SESSAOOPER",
              .columns = {Text("DSHASHTOKEN", 64), Text("CDOPERADOR", 20), Moment("DTEXPIRA"),
                          Moment("DTULTIMOUSO")},
              .primaryKeyName = "PK_SESSAOOPER",
              .primaryKey = {"DSHASHTOKEN"},
              .foreignKeys = {ForeignKey{"FK_SESSAOOPER_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"},
                                         true}}},
        // The first outcome of each write sent with an idempotency key,
        // recorded in the write's own transaction.
        Table{.name = "CHAMADAIDEMP",
              .columns = {Text("DSCHAVEIDEMP", 64), Text("CDOPERADOR", 20), Text("NMMETODO", 64),
                          Number("NRSITUACAO"), Text("DSMENSAGEM", 2000, false), Moment("DTREGISTRO")},
              .primaryKeyName = "PK_CHAMADAIDEMP",
              .primaryKey = {"DSCHAVEIDEMP"}},
        Table{.name = "VERSAOESQUEMA",
              .columns = {Number("NRVERSAO")},
              .primaryKeyName = "PK_VERSAOESQUEMA",
              .primaryKey = {"NRVERSAO"}},
    };
    // forForeignKey: only there for a foreign key, which Firebird indexes itself.
    d.indexes = {
        {.name = "IX_CONTAREC_CLIENTE", .table = "CONTAREC", .columns = {"CDEMPRESA", "CDCLIENTE", "IDSTATREC"}},
        {.name = "IX_CONTAREC_BOLETO", .table = "CONTAREC", .columns = {"CDFILIBOLREC", "NRLANBOLREC"},
         .forForeignKey = true},
        // The history list walks these in the order it shows rows (date,
        // client, sequence) and, where an engine can, reads its columns from
        // them and the operator's name from IX_OPERADOR_NOME (once per
        // operator and call): no table row, no sort, no search of the
        // clients.
        {.name = "IX_HISTRENEGO_EMP_DATA", .table = "HISTRENEGOFIN",
         .columns = {"CDEMPRESA", "DTHISTRENEGOFIN", "CDCLIENTE", "NRSEQHISTRENEGO"},
         .covering = {"CDOPERADOR", "CDFILIALNF", "NRLANCTONF", "DSHISTRENEGOFIN", "NRINSJURCLIE", "NMRAZSOCCLIE",
                      "IDTPIJURCLIE", "VRSUBSTITUIDO", "VRGERADO"}},
        {.name = "IX_HISTRENEGO_EMP_CLI_DATA", .table = "HISTRENEGOFIN",
         .columns = {"CDEMPRESA", "CDCLIENTE", "DTHISTRENEGOFIN"},
         .covering = {"NRSEQHISTRENEGO", "CDOPERADOR", "CDFILIALNF", "NRLANCTONF", "DSHISTRENEGOFIN", "NRINSJURCLIE",
                      "NMRAZSOCCLIE", "IDTPIJURCLIE", "VRSUBSTITUIDO", "VRGERADO"}},
        {.name = "IX_CLIENTE_LISTA", .table = "CLIENTE", .columns = {"CDCLIENTE"},
         .covering = {"NMRAZSOCCLIE", "NRINSJURCLIE", "IDTPIJURCLIE"}, .coveringOnly = true},
        {.name = "IX_OPERADOR_NOME", .table = "OPERADOR", .columns = {"CDOPERADOR"}, .covering = {"NMOPERADOR"},
         .coveringOnly = true},
        {.name = "IX_HISTRENEGOCONTA_CONTA", .table = "HISTRENEGOCONTA",
         .columns = {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"}, .forForeignKey = true},
        {.name = "IX_AUDITEXCLUSAO_DATA", .table = "AUDITEXCLUSAO", .columns = {"DTAUDITEXC"}},
        {.name = "IX_SESSAOOPER_OPERADOR", .table = "SESSAOOPER", .columns = {"CDOPERADOR"}, .forForeignKey = true},
        {.name = "IX_SESSAOOPER_EXPIRA", .table = "SESSAOOPER", .columns = {"DTEXPIRA"}},
        {.name = "IX_CHAMADAIDEMP_DATA", .table = "CHAMADAIDEMP", .columns = {"DTREGISTRO"}},
    };
    // Active operators without their password hashes: what the operator's
    // company access reads, on the desktops and in the server alike.
    d.views = {{"OPERADORATIVO", {"CDOPERADOR"}, "SELECT CDOPERADOR FROM OPERADOR WHERE IDATIVOOPER = 'S'"}};
    // A new password or a block ends the operator's sessions, whoever makes it.
    d.triggers = {{"TR_OPERADOR_REVOGA", "OPERADOR",
                   "NEW.DSHASHSENHA IS DISTINCT FROM OLD.DSHASHSENHA OR NEW.IDATIVOOPER <> 'S'", "SESSAOOPER",
                   "CDOPERADOR = NEW.CDOPERADOR"}};
    // The history list shows each row's client without searching the
    // clients: the row carries the client's type, document and name.
    d.copies = {{.table = "HISTRENEGOFIN",
                 .key = {"CDCLIENTE"},
                 .source = "CLIENTE",
                 .sourceKey = {"CDCLIENTE"},
                 .columns = {"IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"},
                 .onInsert = "TR_HISTRENEGO_CLIENTE_INS",
                 .onUpdate = "TR_HISTRENEGO_CLIENTE_ALT",
                 .onSourceUpdate = "TR_CLIENTE_HISTRENEGO"}};
    // The history list shows each renegotiation's amounts without reading
    // its accounts: the row carries the sum of the accounts it replaced and
    // of those it generated. The replaced ones follow the links (a replaced
    // account's own amount stays as it was when it was replaced); the
    // generated ones follow every write of their entry's accounts.
    d.totals = {
        {.table = "HISTRENEGOFIN",
         .column = "VRSUBSTITUIDO",
         .total = "SELECT COALESCE(ROUND(SUM(A.VRATUAREC), 2), 0) FROM HISTRENEGOCONTA L JOIN CONTAREC A"
                  " ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = L.NRLANCTONF AND A.NRSEQVENREC = L.NRSEQVENREC"
                  " WHERE L.CDCLIENTE = ROW.CDCLIENTE AND L.NRSEQHISTRENEGO = ROW.NRSEQHISTRENEGO",
         .reads = {"HISTRENEGOCONTA", "CONTAREC"},
         .onWrite = "TR_HISTRENEGO_VRSUBST",
         .sources = {{.table = "HISTRENEGOCONTA",
                      .columns = {"CDCLIENTE", "NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
                      .rows = "CDCLIENTE = ROW.CDCLIENTE AND NRSEQHISTRENEGO = ROW.NRSEQHISTRENEGO",
                      .trigger = "TR_HISTRENEGOCONTA_VRSUBST"}}},
        {.table = "HISTRENEGOFIN",
         .column = "VRGERADO",
         .total = "SELECT COALESCE(ROUND(SUM(A.VRATUAREC), 2), 0) FROM CONTAREC A"
                  " WHERE A.CDFILIALNF = ROW.CDFILIALNF AND A.NRLANCTONF = ROW.NRLANCTONF",
         .reads = {"CONTAREC"},
         .onWrite = "TR_HISTRENEGO_VRGERADO",
         .sources = {{.table = "CONTAREC",
                      .columns = {"CDFILIALNF", "NRLANCTONF", "VRATUAREC"},
                      .rows = "CDFILIALNF = ROW.CDFILIALNF AND NRLANCTONF = ROW.NRLANCTONF",
                      .trigger = "TR_CONTAREC_VRGERADO"}}},
    };
    // Desktop sessions read companies, clients and access rights directly;
    // the application server reads and writes the rest. Password hashes stay
    // with the server role. Engines without users and roles skip these.
    d.roles = {{"REC_CLIENTE"}, {"REC_SERVIDOR"}};
    d.grants = {
        {"SELECT", "EMPRESA", "REC_CLIENTE"},
        {"SELECT", "CLIENTE", "REC_CLIENTE"},
        {"SELECT", "OPERADOREMPRESA", "REC_CLIENTE"},
        {"SELECT", "OPERADORATIVO", "REC_CLIENTE"},
        {"SELECT", "VERSAOESQUEMA", "REC_CLIENTE"},
        {"SELECT", "EMPRESA", "REC_SERVIDOR"},
        {"SELECT", "CLIENTE", "REC_SERVIDOR"},
        {"SELECT", "OPERADOR", "REC_SERVIDOR"},
        {"SELECT", "OPERADOREMPRESA", "REC_SERVIDOR"},
        {"SELECT", "OPERADORATIVO", "REC_SERVIDOR"},
        {"SELECT", "BOLETOREC", "REC_SERVIDOR"},
        {"SELECT, UPDATE, DELETE", "CONTAREC", "REC_SERVIDOR"},
        // A deletion claims its row first (WITH LOCK), which Firebird counts as an update.
        {"SELECT, UPDATE, DELETE", "HISTRENEGOFIN", "REC_SERVIDOR"},
        {"SELECT, DELETE", "HISTRENEGOCONTA", "REC_SERVIDOR"},
        {"SELECT, INSERT", "AUDITEXCLUSAO", "REC_SERVIDOR"},
        {"SELECT", "VERSAOESQUEMA", "REC_SERVIDOR"},
        {"SELECT, INSERT, UPDATE, DELETE", "SESSAOOPER", "REC_SERVIDOR"},
        {"SELECT, INSERT, DELETE", "CHAMADAIDEMP", "REC_SERVIDOR"},
    };
    d.version = kSchemaVersion;
    d.rows = {{"VERSAOESQUEMA", {"NRVERSAO"}, {std::to_string(d.version)}}};
    d.upgrades = {{.fromVersion = 2,
                   .table = "HISTRENEGOFIN",
                   .addedColumns = {"IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"},
                   .coveringChanged = {"IX_HISTRENEGO_EMP_DATA", "IX_HISTRENEGO_EMP_CLI_DATA"}},
                  // The server reads the access rule through OPERADORATIVO too.
                  {.fromVersion = 3},
                  {.fromVersion = 4,
                   .table = "HISTRENEGOFIN",
                   .addedColumns = {"VRSUBSTITUIDO", "VRGERADO"},
                   .coveringChanged = {"IX_HISTRENEGO_EMP_DATA", "IX_HISTRENEGO_EMP_CLI_DATA"}}};
    // From 5: the undo's tables; its step also gives REC_SERVIDOR the UPDATE
    // on HISTRENEGOFIN that a deletion's row lock needs.
    AddDeletionUndo(d);
    // From 6: the desktops' device tokens and the idempotency keys' digests.
    AddLoginDevicesAndRequestDigests(d);
    // From 7: the access version and the index that finds a renegotiation by its key.
    AddAccessVersion(d);
    return d;
}

}  // namespace

// The reference stays valid until the program's statics are destroyed, so callers can keep it
// without copying the lists.
const Definition& ReceivablesSchema() {
    // C++ runs this initialisation once even when several threads arrive together. If Make()
    // throws, for example when memory runs out, the next call tries again.
    static const Definition definition = Make();
    return definition;
}

}  // namespace dbschema
