/*
 * Builds the common frame of a filter dialog: a group box for the filter's controls and a strip
 * with confirm, cancel and options buttons. The option commands work on Opcoes: saving hands its
 * text to OptionStore, loading replaces it, and FormCreate empties it. Nothing here copies between
 * Opcoes and the filter's controls. Save, load and delete each build an OptionStore from CodTela()
 * and CurrentOperator(), so a change of either takes effect at the next command. Loading and
 * deleting first go through PickSavedSet, which leaves by rtl::Abort when it has no name to
 * return.
 */
#include "frm/FrmFiltroPadrao.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QMenu>

#include "ToolbarGlyphs.h"
#include "frm/Help.h"
#include "frm/OptionStore.h"
#include "rtl/Exceptions.h"
#include "vcl/Handler.h"
#include "vcl/Interaction.h"

namespace frm {

using namespace vcl;

namespace {

// The three buttons differ in `top` alone: 4, 33 and 62 leave 4 pixels between buttons 25 high,
// and the last ends at 87, inside the 92 of panBotoes.
TSpeedButton* StripButton(TPanel* strip, const char* name, int top, Glyph glyph, const char* hint) {
    auto* button = GlyphButton(strip, name, QRect(14, top, 25, 25), glyph, hint);
    // Reachable by Tab like any dialog button; a click still leaves the
    // focus in the field the person was filling.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

// Creates the controls first and binds the events last, since the handlers reach for nearly all of
// them. The QObject parents given here own the controls, so there is no matching delete.
TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget* parent, const QString& name) : TForm(parent, name) {
    SetFormStyle(fsNormal);
    SetClientSize(303, 114);

    grbFiltroPadrao = new TGroupBox(this, QStringLiteral("grbFiltroPadrao"));
    grbFiltroPadrao->SetAlign(alClient);
    panMenu = new TPanel(this, QStringLiteral("panMenu"));
    panMenu->SetWidth(55);
    panMenu->SetAlign(alRight);
    panBotoes = new TPanel(panMenu, QStringLiteral("panBotoes"));
    panBotoes->SetBevelOuter(bvNone);
    panBotoes->SetHeight(92);
    panBotoes->SetAlign(alTop);
    sbtConfirma = StripButton(panBotoes, "sbtConfirma", 4, Glyph::Confirmar, "Confirmar (Enter)");
    sbtCancelar = StripButton(panBotoes, "sbtCancelar", 33, Glyph::Cancelar, "Cancelar (Esc)");
    btfOpcoes = StripButton(panBotoes, "btfOpcoes", 62, Glyph::Opcoes, "Opções (Alt+O)");
    lblCodTela = new TLabel(panMenu, QStringLiteral("lblCodTela"));
    lblCodTela->SetAutoSize(false);
    lblCodTela->setAlignment(Qt::AlignCenter);
    {
        QFont small = lblCodTela->font();  // the code fits the narrow strip
        small.setPixelSize(10);
        lblCodTela->setFont(small);
    }
    // With the 92 of panBotoes above it this makes 108, which fits the client height of 114.
    lblCodTela->SetHeight(16);
    lblCodTela->SetAlign(alBottom);
    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));

    ppmOpcoes = new TPopupMenu(this, QStringLiteral("ppmOpcoes"));
    mnuSalvarOpcoes = new TMenuItem(this, QStringLiteral("mnuSalvarOpcoes"), QStringLiteral("&Salvar opções"));
    mnuCarregarOpcoes = new TMenuItem(this, QStringLiteral("mnuCarregarOpcoes"), QStringLiteral("&Carregar opções"));
    mnuExcluirOpcoes =
        new TMenuItem(this, QStringLiteral("mnuExcluirOpcoes"), QStringLiteral("&Excluir opções salvas"));
    for (TMenuItem* item : {mnuSalvarOpcoes, mnuCarregarOpcoes, mnuExcluirOpcoes})
        ppmOpcoes->Add(item);
    // The same commands on the filter's own context menu.
    PopupMenu1 = new TPopupMenu(this, QStringLiteral("PopupMenu1"));
    // Save and load are repeated here; deleting stays on the menu of btfOpcoes.
    mnuSalvarOpcoes1 = new TMenuItem(this, QStringLiteral("mnuSalvarOpcoes1"), QStringLiteral("&Salvar opções"));
    mnuCarregarOpcoes1 =
        new TMenuItem(this, QStringLiteral("mnuCarregarOpcoes1"), QStringLiteral("&Carregar opções"));
    PopupMenu1->Add(mnuSalvarOpcoes1);
    PopupMenu1->Add(mnuCarregarOpcoes1);
    // Without this policy Qt would not emit customContextMenuRequested. The signal gives a point
    // relative to the group box, hence the mapping to screen coordinates before the popup.
    grbFiltroPadrao->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grbFiltroPadrao, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QPoint global = grbFiltroPadrao->mapToGlobal(at);
        PopupMenu1->Popup(global.x(), global.y());
    });

    // A one-column set in memory that feeds the pick window. It gets its rows in PickSavedSet,
    // anew for each pick; the field name and the size 60 are the same as in the table built there.
    cdsCarregaOpcoes = new db::TClientDataSet(this, QStringLiteral("cdsCarregaOpcoes"));
    cdsCarregaOpcoesNMOPCAO =
        new db::TStringField(this, QStringLiteral("cdsCarregaOpcoesNMOPCAO"), *cdsCarregaOpcoes, "NMOPCAO", 60);
    cdsCarregaOpcoesNMOPCAO->SetDisplayLabel(QStringLiteral("Opções salvas"));
    dtsCarregaOpcoes = new db::TDataSource(this, QStringLiteral("dtsCarregaOpcoes"));
    dtsCarregaOpcoes->SetDataSet(cdsCarregaOpcoes);

    sbtConfirma->OnClick = [this](QObject* sender) { sbtConfirmaClick(sender); };
    sbtCancelar->OnClick = [this](QObject* sender) { sbtCancelarClick(sender); };
    btfOpcoes->OnClick = [this](QObject*) {
        // The lower left corner of the button, so the menu drops down beneath it.
        const QPoint below = btfOpcoes->mapToGlobal(QPoint(0, btfOpcoes->height()));
        ppmOpcoes->Popup(below.x(), below.y());
    };
    for (TMenuItem* item : {mnuSalvarOpcoes, mnuSalvarOpcoes1})
        item->OnClick = [this](QObject* sender) { btfSaveOpcClick(sender); };
    for (TMenuItem* item : {mnuCarregarOpcoes, mnuCarregarOpcoes1})
        item->OnClick = [this](QObject* sender) { btfLoadOpcClick(sender); };
    mnuExcluirOpcoes->OnClick = [this](QObject* sender) { btfDeleteOpcClick(sender); };

    // Esc closes without confirming, as the window's close button does.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("actCancelar"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    // The shortcut answers while the focus is in this dialog or one of its children, so other open
    // windows keep their own Esc.
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(escape);
    // The handler is called directly and not through an OnClick, hence the RunGuarded around it.
    connect(escape, &QAction::triggered, this, [this] { RunGuarded([this] { sbtCancelarClick(sbtCancelar); }); });
    BindHelpKey(this, [this] { return CodTela(); });
    auto* options = new QAction(this);
    options->setObjectName(QStringLiteral("actOpcoes"));
    options->setShortcut(QKeySequence(Qt::ALT | Qt::Key_O));
    options->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(options);
    connect(options, &QAction::triggered, btfOpcoes, [this] {
        if (btfOpcoes->isEnabled())
            btfOpcoes->click();
    });
}

// Makes Enter confirm the filter. Enter with a modifier such as Shift or Ctrl goes on to TForm;
// the keypad flag is masked out first, because the numeric keypad's Enter carries it and has to
// count as a plain one.
void TfrmFiltroPadrao::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        TForm::keyPressEvent(event);
        return;
    }
    // Controls that use Enter themselves take it before it gets here; a
    // focused button is pressed by it.
    QWidget* focus = QApplication::focusWidget();
    auto* button = qobject_cast<QAbstractButton*>(focus);
    // With the focus on sbtCancelar, Enter therefore cancels. Radio buttons and check boxes are
    // filter fields, not commands, so Enter on them falls through to the confirmation.
    if (button && !qobject_cast<QRadioButton*>(button) && !qobject_cast<QCheckBox*>(button) && isAncestorOf(button)) {
        button->click();
        return;
    }
    if (sbtConfirma->isEnabled())
        RunGuarded([this] { sbtConfirmaClick(sbtConfirma); });
}

// Puts the strip's buttons at the end of the Tab order. This waits until the dialog is shown
// because controls added by a derived constructor do not exist yet when the base constructor runs.
void TfrmFiltroPadrao::showEvent(QShowEvent* event) {
    // After the last control of the filter, wherever a derived dialog put it.
    QWidget* last = this;
    // The focus chain is a ring, so the walk ends on coming back to the dialog. Widgets inside
    // panMenu are skipped; otherwise, on a second show, `last` would be one of the buttons being
    // placed.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (!panMenu->isAncestorOf(w))
            last = w;
    if (last != this) {
        QWidget::setTabOrder(last, sbtConfirma);
        QWidget::setTabOrder(sbtConfirma, sbtCancelar);
        QWidget::setTabOrder(sbtCancelar, btfOpcoes);
    }
    TForm::showEvent(event);
}

void TfrmFiltroPadrao::FormCreate(QObject*) { Opcoes.Clear(); }

void TfrmFiltroPadrao::FormActivate(QObject*) {}

// Hiding, not freeing, keeps the object and its controls alive after closing, so the caller can
// still read the filter and show it again.
void TfrmFiltroPadrao::FormClose(QObject*, TCloseAction& action) { action = caHide; }

void TfrmFiltroPadrao::sbtConfirmaClick(QObject*) { SetModalResult(mrOk); }

// A modal dialog ends through its result, which the caller waits for. A modeless one has no such
// caller and closes by way of FormClose.
void TfrmFiltroPadrao::sbtCancelarClick(QObject*) {
    if (Modal())
        SetModalResult(mrCancel);
    else
        Close();
}

// Stores the present text of Opcoes under a name asked from the person, so Opcoes must be filled
// before this runs. Cancelling, a blank name and a refused replacement all leave by rtl::Abort, so
// code that calls this does not go on as if the set had been saved.
void TfrmFiltroPadrao::btfSaveOpcClick(QObject*) {
    Interaction& ui = CurrentInteraction();
    const auto answer = ui.AskText(QStringLiteral("Salvar opções"), QStringLiteral("Nome das opções:"), lastSetName_);
    if (!answer)
        rtl::Abort();
    const QString name = answer->trimmed();
    if (name.isEmpty()) {
        ui.ShowMessage(MessageKind::Warning, QStringLiteral("Informe o nome das opções."));
        rtl::Abort();
    }
    OptionStore store(CodTela(), CurrentOperator());
    // OptionStore::Save replaces an existing set without asking, so the question has to come
    // before it.
    if (store.Contains(name) &&
        !ui.Confirm(QStringLiteral("Já existem opções salvas com o nome \"%1\". Deseja substituí-las?").arg(name)))
        rtl::Abort();
    store.Save(name, QString::fromStdString(Opcoes.Text()));
    // Proposed as the name at the next save, so saving again under the same name takes no typing.
    lastSetName_ = name;
}

// Lets the person pick one of the saved names and returns it. No saved sets, or a cancelled pick,
// end in rtl::Abort, so callers need no check for an empty result.
QString TfrmFiltroPadrao::PickSavedSet(const QString& title) {
    Interaction& ui = CurrentInteraction();
    const QStringList names = OptionStore(CodTela(), CurrentOperator()).Names();
    if (names.isEmpty()) {
        ui.ShowMessage(MessageKind::Information, QStringLiteral("Não há opções salvas para esta tela."));
        rtl::Abort();
    }
    db::RowTable table({{"NMOPCAO", db::FieldType::String, 60}});
    // One row per name in the same order, so a row index in the window is also an index into
    // `names`.
    for (const QString& name : names)
        table.SetText(table.AppendRow(), 0, name.toStdString());
    cdsCarregaOpcoes->AssignTable(std::move(table));
    const auto row = ui.PickRow({title, dtsCarregaOpcoes});
    // The bound keeps the index below valid whatever row number comes back.
    if (!row || *row >= static_cast<std::size_t>(names.size()))
        rtl::Abort();
    return names[static_cast<qsizetype>(*row)];
}

// Replaces the whole of Opcoes; the former text is not merged. A set that can no longer be read
// after the pick aborts and leaves Opcoes as it was.
void TfrmFiltroPadrao::btfLoadOpcClick(QObject*) {
    const QString name = PickSavedSet(QStringLiteral("Carregar opções"));
    const auto text = OptionStore(CodTela(), CurrentOperator()).Load(name);
    if (!text)
        rtl::Abort();
    Opcoes.SetText(text->toStdString());
    lastSetName_ = name;
}

void TfrmFiltroPadrao::btfDeleteOpcClick(QObject*) {
    const QString name = PickSavedSet(QStringLiteral("Excluir opções salvas"));
    // Unlike a cancelled pick, a refusal here returns normally, with nothing removed.
    if (!CurrentInteraction().Confirm(QStringLiteral("Confirma a exclusão das opções \"%1\"?").arg(name)))
        return;
    OptionStore(CodTela(), CurrentOperator()).Remove(name);
}

}  // namespace frm
