#pragma once

#include "importplan.h"

#include <QStringList>

#include <optional>

class QSettings;

// Remembers how the user mapped the columns of a CSV file, per header: a
// file with the same header row (same captions in the same order) is read
// the same way next time. Kept in the program's settings under
// "import-mappings", keyed by a hash of the header.
namespace MappingMemory {

std::optional<ColumnMapping> recall(QSettings &settings, const QStringList &header);
void remember(QSettings &settings, const QStringList &header, const ColumnMapping &mapping);

} // namespace MappingMemory
