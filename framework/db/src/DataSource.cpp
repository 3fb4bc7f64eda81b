/*
 * Passes a data set's notifications on to the links of a source, in the order they were attached.
 * The set calls ActiveChanged, DataSetChanged or RecordChanged on the source, which calls the
 * method of the same name on its links. Both sides hold raw pointers to each other, so attaching,
 * detaching and destruction must update both.
 */
#include <algorithm>

#include "db/DataSet.h"

namespace db {

namespace {
// Links may detach (or be destroyed) while others are told, so each pass works
// on a copy and skips those that have left meanwhile.
template <typename F>
void ForEachLink(const std::vector<TDataLink*>& links, F&& tell) {
    const auto copy = links;
    for (TDataLink* l : copy)
        if (std::find(links.begin(), links.end(), l) != links.end()) tell(l);
}
}  // namespace

TDataLink::~TDataLink() {
    if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    if (source_) source_->RemoveLink(this);
    source_ = source;
    if (source_) source_->AddLink(this);
    // Called for a null source too, so the link learns that it has lost its source.
    ActiveChanged();
}

TDataSource::TDataSource(QObject* owner, const QString& componentName) : QObject(owner) {
    setObjectName(componentName);
}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->RemoveSource(this);
    // The links live on without a source and are not told.
    for (TDataLink* l : links_) l->source_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Read before the switch, so that OnStateChange fires only if the state differs; replacing one
    // browsing set by another leaves it silent.
    const TDataSetState before = State();
    if (dataSet_) dataSet_->RemoveSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddSource(this);
    ForEachLink(links_, [](TDataLink* l) { l->ActiveChanged(); });
    ForEachLink(links_, [](TDataLink* l) { l->DataSetChanged(); });
    if (State() != before && OnStateChange) OnStateChange(*this);
}

TDataSetState TDataSource::State() const {
    return dataSet_ ? dataSet_->State() : TDataSetState::Inactive;
}

void TDataSource::ActiveChanged() {
    ForEachLink(links_, [](TDataLink* l) { l->ActiveChanged(); });
    if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataSetChanged() {
    ForEachLink(links_, [](TDataLink* l) { l->DataSetChanged(); });
}

void TDataSource::RecordChanged() {
    ForEachLink(links_, [](TDataLink* l) { l->RecordChanged(); });
}

void TDataSource::AddLink(TDataLink* link) { links_.push_back(link); }

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

}  // namespace db
