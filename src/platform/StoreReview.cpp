/*
 * Answers a review request with one info line under lcStoreReview.
 */
#include "platform/StoreReview.h"

#include "platform/LogCategories.h"

#include <QLoggingCategory>

void LoggingStoreReview::requestReview()
{
    qCInfo(lcStoreReview) << "A store review was requested";
}
