#pragma once
// Runs one routine whenever the followed data set opens, closes, changes or moves.
#include <functional>
#include <utility>

#include "db/DataSet.h"

class FollowingLink : public db::TDataLink {
public:
    FollowingLink(db::TDataSource* source, std::function<void()> refresh) : refresh_(std::move(refresh)) {
        SetDataSource(source);
    }
    void ActiveChanged() override { refresh_(); }
    void DataSetChanged() override { refresh_(); }
    void RecordChanged() override { refresh_(); }

private:
    std::function<void()> refresh_;
};
