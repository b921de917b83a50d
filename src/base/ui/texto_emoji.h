#pragma once
// Emoji presentation sequences (a sign followed by U+FE0F, such as "ℹ️") drawn
// from the colour emoji face. The font fallback picks a face per character, so
// a sign that the text face also has (U+2139 in Noto Sans) would come out as a
// plain letter; rich text names the emoji face for those sequences.
#include <QString>

// The colour emoji face of this platform.
QString familia_emoji();

// `texto` as rich text: escaped, line breaks as <br>, and every emoji
// presentation sequence (with a following keycap mark, when present) in a span
// of the emoji face.
QString html_com_emoji_colorido(const QString &texto);
