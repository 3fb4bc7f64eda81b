/*
 * The login dialog: it shows a LoginDetails in its fields, reads them back and hands the result to
 * the attempt function given by its creator. The dialog does not know how to log in; an attempt
 * that throws is a refusal and leaves the window open for another try, and one that returns closes
 * it as accepted. The database fields sit on two stacked pages, one for a file and one for a
 * server, and the chosen engine decides which is shown and read. Settings without a field are
 * carried along unseen, so they survive the round trip.
 */
#include "host/LoginWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/SystemName.h"
#include "sql/EngineDialect.h"
#include "vcl/Handler.h"
#include "vcl/HelpKey.h"

namespace host {
namespace {

// The range keeps Details within valid ports without a check of its own, and pulls a value set
// from outside to the nearest end: 0 becomes 1. Without group separators 8080 is not shown as
// "8.080".
QSpinBox* PortBox(QWidget* parent, const QString& name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(1, 65535);
    box->setGroupSeparatorShown(false);
    return box;
}

QLineEdit* Edit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

}  // namespace

// `attempt` is called once per click on "Entrar" and must throw to refuse. The fields are filled
// last, after the widgets, layouts and connections that SetDetails relies on exist.
LoginWindow::LoginWindow(const LoginDetails& initial, Attempt attempt, QWidget* parent)
    : QDialog(parent), attempt_(std::move(attempt)) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(SystemName() + QStringLiteral(" - Entrar"));

    auto* grbServidor = new QGroupBox(QStringLiteral("Servidor de aplicação"), this);
    grbServidor->setObjectName(QStringLiteral("grbServidor"));
    edtServidor_ = Edit(grbServidor, QStringLiteral("edtServidor"));
    spnPorta_ = PortBox(grbServidor, QStringLiteral("spnPorta"));
    edtOperador_ = Edit(grbServidor, QStringLiteral("edtOperador"));
    edtSenha_ = Edit(grbServidor, QStringLiteral("edtSenha"));
    edtSenha_->setEchoMode(QLineEdit::Password);
    auto* serverForm = new QFormLayout(grbServidor);
    auto* address = new QHBoxLayout;
    address->addWidget(edtServidor_, 1);
    address->addWidget(new QLabel(QStringLiteral("Porta:"), grbServidor));
    address->addWidget(spnPorta_);
    edtServidor_->setToolTip(QStringLiteral("Um ou mais servidores, tentados em ordem: HOST[:PORTA],HOST[:PORTA]; "
                                            "sem porta vale a do campo Porta."));
    serverForm->addRow(QStringLiteral("Endereço:"), address);
    serverForm->addRow(QStringLiteral("Operador:"), edtOperador_);
    serverForm->addRow(QStringLiteral("Senha:"), edtSenha_);

    auto* grbBanco = new QGroupBox(QStringLiteral("Banco de dados"), this);
    grbBanco->setObjectName(QStringLiteral("grbBanco"));
    cmbBanco_ = new QComboBox(grbBanco);
    cmbBanco_->setObjectName(QStringLiteral("cmbBanco"));
    // The title is what the person sees and the name is kept as the item's data. Choosing and
    // finding an engine both go by the name, so the titles and their order can change freely.
    for (const sql::EngineDialect* dialect : sql::AllDialects())
        cmbBanco_->addItem(dialect->Title(), QString::fromLatin1(dialect->Name()));
    pgsBanco_ = new QStackedWidget(grbBanco);

    filePage_ = new QWidget(pgsBanco_);
    edtArquivo_ = Edit(filePage_, QStringLiteral("edtArquivo"));
    auto* btnArquivo = new QToolButton(filePage_);
    btnArquivo->setObjectName(QStringLiteral("btnArquivo"));
    btnArquivo->setText(QStringLiteral("..."));
    btnArquivo->setToolTip(QStringLiteral("Procurar arquivo"));
    auto* fileForm = new QFormLayout(filePage_);
    fileForm->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtArquivo_, 1);
    fileRow->addWidget(btnArquivo);
    fileForm->addRow(QStringLiteral("Arquivo:"), fileRow);
    // Pages are shown by pointer, not by index, so the order in which they are added does not
    // matter.
    pgsBanco_->addWidget(filePage_);

    serverPage_ = new QWidget(pgsBanco_);
    edtFbServidor_ = Edit(serverPage_, QStringLiteral("edtFbServidor"));
    spnFbPorta_ = PortBox(serverPage_, QStringLiteral("spnFbPorta"));
    edtFbBanco_ = Edit(serverPage_, QStringLiteral("edtFbBanco"));
    edtFbUsuario_ = Edit(serverPage_, QStringLiteral("edtFbUsuario"));
    edtFbSenha_ = Edit(serverPage_, QStringLiteral("edtFbSenha"));
    edtFbSenha_->setEchoMode(QLineEdit::Password);
    auto* databaseServerForm = new QFormLayout(serverPage_);
    databaseServerForm->setContentsMargins(0, 0, 0, 0);
    auto* fbAddress = new QHBoxLayout;
    fbAddress->addWidget(edtFbServidor_, 1);
    fbAddress->addWidget(new QLabel(QStringLiteral("Porta:"), serverPage_));
    fbAddress->addWidget(spnFbPorta_);
    databaseServerForm->addRow(QStringLiteral("Servidor:"), fbAddress);
    databaseServerForm->addRow(QStringLiteral("Banco:"), edtFbBanco_);
    databaseServerForm->addRow(QStringLiteral("Usuário:"), edtFbUsuario_);
    databaseServerForm->addRow(QStringLiteral("Senha:"), edtFbSenha_);
    pgsBanco_->addWidget(serverPage_);

    auto* bankForm = new QFormLayout(grbBanco);
    bankForm->addRow(QStringLiteral("Tipo:"), cmbBanco_);
    bankForm->addRow(pgsBanco_);

    auto* buttons = new QDialogButtonBox(this);
    btnEntrar_ = buttons->addButton(QStringLiteral("Entrar"), QDialogButtonBox::AcceptRole);
    btnEntrar_->setObjectName(QStringLiteral("btnEntrar"));
    // Enter in a field then tries the login.
    btnEntrar_->setDefault(true);
    auto* btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // The database is for whoever installs the desktop: out of sight unless asked for.
    btnDetalhes_ = buttons->addButton(QStringLiteral("&Detalhes"), QDialogButtonBox::ActionRole);
    btnDetalhes_->setObjectName(QStringLiteral("btnDetalhes"));
    btnDetalhes_->setCheckable(true);
    // Buttons in a dialog normally become the default when they get the focus, and Enter would
    // then fold the details instead of logging in.
    btnDetalhes_->setAutoDefault(false);

    lblAviso_ = new QLabel(this);
    lblAviso_->setObjectName(QStringLiteral("lblAviso"));
    lblAviso_->setWordWrap(true);
    // Hidden until SetNotice has something to say, so it takes no room at the top.
    lblAviso_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAviso_);
    layout->addWidget(grbServidor);
    layout->addWidget(grbBanco);
    layout->addWidget(buttons);
    setMinimumWidth(460);

    connect(cmbBanco_, &QComboBox::currentIndexChanged, this, [this] { EngineChanged(); });
    // Runs only when the state really changes, which is why SetDetails also sets the visibility
    // itself. The window is resized so that it shrinks again when the box is folded.
    connect(btnDetalhes_, &QPushButton::toggled, this, [this, grbBanco](bool shown) {
        grbBanco->setVisible(shown);
        adjustSize();
    });
    // Guarded because an exception must not pass through Qt's signal handling.
    connect(btnArquivo, &QToolButton::clicked, this, [this] { vcl::RunGuarded([this] { BrowseDatabase(); }); });
    // Tied to the click and not to the dialog's accept, so that only a successful attempt closes
    // the window.
    connect(btnEntrar_, &QPushButton::clicked, this, [this] { TryLogin(); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    SetDetails(initial);
    vcl::BindHelpKey(this, [] { return QStringLiteral("entrar"); });
}

// Reads the name stored with the current item, so the list has to be filled before this is called.
const sql::EngineDialect& LoginWindow::ChosenEngine() const {
    return sql::DialectOf(sql::ParseEngine(cmbBanco_->currentData().toString()));
}

// Shows the page that fits the engine and resizes the window around it. It changes no text, so
// what was typed on the other page is still there when the person switches back.
void LoginWindow::EngineChanged() {
    QWidget* current = ChosenEngine().IsFileDatabase() ? filePage_ : serverPage_;
    pgsBanco_->setCurrentWidget(current);
    // Only the page on show takes room, so the window fits the fields it shows.
    for (int i = 0; i < pgsBanco_->count(); ++i) {
        // A stacked widget asks for the room of its largest page, but leaves out those whose
        // policy is Ignored.
        const auto policy = pgsBanco_->widget(i) == current ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        pgsBanco_->widget(i)->setSizePolicy(policy, policy);
    }
    // From the inside out: the window's size is worked out from that of the stack.
    pgsBanco_->adjustSize();
    adjustSize();
}

void LoginWindow::BrowseDatabase() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Banco de dados SQLite"),
                                                      edtArquivo_->text(),
                                                      QStringLiteral("Banco SQLite (*.db *.sqlite);;Todos (*)"));
    // Cancelling gives an empty name, and the field then keeps what it had.
    if (!file.isEmpty()) edtArquivo_->setText(file);
}

// Replaces what is in the fields, including anything typed, and leaves the cursor in the field the
// person most likely needs next.
void LoginWindow::SetDetails(const LoginDetails& d) {
    edtServidor_->setText(d.serverHost);
    spnPorta_->setValue(d.serverPort);
    edtOperador_->setText(d.operatorCode);
    edtSenha_->setText(d.password);
    const auto& db = d.database;
    // Kept whole for the settings that have no field here, such as the role; Details starts from
    // this copy.
    hiddenDatabase_ = db;
    const sql::EngineDialect& engine = sql::DialectOf(db);
    cmbBanco_->setCurrentIndex(cmbBanco_->findData(QString::fromLatin1(engine.Name())));
    // Called directly because the combo box signals only a change: if the wanted engine was
    // already selected, nothing else would put the right page on show.
    EngineChanged();
    // `path` means a file for one kind of engine and a database name for the other, so it fills
    // the field of its own page and the other page's is cleared.
    edtArquivo_->setText(engine.IsFileDatabase() ? db.path : QString());
    edtFbServidor_->setText(db.host);
    spnFbPorta_->setValue(db.port);
    edtFbBanco_->setText(engine.IsFileDatabase() ? QString() : db.path);
    edtFbUsuario_->setText(db.user);
    edtFbSenha_->setText(db.password);

    // The database shows by itself only while its settings are incomplete.
    btnDetalhes_->setChecked(db.path.isEmpty() || (!sql::DialectOf(db).IsFileDatabase() && db.host.isEmpty()));
    // Set by hand as well, because unchecking a button that is already unchecked sends no signal:
    // with complete settings on a new window, the box would otherwise stay visible.
    findChild<QGroupBox*>(QStringLiteral("grbBanco"))->setVisible(btnDetalhes_->isChecked());

    // Start where something is still missing.
    QWidget* first = edtServidor_;
    // No server leads to the server field, a server without an operator to the operator, and with
    // both known the password gets the cursor, even if one was filled in.
    if (!d.serverHost.isEmpty()) first = d.operatorCode.isEmpty() ? edtOperador_ : edtSenha_;
    first->setFocus();
}

// Texts are trimmed except the passwords, where a space at either end may be meant.
LoginDetails LoginWindow::Details() const {
    LoginDetails d;
    d.serverHost = edtServidor_->text().trimmed();
    d.serverPort = spnPorta_->value();
    d.operatorCode = edtOperador_->text().trimmed();
    d.password = edtSenha_->text();
    auto& db = d.database;
    // The page on show then overwrites only its own settings. With a file engine, host, port, user
    // and password stay as SetDetails received them, whatever was typed on the hidden page.
    db = hiddenDatabase_;
    const sql::EngineDialect& engine = ChosenEngine();
    db.engine = engine.GetEngine();
    if (engine.IsFileDatabase()) {
        db.path = edtArquivo_->text().trimmed();
    } else {
        db.path = edtFbBanco_->text().trimmed();
        db.host = edtFbServidor_->text().trimmed();
        db.port = spnFbPorta_->value();
        db.user = edtFbUsuario_->text().trimmed();
        db.password = edtFbSenha_->text();
    }
    return d;
}

// The disabled field keeps its text, so Details still returns this operator. The focus moves to
// the password because a disabled field cannot hold it. Call it after SetDetails, which chooses a
// focus of its own.
void LoginWindow::LockOperator() {
    // Greyed, so it does not look as if typing there would change it.
    edtOperador_->setEnabled(false);
    edtSenha_->setFocus();
}

// An empty text removes the notice and gives its room back.
void LoginWindow::SetNotice(const QString& text) {
    lblAviso_->setText(text);
    lblAviso_->setVisible(!text.isEmpty());
}

// The fields are read once, before the attempt, so what is tried is what was on show at the click.
// RunGuarded turns an exception into false, and the result tells a caller that starts the login
// without a click whether it worked.
bool LoginWindow::TryLogin() {
    const LoginDetails details = Details();
    const bool ok = vcl::RunGuarded([&] { attempt_(details); });
    if (ok) {
        accept();
    } else {
        // Selected so that typing replaces the refused password at once; the other fields stay as
        // they were.
        edtSenha_->selectAll();
        edtSenha_->setFocus();
    }
    return ok;
}

}  // namespace host
