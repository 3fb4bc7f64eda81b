#pragma once
#include <QTabWidget>
#include <vector>

#include "vcl/Control.h"
#include "vcl/Types.h"

namespace vcl {

class TPageControl;

// One page of a page control. Switching a page off (SetEnabled(false))
// disables its tab and every control on it.
class TTabSheet : public TControlOf<QWidget> {
    Q_OBJECT
public:
    TTabSheet(TPageControl* pageControl, const QString& name = {}, const QString& caption = {});
    TPageControl* PageControl() const { return pageControl_; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    int PageIndex() const;
    bool TabVisible() const;
    void SetTabVisible(bool visible);

protected:
    void changeEvent(QEvent* event) override;

private:
    TPageControl* pageControl_;
};

// Pages with tabs. OnChange runs when the user switches pages, not when code
// sets the active page. Ctrl+Tab and Ctrl+PgDn go to the next enabled page,
// Ctrl+Shift+Tab and Ctrl+PgUp to the previous one, wherever the focus is
// inside the control (a grid on the page does not get these keys).
class TPageControl : public TControlOf<QTabWidget> {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent, const QString& name = {});
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return currentIndex(); }
    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const;

    TNotifyEvent OnChange;
    // Runs before the user's switch; setting `allow` to false keeps the page.
    std::function<void(QObject* sender, bool& allow)> OnChanging;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* page, const QString& caption);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void UserSwitched(int index);
    void SwitchByKeyboard(int step);
    void KeepFocusOffTheLeavingPage();

    bool settingByCode_ = false;
};

}  // namespace vcl
