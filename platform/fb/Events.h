#pragma once
// Database events: register names on a connection; when a committed transaction has
// posted one (POST_EVENT in a trigger or procedure), onEventAlert runs on the main thread
// (queued through the Qt event loop) with the name and how often it was posted since the
// last alert. The registration re-arms itself after each delivery and ends with
// unregisterEvents() or when the connection disconnects.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fb {

class Connection;

class Events
{
public:
    explicit Events(Connection& connection);
    ~Events();
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    const QStringList& events() const { return names_; }
    void setEvents(const QStringList& names); // re-registers when registered
    void addEvent(const QString& name);

    void registerEvents();
    void unregisterEvents();
    bool registered() const;
    bool eventsPending() const { return registered(); }

    std::function<void(const QString& name, int count)> onEventAlert;

    // internal
    void connectionGone();
    struct State;

private:
    void arm();
    Connection* conn_;
    QStringList names_;
    std::shared_ptr<State> state_;
};

} // namespace fb
