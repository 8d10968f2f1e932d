#pragma once

#include <QString>

// A transport failure in words a student understands, with what to do about it. `fallback`
// (the network library's own text) is used for failures without words of their own.
QString networkFailureText(int networkError, const QString &fallback);
