#pragma once

#include "os/urlloading/urlerror.h"

#include <QNetworkReply>

namespace os {

// Whether the error means that the exchange itself broke (connection, time-out, a cut or
// garbled answer) rather than that the server answered with an error status.
bool breaksExchange(QNetworkReply::NetworkError error);

// The URL error for a failed reply. Qt ends both an abort and a transfer time-out with
// OperationCanceledError: abortedByCaller tells them apart.
URLError urlErrorFor(QNetworkReply::NetworkError error, bool abortedByCaller);

} // namespace os
