#include "platform/Services.h"

void Services::clear()
{
    QHash<std::type_index, std::shared_ptr<void>> dropped;
    {
        QMutexLocker lock(&mutex());
        dropped.swap(registry());
    }
    // `dropped` is destroyed outside the lock: a service's destructor may look up another.
}

QHash<std::type_index, std::shared_ptr<void>> &Services::registry()
{
    static QHash<std::type_index, std::shared_ptr<void>> services;
    return services;
}

QMutex &Services::mutex()
{
    static QMutex lock;
    return lock;
}
