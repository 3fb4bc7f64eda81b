#include "vcl/Application.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QFont>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "vcl/Form.h"
#include "vcl/Handler.h"

namespace vcl {
namespace {

TApplication* g_application = nullptr;

void DestroyAtExit() {
    if (g_application)
        g_application->DestroyOwnedForms();
}

// The chain of event-carrying controls from `widget` up to, not including,
// its window.
std::vector<QWidget*> FocusChain(QWidget* widget, const TForm* form) {
    std::vector<QWidget*> chain;
    for (QWidget* w = widget; w && w != form; w = w->parentWidget())
        chain.push_back(w);
    return chain;
}

bool Contains(const std::vector<QWidget*>& chain, QWidget* w) {
    return std::find(chain.begin(), chain.end(), w) != chain.end();
}

}  // namespace

TApplication::TApplication() {
    SetApplicationLocale();
    AttachToQt();
}

void TApplication::AttachToQt() {
    if (attached_ || !qApp)
        return;
    attached_ = true;
    connect(qApp, &QApplication::focusChanged, this, &TApplication::OnFocusChanged);
    qApp->installEventFilter(this);
    qAddPostRoutine(DestroyAtExit);
    // Lives as long as the QApplication; forms go first (post routine).
    setParent(qApp);
}

TApplication::~TApplication() = default;

TApplication& Application() {
    if (!g_application) {
        g_application = new TApplication();
        QObject::connect(g_application, &QObject::destroyed, [] { g_application = nullptr; });
    }
    g_application->AttachToQt();
    return *g_application;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the focus-in before it reports the change: keep its reason.
    if (event->type() == QEvent::FocusIn)
        lastFocusReason_ = static_cast<QFocusEvent*>(event)->reason();
    return QObject::eventFilter(watched, event);
}

void TApplication::SetMainForm(TMdiMainForm* form) { mainForm_ = form; }


void TApplication::AdoptForm(TForm* form) {
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [](const auto& p) { return p.isNull(); }),
                 owned_.end());
    owned_.emplace_back(form);
}

std::vector<TForm*> TApplication::OwnedForms() const {
    std::vector<TForm*> forms;
    for (const auto& p : owned_)
        if (p)
            forms.push_back(p.data());
    return forms;
}

void TApplication::DestroyOwnedForms() {
    auto owned = std::move(owned_);
    owned_.clear();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        delete it->data();
}

void TApplication::ProcessMessages() { QApplication::processEvents(); }

// Focus enter/exit, per window. The new focus widget is compared with the one
// last seen in the same window; focus moving to another window leaves both
// windows' memories alone, so going to a dialog and back is neither exit nor
// enter. The memory is updated before any event runs, because handlers move
// the focus; when one does, the nested change takes over and the rest of this
// one is dropped.
//
// Only a real move counts. The focus passing through a window that is being
// hidden and shown again (maximising, restoring) lands on hidden controls and
// is ignored; the focus Qt hands out when a window is activated or a menu or
// modal window closes goes back to the control the window last had.
void TApplication::OnFocusChanged(QWidget*, QWidget* now) {
    if (!now)
        return;
    QPointer<TForm> form = FormOf(now);
    if (!form)
        return;
    if (!now->isVisible()) {
        // Left where Qt put it, the focus would sit in a control the window
        // does not know it is in (restoring a maximised window puts it in
        // the first field): once shown again it goes back to the last one.
        QTimer::singleShot(0, form, [form] {
            QWidget* focus = QApplication::focusWidget();
            QWidget* last = form->lastFocus;
            if (focus && last && focus != last && form->isAncestorOf(focus) && last->isVisible() &&
                last->isEnabled() && last->focusPolicy() != Qt::NoFocus)
                last->setFocus(Qt::ActiveWindowFocusReason);
        });
        return;
    }
    QPointer<QWidget> previous = form->lastFocus;
    if (previous == now)
        return;
    if (previous && FormOf(previous) != form)
        previous = nullptr;  // moved to another window since: not this window's any more
    const int reason = lastFocusReason_;
    if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
         reason == Qt::MenuBarFocusReason) &&
        previous && previous->isVisible() && previous->isEnabled() && previous->focusPolicy() != Qt::NoFocus) {
        previous->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    form->lastFocus = now;

    const auto before = previous ? FocusChain(previous, form) : std::vector<QWidget*>{};
    const auto after = FocusChain(now, form);
    std::vector<QPointer<QWidget>> exits, enters;
    for (QWidget* w : before)  // innermost first
        if (!Contains(after, w))
            exits.emplace_back(w);
    for (auto it = after.rbegin(); it != after.rend(); ++it)  // outermost first
        if (!Contains(before, *it))
            enters.emplace_back(*it);

    auto raise = [&](QWidget* w, bool enter) {
        auto* events = dynamic_cast<TWinControlEvents*>(w);
        if (!events)
            return true;
        const TNotifyEvent& handler = enter ? events->OnEnter : events->OnExit;
        if (!handler)
            return true;
        const bool ok = RunGuarded([&] { handler(w); });
        // A failure abandons the move; a handler that moved the focus has
        // started a transition of its own.
        return ok && form && form->lastFocus == now;
    };
    for (const auto& w : exits)
        if (w && !raise(w, false))
            return;
    for (const auto& w : enters)
        if (w && !raise(w, true))
            return;
}

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    switch (cursor) {
        case crDefault: break;
        case crHourGlass: QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); break;
        case crArrow: QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); break;
        case crHandPoint: QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor)); break;
    }
}

std::vector<TForm*> TScreen::Forms() const {
    std::vector<TForm*> forms;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<TForm*>(w))
            forms.push_back(f);
    return forms;
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

void SetApplicationLocale(const QString& name) {
    QString chosen = name;
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("REC_LOCALE");
    if (chosen.isEmpty())
        chosen = QStringLiteral("pt_BR");
    QLocale::setDefault(QLocale(chosen));
}

void SetApplicationFont(int pointSize) {
    // The screens place their controls in pixels, measured for a compact
    // 8-point interface font; larger system fonts cut captions and columns.
    int size = pointSize;
    if (size < 0) {
        bool ok = false;
        const int configured = qEnvironmentVariableIntValue("REC_UI_FONT_SIZE", &ok);
        size = ok ? configured : 8;
    }
    if (size <= 0)
        return;  // keep the system's font
    QFont font = QApplication::font();
    font.setPointSize(size);
    QApplication::setFont(font);
}

}  // namespace vcl
