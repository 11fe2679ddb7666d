#include "ProblemFiles.h"

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <chrono>
#include <istream>
#include <locale>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "datafile/DataFile.h"

namespace kst {
namespace {

// Forces the written bytes of the temporary file onto the disk before it
// replaces the old file; the save file's own sync at commit reports nothing.
bool SyncToDisk(QSaveFile& file) {
    const int descriptor = file.handle();
    return descriptor >= 0 && ::fsync(descriptor) == 0;
}

// Reads an open file for the data-file reader, which takes only the lines it
// needs. A read error ends the input as the end of the file does (the reader
// then finds its input ended early); a file stream of the standard library
// would throw from inside the reader instead.
class FileReadBuffer final : public std::streambuf {
public:
    explicit FileReadBuffer(QFile& file) : file_(file) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const qint64 count = file_.read(buffer_, sizeof buffer_);
        if (count <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    QFile& file_;
    char buffer_[4096];
};

}  // namespace

bool LoadProblemFile(const QString& path, Problem& problem) {
    QFile file(path);
    // Qt refuses to open a folder as a file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    FileReadBuffer buffer(file);
    std::istream input(&buffer);
    input.imbue(std::locale::classic());
    // The reader replaces the problem only when the input held every record.
    return ReadDataFile(input, problem);
}

bool SaveProblemFile(const QString& path, Problem& problem) {
    // The whole text first, so that the file sees one checked write.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    WriteDataFile(problem, text);
    if (!text) return false;
    const std::string bytes = std::move(text).str();

    QSaveFile file(path);
    file.setDirectWriteFallback(false);  // never overwrite the old file in place
    // Unbuffered: every write reaches the file at once and reports its errors
    // here, not in a flush at commit whose failure would go unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) return false;
    const qint64 size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !SyncToDisk(file)) {
        file.cancelWriting();
        file.commit();  // discards the temporary file, keeps the old one
        return false;
    }
    return file.commit();
}

QString SpareFileNameFor(int drawnNumber) {
    const int number = drawnNumber < 1000 ? drawnNumber + 1234 : drawnNumber;
    return QStringLiteral("File") + QString::number(number);
}

QString MakeSpareFileName() {
    const auto ticks = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
    std::seed_seq seed{static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32)};
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> draw(0, 9998);
    return SpareFileNameFor(draw(generator));
}

ChosenPath SplitChosenPath(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return {QString(), path};
    QString folder = path.left(cut);
    if (folder.isEmpty()) folder = QStringLiteral("/");  // a file directly in the root folder
    return {folder, path.mid(cut + 1)};
}

}  // namespace kst
