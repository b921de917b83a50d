#pragma once
// The visible text of an HTML body, whole or in pieces. Stateless and thread-safe.
#include <QString>

#include <functional>
#include <memory>

// The visible text of an HTML body, for matching typed words against it:
// script and style elements become one blank, other tags go, character
// references are decoded. A body without anything that starts like a tag is
// returned unchanged.
QString texto_visivel_do_corpo(const QString &corpo);
// The same, for a body that holds something that starts like a tag, on a text handed out
// in pieces by `fonte` (which calls its argument once per piece, in order): the visible text
// goes to `saida` in pieces, never held whole. An element or tag that is never closed is
// only known at the end: the text is then read again from the start, `recomeco` called
// before every reading; what `saida` got since the last `recomeco` is the visible text.
// The reading behind it, for a caller that has begun reading the pieces itself: `ler`
// each piece in order, then `acabar`, which is false when the text must be read again
// from the start (after `recomecar`).
class LeituraTextoVisivel {
public:
    explicit LeituraTextoVisivel(std::function<void(const QString &)> saida);
    ~LeituraTextoVisivel();
    void recomecar();
    void ler(const QString &pedaco);
    bool acabar();

private:
    struct Estado;
    std::unique_ptr<Estado> _estado;
};
void texto_visivel_em_pedacos(const std::function<void(const std::function<bool(const QString &)> &)> &fonte,
                              const std::function<void()> &recomeco, const std::function<void(const QString &)> &saida);
