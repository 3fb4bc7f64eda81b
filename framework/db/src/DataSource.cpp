#include <algorithm>

#include "db/DataSet.h"

namespace db {

TDataLink::~TDataLink() {
    if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    if (source_) source_->RemoveLink(this);
    source_ = source;
    if (source_) source_->AddLink(this);
    ActiveChanged();
}

TDataSource::TDataSource(QObject* owner, const QString& componentName) : QObject(owner) {
    setObjectName(componentName);
}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->RemoveSource(this);
    for (TDataLink* l : links_) l->source_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    const TDataSetState before = State();
    if (dataSet_) dataSet_->RemoveSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddSource(this);
    const auto links = links_;
    for (TDataLink* l : links) {
        l->ActiveChanged();
        l->DataSetChanged();
    }
    if (State() != before && OnStateChange) OnStateChange(*this);
}

TDataSetState TDataSource::State() const {
    return dataSet_ ? dataSet_->State() : TDataSetState::Inactive;
}

void TDataSource::ActiveChanged() {
    const auto links = links_;
    for (TDataLink* l : links) l->ActiveChanged();
    if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataSetChanged() {
    const auto links = links_;
    for (TDataLink* l : links) l->DataSetChanged();
}

void TDataSource::RecordChanged() {
    const auto links = links_;
    for (TDataLink* l : links) l->RecordChanged();
}

void TDataSource::AddLink(TDataLink* link) { links_.push_back(link); }

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

}  // namespace db
