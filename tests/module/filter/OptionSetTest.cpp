// Saving and loading option sets carries the working client list.
#include "FilterDialogTest.h"
#include "frm/OptionStore.h"

namespace filtertest {
namespace {

using OptionSetTest = FilterDialogTest;

std::optional<QString> StoredSet(const QString& name) {
    return frm::OptionStore(QStringLiteral("REC22001"), frm::CurrentOperator()).Load(name);
}

TEST_F(OptionSetTest, TheWorkingListGoesIntoTheSetAndComesBack) {
    const std::vector<std::string> codes = ClientCodes();
    ASSERT_GE(codes.size(), 3u);
    const std::string picked = Join({codes[1], codes[2]});
    // Saved sets are listed by name: "com lista" first, "sem lista" second.
    Open("01", [&](TfrmFiltroRenego& d) {
        Click(d.rbtClieLista);
        ui.QueuePickRows(std::vector<std::size_t>{1, 2});
        Press(d.btnPesqClie);
        ASSERT_EQ(d.stClientes, picked);
        ui.QueueText(QStringLiteral("com lista"));
        Choose(d.mnuSalvarOpcoes);
        EXPECT_EQ(d.Opcoes.Value("stCliente"), picked);

        Click(d.rbtCliTodos);
        ui.QueueText(QStringLiteral("sem lista"));
        Choose(d.mnuSalvarOpcoes);
        EXPECT_FALSE(d.Opcoes.IndexOfName("stCliente").has_value()) << "an empty list leaves no entry";

        // Loading under "Todos" takes the list all the same.
        ui.QueuePickRow(0);
        Choose(d.mnuCarregarOpcoes);
        EXPECT_EQ(d.stClientes, picked);
        EXPECT_TRUE(d.rbtCliTodos->Checked());

        // A load the person cancels keeps the list.
        ui.QueuePickRow(std::nullopt);
        Choose(d.mnuCarregarOpcoes);
        EXPECT_EQ(d.stClientes, picked);

        // A set without the entry empties it.
        ui.QueuePickRow(1);
        Choose(d.mnuCarregarOpcoes);
        EXPECT_EQ(d.stClientes, "");

        // Turning "Lista" on empties a loaded list.
        ui.QueuePickRow(0);
        Choose(d.mnuCarregarOpcoes);
        ASSERT_EQ(d.stClientes, picked);
        Click(d.rbtClieLista);
        EXPECT_EQ(d.stClientes, "");
    });
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(ui.PendingAnswers(), 0u);

    const auto withList = StoredSet(QStringLiteral("com lista"));
    const auto withoutList = StoredSet(QStringLiteral("sem lista"));
    ASSERT_TRUE(withList && withoutList);
    EXPECT_TRUE(withList->contains(QString::fromStdString("stCliente=" + picked))) << withList->toStdString();
    EXPECT_FALSE(withoutList->contains(QStringLiteral("stCliente"), Qt::CaseInsensitive))
        << withoutList->toStdString();
}

}  // namespace
}  // namespace filtertest
