#pragma once
// The renegotiation list as the screen shows it (its order included), with
// each renegotiation's replaced and generated accounts fetched from the
// server under a cancellable progress.
#include <optional>

#include "ExportBook.h"

class TfrmRenegociacao;

// Columns of the list's rows: Data, Cliente, CPF/CNPJ, Operador, Descrição,
// then the totals of the replaced and generated accounts and the difference.
enum TListColumn { lcData, lcCliente, lcInscricao, lcOperador, lcDescricao, lcSubstituido, lcGerado, lcDiferenca };

// Nothing when the person cancelled; a server failure shows its message
// and abandons.
std::optional<TExportBook> CollectList(TfrmRenegociacao& screen);
