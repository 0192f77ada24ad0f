#pragma once
// Internal: access to the Firebird client library (OO API).
#include "platform/fb/Error.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace fb::api {

Firebird::IMaster* master();
Firebird::IProvider* provider();
Firebird::IUtil* util();

// a status wrapper that throws Firebird::FbException; use inside try + rethrowAsError()
class Status : public Firebird::ThrowStatusWrapper
{
public:
    Status();
    ~Status();
};

Error toError(Firebird::IStatus* st);
// call in a catch(...) block: turns a Firebird exception into fb::Error, passes fb::Error on
[[noreturn]] void rethrow();

// runs f(status) and converts failures into fb::Error
template<typename F> auto call(F&& f) -> decltype(f(std::declval<Status&>()))
{
    Status st;
    try {
        return f(st);
    } catch (...) {
        rethrow();
    }
}

// the same with a status object kept by the caller (per-row calls)
template<typename F> auto callWith(Status& st, F&& f) -> decltype(f(st))
{
    st.clearException();
    try {
        return f(st);
    } catch (...) {
        rethrow();
    }
}

QByteArray encodePath(const QString& path); // file names and connect strings: local 8-bit (UTF-8)

} // namespace fb::api
