/*
 * Builds the screen's components, binds their events and gives each command its default behaviour.
 * A toolbar button and its menu item share one handler, reached by a virtual call, so an override
 * serves both. The data set behind dtsPadrao drives the rest: whether it has rows decides if
 * Delete and Find are enabled, and the handlers check it again before acting. Find and F3 share
 * lastSearch_ and both end in FindNext, which moves the set to the matching row.
 */
#include "frm/FrmPadrao.h"

#include <QAction>

#include "ToolbarGlyphs.h"
#include "frm/Help.h"
#include "rtl/Exceptions.h"
#include "vcl/Handler.h"
#include "vcl/Interaction.h"
#include "vcl/SearchText.h"

namespace frm {

using namespace vcl;

namespace {

// Only the left edge varies: at top 3 and 22 high, a button ends at 25, inside the bar's height of
// 29.
TSpeedButton* ToolButton(TPanel* bar, const char* name, int left, Glyph glyph, const char* hint) {
    return GlyphButton(bar, name, QRect(left, 3, 23, 22), glyph, hint);
}

TMenuItem* Item(TForm* form, TMenuItem* menu, const char* name, const char* caption) {
    auto* item = new TMenuItem(form, QString::fromLatin1(name), QString::fromUtf8(caption));
    menu->Add(item);
    return item;
}

}  // namespace

// Runs before a derived screen's constructor, which can therefore rely on the components below
// being there to change or add to.
TfrmPadrao::TfrmPadrao(QWidget* parent, const QString& name) : TForm(parent, name) {
    SetFormStyle(fsMDIChild);
    resize(640, 400);

    mnuMenu = new TMainMenu(this, QStringLiteral("mnuMenu"));
    mnuManutencao = new TMenuItem(this, QStringLiteral("mnuManutencao"), QStringLiteral("&Manutenção"));
    mnuMenu->Add(mnuManutencao);
    mnuIncluir = Item(this, mnuManutencao, "mnuIncluir", "&Incluir");
    mnuAlterar = Item(this, mnuManutencao, "mnuAlterar", "&Alterar");
    mnuExcluir = Item(this, mnuManutencao, "mnuExcluir", "&Excluir");
    N2 = Item(this, mnuManutencao, "N2", "-");
    mnuProcurar = Item(this, mnuManutencao, "mnuProcurar", "&Procurar");
    mnuVerificar = Item(this, mnuManutencao, "mnuVerificar", "A&tualizar");
    N3 = Item(this, mnuManutencao, "N3", "-");
    mnuCancelar = Item(this, mnuManutencao, "mnuCancelar", "&Cancelar");
    mnuConfirmar = Item(this, mnuManutencao, "mnuConfirmar", "C&onfirmar");
    mnuExcluir->SetShortCut(ShortCut(VK_DELETE, ssCtrl));
    mnuProcurar->SetShortCut(ShortCut('F', ssCtrl));
    // Function keys have consecutive codes, so adding 4 to F1 gives F5.
    mnuVerificar->SetShortCut(ShortCut(VK_F1 + 4, {}));  // F5
    mnuExcluir->SetHint(QStringLiteral("Exclui o registro atual (Ctrl+Del)"));
    mnuProcurar->SetHint(QStringLiteral("Procura um texto na lista (Ctrl+F; de novo: F3)"));
    mnuVerificar->SetHint(QStringLiteral("Lê a lista de novo (F5)"));
    // The base screen edits nothing itself; a screen that does enables these.
    for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuCancelar, mnuConfirmar})
        item->SetEnabled(false);

    panMenu = new TPanel(this, QStringLiteral("panMenu"));
    panMenu->SetHeight(29);
    panMenu->SetAlign(alTop);
    // Steps of 36 leave 13 pixels between buttons 23 wide; the step of 52 from 79 to 131 sets the
    // last three apart as a group.
    sbtExcluir = ToolButton(panMenu, "sbtExcluir", 7, Glyph::Excluir, "Excluir (Ctrl+Del)");
    sbtProcurar = ToolButton(panMenu, "sbtProcurar", 43, Glyph::Procurar, "Procurar (Ctrl+F; de novo: F3)");
    sbtVerificar = ToolButton(panMenu, "sbtVerificar", 79, Glyph::Atualizar, "Atualizar (F5)");
    sbtImprimir = ToolButton(panMenu, "sbtImprimir", 131, Glyph::Imprimir, "Imprimir");
    sbtAjuda = ToolButton(panMenu, "sbtAjuda", 167, Glyph::Ajuda, "Ajuda (F1)");
    sbtFechar = ToolButton(panMenu, "sbtFechar", 203, Glyph::Fechar, "Fechar");
    sbtImprimir->SetEnabled(false);  // no report unless a screen has one
    lblCodTela = new TLabel(panMenu, QStringLiteral("lblCodTela"));
    lblCodTela->SetAutoSize(false);
    lblCodTela->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCodTela->SetWidth(80);
    lblCodTela->SetAlign(alRight);
    lblCodTela->setContentsMargins(0, 0, 6, 0);

    pgcPadrao = new TPageControl(this, QStringLiteral("pgcPadrao"));
    pgcPadrao->SetAlign(alClient);
    tshFolhaDados = new TTabSheet(pgcPadrao, QStringLiteral("tshFolhaDados"), QStringLiteral("Lista"));
    panDbgPadrao = new TPanel(tshFolhaDados, QStringLiteral("panDbgPadrao"));
    panDbgPadrao->SetBevelOuter(bvNone);
    panDbgPadrao->SetAlign(alClient);
    scbFolhaDados = new TScrollBox(panDbgPadrao, QStringLiteral("scbFolhaDados"));
    scbFolhaDados->SetAlign(alClient);
    dbgPadrao = new TDBGrid(scbFolhaDados, QStringLiteral("dbgPadrao"));
    dbgPadrao->SetAlign(alClient);
    dbgPadrao->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                          dgRowSelect | dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
    tshFormulario = new TTabSheet(pgcPadrao, QStringLiteral("tshFormulario"), QStringLiteral("Detalhe"));
    panFormulario = new TPanel(tshFormulario, QStringLiteral("panFormulario"));
    panFormulario->SetBevelOuter(bvNone);
    panFormulario->SetAlign(alClient);
    scbFormulario = new TScrollBox(panFormulario, QStringLiteral("scbFormulario"));
    scbFormulario->SetAlign(alClient);

    panNavigator = new TPanel(this, QStringLiteral("panNavigator"));
    panNavigator->SetHeight(27);
    panNavigator->SetAlign(alBottom);
    dbnPadrao = new TDBNavigator(panNavigator, QStringLiteral("dbnPadrao"));
    dbnPadrao->SetWidth(100);
    dbnPadrao->SetAlign(alRight);
    dbtNome = new TDBText(panNavigator, QStringLiteral("dbtNome"));
    dbtNome->SetBold(true);
    dbtNome->setContentsMargins(6, 0, 0, 0);
    dbtNome->SetAlign(alClient);

    // Grid, name text and navigator read this one source, so a derived screen attaches its data
    // set here and not to each control.
    dtsPadrao = new db::TDataSource(this, QStringLiteral("dtsPadrao"));
    dbgPadrao->SetDataSource(dtsPadrao);
    dbtNome->SetDataSource(dtsPadrao);
    dbnPadrao->SetDataSource(dtsPadrao);
    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));

    // Events bound by name: the virtual call reaches a derived screen's handler.
    auto bind = [this](auto* control, void (TfrmPadrao::*handler)(QObject*)) {
        control->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    bind(sbtExcluir, &TfrmPadrao::sbtExcluirClick);
    bind(mnuExcluir, &TfrmPadrao::sbtExcluirClick);
    bind(sbtProcurar, &TfrmPadrao::sbtProcurarClick);
    bind(mnuProcurar, &TfrmPadrao::sbtProcurarClick);
    bind(sbtVerificar, &TfrmPadrao::sbtVerificarClick);
    bind(mnuVerificar, &TfrmPadrao::sbtVerificarClick);
    bind(sbtImprimir, &TfrmPadrao::sbtImprimirClick);
    bind(sbtAjuda, &TfrmPadrao::sbtAjudaClick);
    bind(sbtFechar, &TfrmPadrao::sbtFecharClick);
    pgcPadrao->OnChange = [this](QObject* sender) { pgcPadraoChange(sender); };
    dbgPadrao->OnKeyDown = [this](QObject* sender, int& key, TShiftState shift) {
        dbgPadraoKeyDown(sender, key, shift);
    };
    dtsPadrao->OnStateChange = [this](db::TDataSource& source) { dtsPadraoStateChange(&source); };
    // F3 finds the last text again without asking, like Find when there is none.
    auto* findAgain = new QAction(this);
    findAgain->setObjectName(QStringLiteral("actProcurarProximo"));
    findAgain->setShortcut(QKeySequence(Qt::Key_F3));
    // F3 answers only while the focus is on this screen or a control inside it, so other open
    // screens keep their own F3.
    findAgain->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut works only once its action belongs to a widget.
    addAction(findAgain);
    connect(findAgain, &QAction::triggered, this, [this] {
        // The menu item's state serves as the test for rows, as dtsPadraoStateChange keeps it; F3
        // does nothing while Find is disabled.
        if (mnuProcurar->Enabled())
            RunGuarded([this] { ProcurarProximo(); });
    });
    // F1 as the help button, wherever the focus is on the screen.
    BindHelpKey(this, [this] {
        // Asked for when needed and not read here, because a derived screen sets its code after
        // this constructor has run. A disabled help button yields an empty code.
        if (sbtAjuda->isEnabled())
            return CodTela();
        return QString();
    });
}

void TfrmPadrao::FormCreate(QObject*) { pgcPadrao->SetActivePage(tshFolhaDados); }

void TfrmPadrao::FormClose(QObject*, TCloseAction& action) { action = caFree; }

// The two ways of not deleting differ for an override that calls this one: with no set or no rows
// rtl::Abort ends the whole command, while a declined confirmation returns normally and the
// override's next lines still run.
void TfrmPadrao::sbtExcluirClick(QObject*) {
    db::TDataSet* ds = dtsPadrao->DataSet();
    if (!ds || ds->IsEmpty()) {
        CurrentInteraction().ShowMessage(MessageKind::Information,
                                         QStringLiteral("Não há registro para excluir."));
        rtl::Abort();
    }
    if (!CurrentInteraction().Confirm(QStringLiteral("Confirma a exclusão do registro?")))
        return;
    ds->Delete();
}

// Reads no data. The virtual call also applies a derived screen's own rules for its commands, and
// the repaint goes to the viewport because that is where a scrolling view draws its cells.
void TfrmPadrao::sbtVerificarClick(QObject*) {
    dtsPadraoStateChange(dtsPadrao);
    dbgPadrao->viewport()->update();
}

// The previous text is offered as the default. Cancelling or entering only blanks leaves
// lastSearch_ alone, so F3 still repeats the earlier search; otherwise the text is kept without
// its outer blanks.
void TfrmPadrao::sbtProcurarClick(QObject*) {
    db::TDataSet* ds = dtsPadrao->DataSet();
    if (!ds || ds->IsEmpty()) {
        CurrentInteraction().ShowMessage(MessageKind::Information,
                                         QStringLiteral("Não há registros para procurar."));
        return;
    }
    const auto answer =
        CurrentInteraction().AskText(QStringLiteral("Procurar"), QStringLiteral("Texto a procurar:"), lastSearch_);
    if (!answer || answer->trimmed().isEmpty())
        return;
    lastSearch_ = answer->trimmed();
    FindNext();
}

// With nothing searched yet it goes through the virtual Find handler, so a derived screen's own
// Find is used. Without rows it returns silently, where Find would show a message.
void TfrmPadrao::ProcurarProximo() {
    if (lastSearch_.isEmpty()) {
        sbtProcurarClick(sbtProcurar);
        return;
    }
    db::TDataSet* ds = dtsPadrao->DataSet();
    if (!ds || ds->IsEmpty())
        return;
    FindNext();
}

// Callers make sure that there is a data set and that lastSearch_ is not empty. With 5 records and
// the current one 3, start is 3 and the indexes tried are 3, 4, 0, 1, 2, that is records 4, 5, 1,
// 2, 3. The current row comes last, so a sole match is found again and not reported as missing.
// With no records the loop never runs, which also keeps the modulo from dividing by zero.
void TfrmPadrao::FindNext() {
    db::TDataSet* ds = dtsPadrao->DataSet();
    // From the row after the current one, round to the current one itself.
    const std::size_t count = ds->RecordCount();
    const std::size_t start = ds->RecNo();  // 1-based: the index of the next row
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t row = (start + step) % count;
        // What the person sees: the list's columns, as they show.
        for (int column = 0; column < dbgPadrao->VisibleColumnCount(); ++column) {
            if (SearchFinds(dbgPadrao->CellText(static_cast<int>(row), column), lastSearch_)) {
                // Back from index to record number: index 4 is record 5. The set is moved only on
                // a match, so a failed search leaves the person on the same row.
                ds->SetRecNo(row + 1);
                return;
            }
        }
    }
    CurrentInteraction().ShowMessage(MessageKind::Information,
                                     QStringLiteral("\"%1\" não foi encontrado.").arg(lastSearch_));
}

// The constructor disables the print button, so this message appears only where a screen enables
// it without replacing the handler.
void TfrmPadrao::sbtImprimirClick(QObject*) {
    CurrentInteraction().ShowMessage(MessageKind::Information,
                                     QStringLiteral("Esta tela não possui relatório para impressão."));
}

void TfrmPadrao::sbtAjudaClick(QObject*) { ShowHelp(CodTela()); }

void TfrmPadrao::sbtFecharClick(QObject*) { Close(); }

// The list page gives the focus to its grid. Any other page gives it to the first usable control
// in the order of the object tree, which need not be the Tab order.
void TfrmPadrao::pgcPadraoChange(QObject*) {
    TTabSheet* page = pgcPadrao->ActivePage();
    if (!page || !page->isEnabled())
        return;
    if (page == tshFolhaDados) {
        if (dbgPadrao->isEnabled() && dbgPadrao->isVisible())
            dbgPadrao->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Controls that take the focus only by mouse lack the TabFocus bit and are passed over, as
        // are hidden and disabled ones.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Clearing the key stops the grid from acting on it. Deleting is left to the menu's Ctrl+Del,
// which asks first; Delete without Ctrl passes through.
void TfrmPadrao::dbgPadraoKeyDown(QObject*, int& key, TShiftState shift) {
    if ((key == VK_DELETE && shift.testFlag(ssCtrl)) || key == VK_INSERT)
        key = 0;
}

// A source without a data set counts as having no rows. Button and menu item must change together,
// since the F3 action looks only at mnuProcurar.
void TfrmPadrao::dtsPadraoStateChange(QObject*) {
    db::TDataSet* ds = dtsPadrao->DataSet();
    const bool rows = ds && !ds->IsEmpty();
    sbtExcluir->SetEnabled(rows);
    mnuExcluir->SetEnabled(rows);
    sbtProcurar->SetEnabled(rows);
    mnuProcurar->SetEnabled(rows);
}

}  // namespace frm
