#pragma once
// One page from the workstation's scanner into a PNG file: the program's one scanner
// object, its settings and the file names of scanned pages.
#include <QImage>
#include <QString>

class QWidget;

struct TScanZiel
{
    QString Datei; // full path the page is written to
    bool NachNameFragen = false; // the save dialog is to confirm or change the name
};

// The file a scanned page goes to. A given name gets ".png" appended unless its extension
// already is that (in any case); an existing file is never overwritten: the first free
// "Neue Scannerdatei (n).png" (n from 2) of its folder is taken instead. Without a name the
// first free "Neue Scannerdatei.png" or numbered name of `ordner` is proposed and the save
// dialog is asked for.
TScanZiel ScanZielDatei(const QString& name, const QString& ordner);

class TMorvikScanner
{
public:
    TMorvikScanner() = default;
    TMorvikScanner(const TMorvikScanner&) = delete;
    TMorvikScanner& operator=(const TMorvikScanner&) = delete;

    // full path of the file to write; set by the caller before Execute, emptied after it
    QString Dateiname;

    // the user's scanner defaults, reloaded by every scan
    bool ZeigeScanDialog = false;
    bool BildInvertieren = false;
    int DPI_X = 150;
    int DPI_Y = 150;
    int Bildtyp
        = 0; // 0 black and white, 1 16 grey levels, 2 256 grey levels, 3 16 colours, 4 256 colours, 5 true colour
    QString Geraet; // SANE name of the chosen scanner; empty: the first one listed

    // Scans one page into Dateiname (or the name decided from it). `control` is disabled
    // while the scanner works; `dialogZeigen` shows the scan dialog whatever the setting
    // says. True when a file was written.
    bool Execute(QWidget* control, bool dialogZeigen);
    // The choice of the workstation's scanner, kept in the scanner settings. True when
    // the user confirmed a scanner.
    bool ScannerAuswaehlen();
    // Copies the scanner defaults of the settings object into the fields.
    void LadeEinstellungen();
    // Takes a scanned page with its resolution (dots per inch).
    void OnAcquire(const QImage& bild, int dpiX, int dpiY);

    // the last page scanned (emptied when the next scan starts or after saving)
    const QImage& Bild() const { return bild_; }

private:
    QImage bild_;
    bool nachNameFragen_ = false;
};

// The program's one scanner object.
TMorvikScanner& MorvikScanner();
