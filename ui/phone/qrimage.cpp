#include "qrimage.h"

#include <qrencode.h>

#include <memory>

namespace QrImage {

QImage of(const QString &text, int moduleSize)
{
    const QByteArray utf8 = text.toUtf8();
    // Level M: a phone reads it from a screen at an angle, and the address
    // is short enough that the larger code costs nothing.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int Quiet = 4;
    const int modules = code->width + 2 * Quiet;
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < moduleSize; ++dy)
                for (int dx = 0; dx < moduleSize; ++dx)
                    image.setPixel((x + Quiet) * moduleSize + dx, (y + Quiet) * moduleSize + dy, 1);
        }
    return image;
}

} // namespace QrImage
