#pragma once
// What a themed button shows: a text, a symbol image, or a symbol followed by a text.

#include <QString>

namespace Plivon {

struct ThemedButtonContent {
    enum class Kind : uint8_t {
        text,        ///< the text, verbatim
        icon,        ///< the symbol image of that name
        textAndIcon, ///< the symbol image, then the text
    };

    Kind kind = Kind::text;
    /// The text shown (empty for an icon).
    QString title;
    /// The symbol's name (empty for a text).
    QString symbolName;

    static ThemedButtonContent text(QString title) { return {Kind::text, std::move(title), {}}; }
    static ThemedButtonContent icon(QString symbolName) { return {Kind::icon, {}, std::move(symbolName)}; }
    static ThemedButtonContent textAndIcon(QString title, QString symbolName)
    {
        return {Kind::textAndIcon, std::move(title), std::move(symbolName)};
    }

    bool hasText() const { return kind != Kind::icon; }
    bool hasIcon() const { return kind != Kind::text; }

    bool operator==(const ThemedButtonContent&) const = default;
};

} // namespace Plivon
