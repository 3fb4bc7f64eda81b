#pragma once
// Choosing a command from the history screen's "Manutenção" menu with the
// mouse, as the person does.
#include <QMenu>
#include <QMenuBar>

#include "ModuleFixture.h"

namespace moduletest {

inline void ChooseFromMenu(TfrmRenegociacao& screen, vcl::TMenuItem* item) {
    // Inside the main window the screen's menus show in the main window's bar.
    vcl::TMdiMainForm* main = vcl::Application().MainForm();
    QMenuBar* bar = screen.SubWindow() && main ? main->menuBar() : screen.mnuMenu->MenuBar();
    ASSERT_TRUE(bar->actions().contains(screen.mnuManutencao->Action()));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(screen.mnuManutencao->Action()).center());
    QMenu* menu = screen.mnuManutencao->SubMenu();
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item->Action()).center());
    FlushEvents();
}

}  // namespace moduletest
