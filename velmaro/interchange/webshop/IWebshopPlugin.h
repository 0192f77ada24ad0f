#pragma once
// The contract between the program and a web-shop plug-in: a Qt plug-in (a shared library
// PlugIn/PluginWebshop.so in the program folder) whose root object implements IWebshopPlugin.
// The plug-in reads the shop's orders into the import table one row per ordered line and is
// told afterwards which orders were written. The program hands it IWebshopAppServices first.
// Only Qt and standard types cross the boundary, so a plug-in links nothing of the program.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtPlugin>

#include <functional>

// what the program offers a plug-in
class IWebshopAppServices
{
public:
    virtual ~IWebshopAppServices() = default;
    // the full path of the scratch file TemporaryDataFile.xml in the program folder
    virtual QString GetTemporaryDataFile() const = 0;
    // the program version, "6.00.000"
    virtual QString GetVersion() const = 0;
};

class IWebshopPlugin
{
public:
    virtual ~IWebshopPlugin() = default;
    // called once after loading, before any other method
    virtual void Initialisieren(IWebshopAppServices* dienste) = 0;
    // the shop marks these orders (BestellnummerShop) as fetched
    virtual void BestellungenQuittieren(const QList<int>& bestellnummern) = 0;
    // appends one row per ordered line (field names of the import table, see README.md);
    // alleBestellungen: every order of the shop, otherwise the new ones only
    virtual void BestellungenEinlesen(
        const std::function<void(const QHash<QString, QVariant>& zeile)>& anhaengen, bool alleBestellungen)
        = 0;
};

#define IWebshopPlugin_iid "de.velmaro.IWebshopPlugin/1"
Q_DECLARE_INTERFACE(IWebshopPlugin, IWebshopPlugin_iid)
