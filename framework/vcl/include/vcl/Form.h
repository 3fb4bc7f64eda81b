#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "vcl/Application.h"
#include "vcl/Control.h"
#include "vcl/Types.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

namespace vcl {

class TMainMenu;

// A window: a child of the multiple-document main window (fsMDIChild, when
// the application has one) or a top-level window, shown modally through the
// Interaction seam. Built in two phases (see CreateForm): the constructors
// build the component tree, then FormCreate runs on the finished object, so a
// derived window's handlers are the ones that run.
class TForm : public TControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr, const QString& name = {});
    ~TForm() override;

    // --- handlers a window replaces by overriding ----------------------
    virtual void FormCreate(QObject* sender);
    // Runs once each time the window is shown (Show, ShowModal).
    virtual void FormActivate(QObject* sender);
    virtual void FormShow(QObject* sender);
    // `action` arrives as the default for the window (caHide; caMinimize
    // for a multiple-document child) and may be changed.
    virtual void FormClose(QObject* sender, TCloseAction& action);

    // --- properties ------------------------------------------------------
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style) { formStyle_ = style; }
    void SetClientSize(int width, int height);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TMainMenu* Menu() const { return menu_; }
    // The frame around the window while it is a multiple-document child.
    QMdiSubWindow* SubWindow() const { return subWindow_; }
    // The control that gets the focus when the window is shown.
    void SetActiveControl(QWidget* control) { activeControl_ = control; }
    QWidget* ActiveControl() const;

    // --- showing and closing ----------------------------------------------
    void Show();
    void Hide();
    // Shows the window modally (through the Interaction seam) and returns its
    // modal result once it has closed.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    // Setting a result other than mrNone closes a modally shown window.
    void SetModalResult(int result);
    bool Modal() const { return modal_; }
    // Runs FormClose and then does what the close action says. Failures raised
    // by FormClose propagate to the caller and leave the window as it was.
    void Close();
    // Disposes of the window once the current event has been handled.
    void Release();
    void BringToFront();

    // --- the modal protocol the Interaction implementations follow ----------
    // Makes the window modal, shows it and raises its activation.
    void BeginModal();
signals:
    void ModalEnded();

public:
    // The focus tracker's memory of this window: the widget last seen focused.
    QPointer<QWidget> lastFocus;

    // Two-phase creation support: runs FormCreate on the finished object.
    void DoCreate();

    // The designed size, which the multiple-document frame is fitted around.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A window manager may activate a dialog that has just closed (its focus
    // event comes late): the keyboard goes back to the window under it.
    bool event(QEvent* event) override;
    // A window shown modally takes the keys of any dialog: Esc leaves it,
    // cancelled; Enter presses the focused push button, else the default one.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab from outside a page control goes into its active page (the list),
    // not onto its tabs; Shift+Tab from the page reaches the tabs.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TMainMenu;
    void AttachMenu(TMainMenu* menu, QMenuBar* bar);
    // The window's own menu bar shows unless the main window's bar shows its
    // menus (inside the multiple-document main window).
    void PlaceMenuBar();
    void ApplyCloseAction(TCloseAction action);
    void EndModal();
    void CenterOverOpener();
    QWidget* Frame() const;
    void ActivateShown();

    TFormStyle formStyle_ = fsNormal;
    TMainMenu* menu_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QPointer<QMdiSubWindow> subWindow_;
    QPointer<QWidget> activeControl_;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool closing_ = false;
    TWindowState pendingState_ = wsNormal;
    QSize designSize_;
    QPointer<QWidget> activeBeforeModal_;
};

// The multiple-document main window of the host: children open inside its
// work area. The busy indicator of the desktop appears over it.
//
// The menus of the current child show in the main window's bar, among its
// own, so the keyboard reaches them all from one bar: Alt and the access
// letter, F10 (the bar's first menu), then the arrows.
class TMdiMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMdiMainForm(QWidget* parent = nullptr, const QString& name = QStringLiteral("frmPrincipal"));
    ~TMdiMainForm() override;
    QMdiArea* MdiArea() const { return area_; }
    std::vector<TForm*> MDIChildren() const;
    TForm* ActiveMDIChild() const;
    // The child's menus go before `action` of the bar (null: after the rest).
    void SetChildMenusBefore(QAction* action);
    // F10: opens the bar's first menu.
    void OpenMenuBar();

    // Asked before the window closes (its close button, a quit command):
    // false keeps it open. A failure keeps it open too, once shown.
    std::function<bool()> OnCloseQuery;

protected:
    void closeEvent(QCloseEvent* event) override;
    // F1 where no screen has the keyboard: the main window's own help.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MergeChildMenus();

    QMdiArea* area_;
    QPointer<QAction> childMenusBefore_;
    std::vector<QPointer<QAction>> merged_;
};

// Creates a window in two phases: constructs it (every constructor of the
// chain builds its components), then runs FormCreate on the complete object.
// `owner` disposes of it: the application object (Application()), another
// QObject, or nobody (null). A failure in FormCreate disposes of the window
// and propagates.
template <class F, class... Args>
F* CreateForm(QObject* owner, Args&&... args) {
    static_assert(std::is_base_of_v<TForm, F>);
    F* form = new F(std::forward<Args>(args)...);
    try {
        form->DoCreate();
    } catch (...) {
        delete form;
        throw;
    }
    if (owner == &Application())
        Application().AdoptForm(form);
    else if (owner)
        QObject::connect(owner, &QObject::destroyed, form, [form] { delete form; });
    return form;
}

// Makes `window` a dialog frame: title and close button, neither minimise nor
// maximise, and at least as wide as its title needs.
void SetDialogFrame(QWidget* window);

// Makes `window` active again with `focus` (one of its controls) focused,
// whether or not a window manager activates anything; nothing when the
// window is gone or hidden.
void GiveFocusBack(QWidget* window, QWidget* focus);

// The window that holds `widget` (nearest TForm), or null.
TForm* FormOf(const QWidget* widget);

}  // namespace vcl
