/*
 * Draws the icons of commands and pages in code, without image files. CommandIcon wraps an engine
 * that holds only the command id; each paint looks up colour and mark in a fixed table and scales
 * the tile to the rectangle it is given. Requests for a pixmap go through the same paint routine,
 * so both ways give the same picture.
 */
#include "gui/src/app/controls/CommandIcon.h"

#include "gui/src/app/resources/Commands.h"

#include <QColor>
#include <QIconEngine>
#include <QPainter>
#include <algorithm>

namespace gui {

namespace {

// what a command's icon shows: its colour and a mark
struct IconLook
{
    uint32_t id;
    QColor colour;
    char16_t mark;
};
// The mark is a single UTF-16 unit, so characters outside the basic plane do not fit. Commands
// 33004 and 33005 repeat the looks of the create and restore pages.
const IconLook kIconLooks[] = {
    { kPageStart, QColor(49, 95, 183), u'S' },
    { kPageCreateImage, QColor(16, 181, 27), u'+' },
    { kPageRestoreImage, QColor(215, 100, 15), u'R' },
    { 33004, QColor(16, 181, 27), u'+' },
    { 33005, QColor(215, 100, 15), u'R' },
    { kCmdMountImage, QColor(120, 80, 170), u'M' },
    { kCmdUnmountImage, QColor(120, 80, 170), u'T' },
    { kCmdValidateImage, QColor(30, 140, 140), u'P' },
    { kCmdCheckDisk, QColor(30, 140, 140), u'L' },
    { kCmdRefresh, QColor(60, 130, 200), u'A' },
    { kCmdHelp, QColor(49, 95, 183), u'?' },
    { kCmdConvert, QColor(150, 110, 40), u'K' },
    { kCmdMerge, QColor(150, 110, 40), u'Z' },
    { kCmdSettings, QColor(90, 100, 115), u'E' },
    { kCmdImageDetails, QColor(90, 100, 115), u'i' },
    { kCmdHelperProgram, QColor(90, 100, 115), u'H' },
    { kCmdSelectAll, QColor(16, 140, 60), u'\u2713' },
    { kCmdInvertSelection, QColor(16, 140, 60), u'\u21c4' },
    { kCmdShowAll, QColor(16, 140, 60), u'\u2261' },
    { kCmdOptions, QColor(90, 100, 115), u'O' },
    { kCmdChooseTarget, QColor(150, 110, 40), u'D' },
};

// draws a command's icon at any size: a disk-like tile in the command's colour and a mark
class CommandIconEngine : public QIconEngine
{
public:
    explicit CommandIconEngine(uint32_t id)
        : id_(id)
    {
    }
    void paint(QPainter* p, const QRect& r, QIcon::Mode mode, QIcon::State) override
    {
        // An id that is missing from the table keeps this grey tile with a bullet.
        QColor colour(110, 120, 130);
        QChar mark(u'•');
        for (const IconLook& l : kIconLooks)
            if (l.id == id_) {
                colour = l.colour;
                mark = QChar(l.mark);
            }
        if (mode == QIcon::Disabled) {
            // Disabled icons keep their brightness but lose their hue: (49, 95, 183) becomes grey
            // 92, which is then lightened by 40 percent.
            const int g = qGray(colour.rgb());
            colour = QColor(g, g, g).lighter(140);
        }
        // The painter belongs to the caller, and CTreeCtrlEx::paintEvent goes on drawing text with
        // it, so pen, brush, font and render hint must be restored.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The tile is a centred square. In a 32 x 16 rectangle s is 16, and the tile starts at x =
        // 8 + 0.96 and is 14.08 wide.
        const qreal s = std::min(r.width(), r.height());
        const QRectF tile(
            r.x() + (r.width() - s) / 2 + s * 0.06, r.y() + (r.height() - s) / 2 + s * 0.06, s * 0.88, s * 0.88);
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, colour.lighter(135));
        g.setColorAt(1, colour);
        p->setPen(QPen(colour.darker(140), std::max<qreal>(1, s / 24)));
        p->setBrush(g);
        p->drawRoundedRect(tile, s * 0.18, s * 0.18);
        QFont f = p->font();
        f.setBold(true);
        // The lower limit keeps the mark visible in tiny icons: a side of 10 would give 5 pixels
        // and gets 7.
        f.setPixelSize(std::max(7, int(s * 0.58)));
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(tile, Qt::AlignCenter, QString(mark));
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined contents, and the tile does not cover its margins and
        // corners.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new CommandIconEngine(id_); }

private:
    uint32_t id_;
};

} // namespace

// The returned QIcon owns the engine and deletes it with its last copy.
QIcon CommandIcon(uint32_t commandId)
{
    return QIcon(new CommandIconEngine(commandId));
}

} // namespace gui
