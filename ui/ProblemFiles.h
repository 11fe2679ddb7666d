// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Reading and writing a problem's data file for the Open and Save commands,
// and the names those commands work with. No dialogs and no messages here: the
// window asks for the path and tells the user what went wrong.

#include <QString>
#include <string>
#include <vector>

#include "model/Problem.h"

namespace kst {

// Reads the data file at `path` into `problem` through ReadDataFile (which sets
// fileName from the file and resultsValid false). Returns false, with
// `problem` exactly as it was, when the file cannot be opened or read or its
// input ends before the last record its counts call for.
// A file that holds a NUL byte, is larger than 64 MiB or whose counts call for
// more than a million records is not a data file and is refused the same way.
// When `corrections` is given and the file is read, it gets one line for each
// correction the reading made, in the words the batch warns with.
bool LoadProblemFile(const QString& path, Problem& problem, std::vector<std::string>* corrections = nullptr);

// The box that Open shows after a reading that needed corrections: the file
// was read with changes, the first kShownCorrections of them one a line
// ("and N more" for the rest), and that saving writes the changed problem.
// A line longer than kShownCorrectionLength characters is cut and ends in
// "...". An empty text when there were none.
inline constexpr int kShownCorrections = 10;
inline constexpr int kShownCorrectionLength = 160;
QString OpenCorrectionsMessage(const std::vector<std::string>& corrections);

// The name that the save dialog proposes for `fileName`: the name itself, or,
// when it holds no '.' (the dialog then adds ".kst") and would so become
// longer than 39 characters, its first 35 characters, so that the name the
// dialog makes can always be saved.
QString SaveProposalFor(const QString& fileName);

// Writes `problem` through WriteDataFile (which zeros stepDisplacement of steps
// 0..stepCount while resultsValid is false) to `path`, replacing any file of
// that name. The new text goes to a temporary file in the same folder, every
// write is checked, and the old file is replaced only once the new one is
// complete and on disk. Returns false on any error; the old file then stays
// byte for byte as it was and no temporary file is left. A folder that does
// not let a new file be created in it is an error, even when the old file
// itself is writable: the file is never overwritten in place.
// A path that reaches a descriptor or names a pipe or device is written into
// in place; a link to a file replaces the file it names.
bool SaveProblemFile(const QString& path, Problem& problem);

// The same, and on failure `reason` says why in one sentence for the user:
// "The folder does not exist.", "The folder cannot be written.", "The disk is
// full." or the system's own reason.
bool SaveProblemFile(const QString& path, Problem& problem, QString& reason);

// Why a chosen name cannot be the file name of the record, as one sentence for
// the user, or an empty text when it can: "The name is longer than 39
// characters." or "The name holds characters that a data file cannot store."
// (a character outside the record's code page, a comma, a backslash or a
// control character, which would not read back as written).
QString FileNameRefusal(const QString& name);

// The spare name that Save proposes in place of the reserved "New.kst":
// "File" and a four-digit number, drawn at random from 0..9998 with the
// generator seeded from the clock at each call; a number below 1000 gets 1234
// added. No extension.
QString MakeSpareFileName();

// The spare name for one drawn number (0..9998): "File" + the number, 1234
// added to a number below 1000.
QString SpareFileNameFor(int drawnNumber);

// A chosen path, split at its last '/': the folder part before it and the name
// part after it, both whole, however long. Without a '/' the folder is empty
// and the name is the whole path; a file directly in the root folder has the
// folder "/".
struct ChosenPath {
    QString folder;
    QString name;
};
ChosenPath SplitChosenPath(const QString& path);

}  // namespace kst
