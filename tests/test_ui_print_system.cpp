// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The window's Print through the platform's real print path: a private CUPS
// server of the test's own (configuration, spool, logs and socket in a
// temporary folder) with a queue that writes each job as a PDF file there.
// The print dialog is answered by the scripted dialogs, which pick that queue.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FakeDialogs.h"
#include "WindowDriver.h"
#include "report/PrinterReport.h"
#include "ui/Dialogs.h"
#include "ui/QtDialogs.h"

using namespace kst;

namespace {

// Runs the window's Print and the real print dialog against a CUPS server started for this run,
// then reads the resulting PDF back with the poppler tools. main starts the server and sets
// CUPS_SERVER before it creates the QApplication, and the test slots reach the server through a
// global pointer. Jobs on the accepting queue end in one output file, which is removed before each
// test so that its return shows a new job. When the server cannot be set up, the reason is kept in
// a global string and the tests are skipped rather than failed.
constexpr const char* kQueue = "kst99-report";
// A second queue, set to refuse every job (cupsreject).
constexpr const char* kRejectingQueue = "kst99-rejecting";

// A PostScript printer description that takes PDF and passes it on as PDF:
// the jobs go through the server's own PDF filter to the queue's file.
constexpr const char* kQueueDescription = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KST99PDF.PPD"
*Manufacturer: "KST99"
*Product: "(KST99 PDF file)"
*ModelName: "KST99 PDF file"
*ShortNickName: "KST99 PDF file"
*NickName: "KST99 PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
)ppd";

// Comparing the count also catches a short write and the -1 that write() gives on an error. An
// existing file is replaced.
bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// cupsd in the foreground, everything it writes under one temporary folder,
// listening only on a socket there. Stopped by its own process id.
class PrivatePrintServer {
public:
    // Starts the server and adds the queue; false, with the reason, when it cannot.
    bool Start(QString& why) {
        // Given a list of folders, findExecutable looks there and not in PATH, so these tools are
        // found in /usr/sbin or not at all.
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
        const QString lpadmin =
            QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin")});
        if (cupsd.isEmpty() || lpadmin.isEmpty()) {
            why = QStringLiteral("cupsd or lpadmin is not installed (Debian packages cups-daemon, cups-client)");
            return false;
        }
        // The queue takes application/vnd.cups-pdf, and this filter makes that type from the PDF
        // an application sends. Checking for it here turns a job that could not be converted into
        // a skip with a clear reason.
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/filter/pdftopdf"))) {
            why = QStringLiteral("the PDF filter of CUPS is not installed (Debian package cups-filters)");
            return false;
        }
        if (!dir_.isValid()) {
            why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString d = dir_.path();
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "out"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        // Set before the configuration is written and before the wait below, which both use it.
        // Socket() is empty until then.
        socket_ = d + QStringLiteral("/cups.sock");
        // Listening on this socket alone keeps the server clear of a system CUPS and its port.
        // Authentication is off and the policy open so that lpadmin and cupsreject below work
        // without a password or root.
        const QByteArray conf = "Listen " + QFile::encodeName(socket_) +
                                "\nLogLevel debug\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        const QByteArray root = QFile::encodeName(d);
        // CUPS refuses file: devices unless FileDevice is on, and both queues write to a file. The
        // remaining entries move the spool, cache, state and logs away from the system folders,
        // which an ordinary user could not write to.
        const QByteArray files = "FileDevice Yes\nServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " +
                                 root + "/cache\nStateDir " + root + "/state\nTempDir " + root + "/tmp\nAccessLog " +
                                 root + "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " + root +
                                 "/log/page_log\nPrintcap " + root + "/printcap\n";
        if (!WriteText(d + QStringLiteral("/cupsd.conf"), conf) ||
            !WriteText(d + QStringLiteral("/cups-files.conf"), files) ||
            !WriteText(d + QStringLiteral("/kst99.ppd"), kQueueDescription)) {
            why = QStringLiteral("the server's configuration could not be written");
            return false;
        }
        // Puts cupsd's error output into the same stream, so that readAll() below can show it as
        // the reason.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd does not detach, so the QProcess stays the parent of the real server and
        // can see it end and stop it. -c and -s name the two configuration files just written.
        server_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
        if (!server_.waitForStarted(10000)) {
            why = QStringLiteral("cupsd did not start: ") + server_.errorString();
            return false;
        }
        // The wait ends when the socket appears or when cupsd has ended, so a bad configuration
        // does not cost the full 15 seconds. The state is tested again because the end of the wait
        // alone does not tell the two apart.
        if (!QTest::qWaitFor([&] { return QFile::exists(socket_) || server_.state() != QProcess::Running; }, 15000) ||
            server_.state() != QProcess::Running) {
            why =
                QStringLiteral("cupsd ended or opened no socket: ") + QString::fromLocal8Bit(server_.readAll()) + Log();
            return false;
        }
        QProcess admin;
        admin.setProcessChannelMode(QProcess::MergedChannels);
        // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept
        // jobs, before it it would ask for encryption.
        admin.start(lpadmin, {QStringLiteral("-h"), socket_, QStringLiteral("-p"), QString::fromLatin1(kQueue),
                              QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("file://") + OutputFile(),
                              QStringLiteral("-P"), d + QStringLiteral("/kst99.ppd")});
        // waitForFinished is false on a timeout and when the program could not be started, so the
        // exit code counts only for a run that ended. The same QProcess can then serve the next
        // command.
        if (!admin.waitForFinished(30000) || admin.exitCode() != 0) {
            why = QStringLiteral("lpadmin could not add the queue: ") + QString::fromLocal8Bit(admin.readAll());
            return false;
        }
        // Set up like the first queue but with a file of its own, so a job that got through in
        // spite of the refusal would show there.
        admin.start(lpadmin, {QStringLiteral("-h"), socket_, QStringLiteral("-p"), QString::fromLatin1(kRejectingQueue),
                              QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("file://") + RejectedFile(),
                              QStringLiteral("-P"), d + QStringLiteral("/kst99.ppd")});
        if (!admin.waitForFinished(30000) || admin.exitCode() != 0) {
            why =
                QStringLiteral("lpadmin could not add the rejecting queue: ") + QString::fromLocal8Bit(admin.readAll());
            return false;
        }
        const QString reject =
            QStandardPaths::findExecutable(QStringLiteral("cupsreject"), {QStringLiteral("/usr/sbin")});
        // Closes the queue to new jobs while it stays listed, so a program can still pick it. The
        // text after -r is the reason CUPS stores with the queue.
        admin.start(reject, {QStringLiteral("-h"), socket_, QStringLiteral("-r"), QStringLiteral("closed for the test"),
                             QString::fromLatin1(kRejectingQueue)});
        if (reject.isEmpty() || !admin.waitForFinished(30000) || admin.exitCode() != 0) {
            why = QStringLiteral("cupsreject could not close the queue: ") + QString::fromLocal8Bit(admin.readAll());
            return false;
        }
        return true;
    }
    // Asks cupsd to end and gives it 10 seconds before killing it. Nothing is done when Start()
    // failed before the server ran. This body runs while dir_ still exists, so the server does not
    // lose its folder while it shuts down.
    ~PrivatePrintServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();  // its own process id only
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    QString Socket() const { return socket_; }
    QString OutputFile() const { return dir_.path() + QStringLiteral("/out/job.pdf"); }
    QString RejectedFile() const { return dir_.path() + QStringLiteral("/out/rejected.pdf"); }
    // The jobs the server has taken, done or not, as lpstat lists them.
    QString Jobs() const;
    // Returns the last 4000 bytes, enough for a failure message at debug level, or an empty string
    // when there is no log yet.
    QString Log() const {
        QFile log(dir_.path() + QStringLiteral("/log/error_log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(4000)) : QString();
    }

private:
    // Declared before server_ and so destroyed after it: the folder is deleted once the process
    // object is gone.
    QTemporaryDir dir_;
    QProcess server_;
    QString socket_;
};

// Declared ahead because Jobs() below needs it.
QString Tool(const char* tool, const QStringList& arguments);

// -W all lists finished jobs too. Without it, a job that was taken and completed quickly would be
// missing from a comparison of two lists.
QString PrivatePrintServer::Jobs() const {
    return Tool("lpstat",
                {QStringLiteral("-h"), socket_, QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
}

// Points to the object in main and stays null when Start() fails. init() skips every test in that
// case, so the test bodies may use it without a check.
PrivatePrintServer* server = nullptr;
QString serverMissing;  // why the server could not run here

// Runs a command line tool to its end and returns its standard output. A tool that is missing,
// fails or takes over a minute gives an empty string, so callers can poll with it: pdfinfo on a
// PDF that is absent or incomplete simply does not contain "Pages:" yet.
QString Tool(const char* tool, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLatin1(tool), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// Each row of a _data slot is a test run of its own, with init() and cleanup() around it, so each
// starts with a new window. WindowDriver supplies Click, `problem` and the scripted `dialogs` that
// the slots use.
class TestPrintSystem : public QObject, protected WindowDriver {
    Q_OBJECT

private slots:
    void init() {
        if (!serverMissing.isEmpty()) QSKIP(qPrintable(QStringLiteral("no private print server: ") + serverMissing));
        // All jobs on the accepting queue write this one file. A file left from the row before
        // would satisfy the wait for "Pages:" at once, and the test would check the wrong job.
        QFile::remove(server->OutputFile());
        QVERIFY(OpenWindow());
    }
    void cleanup() { CloseWindow(); }

    void printsTheAnalysedProblemThroughTheQueue_data() {
        QTest::addColumn<bool>("letterLandscape");
        // A piece of pdfinfo's page size line, matched as it stands; `pages` is the number of
        // sheets expected in the file, not in the report.
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("onlyPage");  // a range of this one page, or 0 for all
        QTest::newRow("as offered") << false << QStringLiteral("595 x 842 pts (A4)") << 3 << 0;
        // The response page alone: the range is applied once, not again by the server.
        QTest::newRow("page 2 only") << false << QStringLiteral("595 x 842 pts (A4)") << 1 << 2;
        // The server hands a landscape job on as portrait sheets, turned: the
        // paper is Letter, and the landscape layout gives a fourth page.
        QTest::newRow("letter landscape") << true << QStringLiteral("pts (letter)") << 4 << 0;
    }

    // Analyses the problem, lets the scripted dialog set up the printer, clicks Print and then
    // checks the finished file: page count and paper through pdfinfo, contents through pdftotext.
    void printsTheAnalysedProblemThroughTheQueue() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("poppler-utils not installed");
        QFETCH(bool, letterLandscape);
        QFETCH(QString, pageSize);
        QFETCH(int, pages);
        QFETCH(int, onlyPage);
        Click("SpeedButtonCalc");
        QVERIFY(problem->resultsValid);
        dialogs->printAnswer = true;
        // The window calls this when Print is clicked, in place of showing a dialog. The values
        // are captured by copy, so the stored function does not depend on this slot's locals.
        dialogs->setUpPrinter = [letterLandscape, onlyPage](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(QString::fromLatin1(kQueue));
            if (onlyPage > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(onlyPage, onlyPage);
            }
            if (letterLandscape) {
                printer.setPageSize(QPageSize(QPageSize::Letter));
                printer.setPageOrientation(QPageLayout::Landscape);
            }
        };
        Click("SpeedButtonPrint");
        // The message text is built with a check for an empty list because the macro's second
        // argument may be evaluated even when the test passes, and messages[0] must not be read
        // then.
        QVERIFY2(dialogs->messages.empty(),
                 qPrintable(dialogs->messages.empty() ? QString() : dialogs->messages[0].text));
        const QString pdf = server->OutputFile();
        // The job runs in the server: wait until its file is complete.
        const bool written =
            QTest::qWaitFor([&] { return Tool("pdfinfo", {pdf}).contains(QStringLiteral("Pages:")); }, 60000);
        // On a timeout the server's log is the one place that tells why the job did not come out.
        QVERIFY2(written, qPrintable(server->Log()));
        const QString info = Tool("pdfinfo", {pdf});
        // The line end in the pattern keeps a count of 1 from matching 10 or 14.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))), qPrintable(info));
        QVERIFY2(info.contains(pageSize), qPrintable(info));
        // -layout keeps the columns of the tables in place, and the last "-" sends the text to
        // standard output, where Tool reads it.
        const QString text = Tool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("Response of Pile Top")), qPrintable(text));
        // The sheet must keep its number in the report, "Page 2", though it is the first in the
        // file. The texts checked further down stand on other pages, so this case ends here.
        if (onlyPage > 0) {
            QVERIFY2(text.contains(QStringLiteral("Page %1").arg(onlyPage)), qPrintable(text));
            return;
        }
        QVERIFY2(text.contains(QStringLiteral("Analysis completed.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Load Transfer")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("0.031496")));
    }

    // The real print dialog's "Pages" field takes a page, a range and a list
    // (no message about its syntax), with "Reverse" the last page first, and
    // the queue gets those pages of the report (2 pages here) in that order.
    void dialogPagesFieldTakesPagesRangesAndLists_data() {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QList<int>>("printed");
        QTest::newRow("one page") << QStringLiteral("2") << false << QList<int>{2};
        QTest::newRow("a range, reversed") << QStringLiteral("1-2") << true << QList<int>{2, 1};
        // Page 3 does not exist in a report of 2 pages: the list is accepted and the missing page
        // left out, which gives {1}.
        QTest::newRow("a list") << QStringLiteral("1,3") << false << QList<int>{1};
    }

    // Goes past the scripted dialogs: it opens the real dialog through QtDialogs, fills it in from
    // a queued call, prints with PrintReportTo and reads the page numbers from the sheets in the
    // order they came out.
    void dialogPagesFieldTakesPagesRangesAndLists() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("poppler-utils not installed");
        QFETCH(QString, pages);
        QFETCH(bool, reverse);
        QFETCH(QList<int>, printed);
        Click("SpeedButtonCalc");
        QVERIFY(problem->resultsValid);
        QPrinter printer(QPrinter::HighResolution);
        ConfigureReportPrinter(printer);
        printer.setPrinterName(QString::fromLatin1(kQueue));
        QString complaint;
        // Tells a dialog without the expected field from one that was turned down; both make
        // ChoosePrinter return false.
        bool typed = false;
        // Once the dialog runs its own loop: type into the field and print.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr) return;
                // These are object names inside Qt's own print dialog, not part of its public
                // interface. Another Qt version may name them differently, and findChild then
                // returns null.
                auto* radio = dialog->findChild<QRadioButton*>(QStringLiteral("pagesRadioButton"));
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("pagesLineEdit"));
                if (radio == nullptr || field == nullptr) {
                    // With DBG set in the environment, lists the dialog's named objects, which
                    // shows what to look for when the names above are not found.
                    if (qEnvironmentVariableIsSet("DBG"))
                        for (QObject* o : dialog->findChildren<QObject*>())
                            if (!o->objectName().isEmpty())
                                qInfo("%s %s", o->metaObject()->className(), qPrintable(o->objectName()));
                    // Ends the dialog's loop; otherwise ChoosePrinter would wait for input that no
                    // one gives.
                    dialog->reject();
                    return;
                }
                radio->setChecked(true);
                field->setText(pages);
                if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("reverse"))) box->setChecked(reverse);
                typed = true;
                // A box about the field's syntax would come up inside accept().
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        // Queued before accept() because a message box would run a loop of its own
                        // inside it, and that loop is what delivers this call. When no box is up,
                        // the cast gives null and `complaint` stays empty.
                        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                            complaint = box->text();
                            box->reject();
                        }
                    },
                    Qt::QueuedConnection);
                dialog->accept();
                // Still visible means that accept() did not take the input. Rejecting closes the
                // dialog, so the test fails on `chosen` instead of hanging.
                if (dialog->isVisible()) dialog->reject();
            },
            Qt::QueuedConnection);
        QtDialogs real;
        // Blocks in the dialog's loop, where the queued call above runs, so that call has to be
        // queued before this line.
        const bool chosen = real.ChoosePrinter(nullptr, printer);
        // The checks go from cause to effect: a missing field or a complaint is reported before
        // the bare fact that nothing was chosen.
        QVERIFY2(typed, "the dialog has no Pages field");
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        QVERIFY(chosen);
        QCOMPARE(printer.printRange(), QPrinter::PageRange);
        // Both sides pass through QPageRanges, so the ranges are compared and not the way they
        // were typed.
        QCOMPARE(printer.pageRanges().toString(), QPageRanges::fromString(pages).toString());

        const PrintResult result = PrintReportTo(printer, *problem);
        QVERIFY2(result.printed, qPrintable(result.reason));
        const QString pdf = server->OutputFile();
        QVERIFY2(QTest::qWaitFor([&] { return Tool("pdfinfo", {pdf}).contains(QStringLiteral("Pages:")); }, 60000),
                 qPrintable(server->Log()));
        // pdftotext ends each page with a form feed, so the split gives one string per sheet;
        // skipping empty parts drops the piece after the last one.
        const QStringList sheets =
            Tool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).split(u'\f', Qt::SkipEmptyParts);
        QList<int> order;
        // Reads the number the report prints on the sheet itself. That is why the order can be
        // checked: a reversed "1-2" must give {2, 1}, where a page count would show no difference.
        static const QRegularExpression number(QStringLiteral("Page (\\d+)"));
        for (const QString& sheet : sheets) {
            const QRegularExpressionMatch m = number.match(sheet);
            if (m.hasMatch()) order.push_back(m.captured(1).toInt());
        }
        QCOMPARE(order, printed);
    }

    // A queue that refuses jobs, and a page range without a page of the
    // report: "Report not printed." with the reason, and no job at all.
    void refusedPrintShowsWhyAndSendsNothing_data() {
        QTest::addColumn<QString>("queue");
        // First and last page of the range, or 0 to leave the range unset.
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("rejecting queue") << QString::fromLatin1(kRejectingQueue) << 0
                                         << QStringLiteral("does not accept jobs");
        // Uses the queue that accepts jobs, so the refusal can come from the page range alone.
        QTest::newRow("pages 5 to 5 of 3")
            << QString::fromLatin1(kQueue) << 5
            << QStringLiteral("The report has 3 pages, none of them in the chosen range.");
    }

    // Prints through the window with a setup that must fail, then checks that one message gives
    // the reason and that neither the job list nor the output files show a job.
    void refusedPrintShowsWhyAndSendsNothing() {
        QFETCH(QString, queue);
        QFETCH(int, fromPage);
        QFETCH(QString, reason);
        Click("SpeedButtonCalc");
        QVERIFY(problem->resultsValid);
        dialogs->printAnswer = true;
        dialogs->setUpPrinter = [queue, fromPage](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(queue);
            if (fromPage > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(fromPage, fromPage);
            }
        };
        // Earlier tests leave their finished jobs in this list, so the lists before and after are
        // compared instead of expecting an empty one.
        const QString jobsBefore = server->Jobs();
        Click("SpeedButtonPrint");
        // Comes before messages[0] is read, as QCOMPARE leaves the slot when the list is empty.
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        const QString shown = dialogs->messages[0].text;
        QVERIFY2(shown.startsWith(QStringLiteral("Report not printed.\n")), qPrintable(shown));
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        // A job may take time to reach its file, so the missing files below would not be proof
        // enough; the list shows a job as soon as the server has taken it.
        QCOMPARE(server->Jobs(), jobsBefore);
        QVERIFY(!QFile::exists(server->OutputFile()));
        QVERIFY(!QFile::exists(server->RejectedFile()));
    }
};

// printServer is created before the QApplication and so destroyed after it: the server outlives
// all of Qt's printing.
int main(int argc, char** argv) {
    // The server must run, and the program know its socket, before Qt's
    // print support first asks for printers.
    PrivatePrintServer printServer;
    if (printServer.Start(serverMissing)) {
        // Set for this process and the tools it starts, so the CUPS library talks to the private
        // socket. When Start() fails it is left alone, and `server` stays null.
        qputenv("CUPS_SERVER", QFile::encodeName(printServer.Socket()));
        server = &printServer;
    }
    // Lets the tests run without a display; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPrintSystem test;
    const int status = QTest::qExec(&test, argc, argv);
    // Skipped tests do not count as failures in `status`, so the reason is given once more at the
    // end, where it is easier to notice.
    if (!serverMissing.isEmpty()) qWarning("no private print server: %s", qPrintable(serverMissing));
    return status;
}

#include "test_ui_print_system.moc"
