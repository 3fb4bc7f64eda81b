#pragma once
#include <QPointer>
#include <string>

#include "db/DataSet.h"
#include "korvane/ButtonFlat.h"

namespace korvane {

// A lookup button: lists the rows of its data source in a lookup window and
// writes the picked row's key into its associated control.
//
// A press runs, when OnClick is bound, OnClick alone (the caller's own
// picking); otherwise the built-in lookup, Pesquisar():
//  1. OnBeforePesq(sender, continue): `continue` comes in true; a handler may
//     set it false to cancel the lookup (nothing further happens);
//  2. when the data source's set is closed or has no rows, EmptyError is
//     shown as an error and the press ends by rtl::EAbort, without a window;
//  3. the lookup window (title Title, the set's visible fields) lets the user
//     pick a row; cancelling ends the press, and OnAfterPesq does not run;
//  4. the set moves to the picked row, the row's key (the KeyField's value,
//     or the set's first field when KeyField is empty) goes to Associate: the
//     text of an edit, or a checkable button is turned on;
//  5. OnAfterPesq(sender);
//  6. the focus goes into Associate (when it can take it), as if the person
//     had moved there.
// With OnClick bound, a press from the keyboard ends with the focus in
// Associate too, so Enter goes on instead of pressing the button again.
// F2 in Associate presses the button, so the lookup needs no mouse.
class TBtnPesquisa : public TButtonFlat {
    Q_OBJECT
public:
    explicit TBtnPesquisa(QWidget* parent = nullptr, const QString& name = {});

    QWidget* Associate() const { return associate_; }
    void SetAssociate(QWidget* control);
    const std::string& KeyField() const { return keyField_; }
    void SetKeyField(std::string field) { keyField_ = std::move(field); }
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    db::TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(db::TDataSource* source) { dataSource_ = source; }
    const QString& EmptyError() const { return emptyError_; }
    void SetEmptyError(const QString& text) { emptyError_ = text; }

    // The built-in lookup (steps above); true when a row was picked.
    bool Pesquisar();

    // (sender, continue)
    std::function<void(QObject* sender, bool& proceed)> OnBeforePesq;
    // Only after a pick.
    vcl::TNotifyEvent OnAfterPesq;

    // Shown when the set has no rows and EmptyError is blank.
    static QString DefaultEmptyError();

protected:
    void DoClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WriteAssociate(const QString& key);
    void FocusAssociate();

    QPointer<QWidget> associate_;
    std::string keyField_;
    QString title_;
    QPointer<db::TDataSource> dataSource_;
    QString emptyError_;
};

}  // namespace korvane
