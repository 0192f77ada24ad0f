#pragma once
// The documents-folder browser of a customer's, supplier's or article's folder: lists the
// folder in four view styles, opens, creates, imports (with undo), deletes and scans files,
// and never leaves the folder it was pointed at.
#include "platform/ui/core/Frame.h"

#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QFileSystemModel;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;
class QAbstractItemView;

class TFrameDokumente : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameDokumente(QWidget* parent = nullptr);
    ~TFrameDokumente() override;

    QAction* ActionOeffnen;
    QAction* ActionAufwaerts;
    QAction* ActionNeuerOrdner;
    QAction* ActionNeueDatei;
    QAction* ActionImportieren;
    QAction* ActionImportRueckgaengig;
    QAction* ActionElementLoeschen;
    QAction* ActionScannenDialog;
    QAction* ActionDirektScannen;
    QAction* ActionScannerWahl;
    QAction* ActionAnsichtIcons;
    QAction* ActionAnsichtKleineSymbole;
    QAction* ActionAnsichtListe;
    QAction* ActionAnsichtDetails;
    QAction* ActionAnsichtAktualisieren;
    QLabel* StatusBar1;

    // points the browser at ordner, creating it (and its parents) when missing
    void Activate(const QString& ordner);
    // releases the folder: removed when empty, then forgotten
    void Deactivate();

    QString BasisOrdner() const { return basis_; }
    QString AktuellerOrdner() const { return aktuell_; }
    // goes to a folder below the base folder; false (and stays) for anything outside it
    bool Wechseln(const QString& ordner);
    void Aufwaerts();
    // the names shown in the current folder, sorted
    QStringList Eintraege() const;
    // the full paths of the selected items
    QStringList Auswahl() const;
    void Auswaehlen(const QStringList& namen);

    // copies the files into the current folder; the copies can be undone as one step
    int Importieren(const QStringList& dateien);
    void ImportRueckgaengig();
    // deletes the selected items below the base folder (asking first when fragen is set)
    int Loeschen(bool fragen);
    // a new subfolder "Neuer Ordner" (numbered when taken); its path
    QString NeuerOrdner();
    // a new empty file of a kind ("Textdokument" .txt); its path
    QString NeueDatei(const QString& art, const QString& endung);
    // scans one page into "Neue Scannerdatei.png" of the current folder
    bool Scannen(bool dialog);
    void Oeffnen();
    // 0 large icons, 1 small icons, 2 list, 3 details
    void AnsichtSetzen(int art);
    int Ansicht() const { return ansicht_; }

private:
    QAbstractItemView* aktiveAnsicht() const;
    void aktionenAnpassen();
    bool innerhalb(const QString& pfad) const;

    QString basis_;
    QString aktuell_;
    int ansicht_ = 0;
    QFileSystemModel* modell_;
    QStackedWidget* stapel_;
    QListView* liste_;
    QTreeView* details_;
    std::vector<QString> importiert_; // the copies of the last import
};

// the browser of the list frames and the one of the edit forms, created on the tab shown
bool FrameDokumenteActivate(QWidget* seite, const QString& ordner);
bool FrameDokumenteDeactivate();
bool FrameDokumenteActivateAusForms(QWidget* seite, const QString& ordner);
bool FrameDokumenteDeactivateAusForms();
TFrameDokumente* FrameDokumente();
TFrameDokumente* FrameDokumenteAusForms();
