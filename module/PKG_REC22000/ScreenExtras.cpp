// What the history screen offers beyond its definition, added where the
// definition leaves room: totals under the grids, sorting by column title.
#include "Cli_rec22000.h"
#include "Sorting.h"
#include "Totals.h"

void TfrmRenegociacao::DefineExtras() {
    totais = new TRenegociacaoTotals(*this);
    for (vcl::TDBGrid* grid : {dbgPadrao, dbgContaOrigem, dgbContaOriginada})
        new TGridSorting(*grid);
}
