#pragma once

#include <QImage>
#include <QString>

// A QR code as a picture, made by libqrencode: black modules on white with
// the quiet zone of four modules the standard asks for, each module
// `moduleSize` pixels square. A null image when the text cannot be encoded
// (too long).
namespace QrImage {

QImage of(const QString &text, int moduleSize);

} // namespace QrImage
