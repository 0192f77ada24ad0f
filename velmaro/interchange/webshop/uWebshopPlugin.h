#pragma once
// The plug-in road of fetching web-shop orders: the plug-in PlugIn/PluginWebshop.so of the
// program folder (never from anywhere else) reads the orders into the import table, the writer
// stores the new ones and the plug-in is told which orders were written.
#include "platform/fb/Transaction.h"

#include <QString>

// the plug-in's path (absolute, in the program folder)
QString WebshopPluginDatei();

// Orders written (1 or more); 0 when there is no plug-in, the library holds no plug-in or the
// plug-in lacks the interface (each with its message) or the data module could not be made;
// -1 after a failure with message; -2 when no order was written. The plug-in is unloaded
// before the routine returns.
int WebShopBestellungenImportierenKomplettMySQL(fb::Transaction* transaktion, bool alleBestellungen);
