// Server lists as the settings write them, and the Portuguese sentences for
// servers and databases that cannot be reached.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/ReachError.h"
#include "net/ServerList.h"
#include "sql/EngineFailure.h"

namespace {

// Each list is parsed and then written back, so one comparison covers both directions and shows
// the normal form.
TEST(ServerList, EntriesTakeTheDefaultPortUnlessTheyNameOne) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Blanks around entries go and an empty entry between two others is skipped. A bare "::1" is
    // written back in brackets, because its own colons could not be told from the one before the
    // port.
    for (const Case& c : {Case{"a", "a:7420"}, Case{"a:1,b", "a:1,b:7420"}, Case{" a:1 , b:2 ", "a:1,b:2"},
                          Case{"[::1]:9,::1", "[::1]:9,[::1]:7420"}, Case{"a,,b", "a:7420,b:7420"}}) {
        EXPECT_EQ(net::ServerListText(net::ParseServerList(c.text, 7420)), c.written) << c.text;
    }
    // A list with no entry at all is an error, although a single empty entry is not. Ports must
    // lie within 1 to 65535, so 0 and 70000 fail, as does a port without a host.
    for (const char* bad : {"", " , ", "a:", "a:0", "a:70000", "a:x", "[::1", "[::1]x", "a b:1", ":7420"})
        EXPECT_THROW(net::ParseServerList(bad, 7420), rtl::ENetError) << bad;
    // Without a default, every entry must name its port.
    EXPECT_THROW(net::ParseServerList("a:1,b", 0), rtl::ENetError);
}

TEST(ReachMessages, ServersThatFailAlikeShareOneSentenceAndNoSystemTextAppears) {
    using net::ReachFault;
    // The two refusals are not neighbours, so servers must be grouped by fault over the whole
    // list. The 5000 of the time-out is in milliseconds and is read out as 5 seconds.
    const std::string m = net::DescribeReachFailures({{ReachFault::Refused, "a:1", 0, 111},
                                                      {ReachFault::Timeout, "b:2", 5000, 0},
                                                      {ReachFault::Refused, "c:3", 0, 111},
                                                      {ReachFault::NotFound, "d:4", 0, 0}});
    EXPECT_NE(m.find("Os servidores de aplicação a:1 e c:3 recusaram a conexão"), std::string::npos) << m;
    EXPECT_NE(m.find("O servidor de aplicação b:2 não respondeu em 5 segundos"), std::string::npos) << m;
    EXPECT_NE(m.find("O nome do servidor de aplicação d:4 não foi encontrado"), std::string::npos) << m;
    // Each sentence once: count the sentence ends against distinct sentences.
    std::vector<std::string> sentences;
    // Cuts the message at each full stop followed by a blank, then moves on by 2 to pass both
    // characters. Stops inside a server name are not followed by a blank and do not cut.
    for (std::size_t start = 0, end; (end = m.find(". ", start)) != std::string::npos; start = end + 2)
        sentences.push_back(m.substr(start, end - start));
    // adjacent_find sees only equal neighbours, so sorting must come first to bring repeated
    // sentences together.
    std::sort(sentences.begin(), sentences.end());
    EXPECT_EQ(std::adjacent_find(sentences.begin(), sentences.end()), sentences.end()) << m;
    // Pieces of the usual English system texts, which must not leak into the Portuguese message.
    for (const char* english : {"refused", "Connection", "timed out", "Name or service"})
        EXPECT_EQ(m.find(english), std::string::npos) << m;
    // Every fault has its own sentence, naming the server.
    for (auto f : {ReachFault::NotFound, ReachFault::Refused, ReachFault::Timeout, ReachFault::Unreachable,
                   ReachFault::Closed, ReachFault::ShuttingDown, ReachFault::Other}) {
        const std::string s = net::ReachSentence({f, "srv:7", 1000, 5});
        EXPECT_NE(s.find("srv:7"), std::string::npos) << s;
        EXPECT_NE(s.find("verifique"), std::string::npos) << s;
        // The program's name is for support: in the details, not in what the person reads.
        EXPECT_EQ(s.find("rec-server"), std::string::npos) << s;
        // The exception is built from the same failure, so its message must equal the sentence;
        // what support needs goes into the details.
        const net::EReachError e({f, "srv:7", 1000, 5});
        EXPECT_EQ(e.Message(), s);
        EXPECT_NE(e.Details().find("rec-server"), std::string::npos) << e.Details();
    }
}

TEST(EngineFailure, WhatTheUserCanActOnIsSaidInPortugueseTheRestKeepsTheDriverText) {
    // The sentences take host, port, user and path from these settings, so the values here must
    // match those in the expected texts below.
    sql::ConnectionSettings s;
    s.engine = sql::Engine::Firebird;
    s.host = QStringLiteral("db1");
    s.port = 3050;
    s.user = QStringLiteral("TERMINAL1");
    s.path = QStringLiteral("/srv/rec.fdb");
    struct Case {
        const char* driver;
        const char* expected;
    };
    // The driver's text decides which sentence is used, and gives the table name in the first
    // case. What the driver leaves out, such as the user who lacks the permission, comes from the
    // settings.
    for (const Case& c :
         {Case{"no permission for SELECT access to TABLE EMPRESA Unable to execute query",
               "O usuário TERMINAL1 do banco de dados não tem permissão para ler a tabela EMPRESA"},
          Case{"Unable to complete network request to host \"db1\". Failed to establish a connection.",
               "O servidor Firebird db1:3050 não respondeu"},
          Case{"Your user name and password are not defined. Ask your database administrator",
               "O servidor Firebird db1:3050 recusou o usuário TERMINAL1"},
          Case{"I/O error during \"open\" operation for file \"/srv/rec.fdb\" Error while trying to open file",
               "O banco /srv/rec.fdb não foi encontrado no servidor Firebird db1:3050"},
          Case{"Error reading data from the connection. connection shutdown",
               "A conexão com o servidor Firebird db1:3050 caiu"}}) {
        const QString m = sql::DescribeEngineFailure(QString::fromUtf8(c.driver), &s);
        // Only the opening is fixed. What follows may be reworded as long as it still tells the
        // user to check something, which the next test looks for.
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.expected))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("verifique")) || m.contains(QStringLiteral("confira")))
            << m.toStdString();
    }
    // An update conflict is matched on by the server: it keeps the driver's words.
    EXPECT_EQ(sql::EngineFailureMessage(QStringLiteral("Falha"), QStringLiteral("update conflicts with concurrent update")),
              "Falha: update conflicts with concurrent update");
}

}  // namespace
