#include "velmaro/core/mainwindow/uFrameRegister.h"

#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"

#include <array>
#include <map>

namespace {

std::map<int, TFrameEintrag>& eintraege()
{
    static std::map<int, TFrameEintrag> m;
    return m;
}

// customers, articles, letters, the sales documents, payments, cash book, dunning,
// production list, debits, the report lists and charts, calendar, suppliers, purchasing,
// start page, recurring invoices, stock, web-shop orders, account movements, tax forms,
// expenses
constexpr std::array<int, 30> kWechsel
    = { 1, 2, 20, 3, 4, 5, 6, 16, 17, 7, 15, 24, 13, 14, 11, 10, 9, 26, 8, 25, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36 };
constexpr std::array<int, 19> kSchliessen = { 1, 2, 20, 3, 4, 5, 6, 16, 17, 7, 15, 24, 13, 14, 11, 10, 9, 8, 25 };

} // namespace

void FrameRegistrieren(int nummer, TFrameEintrag eintrag)
{
    eintraege()[nummer] = std::move(eintrag);
}

const TFrameEintrag* FrameEintrag(int nummer)
{
    auto it = eintraege().find(nummer);
    return it == eintraege().end() ? nullptr : &it->second;
}

void FrameRegisterLeeren()
{
    eintraege().clear();
}

std::span<const int> FrameWechselDeaktivierReihenfolge()
{
    return kWechsel;
}

std::span<const int> HauptfensterSchliessenReihenfolge()
{
    return kSchliessen;
}

ui::FrameHost* HauptfensterHost()
{
    return FormMain;
}
