#pragma once
// The free letterhead of letter-paper layout 0: a page of 756 × 1081 pixels holding texts,
// lines and pictures in their order. The design is kept as a definition file (JSON, read
// only by the letterhead window) and drawn into the picture the letterhead fill loads
// (SVG, transparent background).
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;

namespace output {

inline constexpr int kBriefkopfBreite = 756;
inline constexpr int kBriefkopfHoehe = 1081;

struct BriefkopfObjekt
{
    enum class Art { Text, Linie, Grafik };

    Art art = Art::Text;
    QString name; // unique on the page
    QRect rect;

    // text
    QString text = QStringLiteral("Neuer Text");
    QFont font;
    QColor schriftFarbe = Qt::black;
    Qt::Alignment ausrichtung = Qt::AlignLeft;

    // line: limits of the size (0 = no upper limit)
    QColor linienFarbe = Qt::black;
    int linienBreite = 1;
    QSize minGroesse { 20, 20 };
    QSize maxGroesse { 0, 0 };

    // picture: the bytes of the picture file as loaded
    QByteArray bild;
    bool dehnen = false, seitenverhaeltnis = false, autoGroesse = false, zentriert = false;

    // a new object of the kind at a point, as the insertion tools place it
    static BriefkopfObjekt neu(Art art, const QPoint& punkt, const QFont& font);
    // "Horizontal" and "Vertikal" of a line, and what ticks them
    void horizontalMachen();
    void vertikalMachen();
    bool istHorizontal() const { return rect.width() > 20; }
    bool istVertikal() const { return rect.height() > 20; }
    // keeps the size within the line's limits
    QSize begrenzt(QSize s) const;
};

struct BriefkopfEntwurf
{
    std::vector<BriefkopfObjekt> objekte;

    // a name not used on the page yet ("EMFLabel3", "EMFRzLine1", "Image2")
    QString freierName(BriefkopfObjekt::Art art) const;

    // the definition as written to LayoutEMF.def: kind, name and the properties that
    // differ from the kind's defaults, pictures in Base64
    QByteArray definition() const;
    // reads a definition (throws std::runtime_error for a file that is none)
    static BriefkopfEntwurf ausDefinition(const QByteArray& daten);

    // draws the objects in their order onto a page of 756 × 1081 pixels
    void zeichnen(QPainter& p) const;
    // the page as SVG with a transparent background
    QByteArray svg() const;
};

} // namespace output
