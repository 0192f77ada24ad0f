#pragma once
// The drawings of an article: five slots shown on tabs, loaded from picture files or scanned,
// turned, inverted, zoomed, printed and deleted, each with its flag for the routing sheet.
// The window works in its caller's transaction; the files are written at once.
#include "platform/ui/core/DialogBase.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
namespace fb {
class Query;
class Transaction;
}
namespace report {
struct PageSetup;
struct RenderedPage;
}
namespace ui {
class ActionButton;
class GradientPanel;
}

// The picture of one slot: fitted into the view at first, or at a zoom percentage, centred;
// no scroll bars.
class TZeichnungsAnsicht : public QWidget
{
    Q_OBJECT
public:
    explicit TZeichnungsAnsicht(QWidget* parent = nullptr);

    void setBild(const QImage& bild); // fitted again
    const QImage& bild() const { return bild_; }
    bool passend() const { return passend_; }
    // the percentage shown: the fitted one while fitted
    int prozent() const;
    void setProzent(int prozent); // below kKleinsterZoom it is not applied
    void setPassend();

    static constexpr int kGroessterZoom = 500;
    static constexpr int kKleinsterZoom = 10;
    static constexpr int kZoomSchritt = 10;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage bild_;
    bool passend_ = true;
    int prozent_ = 100;
};

class TFormArtikelZeichnungen : public ui::DialogBase
{
    Q_OBJECT
public:
    static constexpr int kZeichnungen = 5;

    TFormArtikelZeichnungen(fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormArtikelZeichnungen() override;

    // opens the row of article id and the switcher's list
    void ArtikelOeffnen(int id);
    // switches to the article with this number (any case); false when there is none
    bool ArtikelWechseln(const QString& artikelnummer);

    // the operations on the active slot
    void AusDateiLaden();
    void Scannen(bool dialogZeigen);
    void Loeschen();
    void Drehen(int winkel);
    void Invertieren();
    void Vergroessern();
    void Verkleinern();
    void Passend();
    void Drucken();

    int AktiverSlot() const; // 0 to 4
    // the name the window remembers for a slot (empty: none)
    QString Name(int slot) const { return namen_[size_t(slot)]; }

    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES;
    std::unique_ptr<fb::Query> IBOQueryArtikelLookup;
    QLabel* LabelArtikelnummer;
    QLabel* LabelBezeichnung;
    QComboBox* ComboBoxArtikel;
    QTabWidget* PageControl;
    std::array<TZeichnungsAnsicht*, kZeichnungen> Ansicht {};
    std::array<QCheckBox*, kZeichnungen> CheckBoxDruck {};
    QAction* ActionVergroessern;
    QAction* ActionVerkleinern;
    QAction* ActionRechtsDrehen;
    QAction* ActionLinksDrehen;
    QAction* ActionPassend;
    QAction* ActionInvertieren;
    QAction* ActionLaden;
    QAction* ActionDrucken;
    QAction* ActionLoeschen;
    QAction* ActionScannen;
    QAction* ActionDirektScannen;
    QAction* ActionDialogScannen;
    QAction* ActionScannerAuswaehlen;
    QAction* ActionSchliessen;
    QMenu* MenuScannen;
    ui::ActionButton* ButtonScannen;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void oeffnen(const QString& sql, const QVariant& wert, const QString& parameter);
    void kopfZeigen();
    // the display of a slot: its file, or the placeholder with the name repaired when the
    // file is gone (`leer` empties the name instead of clearing it)
    void slotZeigen(int slot, bool leer);
    void platzhalterZeigen(int slot);
    void werkzeugeFreigeben(bool an);
    void druckFlagsFreigeben();
    // the slot's columns set and posted at once
    void slotSetzen(int slot, const QVariant& name, const QVariant& druck);
    void postenWennBearbeitet();
    // a new drawing stored in the slot after its file is written; the old file goes last
    void neueZeichnungUebernehmen(int slot, const QString& name);
    bool ueberschreibenErlaubt(int slot, const QString& woher);
    QString datei(int slot) const;
    void bildSpeichern(const QImage& bild);

    fb::Transaction& transaktion_;
    std::array<QString, kZeichnungen> namen_;
    QString ordner_;
    bool fuellen_ = false;
};

namespace uFormArtikelZeichnungen {
// Shows the drawings of article id modally in transaktion (none: the main transaction) and
// returns the id it was given.
int Bearbeiten(int id, fb::Transaction* transaktion);
} // namespace uFormArtikelZeichnungen

// A report page that shows the picture in the printable area of the sheet, as large as it fits
// with its proportions kept, centred (the drawings printed with routing sheets).
report::RenderedPage ZeichnungsSeite(const QImage& bild, const report::PageSetup& seite);

// Prints a picture on the default printer, scaled to the printable page with its proportions
// kept, without a dialog. False (with a message) when the printer cannot be opened.
bool ZeichnungDrucken(const QImage& bild, const QString& titel);
