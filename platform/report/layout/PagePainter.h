#pragma once
// Draws a laid-out page on any device: screen, printer or file.
#include "platform/report/layout/RenderedDocument.h"

#include <QHash>
#include <QImage>

class QPainter;

namespace report {

// how pictures are reduced for a file (PDF): resampled to imageDpi at their printed size
// and reduced to a colour depth of 1, 4, 8, 16 (RGB565) or 24 bits; 0 leaves them as they are
struct PictureReduction
{
    int imageDpi = 0;
    int colourDepth = 24;
    // reduced pictures by source and size, so a picture repeated on pages is stored once
    QHash<QString, QImage> cache;
};

namespace PagePainter {

// draws page `page` with its top-left corner at the painter's origin, at `dpi` device
// pixels per inch; the screen target adds the preview's highlight and outlines
void paint(const RenderedDocument& doc, int page, QPainter& p, double dpi, Target target,
    PictureReduction* reduction = nullptr);

// a picture reduced to a colour depth (see PictureReduction)
QImage reduceColours(const QImage& image, int depth);

} // namespace PagePainter

} // namespace report
