#pragma once
// Pictures of fields, files and embedded data, recognised by their content (BMP, JPEG,
// PNG, TIFF, SVG). Blobs of converted databases carry a short graphic-class prefix before
// the image bytes; it is skipped.
#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace report {

struct Picture
{
    QImage image; // raster pictures
    QByteArray svg; // vector pictures, drawn as vectors
    bool isNull() const { return image.isNull() && svg.isEmpty(); }
    // natural size in millimetres (raster: by its resolution, 96 dpi when it has none)
    QSizeF sizeMm() const;
};

Picture decodePicture(QByteArray bytes);

} // namespace report
