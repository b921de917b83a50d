/*
 * Finds free names on disk, creates files and folders, and reads a day back from a display date. A
 * requested path is split into folder, base and extension, cut to the name limit, then numbered
 * until nothing is at the candidate. gravar_arquivo_novo searches again when something takes the
 * name before its exclusive open, so the open decides, not the existence test. NumerosLivres
 * remembers the next number per requested path and helps only if one object serves the whole run.
 */
#include "export/nomes_export.h"

#include "mailstore/dates.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace exportacao {

std::optional<QDate> data_do_texto_exibido(const QString &date) {
    QString resto = date;
    const qsizetype virgula = resto.indexOf(QLatin1Char(','));
    if (virgula >= 0)
        resto = resto.mid(virgula + 1);
    // Eleven characters hold the longest form, "05 Feb 2024", and drop the time. With a one-digit
    // day, "5 Feb 2024 14:30" leaves a blank at the end, which the second trim removes before the
    // anchored pattern.
    resto = resto.trimmed().left(11).trimmed();
    static const QRegularExpression padrao(QStringLiteral("^(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{4})$"));
    const QRegularExpressionMatch m = padrao.match(resto);
    if (!m.hasMatch())
        return std::nullopt;
    const QString mes_txt = m.captured(2).toLower();
    int mes = 0;
    for (int i = 0; i < 12; ++i)
        if (QString::fromLatin1(MESES_ABREV_PT[i]).toLower() == mes_txt)
            mes = i + 1;
    if (mes == 0)
        return std::nullopt;
    // The pattern lets "31 Feb 2024" through; isValid is what turns it away.
    const QDate d(m.captured(3).toInt(), mes, m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

bool existe_entrada(const QString &caminho) {
    return platform::tipo_entrada(caminho) != platform::TipoEntrada::Nada;
}

QString nome_que_cabe(const QString &base, const QString &sufixo, const QString &ext) {
    constexpr qsizetype LIMITE_BYTES_NOME = 255;
    QString b = base;
    auto tamanho = [&] { return (b + sufixo + ext).toUtf8().size(); };
    if (tamanho() <= LIMITE_BYTES_NOME)
        return b + sufixo + ext;
    // The size is measured again after each cut because one UTF-16 unit may take one to three
    // bytes. A surrogate pair goes whole, as half of one is no character.
    while (!b.isEmpty() && tamanho() > LIMITE_BYTES_NOME)
        b.chop(b.size() >= 2 && b.back().isLowSurrogate() ? 2 : 1);
    while (!b.isEmpty() && (b.back() == QLatin1Char(' ') || b.back() == QLatin1Char('.')))
        b.chop(1);
    // This loop cuts only when the base is already empty, as with an extension of 300 bytes.
    QString resto = sufixo + ext;
    while (!resto.isEmpty() && (b + resto).toUtf8().size() > LIMITE_BYTES_NOME)
        resto.chop(resto.size() >= 2 && resto.back().isLowSurrogate() ? 2 : 1);
    return b + resto;
}

namespace {

struct NomeSeparado {
    QString pasta, base, ext;
};

NomeSeparado separar_nome(const QString &caminho) {
    const qsizetype barra = std::max(caminho.lastIndexOf(QLatin1Char('/')), caminho.lastIndexOf(QLatin1Char('\\')));
    const QString pasta = caminho.left(barra + 1);
    const QString nome = caminho.mid(barra + 1);
    QString base = nome;
    QString ext;
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts no extension, so ".profile" stays whole; "a.tar.gz" gives "a.tar"
    // and ".gz".
    if (ponto > 0) {
        bool so_pontos = true;
        for (qsizetype i = 0; i < ponto; ++i)
            if (nome.at(i) != QLatin1Char('.'))
                so_pontos = false;
        if (!so_pontos) {
            base = nome.left(ponto);
            ext = nome.mid(ponto);
        }
    }
    return {pasta, base, ext};
}

QString numerado(const NomeSeparado &n, qint64 numero) {
    return n.pasta + nome_que_cabe(n.base, QStringLiteral(" (") + QString::number(numero) + QLatin1Char(')'), n.ext);
}

// The requested name when free, else the first free numbered one from `desde`.
QString livre_a_partir_de(const NomeSeparado &n, qint64 desde, qint64 *usado) {
    // A start of 0 to 2 tries the plain name first, counted as number 1.
    if (desde <= 2) {
        const QString pedido = n.pasta + nome_que_cabe(n.base, QString(), n.ext);
        if (!existe_entrada(pedido)) {
            *usado = 1;
            return pedido;
        }
        desde = 2;
    }
    for (qint64 numero = desde;; ++numero) {
        const QString candidato = numerado(n, numero);
        if (!existe_entrada(candidato)) {
            *usado = numero;
            return candidato;
        }
    }
}

} // namespace

QString caminho_sem_colisao(const QString &caminho) {
    qint64 usado = 0;
    return livre_a_partir_de(separar_nome(caminho), 2, &usado);
}

QString NumerosLivres::caminho_sem_colisao(const QString &caminho) {
    // A path not seen before gets 0 here, which starts at the plain name. Handing out " (5)" later
    // stores 6.
    qint64 &proximo = _proximo[caminho];
    qint64 usado = 0;
    const QString livre = livre_a_partir_de(separar_nome(caminho), proximo, &usado);
    proximo = usado + 1;
    return livre;
}

Resultado<QString> gravar_arquivo_novo(const QString &caminho_desejado, const QByteArray &conteudo,
                                       NumerosLivres *numeros) {
    platform::ArquivoNativo f;
    QString caminho;
    for (;;) {
        caminho = numeros ? numeros->caminho_sem_colisao(caminho_desejado) : caminho_sem_colisao(caminho_desejado);
        f.setFileName(caminho);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // Taken between the test and the creation: go on with the next free name.
        if (existe_entrada(caminho))
            continue;
        // Nothing is at the path, so the cause is another one and a further number would not help.
        return Resultado<QString>::falha(f.errorString());
    }
    platform::ResultadoArquivo r = platform::escrever_tudo(f, conteudo.constData(), conteudo.size());
    if (r && !f.flush())
        r = platform::ResultadoArquivo::falha(f.errorString());
    f.close();
    // Closing can fail too, but an earlier error is kept, being nearer the cause.
    if (r && f.error() != QFileDevice::NoError)
        r = platform::ResultadoArquivo::falha(f.errorString());
    if (!r) {
        // The exclusive open created this file, so the removal does not hit one that was there
        // before.
        platform::remover_arquivo(caminho);
        return Resultado<QString>::falha(r.erro);
    }
    return Resultado<QString>::sucesso(caminho);
}

ResultadoSimples criar_pasta(const QString &pasta) {
    if (platform::eh_pasta(pasta))
        return ResultadoSimples::sucesso({});
    if (platform::criar_pasta(pasta).ok && platform::eh_pasta(pasta))
        return ResultadoSimples::sucesso({});
    // Name the level that is in the way, when one is.
    QString nivel = pasta;
    // Climbs to the nearest level that exists. A root is its own parent, which ends the loop.
    while (!nivel.isEmpty() && !existe_entrada(nivel)) {
        const QString acima = QFileInfo(nivel).path();
        if (acima == nivel)
            break;
        nivel = acima;
    }
    if (!nivel.isEmpty() && existe_entrada(nivel) && !platform::eh_pasta(nivel))
        return ResultadoSimples::falha(QStringLiteral("'%1' exists and is not a folder")
                                           .arg(platform::nome_para_exibir(QDir::toNativeSeparators(nivel))));
    return ResultadoSimples::falha(
        QStringLiteral("the folder '%1' could not be created (missing drive or no permission)")
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(pasta))));
}

} // namespace exportacao
