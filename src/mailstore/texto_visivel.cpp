#include "mailstore/texto_visivel.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

struct Entidade {
    const char *nome;
    const char *texto;
};

const Entidade ENTIDADES[] = {
#include "mailstore/html_entities.inc"
};

const char *procurar_entidade(const QByteArray &nome) {
    const auto fim = std::end(ENTIDADES);
    const auto it = std::lower_bound(std::begin(ENTIDADES), fim, nome, [](const Entidade &e, const QByteArray &n) {
        return std::strcmp(e.nome, n.constData()) < 0;
    });
    if (it != fim && nome == it->nome)
        return it->texto;
    return nullptr;
}

// Numeric references as the HTML standard maps them: the C1 range is read
// as windows-1252, NUL and out-of-range values give U+FFFD.
QString caractere_numerico(quint64 n) {
    static const char16_t C1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (n == 0)
        return QString(QChar(0xFFFD));
    if (n == 0x0D)
        return QStringLiteral("\r");
    if (n >= 0x80 && n <= 0x9F) {
        return QString(QChar(C1[n - 0x80]));
    }
    if ((n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF)
        return QString(QChar(0xFFFD));
    if ((n >= 0x1 && n <= 0x8) || n == 0xB || (n >= 0xE && n <= 0x1F) || (n >= 0x7F && n <= 0x9F) ||
        (n >= 0xFDD0 && n <= 0xFDEF) || (n & 0xFFFE) == 0xFFFE)
        return QString();
    const char32_t c = char32_t(n);
    return QString::fromUcs4(&c, 1);
}

QString decodificar_referencias(const QString &s) {
    if (!s.contains(u'&'))
        return s;
    thread_local const QRegularExpression re_ref(
        QStringLiteral("&(#[0-9]+;?|#[xX][0-9a-fA-F]+;?|[^\\t\\n\\f <&#;]{1,32};?)"));
    QString r;
    r.reserve(s.size());
    qsizetype pos = 0;
    QRegularExpressionMatchIterator it = re_ref.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        r += QStringView(s).mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const QString ref = m.captured(1);
        if (ref.startsWith(u'#')) {
            const bool hex = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X');
            QString digitos = ref.mid(hex ? 2 : 1);
            if (digitos.endsWith(u';'))
                digitos.chop(1);
            bool ok = false;
            quint64 n = digitos.toULongLong(&ok, hex ? 16 : 10);
            if (!ok)
                n = 0x110000; // too large for any code point
            r += caractere_numerico(n);
            continue;
        }
        const QByteArray nome = ref.toUtf8();
        if (const char *t = procurar_entidade(nome)) {
            r += QString::fromUtf8(t);
            continue;
        }
        // The longest known name at the start wins ("&notit;" gives "¬it;").
        bool achou = false;
        for (qsizetype x = nome.size() - 1; x > 1; --x) {
            if (const char *t = procurar_entidade(nome.left(x))) {
                r += QString::fromUtf8(t) + QString::fromUtf8(nome.mid(x));
                achou = true;
                break;
            }
        }
        if (!achou)
            r += u'&' + ref;
    }
    r += QStringView(s).mid(pos);
    return r;
}

// Word characters as the pattern's \b sees them (ASCII only).
bool caractere_de_palavra(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The first `agulha` at or after a position, case-insensitive. The positions asked for only
// grow, so the last answer serves until it is passed and the text is read once per needle.
struct BuscaCrescente {
    QLatin1StringView agulha;
    qsizetype achado = -2; // -2: not searched yet; -1: none from the last position on
    qsizetype em(const QString &s, qsizetype de) {
        if (achado == -1 || achado >= de)
            return achado;
        achado = s.indexOf(agulha, de, Qt::CaseInsensitive);
        return achado;
    }
};

// Every stretch that starts at a "<" and ends where `fim_do_trecho(lt)` says, left
// to right, becomes `troca`; the text itself when nothing was replaced.
// `fim_do_trecho` gives one past the stretch's end, -1 when none starts at that
// "<", -2 when none starts there or at any later "<".
template <typename FimDoTrecho>
QString trocar_trechos(const QString &t, FimDoTrecho &&fim_do_trecho, QStringView troca) {
    QString out;
    qsizetype copiado = 0;
    qsizetype i = 0;
    for (;;) {
        const qsizetype lt = t.indexOf(u'<', i);
        if (lt < 0)
            break;
        const qsizetype fim = fim_do_trecho(lt);
        if (fim == -2)
            break;
        if (fim < 0) {
            i = lt + 1;
            continue;
        }
        if (copiado == 0)
            out.reserve(t.size());
        out += QStringView(t).mid(copiado, lt - copiado);
        out += troca;
        copiado = i = fim;
    }
    if (copiado == 0)
        return t;
    out += QStringView(t).mid(copiado);
    return out;
}

// Every script or style element ("<script ...>" up to the first "</script>", any letter case) becomes
// one blank, exactly as "<(script|style)\b[^>]*>.*?</\1>" replaced left to right would, in one pass:
// the pattern itself goes back over the rest of the text for every opening tag that is never closed.
QString trocar_script_e_style(const QString &t) {
    static constexpr QLatin1StringView NOMES[2] = {QLatin1StringView("script"), QLatin1StringView("style")};
    BuscaCrescente maior{QLatin1StringView(">")};
    BuscaCrescente fecho[2] = {{QLatin1StringView("</script>")}, {QLatin1StringView("</style>")}};
    const qsizetype n = t.size();
    return trocar_trechos(
        t,
        [&](qsizetype lt) -> qsizetype {
            for (int k = 0; k < 2; ++k) {
                const qsizetype depois = lt + 1 + NOMES[k].size();
                if (depois > n ||
                    QStringView(t).mid(lt + 1, NOMES[k].size()).compare(NOMES[k], Qt::CaseInsensitive) != 0)
                    continue;
                if (depois < n && caractere_de_palavra(t[depois]))
                    return -1;
                const qsizetype gt = maior.em(t, depois);
                const qsizetype fc = gt < 0 ? -1 : fecho[k].em(t, gt + 1);
                return fc >= 0 ? fc + fecho[k].agulha.size() : -1;
            }
            return -1;
        },
        u" ");
}

// Every "<[^>]+>" removed, left to right, in one pass: a "<" up to the first ">"
// after it with at least one character between; "<>" is no tag and stays.
QString remover_tags(const QString &t) {
    return trocar_trechos(
        t,
        [&](qsizetype lt) -> qsizetype {
            const qsizetype gt = t.indexOf(u'>', lt + 1);
            if (gt < 0)
                return -2; // no later "<" has a ">" after it either
            return gt == lt + 1 ? -1 : gt + 1;
        },
        u"");
}

} // namespace

QString texto_visivel_do_corpo(const QString &corpo) {
    if (corpo.isEmpty())
        return QStringLiteral("");
    thread_local const QRegularExpression re_inicio_tag(QStringLiteral("<[a-zA-Z!/]"));
    if (!re_inicio_tag.match(corpo).hasMatch())
        return corpo;
    // One step at a time, so that each text goes as soon as the next is made (a huge body).
    QString t = trocar_script_e_style(corpo);
    t = remover_tags(t);
    return decodificar_referencias(t);
}

namespace {

// texto_visivel_do_corpo one piece at a time. The three steps run side by side, each
// keeping what the next piece needs: a "<" too near the end to tell a script or style
// start, a script or style element not closed yet, a tag not closed yet, a reference
// that may go on. Whether an element or tag is ever closed is only known at the end;
// each reading supposes it is, and one that ends inside one learns where the first
// never-closed one starts, so that the next reading takes it as text from there on.
class VisivelEmPedacos {
public:
    static constexpr qint64 NUNCA = std::numeric_limits<qint64>::max();
    // From these offsets of the body text on, such a start is never closed.
    qint64 sem_fecho[2] = {NUNCA, NUNCA};
    qint64 sem_fecho_tag = NUNCA;

    explicit VisivelEmPedacos(const std::function<void(const QString &)> &saida) : _saida(saida) {}

    void recomecar() {
        _estado_a = NORMAL;
        _resto_a.clear();
        _inicio_resto_a = 0;
        _estado_b = FORA;
        _refs.clear();
    }

    // True when the reading is right; false when it learnt a never-closed start.
    bool acabar() {
        ler(QString(), true);
        if (_estado_a != NORMAL) {
            sem_fecho[_tipo] = _abertura;
            return false;
        }
        if (_estado_b == LT || _estado_b == DENTRO) {
            sem_fecho_tag = _abertura_tag;
            return false;
        }
        return true;
    }

    void ler(const QString &pedaco, bool fim) {
        static constexpr QLatin1StringView NOMES[2] = {QLatin1StringView("script"), QLatin1StringView("style")};
        static constexpr QLatin1StringView FECHOS[2] = {QLatin1StringView("</script>"), QLatin1StringView("</style>")};
        const QString t = _resto_a + pedaco;
        const qint64 base = _inicio_resto_a;
        _resto_a.clear();
        const qsizetype n = t.size();
        qsizetype i = 0;
        while (i < n) {
            if (_estado_a == NORMAL) {
                const qsizetype lt = t.indexOf(u'<', i);
                if (lt < 0) {
                    passo_b(QStringView(t).mid(i), base + i);
                    i = n;
                    break;
                }
                // "<script" and the character after it.
                if (!fim && lt + 8 > n) {
                    passo_b(QStringView(t).mid(i, lt - i), base + i);
                    _resto_a = t.mid(lt);
                    _inicio_resto_a = base + lt;
                    refs(false);
                    return;
                }
                int tipo = -1;
                qsizetype depois = 0;
                for (int k = 0; k < 2; ++k) {
                    depois = lt + 1 + NOMES[k].size();
                    if (depois > n ||
                        QStringView(t).mid(lt + 1, NOMES[k].size()).compare(NOMES[k], Qt::CaseInsensitive) != 0)
                        continue;
                    if (!(depois < n && caractere_de_palavra(t[depois])))
                        tipo = k;
                    break;
                }
                if (tipo >= 0 && base + lt < sem_fecho[tipo]) {
                    passo_b(QStringView(t).mid(i, lt - i), base + i);
                    _estado_a = ANTES_DO_MAIOR;
                    _tipo = tipo;
                    _abertura = base + lt;
                    i = depois;
                } else {
                    passo_b(QStringView(t).mid(i, lt + 1 - i), base + i);
                    i = lt + 1;
                }
            } else if (_estado_a == ANTES_DO_MAIOR) {
                const qsizetype gt = t.indexOf(u'>', i);
                if (gt < 0) {
                    i = n;
                    break;
                }
                _estado_a = ANTES_DO_FECHO;
                i = gt + 1;
            } else {
                const QLatin1StringView fecho = FECHOS[_tipo];
                const qsizetype fc = t.indexOf(fecho, i, Qt::CaseInsensitive);
                if (fc < 0) {
                    const qsizetype guarda = fim ? 0 : std::min<qsizetype>(n - i, fecho.size() - 1);
                    _resto_a = t.right(guarda);
                    _inicio_resto_a = base + n - guarda;
                    refs(fim);
                    return;
                }
                passo_b(u" ", -1);
                _estado_a = NORMAL;
                i = fc + fecho.size();
            }
        }
        _inicio_resto_a = base + n;
        refs(fim);
    }

private:
    enum EstadoA { NORMAL, ANTES_DO_MAIOR, ANTES_DO_FECHO };
    enum EstadoB { FORA, LT, DENTRO, PARADO };

    // Tags out of the text left by the first step; `origem` is the body offset of s[0].
    void passo_b(QStringView s, qint64 origem) {
        qsizetype j = 0;
        while (j < s.size()) {
            switch (_estado_b) {
            case PARADO:
                _refs += s.mid(j);
                return;
            case FORA: {
                const qsizetype lt = s.indexOf(u'<', j);
                if (lt < 0) {
                    _refs += s.mid(j);
                    return;
                }
                _refs += s.mid(j, lt - j);
                if (origem + lt >= sem_fecho_tag) {
                    _estado_b = PARADO;
                    j = lt;
                    break;
                }
                _estado_b = LT;
                _abertura_tag = origem + lt;
                j = lt + 1;
                break;
            }
            case LT:
                if (s[j] == u'>') { // "<>" is no tag: both stay
                    _refs += u'<';
                    _estado_b = FORA;
                    break;
                }
                _estado_b = DENTRO;
                ++j;
                break;
            case DENTRO: {
                const qsizetype gt = s.indexOf(u'>', j);
                if (gt < 0)
                    return;
                _estado_b = FORA;
                j = gt + 1;
                break;
            }
            }
        }
    }

    // References decoded up to the last "&": no reference goes past an "&", and one
    // ends at it as it would at the end of the text. What follows the last "&" waits,
    // unless it is long enough to tell its reference; a run of digits that may go on
    // waits shortened to the same value.
    void refs(bool fim) {
        if (fim) {
            entregar(_refs);
            _refs.clear();
            return;
        }
        const qsizetype amp = _refs.lastIndexOf(u'&');
        if (amp < 0) {
            entregar(_refs);
            _refs.clear();
            return;
        }
        if (amp > 0) {
            entregar(_refs.left(amp));
            _refs.remove(0, amp);
        }
        if (_refs.size() <= 64)
            return;
        const bool hex = _refs.size() > 2 && _refs[1] == u'#' && (_refs[2] == u'x' || _refs[2] == u'X');
        const qsizetype d0 = hex ? 3 : 2;
        auto digito = [hex](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9') || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
        };
        bool numero = _refs[1] == u'#';
        for (qsizetype k = d0; numero && k < _refs.size(); ++k)
            numero = digito(_refs[k]);
        if (!numero) {
            entregar(_refs);
            _refs.clear();
            return;
        }
        qsizetype z = d0;
        while (z + 1 < _refs.size() && _refs[z] == u'0')
            ++z;
        QString digitos = _refs.mid(z);
        if (digitos.size() > 8)
            digitos = hex ? QStringLiteral("FFFFFFFF") : QStringLiteral("99999999"); // past every code point
        _refs = _refs.left(d0) + digitos;
    }

    void entregar(const QString &s) {
        if (!s.isEmpty())
            _saida(decodificar_referencias(s));
    }

    const std::function<void(const QString &)> &_saida;
    EstadoA _estado_a = NORMAL;
    int _tipo = 0;
    qint64 _abertura = 0;
    QString _resto_a;
    qint64 _inicio_resto_a = 0;
    EstadoB _estado_b = FORA;
    qint64 _abertura_tag = 0;
    QString _refs;
};

} // namespace

struct LeituraTextoVisivel::Estado {
    std::function<void(const QString &)> saida;
    VisivelEmPedacos v{saida};
};

LeituraTextoVisivel::LeituraTextoVisivel(std::function<void(const QString &)> saida)
    : _estado(new Estado{std::move(saida)}) {}
LeituraTextoVisivel::~LeituraTextoVisivel() = default;
void LeituraTextoVisivel::recomecar() {
    _estado->v.recomecar();
}
void LeituraTextoVisivel::ler(const QString &pedaco) {
    _estado->v.ler(pedaco, false);
}
bool LeituraTextoVisivel::acabar() {
    return _estado->v.acabar();
}

void texto_visivel_em_pedacos(const std::function<void(const std::function<bool(const QString &)> &)> &fonte,
                              const std::function<void()> &recomeco,
                              const std::function<void(const QString &)> &saida) {
    LeituraTextoVisivel leitura(saida);
    for (;;) {
        leitura.recomecar();
        recomeco();
        fonte([&](const QString &p) {
            leitura.ler(p);
            return true;
        });
        if (leitura.acabar())
            return;
    }
}
