/*
 * Keeps a UTF-8 copy of the description so what() can return it.
 */
#include "wexfield/realtime/websocketerror.h"

namespace wx {

WebSocketError::WebSocketError(QAbstractSocket::SocketError code, QString description)
    : code_(code)
    , description_(std::move(description))
    , what_(description_.toUtf8()) {}

} // namespace wx
