#pragma once
// Choosing a command from the history screen's "Manutenção" menu with the
// mouse, as the person does.
#include <QMenu>
#include <QMenuBar>

#include "ModuleFixture.h"

namespace moduletest {

inline void ChooseFromMenu(TfrmRenegociacao& screen, vcl::TMenuItem* item) {
    QMenuBar* bar = screen.mnuMenu->MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(screen.mnuManutencao->Action()).center());
    QMenu* menu = screen.mnuManutencao->SubMenu();
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item->Action()).center());
    FlushEvents();
}

}  // namespace moduletest
