#pragma once
// The small frames of the report pages that offer one criterion each, and the sort frame.
// Each calls FilterGeaendert (set by its report frame) when its criterion was changed.
#include "velmaro/reports/uBerichtsRahmen.h"

#include <QDate>
#include <QFrame>

#include <functional>

class QComboBox;
class QDateEdit;
class QRadioButton;

namespace fb {
class Connection;
}

class TFR_Filterkriterium : public QFrame
{
    Q_OBJECT
public:
    explicit TFR_Filterkriterium(QWidget* parent);
    std::function<void()> FilterGeaendert;

protected:
    void melden();
};

class TFR_FilterkriterienMonatJahr01 : public TFR_Filterkriterium
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienMonatJahr01(QWidget* parent, const QDate& heute = QDate::currentDate());
    // the first and last day of the chosen month
    void DatumVonBisErmitteln(QDate& von, QDate& bis) const;
    // chooses month and year as a user does (calls FilterGeaendert when they differ)
    void Waehlen(int monat, int jahr);

    QComboBox* wwDBComboBoxMonat;
    QComboBox* wwDBComboBoxJahr;

private:
    bool geaendert_ = false;
};

class TFR_FilterkriterienJahr01 : public TFR_Filterkriterium
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienJahr01(QWidget* parent, const QDate& heute = QDate::currentDate());
    int Jahr() const;
    QComboBox* wwDBComboBoxJahr;

private:
    void verlassen();
    bool geaendert_ = false;
};

class TFR_FilterkriterienDatumVonBis01 : public TFR_Filterkriterium
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienDatumVonBis01(QWidget* parent, const QDate& heute = QDate::currentDate());
    QDate Vom() const;
    QDate Bis() const;
    // a date entered and left as a user does: the other date is corrected, then the owner told
    void VomSetzen(const QDate& d);
    void BisSetzen(const QDate& d);

    QDateEdit* wwDBDateTimePickerVom;
    QDateEdit* wwDBDateTimePickerBis;

private:
    void vomVerlassen();
    void bisVerlassen();
    bool vomGeaendert_ = false, bisGeaendert_ = false;
};

// a lookup of a reference table: key and shown text, the all-row first
class TFR_FilterkriteriumNachschlagen : public TFR_Filterkriterium
{
    Q_OBJECT
public:
    // select: key and shown text of the rows; alle: the key of the all-row;
    // jederSchliessenMeldet: every close-up calls FilterGeaendert (customer lookup)
    TFR_FilterkriteriumNachschlagen(
        QWidget* parent, const QString& label, const QString& select, const QVariant& alle, bool jederSchliessenMeldet);
    QVariant Schluessel() const;
    QString Text() const;
    bool Alle() const { return Schluessel() == alle_; }
    // the list closes on the row of `schluessel` (as a user choosing it)
    void Waehlen(const QVariant& schluessel);
    QComboBox* Auswahl;

private:
    void geschlossen();
    QVariant alle_;
    QVariant gemerkt_;
    bool jederSchliessenMeldet_;
};

class TFR_FilterkriterienKunde01 : public TFR_FilterkriteriumNachschlagen
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienKunde01(QWidget* parent);
    int KundeID() const { return Schluessel().toInt(); }
};

class TFR_FilterkriterienAuftragsarten01 : public TFR_FilterkriteriumNachschlagen
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienAuftragsarten01(QWidget* parent);
};

class TFR_FilterkriterienKundenkategorien01 : public TFR_FilterkriteriumNachschlagen
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienKundenkategorien01(QWidget* parent);
};

class TFR_FilterkriterienArtikelkategorien01 : public TFR_FilterkriteriumNachschlagen
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienArtikelkategorien01(QWidget* parent);
};

class TFR_FilterkriterienLaender01 : public TFR_FilterkriteriumNachschlagen
{
    Q_OBJECT
public:
    explicit TFR_FilterkriterienLaender01(QWidget* parent);
    // the chosen country code; empty for "-ALL-"
    QString Code() const;
};

class TFR_FilterkriterienAusgabenkategorien01 : public TFR_Filterkriterium
{
    Q_OBJECT
public:
    // offers the accounts of the current calendar year
    explicit TFR_FilterkriterienAusgabenkategorien01(QWidget* parent, const QDate& heute = QDate::currentDate());
    // offers "(alle)" and the expense accounts with payments from von to bis; the account
    // shown stays chosen when it is still offered, otherwise "(alle)"
    void KontenauswahlAktualisieren(const QDate& von, const QDate& bis);
    // as a user: an account text chosen from the list
    void Waehlen(const QString& text);
    int AusgabenkontoID = -100;
    QString Text() const;
    QComboBox* wwDBComboBoxAusgabenkategorie;

private:
    void geschlossen();
    bool geaendert_ = false;
};

class TFR_Sortierung01 : public TFR_Filterkriterium
{
    Q_OBJECT
public:
    explicit TFR_Sortierung01(QWidget* parent);
    // offers the sortable fields, the first chosen
    void SortierungsfelderAktualisieren(const QList<TSortFeld>& felder);
    QString Feld() const;
    QString Richtung() const; // "asc" or "desc"
    // as a user: a field chosen from the list, a direction clicked
    void FeldWaehlen(const QString& feld);
    void RichtungWaehlen(bool aufsteigend);

    QComboBox* wwDBComboBoxSortierung;
    QRadioButton* Aufsteigend;
    QRadioButton* Absteigend;
};
