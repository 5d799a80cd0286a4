#pragma once

#include "exchange.h"

class QTcpSocket;

namespace timeservice {

// Writes answer as an HTTP/1.1 answer with its length; closeAfter adds
// "Connection: close" and closes the connection once the answer is out.
void writeAnswer(QTcpSocket* socket, const Answer& answer, bool closeAfter);

} // namespace timeservice
