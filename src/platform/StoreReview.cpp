#include "platform/StoreReview.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStoreReview, "owlvana.review")

std::shared_ptr<StoreReview> StoreReview::createDefault()
{
    return std::make_shared<LoggingStoreReview>();
}

void LoggingStoreReview::requestReview()
{
    qCInfo(lcStoreReview) << "A store review was requested";
}
