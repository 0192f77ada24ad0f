// A web-shop plug-in for the tests: two new orders (7101 with two lines, 7102 with one) and,
// when every order is asked for, the older order 7100. The acknowledged numbers are written
// to the program's scratch file, one <Bestellung> element each.
#include "velmaro/interchange/webshop/IWebshopPlugin.h"

#include <QFile>
#include <QObject>

class WebshopTestPlugin : public QObject, public IWebshopPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWebshopPlugin_iid)
    Q_INTERFACES(IWebshopPlugin)
public:
    void Initialisieren(IWebshopAppServices* dienste) override { dienste_ = dienste; }

    void BestellungenQuittieren(const QList<int>& bestellnummern) override
    {
        QFile datei(dienste_->GetTemporaryDataFile());
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QByteArray xml = "<Quittung Version=\"" + dienste_->GetVersion().toUtf8() + "\">";
        for (int n : bestellnummern)
            xml += "<Bestellung>" + QByteArray::number(n) + "</Bestellung>";
        datei.write(xml + "</Quittung>\n");
    }

    void BestellungenEinlesen(
        const std::function<void(const QHash<QString, QVariant>&)>& anhaengen, bool alleBestellungen) override
    {
        auto zeile = [&anhaengen](int bestellung, const char* name, const char* artikel, double menge) {
            anhaengen({ { QStringLiteral("BestellnummerShop"), bestellung },
                { QStringLiteral("PersonNachname"), QString::fromUtf8(name) },
                { QStringLiteral("Artikelnummer"), QString::fromUtf8(artikel) }, { QStringLiteral("Menge"), menge } });
        };
        if (alleBestellungen)
            zeile(7100, "Alt", "A-1", 1);
        zeile(7101, "Jäger", "A-1", 2);
        zeile(7101, "Jäger", "A-2", 1);
        zeile(7102, "Öztürk", "A-1", 5);
    }

private:
    IWebshopAppServices* dienste_ = nullptr;
};

#include "WebshopTestPlugin.moc"
