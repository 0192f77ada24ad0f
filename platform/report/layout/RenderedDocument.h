#pragma once
// A laid-out report: pages of display items in millimetres (page coordinates), the
// clickable regions of every printed component and the data rows the render saw.
#include "platform/report/data/Pipeline.h"
#include "platform/report/layout/Picture.h"
#include "platform/report/model/Component.h"
#include "platform/report/script/Script.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QMetaType>
#include <QRectF>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace report {

enum class Target { Screen, Printer, File };

// A component that exists only while a report is output (never saved with the template):
// drawn anew for every printed copy, e.g. a postage mark that differs per copy.
class CustomComponent
{
public:
    virtual ~CustomComponent() = default;
    // draws into `rect` (device pixels of the painter)
    virtual void paint(QPainter& p, const QRectF& rect, Target target) = 0;
    // around each copy of an output (copy counts from 1)
    virtual void beforeOutput(Target, int /*copy*/) { }
    virtual void afterOutput(Target, int /*copy*/) { }
};

// the values of a chart as the render saw them
struct ChartData
{
    struct Series
    {
        QString field, label;
        QColor color; // invalid: the chart's own colours
        double width = 0; // line width in mm, 0: default
        bool markers = false;
        std::vector<double> values; // one per category
    };
    QString type = QStringLiteral("column"); // bar, column, line, area, pie
    QString title;
    QString legend; // "", none, top, bottom, left, right
    QStringList categories;
    std::vector<Series> series;
};

// draws a chart into a rectangle of the painter (device pixels); `dpi` is the painter's
// resolution. The chart layer registers one; without it a chart prints as a framed title.
using ChartPainterFn = std::function<void(const ChartData&, QPainter&, const QRectF&, double dpi)>;
void setChartPainter(ChartPainterFn fn);
const ChartPainterFn& chartPainter();

struct TextLine
{
    QString text;
    QPointF pos; // start of the baseline
};

enum class SysVar { None, Page, PageCount, PageOfPages, Date, Time, DocumentName };

struct DisplayItem
{
    // Outline: the frame of a tagged region, drawn only on screen when its tag is outlined
    // RichText: a formatted document; Chart: values drawn by the chart painter; Live: a
    // runtime component drawn at output time
    enum class Type { Text, Image, Line, Shape, CheckBox, Outline, RichText, Chart, Live };
    Type type = Type::Text;
    QRectF rect;
    // text
    FontSpec font;
    QColor color = Qt::black;
    QColor background; // invalid: transparent
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    std::vector<TextLine> lines;
    SysVar sysVar = SysVar::None; // page numbers are filled in after layout
    // pictures
    Picture picture;
    bool keepAspect = false, centred = false;
    // lines, shapes, borders, check boxes
    QLineF line;
    QString shape; // rect, roundRect, ellipse
    QColor pen = Qt::black;
    double penWidth = 0.25; // mm
    bool checked = false;
    QString border; // sides of a text frame: "all" or letters l t r b
    // rich text: laid out at the 1200-dpi reference for the item's width; the item shows
    // the document from richOffset (mm) on, so a split text continues on the next page
    std::shared_ptr<const QTextDocument> rich;
    double richOffset = 0;
    std::shared_ptr<const ChartData> chart;
    std::shared_ptr<CustomComponent> live;
    QString component; // name, for layout dumps
    int tag = 0; // the component's tag (outlined tags of the preview)
    // the printed band instance the item belongs to (-1: none) and, for data and
    // calculated text, the value before formatting with its format (spreadsheet export)
    int instance = -1;
    QVariant value;
    QString format;
};

// the component name of the items and regions of runtime components
inline constexpr const char* kLiveComponent = "(live)";

struct HitRegion
{
    int page = 0;
    QRectF rectMm;
    QString component, pipeline, field;
    QString origin; // the field's group ("Kopfdaten", "Positionen")
    int row = -1; // the source row of the pipeline, -1 for none
    int setRow = -1; // the row in the render's row set of the pipeline (clicks run programs on it)
    int tag = 0;
    QString onClick; // the program a click in the preview runs
    FieldType fieldType = FieldType::String;
    QString format;
    FontSpec font;
};

struct RenderedPage
{
    std::vector<DisplayItem> items;
    int number = 1; // in its numbering (groups may restart it)
    int count = 1; // pages of its numbering
};

// what a render shows only on screen
struct Highlight
{
    QList<QPair<QString, QString>> fields; // pipeline, field (empty field: every field of it)
    QColor colour = QColor(255, 255, 180);
    bool matches(const HitRegion& r) const;
};

struct RenderedDocument
{
    QString name;
    PageSetup page;
    std::vector<RenderedPage> pages;
    std::vector<HitRegion> regions;
    std::map<QString, std::shared_ptr<RowSet>> rowSets; // by upper-case pipeline name
    std::map<QString, script::Program> clickPrograms; // the onClick programs, by upper-case name
    Highlight highlight;
    QList<int> outlinedTags;

    int pageCount() const { return int(pages.size()); }
    // the runtime components printed in the document, each once
    std::vector<std::shared_ptr<CustomComponent>> liveComponents() const;
    // one line per display item, positions and sizes in 0.1 mm (golden files of tests)
    QString dump() const;
};

} // namespace report

Q_DECLARE_METATYPE(report::HitRegion)
