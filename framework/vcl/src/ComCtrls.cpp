#include "vcl/ComCtrls.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTabBar>

#include "vcl/Handler.h"

namespace vcl {

TTabSheet::TTabSheet(TPageControl* pageControl, const QString& name, const QString& caption)
    : TControlOf<QWidget>(pageControl, name), pageControl_(pageControl) {
    pageControl_->AddPage(this, caption);
}

int TTabSheet::PageIndex() const { return pageControl_->indexOf(const_cast<TTabSheet*>(this)); }

QString TTabSheet::Caption() const { return pageControl_->tabText(PageIndex()); }
void TTabSheet::SetCaption(const QString& caption) { pageControl_->setTabText(PageIndex(), caption); }

bool TTabSheet::TabVisible() const { return pageControl_->isTabVisible(PageIndex()); }
void TTabSheet::SetTabVisible(bool visible) { pageControl_->setTabVisible(PageIndex(), visible); }

void TTabSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tab follows the page's own setting, so a page switched off cannot be
    // chosen by the user either.
    if (event->type() == QEvent::EnabledChange && PageIndex() >= 0)
        pageControl_->setTabEnabled(PageIndex(), Enabled());
}

TPageControl::TPageControl(QWidget* parent, const QString& name) : TControlOf<QTabWidget>(parent, name) {
    // Clicking a tab takes the focus, so leaving a panel by clicking a page
    // raises its exit.
    tabBar()->setFocusPolicy(Qt::StrongFocus);
    tabBar()->installEventFilter(this);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (!settingByCode_)
            UserSwitched(index);
    });
    const struct {
        QKeySequence keys;
        int step;
    } switches[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& s : switches) {
        auto* action = new QAction(this);
        action->setShortcut(s.keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        const int step = s.step;
        connect(action, &QAction::triggered, this, [this, step] { SwitchByKeyboard(step); });
    }
}

void TPageControl::SwitchByKeyboard(int step) {
    const int pages = count();
    for (int i = 1; i < pages; ++i) {
        const int target = ((currentIndex() + step * i) % pages + pages) % pages;
        if (!isTabEnabled(target) || !isTabVisible(target))
            continue;
        if (OnChanging) {
            bool allow = true;
            if (!RunGuarded([&] { OnChanging(this, allow); }) || !allow)
                return;
        }
        KeepFocusOffTheLeavingPage();
        setCurrentIndex(target);  // the user's switch: OnChange runs
        return;
    }
}

void TPageControl::AddPage(TTabSheet* page, const QString& caption) {
    settingByCode_ = true;
    addTab(page, caption);
    settingByCode_ = false;
}

TTabSheet* TPageControl::ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page != currentWidget())
        KeepFocusOffTheLeavingPage();
    settingByCode_ = true;
    setCurrentWidget(page);
    settingByCode_ = false;
}

void TPageControl::KeepFocusOffTheLeavingPage() {
    // Hiding a page that holds the focus makes Qt walk the focus chain, which
    // can pass through other panels of the window and raise their enter and
    // exit events. The page control's own tab bar keeps it inside.
    QWidget* focus = QApplication::focusWidget();
    if (focus && currentWidget() && currentWidget()->isAncestorOf(focus))
        tabBar()->setFocus(Qt::OtherFocusReason);
}

TTabSheet* TPageControl::Pages(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }

void TPageControl::UserSwitched(int) { FireGuarded(OnChange, this); }

bool TPageControl::eventFilter(QObject* watched, QEvent* event) {
    // OnChanging may refuse the user's switch before the tab moves.
    if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int target = tabBar()->tabAt(mouse->position().toPoint());
        if (target >= 0 && target != currentIndex() && tabBar()->isTabEnabled(target))
            KeepFocusOffTheLeavingPage();
    }
    if (watched == tabBar() && OnChanging && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int target = tabBar()->tabAt(mouse->position().toPoint());
        if (target >= 0 && target != currentIndex()) {
            bool allow = true;
            if (!RunGuarded([&] { OnChanging(this, allow); }) || !allow)
                return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

}  // namespace vcl
