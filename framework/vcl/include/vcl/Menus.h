#pragma once
#include <QObject>
#include <QString>
#include <vector>

#include "vcl/Types.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vcl {

class TForm;

// A menu item: a command with a caption ("-" makes a separator), a shortcut
// and its own Enabled state. A disabled item runs neither from the menu nor by
// its shortcut. Items with children open a submenu. The shortcut works while
// the focus is inside the item's window.
class TMenuItem : public QObject {
    Q_OBJECT
public:
    TMenuItem(QObject* owner, const QString& name = {}, const QString& caption = {});
    ~TMenuItem() override;

    QString Name() const { return objectName(); }
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Checked() const;
    void SetChecked(bool checked);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);
    // What the command does, shown as the item's tip in its menu.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    bool IsLine() const;

    // Children, for an item that opens a submenu.
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index); }
    int IndexOf(const TMenuItem* item) const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    TMenuItem* Parent() const { return parent_; }

    // Runs OnClick as choosing the item would: not while disabled.
    void Click();
    TNotifyEvent OnClick;

    QAction* Action() const { return action_; }
    QMenu* SubMenu();

private:
    friend class TMainMenu;
    friend class TPopupMenu;
    void RegisterShortcutOn(QWidget* widget);

    QAction* action_;
    QMenu* subMenu_ = nullptr;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TShortCut shortCut_ = 0;
    QString hint_;
};

// The menu bar of a window; its top-level items open the menus. Inside the
// multiple-document main window the menus of the active child show in the
// main window's own bar (see TMdiMainForm), as one bar for the keyboard.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    TMainMenu(TForm* form, const QString& name = {});
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index); }
    void Add(TMenuItem* item);
    QMenuBar* MenuBar() const { return bar_; }

private:
    TForm* form_;
    QMenuBar* bar_;
    std::vector<TMenuItem*> items_;
};

// A pop-up menu, opened at the cursor or under a control.
class TPopupMenu : public QObject {
    Q_OBJECT
public:
    TPopupMenu(QObject* owner, const QString& name = {});
    int Count() const { return root_->Count(); }
    TMenuItem* Items(int index) const { return root_->Items(index); }
    void Add(TMenuItem* item) { root_->Add(item); }
    QMenu* Menu() const;
    void Popup(int x, int y);
    // Runs before the menu opens.
    TNotifyEvent OnPopup;

private:
    TMenuItem* root_;
};

}  // namespace vcl
