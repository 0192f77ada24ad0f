#include "platform/fb/Api.h"

#include "platform/rtl/Cp1252.h"

#include <QStringList>

using namespace Firebird;

namespace fb::api {

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

IProvider* provider()
{
    static IProvider* p = master()->getDispatcher();
    return p;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

Status::Status()
    : ThrowStatusWrapper(master()->getStatus())
{
}

Status::~Status()
{
    dispose();
}

Error toError(IStatus* st)
{
    std::vector<long> codes;
    const intptr_t* v = st->getErrors();
    // the vector: isc_arg_gds code, then arguments, ... ; collect the gds codes
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        intptr_t kind = *p++;
        if (kind == isc_arg_gds)
            codes.push_back(long(*p));
        if (kind == isc_arg_cstring)
            p += 2;
        else
            p += 1;
    }
    char buf[4096];
    util()->formatStatus(buf, sizeof buf, st);
    // the library's own texts are UTF-8; texts from the database (exception messages,
    // names) arrive in the connection's character set, Windows-1252 here
    const QByteArray raw(buf);
    const QString text = (rtl::isValidUtf8(raw) ? QString::fromUtf8(raw) : rtl::fromCp1252(raw)).trimmed();
    int sqlCode = isc_sqlcode(v);
    long code = codes.empty() ? 0 : codes.front();
    return Error(code, text, codes, sqlCode);
}

void rethrow()
{
    try {
        throw;
    } catch (const FbException& e) {
        throw toError(e.getStatus());
    }
}

QByteArray encodePath(const QString& path)
{
    return path.toUtf8();
}

} // namespace fb::api
