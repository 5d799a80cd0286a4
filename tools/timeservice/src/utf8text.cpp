/*
 * Decodes UTF-8 bytes to text, keeping a leading byte order mark as a character.
 */
#include "utf8text.h"

#include <QStringDecoder>

namespace timeservice {

QString textFromUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace timeservice
