/*
 * Holds a table of rows with a current position, binds field objects to its columns and tells
 * attached data sources what changed. New content enters through AssignTable, which matches or
 * rebuilds the fields, resets the position, sorts, and only then notifies. Moves go through
 * SetCurrent, so listeners hear of them only when the current index really changes. Event handlers
 * may close the set while a method is still running, so code that goes on after them looks at the
 * state or the row count again.
 */
#include <algorithm>

#include "RowTableImpl.h"
#include "db/DataSet.h"
#include "rtl/Exceptions.h"

namespace db {

namespace {

// Whether a field declared as `field` can present a packet column of `column`.
bool FieldReadsColumn(FieldType field, FieldType column) {
    switch (field) {
        case FieldType::String: return true;
        case FieldType::Float: return column == FieldType::Float || column == FieldType::Integer;
        case FieldType::DateTime:
            return column == FieldType::DateTime || column == FieldType::Float ||
                   column == FieldType::Integer;
        case FieldType::Integer: return column == FieldType::Integer;
        case FieldType::Boolean: return column == FieldType::Boolean;
    }
    return false;
}

std::string Name(const QObject& o) { return o.objectName().toStdString(); }

}  // namespace

TDataSet::TDataSet(QObject* owner, const QString& componentName) : QObject(owner) {
    setObjectName(componentName);
}

// Sources and fields may outlive the set, so their back pointers are cut here. With dataSet_ null,
// a field destroyed later, including those in ownFields_, does not call RemoveField on a set being
// torn down.
TDataSet::~TDataSet() {
    for (TDataSource* s : sources_) s->dataSet_ = nullptr;
    for (TField* f : fields_) f->dataSet_ = nullptr;
    fields_.clear();
}

void TDataSet::CheckActive() const {
    if (!Active()) throw rtl::Exception("Conjunto de dados '" + Name(*this) + "' fechado.");
}

bool TDataSet::IsEmpty() const { return !Active() || table_.RowCount() == 0; }

std::size_t TDataSet::RecordCount() const { return Active() ? table_.RowCount() : 0; }

// Counts from 1; 0 means there is no current row, because the set is closed or has no rows.
std::size_t TDataSet::RecNo() const { return IsEmpty() ? 0 : current_ + 1; }

// A closed set is at both ends at once, so a loop running until Eof() ends without visiting a row.
bool TDataSet::Eof() const { return !Active() || eof_; }

bool TDataSet::Bof() const { return !Active() || bof_; }

void TDataSet::Close() {
    if (!Active()) return;
    // DoClose runs while the set still counts as active. The table then loses its rows but keeps
    // its column definitions, so column names can still be looked up while closed.
    DoClose();
    table_ = RowTable(table_.Fields());
    state_ = TDataSetState::Inactive;
    current_ = 0;
    bof_ = eof_ = true;
    NotifyActiveChanged();
    if (AfterClose) AfterClose(*this);
}

// --- navigation -------------------------------------------------------------

void TDataSet::SetCurrent(std::size_t index, bool bof, bool eof) {
    // The flags are updated even when the row stays the same; listeners and AfterScroll hear only
    // of a real move.
    bof_ = bof;
    eof_ = eof;
    if (index == current_) return;
    current_ = index;
    NotifyRecordChanged();
    if (AfterScroll) AfterScroll(*this);
}

void TDataSet::First() {
    CheckActive();
    SetCurrent(0, true, table_.RowCount() == 0);
}

void TDataSet::Last() {
    CheckActive();
    const std::size_t n = table_.RowCount();
    SetCurrent(n ? n - 1 : 0, n == 0, true);
}

void TDataSet::Next() {
    CheckActive();
    const std::size_t n = table_.RowCount();
    // Stepping past the last row keeps it current and only raises eof_, with no notification. With
    // 3 rows and index 0, the calls go to 1, then 2, and the third sets eof_, so a loop until
    // Eof() sees the last row too.
    if (current_ + 1 < n) SetCurrent(current_ + 1, false, false);
    else eof_ = true;
}

void TDataSet::Prior() {
    CheckActive();
    if (current_ > 0) SetCurrent(current_ - 1, false, false);
    else bof_ = true;
}

void TDataSet::MoveBy(int distance) {
    CheckActive();
    const auto n = std::int64_t(table_.RowCount());
    if (n == 0) {
        bof_ = eof_ = true;
        return;
    }
    // Signed 64-bit arithmetic lets the result go below zero before it is clamped. With 5 rows and
    // index 3, distance 4 wants 7, lands on 4 and sets eof_; distance 1 lands on 4 as well but
    // leaves eof_ false, since nothing was overshot.
    const std::int64_t wanted = std::int64_t(current_) + distance;
    const std::int64_t target = std::clamp<std::int64_t>(wanted, 0, n - 1);
    SetCurrent(std::size_t(target), wanted < 0, wanted > n - 1);
}

void TDataSet::SetRecNo(std::size_t recNo) {
    CheckActive();
    const std::size_t n = table_.RowCount();
    if (recNo < 1 || recNo > n)
        throw rtl::Exception("Registro " + std::to_string(recNo) + " inexistente em '" +
                             Name(*this) + "' (" + std::to_string(n) + " registros).");
    SetCurrent(recNo - 1, false, false);
}

// --- fields -----------------------------------------------------------------

TField* TDataSet::FindField(std::string_view name) const {
    for (TField* f : fields_)
        if (SameFieldName(f->FieldName(), name)) return f;
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name)) return *f;
    throw rtl::Exception("Campo '" + std::string(name) + "' não encontrado em '" + Name(*this) +
                         "'.");
}

void TDataSet::AddField(TField* field) {
    if (!buildingOwnFields_ && !ownFields_.empty()) {
        // A declared field replaces the fields made from the last packet.
        auto own = std::move(ownFields_);
        // Unlink first, then cut the back pointers, so the destructors at the end of this block do
        // not call RemoveField again. Pointers that callers kept to these fields end here.
        for (auto& f : own) RemoveField(f.get());
        for (auto& f : own) f->dataSet_ = nullptr;
    }
    fields_.push_back(field);
    if (Active()) {
        // A field added to an open set is bound at once if it can read the column. Otherwise
        // column_ is left as it was, without the exception MatchFields would throw.
        const int col = table_.FieldIndex(field->FieldName());
        if (col >= 0 && FieldReadsColumn(field->DataType(), table_.Fields()[std::size_t(col)].type))
            field->column_ = col;
    }
}

void TDataSet::RemoveField(TField* field) {
    fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

void TDataSet::MatchFields() {
    // Check every field before changing any, so a mismatch leaves all as they were.
    std::vector<int> columns;
    columns.reserve(fields_.size());
    for (TField* f : fields_) {
        const int col = table_.FieldIndex(f->FieldName());
        if (col >= 0) {
            const FieldType packetType = table_.Fields()[std::size_t(col)].type;
            if (!FieldReadsColumn(f->DataType(), packetType))
                throw rtl::Exception("Campo '" + f->FieldName() + "' de '" + Name(*this) +
                                     "' é " + FieldTypeName(f->DataType()) +
                                     ", mas o pacote o traz como " + FieldTypeName(packetType) +
                                     ".");
        }
        // A field the packet has no column for is allowed; its negative index makes its reads come
        // back empty.
        columns.push_back(col);
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->column_ = columns[i];
}

void TDataSet::RebuildOwnFields() {
    // Keep field objects whose name and type still fit, so pointers held by
    // callers survive a reload of the same layout.
    std::vector<std::unique_ptr<TField>> old = std::move(ownFields_);
    ownFields_.clear();
    fields_.clear();
    // The TField constructor calls AddField, which would otherwise discard ownFields_ as replaced
    // by a declared field. The guard lowers the flag even if making a field throws.
    buildingOwnFields_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{buildingOwnFields_};
    for (std::size_t i = 0; i < table_.FieldCount(); ++i) {
        const FieldDef& def = table_.Fields()[i];
        auto same = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<TField>& f) {
            return f && f->FieldName() == def.name && f->DataType() == def.type;
        });
        // A kept field has to be put into fields_ by hand, while a new one gets there through its
        // constructor. Moving the pointer out leaves a null in old, which the search above skips.
        if (same != old.end()) {
            fields_.push_back(same->get());
            ownFields_.push_back(std::move(*same));
        } else {
            ownFields_.push_back(std::make_unique<TField>(
                nullptr, objectName() + QString::fromStdString(def.name), *this, def.name,
                def.type, def.size));
        }
        ownFields_.back()->column_ = int(i);
    }
    for (auto& f : old)
        if (f) f->dataSet_ = nullptr;  // not ours any more; avoid touching fields_
}

void TDataSet::AssignTable(RowTable table) {
    // fields_ also lists the fields made from packets, so a surplus means that at least one was
    // declared from outside.
    const bool declared = fields_.size() > ownFields_.size();
    RowTable previous = std::move(table_);
    table_ = std::move(table);
    if (declared) {
        try {
            MatchFields();
        } catch (...) {
            // Only the table has changed so far, so putting it back leaves the set as it was, open
            // or closed.
            table_ = std::move(previous);
            throw;
        }
    } else {
        RebuildOwnFields();
    }
    previous = RowTable();
    const bool wasActive = Active();
    state_ = TDataSetState::Browse;
    current_ = 0;
    readRow_.reset();
    bof_ = true;
    eof_ = table_.RowCount() == 0;
    // Sorting comes before the notifications, so listeners see the rows in their final order.
    // Index 0 stays current, whichever row lands there.
    ApplySort(false);
    ContentReplaced();
    if (!wasActive) NotifyActiveChanged();
    NotifyDataSetChanged();
    if (AfterOpen) AfterOpen(*this);
    // AfterOpen may have closed the set; Close leaves no rows, so this fresh count then keeps
    // AfterScroll from firing.
    if (table_.RowCount() > 0 && AfterScroll) AfterScroll(*this);
}

// --- rows -------------------------------------------------------------------

void TDataSet::Delete() {
    throw rtl::Exception("Conjunto de dados '" + Name(*this) + "' é somente leitura.");
}

void TDataSet::RemoveCurrentRow() {
    table_.RemoveRow(current_);
    const std::size_t n = table_.RowCount();
    // The index now names the row that followed the removed one. After removing the last row it
    // steps back: index 2 of 3 rows becomes 1.
    if (current_ >= n) current_ = n ? n - 1 : 0;
    bof_ = eof_ = (n == 0);
    NotifyDataSetChanged();
}

void TDataSet::FinishDelete() {
    if (AfterDelete) AfterDelete(*this);
    // A handler may have closed the set; closing fires no after-scroll.
    if (!Active()) return;
    // Sent even if the index is unchanged, because another row now stands there; SetCurrent would
    // have stayed silent.
    NotifyRecordChanged();
    if (AfterScroll) AfterScroll(*this);
}

// --- notifications ----------------------------------------------------------

void TDataSet::AddSource(TDataSource* source) { sources_.push_back(source); }

void TDataSet::RemoveSource(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// Sources may detach while others are told, so each pass works on a copy and
// skips those that have left meanwhile.
template <typename F>
static void ForEachSource(const std::vector<TDataSource*>& sources, F&& tell) {
    const auto copy = sources;
    for (TDataSource* s : copy)
        if (std::find(sources.begin(), sources.end(), s) != sources.end()) tell(s);
}

void TDataSet::NotifyActiveChanged() {
    ForEachSource(sources_, [](TDataSource* s) { s->ActiveChanged(); });
}

void TDataSet::NotifyDataSetChanged() {
    ForEachSource(sources_, [](TDataSource* s) { s->DataSetChanged(); });
}

void TDataSet::NotifyRecordChanged() {
    ForEachSource(sources_, [](TDataSource* s) { s->RecordChanged(); });
}

}  // namespace db

namespace db {

// Clamps the index to the existing rows and sends nothing; the caller notifies once its own
// changes are complete, as CancelUpdates does.
void TDataSet::SetCurrentQuietly(std::size_t index) {
    const std::size_t n = table_.RowCount();
    current_ = n == 0 ? 0 : std::min(index, n - 1);
    readRow_.reset();
    bof_ = eof_ = (n == 0);
}

void TDataSet::SetCurrentToStart() {
    current_ = 0;
    readRow_.reset();
    bof_ = true;
    eof_ = table_.RowCount() == 0;
}

}  // namespace db
