#pragma once
// The documents folders of customers, suppliers and articles below the documents folder of
// the settings: their names, their deletion with the partner and the release of an empty
// folder when the browser leaves it.
#include <QString>

// the text with every \ / : * ? " < > | removed; empty on any error
QString StrToFolderName(const QString& text);

// <documents>/<client>/Kunden/Kd.Nr. <number> (<name>) and the supplier and article forms;
// number and name are cleaned with StrToFolderName. The first form takes the documents
// folder and the client database number, the second the settings and the open database.
QString KundenDokumenteOrdner(const QString& dokumente, int datenbank, const QString& nummer, const QString& name);
QString LieferantenDokumenteOrdner(const QString& dokumente, int datenbank, const QString& nummer, const QString& name);
QString ArtikelDokumenteOrdner(const QString& dokumente, int datenbank, const QString& nummer, const QString& name);
QString KundenDokumenteOrdner(const QString& nummer, const QString& name);
QString LieferantenDokumenteOrdner(const QString& nummer, const QString& name);
QString ArtikelDokumenteOrdner(const QString& nummer, const QString& name);

// Deletes a partner's or an article's folder with everything in it: 1 the folder did not
// exist, 2 deleted, 0 not deleted, 255 failure. Only a folder strictly below
// <documents>/<client>/Kunden, Lieferanten or Artikel is deleted; anything else gives 0 and
// stays. Symbolic links inside are removed as links, what they point to stays.
int DokumenteLoeschen(const QString& ordner, const QString& dokumente);
int DokumenteLoeschen(const QString& ordner); // below the documents folder of the settings

// Releases the folder a browser showed: removes it when it is an empty folder, then
// forgets it. Errors are ignored.
void DokumenteOrdnerFreigeben(QString& basisOrdner);
