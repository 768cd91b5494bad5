// The two colour palettes every view paints with. A theme is a finished value:
// views pick colours by field name, switching themes replaces the whole value.
#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QString>

namespace quorla {

// "#" (optional, one) and hex digits: six are opaque RRGGBB, eight AARRGGBB
// with the alpha first; any other count is read as a plain number, opaque.
// Never fails: text that cannot be read gives black.
QColor colorFromHex(const QString& text);

struct Theme {
    QString name; // "dark" or "light": the palette's identity and its settings value

    QColor bg, panel, panel2, line, line2, btnLine, ink, ink2, muted, green, green2, greenTint, greenRow, amber,
        amberTint, red, redTint, blue, blueTint, violet, bar, nowBg, nextBg, inputBg, hoverBg, hover, fadeBg, meterBg,
        meterPeak, selBorder, selBg, starOff, fxKeyBg, fxKeyInk, menuBg, menuHover, helpBg, toastBg, toastOkBg,
        toastOkInk, toastWarnBg, toastWarnInk, btnSmall, amberText, blueText, violetText, redText, greenText, dimBg,
        goTop, goBottom, waveBg, waveOut, wavePlayed, waveDim, waveRest, waveFade, waveHandle, waveHandleInk, waveHead;
    // The same in both palettes: the bright edge of green buttons (GO when
    // ready, a row's play), dark ink on amber and on blue, the alert banner's
    // fill and ink, the working output's glow, the file-drop layer.
    QColor greenEdge, inkOnAmber, inkOnBlue, alertFill, alertInk, outputGlow, dropFill, dropLine;
    // Top and bottom of the now-playing strip's fill.
    QColor nowTop, nowBottom;

    QFont::Weight body = QFont::Normal; // weight of body text

    // Built once on first use (thread-safe), read-only afterwards.
    static const Theme& dark();
    static const Theme& light();
    // The palette a settings value names: "light" gives light, anything else dark.
    static const Theme& named(const QString& name);

    // Pure white, the same in both palettes (text on green and red buttons).
    static QColor white();

    // Top-to-bottom fill of the now-playing strip, in the unit square of the
    // area it fills (QGradient::ObjectMode).
    QLinearGradient nowStripBackground() const;

    // A palette is known by its name; the colours are never compared.
    bool operator==(const Theme& other) const { return name == other.name; }
};

// A colour that is either a field of the current theme or a fixed colour, so a
// caller's choice follows a theme switch.
class ThemeColor {
public:
    ThemeColor(QColor Theme::*field) : field_(field) {}
    ThemeColor(const QColor& fixed) : fixed_(fixed) {}
    QColor of(const Theme& th) const { return field_ ? th.*field_ : fixed_; }

private:
    QColor Theme::*field_ = nullptr;
    QColor fixed_;
};

} // namespace quorla
