#include "viewer/html_limitado.h"

#include <gumbo.h>

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace viewer {

namespace {

// The parser scans its stack of open elements for most tags, so thousands of
// unclosed ones cost it quadratic time. Before it sees the text, tags are
// balanced against a bounded stack of our own: a start tag past this depth, and
// an end tag that closes nothing open, are left out (their text stays).
constexpr int PROFUNDIDADE_PRE_PASSO = 256;

bool eh_letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
// Every ASCII blank ends a tag name here, the vertical tab too: a name the parser reads
// differently from this pass could carry a script past it.
bool eh_espaco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool eh_vazio(const QByteArray &nome) {
    static const char *const vazios[] = {"area",     "base",    "br",    "col",    "embed",  "hr",    "img",
                                         "input",    "link",    "meta",  "param",  "source", "track", "wbr",
                                         "basefont", "bgsound", "frame", "keygen", "image"};
    for (const char *v : vazios)
        if (nome == v)
            return true;
    return false;
}

// Elements whose content is text up to their own end tag, never tags.
bool eh_texto_bruto(const QByteArray &nome) {
    return nome == "script" || nome == "style" || nome == "textarea" || nome == "title" || nome == "xmp" ||
           nome == "iframe" || nome == "noembed" || nome == "noframes" || nome == "noscript";
}

// The parser's own sets of elements (HTML5 tree construction), by which it decides what an
// end tag closes. The pre-pass below follows them so that it never closes what the parser keeps
// open: the parser's stack of open elements then stays as shallow as the pre-pass's own.
enum Conjunto : unsigned {
    FORMATACAO = 1,
    LIMITE = 2,           // an end tag does not reach past these ("in scope")
    LIMITE_TABELA = 4,    // nor a table's end tags past these
    ESPECIAL = 8,         // nor a formatting or other ordinary end tag past these
    FIM_IMPLICITO = 16,   // closed by the parser itself when it closes what holds them
    FECHA_PARAGRAFO = 32, // start tags before which the parser closes an open paragraph
    PARTE_TABELA = 64,
};

unsigned conjuntos(const QByteArray &nome) {
    static const QHash<QByteArray, unsigned> tabela = [] {
        QHash<QByteArray, unsigned> t;
        const auto por = [&t](unsigned c, std::initializer_list<const char *> nomes) {
            for (const char *n : nomes)
                t[QByteArray(n)] |= c;
        };
        por(FORMATACAO,
            {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
        por(LIMITE | ESPECIAL, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi",
                                "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"});
        por(LIMITE_TABELA, {"html", "table", "template"});
        por(ESPECIAL, {"address",  "area",    "article",  "aside",    "base",    "basefont", "bgsound",    "blockquote",
                       "body",     "br",      "button",   "center",   "col",     "colgroup", "dd",         "details",
                       "dir",      "div",     "dl",       "dt",       "embed",   "fieldset", "figcaption", "figure",
                       "footer",   "form",    "frame",    "frameset", "h1",      "h2",       "h3",         "h4",
                       "h5",       "h6",      "head",     "header",   "hgroup",  "hr",       "iframe",     "img",
                       "input",    "keygen",  "li",       "link",     "listing", "main",     "menu",       "meta",
                       "nav",      "noembed", "noframes", "noscript", "ol",      "p",        "param",      "plaintext",
                       "pre",      "script",  "section",  "select",   "source",  "style",    "summary",    "tbody",
                       "textarea", "tfoot",   "thead",    "tr",       "track",   "ul",       "wbr",        "xmp"});
        por(FIM_IMPLICITO, {"p", "li", "dd", "dt", "option", "optgroup", "rb", "rp", "rt", "rtc"});
        por(FECHA_PARAGRAFO,
            {"address",  "article",    "aside",   "blockquote", "center", "details", "dialog",    "dir",  "div", "dl",
             "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "main",      "menu", "nav", "ol",
             "p",        "section",    "summary", "ul",         "h1",     "h2",      "h3",        "h4",   "h5",  "h6",
             "pre",      "listing",    "form",    "li",         "dd",     "dt",      "plaintext", "hr",   "xmp"});
        por(PARTE_TABELA, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"});
        return t;
    }();
    return tabela.value(nome);
}

// Position of the case-insensitive "</nome" from `de`, or -1.
qsizetype achar_fim_bruto(const QByteArray &s, qsizetype de, const QByteArray &nome) {
    const char *p = s.constData();
    const qsizetype n = s.size();
    for (qsizetype i = de; i + 2 + nome.size() <= n; ++i) {
        const void *lt = std::memchr(p + i, '<', size_t(n - i));
        if (!lt)
            return -1;
        i = static_cast<const char *>(lt) - p;
        if (i + 2 + nome.size() > n)
            return -1;
        if (p[i + 1] != '/')
            continue;
        bool igual = true;
        for (qsizetype k = 0; k < nome.size() && igual; ++k)
            igual = minuscula(p[i + 2 + k]) == nome[k];
        if (igual)
            return i;
    }
    return -1;
}

// The end of the tag that starts at `i` ('<'): the position after its '>', quotes
// in attribute values honoured; the end of the text when it never closes.
qsizetype fim_da_tag(const QByteArray &s, qsizetype i) {
    const char *p = s.constData();
    const qsizetype n = s.size();
    char aspas = 0;
    for (qsizetype k = i + 1; k < n; ++k) {
        const char c = p[k];
        if (aspas) {
            if (c == aspas)
                aspas = 0;
        } else if (c == '"' || c == '\'') {
            // A quote opens a value only after '='.
            qsizetype j = k - 1;
            while (j > i && eh_espaco(p[j]))
                --j;
            if (p[j] == '=')
                aspas = c;
        } else if (c == '>') {
            return k + 1;
        }
    }
    return n;
}

// The elements the pre-pass holds open, as the parser would hold them.
class PilhaAbertas {
public:
    struct Aberta {
        QByteArray nome;
        unsigned conjuntos;
    };

    qsizetype tamanho() const { return qsizetype(_v.size()); }
    const Aberta &em(qsizetype i) const { return _v[size_t(i)]; }

    void abrir(QByteArray nome) {
        const unsigned c = conjuntos(nome);
        ++_contagem[nome];
        _v.push_back({std::move(nome), c});
        ++_versao;
    }
    // Closes the element at `i` and everything above it.
    void fechar_desde(qsizetype i) {
        while (tamanho() > i) {
            if (--_contagem[_v.back().nome] == 0)
                _contagem.remove(_v.back().nome);
            _v.pop_back();
        }
        ++_versao;
    }

    // Where the end tag `nome` matches (an index), or -1 when the parser would close nothing
    // with it: nothing of that name in its scope, or (for a formatting or other ordinary end
    // tag) a special element in between, which the parser keeps open. The same question on
    // an unchanged stack is answered once: a body of a million stray end tags costs no walks.
    qsizetype alvo_do_fecho(const QByteArray &nome) {
        if (!_contagem.contains(nome))
            return -1;
        if (_versao == _versao_lembrada && nome == _nome_lembrado)
            return _alvo_lembrado;
        const unsigned c = conjuntos(nome);
        const unsigned limite = (c & PARTE_TABELA)                    ? LIMITE_TABELA
                                : (c & FORMATACAO) || !(c & ESPECIAL) ? LIMITE | ESPECIAL
                                                                      : LIMITE;
        qsizetype alvo = -1;
        for (qsizetype i = tamanho() - 1; i >= 0; --i) {
            const Aberta &a = em(i);
            if (a.nome == nome) {
                alvo = i;
                break;
            }
            if ((a.conjuntos & limite) || (nome == "p" && a.nome == "button") ||
                (nome == "li" && (a.nome == "ol" || a.nome == "ul")))
                break;
        }
        _versao_lembrada = _versao;
        _nome_lembrado = nome;
        _alvo_lembrado = alvo;
        return alvo;
    }

    // Closes what the parser closes before the start tag `nome`: an open paragraph, before a
    // block. Left open here, it would take an end tag meant for nothing and make an empty one.
    void fechar_antes_de(const QByteArray &nome) {
        if (!(conjuntos(nome) & FECHA_PARAGRAFO) || !_contagem.contains("p") || _versao == _versao_sem_paragrafo)
            return;
        for (qsizetype i = tamanho() - 1; i >= 0; --i) {
            const Aberta &a = em(i);
            if (a.nome == "p") {
                fechar_desde(i);
                return;
            }
            if ((a.conjuntos & LIMITE) || a.nome == "button")
                break;
        }
        _versao_sem_paragrafo = _versao; // none in reach: not looked for again until the stack changes
    }

private:
    std::vector<Aberta> _v;
    QHash<QByteArray, int> _contagem;
    quint64 _versao = 0;
    quint64 _versao_lembrada = ~quint64(0);
    QByteArray _nome_lembrado;
    qsizetype _alvo_lembrado = -1;
    quint64 _versao_sem_paragrafo = ~quint64(0);
};

struct TagsEquilibradas {
    QByteArray texto;
    bool excedido = false; // more elements or characters than the document may hold
};

// The characters of text as the document will hold them, near enough: a run of blanks is one, a
// character reference is one. Counted before parsing, so that a body of megabytes of text costs
// no parse at all.
struct ContagemTexto {
    qsizetype caracteres = 0;
    bool em_branco = false;

    void somar(const char *t, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i) {
            const char c = t[i];
            if (eh_espaco(c)) {
                if (!em_branco)
                    ++caracteres;
                em_branco = true;
                continue;
            }
            em_branco = false;
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
                continue;
            ++caracteres;
            if (c == '&') {
                const void *fim = std::memchr(t + i, ';', size_t(std::min<qsizetype>(n - i, 32)));
                if (fim)
                    i = static_cast<const char *>(fim) - t;
            }
        }
    }
    bool demais() const { return caracteres > CARACTERES_MAXIMOS_DOCUMENTO; }
};

TagsEquilibradas equilibrar_tags(const QByteArray &s) {
    TagsEquilibradas r;
    QByteArray &out = r.texto;
    out.reserve(s.size());
    PilhaAbertas abertas;
    qsizetype inicios = 0;
    const char *p = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    ContagemTexto texto;
    while (i < n) {
        const void *lt = std::memchr(p + i, '<', size_t(n - i));
        const qsizetype pos = lt ? static_cast<const char *>(lt) - p : n;
        out.append(p + i, pos - i);
        texto.somar(p + i, pos - i);
        if (texto.demais()) {
            r.excedido = true;
            return r;
        }
        if (pos >= n)
            break;
        i = pos;
        if (QByteArrayView(s).sliced(i).startsWith("<!--")) {
            const qsizetype fim = s.indexOf("-->", i + 4);
            i = fim < 0 ? n : fim + 3; // comments are dropped anyway
            continue;
        }
        const bool fecho = i + 1 < n && p[i + 1] == '/';
        const qsizetype inicio_nome = i + (fecho ? 2 : 1);
        if (inicio_nome >= n || !eh_letra(p[inicio_nome])) {
            if (i + 1 < n && (p[i + 1] == '!' || p[i + 1] == '?' || p[i + 1] == '/')) {
                i = fim_da_tag(s, i); // doctype, processing instruction, bogus comment
                continue;
            }
            out.append("&lt;");
            ++i;
            continue;
        }
        qsizetype k = inicio_nome;
        QByteArray nome;
        while (k < n && !eh_espaco(p[k]) && p[k] != '/' && p[k] != '>')
            nome.append(minuscula(p[k++]));
        const qsizetype fim = fim_da_tag(s, i);
        const QByteArrayView tag(p + i, fim - i);
        i = fim;
        if (fecho) {
            // The parser never closes body or html by their end tags.
            if (nome == "body" || nome == "html")
                continue;
            const qsizetype alvo = abertas.alvo_do_fecho(nome);
            if (alvo < 0)
                continue;
            // What it closes on the way is closed by name first, so that no formatting element is
            // left for the parser to open again in every later paragraph.
            for (qsizetype j = abertas.tamanho() - 1; j > alvo; --j)
                if (!(abertas.em(j).conjuntos & FIM_IMPLICITO))
                    out.append("</").append(abertas.em(j).nome).append('>');
            abertas.fechar_desde(alvo);
            out.append(tag);
            continue;
        }
        // Every start tag written is an element of the document.
        const auto contar = [&] {
            if (++inicios <= ELEMENTOS_MAXIMOS_HTML)
                return true;
            r.excedido = true;
            return false;
        };
        abertas.fechar_antes_de(nome);
        if (eh_texto_bruto(nome)) {
            qsizetype fim_bruto = achar_fim_bruto(s, i, nome);
            const qsizetype fim_tag_fecho = fim_bruto < 0 ? n : fim_da_tag(s, fim_bruto);
            if (nome != "script" && nome != "style" && abertas.tamanho() < PROFUNDIDADE_PRE_PASSO) {
                if (!contar())
                    return r;
                out.append(tag);
                out.append(p + i, (fim_bruto < 0 ? n : fim_bruto) - i);
                out.append("</").append(nome).append('>');
                texto.somar(p + i, (fim_bruto < 0 ? n : fim_bruto) - i);
                if (texto.demais()) {
                    r.excedido = true;
                    return r;
                }
            }
            i = fim_tag_fecho;
            continue;
        }
        if (nome == "plaintext") {
            // Everything after it is text.
            out.append("<pre>");
            texto.somar(p + i, n - i);
            if (texto.demais()) {
                r.excedido = true;
                return r;
            }
            QByteArray resto(p + i, n - i);
            resto.replace('&', "&amp;").replace('<', "&lt;");
            out.append(resto).append("</pre>");
            break;
        }
        if (eh_vazio(nome)) {
            if (!contar())
                return r;
            out.append(tag);
            continue;
        }
        if (abertas.tamanho() >= PROFUNDIDADE_PRE_PASSO)
            continue;
        if (!contar())
            return r;
        abertas.abrir(std::move(nome));
        out.append(tag);
    }
    return r;
}

// What the written tree holds so far, against the document's bounds.
struct Contagem {
    qsizetype elementos = 0;
    qsizetype celulas = 0;
    qsizetype caracteres = 0;
    qsizetype linhas = 0;
    int ancoras = 0;
    int palavra = 0; // characters since the last place where a line may break
    bool excedido = false;

    void somar_caracteres(qsizetype n) {
        caracteres += n;
        excedido = excedido || caracteres > CARACTERES_MAXIMOS_DOCUMENTO;
    }
};

bool eh_continuacao_utf8(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `pre`: in preformatted text, where every line break makes a block.
void escapar_texto(QByteArray &out, const char *t, size_t n, bool pre, Contagem &c) {
    qsizetype caracteres = 0;
    for (size_t i = 0; i < n; ++i) {
        const char ch = t[i];
        if (eh_continuacao_utf8(ch)) {
            out.append(ch);
            continue;
        }
        ++caracteres;
        if (pre && ch == '\n' && ++c.linhas > LINHAS_MAXIMAS_DOCUMENTO)
            c.excedido = true;
        if (eh_espaco(ch)) {
            c.palavra = 0;
        } else if (++c.palavra > PALAVRA_MAXIMA_HTML) {
            out.append("\xE2\x80\x8B"); // U+200B ZERO WIDTH SPACE, before this character
            c.palavra = 1;
        }
        switch (ch) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            out.append(ch);
        }
    }
    c.somar_caracteres(caracteres);
}

void escapar_atributo(QByteArray &out, const char *t) {
    for (; *t; ++t) {
        switch (*t) {
        case '&':
            out.append("&amp;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '<':
            out.append("&lt;");
            break;
        default:
            out.append(*t);
        }
    }
}

// Elements the document indents by a fixed width each: too many of them leave no width for text.
bool eh_recuo(GumboTag t) {
    return t == GUMBO_TAG_UL || t == GUMBO_TAG_OL || t == GUMBO_TAG_DL || t == GUMBO_TAG_DD ||
           t == GUMBO_TAG_BLOCKQUOTE || t == GUMBO_TAG_MENU || t == GUMBO_TAG_DIR;
}

bool eh_parte_de_tabela(GumboTag t) {
    return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT ||
           t == GUMBO_TAG_TR || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH || t == GUMBO_TAG_CAPTION ||
           t == GUMBO_TAG_COLGROUP || t == GUMBO_TAG_COL;
}

QByteArray nome_do_elemento(const GumboElement &e) {
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QByteArray(gumbo_normalized_tagname(e.tag));
    GumboStringPiece original = e.original_tag;
    gumbo_tag_from_original_text(&original);
    QByteArray nome(original.data, qsizetype(original.length));
    for (char &c : nome)
        c = minuscula(c);
    // Only a plain name is written back.
    for (const char c : nome)
        if (!eh_letra(c) && !(c >= '0' && c <= '9') && c != '-')
            return QByteArray();
    return nome;
}

struct Quadro {
    const GumboNode *no;
    unsigned filho = 0;
    QByteArray fecho; // end tag to write once the children are done (empty: none)
    int profundidade = 0;
    int tabelas = 0;
    int recuos = 0;
    bool pre = false; // inside preformatted text
};

// Elements whose text keeps its line breaks, by name or by a style that asks for it.
bool eh_preformatado(const GumboElement &e) {
    if (e.tag == GUMBO_TAG_PRE || e.tag == GUMBO_TAG_TEXTAREA || e.tag == GUMBO_TAG_LISTING || e.tag == GUMBO_TAG_XMP ||
        e.tag == GUMBO_TAG_PLAINTEXT)
        return true;
    for (unsigned a = 0; a < e.attributes.length; ++a) {
        const auto *at = static_cast<const GumboAttribute *>(e.attributes.data[a]);
        if (QByteArrayView(at->name) == "style" && QByteArray(at->value).toLower().contains("pre"))
            return true;
    }
    return false;
}

QByteArray escrever_arvore(const GumboNode *raiz, Contagem &c) {
    QByteArray out;
    std::vector<Quadro> pilha;
    pilha.push_back({raiz, 0, {}, 0, 0, 0, false});
    while (!pilha.empty()) {
        if (c.excedido)
            return {};
        Quadro &q = pilha.back();
        const GumboVector *filhos = nullptr;
        if (q.no->type == GUMBO_NODE_ELEMENT || q.no->type == GUMBO_NODE_TEMPLATE)
            filhos = &q.no->v.element.children;
        else if (q.no->type == GUMBO_NODE_DOCUMENT)
            filhos = &q.no->v.document.children;
        if (!filhos || q.filho >= filhos->length) {
            out.append(q.fecho);
            pilha.pop_back();
            continue;
        }
        const auto *filho = static_cast<const GumboNode *>(filhos->data[q.filho++]);
        const int profundidade = q.profundidade;
        const int tabelas = q.tabelas;
        const int recuos = q.recuos;
        const bool pre = q.pre;
        const bool no_html = q.no->type == GUMBO_NODE_ELEMENT && q.no->v.element.tag == GUMBO_TAG_HTML;
        switch (filho->type) {
        case GUMBO_NODE_WHITESPACE:
            if (no_html)
                continue; // blanks between head and body mean nothing
            [[fallthrough]];
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            escapar_texto(out, filho->v.text.text, std::strlen(filho->v.text.text), pre, c);
            continue;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_DOCUMENT:
            continue;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        }
        const GumboElement &e = filho->v.element;
        if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_HEAD ||
            e.tag == GUMBO_TAG_TEMPLATE || e.tag == GUMBO_TAG_NOSCRIPT)
            continue;
        // An element the parser did not know, whose name still reads as one of those, goes too.
        if (e.tag == GUMBO_TAG_UNKNOWN) {
            const QByteArray desconhecido = nome_do_elemento(e);
            if (desconhecido == "script" || desconhecido == "style" || desconhecido == "head" ||
                desconhecido == "template" || desconhecido == "noscript")
                continue;
        }
        const int tabelas_aqui = tabelas + (e.tag == GUMBO_TAG_TABLE ? 1 : 0);
        bool com_tags = profundidade < PROFUNDIDADE_MAXIMA_HTML;
        if (eh_parte_de_tabela(e.tag) && tabelas_aqui > TABELAS_ANINHADAS_MAXIMAS)
            com_tags = false;
        const int recuos_aqui = recuos + (eh_recuo(e.tag) ? 1 : 0);
        if ((eh_recuo(e.tag) || e.tag == GUMBO_TAG_LI) && recuos_aqui > RECUOS_ANINHADOS_MAXIMOS)
            com_tags = false;
        const QByteArray nome = com_tags ? nome_do_elemento(e) : QByteArray();
        Quadro novo{filho,
                    0,
                    {},
                    profundidade + (nome.isEmpty() ? 0 : 1),
                    tabelas_aqui,
                    recuos_aqui,
                    pre || eh_preformatado(e)};
        if (!nome.isEmpty()) {
            if (++c.elementos > ELEMENTOS_MAXIMOS_HTML)
                c.excedido = true;
            if ((e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) && ++c.celulas > CELULAS_MAXIMAS_HTML)
                c.excedido = true;
            out.append('<').append(nome);
            for (unsigned a = 0; a < e.attributes.length; ++a) {
                const auto *at = static_cast<const GumboAttribute *>(e.attributes.data[a]);
                const QByteArrayView nome_at(at->name);
                if (nome_at.isEmpty() || nome_at.startsWith("on")) // event handlers mean nothing here
                    continue;
                bool simples = true;
                for (const char c : nome_at)
                    simples = simples && (eh_letra(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_');
                if (!simples)
                    continue;
                if ((nome_at == "id" || (nome_at == "name" && e.tag == GUMBO_TAG_A)) &&
                    ++c.ancoras > ANCORAS_MAXIMAS_HTML)
                    continue;
                if (nome_at == "style")
                    c.somar_caracteres(qsizetype(std::strlen(at->value)));
                out.append(' ').append(at->name).append("=\"");
                escapar_atributo(out, at->value);
                out.append('"');
            }
            out.append('>');
            if (e.tag != GUMBO_TAG_UNKNOWN && eh_vazio(nome))
                continue;
            novo.fecho = "</" + nome + ">";
        } else if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) {
            novo.fecho = " "; // cells of a flattened table stay apart
        } else if (e.tag == GUMBO_TAG_TR || e.tag == GUMBO_TAG_P || e.tag == GUMBO_TAG_DIV || e.tag == GUMBO_TAG_LI) {
            novo.fecho = "<br>";
        }
        pilha.push_back(std::move(novo));
    }
    return out;
}

// The parser's memory for one body, handed out from large blocks and given back all at once.
// Past the bound the parse is abandoned: the allocation jumps back to analisar_arvore, and
// the blocks, with all the parser had built, go with the arena.
class ArenaAnalise {
public:
    static constexpr size_t BLOCO = 1024 * 1024;

    // No exception may leave an allocation (it would unwind through the parser): the list of
    // blocks never grows past what the bound allows.
    ArenaAnalise() { _blocos.reserve(BYTES_MAXIMOS_ANALISE / (BLOCO / 4) + 2); }

    static void *alocar(void *arena, size_t n) { return static_cast<ArenaAnalise *>(arena)->_alocar(n); }
    static void liberar(void *, void *) {}

    std::jmp_buf saida;

private:
    void *_alocar(size_t n) {
        n = (std::max<size_t>(n, 1) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        _total += n;
        if (_total > size_t(BYTES_MAXIMOS_ANALISE))
            std::longjmp(saida, 1);
        if (n > BLOCO / 4) {
            _blocos.emplace_back(new (std::nothrow) std::max_align_t[n / sizeof(std::max_align_t)]);
            if (!_blocos.back())
                std::longjmp(saida, 1);
            return _blocos.back().get();
        }
        if (_livre < n) {
            _blocos.emplace_back(new (std::nothrow) std::max_align_t[BLOCO / sizeof(std::max_align_t)]);
            if (!_blocos.back())
                std::longjmp(saida, 1);
            _atual = reinterpret_cast<char *>(_blocos.back().get());
            _livre = BLOCO;
        }
        void *r = _atual;
        _atual += n;
        _livre -= n;
        return r;
    }
    std::vector<std::unique_ptr<std::max_align_t[]>> _blocos;
    char *_atual = nullptr;
    size_t _livre = 0;
    size_t _total = 0;
};

// Nothing here may need destroying: an abandoned parse jumps straight back into this frame.
GumboOutput *analisar_arvore(ArenaAnalise &arena, const GumboOptions *opcoes, const QByteArray &entrada) {
    if (setjmp(arena.saida) != 0)
        return nullptr;
    return gumbo_parse_with_options(opcoes, entrada.constData(), size_t(entrada.size()));
}

} // namespace

HtmlLimitado limitar_html_contado(const QString &html) {
    HtmlLimitado r;
    TagsEquilibradas equilibrado = equilibrar_tags(html.toUtf8());
    if (equilibrado.excedido) {
        r.excedido = true;
        return r;
    }
    ArenaAnalise arena;
    GumboOptions opcoes = kGumboDefaultOptions;
    opcoes.max_errors = 0; // errors are not collected: only the tree is wanted
    opcoes.allocator = &ArenaAnalise::alocar;
    opcoes.deallocator = &ArenaAnalise::liberar;
    opcoes.userdata = &arena;
    r.analisado = true;
    const GumboOutput *arvore = analisar_arvore(arena, &opcoes, equilibrado.texto);
    if (!arvore) {
        r.excedido = true;
        return r;
    }
    Contagem c;
    const QByteArray escrito = escrever_arvore(arvore->document, c);
    r.elementos = c.elementos;
    r.celulas = c.celulas;
    r.caracteres = c.caracteres;
    r.linhas = c.linhas;
    r.excedido = c.excedido;
    if (!r.excedido)
        r.html = QString::fromUtf8(escrito);
    return r;
}

QString limitar_html(const QString &html) {
    return limitar_html_contado(html).html;
}

} // namespace viewer
