/*
 * Runs forms as free windows, as children of an MDI area or as modal dialogs, together with the
 * main window that hosts the children. Forms appear through Show or BeginModal, which can both
 * lead to FormActivate; they leave through Close, where FormClose picks an action and
 * ApplyCloseAction carries it out, ending a modal run in EndModal with ModalEnded. While
 * subWindow_ is set, window state and activation go to the MDI frame and the form's own menu bar
 * stays hidden, because the main window merges the current child's menus into its bar.
 */
#include "vcl/Form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>
#include <QFontMetrics>

#include "vcl/ComCtrls.h"
#include "vcl/Handler.h"
#include "vcl/HelpKey.h"
#include "vcl/Interaction.h"
#include "vcl/Menus.h"

namespace {

bool TakesTab(const QWidget* w) {
    // A widget with a focus proxy hands the focus on, so it is not a stop itself.
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled();
}

// The control Tab moves to from `from` inside `form`, as Qt walks the chain.
QWidget* NextTabStop(QWidget* form, QWidget* from) {
    // The chain is a ring through the whole window, so the walk ends when it is back at `from`;
    // widgets outside `form` are passed over and do not end it.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (form->isAncestorOf(w) && TakesTab(w))
            return w;
    return nullptr;
}

// A form places its controls itself and has no size hint, so its frame would
// shrink to the minimum: size the frame around the form instead.
void FitFrame(QMdiSubWindow* frame, QSize content) {
    // The margins hold the frame's border and title bar: with 4 at the sides and below and 30 on
    // top, a 640x480 form gets a 648x514 frame.
    const QMargins m = frame->contentsMargins();
    frame->resize(content.width() + m.left() + m.right(), content.height() + m.top() + m.bottom());
}

}  // namespace

namespace vcl {

void SetDialogFrame(QWidget* window) {
    // Changing the flags hides a visible window, so its state is read first and restored at the
    // end.
    const bool shown = window->isVisible();
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    // Window managers cut a title longer than the frame; room for the title
    // in a frame font somewhat larger than the interface's, the window's icon
    // and its close button.
    QFont titleFont = window->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    // A title 300 pixels wide in this font needs 410: a window 400 wide grows to 410, one of 640
    // keeps its width.
    const int needed = QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) + 110;
    if (window->width() < needed)
        window->resize(needed, window->height());
    if (shown)
        window->show();
}

// The window is activated first and the control focused second. A control that has moved to
// another window, or is hidden or disabled, is left alone, and the window is still activated.
void GiveFocusBack(QWidget* window, QWidget* focus) {
    if (!window || !window->isVisible())
        return;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled() &&
        QApplication::focusWidget() != focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

// The widget itself counts, so a form yields itself; null yields null.
TForm* FormOf(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* form = qobject_cast<TForm*>(w))
            return form;
    return nullptr;
}

TForm::TForm(QWidget* parent, const QString& name) : TControlOf<QWidget>(parent, name) {
    Application();  // the focus tracker must be listening
    if (!parent)
        setWindowFlag(Qt::Window);
    // Closing must leave the object alive, since ApplyCloseAction decides between hiding,
    // minimizing and freeing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(640, 480);
}

// A form destroyed during its modal run still emits ModalEnded, so that whoever waits for the
// signal is released.
TForm::~TForm() {
    if (modal_) {
        modal_ = false;
        emit ModalEnded();
    }
}

void TForm::FormCreate(QObject*) {}
void TForm::FormActivate(QObject*) {}
void TForm::FormShow(QObject*) {}
// Leaves the action as it came, so Close goes on with its default.
void TForm::FormClose(QObject*, TCloseAction&) {}

void TForm::DoCreate() { FormCreate(this); }

// TMainMenu calls this when it is created and again after each added entry, because the bar's
// height hint may change with its contents.
void TForm::AttachMenu(TMainMenu* menu, QMenuBar* bar) {
    menu_ = menu;
    menuBar_ = bar;
    PlaceMenuBar();
}

void TForm::PlaceMenuBar() {
    if (!menuBar_)
        return;
    // A free window puts the bar along its top edge and reserves that height; an MDI child hides
    // it and reserves 0. The property is set before Realign, so the new value is in place when the
    // controls are laid out.
    const bool own = !subWindow_;
    menuBar_->setVisible(own);
    const int height = own ? menuBar_->sizeHint().height() : 0;
    if (own)
        menuBar_->setGeometry(0, 0, width(), height);
    setProperty("vclReservedTop", height);
    Realign(this);
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the bar, so its width has to follow the form by hand.
    if (menuBar_ && !subWindow_)
        menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
    Realign(this);
}

void TForm::SetClientSize(int width, int height) {
    // The size asked for leaves out the menu bar: 400x300 with a visible bar 22 high makes the
    // form 400x322.
    const int menu = menuBar_ && !subWindow_ ? menuBar_->sizeHint().height() : 0;
    resize(width, height + menu);
    if (subWindow_) {
        // sizeHint answers with designSize_, so it has to change together with the frame.
        designSize_ = size();
        FitFrame(subWindow_, designSize_);
    }
}

QSize TForm::sizeHint() const { return designSize_.isValid() ? designSize_ : size(); }

// The widget that carries the window state: the MDI frame for a child, the form itself otherwise.
QWidget* TForm::Frame() const {
    if (subWindow_)
        return subWindow_.data();
    return const_cast<TForm*>(this);
}

TWindowState TForm::WindowState() const {
    const auto state = Frame()->windowState();
    // Qt can hold both bits at once, and then minimized wins.
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    // Remembered so that Show can apply it again once a child has its frame.
    pendingState_ = state;
    QWidget* frame = Frame();
    // Just these two bits are replaced; others, such as the active bit, are carried over.
    Qt::WindowStates qt = frame->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == wsMinimized)
        qt |= Qt::WindowMinimized;
    else if (state == wsMaximized)
        qt |= Qt::WindowMaximized;
    frame->setWindowState(qt);
}

QWidget* TForm::ActiveControl() const {
    if (activeControl_)
        return activeControl_.data();
    // Qt remembers this widget even while another window is active.
    return focusWidget();
}

void TForm::Show() {
    bool attached = false;
    // A child gets its frame the first time it is shown. Without a main form it is shown as a free
    // window, and the next Show tries again.
    if (formStyle_ == fsMDIChild && !subWindow_) {
        if (TMdiMainForm* main = Application().MainForm()) {
            // Taken before addSubWindow, which may resize the form.
            designSize_ = size();
            subWindow_ = main->MdiArea()->addSubWindow(this);
            attached = true;
            // The window decides itself whether it is hidden or disposed of.
            subWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
            PlaceMenuBar();
        }
    }
    // Read before anything is shown: calling Show on a form already on screen brings it forward
    // without running FormActivate again.
    const bool wasHidden = Frame()->isHidden() || isHidden();
    if (subWindow_) {
        QWidget::show();
        subWindow_->show();
        // Fitted on the first showing only, so a size the person gave the frame later is kept.
        if (attached)
            FitFrame(subWindow_, designSize_);
        // pendingState_ is the last state set through SetWindowState, not what the person did to
        // the frame. Skipping wsNormal leaves a frame maximized by hand as it is.
        if (pendingState_ != wsNormal)
            SetWindowState(pendingState_);
        subWindow_->mdiArea()->setActiveSubWindow(subWindow_);
    } else {
        QWidget::show();
        raise();
        activateWindow();
    }
    if (wasHidden)
        ActivateShown();
}

void TForm::ActivateShown() {
    // The focus is placed first, so FormActivate can still move it.
    if (activeControl_ && activeControl_->isEnabled())
        activeControl_->setFocus(Qt::OtherFocusReason);
    RunGuarded([this] { FormActivate(this); });
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and must not run FormShow again.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(this); });
}

void TForm::Hide() {
    // Both are hidden, frame and form, and Show checks both to tell whether the form was away.
    if (subWindow_)
        subWindow_->hide();
    QWidget::hide();
}

void TForm::BringToFront() {
    if (subWindow_ && subWindow_->mdiArea())
        subWindow_->mdiArea()->setActiveSubWindow(subWindow_);
    else {
        raise();
        activateWindow();
    }
}

// The current Interaction runs the dialog and supplies the result returned here.
int TForm::ShowModal() {
    modalResult_ = mrNone;
    return CurrentInteraction().RunModal(*this);
}

void TForm::BeginModal() {
    // Read before this form activates itself, because CenterOverOpener and EndModal need the
    // window that was active earlier.
    activeBeforeModal_ = QApplication::activeWindow();
    modalResult_ = mrNone;
    modal_ = true;
    // May widen the window, so it comes before centring, which works from the frame's size.
    SetDialogFrame(this);
    // Qt applies a change of modality when the window is next shown, so it must be set before
    // show().
    setWindowModality(Qt::ApplicationModal);
    CenterOverOpener();
    QWidget::show();
    raise();
    activateWindow();
    QApplication::setActiveWindow(this);  // now, not when the window system gets round to it
    ActivateShown();
}

void TForm::CenterOverOpener() {
    // Like any dialog: centred over the window that opened it, until the
    // person moves it somewhere else.
    if (testAttribute(Qt::WA_Moved))
        return;
    // The earlier window may be gone or be this very form; the main form then stands in, and
    // without one the position is left alone.
    QWidget* opener = activeBeforeModal_ ? activeBeforeModal_->window() : nullptr;
    if (!opener || opener == this)
        opener = Application().MainForm();
    if (!opener)
        return;
    QRect area(QPoint(), frameGeometry().size());
    // A 400x300 dialog over an opener centred at (960, 540) gets its top left corner at about
    // (760, 390).
    area.moveCenter(opener->frameGeometry().center());
    move(area.topLeft());
}

void TForm::EndModal() {
    // ApplyCloseAction calls this for non-modal forms too, and for them it does nothing.
    if (!modal_)
        return;
    // Cleared first, so neither a nested call nor the destructor emits ModalEnded a second time.
    modal_ = false;
    // Closing with the title bar button sets no result, so it counts as a cancel.
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    setWindowModality(Qt::NonModal);
    // The window that opened the dialog gets the keyboard back, as with any
    // dialog; without it no window would be active afterwards.
    if (QWidget* previous = activeBeforeModal_.data(); previous && previous != this && previous->isVisible()) {
        previous->activateWindow();
        QApplication::setActiveWindow(previous);
    }
    // Sent last, so that receivers find the result settled and the previous window active.
    emit ModalEnded();
}

// On a modal form any result but mrNone also closes it, though FormClose can refuse with caNone,
// which sets the result back to mrNone. Called from inside FormClose it just replaces the result,
// because Close does not nest.
void TForm::SetModalResult(int result) {
    modalResult_ = result;
    if (result != mrNone && modal_)
        Close();
}

void TForm::Close() {
    if (closing_)
        return;
    closing_ = true;
    // Clears the flag on exceptions too; otherwise a FormClose that throws would leave a form that
    // can never be closed.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};
    // The default FormClose may change: a child minimizes, while a modal or free form hides.
    TCloseAction action = (formStyle_ == fsMDIChild && !modal_) ? caMinimize : caHide;
    FormClose(this, action);
    ApplyCloseAction(action);
}

void TForm::ApplyCloseAction(TCloseAction action) {
    switch (action) {
        case caNone:
            // The close was refused, so the dialog runs on and must not keep the result that asked
            // for it.
            if (modal_)
                modalResult_ = mrNone;
            return;
        case caHide:
            Hide();
            EndModal();
            return;
        case caMinimize:
            // A minimized modal form would go on blocking the other windows, so it is hidden and
            // ended like caHide.
            if (modal_) {
                Hide();
                EndModal();
            } else {
                SetWindowState(wsMinimized);
            }
            return;
        case caFree:
            Hide();
            EndModal();
            Release();
            return;
    }
}

// Deletion waits for the event loop, because Close still writes closing_ on its way out. The frame
// is the form's parent and takes the form with it.
void TForm::Release() {
    if (subWindow_)
        subWindow_->deleteLater();
    else
        deleteLater();
}

void TForm::closeEvent(QCloseEvent* event) {
    // The close action decides; Qt is never left to hide or delete on its own.
    event->ignore();
    // If FormClose throws, RunGuarded reports the failure and the form stays open.
    if (!closing_)
        RunGuarded([this] { Close(); });
}

bool TForm::event(QEvent* event) {
    // A form can be told it became active after it was hidden, which would leave the keyboard in a
    // window nobody sees. The focus then goes to the dialog's opener or, failing that, to the main
    // form.
    if (event->type() == QEvent::WindowActivate && isWindow() && !isVisible()) {
        QPointer<QWidget> back = activeBeforeModal_ ? activeBeforeModal_.data() : Application().MainForm();
        if (back && back != this)
            QTimer::singleShot(0, back, [back] {
                // By the time the timer fires another visible window may be active, and it keeps
                // the focus.
                const QWidget* active = QApplication::activeWindow();
                if (back && (!active || !active->isVisible()))
                    GiveFocusBack(back, back->focusWidget());
            });
    }
    return TControlOf<QWidget>::event(event);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries the keypad modifier, so that one is masked out; with
    // Shift, Ctrl or Alt the key is not plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (modal_ && plain && event->key() == Qt::Key_Escape) {
        RunGuarded([this] { SetModalResult(mrCancel); });
        return;
    }
    if (modal_ && plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // A focused button of this form wins over the default one.
        if (!button || !isAncestorOf(button))
            for (QPushButton* b : findChildren<QPushButton*>())
                if (b->isDefault())
                    button = b;
        if (button && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
    }
    TControlOf<QWidget>::keyPressEvent(event);
}

// Tab from outside a page control would stop at its tab bar; this goes straight to the first stop
// on the current page. Backward moves and moves that start inside the page control stay with Qt.
bool TForm::focusNextPrevChild(bool next) {
    QWidget* from = QApplication::focusWidget();
    QWidget* to = next && from && isAncestorOf(from) ? NextTabStop(this, from) : nullptr;
    auto* pages = to ? qobject_cast<TPageControl*>(to->parentWidget()) : nullptr;
    if (pages && to == static_cast<QWidget*>(pages->tabBar()) && !pages->isAncestorOf(from) && pages->currentWidget()) {
        QWidget* page = pages->currentWidget();
        // Ends where the chain leaves the page control. A page without any stop falls through to
        // Qt, which then focuses the tab bar.
        for (QWidget* w = to->nextInFocusChain(); w && w != to && pages->isAncestorOf(w); w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && TakesTab(w)) {
                w->setFocus(Qt::TabFocusReason);
                return true;
            }
    }
    return TControlOf<QWidget>::focusNextPrevChild(next);
}

TMdiMainForm::TMdiMainForm(QWidget* parent, const QString& name)
    : QMainWindow(parent), area_(new QMdiArea(this)) {
    setObjectName(name);
    area_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(area_);
    // Qt also emits this when no child is active any more, so the menus of the last child are
    // cleared away as well.
    connect(area_, &QMdiArea::subWindowActivated, this, [this] { MergeChildMenus(); });
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("actMenu"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, &TMdiMainForm::OpenMenuBar);
}

// The work area outlives this object's members while the window goes.
TMdiMainForm::~TMdiMainForm() { disconnect(area_, nullptr, this, nullptr); }

// The merged menus are taken out first: MergeChildMenus returns early when the list is unchanged
// and would leave them at the old place.
void TMdiMainForm::SetChildMenusBefore(QAction* action) {
    childMenusBefore_ = action;
    for (auto& merged : merged_)
        if (merged)
            menuBar()->removeAction(merged);
    merged_.clear();
    MergeChildMenus();
}

void TMdiMainForm::MergeChildMenus() {
    // The current child stays current while a dialog or the help has the
    // keyboard, so its menus stay too.
    QMdiSubWindow* sub = area_->currentSubWindow();
    // A hidden child counts as none, so its menus leave the bar.
    TForm* child = sub && !sub->isHidden() ? qobject_cast<TForm*>(sub->widget()) : nullptr;
    std::vector<QAction*> wanted;
    if (child && child->Menu())
        for (int i = 0; i < child->Menu()->Count(); ++i)
            wanted.push_back(child->Menu()->Items(i)->Action());
    // Actions deleted with their form have already left the bar; their null entries must go before
    // the comparison and the removal below.
    std::erase_if(merged_, [](const QPointer<QAction>& a) { return !a; });
    // Order counts too: the same two menus the other way round cause a rebuild.
    if (std::equal(wanted.begin(), wanted.end(), merged_.begin(), merged_.end(),
                   [](QAction* a, const QPointer<QAction>& b) { return a == b.data(); }))
        return;
    QMenuBar* bar = menuBar();
    for (auto& merged : merged_)
        bar->removeAction(merged);
    merged_.clear();
    // Without a usable anchor `before` is null, and insertAction then appends at the end.
    QAction* before = childMenusBefore_ && bar->actions().contains(childMenusBefore_) ? childMenusBefore_.data()
                                                                                      : nullptr;
    for (QAction* action : wanted) {
        bar->insertAction(before, action);
        merged_.emplace_back(action);
    }
}

void TMdiMainForm::closeEvent(QCloseEvent* event) {
    bool close = true;
    // Without a query the window closes; a query that throws counts as a refusal.
    if (OnCloseQuery && !RunGuarded([&] { close = OnCloseQuery(); }))
        close = false;
    if (!close) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMdiMainForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // Without a topic the key goes on to the base class.
        if (const QString topic = HelpTopicAround(this); !topic.isEmpty()) {
            RunGuarded([&] { RequestHelp(topic); });
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TMdiMainForm::OpenMenuBar() {
    QMenuBar* bar = menuBar();
    if (!bar->isVisible())
        return;
    for (QAction* action : bar->actions())
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            bar->setActiveAction(action);
            return;
        }
}

// Sub-windows that hold something other than a TForm are left out.
std::vector<TForm*> TMdiMainForm::MDIChildren() const {
    std::vector<TForm*> forms;
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (auto* form = qobject_cast<TForm*>(sub->widget()))
            forms.push_back(form);
    return forms;
}

TForm* TMdiMainForm::ActiveMDIChild() const {
    // Null while a window outside the area is active, unlike currentSubWindow, which
    // MergeChildMenus uses.
    if (QMdiSubWindow* sub = area_->activeSubWindow())
        return qobject_cast<TForm*>(sub->widget());
    return nullptr;
}

}  // namespace vcl
