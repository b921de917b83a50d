#pragma once
// Small RAII helpers around GMime/GLib objects. Every GMime object made here
// lives inside one call on one thread; nothing is cached or shared.
#include <QByteArray>
#include <QString>

#include <gmime/gmime.h>

#include <memory>

namespace gmime {

// Initialises GMime once per process (thread-safe); every entry point calls it.
void garantir_inicializado();

struct UnrefGObject {
    void operator()(gpointer p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using Ref = std::unique_ptr<T, UnrefGObject>;

struct FreeGChar {
    void operator()(char* p) const { g_free(p); }
};
using GTexto = std::unique_ptr<char, FreeGChar>;

struct FreeParserOptions {
    void operator()(GMimeParserOptions* p) const {
        if (p)
            g_mime_parser_options_free(p);
    }
};
using ParserOptions = std::unique_ptr<GMimeParserOptions, FreeParserOptions>;

// Parser options with every compliance mode loose (old and broken mail is the norm here).
ParserOptions opcoes_lenientes();

// Bytes of a header value or parameter as text: UTF-8 when valid, else Latin-1.
QString texto_de_bytes(const char* dados, qsizetype tamanho);
QString texto_de_bytes(const QByteArray& dados);

// Whether `charset` names an encoding the converter knows.
bool charset_conhecido(const QByteArray& charset);

// Bytes in `charset` as text; bytes not valid in it are dropped. `ok` is false
// (and the result empty) when the charset is unknown. An empty charset means UTF-8.
QString decodificar_charset(const QByteArray& dados, const QByteArray& charset, bool* ok = nullptr);

} // namespace gmime
