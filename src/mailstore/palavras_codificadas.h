#pragma once
// Header values with their RFC 2047 encoded words decoded. Stateless and thread-safe.
#include <QString>

// A header value with its RFC 2047 encoded words decoded and all fragments
// joined without separator. Each encoded word's bytes are decoded with its
// charset (UTF-8 when it names none), dropping bytes invalid in it; an
// unknown charset gives one Latin-1 character per byte. When an encoded word
// cannot be split or decoded (broken base64, for one), the value comes back
// unchanged. An empty or null value gives empty text. Never fails.
QString decode_mime_words(const QString &header_val);
