// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ProblemFiles.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"
#include "model/CodePage.h"

namespace kst {

// A failed read and a refused text both come back as false. The detail in the local FileError is
// not passed on, so a caller cannot tell the two apart.
bool LoadProblemFile(const QString& path, Problem& problem, std::vector<std::string>* corrections) {
    std::string bytes;
    FileError error;
    // One byte more than a data file may hold, so that a larger one is seen.
    if (!ReadWholeFile(QFile::encodeName(path).toStdString(), kMaxDataFileBytes + 1, bytes, error)) return false;
    // The reader replaces the problem only when the input held every record.
    return ReadDataFileText(bytes, problem, corrections) == DataFileRead::Read;
}

QString OpenCorrectionsMessage(const std::vector<std::string>& corrections) {
    if (corrections.empty()) return {};
    QString text = QStringLiteral("The data file was read with changes:\n\n");
    const std::size_t shown = std::min(corrections.size(), static_cast<std::size_t>(kShownCorrections));
    for (std::size_t i = 0; i < shown; ++i) {
        // A value quoted from the file is in its code page and may be of any length.
        QString line = QString::fromStdU16String(FromCodePage(corrections[i]));
        // The cut is made after the conversion from the code page, so it counts QString
        // characters: 157 of them and the three dots make 160.
        if (line.size() > kShownCorrectionLength) line = line.left(kShownCorrectionLength - 3) + QStringLiteral("...");
        text += QStringLiteral("- ") + line + QLatin1Char('\n');
    }
    // With 13 corrections, 10 are listed and this line says "- and 3 more"; with exactly 10 it is
    // left out.
    if (corrections.size() > shown)
        text += QStringLiteral("- and %1 more\n").arg(static_cast<qulonglong>(corrections.size() - shown));
    text += QStringLiteral("\nSaving will write the changed problem.");
    return text;
}

QString SaveProposalFor(const QString& fileName) {
    const QString suffix = QStringLiteral(".kst");
    // A name of 35 characters just fits, as 35 + 4 = 39, and is kept; one of 36 without a dot
    // would reach 40 and is cut to 35. A name with a dot gets no suffix from the dialog, so it is
    // returned whole, whatever its length.
    if (fileName.contains(QLatin1Char('.')) || fileName.size() + suffix.size() <= kMaxTextLength) return fileName;
    return fileName.left(kMaxTextLength - suffix.size());
}

bool SaveProblemFile(const QString& path, Problem& problem, QString& reason) {
    // The whole text first, so that the file sees one checked write.
    std::ostringstream text;
    // The classic locale keeps the decimal point and leaves out digit grouping, whatever global
    // locale the program runs under.
    text.imbue(std::locale::classic());
    WriteDataFile(problem, text);
    // Checked before the target is touched, so a text that could not be made leaves the old file
    // alone.
    if (!text) {
        reason = QStringLiteral("The data file could not be made.");
        return false;
    }
    FileError error;
    if (ReplaceFile(QFile::encodeName(path).toStdString(), std::move(text).str(), error)) return true;
    switch (error.fault) {
        case FileFault::NoFolder:
            reason = QStringLiteral("The folder does not exist.");
            break;
        case FileFault::FolderNotWritable:
            reason = QStringLiteral("The folder cannot be written.");
            break;
        case FileFault::DiskFull:
            reason = QStringLiteral("The disk is full.");
            break;
        default: {
            reason = QString::fromLocal8Bit(error.reason.c_str());
            // The system's wording is made into a sentence, "permission denied" into "Permission
            // denied."; the test for an empty text guards the access to the first character.
            if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
            if (!reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
            break;
        }
    }
    return false;
}

bool SaveProblemFile(const QString& path, Problem& problem) {
    QString reason;
    return SaveProblemFile(path, problem, reason);
}

QString FileNameRefusal(const QString& name) {
    const std::string bytes = ToCodePage(name.toStdU16String());
    if (bytes.size() > static_cast<std::size_t>(kMaxTextLength))
        return QStringLiteral("The name is longer than 39 characters.");
    // The round trip finds characters outside the code page: whatever stands in for them does not
    // convert back to the same name.
    bool storable = QString::fromStdU16String(FromCodePage(bytes)) == name;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ',' || c == '\\') storable = false;
    }
    if (!storable) return QStringLiteral("The name holds characters that a data file cannot store.");
    return {};
}

QString SpareFileNameFor(int drawnNumber) {
    // A drawn 0 gives 1234 and 999 gives 2233, while 1000 to 9998 stay as they are, so the number
    // has four digits throughout.
    const int number = drawnNumber < 1000 ? drawnNumber + 1234 : drawnNumber;
    return QStringLiteral("File") + QString::number(number);
}

QString MakeSpareFileName() {
    const auto ticks = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
    // The clock count is split into its low and high 32 bits because seed_seq keeps only 32 bits
    // of each value.
    std::seed_seq seed{static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32)};
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> draw(0, 9998);
    return SpareFileNameFor(draw(generator));
}

ChosenPath SplitChosenPath(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return {QString(), path};
    QString folder = path.left(cut);
    // For "/x.kst" the cut is at 0 and the part before it is empty, which would otherwise look
    // like a path without a folder.
    if (folder.isEmpty()) folder = QStringLiteral("/");  // a file directly in the root folder
    return {folder, path.mid(cut + 1)};
}

}  // namespace kst
