// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "HeadlessReport.h"

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "datafile/FileAccess.h"

namespace kst {

// An application that already exists in the process is used as it is: `holder`, the platform and
// the message handler then stay untouched.
void EnsureReportApplication(std::unique_ptr<QGuiApplication>& holder, const char* program) {
    if (QGuiApplication::instance() != nullptr) return;
    // Static because QGuiApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static std::string name;
    name = program;
    static char* argv[] = {name.data(), nullptr};
    // Must precede the construction below, where Qt chooses its platform; "offscreen" needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's remark about a missing runtime folder is no concern of the user.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtDebugMsg || message.startsWith(QLatin1String("QStandardPaths:"))) return;
        std::cerr << message.toLocal8Bit().constData() << '\n';
    });
    holder = std::make_unique<QGuiApplication>(argc, argv);
    // On Unix, Qt's constructor adopts the user's locale, under which C formatting could print 0.5
    // as 0,5; hence the reset comes after it.
    std::setlocale(LC_NUMERIC, "C");
}

// `createdAt` is filled only when the variable yields a date; an unset or empty variable gives
// today without a warning.
std::string ReportDateOfEnvironment(std::string& warning, std::optional<std::int64_t>& createdAt) {
    warning.clear();
    createdAt.reset();
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') return TodayIsoDate();
    if (const std::optional<std::string> date = IsoDateOfEpoch(epoch)) {
        createdAt = EpochSeconds(epoch);
        return *date;
    }
    warning = std::string("SOURCE_DATE_EPOCH is not a number of seconds up to the year 9999: '") + epoch +
              "'; the report carries today's date";
    return TodayIsoDate();
}

bool MakeReportPdf(const Problem& problem, const ReportExtras& extras, ReportPaper paper, std::string& bytes) {
    std::error_code ec;
    // mkdtemp overwrites the six X's in place, so `folder` then holds the real name.
    std::string folder = (std::filesystem::temp_directory_path(ec) / "kst99-report-XXXXXX").string();
    if (ec || ::mkdtemp(folder.data()) == nullptr) return false;
    const std::string path = folder + "/report.pdf";
    FileError error;
    // Kept in a variable so that the file, then its emptied folder, are removed on failure too.
    const bool good =
        WriteReportPdf(problem, path, extras, paper) && ReadWholeFile(path, std::string::npos, bytes, error);
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
    return good;
}

}  // namespace kst
