#pragma once
// What the business charts share: the ranking of groups with the remainder row "Sonstige",
// the label cuts, the rounding of quantities and the clock the charts read "today" from.
#include <QDate>
#include <QString>

#include <functional>
#include <vector>

// rounds to the nearest whole number, halves to the even one (2.5 -> 2, 3.5 -> 4)
double RundenHalbGerade(double wert);

// the text whole when it has at most max characters, else its first max characters and "..."
QString TextKuerzen(const QString& text, int max);

// the article label of the article chart: the description cut at 35 characters, an empty
// description "(nicht im Artikelstamm vorhanden)", only the first line with every carriage
// return a blank, at most 50 characters
QString ArtikelBeschreibungLabel(const QString& beschreibung);

// "name, city" cut at 45 characters
QString KundenLabel(const QString& name, const QString& ort);

struct TDiagrammZeile
{
    QString label1, label2;
    double anzahl = 0;
    double betrag = 0;
};

// The top groups of a ranked chart in the order the query delivered them, the rest summed
// up in one remainder row ("Sonstige"). The remainder row is added whenever there were more
// groups than places, whatever its sum (a negative remainder too), so the chart's total is
// the turnover. With nullAusblenden a group netting 0 keeps its place but is not shown.
class TRangliste
{
public:
    static constexpr int kEinzeln = 23;
    explicit TRangliste(
        int einzeln = kEinzeln, QString restLabel = QStringLiteral("Sonstige"), bool nullAusblenden = false)
        : einzeln_(einzeln)
        , restLabel_(std::move(restLabel))
        , nullAusblenden_(nullAusblenden)
    {
    }
    // true when the group has a place of its own (the caller then fills its labels)
    bool hinzufuegen(const TDiagrammZeile& z);
    std::vector<TDiagrammZeile> zeilen() const;
    int anzahlGruppen() const { return gruppen_; }

private:
    int einzeln_;
    QString restLabel_;
    bool nullAusblenden_;
    std::vector<TDiagrammZeile> oben_;
    int gruppen_ = 0;
    double restAnzahl_ = 0, restBetrag_ = 0;
};

// true for a year the charts can compare (1901-9999); otherwise the user is told and the
// chart keeps what it shows
bool DiagrammJahrPruefen(int jahr);

// "today" of the charts; tests set it
using TDiagrammUhr = std::function<QDate()>;
TDiagrammUhr StandardUhr();

// the six forecast months from today: the first from today to the end of its month, the
// others whole months
struct TMonatsBereich
{
    QDate von, bis;
};
std::vector<TMonatsBereich> VorschauMonate(const QDate& heute);
// the German full name of the range's month
QString MonatsName(const QDate& d);
