// Placeholder until the reader and writer land.
#include "DataFile.h"

#include <istream>
#include <ostream>

namespace kst {
void WriteDataFile(Problem& problem, std::ostream&) { (void)problem; }
bool ReadDataFile(std::istream&, Problem&) { return false; }
}  // namespace kst
