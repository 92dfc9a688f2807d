#pragma once

#include <QByteArray>

// One change to a Jet 4 file where libmdb trusts it most, for the tests of
// damaged old ledgers.
namespace JetDamage {

// The catalogue's table definition (page 2) with the row of its map of
// used pages pointing past that map's page: libmdb reads through it (it
// crashed the program).
QByteArray usageMapMisplaced(QByteArray file);

// The second chunk of the file's first property block ("MR2", a catalogue
// entry's properties) claiming `length` bytes: 6, less than the chunk's own
// head, makes libmdb loop while its memory grows; 1 makes it loop in place.
QByteArray propertyChunkClaiming(QByteArray file, quint32 length);

} // namespace JetDamage
