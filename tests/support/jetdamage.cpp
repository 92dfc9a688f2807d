/*
 * Damages a copy of the file's bytes at one chosen spot and returns it.
 */
#include "jetdamage.h"

#include <QtEndian>
#include <QtGlobal>

namespace JetDamage {

QByteArray usageMapMisplaced(QByteArray file)
{
    file[2 * 4096 + 0x37] = char(0xff);
    return file;
}

QByteArray propertyChunkClaiming(QByteArray file, quint32 length)
{
    const qsizetype block = file.indexOf(QByteArray("MR2\0", 4));
    if (block < 0)
        qFatal("the file has no property block");
    // The first chunk's length follows the four-byte tag and counts from itself: with the tag at
    // 100 and a length of 30, the second chunk's length is at 134.
    const qsizetype second = block + 4 + qFromLittleEndian<quint32>(file.constData() + block + 4);
    qToLittleEndian(length, file.data() + second);
    return file;
}

} // namespace JetDamage
