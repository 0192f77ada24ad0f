#include "platform/report/charts/ChartPainter.h"
#include "platform/rtl/GermanFormat.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace report::ChartPainter {

namespace {

// the scene is laid out at screen resolution and scaled into the target rectangle, so
// fonts and lines keep their printed size on every device
constexpr double kSceneDpi = 96.0;

void addAxes(QChart& chart, QAbstractSeries& series, const ChartData& d, bool horizontal, double low, double high)
{
    auto* categories = new QBarCategoryAxis;
    categories->append(d.categories);
    // many categories take a smaller font, so that every label stays whole
    QFont schrift = categories->labelsFont();
    schrift.setPointSizeF(d.categories.size() > 12 ? 6.0 : 7.5);
    categories->setLabelsFont(schrift);
    categories->setTruncateLabels(false);
    // steps of 1, 2 or 5 times a power of ten, with as many decimals as the step needs: small
    // values read "0,0 0,5 1,0" instead of rounded "0 1 1 1"
    const double von = std::min(0.0, low);
    const double bis = high > von ? high : von + 1;
    const double roh = (bis - von) / 4;
    const double zehner = std::pow(10.0, std::floor(std::log10(roh)));
    double schritt = 10 * zehner;
    for (double f : { 1.0, 2.0, 5.0 })
        if (f * zehner >= roh * (1 - 1e-9)) {
            schritt = f * zehner;
            break;
        }
    const double unten = std::floor(von / schritt + 1e-9) * schritt;
    const double oben = std::ceil(bis / schritt - 1e-9) * schritt;
    const int stellen = std::max(0, -int(std::floor(std::log10(schritt) + 1e-9)));
    auto* values = new QValueAxis;
    values->setRange(unten, oben);
    values->setTickCount(int(std::lround((oben - unten) / schritt)) + 1);
    values->setLabelFormat(QStringLiteral("%.") + QString::number(stellen) + QStringLiteral("f"));
    chart.addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart.addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series.attachAxis(categories);
    series.attachAxis(values);
}

QPen seriesPen(const ChartData::Series& s)
{
    QPen pen(s.color.isValid() ? s.color : QColor(0x20, 0x9f, 0xdf));
    // width in mm at the scene's resolution
    pen.setWidthF(s.width > 0 ? s.width / 25.4 * kSceneDpi : 2.0);
    return pen;
}

// Qt gives the category axis of a horizontal bar chart less room than long labels need and
// lets them run over the left edge; the left margin takes what is missing
void platzFuerKategorien(QChart& chart)
{
    chart.layout()->activate();
    for (QAbstractAxis* a : chart.axes(Qt::Vertical)) {
        auto* kategorien = qobject_cast<QBarCategoryAxis*>(a);
        if (!kategorien)
            continue;
        const QFontMetricsF fm(kategorien->labelsFont());
        double breite = 0;
        for (const QString& k : kategorien->categories())
            breite = std::max(breite, fm.horizontalAdvance(k));
        // with a little room for the rendering's wider glyphs
        const double fehlt = breite * 1.1 + 8 - (chart.plotArea().left() - chart.margins().left());
        if (fehlt > 0) {
            QMargins m = chart.margins();
            m.setLeft(m.left() + int(std::ceil(fehlt)));
            chart.setMargins(m);
            chart.layout()->activate();
        }
    }
}

} // namespace

void paint(const ChartData& gegeben, QPainter& p, const QRectF& rect, double dpi)
{
    // a bar chart draws its first category lowest; a ranking reads from the top
    ChartData d = gegeben;
    if (d.type.toLower() == QLatin1String("bar")) {
        std::reverse(d.categories.begin(), d.categories.end());
        for (ChartData::Series& s : d.series)
            std::reverse(s.values.begin(), s.values.end());
    }
    if (rect.isEmpty())
        return;
    const QSizeF logical = rect.size() * (kSceneDpi / dpi);
    QGraphicsScene scene;
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setDropShadowEnabled(false);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setTitle(d.title);
    // the axes' numbers German: a decimal comma, points between thousands
    chart->setLocale(rtl::GermanLocale());
    chart->setLocalizeNumbers(true);

    double low = 0, high = 0;
    for (const ChartData::Series& s : d.series)
        for (double v : s.values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }

    const QString type = d.type.toLower();
    if (type == QLatin1String("pie")) {
        auto* pie = new QPieSeries;
        if (!d.series.empty()) {
            const ChartData::Series& s = d.series.front();
            for (size_t i = 0; i < s.values.size() && i < size_t(d.categories.size()); ++i)
                if (s.values[i] > 0)
                    pie->append(d.categories[qsizetype(i)], s.values[i]);
        }
        chart->addSeries(pie);
    } else if (type == QLatin1String("line") || type == QLatin1String("area")) {
        for (const ChartData::Series& s : d.series) {
            auto* line = new QLineSeries;
            line->setName(s.label);
            for (size_t i = 0; i < s.values.size(); ++i)
                line->append(double(i), s.values[i]);
            line->setPen(seriesPen(s));
            line->setPointsVisible(s.markers);
            if (type == QLatin1String("area")) {
                auto* area = new QAreaSeries(line);
                area->setName(s.label);
                if (s.color.isValid())
                    area->setColor(s.color);
                chart->addSeries(area);
                addAxes(*chart, *area, d, false, low, high);
            } else {
                chart->addSeries(line);
                addAxes(*chart, *line, d, false, low, high);
            }
        }
        // one pair of axes is enough: the later series share the first one's
        const auto axes = chart->axes();
        for (qsizetype i = 2; i < axes.size(); ++i)
            axes[i]->setVisible(false);
    } else {
        const bool horizontal = type == QLatin1String("bar");
        QAbstractBarSeries* bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                              : static_cast<QAbstractBarSeries*>(new QBarSeries);
        for (const ChartData::Series& s : d.series) {
            auto* set = new QBarSet(s.label);
            for (double v : s.values)
                set->append(v);
            if (s.color.isValid())
                set->setColor(s.color);
            set->setPen(Qt::NoPen);
            bars->append(set);
        }
        chart->addSeries(bars);
        addAxes(*chart, *bars, d, horizontal, low, high);
    }

    QLegend* legend = chart->legend();
    const QString where = d.legend.toLower();
    if (where == QLatin1String("none") || (where.isEmpty() && d.series.size() < 2 && type != QLatin1String("pie")))
        legend->hide();
    else if (where == QLatin1String("top"))
        legend->setAlignment(Qt::AlignTop);
    else if (where == QLatin1String("left"))
        legend->setAlignment(Qt::AlignLeft);
    else if (where == QLatin1String("right"))
        legend->setAlignment(Qt::AlignRight);
    else
        legend->setAlignment(Qt::AlignBottom);

    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), logical));
    if (type == QLatin1String("bar"))
        platzFuerKategorien(*chart);
    scene.setSceneRect(QRectF(QPointF(0, 0), logical));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    scene.render(&p, rect, scene.sceneRect(), Qt::IgnoreAspectRatio);
    p.restore();
}

void install()
{
    setChartPainter(&paint);
}

} // namespace report::ChartPainter
