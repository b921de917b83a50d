#include "mailstore/mbox_rewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/file_ops.h"
#include <algorithm>

namespace mailstore {

namespace {
const QString TEXTO_ORIGEM_MUDOU = QStringLiteral("The source file changed while it was being read.");
const QString TEXTO_TAMANHO_TEMP = QStringLiteral("Temporary file size differs from what was expected.");
const QString TEXTO_FAIXAS_SOBREPOSTAS =
    QStringLiteral("The messages to keep overlap or lie outside the file. Nothing was changed.");

// A link or folder under the temporary name is not a temporary file of ours:
// writing through a link would put mail elsewhere and the replace would turn the
// mail file into that link. It is left alone and nothing is done.
bool temporario_impedido(const QString &caminho_temp) {
    const QFileInfo fi(caminho_temp);
    return fi.isSymLink() || (fi.exists() && !fi.isFile());
}

void apagar_se_existe(const QString &caminho) {
    if (QFile::exists(caminho))
        QFile::remove(caminho);
}
} // namespace

QString texto_temporario_impedido(const QString &caminho_temp) {
    return QStringLiteral("\"%1\" is in the way of the temporary file (it is a link or a folder, not a file of "
                          "this program). Nothing was changed; remove it and retry.")
        .arg(QDir::toNativeSeparators(caminho_temp));
}

std::optional<std::vector<FaixaMensagem>> unir_faixas(std::vector<FaixaMensagem> faixas) {
    std::sort(faixas.begin(), faixas.end(), [](const FaixaMensagem &a, const FaixaMensagem &b) {
        return a.inicio != b.inicio ? a.inicio < b.inicio : a.fim < b.fim;
    });
    std::vector<FaixaMensagem> unidas;
    for (const FaixaMensagem &f : faixas) {
        if (f.inicio < 0 || f.fim < f.inicio)
            return std::nullopt;
        if (f.fim == f.inicio)
            continue;
        if (!unidas.empty() && f.inicio < unidas.back().fim)
            return std::nullopt; // the shared bytes would be written twice
        if (!unidas.empty() && unidas.back().fim == f.inicio)
            unidas.back().fim = f.fim;
        else
            unidas.push_back(f);
    }
    return unidas;
}

QString arquivo_por_tras_do_link(const QString &caminho) {
    const QFileInfo fi(caminho);
    if (!fi.isSymLink())
        return caminho;
    const QString real = fi.canonicalFilePath();
    return real.isEmpty() ? caminho : real;
}

bool arquivo_inalterado(const QString &caminho, const platform::EstadoArquivo &estado_indexado) {
    const platform::EstadoArquivo agora = platform::estado_arquivo(caminho);
    return agora.existe && agora.tamanho == estado_indexado.tamanho && agora.mtime_ns == estado_indexado.mtime_ns;
}

ResultadoSimples regravar_origem_sem_faixas(const QString &caminho_origem,
                                            const std::vector<FaixaMensagem> &faixas_mantidas,
                                            const platform::EstadoArquivo &estado_indexado,
                                            const OpcoesRegravacao &opcoes) {
    // Through a link, the temporary file sits beside the real file and replaces it.
    const QString caminho_real = arquivo_por_tras_do_link(caminho_origem);
    const QString caminho_temp = caminho_real + SUFIXO_TEMP_REGRAVACAO;
    const auto unidas = unir_faixas(faixas_mantidas);
    if (!unidas || (!unidas->empty() && unidas->back().fim > estado_indexado.tamanho))
        return ResultadoSimples::falha(TEXTO_FAIXAS_SOBREPOSTAS);
    qint64 tamanho_esperado = 0;
    for (const auto &f : *unidas)
        tamanho_esperado += f.tamanho();

    try {
        {
            QFile origem(caminho_origem);
            if (QString e; !platform::abrir_arquivo_regular(origem, QIODevice::Unbuffered, &e))
                return ResultadoSimples::falha(e);
            if (!arquivo_inalterado(caminho_origem, estado_indexado))
                return ResultadoSimples::falha(TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
            if (temporario_impedido(caminho_temp))
                return ResultadoSimples::falha(texto_temporario_impedido(caminho_temp));
            QFile temp(caminho_temp);
            if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QString e = temp.errorString();
                apagar_se_existe(caminho_temp);
                return ResultadoSimples::falha(e);
            }
            // The new file takes the source's place: it keeps its access rights
            // (a private mail file must not become readable by others).
            if (const QFile::Permissions direitos = origem.permissions(); direitos != QFile::Permissions())
                temp.setPermissions(direitos);
            auto falhar = [&](const QString &e) {
                temp.close();
                apagar_se_existe(caminho_temp);
                return ResultadoSimples::falha(e);
            };
            QByteArray pedaco(
                qsizetype(std::min<qint64>(TAMANHO_BLOCO_REGRAVACAO, std::max<qint64>(tamanho_esperado, 1))),
                Qt::Uninitialized);
            qint64 escritos = 0, desde_fsync = 0;
            for (const FaixaMensagem &f : *unidas) {
                if (!origem.seek(f.inicio))
                    return falhar(TEXTO_ORIGEM_MUDOU);
                qint64 restante = f.tamanho();
                while (restante > 0) {
                    const qint64 n = platform::ler(origem, pedaco.data(), std::min<qint64>(pedaco.size(), restante));
                    if (n < 0)
                        return falhar(origem.errorString());
                    if (n == 0)
                        return falhar(TEXTO_ORIGEM_MUDOU);
                    if (auto r = platform::escrever_tudo(temp, pedaco.constData(), n); !r)
                        return falhar(r.erro);
                    restante -= n;
                    escritos += n;
                    desde_fsync += n;
                    if (desde_fsync >= FSYNC_A_CADA) {
                        if (auto r = platform::forcar_para_disco(temp); !r)
                            return falhar(r.erro);
                        desde_fsync = 0;
                    }
                    if (opcoes.progresso && tamanho_esperado > 0)
                        opcoes.progresso(QStringLiteral("Cleaning up the source folder... %1%")
                                             .arg(std::min<qint64>(100, escritos * 100 / tamanho_esperado)));
                    if (opcoes.bomba)
                        opcoes.bomba();
                }
            }
            if (auto r = platform::forcar_para_disco(temp); !r)
                return falhar(r.erro);
            temp.close();
            if (temp.error() != QFileDevice::NoError)
                return falhar(temp.errorString());
        }
        if (platform::estado_arquivo(caminho_temp).tamanho != tamanho_esperado) {
            apagar_se_existe(caminho_temp);
            return ResultadoSimples::falha(TEXTO_TAMANHO_TEMP);
        }
        for (int tentativa = 0;; ++tentativa) {
            if (!arquivo_inalterado(caminho_origem, estado_indexado)) {
                apagar_se_existe(caminho_temp);
                return ResultadoSimples::falha(TEXTO_ARQUIVO_MUDOU_DESDE_INDICE);
            }
            platform::ResultadoArquivo r;
            // The link's own place tells which profile holds the folder; the real file may lie elsewhere.
            if (platform::arquivo_em_uso_por_outro_processo(caminho_origem) ||
                (caminho_real != caminho_origem && platform::arquivo_em_uso_por_outro_processo(caminho_real)))
                r = platform::ResultadoArquivo::falha(QStringLiteral("The file is in use by another program."), true);
            else
                r = platform::substituir_atomicamente(caminho_temp, caminho_real);
            if (r)
                break;
            if (!r.permissao || tentativa + 1 >= TENTATIVAS_SUBSTITUICAO) {
                apagar_se_existe(caminho_temp);
                return ResultadoSimples::falha(r.erro);
            }
            QThread::msleep(PAUSA_SUBSTITUICAO_MS);
            if (opcoes.processar_eventos)
                opcoes.processar_eventos();
        }
        return ResultadoSimples::sucesso({});
    } catch (const LimpezaCancelada &) {
        apagar_se_existe(caminho_temp);
        throw;
    } catch (const std::exception &e) {
        apagar_se_existe(caminho_temp);
        return ResultadoSimples::falha(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace mailstore
