/*
 * Fetches web-shop orders through a plug-in library at a fixed path in the program folder. The
 * import routine looks for the file, makes the data module, loads the library and casts its root
 * object to the interface; a failure in one of these steps shows a message and returns 0. The
 * plug-in then hands its rows to a callback that appends them to the import table, and the closing
 * routine works on that table. Last, the plug-in gets the entries of BestellKoepfe as its receipt.
 */
#include "velmaro/interchange/webshop/uWebshopPlugin.h"

#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/uDataModuleWebShop.h"
#include "velmaro/interchange/webshop/IWebshopPlugin.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

const QString kVersion = QStringLiteral("6.00.000");

class TparvelinAppServices : public IWebshopAppServices
{
public:
    QString GetTemporaryDataFile() const override
    {
        return QDir(ProgrammOrdner()).filePath(QStringLiteral("TemporaryDataFile.xml"));
    }
    QString GetVersion() const override { return kVersion; }
};

// unloads the plug-in when the road ends, also after a failure
struct Entladen
{
    QPluginLoader& lader;
    ~Entladen()
    {
        // When the library could not be loaded, instance() has returned null and there is nothing
        // to unload.
        if (lader.isLoaded())
            lader.unload();
    }
};

} // namespace

QString WebshopPluginDatei()
{
    return QDir(ProgrammOrdner()).absoluteFilePath(QStringLiteral("PlugIn/PluginWebshop.so"));
}

int WebShopBestellungenImportierenKomplettMySQL(fb::Transaction* transaktion, bool alleBestellungen)
{
    const ui::WaitCursor sanduhr;
    const QString datei = WebshopPluginDatei();
    if (!QFileInfo(datei).isFile()) {
        MeldungAnzeigen(QStringLiteral("Es konnte kein Webshop-Plugin gefunden werden!"));
        return 0;
    }
    std::unique_ptr<TDataModuleWebShop> dm;
    try {
        dm = std::make_unique<TDataModuleWebShop>();
    } catch (const std::exception& e) {
        MeldungAnzeigen(
            QStringLiteral("Fehler beim Erzeugen von DataModuleWebShop!\r\nMeldung: ") + QString::fromUtf8(e.what()));
        return 0;
    }
    // the absolute path: the library search path never decides which code runs
    QPluginLoader lader(datei);
    // Declared after the loader and so destroyed before it, which keeps the reference valid while
    // unloading. The early returns below pass through it too.
    const Entladen entladen { lader };
    QObject* wurzel = lader.instance();
    if (!wurzel) {
        MeldungAnzeigen(QStringLiteral("In der Plugin-BPL wurde kein Plugin gefunden!"));
        return 0;
    }
    auto* plugin = qobject_cast<IWebshopPlugin*>(wurzel);
    if (!plugin) {
        MeldungAnzeigen(QStringLiteral("Die Schnittstelle der Plugin-BPL wird nicht unterstützt!"));
        return 0;
    }
    TparvelinAppServices dienste;
    try {
        dm->TransaktionSetzen(transaktion);
        dm->AlleGruppenEinschalten();
        plugin->Initialisieren(&dienste);
        plugin->BestellungenEinlesen(
            [&dm](const QHash<QString, QVariant>& zeile) { dm->SQLMemTableImportKomplett.anhaengen(zeile); },
            alleBestellungen);
        // The receipt comes after the closing routine: if that throws, control goes to the handler
        // and the plug-in is told nothing, and with BestellKoepfe empty the call is skipped.
        const int ergebnis = WebShopImportAbschliessen(*dm, false);
        if (!dm->BestellKoepfe.empty())
            plugin->BestellungenQuittieren(QList<int>(dm->BestellKoepfe.begin(), dm->BestellKoepfe.end()));
        return ergebnis;
    } catch (const std::exception& e) {
        return WebShopImportFehlgeschlagen(*dm, QStringLiteral("WebShopBestellungenImportierenKomplettMySQL"), e);
    }
}
