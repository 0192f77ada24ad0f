#pragma once
// The supplier dialog: one row of BAS_SUPPLIER with its contacts, purchase conditions,
// purchase statistics, user-definable fields and documents folder, in the dialog's own
// transaction or the caller's. Suppliers have a single address; it is saved with OK only.
#include "velmaro/partners/uPartnerFormBasis.h"

#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;

class TFormLieferanten : public TPartnerFormBasis
{
    Q_OBJECT
public:
    // the pages in their order
    enum Seite { kAdresse, kAnsprechpartner, kKonditionen, kStatistik, kIndividuell, kDokumente };

    // transaktion: the caller's (nothing is committed or rolled back then), else the own one
    explicit TFormLieferanten(fb::Transaction* transaktion = nullptr, QWidget* parent = nullptr);
    ~TFormLieferanten() override;

    std::unique_ptr<fb::Transaction> IB_TransactionLieferanten;
    std::unique_ptr<fb::Query> IBOQueryBAS_SUPPLIER;
    std::unique_ptr<fb::Query> IBOQueryBAS_SUPPLIER_CONTACTS;
    std::unique_ptr<fb::Query> IBOQuerySUP_COUNTRIES;
    ui::DataSource* DataSourceBAS_SUPPLIER;

    ui::PageControl* PageControlLieferanten;
    // Adresse
    QLineEdit* DBEditLieferantennummer;
    QLineEdit* DBEditName1;
    QLineEdit* DBEditName3;
    QLineEdit* DBEditStrasse;
    ui::LookupCombo* DBLookupLand;
    QLineEdit* DBEditPlz;
    QLineEdit* DBEditOrt;
    // Konditionen
    QLineEdit* DBEditKreditorNr;
    QLabel* LabelKreditorHinweis;
    QCheckBox* DBCheckBoxNetto;
    // Statistik: purchase orders and their net value [last year, this year, total], then
    // delivered on time, early and late
    QLabel* LabelBestellungen[3];
    QLabel* LabelNettowert[3];
    QLabel* LabelPuenktlich;
    QLabel* LabelVorzeitig;
    QLabel* LabelVerspaetet;

    void Oeffnen(int id);
    // nine texts (salutation, title, NAME1, NAME2, NAME3, street, country, postcode, town),
    // "keins" for not given
    void NeuOeffnen(const QStringList& vorgaben);

    bool CheckRecord();
    // another supplier has the typed number
    bool LieferantennummerDoppelt();
    // saves before the documents page and the function menu: false when the save test failed
    bool LieferantenSpeichern();
    void SeiteVorbereiten(int seite) override;
    void DokumentenOrdnerAktualisieren();

    void KontaktNeu() override;
    void KontaktBearbeiten() override;
    void KontaktLoeschen() override;
    void FunktionenMenueOeffnen() override;
    // while leaving the postcode or town field: the other one from the postcode store
    void PlzOrtVervollstaendigen(bool plzVerlassen);

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool bearbeitet() const;
    bool speichern();
    void nachOeffnen();
    void vorSpeichern(fb::Query& q) override;
    void kreditorAusNummer();
    bool nameGegeben() const;
    void kontakteZaehlen();
    void enablingAnpassen() override;
    bool suchtGerade_ = false; // a postcode search is running
};

namespace uFormLieferanten {
// Opens supplier id: its ID after a save, -1000 after a cancel.
int Bearbeiten(int id, fb::Transaction* transaktion = nullptr);
// A new supplier from nine texts (salutation, title, NAME1, NAME2, NAME3, street, country,
// postcode, town; "keins" = not given): the new ID, or -1000.
int Neu(const QString& anrede, const QString& titel, const QString& name1, const QString& name2, const QString& name3,
    const QString& strasse, const QString& land, const QString& plz, const QString& ort,
    fb::Transaction* transaktion = nullptr);
}
