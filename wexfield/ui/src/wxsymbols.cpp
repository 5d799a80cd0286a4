#include "wexfield/ui/wxsymbols.h"

#include <QFontDatabase>

#include <array>
#include <mutex>

namespace wx::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// System symbol name -> Material Icons code point.
constexpr std::array<std::pair<std::u16string_view, char16_t>, 10> symbolTable{{
    {u"clock.badge.checkmark", 0xe858},       // alarm_on
    {u"checkmark.icloud", 0xe2bf},            // cloud_done
    {u"arrow.triangle.2.circlepath", 0xe627}, // sync
    {u"exclamationmark.triangle", 0xe002},    // warning
    {u"icloud.slash", 0xe2c1},                // cloud_off
    {u"wifi.slash", 0xe648},                  // wifi_off
    {u"hammer.fill", 0xe869},                 // build
    {u"chevron.up.chevron.down", 0xe5d7},     // unfold_more: a pop-up menu's indicator
    {u"chevron.right", 0xe5cc},               // chevron_right: a menu item's submenu
    {u"checkmark", 0xe5ca},                   // check: a checked menu item
}};

} // namespace

QString WXSymbols::glyph(const QString& systemName) {
    for (const auto& [name, codePoint] : symbolTable)
        if (QStringView(systemName) == QStringView(name))
            return QString(QChar(codePoint));
    return {};
}

QString WXSymbols::fontFamily() { return u"Material Icons"_s; }

int WXSymbols::pixelSizeBeside(int textPixelSize) { return qRound(textPixelSize * 1.25); }

void WXSymbols::loadFont() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Always the TrueType file: an application font takes the family's place, and the
        // system may otherwise pick the same family's WOFF2 file, which FreeType
        // decompresses whole before the first icon is drawn.
        QFontDatabase::families(); // the system's fonts first, so that this one comes after them
        QFontDatabase::addApplicationFont(QString::fromUtf8(WX_ICON_FONT_PATH));
    });
}

} // namespace wx::ui
