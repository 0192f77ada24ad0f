#pragma once
// The web-shop settings (options 800 to 830): shop kind, address of the shop connection,
// file import, the articles for freight and surcharges, the default conditions and the field
// groups an import takes over.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"

#include <QString>

#include <array>
#include <utility>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// dxMemDataWebshopOptionen: the one row the dialog edits
struct TWebshopOptionen : TWebshopFeldGruppen
{
    QString WebShopName;
    QString WebShopOrderURL;
    bool DateiImportMoeglich = false;
    int ArtikelIDFrachtkosten = 0;
    int ArtikelIDZuschlag1 = 0;
    int ArtikelIDZuschlag2 = 0;
    int ArtikelIDZuschlag3 = 0;
    QString StandardLieferart;
    QString StandardZahlungsart;
    QString ZuVerwendendeAuftragsart;
};

class TFormEinstellungenWebshop : public ui::DialogBase
{
    Q_OBJECT
public:
    // the mark of an article box whose text was changed by typing
    static constexpr int kGeaendert = -100;

    explicit TFormEinstellungenWebshop(QWidget* parent = nullptr);

    // the article number of an id: "(nicht definiert)" below 1, "(nicht vorhanden)" for an id
    // no article has, "except" when the lookup fails
    static QString HoleArtikelnummerVonArtID(int artId);
    // the id of an article number: -1000 when none has it, -1 when the lookup fails
    static int HoleArtIDVonArtikelnummer(const QString& artikelnummer);

    // fills the controls from the row and the article boxes from their ids
    void Laden(const TWebshopOptionen& zeile);
    // the row as the controls show it, the changed article boxes resolved by their numbers
    TWebshopOptionen Zeile() const;

    QComboBox* ComboBoxWebShopName;
    QLineEdit* EditWebShopOrderURL;
    QCheckBox* CheckBoxDateiImportMoeglich;
    // freight, surcharge 1, 2, 3
    std::array<QLineEdit*, 4> EditArtikel {};
    std::array<QToolButton*, 4> ButtonArtikel {};
    QComboBox* ComboBoxLieferbedingung;
    QComboBox* ComboBoxZahlungsbedingung;
    QComboBox* ComboBoxAuftragsart;
    QCheckBox* CheckBoxWunschLieferdatum;
    QCheckBox* CheckBoxKunde;
    QCheckBox* CheckBoxZusatzfelderKunde;
    QCheckBox* CheckBoxabweichendeArtikeldaten;
    QCheckBox* CheckBoxLieferart;
    QCheckBox* CheckBoxZahlungsart;
    QCheckBox* CheckBoxabweichendLieferung;
    QCheckBox* CheckBoxabweichendRechnung;
    QCheckBox* CheckBoxRabatt;
    QCheckBox* CheckBoxZusatzfelderBestellung;
    QCheckBox* CheckBoxZusatzfelderPosition;
    QCheckBox* CheckBoxBestellSummen;
    QCheckBox* CheckBoxAnmerkungenBestellung;
    QCheckBox* CheckBoxAuftragsart;

    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // the ids the article boxes stand for (kGeaendert once typed in)
    std::array<int, 4> ArtikelIds { 0, 0, 0, 0 };

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void kundeGeschaltet(bool an);
    void artikelWaehlen(int box);
    void artikelZeigen(int box, int id);
    // each field group's box with its flag, the customer group last (it switches its dependants)
    std::array<std::pair<QCheckBox*, bool TWebshopFeldGruppen::*>, 14> gruppenBoxen() const;

    bool perKnopf_ = false;
};

// Shows the dialog: 1 saved, 0 left without saving, 255 after a failure (message shown).
unsigned char EinstellungenWebshopBearbeiten();
// true only when EinstellungenWebshopBearbeiten returned 1
bool WebShopEinstellungenZeigen();
