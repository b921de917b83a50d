#pragma once
#include <functional>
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
    void operator()(char *p) const { g_free(p); }
};
using GTexto = std::unique_ptr<char, FreeGChar>;

struct FreeParserOptions {
    void operator()(GMimeParserOptions *p) const {
        if (p)
            g_mime_parser_options_free(p);
    }
};
using ParserOptions = std::unique_ptr<GMimeParserOptions, FreeParserOptions>;

// Parser options with every compliance mode loose (old and broken mail is the norm here).
ParserOptions opcoes_lenientes();

// GMime's address parser takes every ":" of an address list for the start of a group
// nested in the one before, one level of recursion each: some tens of thousands of them
// overflow the stack. No real list holds more than a few; one holding more than this is
// never handed to it as an address list.
inline constexpr qsizetype DOIS_PONTOS_MAXIMOS_ENDERECOS = 256;

// Bytes of a header value or parameter as text: UTF-8 when valid, else Latin-1.
QString texto_de_bytes(const char *dados, qsizetype tamanho);
QString texto_de_bytes(const QByteArray &dados);

// Whether `charset` names an encoding the converter knows.
bool charset_conhecido(const QByteArray &charset);

// Bytes in `charset` as text; bytes not valid in it are dropped. `ok` is false
// (and the result empty) when the charset is unknown. An empty charset means UTF-8.
QString decodificar_charset(QByteArrayView dados, const QByteArray &charset, bool *ok = nullptr);

// The same text handed out in pieces of about `tamanho_pedaco` bytes of `dados`, in
// order, each ending on a character: together they are decodificar_charset(dados,
// charset), so a huge body is never held whole. `pedaco` returning false stops.
// False when the charset is unknown (no piece is handed out); no piece for no bytes.
bool decodificar_charset_em_pedacos(QByteArrayView dados, const QByteArray &charset, qsizetype tamanho_pedaco,
                                    const std::function<bool(const QString &)> &pedaco);

} // namespace gmime
