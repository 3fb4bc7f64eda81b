#pragma once
// Lists as the screen collects them, made up here: `rows` renegotiations of
// realistic texts, dates and amounts, each with one replaced account and two
// generated ones. The same every run.
#include <cstddef>

#include "ExportBook.h"

namespace bench {

TExportBook MadeUpList(std::size_t rows);

}  // namespace bench
