// The screen's export and report commands on big lists, as a person runs
// them: the file chosen, the list written off the UI thread under the
// progress window, the message at the end; meanwhile a window asks to be
// painted every 10 ms and counts the paints it gets. The list is made up
// here (its accounts already fetched): CSV and XLSX of 98,000
// renegotiations, the PDF statement of 1,000. Rounds interleave the three;
// times are medians, the paint rate the worst run's.
// Goals: CSV <= 1 s, XLSX <= 3 s, PDF <= 2 s; >= 5 paints a second in every
// run. --check exits non-zero on a miss.
//   bench_export [--check] [--rounds N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ExportBookMaker.h"
#include "ExportCommand.h"
#include "Goals.h"
#include "PaintMeter.h"
#include "Placement.h"
#include "ReportCommand.h"
#include "ReportDocument.h"
#include "vcl/testing/ScriptedInteraction.h"

namespace {

constexpr std::size_t kListRows = 98'000;
constexpr std::size_t kStatementRows = 1'000;

struct Run {
    double seconds = 0;
    double paintsPerSecond = 0;
    double longestGapMs = 0;
    std::optional<std::string> failure;  // what went wrong, when it did
};

struct Command {
    const char* name;
    double goalSeconds;
    std::function<std::optional<std::string>(const QString& path)> run;  // a failure, or nothing
    QString fileName;
    std::vector<Run> runs;
};

Run Measure(bench::PaintMeter& meter, Command& command, const QString& path) {
    QFile::remove(path);
    QApplication::processEvents();
    meter.Start();
    QElapsedTimer clock;
    clock.start();
    Run run;
    run.failure = command.run(path);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.paintsPerSecond = double(meter.Paints()) / run.seconds;
    run.longestGapMs = meter.LongestGapMs();
    if (!run.failure && QFileInfo(path).size() == 0) run.failure = "no file written";
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What the person was told, when it was not the export's success.
std::optional<std::string> Unexpected(const vcl::ScriptedInteraction& ui, const QString& success) {
    if (!ui.Errors().isEmpty()) return ui.Errors().join(QLatin1Char('\n')).toStdString();
    if (!success.isEmpty() && !ui.Texts(vcl::MessageKind::Information).join(QLatin1Char('\n')).contains(success))
        return "no message of success";
    return std::nullopt;
}

int RoundsFrom(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) return std::max(1, std::atoi(argv[i + 1]));
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = bench::TakeCheckFlag(argc, argv);
    const int rounds = RoundsFrom(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A desktop of two CPUs: the UI thread and the writer each have one.
    const bench::CpuSet cpus = bench::AllowedCpus();
    const bench::CpuSet desktop(cpus.end() - std::min<std::ptrdiff_t>(2, std::ptrdiff_t(cpus.size())), cpus.end());
    bench::PinThisThread(desktop);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }

    const TExportBook list = bench::MadeUpList(kListRows);
    const TExportBook statementList = bench::MadeUpList(kStatementRows);
    vcl::ScriptedInteraction ui;
    bench::PaintMeter meter;
    meter.show();

    const QString done = QStringLiteral("Exportação concluída: %1 linha(s)").arg(kListRows);
    std::vector<Command> commands;
    const auto exportCommand = [&](const char* name, double goal, const char* file) {
        commands.push_back({name, goal, nullptr, QString::fromLatin1(file), {}});
    };
    exportCommand("csv 98000 rows", 1.0, "lista.csv");
    exportCommand("xlsx 98000 rows", 3.0, "lista.xlsx");
    commands.push_back({"pdf statement 1000 rows", 2.0, nullptr, QStringLiteral("extrato.pdf"), {}});

    std::optional<TExportBook> ready;  // the list as the collection hands it over, copied outside the clock
    for (Command* c : {&commands[0], &commands[1]})
        c->run = [&](const QString& path) -> std::optional<std::string> {
            ui.ClearRecord();
            ui.QueueSaveFileName(path);
            SaveExport(&meter, QStringLiteral("lista.xlsx"), [&ready] { return std::move(ready); });
            return Unexpected(ui, done);
        };
    commands[2].run = [&](const QString& path) -> std::optional<std::string> {
        ui.ClearRecord();
        qr::TReportBody head;
        head.AddTitle(QStringLiteral("Extrato de renegociação")).AddParagraph(QStringLiteral("Lista de renegociações"));
        SaveReportPdf(&meter, ListReport(head, statementList), path, true);
        if (auto failure = Unexpected(ui, QString())) return failure;
        QFile pdf(path);
        if (!pdf.open(QIODevice::ReadOnly) || pdf.read(5) != "%PDF-") return "the file is no PDF";
        return std::nullopt;
    };

    std::printf("desktop on CPUs %s; %d round(s)\n", bench::Describe(desktop).c_str(), rounds);
    for (int round = 0; round < rounds; ++round)
        for (Command& c : commands) {
            ready = list;
            const Run run = Measure(meter, c, QDir(folder.path()).filePath(c.fileName));
            std::printf("round %d, %-24s %7.3f s, %5.1f paints/s, longest time without a paint %6.1f ms%s%s\n",
                        round + 1, c.name, run.seconds, run.paintsPerSecond, run.longestGapMs,
                        run.failure ? ", FAILED: " : "", run.failure ? run.failure->c_str() : "");
            c.runs.push_back(run);
        }

    bench::Goals goals;
    for (const Command& c : commands) {
        const auto failed = std::find_if(c.runs.begin(), c.runs.end(), [](const Run& r) { return r.failure; });
        if (failed != c.runs.end()) {
            goals.Missing(c.name, *failed->failure);
            continue;
        }
        std::vector<double> seconds;
        double worstRate = 1e9;
        for (const Run& r : c.runs) {
            seconds.push_back(r.seconds);
            worstRate = std::min(worstRate, r.paintsPerSecond);
        }
        goals.AtMost(std::string(c.name) + " seconds (median)", Median(seconds), c.goalSeconds, "s");
        goals.AtLeast(std::string(c.name) + " paints_per_second (worst round)", worstRate, 5.0, "/s");
    }
    return goals.Finish(check);
}
