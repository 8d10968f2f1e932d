#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <memory>
#include <typeindex>

// Where the active implementation of every platform service lives.
//
// Each service interface T declares `static std::shared_ptr<T> createDefault();`, which
// builds a do-nothing stand-in used when nobody installed one (platform/ServiceStandIns), so
// a service is never unset and never real by accident. main() installs the real
// implementations in one place (app/ServiceWiring), tests install fakes and call clear()
// between cases. Services are used from the main thread;
// the registry itself is guarded so a worker thread may look one up.
class Services {
public:
    template <class T> static T &get() { return *shared<T>(); }

    template <class T> static std::shared_ptr<T> shared()
    {
        const std::type_index key(typeid(T));
        {
            QMutexLocker lock(&mutex());
            if (std::shared_ptr<void> found = registry().value(key))
                return std::static_pointer_cast<T>(found);
        }
        // Built outside the lock: a default may look up other services while it is made.
        std::shared_ptr<T> made(T::createDefault());
        QMutexLocker lock(&mutex());
        auto &slot = registry()[key];
        if (!slot) // one installed or built meanwhile wins
            slot = std::static_pointer_cast<void>(made);
        return std::static_pointer_cast<T>(slot);
    }

    template <class T> static void install(std::shared_ptr<T> service)
    {
        QMutexLocker lock(&mutex());
        registry()[std::type_index(typeid(T))] = std::static_pointer_cast<void>(service);
    }

    // Drops every installed service; the next get() builds the defaults again.
    static void clear();

private:
    static QHash<std::type_index, std::shared_ptr<void>> &registry();
    static QMutex &mutex();
};
