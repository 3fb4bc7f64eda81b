#pragma once
// The renegotiation list as the screen shows it (its order included), with
// each renegotiation's replaced and generated accounts fetched from the
// server off the UI thread, over a few connections at once.
#include <optional>
#include <string>

#include "ExportBook.h"
#include "db/RowTable.h"
#include "net/Session.h"

class TfrmRenegociacao;
class TWorkProgress;

// Columns of the list's rows: Data, Cliente, CPF/CNPJ, Operador, Descrição,
// then the totals of the replaced and generated accounts and the difference.
enum TListColumn { lcData, lcCliente, lcInscricao, lcOperador, lcDescricao, lcSubstituido, lcGerado, lcDiferenca };
// The list's book with those columns and no rows yet.
TExportBook ListBook();

// What the collection needs from the screen, taken on the UI thread: the
// list's rows and where and as whom their accounts are asked for.
struct TListSource {
    db::RowTable rows;
    std::string host;
    int port = 0;
    std::string module;
    std::optional<net::Session> session;
    int callTimeoutMs = 0;
};
TListSource ListSourceOf(TfrmRenegociacao& screen);

// The list with every renegotiation's accounts; nothing once `progress`
// was cancelled. A failure of the server's work throws rtl::Exception with
// its message; one of the connection, rtl::ENetError.
std::optional<TExportBook> CollectList(const TListSource& source, TWorkProgress& progress);
