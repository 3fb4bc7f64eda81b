#include <algorithm>

#include "db/DataSet.h"
#include "rtl/Exceptions.h"

namespace db {

TClientDataSet::TClientDataSet(QObject* owner, const QString& componentName)
    : TDataSet(owner, componentName) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetData(const rtl::Bytes& packet) {
    // Decoding fails before anything of the set is touched.
    AssignTable(DecodePacket(packet));
}

void TClientDataSet::CreateDataSet() {
    if (Fields().empty())
        throw rtl::Exception("Conjunto de dados '" + objectName().toStdString() +
                             "' não tem campos definidos.");
    std::vector<FieldDef> defs;
    defs.reserve(Fields().size());
    for (const TField* f : Fields()) defs.push_back(f->Def());
    AssignTable(RowTable(std::move(defs)));
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    MutableTable().Clear();
    ClearChangeLog();
    // Leaves no row to be current, so no after-scroll follows.
    SetCurrentToStart();
    NotifyDataSetChanged();
}

void TClientDataSet::Delete() {
    CheckActive();
    if (IsEmpty())
        throw rtl::Exception("Não há registro para excluir em '" + objectName().toStdString() +
                             "'.");
    if (BeforeDelete) BeforeDelete(*this);
    // The handler may have closed or emptied the set.
    CheckActive();
    if (IsEmpty()) return;
    if (logChanges_) {
        log_.rows.AppendRowFrom(Table(), CurrentIndex());
        log_.kinds.push_back(ChangeKind::Deleted);
        deletedAt_.push_back(CurrentIndex());
    }
    RemoveCurrentRow();
    FinishDelete();
}

int TClientDataSet::ChangeCount() const { return int(log_.kinds.size()); }

rtl::Bytes TClientDataSet::Delta() const { return EncodeChangePacket(log_); }

void TClientDataSet::MergeChangeLog() {
    // Deleted rows are already gone from the content; merging forgets them.
    ClearChangeLog();
}

void TClientDataSet::CancelUpdates() {
    if (!Active() || deletedAt_.empty()) return;
    // Each place was taken with the later deletions not yet made, so the
    // rows go back last first.
    for (std::size_t i = deletedAt_.size(); i-- > 0;)
        MutableTable().InsertRowFrom(log_.rows, i, std::min(deletedAt_[i], Table().RowCount()));
    const std::size_t current = deletedAt_.front();
    ClearChangeLog();
    SetCurrentQuietly(current);
    NotifyDataSetChanged();
    NotifyRecordChanged();
}

void TClientDataSet::ClearChangeLog() {
    log_ = ChangePacket{RowTable(Table().Fields()), {}};
    deletedAt_.clear();
}

void TClientDataSet::DoClose() { ClearChangeLog(); }

void TClientDataSet::ContentReplaced() { ClearChangeLog(); }

}  // namespace db
