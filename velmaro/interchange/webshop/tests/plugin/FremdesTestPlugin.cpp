// A Qt plug-in that is no web-shop plug-in: its root object lacks the interface.
#include <QObject>
#include <QtPlugin>

class FremdesTestPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "de.velmaro.FremdesPlugin/1")
};

#include "FremdesTestPlugin.moc"
