/*
 * Checks that a file is replaced as a whole or not at all. TReplacementFile is used in the order
 * Create, Write, Commit; the new content goes to a temporary file in the target's folder, and
 * destruction without Commit removes it. Each test starts from a folder whose only file holds old
 * content.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include "lib/ReplacementFile.h"
#include "support/TempDir.h"

namespace {

// A file that cannot be opened gives a marker text, so a missing file does not compare equal to an
// empty one.
QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(não existe)");
}

QStringList Entries(const support::TempDir& folder) {
    // Hidden entries are included so that a leftover temporary file shows even if its name starts
    // with a dot.
    return QDir(QString::fromStdString(folder.Path().string())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

class ReplacementFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = QString::fromStdString((folder / "lista.csv").string());
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    support::TempDir folder;
    QString target;
};

TEST_F(ReplacementFileTest, CommittedTheNewContentReplacesTheOldAndNothingElseIsLeft) {
    // A fixed mask makes the expected mode independent of who runs the test: 0666 without the bits
    // of 027 is 0640.
    const mode_t mask = ::umask(027);
    {
        lib::TReplacementFile file(target);
        ASSERT_TRUE(file.Create()) << file.Error().toStdString();
        ASSERT_TRUE(file.Write("novo conteúdo"));
        EXPECT_EQ(Content(target), "anterior");  // nothing shows until it is whole
        ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
    }
    ::umask(mask);
    EXPECT_EQ(Content(target), "novo conteúdo");
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("lista.csv")});
    // As readable as any file the person saves under that mask, not private.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ReplacementFileTest, NotCommittedTheOldFileStaysAndTheTemporaryGoes) {
    {
        lib::TReplacementFile file(target);
        ASSERT_TRUE(file.Create());
        ASSERT_TRUE(file.Write("pela metade"));
        // The old file and the temporary one, side by side until the block ends.
        EXPECT_EQ(Entries(folder).size(), 2);
    }
    EXPECT_EQ(Content(target), "anterior");
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("lista.csv")});
}

TEST_F(ReplacementFileTest, AFolderThatDoesNotExistIsRefusedWithItsReason) {
    lib::TReplacementFile file(QString::fromStdString((folder / "nao-existe" / "lista.csv").string()));
    EXPECT_FALSE(file.Create());
    EXPECT_FALSE(file.Error().isEmpty());
    // After a failed Create the later steps return false as well, so a caller may test only the
    // last one.
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("lista.csv")});
}

TEST(WriteFailureMessage, NamesTheFileTheReasonAndWhatToDo) {
    EXPECT_EQ(lib::WriteFailureMessage(QStringLiteral("/proc/lista.xlsx"), QStringLiteral("Permissão negada")),
              QStringLiteral("Não foi possível gravar o arquivo \"/proc/lista.xlsx\": Permissão negada. Nenhum arquivo "
                             "foi gravado; escolha uma pasta com permissão de escrita e espaço livre."));
}

}  // namespace
