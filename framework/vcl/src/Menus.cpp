/*
 * Builds main, popup and nested menus from items that each own a QAction. Insert and Remove keep
 * the item tree, held in items_ and parent_, in step with the Qt menus. A main menu hands its bar
 * to the form for placing, and the main window can put the same actions into its own bar. A click
 * in Qt arrives as the action's triggered signal and goes through FireGuarded to OnClick.
 */
#include "vcl/Menus.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "vcl/Form.h"
#include "vcl/Handler.h"

namespace vcl {

TMenuItem::TMenuItem(QObject* owner, const QString& name, const QString& caption)
    : QObject(owner), action_(new QAction(this)) {
    setObjectName(name);
    action_->setObjectName(name);
    SetCaption(caption);
    connect(action_, &QAction::triggered, this, [this] {
        // A disabled action never triggers; the check is for the record.
        if (action_->isEnabled())
            FireGuarded(OnClick, this);
    });
    // An item owned by something other than a widget, such as the root of a TPopupMenu, registers
    // no shortcut here.
    if (auto* widget = qobject_cast<QWidget*>(owner))
        RegisterShortcutOn(widget);
}

// Cuts the links both ways so that no item points at a destroyed one; children are detached, not
// deleted. The submenu was created without a parent, so it is deleted here.
TMenuItem::~TMenuItem() {
    for (TMenuItem* child : items_)
        child->parent_ = nullptr;
    if (parent_)
        parent_->Remove(this);
    delete subMenu_;
}

void TMenuItem::RegisterShortcutOn(QWidget* widget) {
    TForm* form = FormOf(widget);
    QWidget* target = form ? static_cast<QWidget*>(form) : widget;
    // The shortcut works while the focus is inside the item's window, which
    // keeps two open children's shortcuts apart.
    action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    target->addAction(action_);
}

QString TMenuItem::Caption() const { return action_->isSeparator() ? QStringLiteral("-") : action_->text(); }

void TMenuItem::SetCaption(const QString& caption) {
    // The caption "-" turns the item into a separator with empty text, and Caption gives "-" back.
    action_->setSeparator(caption == QStringLiteral("-"));
    action_->setText(caption == QStringLiteral("-") ? QString() : caption);
}

bool TMenuItem::IsLine() const { return action_->isSeparator(); }
bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }
bool TMenuItem::Visible() const { return action_->isVisible(); }
void TMenuItem::SetVisible(bool visible) { action_->setVisible(visible); }
bool TMenuItem::Checked() const { return action_->isChecked(); }
void TMenuItem::SetChecked(bool checked) {
    // The item becomes checkable on the first call, even when that call clears the mark.
    action_->setCheckable(true);
    action_->setChecked(checked);
}

void TMenuItem::SetHint(const QString& hint) {
    hint_ = hint;
    action_->setToolTip(hint);
    action_->setStatusTip(hint);
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    shortCut_ = shortCut;
    action_->setShortcut(ShortCutToKeySequence(shortCut));
}

QMenu* TMenuItem::SubMenu() {
    // Made on first use, because an action with a menu opens it instead of acting as a plain
    // entry.
    if (!subMenu_) {
        subMenu_ = new QMenu();
        subMenu_->setObjectName(objectName() + QStringLiteral("Menu"));
        subMenu_->setTitle(action_->text());
        subMenu_->setToolTipsVisible(true);
        action_->setMenu(subMenu_);
    }
    return subMenu_;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    // Removed before the index is clamped, since a move within one menu shortens the list: with
    // three items, moving the first to 3 leaves two, so 3 becomes 2 and the item ends up last.
    if (item->parent_)
        item->parent_->Remove(item);
    index = std::clamp(index, 0, Count());
    QMenu* menu = SubMenu();
    QAction* before = index < Count() ? items_[index]->action_ : nullptr;
    menu->insertAction(before, item->action_);
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    if (subMenu_)
        subMenu_->removeAction(item->action_);
    item->parent_ = nullptr;
}

// Calls OnClick directly, without FireGuarded, so an exception reaches the caller.
void TMenuItem::Click() {
    if (action_->isEnabled() && OnClick)
        OnClick(this);
}

TMainMenu::TMainMenu(TForm* form, const QString& name)
    : QObject(form), form_(form), bar_(new QMenuBar(form)) {
    setObjectName(name);
    bar_->setObjectName(name + QStringLiteral("Bar"));
    // The bar has to stay a widget inside the form, which positions it and reserves its height.
    bar_->setNativeMenuBar(false);
    form->AttachMenu(this, bar_);
}

void TMainMenu::Add(TMenuItem* item) {
    // Gives the entry a menu to open even before it has children.
    item->SubMenu();
    bar_->addAction(item->action_);
    items_.push_back(item);
    // Attached again so that the form measures the bar with the new entry.
    form_->AttachMenu(this, bar_);
}

TPopupMenu::TPopupMenu(QObject* owner, const QString& name)
    : QObject(owner), root_(new TMenuItem(this, name + QStringLiteral("Root"))) {
    setObjectName(name);
    // Runs before the menu appears, so OnPopup can still change the items.
    connect(root_->SubMenu(), &QMenu::aboutToShow, this, [this] { FireGuarded(OnPopup, this); });
}

QMenu* TPopupMenu::Menu() const { return root_->SubMenu(); }

void TPopupMenu::Popup(int x, int y) { Menu()->popup(QPoint(x, y)); }

}  // namespace vcl
