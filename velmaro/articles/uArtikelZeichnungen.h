#pragma once
// The drawing files of the articles: the database's subfolder of the drawings folder, its
// placeholder picture, new drawing names claimed in that folder, and reading, turning,
// inverting and writing the pictures (always written as PNG).
#include <QImage>
#include <QString>

#include <QStringList>

#include <functional>

namespace fb {
class Transaction;
}

// the highest number of a new drawing name ("Z" and at most seven digits fit the columns)
inline constexpr int kGroessteZeichnungsnummer = 9999998;

// <drawings>/<client>: the folder of the drawing files of the database in use; empty when the
// settings name no drawings folder. The folder is not created.
QString ZeichnungsOrdner();
QString ZeichnungsOrdner(const QString& zeichnungen, int datenbank);
// the placeholder "ERROR.PNG" of that folder when it exists, else empty
QString ZeichnungsPlatzhalter(const QString& ordner);

// A new drawing name "Z" + n (0 <= n <= 9999998) whose file <ordner>/<name>.PNG this call
// created empty and exclusively, so no other workstation writes to it; empty when the folder
// is missing or not writable. `zahl` draws the numbers (tests); empty: the random generator.
QString NeuerZeichnungsname(const QString& ordner, const std::function<int()>& zahl = {});

// the picture of a PNG, JPEG, BMP or TIFF file; null when it cannot be read
QImage ZeichnungLesen(const QString& datei);
// writes the picture as PNG, replacing the file only once it is written completely
bool ZeichnungSchreiben(const QImage& bild, const QString& datei);
// a quarter turn to the right (90) or to the left (270) and the colour negative
QImage ZeichnungGedreht(const QImage& bild, int winkel);
QImage ZeichnungInvertiert(const QImage& bild);

// The files of the drawings of article id that the routing sheet prints (print flag 1), in
// slot order and the article's own drawing (CUSTOMDRAWING) last, read in transaktion; slots whose name is no drawing
// name or whose file is gone are left out.
QStringList ZeichnungenZumLaufzettel(fb::Transaction& transaktion, int id);
