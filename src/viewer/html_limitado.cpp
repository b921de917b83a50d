#include "viewer/html_limitado.h"

#include <gumbo.h>

#include <QByteArray>

#include <algorithm>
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

QByteArray equilibrar_tags(const QByteArray &s) {
    QByteArray out;
    out.reserve(s.size());
    std::vector<QByteArray> abertas;
    const char *p = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const void *lt = std::memchr(p + i, '<', size_t(n - i));
        const qsizetype pos = lt ? static_cast<const char *>(lt) - p : n;
        out.append(p + i, pos - i);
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
            auto it = std::find(abertas.rbegin(), abertas.rend(), nome);
            if (it == abertas.rend())
                continue;
            abertas.erase(std::prev(it.base()), abertas.end());
            out.append(tag);
            continue;
        }
        if (eh_texto_bruto(nome)) {
            qsizetype fim_bruto = achar_fim_bruto(s, i, nome);
            const qsizetype fim_tag_fecho = fim_bruto < 0 ? n : fim_da_tag(s, fim_bruto);
            if (nome != "script" && nome != "style" && abertas.size() < size_t(PROFUNDIDADE_PRE_PASSO)) {
                out.append(tag);
                out.append(p + i, (fim_bruto < 0 ? n : fim_bruto) - i);
                out.append("</").append(nome).append('>');
            }
            i = fim_tag_fecho;
            continue;
        }
        if (nome == "plaintext") {
            // Everything after it is text.
            out.append("<pre>");
            QByteArray resto(p + i, n - i);
            resto.replace('&', "&amp;").replace('<', "&lt;");
            out.append(resto).append("</pre>");
            break;
        }
        if (eh_vazio(nome)) {
            out.append(tag);
            continue;
        }
        if (abertas.size() >= size_t(PROFUNDIDADE_PRE_PASSO))
            continue;
        abertas.push_back(nome);
        out.append(tag);
    }
    return out;
}

void escapar_texto(QByteArray &out, const char *t, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        switch (t[i]) {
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
            out.append(t[i]);
        }
    }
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
};

QByteArray escrever_arvore(const GumboNode *raiz) {
    QByteArray out;
    std::vector<Quadro> pilha;
    pilha.push_back({raiz, 0, {}, 0, 0, 0});
    while (!pilha.empty()) {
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
        const bool no_html = q.no->type == GUMBO_NODE_ELEMENT && q.no->v.element.tag == GUMBO_TAG_HTML;
        switch (filho->type) {
        case GUMBO_NODE_WHITESPACE:
            if (no_html)
                continue; // blanks between head and body mean nothing
            [[fallthrough]];
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            escapar_texto(out, filho->v.text.text, std::strlen(filho->v.text.text));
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
        Quadro novo{filho, 0, {}, profundidade + (nome.isEmpty() ? 0 : 1), tabelas_aqui, recuos_aqui};
        if (!nome.isEmpty()) {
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

} // namespace

QString limitar_html(const QString &html) {
    const QByteArray entrada = equilibrar_tags(html.toUtf8());
    GumboOptions opcoes = kGumboDefaultOptions;
    opcoes.max_errors = 0; // errors are not collected: only the tree is wanted
    struct Liberar {
        const GumboOptions *o;
        void operator()(GumboOutput *s) const { gumbo_destroy_output(o, s); }
    };
    std::unique_ptr<GumboOutput, Liberar> arvore(
        gumbo_parse_with_options(&opcoes, entrada.constData(), size_t(entrada.size())), Liberar{&opcoes});
    if (!arvore)
        return QString();
    return QString::fromUtf8(escrever_arvore(arvore->document));
}

} // namespace viewer
