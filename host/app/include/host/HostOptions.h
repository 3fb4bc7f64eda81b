#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "sql/ConnectionSettings.h"

namespace host {

// What the login window starts with, and what an automatic login uses.
struct LoginDetails {
    // One server, or a list "host:port,host:port" tried in order (entries
    // without a port take serverPort).
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 7420;
    QString operatorCode;
    QString password;  // only ever from a file or the environment; never saved
    sql::ConnectionSettings database;
};

// Settings of one run of the host, from the command line, then the
// environment, then what the last login left in the user's settings.
struct HostOptions {
    LoginDetails login;
    bool autoLogin = false;
    QString openCode;      // screen to open right after login
    QString modulesFile;   // registry of screen codes; empty: modules.ini next to the binary
    QString modulesDir;    // overrides the registry's modules folder
    QString settingsFile;  // where the last login is kept; empty: the user's settings
    bool showHelp = false;
    bool showVersion = false;
};

// `arguments` includes the program name first. Throws rtl::Exception with a
// message for the user on an unknown option, a bad value, an unreadable
// password file, or a password given on the command line. `loadSaved` reads
// what the last login left in the given settings file (see HostSettings);
// the environment and the command line override it.
using SavedLoginReader = std::function<LoginDetails(const QString& settingsFile)>;
HostOptions ParseHostOptions(const QStringList& arguments, const SavedLoginReader& loadSaved);

// "HOST:PORT" (or "[v6]:PORT"), or a list "HOST:PORT,HOST:PORT" kept whole
// in `host` with the first port in `port`; throws rtl::Exception when
// malformed.
void ParseServerAddress(const QString& text, QString& host, int& port);

QString HostUsage();

}  // namespace host
