#include "mailstore/mbox_headers.h"

#include "mailstore/gmime_util.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/naming.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mailstore {

namespace {

bool igual_sem_caixa(const char *a, const char *minusculas, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        if (c != minusculas[i])
            return false;
    }
    return true;
}

// Where the line that holds byte `de` ends: just after its line feed, else `tam`.
// Header lines are short, so this looks at 16 bytes a step in place rather than
// paying a library call per line.
inline qsizetype depois_da_quebra(const char *p, qsizetype de, qsizetype tam) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (de + 16 <= tam) {
        const int bits =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + de)), lf));
        if (bits != 0)
            return de + std::countr_zero(unsigned(bits)) + 1;
        de += 16;
    }
#endif
    const void *q = de < tam ? std::memchr(p + de, '\n', size_t(tam - de)) : nullptr;
    return q ? static_cast<const char *>(q) - p + 1 : tam;
}

bool eh_quebra_de_linha(QChar c) {
    switch (c.unicode()) {
    case '\n':
    case '\r':
    case 0x0B:
    case 0x0C:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The elements of an address list split at each ";" outside quotes, comments and angle
// brackets. GMime's parser ends a list at a ";" that closes no group, and some mailers
// separate addresses with it. A group ("Team: a, b;") comes out with its members.
QList<QByteArray> partes_da_lista(const QByteArray &t) {
    QList<QByteArray> partes;
    qsizetype inicio = 0;
    int comentario = 0;
    bool aspas = false, angulo = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\\') {
            ++i; // an escaped character is never a delimiter
            continue;
        }
        if (aspas) {
            aspas = c != '"';
        } else if (comentario > 0) {
            if (c == '(')
                ++comentario;
            else if (c == ')')
                --comentario;
        } else if (c == '"') {
            aspas = true;
        } else if (c == '(') {
            comentario = 1;
        } else if (c == '<') {
            angulo = true;
        } else if (c == '>') {
            angulo = false;
        } else if (c == ';' && !angulo) {
            partes.append(t.mid(inicio, i - inicio));
            inicio = i + 1;
        }
    }
    partes.append(t.mid(inicio));
    return partes;
}

bool eh_endereco(const char *addr) {
    if (!addr)
        return false;
    const QByteArrayView a(addr);
    const qsizetype arroba = a.lastIndexOf('@');
    return arroba > 0 && arroba + 1 < a.size();
}

// The addresses of a parsed list, in order, groups' members in their place. Nesting is bounded
// (groups do not nest in mail; the bound only keeps a hostile header cheap).
void coletar(InternetAddressList *lista, QStringList &r, int nivel = 0) {
    if (!lista || nivel > 4)
        return;
    const int n = internet_address_list_length(lista);
    for (int i = 0; i < n; ++i) {
        InternetAddress *a = internet_address_list_get_address(lista, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char *addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (eh_endereco(addr))
                r.append(QString::fromUtf8(addr));
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            coletar(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), r, nivel + 1);
        }
    }
}

// Every address of a header's address list, read by the mail parser: the address part of
// each mailbox only, never a display name or a comment, however address-like.
QStringList enderecos_da_lista(const QString &texto, qsizetype maximo) {
    QStringList r;
    // Too many ":" and the parser would nest groups until the stack runs out: no address list.
    if (texto.trimmed().isEmpty() || texto.count(u':') > gmime::DOIS_PONTOS_MAXIMOS_ENDERECOS)
        return r;
    const gmime::ParserOptions opcoes = gmime::opcoes_lenientes();
    for (const QByteArray &parte : partes_da_lista(texto.toUtf8())) {
        if (parte.trimmed().isEmpty())
            continue;
        gmime::Ref<InternetAddressList> lista(internet_address_list_parse(opcoes.get(), parte.constData()));
        coletar(lista.get(), r);
        if (r.size() >= maximo)
            break;
    }
    return r;
}

} // namespace

std::optional<QString> extrair_cabecalho_mensagem(const QByteArray &bloco_mensagem, const QString &nome_cabecalho) {
    // Decode only up to the first blank line of the bytes: the header cannot end later.
    const char *p = bloco_mensagem.constData();
    const qsizetype n = bloco_mensagem.size();
    qsizetype fim_bytes = n;
    qsizetype corte = -1; // the line feed that starts the first blank line's pattern
    for (qsizetype i = bloco_mensagem.indexOf('\n'); i >= 0 && i < n; i = bloco_mensagem.indexOf('\n', i)) {
        qsizetype j = i + 1;
        while (j < n && (p[j] == ' ' || (p[j] >= '\t' && p[j] <= '\r')) && p[j] != '\n')
            ++j;
        if (j < n && p[j] == '\n') {
            fim_bytes = j + 1;
            corte = i;
            break;
        }
        i = j;
    }
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString texto = dec(QByteArrayView(p, fim_bytes));
    bool so_ascii = true;
    for (qsizetype k = 0; k < fim_bytes && so_ascii; ++k) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        so_ascii = c < 0x80 && c != 0 && (c < 0x1c || c > 0x1f);
    }
    if (!so_ascii) {
        // Other whitespace (NEL, NBSP, separators) may end the header earlier.
        texto.remove(QChar(0));
        static const QRegularExpression fim_cabecalho(QStringLiteral("\\n\\s*\\n"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch m = fim_cabecalho.match(texto);
        if (m.hasMatch())
            texto.truncate(m.capturedStart());
    } else if (corte >= 0) {
        texto.truncate(corte); // ASCII: characters and bytes line up
    }
    const QString prefixo = nome_cabecalho + u':';
    std::optional<QString> valor;
    bool capturando = false;
    const QStringView tv(texto);
    qsizetype inicio = 0;
    const qsizetype total = tv.size();
    while (inicio <= total) {
        qsizetype fim = inicio;
        while (fim < total && !eh_quebra_de_linha(tv[fim]))
            ++fim;
        const QStringView linha = tv.mid(inicio, fim - inicio);
        if (fim >= total && linha.isEmpty())
            break;
        if (capturando && (linha.startsWith(u' ') || linha.startsWith(u'\t'))) {
            *valor += u' ' + linha.trimmed().toString();
        } else {
            capturando = false;
            if (linha.size() >= prefixo.size() && linha.startsWith(prefixo, Qt::CaseInsensitive)) {
                valor = linha.mid(prefixo.size()).trimmed().toString();
                capturando = true;
            }
        }
        if (fim >= total)
            break;
        inicio = fim + ((tv[fim] == u'\r' && fim + 1 < total && tv[fim + 1] == u'\n') ? 2 : 1);
    }
    return valor;
}

std::optional<QString> extrair_email(const QString &texto_cabecalho) {
    const QStringList r = enderecos_da_lista(texto_cabecalho, 1);
    if (r.isEmpty())
        return std::nullopt;
    return r.first();
}

QStringList extrair_emails_multiplos(const QString &texto_cabecalho) {
    return enderecos_da_lista(texto_cabecalho, std::numeric_limits<qsizetype>::max());
}

QList<std::pair<int, QString>> obter_mapa_meses() {
    QList<std::pair<int, QString>> mapa;
    for (const QString &nome : MESES_DECRESCENTE)
        mapa.append({nome.section(QStringLiteral(" - "), 0, 0).toInt(), nome});
    return mapa;
}

std::optional<QString> localizar_arquivo_case_insensitive(const QString &diretorio, const QString &nome_alvo) {
    if (diretorio.isEmpty() || !platform::eh_pasta(diretorio))
        return std::nullopt;
    const QString alvo = nome_alvo.toLower();
    const QDir d(diretorio);
    const platform::ListagemPasta l = platform::listar_pasta(diretorio);
    for (const QStringList *nomes : {&l.arquivos, &l.links_arquivo}) {
        for (const QString &nome : *nomes) {
            if (nome.toLower() != alvo)
                continue;
            const QString completo = d.filePath(nome);
            if (platform::estado_arquivo(completo).eh_arquivo)
                return completo;
        }
    }
    return std::nullopt;
}

bool arquivo_em_uso_por_outro_processo(const QString &caminho_arquivo) {
    return platform::arquivo_em_uso_por_outro_processo(caminho_arquivo);
}

QList<std::optional<QString>> primeiros_campos_cabecalho(QByteArrayView cab, const QList<QByteArray> &nomes) {
    const int n = int(nomes.size());
    std::vector<QByteArrayView> nomes_v(nomes.cbegin(), nomes.cend());
    std::vector<QByteArrayView> brutos(nomes_v.size());
    primeiros_campos_brutos(cab, nomes_v.data(), brutos.data(), n);
    QList<std::optional<QString>> valores(n);
    for (int k = 0; k < n; ++k)
        if (!brutos[size_t(k)].isNull())
            valores[k] = QString::fromLatin1(brutos[size_t(k)]);
    return valores;
}

qsizetype primeiros_campos_brutos(QByteArrayView cab, const QByteArrayView *nomes, QByteArrayView *valores, int n) {
    for (int k = 0; k < n; ++k)
        valores[k] = QByteArrayView();
    int faltam = n;
    const char *p = cab.data();
    const qsizetype tam = cab.size();
    const auto fim_da_linha = [&](qsizetype de) { return depois_da_quebra(p, de, tam); };
    qsizetype pos = 0;
    if (tam >= 5 && std::memcmp(p, "From ", 5) == 0)
        pos = fim_da_linha(0);
    while (pos < tam && faltam > 0) {
        qsizetype fim = fim_da_linha(pos);
        const qsizetype comp = fim - pos;
        const char *linha = p + pos;
        if ((comp == 1 && (linha[0] == '\n' || linha[0] == '\r')) ||
            (comp == 2 && linha[0] == '\r' && linha[1] == '\n'))
            break; // the empty line ends the header
        // A wanted name is letters, digits and dashes: the text before the line's first colon,
        // blanks around it dropped, can only be one when the line opens with blanks, such a
        // name, blanks and the colon. Any other line is no wanted field, and its continuation
        // lines never are either.
        int k = -1;
        qsizetype dois_pontos = -1;
        if (linha[0] != ' ' && linha[0] != '\t') {
            qsizetype a = 0;
            while (a < comp && eh_espaco_ascii(uchar(linha[a])))
                ++a;
            qsizetype b = a;
            while (b < comp && ((linha[b] >= 'a' && linha[b] <= 'z') || (linha[b] >= 'A' && linha[b] <= 'Z') ||
                                (linha[b] >= '0' && linha[b] <= '9') || linha[b] == '-'))
                ++b;
            qsizetype c = b;
            while (c < comp && eh_espaco_ascii(uchar(linha[c])))
                ++c;
            if (b > a && c < comp && linha[c] == ':') {
                dois_pontos = c;
                for (int j = 0; j < n; ++j)
                    if (valores[j].isNull() && nomes[j].size() == b - a &&
                        igual_sem_caixa(linha + a, nomes[j].data(), b - a)) {
                        k = j;
                        break;
                    }
            }
        }
        if (k >= 0) {
            // Continuation lines belong to the field.
            while (fim < tam && (p[fim] == ' ' || p[fim] == '\t'))
                fim = fim_da_linha(fim);
            qsizetype v = pos + dois_pontos + 1;
            while (v < fim && (p[v] == ' ' || p[v] == '\t'))
                ++v;
            qsizetype e = fim;
            while (e > v && (p[e - 1] == '\n' || p[e - 1] == '\r'))
                --e;
            valores[k] = QByteArrayView(p + v, e - v);
            --faltam;
        }
        pos = fim;
    }
    return std::min(pos, tam);
}

} // namespace mailstore
