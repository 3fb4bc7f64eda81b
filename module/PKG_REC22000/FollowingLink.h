#pragma once
// A data link that runs one routine whenever the followed data set opens,
// closes, changes or moves (or another one on moves, when given): what the
// totals and the chart follow the list by.
#include <functional>

#include "db/DataSet.h"

class TFollowingLink : public db::TDataLink {
public:
    TFollowingLink(db::TDataSource* source, std::function<void()> refresh, std::function<void()> moved = {})
        : refresh_(std::move(refresh)), moved_(std::move(moved)) {
        SetDataSource(source);
    }
    void ActiveChanged() override { refresh_(); }
    void DataSetChanged() override { refresh_(); }
    void RecordChanged() override { moved_ ? moved_() : refresh_(); }

private:
    std::function<void()> refresh_;
    std::function<void()> moved_;
};
