#pragma once
// The placeholder menus of the text fields of payment terms and text modules: each entry
// inserts a placeholder of the text-variable language ("<M_DATE>") through a callback.
#include <QString>

#include <functional>

class QAction;
class QMenu;

using TPlatzhalterEinfuegen = std::function<void(const QString& text)>;

// The menu of document texts (introduction and closing texts, texts of payment terms).
// zahlungsziel: receives the entries that only invoice texts of payment terms offer
// ("Datum Zahlungsziel" and the submenu "Skonto"); nullptr leaves them out.
void DokumentPlatzhalterMenue(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen, QList<QAction*>* zahlungsziel);
// The menu of letters (subject line and body)
void BriefPlatzhalterMenue(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen);
// The menu of address formats
void AnschriftPlatzhalterMenue(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen);
